/*
 * Runs the Pack Tables window and the pack of a single table. PackButnClick walks the checked
 * groups in a fixed order: main tables, then set tables, then album tables. It calls PackTable for
 * each through PackGroup or PackAlbum and stops at the first false, which closes the window.
 * PackTable checks the space on the table's drive, opens the table exclusively, builds an empty
 * copy with the same definition, copies every record into it and then swaps the names through
 * recorded file steps. FPacking blocks a second pack and the window's close while a pack runs, and
 * the progress panel shows the setProgress text throughout.
 */
#include "main/packform.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/texts.h"
#include "core/tools.h"
#include "main/mainform.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/drivemap.h"
#include "platform/win/uppercase.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Set only by SetPackStepHook; step calls it at each pack step, so an exception it throws arises
// at that step.
std::function<void(PackStep)> stepHook;

void step(PackStep s) {
    if (stepHook)
        stepHook(s);
}

// Lets the progress label repaint and the window answer while a pack holds the event loop.
void letMessagesRun() {
    QCoreApplication::processEvents();
}

const QString Alias = QStringLiteral(":QUORVELLA:");

// The name of the file up to its first "." ("FOTOINFO.DB" gives "FOTOINFO").
QString baseName(const QString& tableName) {
    // Cut at the first dot: "A.B.DB" gives "A", and a name with no dot comes back whole.
    const int dot = tableName.indexOf(QLatin1Char('.'));
    return dot < 0 ? tableName : tableName.left(dot);
}

qint64 fileSize(const QString& drivePath) {
    const QFileInfo info(qv::win::toNativePath(drivePath));
    // Gives -1 for a missing path or a directory, which PackSpaceNeeded passes on as a table it
    // cannot read.
    return info.isFile() ? info.size() : -1;
}

// Each table list pairs by index with its list of progress texts. PackGroup reads texts.at(i) for
// tables.at(i), so each pair must stay the same length (five and eight).
const QStringList MainTables = {FotoInfoTableName, CategoryTableName, LkCatsTableName,
                                LkCopyTableName, VolLabelTableName};
const QStringList MainTexts = {QStringLiteral("Packing the Image Information table..."),
                               QStringLiteral("Packing the Category table..."),
                               QStringLiteral("Packing the Category Lookup table..."),
                               QStringLiteral("Packing the Copyright Lookup table..."),
                               QStringLiteral("Packing the Volume Labels table...")};
const QStringList SetTables = {CatalogTableName,  CAlbumTableName,   CCategorTableName,
                               CFotoInfTableName, CImgTypeTableName, CCopyTableName,
                               ImgSetNmTableName, ImgSetsTableName};
const QStringList SetTexts = {QStringLiteral("Packing the Catalogue table..."),
                              QStringLiteral("Packing the Catalogued Album table..."),
                              QStringLiteral("Packing the Catalogued Category table..."),
                              QStringLiteral("Packing the Catalogued Image Information table..."),
                              QStringLiteral("Packing the Catalogues Image Type table..."),
                              QStringLiteral("Packing the Catalogues Copyright table..."),
                              QStringLiteral("Packing the Image Set Names table..."),
                              QStringLiteral("Packing the Image Set Information table...")};

void setProgress(TPackForm* form, const QString& text) {
    // Both the form and its label may be absent; events run either way.
    if (form && form->Label1)
        form->Label1->setText(text);
    letMessagesRun();
}

// Copies every record of the source into the copy, a run at a time, in one transaction: the
// copy is made durable once, at its end. The progress names the first record of each run.
void copyRecords(TPackForm* form, qv::db::Cursor& source, qv::db::Cursor& copy,
                 const QString& progressText) {
    copy.appendRecordsOf(source, [&](qint64 copied, qint64 total) {
        // copied counts the records done before this run, so with 500 records the first call shows
        // "Copying record 1 of 500".
        setProgress(form, progressText + QStringLiteral("\r\nCopying record ") +
                              QString::number(copied + 1) + QStringLiteral(" of ") +
                              QString::number(total) + QStringLiteral("..."));
        step(PackStep::CopyRecord);
    });
}

