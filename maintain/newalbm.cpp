/*
 * Collects a new album's name and location, checks the target disk and its labels, and then
 * records the album. The constructor lays out the form and calls FormCreate, which opens the
 * album, image and volume register tables. A change of drive or directory refreshes the label,
 * media and space fields through DriveComboBox1Change. OKButtonClick reads the disk's current
 * label, lets decideLabelChange settle any label change, checks the entries in entriesAccepted,
 * and confirms the album-id counter can still advance before makeAlbum changes anything. makeAlbum
 * then runs the relabelling, re-referencing, register row, counter and album row inside one unit
 * of work, and accepts only after it commits.
 */
#include "maintain/newalbm.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/texts.h"
#include "core/tools.h"
#include "maintain/catalogfields.h"
#include "maintain/maintwidgets.h"
#include "maintain/mededit.h"
#include "maintain/texts.h"
#include "platform/db/dberror.h"
#include "platform/db/unit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/drivemap.h"
#include "platform/win/uppercase.h"
#include "platform/win/winerror.h"

#include <QCloseEvent>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Only the first seven of the eight id characters are counted; the eighth is kept as it is.
constexpr int IdCountedLength = 7;
constexpr int IdLength = 8;
constexpr double OverTwoGigabytes = 2047.0;
const QString WriteTestName = QStringLiteral("~~567~~.TMP");

// The album-id counter cannot be read or written, or every id has been used.
void counterFailure(bool exhausted) {
    qv::ui::showError(
        exhausted ? QStringLiteral("Every album id has been used. No further album can be created.")
                  : QStringLiteral("Cannot access Configuration Information."),
        true);
}

} // namespace

// Pads or cuts the last id to eight characters, padding with 'A'. It then counts like an odometer
// over positions 6 down to 0, each running from A to Y. The rightmost position below Y is raised
// by one, and every position passed on the way is reset to A. For example, "AAAAAAAQ" gives
// "AAAAAABQ", and "AAAAAAYQ" gives "AAAAABAQ". When all seven are Y, the result is empty and
// exhausted is set to true.
QString AdvanceAlbumId(const QString& lastId, bool* exhausted) {
    QString id = lastId.left(IdLength);
    while (id.size() < IdLength)
        id += QLatin1Char('A');
    for (int i = IdCountedLength - 1; i >= 0; --i) {
        const QChar c = id.at(i).toUpper();
        if (c >= QLatin1Char('A') && c < QLatin1Char('Y')) {
            id[i] = QChar(c.unicode() + 1);
            if (exhausted)
                *exhausted = false;
            return id;
        }
        id[i] = QLatin1Char('A');
    }
    if (exhausted)
        *exhausted = true;
    return {};
}

// A negative size shows nothing. Any other size shows megabytes with one decimal, right-aligned to
// seven characters: 1572864 bytes gives "    1.5MB". Above 2047 MB the text is >2GB.
QString SpaceText(qint64 bytes) {
    if (bytes < 0)
        return {};
    const double megabytes = double(bytes) / 1048576.0;
    if (megabytes > OverTwoGigabytes)
        return QStringLiteral(">2GB");
    return QStringLiteral("%1MB").arg(megabytes, 7, 'f', 1);
}

QString DriveTypeText(int type) {
    // Any type other than the five listed reads as Invalid.
    switch (type) {
    case qv::win::DriveRemovable:
        return QStringLiteral("Removable");
    case qv::win::DriveFixed:
        return QStringLiteral("Fixed");
    case qv::win::DriveRemote:
        return QStringLiteral("Network");
    case qv::win::DriveCdRom:
        return QStringLiteral("CD-ROM");
    case qv::win::DriveRamDisk:
        return QStringLiteral("RAM DISK");
    default:
        return QStringLiteral("Invalid");
    }
}

