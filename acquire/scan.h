#pragma once
// Scan/Download from Digital Camera: acquires pages from a scanner or camera into the work
// directory's "mlt" + number + ".tif" files, lists each page as a row of the batch SCANSTOR.DB
// and stores them into an album or in place of one image.
#include "acquire/batchdialog.h"
#include "platform/db/cursor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// Makes the scan batch at the path (a drive path), replacing any table there.
void CreateScanTable(const QString& path);

class TScanForm : public BatchDialog {
    Q_OBJECT
public:
    // Reads the call's arguments; a failing set-up step reports itself and clears setUpOk.
    explicit TScanForm(QWidget* parent = nullptr);
    ~TScanForm() override;

    bool waiting = false; // an acquisition runs
    int acquisitionCount = 0;
    int rowCount = 0;

    qv::db::Cursor ScanTable;
    AlbumPictureStore SlidTable{AcquirePath::Scan};
    QWidget* Panel2 = nullptr; // holds the preview; the window the scan calls are given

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

    QString scanTablePath() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Cancel, Escape or closing the window during an acquisition: the dialog goes at once,
    // which cancels a waiting scan (nothing of it is kept), and ends when the acquisition has
    // let go of the kit and the tables.
    void done(int result) override;

private:
    void FormCreate();
    void FormClose() override;
    void acquire(bool all);
    // The acquisition itself: the scan, the wait and the listing of its pages.
    void listAcquisition(bool all);
    bool loadPage(const QString& file, int page, bool saving);
    bool StoreScannedPicture(int pictureNumber, qint64& size);
    void writeImageInformation(int pictureNumber, qint64 size);
    void refreshGrid() override;
    void showPreview();

    QTableWidget* grid_ = nullptr;
    QLabel* preview_ = nullptr;
    QCheckBox* autoPreviewCheck_ = nullptr;
    QPushButton* allButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool acquiring_ = false;
    // The result the dialog ends with once the acquisition has ended; -1 while none asked.
    int endAfterScan_ = -1;
};
