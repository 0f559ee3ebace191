#include "acquire/labels.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/texts.h"
#include "platform/db/cursor.h"
#include "platform/db/unit.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"
#include "platform/win/uppercase.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int VolumeLabelLength = 11;
constexpr int MediaLabelLength = 30;

// A panel of explanation in navy, as wide as a line of about 46 characters; its height follows
// from the text, so no paragraph is cut.
QLabel* explanation(const QStringList& paragraphs) {
    auto* label = new QLabel(paragraphs.join(QStringLiteral("\n\n")));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setStyleSheet(QStringLiteral("color: navy;"));
    label->setFixedWidth(label->fontMetrics().averageCharWidth() * 46);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    return label;
}

// The illustrations are drawn at this size, in device-independent pixels.
constexpr int IllustrationSize = 72;

// A transparent pixmap at the screen's pixel ratio, the painter begun on it.
void beginIllustration(QPainter& painter, QPixmap& pixmap) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    pixmap = QPixmap(QSize(IllustrationSize, IllustrationSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    painter.begin(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
}

// Writes the text centred in the box, its font made small enough for the text to fit.
void drawFitted(QPainter& painter, const QRectF& box, const QString& text, QFont font) {
    font.setPixelSize(int(box.height() * 0.6));
    while (font.pixelSize() > 6 && QFontMetricsF(font).horizontalAdvance(text) > box.width() - 4)
        font.setPixelSize(font.pixelSize() - 1);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
}

// The volume label: a disk whose label, written onto the medium itself, reads as a short code.
QPixmap volumeIllustration() {
    QPixmap pixmap;
    QPainter p;
    beginIllustration(p, pixmap);
    const QRectF body(8, 6, 56, 60);
    QPainterPath disk;
    disk.moveTo(body.topLeft());
    disk.lineTo(body.right() - 8, body.top());
    disk.lineTo(body.right(), body.top() + 8);
    disk.lineTo(body.bottomRight());
    disk.lineTo(body.bottomLeft());
    disk.closeSubpath();
    p.setPen(QPen(QColor(20, 30, 60), 1.5));
    p.setBrush(QColor(40, 60, 120));
    p.drawPath(disk);
    // The metal shutter and its window.
    p.setBrush(QColor(190, 195, 205));
    p.drawRect(QRectF(body.left() + 14, body.top(), 26, 18));
    p.setBrush(QColor(40, 60, 120));
    p.drawRect(QRectF(body.left() + 30, body.top() + 3, 6, 12));
    // The label on the disk with its volume label.
    p.setBrush(Qt::white);
    const QRectF label(body.left() + 6, body.top() + 26, body.width() - 12, 30);
    p.drawRect(label);
    QFont font = p.font();
    font.setBold(true);
    p.setPen(QColor(20, 30, 60));
    drawFitted(p, label, QStringLiteral("PHOTOS1"), font);
    p.end();
    return pixmap;
}

// The media label: a disc in its case, with the label the user writes on the case.
QPixmap mediaIllustration() {
    QPixmap pixmap;
    QPainter p;
    beginIllustration(p, pixmap);
    const QRectF caseRect(4, 8, 64, 56);
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(QColor(225, 232, 240));
    p.drawRoundedRect(caseRect, 3, 3);
    // The disc, seen through the case.
    const QPointF centre(caseRect.center().x() + 8, caseRect.top() + 22);
    QRadialGradient shine(centre, 19);
    shine.setColorAt(0.0, QColor(250, 250, 255));
    shine.setColorAt(0.6, QColor(200, 215, 235));
    shine.setColorAt(1.0, QColor(170, 185, 215));
    p.setBrush(shine);
    p.drawEllipse(centre, 19, 19);
    p.setBrush(QColor(225, 232, 240));
    p.drawEllipse(centre, 4, 4);
    // The paper label on the case, written by hand.
    const QRectF paper(caseRect.left() + 4, caseRect.bottom() - 20, caseRect.width() - 8, 16);
    p.setPen(QPen(QColor(150, 130, 90), 1));
    p.setBrush(QColor(255, 250, 220));
    p.drawRect(paper);
    QFont font = p.font();
    font.setItalic(true);
    p.setPen(QColor(20, 40, 140));
    drawFitted(p, paper, QStringLiteral("Holiday 1998"), font);
    p.end();
    return pixmap;
}

QLabel* illustration(const QPixmap& pixmap, const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setPixmap(pixmap);
    label->setFixedSize(IllustrationSize, IllustrationSize);
    return label;
}

// Keeps the text in upper case as it is typed.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = qv::win::upperCased(input);
        return Acceptable;
    }
};

} // namespace

