#pragma once
// Add/Update Image(s): collects image files in a batch (STORAGE.DB in the work directory),
// each embedded or by reference, and stores them into an album or in place of one image.
#include "acquire/batchdialog.h"
#include "platform/db/cursor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

class FileReading;
class ReadAhead;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qv::data {
class Dataset;
class DataGrid;
class DbImage;
} // namespace qv::data

// Makes the batch table at the path (a drive path), replacing any table there.
void CreateStorageTable(const QString& path);

// The files a dropped or chosen path stands for: a directory stands for the files of its tree
// (its own files first, then each subdirectory's, depth first, by name); anything else for
// itself. Hidden files and directories are left out.
QStringList BuildFileList(const QString& path);

class TAddEditForm : public BatchDialog {
    Q_OBJECT
public:
    // Reads the call's arguments; a failing set-up step reports itself and clears setUpOk.
    explicit TAddEditForm(QWidget* parent = nullptr);
    ~TAddEditForm() override;

    bool alwaysPrompt = false;
    bool suppressThumbnails = false;
    // A save commits the units of the files it stores in groups: a group ends once it is
    // GroupCommitMs old or holds GroupFiles files.
    static constexpr qint64 GroupCommitMs = 250;
    static constexpr int GroupFiles = 64;

    qv::db::Cursor StorageTable;
    qv::db::Cursor VolTable;
    AlbumPictureStore SlidTable{AcquirePath::Files};
    // The grid and the preview show the batch through a dataset of their own.
    qv::data::Dataset* GridData = nullptr;
    qv::data::DataGrid* FileGrid = nullptr;
    qv::data::DbImage* DBImage1 = nullptr;

    // Appends the files to the batch (dropped: the drop's wording of the replace refusal).
    void AppendFiles(const QStringList& files, bool dropped);
    void Button6Click(); // Select
    void DropPaths(const QStringList& paths);
    void RemoveButnClick();
    void Button7Click(); // Remove All
    void MoveRow(bool up);
    void SetAllRows(const QString& field, bool value);
    void PreviewBatchFile();
    // The preview from what was read of the file (whatever it lacks is read now).
    void PreviewBatchFile(const FileReading& reading);
    void FileGridDblClick();
    // Stores a check box toggled in the grid and puts the batch cursor on the grid's row.
    void syncFromGrid();
    bool SaveBatchImages();
    void OKBtnClick();

    QString storagePath() const;

protected:
    // Cancel while files are listed or stored stops the run within a moment and then closes
    // the dialog. The rows not stored stay in the batch for the next call.
    void done(int result) override;
    void stopped() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormClose() override;
    bool openStorage();
    // One save of the batch (SaveBatchImages): what it keeps from one file to the next, and
    // what the work on one file tells the save to do next.
    struct BatchSave;
    class FileGroup;
    // The tables a file's unit writes.
    QStringList savedTables();
    enum class FileOutcome {
        Next,     // go on with the row the batch cursor stands on now
        Break,    // store no more files; the save ends as after the last
        Stop,     // the save fails or was stopped: SaveBatchImages returns false
        LastFile, // the batch is empty: it is made anew and the save ends
    };
    // Opens what the save needs before its first file; false ends it.
    bool prepareBatchSave(BatchSave& save);
    // Stores the file of the batch row the cursor stands on, as one unit of work.
    FileOutcome saveBatchFile(BatchSave& save);
    // The row fails with the error (and becomes a reference when asked): it stays in the batch,
    // the cursor goes on to the next row and the image record begun for it is dropped.
    FileOutcome keepRowWithError(BatchSave& save, const QString& error, bool makeReference);
    // The image record begun for the row is dropped and the save fails.
    FileOutcome stopSave();
    // Reports the rows that failed and the files stored with a notice (the error log) once the
    // files are worked; true when the batch is empty and nothing was reported.
    bool finishBatchSave(const BatchSave& save);
    // Lists the files into the batch, each row posted at once, their previews (when read
    // ahead) put into the rows as they come; Stop ends it, keeping what was listed.
    void listFiles(const QStringList& files, bool dropped, ReadAhead* ahead);
    // Appends the file's row and returns its number; nothing when the file gets no row. goOn is
    // cleared when the listing must end.
    std::optional<int> appendBatchFile(const QString& file, bool dropped, bool& goOn);
    // Puts the preview read ahead into the row; false (after the message) when that failed.
    bool fillPreview(int number, const FileReading& reading);
    void failListing();
    // The batch rows' files read ahead of the save: each row's job, by "Image Number".
    std::unique_ptr<ReadAhead> readAheadOfSave(QHash<int, size_t>& rows);
    QString temporaryFile() const;
    void closeIfCancelled();
    QString workerTemporaryBase() const;
    // Whether storing a reference to the file may ask for its disk's labels.
    bool mayAskForLabels(const QString& file) const;
    QString referenceVolumeLabel(const QString& file);
    // Writes the error log of the rows that hold an error, emptying their errors, and of the
    // lines given by "Image Number" (files stored with a notice, their rows gone), in the
    // batch's order; then tells the user.
    void writeErrorLog(const QMap<int, QString>& storedLines);
    void refreshGrid() override;
    // Refreshes the grid unless it was refreshed less than the interval ago: a save shows its
    // current row often enough to follow without redrawing the grid for every file.
    void refreshGridEvery(int milliseconds);
    void followGrid();
    void showFileSize();
    void remakeStorageTable();

    std::array<bool, 26> askFlags_{};
    QElapsedTimer gridShown_;
    QLabel* fileSize_ = nullptr;
    bool syncing_ = false;
    bool listing_ = false;
    // A Cancel that came while the dialog was busy: the result to close with once it is not.
    std::optional<int> cancelled_;
    // The files being read ahead of the listing or the save; Stop and Cancel drop its jobs not
    // started at once.
    ReadAhead* readAhead_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QCheckBox* suppressCheck_ = nullptr;
    QCheckBox* autoPreviewCheck_ = nullptr;
};