TAlbLocnDialog::TAlbLocnDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AlbLocnDialog"));
    setWindowTitle(QStringLiteral("Album Name and Location Details "));
    // The set-up starts before the tables open, so a failed open in FormCreate can mark it as
    // failed.
    setup_ = new qv::ui::WindowSetup(this);
    setup_->begin();

    AlbumName = new QLineEdit(this);
    AlbumName->setMaxLength(AlbumNameLength);
    DriveComboBox1 = new DriveComboBox(this);
    DirectoryListBox1 = new DirectoryListBox(this);
    SelectedDir = new QLabel(this);
    DirectoryListBox1->setDirLabel(SelectedDir);
    VolLabel = new QLineEdit(this);
    VolLabel->setMaxLength(VolumeLabelLength);
    VolLabel->setValidator(new UpperCaseValidator(VolLabel));
    MediaLabel = new QLineEdit(this);
    MediaLabel->setMaxLength(MediaLabelLength);
    DriveType = new QLineEdit(this);
    TotalSpace = new QLineEdit(this);
    AvailSpace = new QLineEdit(this);
    for (QLineEdit* box : {DriveType, TotalSpace, AvailSpace})
        box->setReadOnly(true);
    DefaultButton = new QPushButton(QStringLiteral("De&fault"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout;
    int row = 0;
    // A caption's underlined letter moves the focus to the control it names.
    auto caption = [this](const QString& text, QWidget* buddy) {
        auto* label = new QLabel(text, this);
        label->setBuddy(buddy);
        return label;
    };
    grid->addWidget(caption(QStringLiteral("Album &Name:"), AlbumName), row, 0);
    grid->addWidget(AlbumName, row++, 1, 1, 3);
    grid->addWidget(caption(QStringLiteral("Dri&ves:"), DriveComboBox1), row, 0);
    grid->addWidget(DriveComboBox1, row++, 1, 1, 3);
    grid->addWidget(caption(QStringLiteral("&Directories:"), DirectoryListBox1), row, 0);
    grid->addWidget(SelectedDir, row++, 1, 1, 3);
    grid->addWidget(DirectoryListBox1, row++, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Volume Label:"), this), row, 0);
    grid->addWidget(VolLabel, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Drive Type:"), this), row, 2);
    grid->addWidget(DriveType, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Media Label:"), this), row, 0);
    grid->addWidget(MediaLabel, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Total Space:"), this), row, 2);
    grid->addWidget(TotalSpace, row++, 3);
    grid->addWidget(new QLabel(QStringLiteral("Available Space:"), this), row, 2);
    grid->addWidget(AvailSpace, row++, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DefaultButton);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The status panel covers the form while references are rewritten, and its StatusText shows
    // the progress texts.
    StatusPanel = MakeStatusPanel(this, &StatusText, QStringLiteral("Re-referencing Volume Label"));

    connect(DriveComboBox1, &QComboBox::activated, this, &TAlbLocnDialog::DriveChosen);
    // The drive details are read again only when the directory moves to another drive, so
    // labels typed for the disk survive browsing its directories.
    connect(DirectoryListBox1, &DirectoryListBox::directoryChanged, this, [this] {
        const QChar drive = selectedDirectory().at(0).toUpper();
        DriveComboBox1->setDrive(drive);
        if (drive != shownDrive_)
            DriveComboBox1Change();
    });
    // The event filter catches the drive box losing focus; see eventFilter.
    DriveComboBox1->installEventFilter(this);
    connect(DefaultButton, &QPushButton::clicked, this, &TAlbLocnDialog::DefaultButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TAlbLocnDialog::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
    adjustSize();
    CentreOnScreen(this);
}

TAlbLocnDialog::~TAlbLocnDialog() {
    FormClose();
}

bool TAlbLocnDialog::setUpOk() const {
    return setup_->ready();
}

QString TAlbLocnDialog::selectedDirectory() const {
    return SelectedDir->text();
}

// Opens the three tables in order. The first one that fails shows its own message, marks the
// set-up failed and leaves the rest unopened. The configuration table is not opened here;
// readLastAlbum opens it when needed.
void TAlbLocnDialog::FormCreate() {
    const struct {
        qv::db::Cursor* cursor;
        QString table;
        const char* failure;
    } tables[] = {
        {&albums_, LkAlbumTableName, "Cannot access Album table."},
        {&images_, FotoInfoTableName, "Cannot access Image Info table."},
        {&register_, VolLabelTableName, "Cannot access Volume/Media table."},
    };
    for (const auto& t : tables) {
        try {
            t.cursor->open(AliasTable(t.table));
        } catch (const std::exception&) {
            qv::ui::showInformation(QString::fromLatin1(t.failure), true);
            setup_->fail();
            return;
        }
    }
    // The albums' own location, else the folder a dialog last left from, else drive C.
    defaultDir_ = AliasDirectory();
    DirectoryListBox1->openAtFirstOf({defaultDir_});
}

// Uses the drive letter of the selected directory, not the combo box, and stores it in shownDrive_
// so that browsing within the same drive does not reread these fields. The media label comes from
// the register row for the disk's label, and is empty when there is none.
void TAlbLocnDialog::DriveComboBox1Change() {
    const QString dir = selectedDirectory();
    if (dir.isEmpty())
        return;
    const QChar letter = dir.at(0).toUpper();
    shownDrive_ = letter;
    const QString label = ReadVolumeLabel(dir);
    VolLabel->setText(label);
    MediaLabel->setText(registeredMedia(label));

    // A drive whose type cannot be read, or reads as unknown, shows 0.0MB for both sizes, which
    // entriesAccepted then refuses as no room for an album.
    int type = qv::win::DriveUnknown;
    try {
        type = qv::win::driveType(letter);
        DriveType->setText(DriveTypeText(type));
    } catch (const qv::win::Error&) {
        qv::ui::showInformation(QStringLiteral("Drive unavailable."));
        DriveType->setText(DriveTypeText(qv::win::DriveUnknown));
    }
    if (type == qv::win::DriveUnknown) {
        AvailSpace->setText(QStringLiteral("0.0MB"));
        TotalSpace->setText(QStringLiteral("0.0MB"));
        return;
    }
    // A negative free-space figure leaves both space fields empty.
    const qint64 free = qv::win::diskFree(letter);
    AvailSpace->setText(SpaceText(free));
    TotalSpace->setText(free < 0 ? QString() : SpaceText(qv::win::diskSize(letter)));
}

void TAlbLocnDialog::DriveChosen() {
    const QChar letter = DriveComboBox1->drive();
    if (letter.isNull())
        return;
    const QChar drive = letter.toUpper();
    // Tries the drive's current directory first, then its root. Only when both fail is the user
    // told.
    if (DirectoryListBox1->setDirectory(qv::win::currentDirectoryOn(drive)) ||
        DirectoryListBox1->setDirectory(QString(drive) + QStringLiteral(":\\")))
        return;
    // A drive that is not ready cannot be shown: the user hears so, and the drive box goes
    // back to the drive whose directories the list shows, so the details and OK agree with it.
    qv::ui::showInformation(QStringLiteral("Drive unavailable."));
    DriveComboBox1Exit();
}

void TAlbLocnDialog::DefaultButtonClick() {
    // Goes back to the directory FormCreate chose at start.
    DirectoryListBox1->setDirectory(defaultDir_);
}

// Puts the drive box back on the drive of the directory shown, and selects that directory again.
void TAlbLocnDialog::DriveComboBox1Exit() {
    const QString dir = selectedDirectory();
    if (dir.isEmpty())
        return;
    DriveComboBox1->setDrive(dir.at(0));
    DirectoryListBox1->setDirectory(dir);
}

// True when the register has a row keyed on the label; as a side effect, register_ moves to that
// row.
bool TAlbLocnDialog::registerRow(const QString& label) {
    return register_.findKey({label});
}

QString TAlbLocnDialog::registeredMedia(const QString& label) {
    if (!register_.isOpen() || !register_.findKey({label}))
        return {};
    return FieldText(register_, MediaDescriptionField);
}

// Looks the media label up through the media index. It counts as taken only when it belongs to a
// different volume, whose label is written to owner. The empty index name is restored afterwards
// for the look-ups by label.
bool TAlbLocnDialog::mediaLabelTaken(const QString& media, const QString& volume, QString* owner) {
    bool taken = false;
    register_.setIndex(MediaIndex);
    if (register_.findKey({media}) && FieldText(register_, VolumeLabelField) != volume) {
        taken = true;
        *owner = FieldText(register_, VolumeLabelField);
    }
    register_.setIndex(QString());
    return taken;
}

bool TAlbLocnDialog::albumNameTaken(const QString& name) {
    // Names are compared in upper case, so "Holiday" and "HOLIDAY" clash. The scan walks every
    // album row from the first.
    const QString wanted = qv::win::upperCased(name);
    for (albums_.first(); !albums_.eof() && albums_.hasRecord(); albums_.next()) {
        if (qv::win::upperCased(FieldText(albums_, AlbumField)) == wanted)
            return true;
    }
    return false;
}

bool TAlbLocnDialog::driveWritable(const QString& directory) {
    // Creating, closing and removing a probe file shows the directory can be written. A path that
    // cannot be made native counts as not writable.
    const QString drivePath = AddBackslash(directory) + WriteTestName;
    const QString native = qv::win::toNativePath(drivePath);
    if (native.isEmpty())
        return false;
    // A probe left behind by an earlier run is taken over, not mistaken for a read-only drive.
    QFile probe(native);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    probe.close();
    probe.remove();
    return true;
}

void TAlbLocnDialog::writeRegisterRow(const QString& label, const QString& media, QChar drive) {
    // An empty label gets no register row. An existing row is edited in place with its key kept,
    // and a new row gets the label as its key. In both cases the drive (in upper case) and the
    // media label are overwritten.
    if (label.isEmpty())
        return;
    if (register_.findKey({label})) {
        register_.edit();
    } else {
        register_.insert();
        register_.setValue(VolumeLabelField, label);
    }
    register_.setValue(DriveField, QString(drive.toUpper()));
    register_.setValue(MediaDescriptionField, media);
    register_.post();
}

// Opens the configuration table on first use and refreshes it so the counter value read is
// current. An empty table or any exception counts as failure.
bool TAlbLocnDialog::readLastAlbum(QString* lastId) {
    try {
        if (!config_.isOpen())
            config_.open(AliasTable(ConfigTableName));
        config_.refresh();
        config_.first();
        if (!config_.hasRecord())
            return false;
        *lastId = FieldText(config_, F_LastAlbum);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads the counter again, advances it and writes it back, and closes the table on every path.
// Exhaustion is reported only when the read worked: a failed read or write gives the access
// message, and a counter past its last id gives the exhausted one.
bool TAlbLocnDialog::issueAlbumId(QString* id) {
    QString last;
    bool ok = readLastAlbum(&last);
    bool exhausted = false;
    const QString next = ok ? AdvanceAlbumId(last, &exhausted) : QString();
    if (ok && !exhausted) {
        try {
            config_.edit();
            config_.setValue(F_LastAlbum, next);
            config_.post();
        } catch (const std::exception&) {
            config_.cancel();
            ok = false;
        }
    }
    config_.close();
    if (!ok || exhausted) {
        counterFailure(ok && exhausted);
        return false;
    }
    *id = next;
    return true;
}

// The table name is set to the id as well, and the table is marked as not yet created. The
// location is the chosen directory, upper-cased after AddBackslash.
void TAlbLocnDialog::insertAlbumRow(const QString& id, const QString& volumeLabel) {
    albums_.insert();
    albums_.setValue(AlbumIdField, id);
    albums_.setValue(AlbumField, AlbumName->text());
    albums_.setValue(LocationField, qv::win::upperCased(AddBackslash(selectedDirectory())));
    albums_.setValue(TableNameField, id);
    albums_.setValue(TableCreatedField, false);
    albums_.setValue(VolumeLabelField, volumeLabel);
    albums_.post();
}

// The references and the register row are one unit, stored before the disk takes its new label;
// a unit that does not commit puts the disk's old label back, so disk and catalogue name it
// alike whatever fails.
bool TAlbLocnDialog::relabelAndRegister(bool relabel, bool reReference, const QString& oldLabel,
                                        const QString& newLabel, const QString& oldMedia,
                                        const QString& media, QChar drive) {
    // Opened inside makeAlbum's unit, so its commit does not end the album's unit of work.
    qv::db::UnitOfWork unit;
    // Re-referencing needs an old label to search for. The panel and hourglass last only for this
    // branch, and the scope guard hides the panel even if ReReferenceVolumeLabel throws.
    if (reReference && !oldLabel.isEmpty()) {
        StatusPanel->setGeometry(rect());
        StatusPanel->raise();
        StatusPanel->show();
        qv::ui::HourglassCursor hourglass;
        const auto hidePanel = qScopeGuard([this] { StatusPanel->hide(); });
        ReReferenceVolumeLabel(oldLabel, newLabel, [this](const QString& t) { showProgress(t); });
        // Refreshed because ReReferenceVolumeLabel has rewritten the register row's key; the row
        // under the new label is then written.
        register_.refresh();
        writeRegisterRow(newLabel, media, drive);
    } else if (oldMedia != media) {
        writeRegisterRow(newLabel, media, drive);
    }
    // The disk is relabelled after the table changes. If that write fails, the unit is rolled back
    // and the register reread. On success, a rollback action is registered to write the old label
    // back if the enclosing unit is later undone.
    if (relabel) {
        if (!WriteVolumeLabel(QString(drive), newLabel)) {
            unit.rollback();
            register_.refresh();
            Inform(VolumeLabelNotAppliedText());
            return false;
        }
        qv::db::UnitOfWork::onRollback(
            [drive, oldLabel] { WriteVolumeLabel(QString(drive), oldLabel); });
    }
    unit.commit();
    return true;
}

void TAlbLocnDialog::showProgress(const QString& progress) {
    StatusText->setText(progress);
}

// Acts only on a real label change. A label with no register row is simply relabelled. A
// registered label may not be blanked. Moving it to a label that is already registered is offered
// only as keeping the old label. Otherwise, after a Yes, the disk is relabelled and its references
// rewritten. False means the user stopped, and the dialog stays open.
bool TAlbLocnDialog::decideLabelChange(const QString& oldLabel, LabelChange& change) {
    if (oldLabel != change.newLabel) {
        if (registerRow(oldLabel)) {
            if (change.newLabel.isEmpty()) {
                Inform(QStringLiteral("Volume Label \"") + oldLabel +
                       QStringLiteral("\" is currently used to reference other albums and/or "
                                      "image files. Blanking the Volume Label would cause "
                                      "image retrieval problems.\r\n\r\nBefore you can "
                                      "un-label this volume you will need to move Albums and "
                                      "images on it to another drive then use the Volume "
                                      "\"Purge\" facility to de-reference it from "
                                      "Quorvella."));
                return false;
            }
            if (registerRow(change.newLabel)) {
                if (!AskYes(QStringLiteral("Volume Label \"") + change.newLabel +
                            QStringLiteral("\" has already been used.\r\n\r\nDo you want to "
                                           "leave the Volume Label untouched as \"") +
                            oldLabel + QStringLiteral("\"?")))
                    return false;
                VolLabel->setText(oldLabel);
                change.newLabel = oldLabel;
            } else {
                if (!AskYes(QStringLiteral("Volume Label \"") + oldLabel +
                            QStringLiteral("\" references other albums and/or image files. If "
                                           "it is changed to \"") +
                            change.newLabel +
                            QStringLiteral("\", you will need to wait whilst  these albums "
                                           "and/or images are re-referenced to \"") +
                            change.newLabel +
                            QStringLiteral("\r\n\r\nDo you want change the Volume Label?")))
                    return false;
                change.relabel = true;
                change.reReference = true;
            }
        } else {
            change.relabel = true;
        }
    }
    return true;
}

// Each check either stops OK by returning false or passes on. In several of the questions, Yes
// means going back to fix the entry, not going ahead. The album table scan and the write probe
// come last.
bool TAlbLocnDialog::entriesAccepted(const QString& dir, QChar drive, const QString& oldLabel,
                                     const QString& newLabel, const QString& oldMedia,
                                     const QString& media) {
    // A labelled disk with no media label is asked about first; Yes returns to the form so one can
    // be entered.
    if (!newLabel.isEmpty() && media.isEmpty() &&
        AskYes(QStringLiteral("A Media Label has not been specified. Quorvella can prompt for "
                              "removable media by Media Label when retrieving images.\r\n\r\n"
                              "Do you want to specify a Media Label?")))
        return false;

    // This matches the text set for a drive of unknown type.
    if (AvailSpace->text() == QStringLiteral("0.0MB")) {
        Inform(QStringLiteral(
            "There is insufficient space on the selected drive to create an album."));
        DriveComboBox1->setFocus();
        return false;
    }

    const QString typeText = DriveType->text();
    // Only a disk that has no label, is not being given one, and is not fixed is asked about.
    if (oldLabel.isEmpty() && newLabel.isEmpty() && typeText != QStringLiteral("Fixed") &&
        AskYes(QStringLiteral("The disk does not have a Volume Label.\r\n\r\nIt is recommended "
                              "that a unique Volume Label be written on each disk.\r\n\r\nDo "
                              "you wish to label the disk?"))) {
        VolLabel->setFocus();
        return false;
    }

    if (AlbumName->text().isEmpty()) {
        Inform(QStringLiteral("The album name MUST be specified."));
        AlbumName->setFocus();
        return false;
    }
    // The caller's buffer holds 30 bytes of name; a longer name could not be handed back.
    if (AlbumName->text().toUtf8().size() > AlbumNameLength) {
        Inform(QStringLiteral("The album name is too long."));
        AlbumName->setFocus();
        return false;
    }

    // A media label given for an unlabelled removable or network disk that has free space raises
    // MediaLabelWithoutVolumeQuestion; Yes returns to the form.
    if ((typeText == QStringLiteral("Removable") || typeText == QStringLiteral("Network")) &&
        newLabel.isEmpty() && !media.isEmpty() && qv::win::diskFree(drive) > 0 &&
        AskYes(MediaLabelWithoutVolumeQuestion()))
        return false;

    if (!newLabel.isEmpty() && media.isEmpty() && typeText == QStringLiteral("Removable") &&
        AskYes(QStringLiteral("The disk chosen is removable but a media label for the media/case "
                              "has not been specified.\r\n\r\nQuorvella can prompt for "
                              "removable media by Media Label when retrieving images.\r\n\r\nDo "
                              "you wish to specify the Media Label?"))) {
        MediaLabel->setFocus();
        return false;
    }

    // The media checks apply only when the disk already has a label. A change of a registered
    // media label is confirmed first; then a media label owned by another volume is refused.
    if (!oldLabel.isEmpty() && !media.isEmpty()) {
        if (registerRow(oldLabel) && !oldMedia.isEmpty() && oldMedia != media &&
            !AskYes(QStringLiteral("Do you want to change the Media Label from\r\n") + oldMedia +
                    QStringLiteral("\r\nto\r\n") + media))
            return false;
        QString owner;
        if (mediaLabelTaken(media, oldLabel, &owner)) {
            Inform(MediaLabelUsedText(media, owner));
            return false;
        }
    }

    if (albumNameTaken(AlbumName->text())) {
        Inform(QStringLiteral("The Album name specified has already been used."));
        return false;
    }

    if (!driveWritable(dir)) {
        Inform(QStringLiteral("The drive cannot be written to. You do not have sufficient "
                              "access rights or the volume is read-only."));
        return false;
    }
    return true;
}

void TAlbLocnDialog::makeAlbum(const LabelChange& change, const QString& oldLabel,
                               const QString& oldMedia, const QString& media, QChar drive) {
    // From here the album is made as one unit of work: labels and references, the
    // register row, the counter and the album row are kept together or, after a failure,
    // all undone (the disk's label too), and the dialog stays open for another try.
    qv::db::UnitOfWork unit;
    if (!relabelAndRegister(change.relabel, change.reReference, oldLabel, change.newLabel, oldMedia,
                            media, drive))
        return;

    // The counter is advanced only after the labels are settled. If that fails, the unit is undone
    // (the disk's old label with it) and the cursors are reread.
    QString id;
    if (!issueAlbumId(&id)) {
        unit.rollback();
        showTablesAgain();
        return;
    }
    // Uses the text in VolLabel, which decideLabelChange may have reset to the old label.
    insertAlbumRow(id, VolLabel->text());
    unit.commit();
    // Set only after the commit, so an id is returned only for an album that was stored.
    newAlbumId_ = id;
    accept();
}

void TAlbLocnDialog::OKButtonClick() {
    try {
        const QString dir = selectedDirectory();
        if (dir.isEmpty())
            return;
        const QChar drive = dir.at(0).toUpper();
        // The old label is read from the drive of the chosen directory, not from VolLabel, which
        // holds the label the user typed. The old media label is that label's register entry.
        const QString oldLabel = ReadVolumeLabel(QString(drive));
        LabelChange change;
        change.newLabel = VolLabel->text();
        const QString oldMedia = registeredMedia(oldLabel);
        const QString media = MediaLabel->text();
        // Sets the drive box to the drive that is about to be used.
        DriveComboBox1->setDrive(drive);
        if (!decideLabelChange(oldLabel, change) ||
            !entriesAccepted(dir, drive, oldLabel, change.newLabel, oldMedia, media))
            return;

        // A counter that cannot be read or has run out refuses the album before any disk or
        // table is changed.
        QString lastId;
        bool exhausted = false;
        // This trial run advances a copy of the id only to learn whether the counter is exhausted;
        // the comma operator then tests the flag. issueAlbumId reads and advances the counter
        // again inside the unit.
        if (!readLastAlbum(&lastId) || (AdvanceAlbumId(lastId, &exhausted), exhausted)) {
            counterFailure(exhausted);
            return;
        }

        makeAlbum(change, oldLabel, oldMedia, media, drive);
    } catch (const std::exception& e) {
        showTablesAgain();
        qv::ui::showError(QString::fromUtf8(e.what()));
    }
}

void TAlbLocnDialog::showTablesAgain() {
    // After an undone unit the cursors drop what it wrote. A store error here would be the
    // one just shown, or shows with the next try.
    for (qv::db::Cursor* table : {&albums_, &register_, &config_}) {
        try {
            if (!table->isOpen())
                continue;
            // cancel drops any pending edit or insert before refresh reads the rows again.
            table->cancel();
            table->refresh();
        } catch (const std::exception&) {
        }
    }
}

void TAlbLocnDialog::FormClose() {
    // closed_ makes this run only once, since both done and the destructor call it.
    if (closed_)
        return;
    closed_ = true;
    albums_.close();
    config_.close();
    images_.close();
    register_.close();
}

bool TAlbLocnDialog::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the drive box (not for its own drop-down list) brings it back to the drive of
    // the chosen directory, as a drive without a medium may have been picked there.
    if (watched == DriveComboBox1 && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        DriveComboBox1Exit();
    // The event always goes on to the base filter, so the drive box still loses focus as usual.
    return QDialog::eventFilter(watched, event);
}

void TAlbLocnDialog::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
}

void TAlbLocnDialog::done(int result) {
    // The tables are closed before the dialog ends, whether it was accepted or rejected.
    FormClose();
    QDialog::done(result);
}
