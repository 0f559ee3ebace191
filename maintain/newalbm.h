#pragma once
// The new-album dialog: the album's name, the directory that will hold its picture table, the
// volume and media labels of that directory's disk, and the album-id counter.
#include "platform/db/cursor.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;
class DriveComboBox;
class DirectoryListBox;
namespace qv::ui {
class WindowSetup;
}

// The id that follows lastId: characters 1 to 7 count over "A" to "Y" with the carry moving
// left, character 8 stays. A counter shorter than eight characters counts as padded with "A".
// When every one of the seven characters carries the ids are used up: exhausted is set and the
// result is empty (the wrapped id would be the image pool's).
QString AdvanceAlbumId(const QString& lastId, bool* exhausted);

// A size in bytes as the dialog shows it: megabytes right-aligned in 7 characters with one
// decimal and "MB" ("  523.4MB"); ">2GB" above 2047.0 megabytes; empty for a negative size.
QString SpaceText(qint64 bytes);

// The text of a drive type: "Removable", "Fixed", "Network", "CD-ROM", "RAM DISK", "Invalid".
QString DriveTypeText(int type);

class TAlbLocnDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAlbLocnDialog(QWidget* parent = nullptr);
    ~TAlbLocnDialog() override;

    QLineEdit* AlbumName;
    DriveComboBox* DriveComboBox1;
    DirectoryListBox* DirectoryListBox1;
    QLabel* SelectedDir;
    QLineEdit* VolLabel;
    QLineEdit* MediaLabel;
    QLineEdit* DriveType;
    QLineEdit* TotalSpace;
    QLineEdit* AvailSpace;
    QPushButton* DefaultButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QFrame* StatusPanel;
    QLabel* StatusText;

    bool setUpOk() const;
    // The directory that holds the new album's picture table, as SelectedDir shows it.
    QString selectedDirectory() const;
    // The id given to the album after OK.
    QString newAlbumId() const { return newAlbumId_; }

    void FormCreate();
    void DriveComboBox1Change();
    // A drive chosen in the drive box: its current directory, else its root, goes into the
    // list; a drive that is not ready is refused.
    void DriveChosen();
    void DefaultButtonClick();
    void DriveComboBox1Exit();
    void OKButtonClick();
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    // What OK does to the volume label: the label to write (the old one when the user keeps
    // it), whether the disk is relabelled, and whether the references to the old label follow.
    struct LabelChange {
        QString newLabel;
        bool relabel = false;
        bool reReference = false;
    };
    // OK's steps: the questions about a changed label, the checks of the other entries (both
    // false, after their message, when OK stops there), and the album made as one unit of work.
    bool decideLabelChange(const QString& oldLabel, LabelChange& change);
    bool entriesAccepted(const QString& dir, QChar drive, const QString& oldLabel,
                         const QString& newLabel, const QString& oldMedia, const QString& media);
    void makeAlbum(const LabelChange& change, const QString& oldLabel, const QString& oldMedia,
                   const QString& media, QChar drive);
    bool registerRow(const QString& label);
    QString registeredMedia(const QString& label);
    bool mediaLabelTaken(const QString& media, const QString& volume, QString* owner);
    bool albumNameTaken(const QString& name);
    bool driveWritable(const QString& directory);
    void writeRegisterRow(const QString& label, const QString& media, QChar drive);
    bool relabelAndRegister(bool relabel, bool reReference, const QString& oldLabel,
                            const QString& newLabel, const QString& oldMedia, const QString& media,
                            QChar drive);
    bool readLastAlbum(QString* lastId);
    bool issueAlbumId(QString* id);
    void insertAlbumRow(const QString& id, const QString& volumeLabel);
    // The cursors read their tables again after a unit was undone.
    void showTablesAgain();
    void showProgress(const QString& text);

    qv::ui::WindowSetup* setup_;
    qv::db::Cursor albums_;
    qv::db::Cursor images_;
    qv::db::Cursor register_;
    qv::db::Cursor config_;
    QString defaultDir_;
    QChar shownDrive_; // the drive whose details the dialog shows
    QString newAlbumId_;
    bool closed_ = false;
};
