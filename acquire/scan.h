#pragma once
// Scan/Download from Digital Camera: acquires pages from a scanner or camera into the work
// directory's "mlt" + number + ".tif" files, lists each page as a row of the batch SCANSTOR.DB
// and stores them into an album or in place of one image.
#include "acquire/storepipeline.h"
#include "platform/db/cursor.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// Makes the scan batch at the path (a drive path), replacing any table there.
void CreateScanTable(const QString& path);

class TScanForm : public QDialog {
    Q_OBJECT
public:
    // Reads the call's arguments; a failing set-up step reports itself and clears setUpOk.
    explicit TScanForm(QWidget* parent = nullptr);
    ~TScanForm() override;

    bool setUpOk = true;
    bool stopRequest = false;
    bool autoPreview = true;
    bool waiting = false; // an acquisition runs
    int acquisitionCount = 0;
    int rowCount = 0;

    qv::db::Cursor ScanTable;
    qv::db::Cursor FotoTable;
    qv::db::Cursor AlbumTable;
    AlbumPictureStore SlidTable{AcquirePath::Scan};
    QWidget* Panel2 = nullptr; // holds the preview; the window the scan calls are given

    bool chooseAlbum(const QString& albumId);
    QString chosenAlbumId() const;

    void Button5Click(); // Select
    void MultipleButnClick() { acquire(false); }
    void AllButnClick() { acquire(true); }
    void Button1Click(); // Remove All
    void RemoveButnClick();
    void MoveRow(bool up);
    void CreateDblClick();
    void PreviewScannedPage(const QString& file, int page);
    bool SaveScannedImages();
    void OKBtnClick();
    void StopButnClick() { stopRequest = true; }

    QString scanTablePath() const;
    // Whether a command button or the grid takes input now.
    bool commandsEnabled() const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void acquire(bool all);
    void releaseCurrentImage();
    void discardPendingRecord();
    bool stopCheck(const QString& text);
    bool loadPage(const QString& file, int page, bool saving);
    bool StoreScannedPicture(int pictureNumber, qint64& size);
    void writeImageInformation(int pictureNumber, qint64 size);
    void refreshGrid();
    void showPreview();
    void setBusy(bool busy, bool stopVisible);

    bool adding_ = true;
    HIGEAR currentImage_ = 0;
    bool kitLoaded_ = false;
    bool closed_ = false;
    bool busy_ = false;
    QComboBox* albumBox_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* status_ = nullptr;
    QCheckBox* autoPreviewCheck_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* allButton_ = nullptr;
    QList<QWidget*> commands_;
};
