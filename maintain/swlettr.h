#pragma once
// Drive-letter switching and reference switching: paths of the catalogue moved from one drive
// letter to another; and the choice of the process's active drive.
#include "platform/db/cursor.h"

#include <QDialog>
#include <QString>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class DriveComboBox;
namespace qv::ui {
class WindowSetup;
}

// path with its first character replaced by letter; an empty path stays empty.
QString SwitchDriveLetter(const QString& path, QChar letter);

// Rewrites the paths of one drive letter into another letter throughout the catalogue: album
// locations, image file names and the register's drives. from is compared without regard to
// letter case; to is written as given. progress receives "Albums - Record n of m" and the like.
void SwitchCatalogueLetter(QChar from, QChar to,
                           const std::function<void(const QString&)>& progress);

class TSwitchDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSwitchDialog(QWidget* parent = nullptr);
    ~TSwitchDialog() override;

    QComboBox* SwitchFrom;
    DriveComboBox* SwitchTo;
    QPushButton* ApplyButton;
    QPushButton* CloseButton;
    QFrame* StatusPanel;
    QLabel* StatusText;

    bool tablesOpen() const { return tablesOpen_; }

    void FormCreate();
    void ApplyButtonClick();
    void CloseButtonClick();
    void FormClose();

protected:
    void done(int result) override;

private:
    bool tablesOpen_ = false;
};

class TSwitchRefForm : public QDialog {
    Q_OBJECT
public:
    explicit TSwitchRefForm(const QString& albumId, QWidget* parent = nullptr);
    ~TSwitchRefForm() override;

    QLabel* AlbumNamePanel;
    ::DriveComboBox* DriveComboBox;
    QLineEdit* VolLabel;
    QLineEdit* MediaLabel;
    QPushButton* ApplyButton;
    QPushButton* CloseButton;
    QFrame* StatusPanel;
    QLabel* StatusText;

    bool setUpOk() const;
    // Shows the album's name; false when the album is not in the album list.
    bool ShowAlbumName();

    void FormCreate();
    void DriveComboBoxChange();
    void ApplyButtonClick();
    void CloseButtonClick();
    void FormClose();

protected:
    void done(int result) override;

private:
    void applySwitch();
    bool labelEditable() const;
    void showStatus(const QString& text);
    struct SwitchedImage {
        QVariant pictureNumber;
        QString fileName; // on the new drive
    };
    QList<SwitchedImage> imagesOnDrive(QChar drive);

    qv::ui::WindowSetup* setup_;
    QString albumId_;
    qv::db::Cursor albums_;
    qv::db::Cursor images_;
    qv::db::Cursor register_;
    QString origLabel_;
    QString origMedia_;
};

class TResetForm : public QDialog {
    Q_OBJECT
public:
    explicit TResetForm(QWidget* parent = nullptr);

    ::DriveComboBox* DriveComboBox1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void OKBtnClick();
};
