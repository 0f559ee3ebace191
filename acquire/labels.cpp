#include "acquire/labels.h"

#include "core/catalogtables.h"
#include "platform/db/cursor.h"
#include "platform/db/unit.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

constexpr int VolumeLabelLength = 11;
constexpr int MediaLabelLength = 30;

QLabel* explanation(const QStringList& paragraphs) {
    auto* label = new QLabel(paragraphs.join(QStringLiteral("\n\n")));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: navy;"));
    return label;
}

// Keeps the text in upper case as it is typed.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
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
    Edit1->setStyleSheet(QStringLiteral("background: lightgray;"));
    Edit1->setMaximumWidth(40);
    VolumeLabel = new QLineEdit(this);
    VolumeLabel->setMaxLength(VolumeLabelLength);
    VolumeLabel->setValidator(new UpperCaseValidator(VolumeLabel));
    MediaLabel = new QLineEdit(this);
    MediaLabel->setMaxLength(MediaLabelLength);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Drive")), 0, 0);
    fields->addWidget(Edit1, 0, 1, Qt::AlignLeft);
    fields->addWidget(new QLabel(QStringLiteral("Volume Label")), 1, 0);
    fields->addWidget(VolumeLabel, 1, 1);
    fields->addWidget(
        explanation({QStringLiteral(
                         "The Volume Label identifies the storage drive and is used by Quorvella "
                         "when retrieving images to check whether the correct drive is "
                         "available. Use of unique Volume Labels for removable media and drives "
                         "is recommended."),
                     QStringLiteral("Volume Labels are restricted to 11 characters and are "
                                    "actually files on the disk."),
                     QStringLiteral("CD-ROMs are read-only and cannot be labelled. The labelling "
                                    "of network drives  is often blocked by the network "
                                    "operating system.")}),
        1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Media Label")), 2, 0);
    fields->addWidget(MediaLabel, 2, 1);
    fields->addWidget(
        explanation(
            {QStringLiteral("The Media Label is the label placed on the removable media case. "
                            "The Media Label can be made more meaningful than the cryptic "
                            "Volume Label."),
             QStringLiteral("When Quorvella is retrieving images, it will prompt for media "
                            "insertion by Media Label."),
             QStringLiteral("Quorvella utilities allow album database tables and image "
                            "reference files to be moved to different media to achieve "
                            "logical and efficient storage.")}),
        2, 2);
    fields->setColumnStretch(2, 1);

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
    resize(620, 360);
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
                if (labelTable.value(QStringLiteral("Media Description")).toString() != media)
                    break;
                const QString label = labelTable.value(QStringLiteral("Volume Label")).toString();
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
    qv::ui::showInformation(QStringLiteral("The Media Label ") + media +
                            QStringLiteral(" has already been used for Volume ") + usedBy +
                            QStringLiteral("."));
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
        LabelTable.setValue(QStringLiteral("Volume Label"), volume);
        LabelTable.setValue(QStringLiteral("Media Description"), media);
        LabelTable.setValue(QStringLiteral("Drive"), QString(driveLetter_));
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