// Whether the table is there; a table whose drive cannot be reached is not.
bool tableThere(const QString& table) {
    try {
        return qv::db::tableExists(table);
    } catch (const qv::db::DbError&) {
        return false;
    }
}

void deleteIfThere(const QString& table) {
    try {
        if (tableThere(table))
            qv::db::deleteTable(table);
    } catch (const qv::db::DbError&) {
        // Left for the next pack of the table, which replaces or removes it.
    }
}

} // namespace

QString PackCopyName(const QString& TableName) {
    return baseName(TableName) + QStringLiteral("_PACK.DB");
}

QString PackAsideName(const QString& TableName) {
    return baseName(TableName) + QStringLiteral("_OLD.DB");
}

// A blob file, when present, decides alone: a 1,000,000-byte BASE.MB needs 1,200,000 bytes
// whatever the table file's size. With no blob file, a 200,000-byte table needs 300,000.
qint64 PackSpaceNeeded(const QString& TableDir, const QString& TableName) {
    const qint64 blobSize = fileSize(TableDir + baseName(TableName) + QStringLiteral(".MB"));
    if (blobSize >= 0)
        return qRound64(blobSize * 1.2);
    const qint64 tableSize = fileSize(TableDir + TableName);
    return tableSize < 0 ? -1 : qRound64(tableSize * 1.5);
}

void SetPackStepHook(std::function<void(PackStep)> hook) {
    stepHook = std::move(hook);
}

// ---------------------------------------------------------------------------------------------
// The window

