// TResizeForm: asks for a new size of the editor's image, typed in (the other side following
// the aspect ratio of the size it was opened with) or chosen from five screen sizes.
#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TResizeForm : public QDialog {
    Q_OBJECT
public:
    explicit TResizeForm(QWidget* parent = nullptr);

    int StartWidth = 0;
    int StartHeight = 0;
    int NewWidth = 0;
    int NewHeight = 0;
    bool KeepAspect = false;
    bool FieldChanged = false;

    QGroupBox* RadioGroup1 = nullptr;
    QList<QRadioButton*> RadioItems; // "Custom" first, then the five presets
    QLineEdit* Edit1 = nullptr;      // width
    QLineEdit* Edit2 = nullptr;      // height
    QLabel* Label2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    int ItemIndex() const;
    void SetItemIndex(int index);

    void FormCreate();
    void FormShow();
    void OKBtnClick();
    void RadioGroup1Click();
    void CheckBox1Click();
    void Edit1Enter();
    void Edit1Change();
    void Edit1Exit();
    void Edit2Exit();
    // Makes the height follow the width (FromWidth) or the width follow the height, at the
    // ratio of the size the dialog was opened with, while KeepAspect is set.
    void MatchAspectRatio(bool FromWidth);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool shown_ = false;
};

// Runs the dialog on the size; true after OK with the new size in the arguments, false after
// Cancel (or when the dialog cannot be made) with the arguments unchanged.
bool ShowResizeDialog(int& Width, int& Height);

// The preset sizes of the dialog's list, by item index 1 .. 5.
QSize ResizePreset(int itemIndex);