bool WriteVolumeLabel(const QString& drive, const QString& label) {
    if (drive.isEmpty())
        return false;
    return qv::win::setVolumeLabel(drive.at(0).toUpper(), label.left(VolumeLabelLength));
}

TLabelsForm::TLabelsForm(QChar driveLetter, const QString& oldVolumeLabel, QWidget* parent)
    : QDialog(parent), driveLetter_(driveLetter), oldVolumeLabel_(oldVolumeLabel) {
    setObjectName(QStringLiteral("LabelsForm"));
    setWindowTitle(QStringLiteral("Volume and Media Labels"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    Edit1 = new QLineEdit(this);
    Edit1->setReadOnly(true);
    // The drive is shown, not typed: the dialog opens with the cursor in the volume label.
    Edit1->setFocusPolicy(Qt::NoFocus);
    Edit1->setStyleSheet(QStringLiteral("background: lightgray;"));
    Edit1->setMaximumWidth(40);
    VolumeLabel = new QLineEdit(this);
    VolumeLabel->setMaxLength(VolumeLabelLength);
    VolumeLabel->setValidator(new UpperCaseValidator(VolumeLabel));
    MediaLabel = new QLineEdit(this);
    MediaLabel->setMaxLength(MediaLabelLength);

    Image1 = illustration(volumeIllustration(), QStringLiteral("Image1"));
    Image2 = illustration(mediaIllustration(), QStringLiteral("Image2"));
    VolumeText = explanation(
        {QStringLiteral("The Volume Label identifies the storage drive and is used by Quorvella "
                        "when retrieving images to check whether the correct drive is available. "
                        "Use of unique Volume Labels for removable media and drives is "
                        "recommended."),
         QStringLiteral("Volume Labels are restricted to 11 characters and are actually files on "
                        "the disk."),
         QStringLiteral("CD-ROMs are read-only and cannot be labelled. The labelling of network "
                        "drives  is often blocked by the network operating system.")});
    MediaText = explanation(
        {QStringLiteral("The Media Label is the label placed on the removable media case. The "
                        "Media Label can be made more meaningful than the cryptic Volume Label."),
         QStringLiteral("When Quorvella is retrieving images, it will prompt for media insertion "
                        "by Media Label."),
         QStringLiteral("Quorvella utilities allow album database tables and image reference "
                        "files to be moved to different media to achieve logical and efficient "
                        "storage.")});
    VolumeText->setObjectName(QStringLiteral("VolumeText"));
    MediaText->setObjectName(QStringLiteral("MediaText"));

    // Each label has a row of its own: its illustration, its caption and edit, and the panel
    // that explains it, the panel's full height given to the row.
    auto section = [this](QLabel* picture, const QString& caption, QLineEdit* edit, QLabel* text) {
        auto* row = new QHBoxLayout;
        row->addWidget(picture, 0, Qt::AlignTop);
        auto* field = new QVBoxLayout;
        auto* title = new QLabel(caption, this);
        title->setBuddy(edit);
        field->addWidget(title);
        field->addWidget(edit);
        field->addStretch();
        row->addLayout(field, 1);
        row->addWidget(text, 0, Qt::AlignTop);
        return row;
    };
    auto* driveRow = new QHBoxLayout;
    driveRow->addWidget(new QLabel(QStringLiteral("Drive")));
    driveRow->addWidget(Edit1);
    driveRow->addStretch();
    auto* fields = new QVBoxLayout;
    fields->addLayout(driveRow);
    fields->addLayout(section(Image1, QStringLiteral("Volume Label"), VolumeLabel, VolumeText));
    fields->addSpacing(fontMetrics().lineSpacing());
    fields->addLayout(section(Image2, QStringLiteral("Media Label"), MediaLabel, MediaText));
    VolumeLabel->setMinimumWidth(fontMetrics().horizontalAdvance(QString(14, QLatin1Char('W'))));

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    VolumeLabel->setObjectName(QStringLiteral("VolumeLabel"));
    MediaLabel->setObjectName(QStringLiteral("MediaLabel"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OKBtn, &QPushButton::clicked, this, &TLabelsForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TLabelsForm::CancelBtnClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // The size the texts need, and no other: nothing can be cut by making it smaller.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FormCreate();
}

void TLabelsForm::FormCreate() {
    Edit1->setText(QString(driveLetter_));
    VolumeLabel->setText(oldVolumeLabel_);
}

void TLabelsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!setUpOk)
        QTimer::singleShot(0, this, &QDialog::reject);
}

void TLabelsForm::keyPressEvent(QKeyEvent* event) {
    // Escape answers the Cancel button, with its question.
    if (event->key() == Qt::Key_Escape) {
        CancelBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TLabelsForm::OKBtnClick() {
    using qv::ui::MsgResult;
    QString media = MediaLabel->text();
    if (media.isEmpty() &&
        qv::ui::ask(QStringLiteral("The Media Label has not been specified.\r\n\r\nDo you want to "
                                   "record a Media Label?")) == MsgResult::Yes)
        return;
    const QString volume = VolumeLabel->text();
    if (volume.isEmpty()) {
        qv::ui::showInformation(
            media.isEmpty()
                ? QStringLiteral("The Volume Label has not been specified. Use \"Cancel\" if you "
                                 "do not want to label the drive.")
                : QStringLiteral("The Volume Label has not been specified. The Media Label "
                                 "cannot be recorded without a Volume Label."));
        return;
    }
    if (!labelsFitCallerBuffers())
        return;
    // The register is opened and checked before the disk is relabelled, so that a refusal
    // leaves disk and register as they were.
    qv::db::Cursor LabelTable;
    try {
        LabelTable.open(QStringLiteral(":QUORVELLA:") + VolLabelTableName);
    } catch (const std::exception&) {
        qv::ui::showInformation(QStringLiteral("Could not open Volume Info table"));
        return;
    }
    if (mediaLabelUsedElsewhere(LabelTable, media))
        return;
    // One unit: the register row is stored first and the disk takes its new label last; a unit
    // that does not commit puts the old label back, so disk and register name the disk alike.
    const bool relabel = volume != oldVolumeLabel_;
    QString failure;
    {
        qv::db::UnitOfWork unit;
        failure = storeRegisterRow(LabelTable, volume, media);
        if (!failure.isEmpty()) {
            unit.rollback();
            qv::ui::showError(failure);
            return;
        }
        if (relabel && !WriteVolumeLabel(QString(driveLetter_), volume)) {
            unit.rollback();
            qv::ui::showInformation(QStringLiteral(
                "The Volume Label could not be changed. This may be due to the drive being "
                "read-only (eg CD-ROM), network security or an invalid Volume Label.\r\n\r\n"
                "Unless the latter is the case, your only option is to choose \"Cancel\" since a "
                "Volume Label is required in order to record a Media Label."));
            VolumeLabel->setText(oldVolumeLabel_);
            return;
        }
        if (relabel) {
            const QChar drive = driveLetter_;
            const QString old = oldVolumeLabel_;
            qv::db::UnitOfWork::onRollback([drive, old] { WriteVolumeLabel(QString(drive), old); });
        }
        try {
            unit.commit();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!failure.isEmpty()) {
        qv::ui::showError(failure);
        return;
    }
    LabelTable.close();
    accept();
}

bool TLabelsForm::labelsFitCallerBuffers() {
    // The caller takes the labels back whole or not at all: a cut label would name another
    // disk than the one labelled.
    if (!FitsCallerBuffer(VolumeLabel->text(), VolumeLabelBufferSize)) {
        qv::ui::showInformation(QStringLiteral("The Volume Label is too long."));
        VolumeLabel->setFocus();
        return false;
    }
    if (!FitsCallerBuffer(MediaLabel->text(), MediaLabelBufferSize)) {
        qv::ui::showInformation(QStringLiteral("The Media Label is too long."));
        MediaLabel->setFocus();
        return false;
    }
    return true;
}

bool TLabelsForm::mediaLabelUsedElsewhere(qv::db::Cursor& labelTable, const QString& media) {
    // A media label names one disk; an empty one names none and may repeat.
    if (media.isEmpty())
        return false;
    QString usedBy;
    try {
        labelTable.setIndex(QStringLiteral("MediaIndex"));
        // The row that this dialog rewrites is the old label's; its own media label is no clash.
        if (labelTable.findKey({media})) {
            for (; !labelTable.eof(); labelTable.next()) {
                if (labelTable.value(MediaDescriptionField).toString() != media)
                    break;
                const QString label = labelTable.value(VolumeLabelField).toString();
                if (label != oldVolumeLabel_) {
                    usedBy = label;
                    break;
                }
            }
        }
        labelTable.setIndex(QString());
    } catch (const std::exception& e) {
        qv::ui::showError(QString::fromUtf8(e.what()));
        return true;
    }
    if (usedBy.isEmpty())
        return false;
    qv::ui::showInformation(MediaLabelUsedText(media, usedBy));
    MediaLabel->setFocus();
    return true;
}

QString TLabelsForm::storeRegisterRow(qv::db::Cursor& LabelTable, const QString& volume,
                                      const QString& media) {
    try {
        // A relabelled disk keeps its register row under the new label.
        if (!oldVolumeLabel_.isEmpty() && LabelTable.findKey({oldVolumeLabel_}))
            LabelTable.edit();
        else
            LabelTable.append();
        LabelTable.setValue(VolumeLabelField, volume);
        LabelTable.setValue(MediaDescriptionField, media);
        LabelTable.setValue(DriveField, QString(driveLetter_));
        LabelTable.post();
    } catch (const std::exception& e) {
        if (LabelTable.state() != qv::db::EditState::Browse)
            LabelTable.cancel();
        return QString::fromUtf8(e.what());
    }
    return {};
}

void TLabelsForm::CancelBtnClick() {
    if (qv::ui::ask(
            QStringLiteral("Do you really want to skip setting the Volume and Media Labels?")) ==
        qv::ui::MsgResult::Yes)
        reject();
}

LabelsOutcome RunLabelsDialog(const QString& drivePath, const QString& oldVolumeLabel) {
    LabelsOutcome outcome;
    const QChar letter = drivePath.isEmpty() ? QChar() : drivePath.at(0).toUpper();
    std::unique_ptr<TLabelsForm> form;
    try {
        form = std::make_unique<TLabelsForm>(letter, oldVolumeLabel);
    } catch (...) {
        qv::ui::showError(QStringLiteral("Cannot create the Volume/Media Label form."), true);
        outcome.result = LabelsOutcome::Failed;
        return outcome;
    }
    try {
        const int result = form->exec();
        if (result == QDialog::Accepted) {
            outcome.result = LabelsOutcome::Ok;
            outcome.volumeLabel = form->VolumeLabel->text();
            outcome.mediaLabel = form->MediaLabel->text();
        } else if (result == QDialog::Rejected) {
            outcome.result = LabelsOutcome::Cancelled;
        }
    } catch (...) {
        qv::ui::showError(QStringLiteral("Cannot open the Volume/Media Label form."), true);
        outcome.result = LabelsOutcome::Failed;
    }
    return outcome;
}