TPackForm::TPackForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Pack Tables"));
    FSetup = new qv::ui::WindowSetup(this);

    auto* options = new QGroupBox(QStringLiteral("Pack Tables with..."));
    MainButn = new QCheckBox(QStringLiteral("&Main Information"));
    SetsButn = new QCheckBox(QStringLiteral("&Image Sets / Saved Criteria"));
    ATButn = new QCheckBox(QStringLiteral("Al&bum tables"));
    // Album tables start checked with All chosen, so a plain Pack rebuilds every album table but
    // no shared table.
    ATButn->setChecked(true);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(MainButn);
    optionsLayout->addWidget(SetsButn);
    optionsLayout->addWidget(ATButn);

    GroupBox2 = new QGroupBox(QStringLiteral("Album Tables"));
    AllButn = new QRadioButton(QStringLiteral("&All"));
    SelectButn = new QRadioButton(QStringLiteral("&Selected"));
    // The two are kept opposite by their handlers, not by a shared group.
    AllButn->setAutoExclusive(false);
    SelectButn->setAutoExclusive(false);
    AllButn->setChecked(true);
    // The album list dataset has no table yet; InitPackTables names it and opens it.
    LkATable = new qv::data::Dataset(this);
    // The album list starts enabled, although "All" is chosen; the radio buttons' handlers
    // switch it from then on.
    DBGrid1 = new qv::data::DataGrid;
    auto* albumLayout = new QVBoxLayout(GroupBox2);
    auto* radios = new QHBoxLayout;
    radios->addWidget(AllButn);
    radios->addWidget(SelectButn);
    radios->addStretch();
    albumLayout->addLayout(radios);
    albumLayout->addWidget(DBGrid1);

    PackButn = new QPushButton(QStringLiteral("&Pack"));
    CloseButn = new QPushButton(QStringLiteral("&Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PackButn);
    buttons->addWidget(CloseButn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addWidget(GroupBox2, 1);
    layout->addLayout(buttons);

    // The progress panel covers the controls while a command runs.
    Panel1 = new QFrame(this);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    Label1 = new QLabel(Panel1);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->addWidget(Label1);
    // Stays hidden until PackButnClick sizes it to the whole window and raises it over the
    // controls.
    Panel1->hide();

    connect(PackButn, &QPushButton::clicked, this, &TPackForm::PackButnClick);
    connect(CloseButn, &QPushButton::clicked, this, &TPackForm::CloseButnClick);
    connect(AllButn, &QRadioButton::clicked, this, &TPackForm::AllButnClick);
    connect(SelectButn, &QRadioButton::clicked, this, &TPackForm::SelectButnClick);
    connect(ATButn, &QCheckBox::clicked, this, &TPackForm::ATButnClick);
    // Because of the fixed size, changeEvent turns a maximised window back to normal when it is
    // activated.
    setFixedSize(420, 420);
}

TPackForm::~TPackForm() = default;

bool TPackForm::PackWindowReady() const {
    // Turns false once InitPackTables has called fail on the setup.
    return FSetup->ready();
}

void InitPackTables(TPackForm* form) {
    form->FSetup->begin();
    try {
        form->LkATable->close();
        // The list opens the album lookup table of the database by name and shows it as one column
        // titled Albums; any database error marks the setup failed.
        form->LkATable->setDatabaseName(QStringLiteral("QUORVELLA"));
        form->LkATable->setTableName(LkAlbumTableName);
        form->LkATable->open();
        qv::data::Column albums;
        albums.field = QStringLiteral("Album");
        albums.title = QStringLiteral("Albums");
        albums.width = 30;
        form->DBGrid1->setDataset(form->LkATable, {albums});
    } catch (const qv::db::DbError&) {
        qv::ui::showInformation(DataTableNotReadyText(), true);
        form->FSetup->fail();
    }
}

void TPackForm::ATButnClick() {
    const bool on = ATButn->isChecked();
    // When album tables are off, the album choice is greyed, and PackButnClick skips the album
    // part.
    GroupBox2->setEnabled(on);
    AllButn->setEnabled(on);
    SelectButn->setEnabled(on);
}

void TPackForm::AllButnClick() {
    // With auto-exclusion off, a click on the checked All unchecks it, and the else branch then
    // checks Selected. So each click on either button swaps the choice, and the list's enabled
    // state swaps with it.
    if (AllButn->isChecked()) {
        SelectButn->setChecked(false);
        DBGrid1->setEnabled(false);
    } else {
        SelectButn->setChecked(true);
        DBGrid1->setEnabled(true);
    }
}

void TPackForm::SelectButnClick() {
    // Same as AllButnClick with the two buttons' roles swapped.
    if (SelectButn->isChecked()) {
        AllButn->setChecked(false);
        DBGrid1->setEnabled(true);
    } else {
        AllButn->setChecked(true);
        DBGrid1->setEnabled(false);
    }
}

void TPackForm::CloseButnClick() {
    qv::ui::closeWindow(this);
}

bool TPackForm::PackGroup(const QStringList& tables, const QStringList& texts) {
    // Both directories are empty when there is no main window.
    const QString workDir = MainForm ? MainForm->WorkDir() : QString();
    const QString programDir = MainForm ? MainForm->ProgramDir() : QString();
    // The drive passed is the first character of the work directory. The first table that fails
    // ends the group, and the tables after it stay unpacked.
    for (int i = 0; i < tables.size(); ++i)
        if (!PackTable(this, workDir.left(1), programDir, tables.at(i), workDir, texts.at(i)))
            return false;
    return true;
}

// Packs the current album of the list when its picture table exists; false when the media
// check or the pack failed.
bool TPackForm::PackAlbum() {
    // An album whose picture table was never made counts as packed, so the All loop moves on to
    // the next album.
    if (!LkATable->value(TableCreatedField).toBool())
        return true;
    const QString location = LkATable->value(LocationField).toString();
    const QString table = LkATable->value(TableNameField).toString();
    const QString album = LkATable->value(AlbumField).toString();
    // CheckMedia gets the table's full path, its volume label and the album name; false ends the
    // run as a failure.
    if (!CheckMedia(location + table + QStringLiteral(".DB"),
                    LkATable->value(VolumeLabelField).toString(), album))
        return false;
    const QString workDir = MainForm ? MainForm->WorkDir() : QString();
    // The table field holds the name without its extension, so ".DB" is added both for the check
    // and for the pack.
    return PackTable(this, workDir.left(1), location, table + QStringLiteral(".DB"), workDir,
                     QStringLiteral("Packing the ") + album + QStringLiteral(" table..."));
}

void TPackForm::EndCommand() {
    Panel1->hide();
    FPacking = false;
}

void TPackForm::PackButnClick() {
    if (FPacking)
        return;
    // The album id is read before any packing: packing the main tables closes the list, which
    // loses its current record, and the Selected branch finds the album again by this id.
    const QString albumId = LkATable->isOpen() && LkATable->hasRecord()
                                ? LkATable->value(AlbumIdField).toString()
                                : QString();
    // With nothing checked, the click does nothing and no panel shows.
    if (!MainButn->isChecked() && !SetsButn->isChecked() && !ATButn->isChecked())
        return;
    FPacking = true;
    Label1->setText(QStringLiteral("Preparing to Pack Tables..."));
    // The panel takes the window's whole rectangle and is raised, so it covers every control
    // during the run.
    Panel1->setGeometry(rect());
    Panel1->raise();
    Panel1->show();
    letMessagesRun();

    // A failure closes the window; the progress panel goes first so that it never stays over
    // the controls.
    auto fail = [this] {
        // EndCommand clears FPacking; without that, closeEvent would ignore the close.
        EndCommand();
        qv::ui::closeWindow(this);
    };
    try {
        if (MainButn->isChecked()) {
            LkATable->close();
            if (!PackGroup(MainTables, MainTexts))
                return fail();
        }
        if (SetsButn->isChecked() && !PackGroup(SetTables, SetTexts))
            return fail();
        if (ATButn->isChecked()) {
            if (!LkATable->isOpen())
                LkATable->open();
            if (AllButn->isChecked()) {
                // Albums are packed in list order, and the first failure stops the loop with the
                // remaining albums unpacked.
                LkATable->first();
                if (LkATable->hasRecord()) {
                    do {
                        if (!PackAlbum())
                            return fail();
                    } while (LkATable->next());
                }
            } else {
                // An album no longer in the list ends the command quietly: no pack, no message, no
                // status, and the window stays open.
                if (!LkATable->findKey({albumId}))
                    return EndCommand();
                if (!PackAlbum())
                    return fail();
            }
        }
        // Reopened so the list shows again after a pack of the main tables closed it.
        if (!LkATable->isOpen())
            LkATable->open();
    } catch (const std::exception& e) {
        // Exceptions thrown out of PackTable end up here, such as an unreadable table file; unlike
        // a false return, they leave the window open.
        EndCommand();
        qv::ui::showError(QString::fromUtf8(e.what()));
        return;
    }
    if (MainForm)
        MainForm->ShowStatus(QStringLiteral("Packing Complete."));
    EndCommand();
}

void TPackForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (MainForm)
        MainForm->HideMainPanel();
}

void TPackForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isMaximized())
        showNormal();
}

