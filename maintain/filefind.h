#pragma once
// Find and Update Location Details: searches the drives for a moved album picture table (album
// mode) or a moved referenced image file (image mode), shows the disk it was found on with its
// volume and media labels, and stores the new location.
#include "platform/db/cursor.h"
#include "platform/ui/windowsetup.h"

#include <QDialog>
#include <QSet>
#include <QString>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Whether the search walks into a native directory, given the native root the walk started
// from: the host's kernel and device trees (/proc, /sys, /dev) are entered only by a walk that
// started inside them.
bool walkEntersDirectory(const QString& native, const QString& walkRoot);

class TFindFileForm : public QDialog {
    Q_OBJECT
public:
    // albumTitle empty: image mode, targetName the image file's name and pictureNumber its
    // number; otherwise album mode, targetName the picture table's file name.
    TFindFileForm(const QString& albumId, const QString& targetName, const QString& albumTitle,
                  int pictureNumber, QWidget* parent = nullptr);
    ~TFindFileForm() override;

    QLineEdit* FileSpec = nullptr;
    QLabel* AlbumName = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    QPushButton* SeachSelectButton = nullptr;
    QPushButton* SearchAllButton = nullptr;
    QPushButton* StopButton = nullptr;
    QGroupBox* StatusBox = nullptr;
    QLabel* CurrentPath = nullptr;
    QGroupBox* ResultBox = nullptr;
    QLabel* FileFound = nullptr;
    QLineEdit* VolLabel = nullptr;
    QLineEdit* MediaLabel = nullptr;
    QPushButton* ResyncButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QFrame* StatusPanel = nullptr;
    QLabel* StatusText = nullptr;
    qv::db::Cursor AlbumTable; // LKALBUM.DB
    qv::db::Cursor InfoTable;  // FOTOINFO.DB
    qv::db::Cursor VolTable;   // VOLLABEL.DB

    bool setUpOk() const { return setup_.ready(); }
    bool albumMode() const { return albumMode_; }

    void FormCreate();
    void SearchAll();
    void SearchDrive();
    // Searches the drives first..last (1 is A) and shows what was found; true when found.
    bool FileFind(int firstDrive, int lastDrive);
    // Searches the directory (a drive path without a trailing backslash) and below it.
    bool SearchDir(const QString& directory, const QString& fileName);
    void VolMediaUpdate();
    void SaveLocn();
    void DoCancel();
    // Ends a running search at the next directory.
    void StopClick();

protected:
    void done(int result) override;

private:
    bool searchNative(const QString& directory, const QString& native, const QString& fileName);
    bool checkFoundImage(const QString& found);
    bool checkLabels(const QString& found);
    bool storeFoundLocation(const QString& found);
    void reReference(const QString& volume);
    void writeRegisterRow(const QString& found);
    // Stores the found location in the album or image record; the error text when it cannot.
    QString storeLocation(const QString& found);
    void setSearching(bool on);

    QString albumId_;
    int pictureNumber_ = 0;
    bool albumMode_ = false;
    QString foundLabel_;
    QString foundMedia_;
    bool kitLoaded_ = false;
    bool stopRequested_ = false;
    bool searching_ = false;
    QSet<QPair<quint64, quint64>> visited_;
    QString walkRoot_; // the native directory the running walk started from
    qv::ui::WindowSetup setup_{this};
};
