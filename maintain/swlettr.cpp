/*
 * Provides three dialogs that work on the catalogue's drive references. TSwitchDialog takes a From
 * letter and a To letter and hands them to SwitchCatalogueLetter. That function rewrites, in one
 * unit of work, the first character of album locations and image file names, and the register's
 * drive column. TSwitchRefForm works on one album: on Apply it checks the volume and media labels
 * against the register and looks for each image's path on the chosen drive; then in one unit it
 * updates the register row and the found records, and writes the new volume label to the disk
 * last. TResetForm sets the process's current directory to the root of a chosen drive.
 */
#include "maintain/swlettr.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/texts.h"
#include "core/tools.h"
#include "maintain/bulkupdate.h"
#include "maintain/catalogfields.h"
#include "maintain/maintwidgets.h"
#include "maintain/texts.h"
#include "platform/db/connection.h"
#include "platform/db/unit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textwidth.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/drivemap.h"
#include "platform/win/uppercase.h"
#include "platform/win/winerror.h"

#include <QComboBox>
#include <QFileInfo>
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

// Every character whose upper case is the letter ("i" and the dotless "ı" for "I"): the
// first characters of paths on that drive, whatever their case.
QVariantList spellingsOf(QChar upper) {
    QVariantList spellings;
    // Walks every code unit of the Basic Multilingual Plane from 1 up, skipping surrogate halves,
    // since a lone one is no character. For upper 'C' the list holds at least "C" and "c", so a
    // stored "c:\..." is matched as well as "C:\...".
    for (char32_t u = 1; u <= 0xFFFF; ++u) {
        if (!QChar::isSurrogate(u) && QChar(char16_t(u)).toUpper() == upper)
            spellings << QString(QChar(char16_t(u)));
    }
    return spellings;
}

// Builds the comma-separated parameter marks for an SQL IN list: n = 3 gives "?, ?, ?", and n = 0
// gives an empty string.
QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(u", ");
}

} // namespace

// Only the first character is swapped; nothing checks that it is a letter or that a colon follows.
// For "d:\Pics\a.jpg" and 'E' the result is "E:\Pics\a.jpg".
QString SwitchDriveLetter(const QString& path, QChar letter) {
    if (path.isEmpty())
        return path;
    return QString(letter) + path.mid(1);
}

// One unit over the three tables, each rewritten by slices of rows with its progress texts.
void SwitchCatalogueLetter(QChar from, QChar to,
                           const std::function<void(const QString&)>& progress) {
    // from is upper-cased before the search, so a lower-case from finds the same spellings as its
    // capital.
    const QVariantList spellings = spellingsOf(from.toUpper());
    // One IN clause serves all three updates, for example " IN (?, ?)" when two spellings were
    // found.
    const QString anyOf = QStringLiteral(" IN (") + placeholders(spellings.size()) + u')';
    // Commit is reached only after all three updates have returned, so an exception from any of
    // them leaves it unreached.
    qv::db::UnitOfWork unit;
    qv::db::Connection c;
    // Each table is attached under its aliased name; the returned schema name is what the updates
    // are told to use.
    const QString albums = c.attach(AliasTable(LkAlbumTableName));
    const QString images = c.attach(AliasTable(FotoInfoTableName));
    const QString volumes = c.attach(AliasTable(VolLabelTableName));
    // The SET keeps everything after the first character and puts the new letter in front: with
    // from 'D' and to 'E', "d:\x.jpg" becomes "E:\x.jpg". The bound values follow the order of the
    // marks: to for the SET mark first, then each spelling for the IN list.
    const auto switchPaths = [&](const QString& schema, const QString& what, const QString& field) {
        const QString column = qv::db::quoteIdentifier(field);
        UpdateInSlices({c, schema, what},
                       column + QStringLiteral(" = ? || substr(") + column + QStringLiteral(", 2)"),
                       QStringLiteral("substr(") + column + QStringLiteral(", 1, 1)") + anyOf,
                       QVariantList{QString(to)} + spellings, progress);
    };
    // The second argument names the table in the progress texts.
    switchPaths(albums, QStringLiteral("Albums"), LocationField);
    switchPaths(images, QStringLiteral("Image Files"), ActualFileNameField);
    // The drive column is matched whole against the one-character spellings, so only values that
    // are a single letter are switched, and they are replaced by to.
    const QString drive = qv::db::quoteIdentifier(DriveField);
    UpdateInSlices({c, volumes, QStringLiteral("Volume/Media List")},
                   drive + QStringLiteral(" = ?"), drive + anyOf,
                   QVariantList{QString(to)} + spellings, progress);
    unit.commit();
}

