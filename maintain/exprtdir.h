#pragma once
// The export directory dialog: the directory that exported images are written into, and
// whether image file references are exported too.
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class DriveComboBox;
class DirectoryListBox;

class TExportForm : public QDialog {
    Q_OBJECT
public:
    // startDir: the directory used last (a drive path), empty for the current directory.
    // maxLength: the most bytes the chosen directory with its trailing backslash may take.
    TExportForm(const QString& startDir, int maxLength, QWidget* parent = nullptr);

    DriveComboBox* DriveComboBox1;
    DirectoryListBox* DirectoryListBox1;
    QLabel* Label2;
    QCheckBox* CheckBox1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The chosen directory with its trailing backslash.
    QString exportDirectory() const;
    bool includeReferences() const;

    void FormCreate();
    void OKBtnClick();

private:
    QString startDir_;
    int maxLength_;
};
