#pragma once
// Volume and Media Labels: asks for a drive's volume label (relabelling the disk) and the media
// label written on its case, and records the pair in VOLLABEL.DB.
#include "core/callerbuffer.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
namespace qv::db {
class Cursor;
}

// Relabels the drive named by the first character of drive with the label's first 11
// characters. True when the drive took the label.
bool WriteVolumeLabel(const QString& drive, const QString& label);

// The sizes of the caller's buffers that GetLabels fills, terminating zero included.
constexpr int VolumeLabelBufferSize = 12;
constexpr int MediaLabelBufferSize = 31;

class TLabelsForm : public QDialog {
    Q_OBJECT
public:
    // driveLetter: the drive being labelled; oldVolumeLabel: its label as the caller knows it.
    TLabelsForm(QChar driveLetter, const QString& oldVolumeLabel, QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr;
    QLineEdit* VolumeLabel = nullptr;
    QLineEdit* MediaLabel = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    // The illustrations beside the two labels and the panels that explain them.
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* VolumeText = nullptr;
    QLabel* MediaText = nullptr;

    bool setUpOk = true;

    void FormCreate();
    void OKBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool labelsFitCallerBuffers();
    bool mediaLabelUsedElsewhere(qv::db::Cursor& labelTable, const QString& media);
    // Stores the register row; the store's message when it cannot.
    QString storeRegisterRow(qv::db::Cursor& labelTable, const QString& volume,
                             const QString& media);

    QChar driveLetter_;
    QString oldVolumeLabel_;
};

// The dialog's outcome for GetLabels: OK with the two labels, Cancel, or another end.
struct LabelsOutcome {
    // Failed: the dialog could not be created or broke down (its box was shown).
    enum Result { Ok, Cancelled, Failed, Other } result = Other;
    QString volumeLabel;
    QString mediaLabel;
};

// Runs the dialog modally for the drive of drivePath; shows its own failure boxes.
LabelsOutcome RunLabelsDialog(const QString& drivePath, const QString& oldVolumeLabel);