// ---------------------------------------------------------------------------------------------
// Drive-letter switch

TSwitchDialog::TSwitchDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SwitchDialog"));
    setWindowTitle(QStringLiteral("Switch Drive Letter"));
    // SwitchFrom is filled in FormCreate with all letters from A: to Z:, whether or not such a
    // drive exists now.
    SwitchFrom = new QComboBox(this);
    SwitchTo = new DriveComboBox(this, true);
    ApplyButton = new QPushButton(QStringLiteral("&Apply"), this);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WrappedLabel(this,
                                   "Adding or removing system hardware such as CD-ROMs, removable "
                                   "and non-removable hard drives may alter drive letter "
                                   "assignments."));
    layout->addWidget(WrappedLabel(this,
                                   "This utility may be used to update Quorvella after a drive "
                                   "letter re-assignment. No check is performed on the "
                                   "availability of the media. (Use the Find utility to find "
                                   "dereferenced albums and image files)."));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Switch From:"), this), 0, 0);
    grid->addWidget(SwitchFrom, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Switch To:"), this), 1, 0);
    grid->addWidget(SwitchTo, 1, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    // MakeStatusPanel returns the overlay frame and sets StatusText through its pointer argument;
    // ApplyButtonClick shows the overlay while the switch runs.
    StatusPanel = MakeStatusPanel(this, &StatusText);

    connect(ApplyButton, &QPushButton::clicked, this, &TSwitchDialog::ApplyButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TSwitchDialog::CloseButtonClick);
    // FormCreate fills the From list and probes the three tables; the result is kept in
    // tablesOpen_, which ApplyButtonClick checks.
    FormCreate();
    qv::ui::fitToTitle(this);
    adjustSize();
    // The size is settled before centring, so the dialog is centred by its final size.
    CentreOnScreen(this);
}

TSwitchDialog::~TSwitchDialog() {
    // FormClose has no body here; both the destructor and done call it.
    FormClose();
}

void TSwitchDialog::FormCreate() {
    // Items read "A:" to "Z:"; ApplyButtonClick uses only the first character.
    for (char c = 'A'; c <= 'Z'; ++c)
        SwitchFrom->addItem(QString(QLatin1Char(c)) + QLatin1Char(':'));
    // With no current item the text is empty, so Apply refuses until a From letter is picked.
    SwitchFrom->setCurrentIndex(-1);
    SwitchTo->setCurrentIndex(-1);
    // The switch opens the tables for its own run; here they are only checked.
    const struct {
        QString table;
        const char* failure;
    } tables[] = {{LkAlbumTableName, "Cannot initialise the Album table."},
                  {VolLabelTableName, "Cannot initialise the Volume/Media Info table."},
                  {FotoInfoTableName, "Cannot initialise the Image Info table."}};
    // Each table is opened with a throwaway cursor that closes at the end of the try block. The
    // first failure shows its message and returns with tablesOpen_ still false, so the later
    // tables are not tried.
    for (const auto& t : tables) {
        try {
            qv::db::Cursor probe(AliasTable(t.table));
        } catch (const std::exception&) {
            qv::ui::showWarning(QString::fromLatin1(t.failure));
            return;
        }
    }
    tablesOpen_ = true;
}

void TSwitchDialog::ApplyButtonClick() {
    // The checks run in order: From chosen, To chosen, letters differ, user agrees.
    if (SwitchFrom->currentText().isEmpty()) {
        Inform(QStringLiteral("FROM drive letter has not been specified."));
        return;
    }
    if (SwitchTo->drive().isNull()) {
        Inform(QStringLiteral("TO letter has not been specified."));
        return;
    }
    // Upper-cased so that "c:" and "C:" ask the same question; to is compared upper-cased but is
    // passed on as the combo box gives it.
    const QChar from = SwitchFrom->currentText().at(0).toUpper();
    const QChar to = SwitchTo->drive();
    if (from == to.toUpper()) {
        Inform(QStringLiteral("Nothing to do. FROM and TO drive letters are the same."));
        return;
    }
    if (!AskYes(QStringLiteral("The switch of drive letters will be applied to all album and image "
                               "file references. This may take some time to complete if there are "
                               "many albums and images.\r\n\r\nDo you wish to switch all Drive ") +
                from + QStringLiteral(" references to Drive ") + to.toUpper() +
                QStringLiteral(" now?")))
        return;
    // Tables that did not open when the dialog was created cannot be switched.
    if (!tablesOpen_)
        return;
    // The cursor and the overlay are set before the long work and restored after it, both on
    // success and on a caught exception.
    qv::ui::setHourglassCursor();
    // The overlay is stretched over the whole client area and raised, so it covers the controls
    // while the switch runs.
    StatusPanel->setGeometry(rect());
    StatusPanel->raise();
    StatusPanel->show();
    try {
        // Each progress text is set and then pending events are let run, so the label repaints
        // during the long updates.
        SwitchCatalogueLetter(from, to, [this](const QString& t) {
            StatusText->setText(t);
            LetPendingMessagesRun();
        });
    } catch (const std::exception& e) {
        // Only std::exception is caught; the user sees the exception's own text.
        qv::ui::showError(QString::fromUtf8(e.what()));
    }
    StatusPanel->hide();
    qv::ui::setNormalCursor();
}

void TSwitchDialog::CloseButtonClick() {
    // Rejecting passes through done, and so through FormClose.
    reject();
}

void TSwitchDialog::FormClose() {}

// Accept, reject and Escape all end in done, so the cleanup is placed here as well as in the
// destructor.
void TSwitchDialog::done(int result) {
    FormClose();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
// Reference switch

TSwitchRefForm::TSwitchRefForm(const QString& albumId, QWidget* parent)
    : QDialog(parent), albumId_(albumId) {
    setObjectName(QStringLiteral("SwitchRefForm"));
    setWindowTitle(QStringLiteral("Switch Image File References"));
    // WindowSetup is begun before the widgets are made; FormCreate marks it failed when a table
    // does not open, and setUpOk reports its state to the caller.
    setup_ = new qv::ui::WindowSetup(this);
    setup_->begin();

    AlbumNamePanel = new QLabel(this);
    AlbumNamePanel->setFrameShape(QFrame::Panel);
    DriveComboBox = new ::DriveComboBox(this, true);
    VolLabel = new QLineEdit(this);
    VolLabel->setMaxLength(VolumeLabelLength);
    VolLabel->setValidator(new UpperCaseValidator(VolLabel));
    MediaLabel = new QLineEdit(this);
    MediaLabel->setMaxLength(MediaLabelLength);
    ApplyButton = new QPushButton(QStringLiteral("&Apply"), this);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AlbumNamePanel);
    layout->addWidget(WrappedLabel(this,
                                   "The need to use this utility may arise after moving some or "
                                   "all of the image files referenced by an album into a single "
                                   "directory on hard disk, then using a CD-R to create a CD-ROM "
                                   "finally followed by the deletion of the image files on hard "
                                   "disk."));
    layout->addWidget(WrappedLabel(this,
                                   "This utility allows image references of the selected album to "
                                   "be switched after some or all of the image files on the "
                                   "original drive have been copied to a destination drive which "
                                   "has a different drive letter and Volume Label."));
    layout->addWidget(WrappedLabel(this,
                                   "The new media MUST be available to perform the switch. Only "
                                   "those files which are found with the same name and path but on "
                                   "the new drive will be re-referenced. The original files need "
                                   "not be available."));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Switch To"), this), 0, 0);
    grid->addWidget(DriveComboBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Volume Label:"), this), 1, 0);
    grid->addWidget(VolLabel, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Media Label:"), this), 2, 0);
    grid->addWidget(MediaLabel, 2, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    StatusPanel = MakeStatusPanel(this, &StatusText);

    // Each change of the chosen drive reloads the label, the media text and the label's edit state
    // from that drive and from the register.
    connect(DriveComboBox, &QComboBox::currentIndexChanged, this,
            &TSwitchRefForm::DriveComboBoxChange);
    connect(ApplyButton, &QPushButton::clicked, this, &TSwitchRefForm::ApplyButtonClick);
    connect(CloseButton, &QPushButton::clicked, this, &TSwitchRefForm::CloseButtonClick);
    // FormCreate opens the cursors and then fills the fields for the drive already selected.
    FormCreate();
    qv::ui::fitToTitle(this);
    adjustSize();
    CentreOnScreen(this);
}

TSwitchRefForm::~TSwitchRefForm() {
    FormClose();
}

bool TSwitchRefForm::setUpOk() const {
    // Reports setup_'s state, which FormCreate marks failed when any of the three cursors cannot
    // be opened.
    return setup_->ready();
}

void TSwitchRefForm::FormCreate() {
    const struct {
        qv::db::Cursor* cursor;
        QString table;
        const char* failure;
    } tables[] = {{&albums_, LkAlbumTableName, "Could not open Album table."},
                  {&images_, FotoInfoTableName, "Could not open Image Info table."},
                  {&register_, VolLabelTableName, "Could not open Media/Volume Label table."}};
    // The cursors are opened in order. The first failure shows its message, marks setup_ failed
    // and returns, so the later cursors stay closed and DriveComboBoxChange does not run.
    for (const auto& t : tables) {
        try {
            t.cursor->open(AliasTable(t.table));
        } catch (const std::exception&) {
            qv::ui::showError(QString::fromLatin1(t.failure));
            setup_->fail();
            return;
        }
    }
    // Called directly because any selection the combo box made while it was built came before the
    // connection existed; otherwise origLabel_ and origMedia_ would stay empty.
    DriveComboBoxChange();
}

bool TSwitchRefForm::ShowAlbumName() {
    try {
        // A separate cursor is used, so this works whether or not FormCreate opened albums_; any
        // exception counts as not found.
        qv::db::Cursor albums(AliasTable(LkAlbumTableName));
        if (!albums.findKey({albumId_}))
            return false;
        AlbumNamePanel->setText(FieldText(albums, AlbumField));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TSwitchRefForm::DriveComboBoxChange() {
    // A null drive means nothing is chosen, and the fields keep their last values.
    const QChar drive = DriveComboBox->drive();
    if (drive.isNull())
        return;
    // origLabel_ and origMedia_ are the baseline that applySwitch compares the boxes against. They
    // are reloaded on each drive change and again after a successful Apply.
    origLabel_ = ReadVolumeLabel(QString(drive));
    VolLabel->setText(origLabel_);
    origMedia_.clear();
    // The media text is looked up by volume label, only when the register is open and the label is
    // non-empty; otherwise it stays blank.
    if (register_.isOpen() && !origLabel_.isEmpty() && register_.findKey({origLabel_}))
        origMedia_ = FieldText(register_, MediaDescriptionField);
    MediaLabel->setText(origMedia_);
    // type stays DriveUnknown when driveType throws, so the label box ends read-only in every
    // failure case.
    int type = qv::win::DriveUnknown;
    try {
        type = qv::win::driveType(drive.toUpper());
        // A drive without its medium answers nothing, as a failed query does.
        if (type == qv::win::DriveNoRootDir)
            throw qv::win::Error(qv::win::ErrNotReady, QString());
    } catch (const qv::win::Error&) {
        // One message serves both a failed query and a drive without its root.
        qv::ui::showInformation(QStringLiteral("Drive unavailable."));
    }
    // Only removable and network drives let the label be typed. For every other type, unknown and
    // no root included, the box is read-only and the label stays as read from the disk.
    VolLabel->setReadOnly(type != qv::win::DriveRemovable && type != qv::win::DriveRemote);
}

bool TSwitchRefForm::labelEditable() const {
    return !VolLabel->isReadOnly();
}

void TSwitchRefForm::showStatus(const QString& t) {
    StatusText->setText(t);
    // Pending events run after each text so the overlay repaints while the dialog's own work keeps
    // the event loop busy.
    LetPendingMessagesRun();
}

void TSwitchRefForm::ApplyButtonClick() {
    // The overlay is shown before applySwitch and hidden after it, whether applySwitch returns
    // early, finishes, or throws a std::exception.
    StatusPanel->setGeometry(rect());
    StatusPanel->raise();
    StatusPanel->show();
    showStatus(QStringLiteral("Checking requirements..."));
    try {
        applySwitch();
    } catch (const std::exception& e) {
        qv::ui::showError(QString::fromUtf8(e.what()));
    }
    StatusPanel->hide();
}

void TSwitchRefForm::applySwitch() {
    const QChar drive = DriveComboBox->drive();
    if (drive.isNull())
        return;
    // editable is cleared below when the user declines to label an unlabelled volume, which also
    // skips the later Media Label prompt.
    bool editable = labelEditable();
    // An empty box on a labelled drive needs confirmation before blanking. On an unlabelled drive,
    // Yes returns so the user can type a label, and No goes on without one.
    if (editable && VolLabel->text().isEmpty()) {
        if (!origLabel_.isEmpty()) {
            if (!AskYes(QStringLiteral("Do you really want to blank out the Volume Label which is "
                                       "currently \"") +
                        origLabel_ + QStringLiteral("\"?")))
                return;
        } else {
            if (AskYes(QStringLiteral("The new media does not have a Volume Label. It is either a "
                                      "removable drive or a network drive. Do you wish to try to "
                                      "label this volume.")))
                return;
            editable = false;
        }
    }
    const QString label = VolLabel->text();
    const QString media = MediaLabel->text();
    // Refreshed so the label checks see rows written since the cursor was opened, the previous
    // Apply's rows included.
    register_.refresh();
    // registered is true only for a non-empty label found in the register; a found label that
    // differs from the original belongs to another volume and stops the switch.
    const bool registered = !label.isEmpty() && register_.findKey({label});
    if (registered && label != origLabel_) {
        Inform(QStringLiteral("The Volume Label you wish to use has already been used."));
        return;
    }
    // Here the label equals the original, so the register row is this volume's, and its drive must
    // match the chosen drive in upper case. A row holding "D" when switching to "E" stops the
    // switch.
    if (registered) {
        const QString registeredDrive = qv::win::upperCased(FieldText(register_, DriveField));
        if (registeredDrive != QString(drive.toUpper())) {
            Inform(QStringLiteral("The media to switch to has the Volume Label \"") + label +
                   QStringLiteral("\" and is Drive ") + drive.toUpper() +
                   QStringLiteral(". That Volume Label is recorded as being in use as Drive ") +
                   registeredDrive +
                   QStringLiteral(".\r\n\r\nYou may need to re-label the other volume and/or "
                                  "switch its drive letter."));
            return;
        }
    }
    // A label change is refused while the original label has a register row; the message sends the
    // user to the global label editor instead.
    if (!origLabel_.isEmpty() && label != origLabel_ && register_.findKey({origLabel_})) {
        Inform(QStringLiteral("The original Volume Label is already referred to for albums "
                              "database tables and/or image files. A label change could have an "
                              "unintended impact on references to database tables and image "
                              "files belonging to other albums.\r\n\r\nYou should use the \"Edit "
                              "Volume and Media Label\" utility to change the Volume Label "
                              "globally before using the current utility."));
        return;
    }
    // Yes returns so the user can type a Media Label; No goes on with it blank. This prompt is
    // skipped when the label is read-only or the user chose not to label.
    if (editable && media.isEmpty() &&
        qv::ui::messageBox(qv::ui::MsgKind::Information,
                           QStringLiteral("No Media Label has been specified for Volume \"") +
                               label +
                               QStringLiteral("\". Quorvella prompts by both Volume Label and the "
                                              "more meaningful Media Label (on the media case) "
                                              "when prompting for a media change to locate an "
                                              "image.\r\n\r\nDo you want to record a Media "
                                              "Label?"),
                           qv::ui::YesNo) == qv::ui::MsgResult::Yes)
        return;
    // Only a changed media text is checked: blanking it needs confirmation, and a new one must not
    // already be recorded against another volume label.
    if (media != origMedia_) {
        if (media.isEmpty()) {
            if (!AskYes(QStringLiteral("Do you really want to blank out the Media Label which is "
                                       "currently \"") +
                        origMedia_ + QStringLiteral("\"?")))
                return;
        } else {
            // The search moves to the media index and back to the primary one at once, because the
            // findKey calls that follow look up by volume label.
            register_.setIndex(MediaIndex);
            const bool found = register_.findKey({media});
            const QString owner = found ? FieldText(register_, VolumeLabelField) : QString();
            register_.setIndex(QString());
            if (found && owner != label) {
                Inform(MediaLabelUsedText(media, owner));
                return;
            }
        }
    }
    // The files are checked first, with the user's answers; the register row and the records
    // that move then form one unit, and the disk takes its new label last.
    const QList<SwitchedImage> switched = imagesOnDrive(drive);
    // The disk is relabelled only to a non-empty label that differs from the one read from the
    // drive.
    const bool relabel = !label.isEmpty() && label != origLabel_;
    // Commit is reached only at the end; the path where the label write fails rolls back
    // explicitly.
    qv::db::UnitOfWork unit;
    qv::db::Connection c;
    const QString images = c.attach(AliasTable(FotoInfoTableName));
    showStatus(QStringLiteral("Updating Volume/Media Label Register..."));
    // A media label is recorded only against a volume label.
    if (!label.isEmpty()) {
        // A label already in the register has its row edited; otherwise a new row is keyed by it.
        // Either way the media text and the upper-case drive letter are written.
        if (register_.findKey({label})) {
            register_.edit();
        } else {
            register_.insert();
            register_.setValue(VolumeLabelField, label);
        }
        register_.setValue(MediaDescriptionField, media);
        register_.setValue(DriveField, QString(drive.toUpper()));
        try {
            register_.post();
        } catch (...) {
            // The edit or insert is cancelled before rethrowing, so register_ is not left in edit
            // state for the next Apply.
            register_.cancel();
            throw;
        }
    }
    // One prepared statement serves every found image: rows are picked by album id and picture
    // number and get the new path and the new volume label.
    qv::db::Statement update = c.prepare(
        QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ? WHERE %4 = ? AND %5 = ?")
            .arg(c.qualifiedRecordTable(images), qv::db::quoteIdentifier(ActualFileNameField),
                 qv::db::quoteIdentifier(ReferenceVolumeLabelField),
                 qv::db::quoteIdentifier(AlbumIdField),
                 qv::db::quoteIdentifier(QStringLiteral("Picture Number"))));
    for (const SwitchedImage& image : switched) {
        // The statement is reset before each new binding, and step is repeated until it returns
        // false.
        update.reset();
        update.bindAll({image.fileName, StoredText(label), albumId_, image.pictureNumber});
        while (update.step()) {
        }
    }
    // The disk is written only after all database changes are made, so a refused label rolls back
    // the register and record changes and puts the old label back in the box.
    if (relabel) {
        showStatus(QStringLiteral("Setting Volume Label..."));
        if (!WriteVolumeLabel(QString(drive), label)) {
            unit.rollback();
            Inform(VolumeLabelNotAppliedText());
            VolLabel->setText(origLabel_);
            return;
        }
        // The old label is copied because origLabel_ is overwritten after commit; the callback
        // handed to onRollback writes that copy back to the drive.
        const QString old = origLabel_;
        qv::db::UnitOfWork::onRollback([drive, old] { WriteVolumeLabel(QString(drive), old); });
    }
    unit.commit();
    // After commit the boxes' values become the new baseline, so a second Apply compares against
    // what is now stored.
    origLabel_ = label;
    origMedia_ = media;
}

// The album's records whose file lies under the same path on the drive, each checked with the
// user's answer when the drive does not answer; Abort ends the walk with the files found so far.
QList<TSwitchRefForm::SwitchedImage> TSwitchRefForm::imagesOnDrive(QChar drive) {
    QList<SwitchedImage> found;
    // Refreshed, then ranged to this album's id so that only its records are walked.
    images_.refresh();
    images_.setRange({albumId_}, {albumId_});
    // The guard cancels the range on every exit, the Abort return and a thrown exception included.
    const auto endRange = qScopeGuard([this] { images_.cancelRange(); });
    const qint64 count = images_.recordCount();
    qint64 n = 0;
    // n counts the records visited, empty names included, so the status reads for example
    // "Processing Record 3 of 10...".
    for (images_.first(); images_.hasRecord() && !images_.eof(); images_.next()) {
        ++n;
        showStatus(QStringLiteral("Processing Record ") + QString::number(n) +
                   QStringLiteral(" of ") + QString::number(count) + QStringLiteral("..."));
        const QString name = FieldText(images_, ActualFileNameField);
        if (name.isEmpty())
            continue;
        // The stored path with its first character replaced by the chosen letter; the rest of the
        // path must match exactly.
        const QString candidate = SwitchDriveLetter(name, drive);
        // The loop repeats the same file on Retry and leaves it with break on success or Ignore.
        for (;;) {
            try {
                // A drive that is not ready cannot say whether the file is there.
                const QString root = qv::win::driveRoot(drive.toUpper());
                // An empty root, or one that is not a directory, becomes a not-ready error so it
                // reaches the same prompt as a failed query.
                if (root.isEmpty() || !QFileInfo(root).isDir())
                    throw qv::win::Error(qv::win::ErrNotReady, candidate);
                const QString native = qv::win::toNativePath(candidate);
                // Only an existing regular file is recorded; a missing one is passed over without
                // a message and keeps its old reference.
                if (!native.isEmpty() && QFileInfo(native).isFile())
                    found.append({images_.value(PictureNumberField), candidate});
                break;
            } catch (const std::exception&) {
                const qv::ui::MsgResult answer = qv::ui::messageBox(
                    qv::ui::MsgKind::Confirmation,
                    QStringLiteral("Error attempting to check for file ") + candidate +
                        QStringLiteral(". The drive may not be ready.\r\n\r\nAlthough it is "
                                       "recommended that you continue, it is possible to leave "
                                       "the re-referencing task incomplete and complete it "
                                       "later.\r\n\r\nDo you wish to retry?"),
                    qv::ui::AbortRetryIgnore);
                if (answer == qv::ui::MsgResult::Retry)
                    continue;
                // Any answer other than Retry or Ignore ends the walk, and the images found so far
                // are still returned and switched by applySwitch.
                if (answer != qv::ui::MsgResult::Ignore)
                    return found;
                // On Ignore this record stays as it was, and the walk goes on after the user is
                // told.
                Inform(QStringLiteral("Note that file ") + candidate +
                       QStringLiteral(" remains referenced as being on Volume \"") + origLabel_ +
                       QStringLiteral("\" (Media Label \"") + origMedia_ +
                       QStringLiteral("\") with path ") + name +
                       QStringLiteral(". Continuing with remaining files."));
                break;
            }
        }
    }
    return found;
}

void TSwitchRefForm::CloseButtonClick() {
    // Close accepts rather than rejects; done closes the cursors either way.
    accept();
}

void TSwitchRefForm::FormClose() {
    // Runs from done and again from the destructor, so the cursors can be closed twice.
    albums_.close();
    images_.close();
    register_.close();
}

void TSwitchRefForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------------
// Active drive

TResetForm::TResetForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ResetForm"));
    setWindowTitle(QStringLiteral("Reset Active Drive"));
    DriveComboBox1 = new ::DriveComboBox(this);
    // The combo box starts on the drive of the current directory, taken from the directory's first
    // character.
    const QString current = qv::win::currentDirectory();
    if (!current.isEmpty())
        DriveComboBox1->setDrive(current.at(0));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);

    auto* layout = new QVBoxLayout(this);
    auto* group = new QFrame(this);
    group->setFrameShape(QFrame::StyledPanel);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("Drive"), group));
    groupLayout->addWidget(DriveComboBox1);
    layout->addWidget(group);
    layout->addWidget(
        WrappedLabel(this, "Performance is affected by the  speed of the active drive."));
    layout->addWidget(WrappedLabel(this, "Selecting a faster drive will improve performance"));
    layout->addWidget(WrappedLabel(this,
                                   "The active drive is changed when Windows file and directory "
                                   "dialogue boxes are used."));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TResetForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    qv::ui::fitToTitle(this);
    adjustSize();
    CentreOnScreen(this);
}

void TResetForm::OKBtnClick() {
    const QChar drive = DriveComboBox1->drive();
    try {
        // The chosen letter's root, for example "E:\", becomes the current directory; a null
        // choice changes nothing.
        if (!drive.isNull())
            qv::win::setCurrentDirectory(QString(drive.toUpper()) + QStringLiteral(":\\"));
    } catch (const std::exception& e) {
        qv::ui::showError(QString::fromUtf8(e.what()));
    }
    // The dialog is accepted even when setting the directory failed, after the error has been
    // shown.
    accept();
}
