#pragma once
// The set-up dialog a report may show before it runs: where the report goes (printer,
// preview or a PDF file, as far as the report allows each), copies, collation, duplex, and
// the printer set-up. Shown through a replaceable function so tests can answer it.

#include "platform/report/reportsystem.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qv::report {

struct SetupChoice {
    Destination destination = Destination::Printer;
    QString outputFile;
    int copies = 1;
    bool collate = false;
    bool duplex = false;
};

class ReportSetupDialog : public QDialog {
public:
    ReportSetupDialog(const QString& title, const SetupPermissions& allowed,
                      const SetupChoice& initial, QWidget* parent = nullptr);

    SetupChoice choice() const;
    // The controls as a user would set them; a choice the report does not allow is ignored.
    void setDestination(Destination d);
    void setOutputFile(const QString& path);
    void setCopies(int n);
    void setCollate(bool on);
    void setDuplex(bool on);
    bool destinationAllowed(Destination d) const;
    QPushButton* printerSetupButton() const { return printerSetup_; }

private:
    void updateState();

    SetupPermissions allowed_;
    QRadioButton* toPrinter_;
    QRadioButton* toPreview_;
    QRadioButton* toFile_;
    QLineEdit* fileName_;
    QSpinBox* copies_;
    QCheckBox* collate_;
    QCheckBox* duplex_;
    QPushButton* printerSetup_;
};

// Shows the dialog and tells whether the user went on (OK) rather than cancelled. The default
// runs it modally; nullptr restores the default.
using ReportSetupPresenter = std::function<bool(ReportSetupDialog&)>;
void setReportSetupPresenter(ReportSetupPresenter presenter);
bool presentReportSetup(ReportSetupDialog& dialog);

} // namespace qv::report
