#pragma once
// Volume and Media Labels: asks for a drive's volume label (relabelling the disk) and the media
// label written on its case, and records the pair in VOLLABEL.DB.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// Relabels the drive named by the first character of drive with the label's first 11
// characters. True when the drive took the label.
bool WriteVolumeLabel(const QString& drive, const QString& label);

// Copies text into a caller's buffer of bufferSize bytes as UTF-8 with its terminating zero,
// keeping as many whole characters as fit.
void CopyToCallerBuffer(const QString& text, char* buffer, int bufferSize);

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

    bool setUpOk = true;

    void FormCreate();
    void OKBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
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
