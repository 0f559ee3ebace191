#include "main/moveform.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/tools.h"
#include "main/diryform.h"
#include "main/mainform.h"
#include "platform/data/controls.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/db/dberror.h"
#include "platform/db/unit.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textwidth.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/drivemap.h"
#include "platform/win/regularfile.h"
#include "platform/win/winerror.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using qv::ui::MsgResult;

namespace {

void clearStatus() {
    if (MainForm)
        MainForm->ShowStatus({});
}

// A file's new path must fit its record's "Actual File Name": a file that arrived where its
// record cannot point would be lost track of. False, after saying so, when it does not fit.
bool NewPathFitsRecord(const QString& newFile, bool move) {
    const int length =
        FindCatalogTable(FotoInfoTableName)->definition.field(ActualFileNameField)->size;
    if (newFile.size() <= length)
        return true;
    qv::ui::showInformation(
        QStringLiteral("The new path ") + newFile + QStringLiteral(" is longer than the ") +
            QString::number(length) + QStringLiteral(" characters that an image record can hold.") +
            QStringLiteral("\r\nPlease choose a shorter directory. No file ") +
            (move ? QStringLiteral("has been moved.") : QStringLiteral("has been copied.")),
        true);
    return false;
}

// The file steps of the file in hand: every file the move makes is recorded there before it is
// made, so that it goes again when the record does not follow, also at the next start after a
// kill.
qv::db::FileSteps* recording = nullptr;

// Records a file about to be made; false after saying why it cannot be.
bool recordMade(const QString& native) {
    if (!recording)
        return true;
    try {
        recording->madeFile(native);
        return true;
    } catch (const qv::db::DbError& e) {
        qv::ui::showError(e.text());
        return false;
    }
}

// The file steps of one file, kept once its record has followed.
class FileInHand {
public:
    FileInHand() {
        steps_.emplace();
        recording = &*steps_;
    }
    ~FileInHand() { recording = nullptr; }
    FileInHand(const FileInHand&) = delete;
    FileInHand& operator=(const FileInHand&) = delete;
    void keep() { steps_->keep(); }

private:
    std::optional<qv::db::FileSteps> steps_;
};

// Makes a file's new or removed name durable.
void syncDirectory(const QString& native) {
    const int fd = ::open(QFile::encodeName(QFileInfo(native).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies the file over the target, replacing it only once the copy is complete: the copy is
// written under a temporary name in the target's directory and then renamed over the target,
// so a failed copy leaves an existing target as it was.
bool copyReplacing(const QString& fromNative, const QString& toNative) {
    QFile source;
    if (!qv::win::openRegularFile(source, fromNative))
        return false;
    static int copies = 0;
    const QString tempName = QFileInfo(toNative).absolutePath() +
                             QStringLiteral("/.qvcopy-%1-%2").arg(::getpid()).arg(++copies);
    if (!recordMade(tempName))
        return false;
    QFile temp(tempName);
    // Whatever ends the copy before its rename, the temporary file goes.
    struct Remover {
        QFile& file;
        bool keep = false;
        ~Remover() {
            if (!keep)
                file.remove();
        }
    } remover{temp};
    if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (temp.write(buffer, n) != n)
            return false;
    }
    // The copy is on the disk before it takes the target's name, and its name before the
    // caller lets the source go.
    if (!temp.flush() || ::fsync(temp.handle()) != 0)
        return false;
    temp.setPermissions(source.permissions());
    temp.close();
    // rename() replaces the target in one step.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(toNative).constData()) != 0)
        return false;
    remover.keep = true;
    syncDirectory(toNative);
    return true;
}

// Gives the file a second name in the same file system, never replacing a file there; the
// source keeps its own name until the caller removes it.
bool linkWithinDrive(const QString& fromNative, const QString& toNative) {
    if (::link(QFile::encodeName(fromNative).constData(),
               QFile::encodeName(toNative).constData()) != 0)
        return false;
    syncDirectory(toNative);
    return true;
}

// Whether the file's directory lets the file be removed, so that a move can end with it.
bool removable(const QString& native) {
    return ::access(QFile::encodeName(QFileInfo(native).absolutePath()).constData(), W_OK) == 0;
}

// Puts the file at its new place within one drive letter, its source left for the caller to
// remove once the record has followed: a second name where the file system allows (never
// replacing a file there), else a whole copy under a temporary name renamed into place, so a
// failed copy never leaves a part of the file under the target's name.
bool placeWithinDrive(const QString& fromNative, const QString& toNative) {
    if (QFileInfo::exists(toNative) || !removable(fromNative))
        return false;
    if (linkWithinDrive(fromNative, toNative))
        return true;
    return errno != EEXIST && copyReplacing(fromNative, toNative);
}

// The same file reached by two paths (links and case folding of the drive map included).
bool sameFile(const QString& aNative, const QString& bNative) {
    const QString a = QFileInfo(aNative).canonicalFilePath();
    const QString b = QFileInfo(bNative).canonicalFilePath();
    return !a.isEmpty() && a == b;
}

// Files that are already where they were to go stay as they are; the user hears which.
void reportAlreadyThere(const QStringList& files, const QString& directory) {
    if (files.isEmpty())
        return;
    qv::ui::showInformation(
        files.size() == 1
            ? QStringLiteral("The file ") + files.first() + QStringLiteral(" is already in the ") +
                  directory + QStringLiteral(" directory.")
            : QString::number(files.size()) +
                  QStringLiteral(" of the selected files are already in the ") + directory +
                  QStringLiteral(" directory and stay where they are."));
}

// Asks whether to go on after a failed copy; the answer decides whether the run goes on.
void askToContinueAfterCopyFailure(TMoveForm* form) {
    const MsgResult answer = qv::ui::ask(
        QStringLiteral("Cannot copy the file.\r\nDo you wish to continue?"), qv::ui::YesNo, true);
    form->ContinueRun = answer == MsgResult::Yes;
}

// The record could not follow its file, which therefore stays where the record names it.
void reportRecordNotUpdated(const QString& oldFile) {
    qv::ui::showError(QStringLiteral("The record of ") + oldFile +
                          QStringLiteral(" could not be updated.\r\nThe file stays at ") + oldFile +
                          QStringLiteral("."),
                      true);
}

// Re-points the image's record (the dataset's current one) at the file's new place as one unit
// of work. Only once that is durable does a moved file's source go; when the record cannot
// follow, a file made anew at the target goes again and the file stays where the record names
// it. False after saying so.
bool FollowFile(qv::data::Dataset* images, const QString& oldFile, const QString& newFile,
                const QString& newLabel, const QString& pendingSource, bool targetMadeAnew) {
    const QString newNative = qv::win::toNativePath(newFile);
    try {
        qv::db::UnitOfWork unit;
        if (targetMadeAnew)
            qv::db::UnitOfWork::onRollback([newNative] {
                QFile::remove(newNative);
                syncDirectory(newNative);
            });
        if (!pendingSource.isEmpty())
            qv::db::UnitOfWork::removeAfterCommit(pendingSource);
        if (images->state() == qv::data::State::Browse)
            images->edit();
        images->setValue(ActualFileNameField, newFile);
        images->setValue(ReferenceVolumeLabelField, newLabel);
        if (!images->post())
            throw qv::db::DbError(qv::db::GeneralError, QString());
        unit.commit();
        return true;
    } catch (const std::exception&) {
        if (images->state() != qv::data::State::Browse)
            images->cancel();
        reportRecordNotUpdated(oldFile);
        return false;
    }
}

} // namespace

TMoveForm::TMoveForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Move/Copy Files"));
    FSetup = new qv::ui::WindowSetup(this);
    FotoTable = new qv::data::Dataset(this);

    GroupBox2 = new QGroupBox;
    wwDBGrid1 = new qv::data::DataGrid;
    wwDBGrid1->setSelectionMode(QAbstractItemView::MultiSelection);
    wwDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A hint shows its text as it stands: one ampersand.
    wwDBGrid1->setToolTip(QStringLiteral("Ctrl & Mouse click to select or deselect a single file"));
    wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBEdit1 = new qv::data::DbLineEdit;
    wwDBEdit1->setReadOnly(true);
    AllButn = new QPushButton(QStringLiteral("&Select All"));
    NoneButn = new QPushButton(QStringLiteral("&Deselect All"));
    auto* listLayout = new QVBoxLayout(GroupBox2);
    listLayout->addWidget(wwDBGrid1, 1);
    auto* captionRow = new QHBoxLayout;
    captionRow->addWidget(new QLabel(QStringLiteral("Caption")));
    captionRow->addWidget(wwDBEdit1, 1);
    listLayout->addLayout(captionRow);
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(AllButn);
    selectRow->addWidget(NoneButn);
    selectRow->addStretch();
    listLayout->addLayout(selectRow);

    GroupBox1 = new QGroupBox(QStringLiteral("Destination Drive and Directory"));
    Edit1 = new QLineEdit;
    Edit1->setMaxLength(259);
    Button1 = new QPushButton(QStringLiteral("&Browse"));
    Label1 = new QLabel;
    Label1->setWordWrap(true);
    auto* destination = new QVBoxLayout(GroupBox1);
    auto* destRow = new QHBoxLayout;
    destRow->addWidget(Edit1, 1);
    destRow->addWidget(Button1);
    destination->addLayout(destRow);
    destination->addWidget(Label1);

    MoveButn = new QPushButton(QStringLiteral("&Move"));
    CloseButn = new QPushButton(QStringLiteral("&Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(MoveButn);
    buttons->addWidget(CloseButn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox2, 1);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    connect(MoveButn, &QPushButton::clicked, this, &TMoveForm::MoveButnClick);
    connect(CloseButn, &QPushButton::clicked, this, &TMoveForm::CloseButnClick);
    connect(AllButn, &QPushButton::clicked, this, &TMoveForm::AllButnClick);
    connect(NoneButn, &QPushButton::clicked, this, &TMoveForm::NoneButnClick);
    connect(Button1, &QPushButton::clicked, this, &TMoveForm::Button1Click);
    setFixedSize(640, 460);
}

TMoveForm::~TMoveForm() = default;

bool TMoveForm::MoveWindowReady() const {
    return FSetup->ready();
}

bool InitMoveFiles(TMoveForm* form, const QString& AlbumID, const QString& ImageTablePath,
                   bool Move, bool FromSubSet) {
    form->FSetup->begin();
    form->MoveMode = Move;
    form->RelocateThis = form->RelocateAll = !Move;
    form->MoveFromSubSet = FromSubSet;
    qv::data::Dataset* table = form->FotoTable;
    try {
        table->close();
        // A full path overrides the alias.
        const bool fullPath =
            ImageTablePath.contains(QLatin1Char('\\')) || ImageTablePath.contains(QLatin1Char('/'));
        table->setDatabaseName(fullPath ? QString() : QStringLiteral("QUORVELLA"));
        table->setTableName(ImageTablePath);
        table->setFiltered(false);
        // The album id is a value of the filter, never part of its syntax.
        QString quoted = AlbumID;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        table->setFilter(QStringLiteral("([Album ID] = '") + quoted +
                         QStringLiteral("') AND ([Image Reference])"));
        table->setFiltered(true);
        table->open();
    } catch (const std::exception&) {
        qv::ui::showError(QStringLiteral("Cannot initialize data table."), true);
        form->FSetup->fail();
        clearStatus();
        return false;
    }
    if (table->isEmpty()) {
        qv::ui::showInformation(QStringLiteral("There are no File References in this Album."),
                                true);
        form->FSetup->fail();
        // The window does not open: the status line no longer says that files are moved.
        clearStatus();
        return false;
    }
    qv::data::Column file;
    file.field = QStringLiteral("Actual File Name");
    file.title = file.field;
    file.width = 73;
    file.kind = qv::data::ColumnKind::Path;
    file.readOnly = true;
    qv::data::Column label;
    label.field = QStringLiteral("Reference Volume Label");
    label.title = QStringLiteral("Volume Label");
    label.width = 12;
    label.readOnly = true;
    form->wwDBGrid1->setDataset(table, {file, label});
    qv::ui::fitColumnsToHeaders(form->wwDBGrid1);
    form->wwDBEdit1->setField(table, QStringLiteral("Caption"));
    if (Move) {
        form->setWindowTitle(QStringLiteral("Move Files"));
        form->MoveButn->setText(QStringLiteral("&Move"));
        form->Label1->setText(
            QStringLiteral("Select the directory where the file(s) are to be moved."));
        form->GroupBox2->setTitle(QStringLiteral("Files To Move"));
    } else {
        form->setWindowTitle(QStringLiteral("Copy Files"));
        form->MoveButn->setText(QStringLiteral("&Copy"));
        form->Label1->setText(
            QStringLiteral("Select the directory where the file(s) are to be copied."));
        form->GroupBox2->setTitle(QStringLiteral("Files To Copy"));
    }
    return true;
}

bool MoveOneFile(TMoveForm* form, bool Move, const QString& OldFile, const QString& OldVolume,
                 const QString& DestDir, QString& NewFile) {
    if (!CheckMedia(OldFile, OldVolume, QString())) {
        const MsgResult answer = qv::ui::ask(
            QStringLiteral("The file location could not be resolved.\r\nDo you wish to continue?"));
        clearStatus();
        if (answer != MsgResult::Yes)
            form->LastAnswer = MoveAnswer::Cancel;
        return false;
    }
    NewFile = AddBackslash(DestDir) + DriveFileName(OldFile);
    const QString oldNative = qv::win::toNativePath(OldFile);
    const QString newNative = qv::win::toNativePath(NewFile);
    // A file is never moved or copied onto itself: that would destroy it.
    if (sameFile(oldNative, newNative))
        return false;
    const bool targetExists = !newNative.isEmpty() && QFileInfo::exists(newNative);
    form->PendingSource.clear();
    form->TargetMadeAnew = !targetExists;
    if (targetExists) {
        if (qv::ui::ask(NewFile + QStringLiteral(" already exists!\r\nOverwrite existing file?"),
                        qv::ui::YesNo, true) != MsgResult::Yes)
            return false;
    }
    const QString verb = Move ? QStringLiteral("move") : QStringLiteral("copy");
    if (MainForm)
        MainForm->ShowStatus((Move ? QStringLiteral("Moving ") : QStringLiteral("Copying ")) +
                             OldFile + QStringLiteral(" to ") + NewFile + QStringLiteral("..."));
    if (form->LastAnswer != MoveAnswer::All) {
        const MsgResult answer =
            qv::ui::ask(QStringLiteral("Please confirm.  Do you wish to ") + verb +
                            QStringLiteral("\r\n'") + OldFile + QStringLiteral("' to the \r\n'") +
                            DestDir + QStringLiteral("' directory?"),
                        qv::ui::YesNoCancelAll);
        switch (answer) {
        case MsgResult::Yes:
            form->LastAnswer = MoveAnswer::Yes;
            break;
        case MsgResult::All:
            form->LastAnswer = MoveAnswer::All;
            break;
        case MsgResult::Cancel:
            form->LastAnswer = MoveAnswer::Cancel;
            return false;
        default:
            form->LastAnswer = MoveAnswer::No;
            return false;
        }
    }

    if (form->TargetMadeAnew && !recordMade(newNative))
        return false;
    if (!Move) {
        if (!newNative.isEmpty() && copyReplacing(oldNative, newNative)) {
            clearStatus();
            return true;
        }
        askToContinueAfterCopyFailure(form);
        return false;
    }

    bool moved = false;
    if (!newNative.isEmpty() && !oldNative.isEmpty()) {
        const bool sameDrive = OldFile.left(1).toUpper() == NewFile.left(1).toUpper();
        if (sameDrive) {
            // A rename-move never replaces a file that is there.
            moved = placeWithinDrive(oldNative, newNative);
        } else {
            // Across drives the file is copied in full (replacing the target the user agreed
            // to overwrite); the source goes once the record has followed.
            moved = removable(oldNative) && copyReplacing(oldNative, newNative);
        }
    }
    if (moved) {
        form->PendingSource = oldNative;
        clearStatus();
        return true;
    }
    if (!form->RelocateThis && !form->RelocateAll) {
        const MsgResult answer =
            qv::ui::ask(OldFile + QStringLiteral(" file cannot be moved.\r\nThe file can be "
                                                 "copied and the reference\r\nrelocated. Do "
                                                 "you wish to do this?"),
                        qv::ui::YesNoAll, true);
        if (answer == MsgResult::Yes) {
            form->RelocateThis = true;
        } else if (answer == MsgResult::All) {
            form->RelocateThis = form->RelocateAll = true;
        } else {
            return false;
        }
    }
    if (!newNative.isEmpty() && copyReplacing(oldNative, newNative)) {
        clearStatus();
        return true;
    }
    askToContinueAfterCopyFailure(form);
    return false;
}

void TMoveForm::SelectRows(const QList<int>& rows) {
    QItemSelectionModel* selection = wwDBGrid1->selectionModel();
    if (!selection)
        return;
    selection->clearSelection();
    for (int row : rows)
        selection->select(wwDBGrid1->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TMoveForm::MoveButnClick() {
    if (FRunning)
        return;
    const QString destination = Edit1->text().trimmed();
    // Only a full drive path names one directory whatever the current directory is.
    if (destination.isEmpty() || !IsFullDrivePath(destination)) {
        qv::ui::showInformation(QStringLiteral("No destination drive and directory provided."),
                                true);
        Edit1->setFocus();
        return;
    }
    // The rows in the order they were selected; the records are read by row before any of
    // them changes.
    QList<int> rows;
    if (QItemSelectionModel* selection = wwDBGrid1->selectionModel())
        for (const QModelIndex& index : selection->selection().indexes())
            if (index.column() == 0 && !rows.contains(index.row()))
                rows << index.row();
    struct Item {
        qv::db::Bookmark mark;
        QString file;
        QString volume;
    };
    QList<Item> items;
    qv::data::DatasetModel* model = wwDBGrid1->datasetModel();
    for (int row : rows) {
        if (!model->makeCurrent(row))
            continue;
        items << Item{FotoTable->bookmark(), FotoTable->value(ActualFileNameField).toString(),
                      FotoTable->value(ReferenceVolumeLabelField).toString()};
    }

    // Every new path is checked before any file moves or any directory is made.
    for (const Item& item : items) {
        if (!NewPathFitsRecord(AddBackslash(destination) + DriveFileName(item.file), MoveMode)) {
            Edit1->setFocus();
            return;
        }
    }

    const QString destinationNative = qv::win::toNativePath(destination);
    if (destinationNative.isEmpty() || !QFileInfo(destinationNative).isDir()) {
        const MsgResult answer = qv::ui::ask(
            QStringLiteral("Directory ") + destination + QStringLiteral(" does not exists!") +
                QStringLiteral("\r\n") + QStringLiteral("Do you wish to create it?"),
            qv::ui::YesNo, true);
        // Without the directory there is nothing to run.
        if (answer != MsgResult::Yes)
            return;
        if (destinationNative.isEmpty() || !QDir().mkdir(destinationNative)) {
            qv::ui::showInformation(QStringLiteral("Cannot create the directory."), true);
            return;
        }
    }

    // A file already in the destination is neither moved nor copied onto itself.
    QStringList alreadyThere;
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        const QString target = AddBackslash(destination) + DriveFileName(items[i].file);
        if (sameFile(qv::win::toNativePath(items[i].file), qv::win::toNativePath(target))) {
            alreadyThere.prepend(items[i].file);
            items.removeAt(i);
        }
    }
    reportAlreadyThere(alreadyThere, destination);

    FRunning = true;
    FotoTable->disableControls();
    LastAnswer = MoveAnswer::No;
    ContinueRun = true;
    QString destinationLabel;
    bool labelKnown = false;
    for (const Item& item : items) {
        if (!ContinueRun)
            break;
        std::optional<FileInHand> hand;
        try {
            hand.emplace();
        } catch (const qv::db::DbError& e) {
            qv::ui::showError(e.text());
            break;
        }
        QString newFile;
        const bool arrived =
            MoveOneFile(this, MoveMode, item.file, item.volume, destination, newFile);
        if (arrived) {
            if (!labelKnown) {
                if (MainForm)
                    MainForm->EnsureDriveLabels(newFile.at(0), destinationLabel);
                else
                    destinationLabel = ReadVolumeLabel(newFile);
                labelKnown = true;
            }
            FotoTable->gotoBookmark(item.mark);
            if (FollowFile(FotoTable, item.file, newFile, destinationLabel, PendingSource,
                           TargetMadeAnew))
                hand->keep();
        }
        RelocateThis = !MoveMode;
        if (!arrived && LastAnswer == MoveAnswer::Cancel)
            break;
    }
    FotoTable->enableControls();
    try {
        FotoTable->refresh();
    } catch (const std::exception&) {
    }
    FRunning = false;
}

void TMoveForm::AllButnClick() {
    wwDBGrid1->selectAll();
}

void TMoveForm::NoneButnClick() {
    wwDBGrid1->clearSelection();
}

void TMoveForm::Button1Click() {
    // The dialog opens at the destination typed, when it names a directory; otherwise where
    // the directory dialogs open.
    const QString typed = Edit1->text().trimmed();
    const QString native = IsFullDrivePath(typed) ? qv::win::toNativePath(typed) : QString();
    QString directory = !native.isEmpty() && QFileInfo(native).isDir() ? typed : QString();
    if (ChooseDirectory(directory))
        Edit1->setText(directory);
}

void TMoveForm::CloseButnClick() {
    QPointer<TMoveForm> self(this);
    if (MainForm) {
        const TBrowsingContext context = MainForm->RememberedContext();
        if (MoveFromSubSet)
            MainForm->OpenSubSet(context.AlbumID, context.Album, context.Position);
        else
            MainForm->AlbumsImagesClick();
    }
    if (self)
        qv::ui::closeWindow(self);
}

void TMoveForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (MainForm)
        MainForm->HideMainPanel();
}

void TMoveForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isMaximized())
        showNormal();
}

void TMoveForm::closeEvent(QCloseEvent* event) {
    if (FRunning) {
        event->ignore();
        return;
    }
    try {
        if (MainForm)
            LeaveUnsafeDrive(MainForm->ProgramDir());
    } catch (const std::exception&) {
    }
    FotoTable->close();
    event->accept();
}

bool MoveImageFile(qv::data::Dataset* images) {
    const QString oldFile = images->value(ActualFileNameField).toString();
    const QString oldLabel = images->value(ReferenceVolumeLabelField).toString();
    if (!CheckMedia(oldFile, oldLabel, QString()))
        return false;
    struct StatusClearer {
        ~StatusClearer() { clearStatus(); }
    } clearer;
    const int cut = oldFile.lastIndexOf(QLatin1Char('\\'));
    QString dir = cut < 0 ? QString() : oldFile.left(cut + 1);
    if (!ChooseDirectory(dir))
        return false;
    dir = AddBackslash(dir);
    const QString newFile = dir + DriveFileName(oldFile);
    if (!NewPathFitsRecord(newFile, true))
        return false;
    const QString oldNative = qv::win::toNativePath(oldFile);
    const QString newNative = qv::win::toNativePath(newFile);
    // Moving a file onto itself would destroy it: it stays where it is.
    if (sameFile(oldNative, newNative)) {
        reportAlreadyThere({oldFile}, dir);
        return false;
    }
    QString newLabel;
    if (MainForm)
        MainForm->EnsureDriveLabels(newFile.at(0), newLabel);
    else
        newLabel = ReadVolumeLabel(newFile);
    if (!newNative.isEmpty() && QFileInfo::exists(newNative) &&
        qv::ui::ask(newFile + QStringLiteral(" already exists.\r\n\r\nOverwrite existing file?"),
                    qv::ui::YesNo, true) != MsgResult::Yes)
        return false;
    if (MainForm)
        MainForm->ShowStatus(QStringLiteral("Moving ") + oldFile + QStringLiteral(" to ") +
                             newFile + QStringLiteral("..."));
    if (qv::ui::ask(QStringLiteral("Do you wish to move ") + oldFile + QStringLiteral(" to ") +
                    dir + QStringLiteral(" directory?")) != MsgResult::Yes)
        return false;
    // The file is put at its new place (the user agreed to replace a file there) while it
    // stays at the old one until its record has followed.
    const bool madeAnew = !QFileInfo::exists(newNative);
    FileInHand hand;
    if (madeAnew && !recordMade(newNative))
        return false;
    bool placed = false;
    if (!oldNative.isEmpty() && !newNative.isEmpty() && removable(oldNative)) {
        if (madeAnew && oldFile.left(1).toUpper() == newFile.left(1).toUpper())
            placed = linkWithinDrive(oldNative, newNative);
        if (!placed)
            placed = copyReplacing(oldNative, newNative);
    }
    if (!placed) {
        qv::ui::showError(QStringLiteral("Cannot move the file."), true);
        return false;
    }
    if (!FollowFile(images, oldFile, newFile, newLabel, oldNative, madeAnew))
        return false;
    hand.keep();
    return true;
}