void TPackForm::closeEvent(QCloseEvent* event) {
    // A command in progress finishes first; the window cannot go from under it.
    if (FPacking) {
        event->ignore();
        return;
    }
    // Closing the list releases its table before the main panel comes back.
    LkATable->close();
    if (MainForm)
        MainForm->ShowMainPanel();
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// One table

bool PackTable(TPackForm* form, const QString& WorkDrive, const QString& TableDir,
               const QString& TableName, const QString& WorkDir, const QString& ProgressText) {
    // WorkDrive and WorkDir are accepted but not used.
    Q_UNUSED(WorkDrive);
    Q_UNUSED(WorkDir);
    setProgress(form, ProgressText);

    const QString source = TableDir + TableName;
    const QString copyPath = TableDir + PackCopyName(TableName);
    const QString asidePath = TableDir + PackAsideName(TableName);

    // The copy is built beside the table, so the space it needs is taken on the table's drive.
    const qint64 need = PackSpaceNeeded(TableDir, TableName);
    // -1 means neither the blob file nor the table file could be read; this is reported as a
    // missing table rather than as a shortfall of space.
    if (need < 0)
        throw qv::db::DbError(qv::db::TableNotFound,
                              QStringLiteral("Cannot read the table file ") + source);
    // An unreadable free-space figure counts as zero, so any positive need is refused.
    qint64 free = qv::win::diskFree(qv::win::driveLetterOf(TableDir));
    if (free < 0)
        free = 0;
    if (free < need) {
        qv::ui::showInformation(QStringLiteral("Insufficient disk space to pack ") + TableName +
                                    QStringLiteral("."),
                                true);
        return false;
    }
    letMessagesRun();

    qv::db::Cursor sourceTable;
    try {
        // The exclusive open refuses a table held open elsewhere; the pack then stops with a
        // message, and no file has been touched.
        sourceTable.open(source, {}, qv::db::OpenMode::Exclusive);
    } catch (const qv::db::DbError&) {
        qv::ui::showInformation(QStringLiteral("The table is in use. Cannot pack ") + TableName +
                                    QStringLiteral("."),
                                true);
        return false;
    }

    // Every file step of the pack is recorded before it is taken: whatever stops the pack, the
    // steps are undone (by the pack, or by the next start after a kill) and the table is there
    // whole under its own name; once the copy is in place they are kept.
    qv::db::FileSteps steps;
    qv::db::Cursor copyTable;
    try {
        step(PackStep::CreateCopy);
        // A copy or a set-aside table of an earlier pack that did not record its steps.
        deleteIfThere(asidePath);
        deleteIfThere(copyPath);
        qv::db::TableDef definition = qv::db::tableDefinition(source);
        // The copy drops the required flags, so records the table already holds with empty
        // required fields are not refused while they are copied.
        for (qv::db::FieldDef& field : definition.fields)
            field.required = false;
        steps.made(copyPath);
        qv::db::createTable(copyPath, definition);
        copyTable.open(copyPath, {}, qv::db::OpenMode::Exclusive);
    } catch (const std::exception&) {
        // Closed before the message whichever step failed; the source cursor closes when it goes
        // out of scope.
        copyTable.close();
        qv::ui::showError(QStringLiteral("Cannot create the Packing Table for ") + TableName +
                              QStringLiteral("."),
                          true);
        return false;
    }
    letMessagesRun();

    // copyRecords catches nothing, so anything it throws leaves PackTable here.
    copyRecords(form, sourceTable, copyTable, ProgressText);
    letMessagesRun();

    // The packed copy is complete. The table steps aside, the copy takes its name, and only
    // then is the old table deleted.
    setProgress(form, ProgressText + QStringLiteral("\r\nCompressing original table..."));
    // Both cursors close before any rename, so neither file is held open while its name changes.
    sourceTable.close();
    copyTable.close();
    try {
        step(PackStep::SetAside);
        // The table moves aside first and the copy moves in second, so at no point do two files
        // claim the table's name.
        steps.rename(source, asidePath);
        setProgress(form, ProgressText + QStringLiteral("\r\nRe-instating table information..."));
        step(PackStep::PutInPlace);
        steps.rename(copyPath, source);
    } catch (const std::exception&) {
        qv::ui::showError(
            QStringLiteral("Fatal Error while packing ") + TableName + QStringLiteral("!"), true);
        return false;
    }
    // Marked only after both renames succeeded, so the old table is removed only once the packed
    // copy holds its name.
    steps.removeOnKeep(asidePath);
    try {
        step(PackStep::RemoveOld);
    } catch (const std::exception&) {
        // The packed table is in place: it stays, and the set-aside table goes with the steps.
    }
    // From here on the packed table stands; every return above this line, and any exception, left
    // the steps unkept.
    steps.keep();
    return true;
}
