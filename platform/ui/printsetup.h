#pragma once
// The printer set-up dialog: which printer (each printer of the system, or printing to a PDF
// file), the paper and its orientation. The file to print to is shown and chosen as a drive
// path, through the file dialog of this layer; a file that cannot be written is refused in the
// program's own words and the dialog stays open. OK sets the printer; Cancel leaves it as it
// was.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

namespace qv::ui {

// The printer entry that prints to a PDF file, as the dialog and the report dialogs name it.
QString printToFileName();
// The file a machine prints to until the user chooses another: the user's own drive.
QString defaultPrintFile();

class PrintSetupDialog : public QDialog {
public:
    PrintSetupDialog(QPrinter* printer, QWidget* parent = nullptr);

    QComboBox* printerBox() const { return printers_; }
    QLineEdit* fileEdit() const { return file_; }
    QPushButton* browseButton() const { return browse_; }
    QComboBox* paperBox() const { return paper_; }
    QRadioButton* portraitButton() const { return portrait_; }
    QRadioButton* landscapeButton() const { return landscape_; }

    void accept() override;

private:
    bool toFile() const;
    void printerChosen();
    void browse();
    // The file named in the edit as a host path, or empty after the refusal was shown.
    QString checkedFile();

    QPrinter* printer_;
    QComboBox* printers_;
    QLineEdit* file_;
    QPushButton* browse_;
    QComboBox* paper_;
    QRadioButton* portrait_;
    QRadioButton* landscape_;
};

} // namespace qv::ui
