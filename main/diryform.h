#pragma once
// TDiryForm: the directory dialog of the file moves. A drive list over the drive map, the
// directory tree of the chosen drive and the directory as text; OK takes only a full drive path
// of a directory that exists.

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

class TDiryForm : public QDialog {
    Q_OBJECT
public:
    explicit TDiryForm(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    QTreeView* DirectoryListBox1 = nullptr;
    QComboBox* DriveComboBox1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The directory the list shows, as a drive path ("D:\PHOTOS"); empty when none.
    QString ListDirectory() const;
    // Shows the drive path's directory in the list (and its drive in the drive list).
    void SetListDirectory(const QString& drivePath);

public slots:
    void OKBtnClick();
    void DirectoryListBox1Change();

private:
    void FormCreate();
    void DriveChanged();

    QFileSystemModel* FModel = nullptr;
    bool FFilling = false;
};

// Asks for a directory. Dir gives the start (empty: none) and receives the chosen directory
// with a trailing backslash. False when the user cancelled.
bool ChooseDirectory(QString& Dir);

// How ChooseDirectory runs its dialog: exec() unless replaced. Tests drive the dialog through
// this; an empty function restores exec(). Returns the function replaced.
using DiryDialogRunner = std::function<int(TDiryForm&)>;
DiryDialogRunner SetDiryDialogRunner(DiryDialogRunner runner);
