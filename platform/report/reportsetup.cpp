/*
 * Builds the report set-up dialog from a set of permissions and an initial choice, and reads its
 * controls back as a SetupChoice. The radio buttons pick the destination, and the file name field
 * is editable only while File is picked. Presenting the dialog goes through a process-wide
 * function that can be replaced, and that runs the dialog modally when empty.
 */
#include "platform/report/reportsetup.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qv::report {

// Every widget is a child of the dialog or of its group box, so Qt deletes them with it. The three
// radio buttons share one parent, so checking one unchecks the others.
ReportSetupDialog::ReportSetupDialog(const QString& title, const SetupPermissions& allowed,
                                     const SetupChoice& initial, QWidget* parent)
    : QDialog(parent), allowed_(allowed) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);

    auto* destination = new QGroupBox(tr("Output Destination"), this);
    auto* destinationLayout = new QVBoxLayout(destination);
    toPrinter_ = new QRadioButton(tr("Printer"), destination);
    toPreview_ = new QRadioButton(tr("Preview"), destination);
    toFile_ = new QRadioButton(tr("File"), destination);
    fileName_ = new QLineEdit(initial.outputFile, destination);
    for (QWidget* w : {static_cast<QWidget*>(toPrinter_), static_cast<QWidget*>(toPreview_),
                       static_cast<QWidget*>(toFile_), static_cast<QWidget*>(fileName_)})
        destinationLayout->addWidget(w);
    toPrinter_->setEnabled(allowed.printer);
    toPreview_->setEnabled(allowed.preview);
    toFile_->setEnabled(allowed.file);
    layout->addWidget(destination);

    auto* options = new QFormLayout;
    copies_ = new QSpinBox(this);
    copies_->setRange(1, 9999);
    // A count below 1 starts at 1; the spin box itself keeps values within 1..9999.
    copies_->setValue(qMax(1, initial.copies));
    copies_->setEnabled(allowed.copies);
    collate_ = new QCheckBox(tr("Collate"), this);
    collate_->setChecked(initial.collate);
    collate_->setEnabled(allowed.collate);
    duplex_ = new QCheckBox(tr("Duplex"), this);
    duplex_->setChecked(initial.duplex);
    duplex_->setEnabled(allowed.duplex);
    options->addRow(tr("Copies"), copies_);
    options->addRow(collate_);
    options->addRow(duplex_);
    layout->addLayout(options);

    printerSetup_ = new QPushButton(tr("Printer Setup..."), this);
    printerSetup_->setEnabled(allowed.printerSetup);
    layout->addWidget(printerSetup_, 0, Qt::AlignLeft);
    // Runs the process's printer set-up with this dialog as parent; whether the user accepted it
    // is not read here.
    connect(printerSetup_, &QPushButton::clicked, this, [this] { runPrinterSetup(this); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The toggled connections are made before setDestination, so the file field follows the
    // starting choice. The later updateState covers the case where no button toggles at all.
    for (QRadioButton* b : {toPrinter_, toPreview_, toFile_})
        connect(b, &QRadioButton::toggled, this, [this] { updateState(); });
    // Start on the report's destination, or the first one it allows.
    Destination start = initial.destination;
    // If none of the three destinations is allowed, start stays as given, setDestination does
    // nothing, no button is checked, and choice() reports Printer.
    if (!destinationAllowed(start)) {
        for (Destination d : {Destination::Printer, Destination::Preview, Destination::File}) {
            if (destinationAllowed(d)) {
                start = d;
                break;
            }
        }
    }
    setDestination(start);
    updateState();
}

// The return after the switch covers values outside the three enumerators.
bool ReportSetupDialog::destinationAllowed(Destination d) const {
    switch (d) {
    case Destination::Printer:
        return allowed_.printer;
    case Destination::Preview:
        return allowed_.preview;
    case Destination::File:
        return allowed_.file;
    }
    return false;
}

// A destination that is not allowed leaves the current selection as it was.
void ReportSetupDialog::setDestination(Destination d) {
    if (!destinationAllowed(d))
        return;
    toPrinter_->setChecked(d == Destination::Printer);
    toPreview_->setChecked(d == Destination::Preview);
    toFile_->setChecked(d == Destination::File);
}

// Not gated by a permission; the field is editable only while File is checked.
void ReportSetupDialog::setOutputFile(const QString& path) {
    fileName_->setText(path);
}

void ReportSetupDialog::setCopies(int n) {
    // Each setter acts only when its permission allows it, as a disabled control would.
    if (allowed_.copies)
        copies_->setValue(n);
}

void ReportSetupDialog::setCollate(bool on) {
    if (allowed_.collate)
        collate_->setChecked(on);
}

void ReportSetupDialog::setDuplex(bool on) {
    if (allowed_.duplex)
        duplex_->setChecked(on);
}

void ReportSetupDialog::updateState() {
    // The text is kept while the field is disabled, and choice() still returns it.
    fileName_->setEnabled(toFile_->isChecked());
}

// File wins over Preview, and Printer is the fallback, also when no button is checked. Values are
// read even from disabled controls.
SetupChoice ReportSetupDialog::choice() const {
    SetupChoice c;
    c.destination = toFile_->isChecked()      ? Destination::File
                    : toPreview_->isChecked() ? Destination::Preview
                                              : Destination::Printer;
    c.outputFile = fileName_->text();
    c.copies = copies_->value();
    c.collate = collate_->isChecked();
    c.duplex = duplex_->isChecked();
    return c;
}

namespace {
ReportSetupPresenter& presenter() {
    // Function-local static: starts empty, which means the modal default.
    static ReportSetupPresenter fn;
    return fn;
}
} // namespace

void setReportSetupPresenter(ReportSetupPresenter fn) {
    presenter() = std::move(fn);
}

// An empty presenter, at start or after nullptr is set, runs the dialog modally; only Accepted
// counts as going on.
bool presentReportSetup(ReportSetupDialog& dialog) {
    if (presenter())
        return presenter()(dialog);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace qv::report
