/*
 * Shows a dialog that edits a QPrinter. It lists the system's printers followed by one final entry
 * for printing to a PDF file, and toFile tests for that last index. The constructor copies the
 * printer's present choice into the controls. printerChosen then fills the paper list for
 * whichever entry is selected, and it runs again on every change of printer. Nothing is written to
 * the printer until accept, and only after checkedFile has validated the file and turned its drive
 * path into a host path.
 */
#include "platform/ui/printsetup.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv::ui {

namespace {

// The sheets a PDF file is offered on.
const QPageSize::PageSizeId kFileSizes[] = {
    QPageSize::A3,     QPageSize::A4,    QPageSize::A5,        QPageSize::B5,
    QPageSize::Letter, QPageSize::Legal, QPageSize::Executive, QPageSize::Tabloid};

// The folder keeps its trailing backslash, e.g. "C:\DATA\R.PDF" gives "C:\DATA\". A string without
// a backslash gives an empty string, which checkedFile treats as a path lacking a folder.
QString folderOf(const QString& drivePath) {
    const int cut = drivePath.lastIndexOf(QLatin1Char('\\'));
    return cut < 0 ? QString() : drivePath.left(cut + 1);
}

} // namespace

QString printToFileName() {
    return QStringLiteral("Print to File (PDF)");
}

QString defaultPrintFile() {
    return QStringLiteral("C:\\REPORT.PDF");
}

PrintSetupDialog::PrintSetupDialog(QPrinter* printer, QWidget* parent)
    : QDialog(parent), printer_(printer) {
    setWindowTitle(QStringLiteral("Print Setup"));
    auto* layout = new QVBoxLayout(this);

    auto* printerGroup = new QGroupBox(QStringLiteral("Printer"), this);
    auto* printerGrid = new QGridLayout(printerGroup);
    printers_ = new QComboBox(printerGroup);
    // System printers come first and the file entry is added last. toFile depends on that
    // position, not on the entry's text.
    printers_->addItems(QPrinterInfo::availablePrinterNames());
    printers_->addItem(printToFileName());
    auto* nameLabel = new QLabel(QStringLiteral("&Name:"), printerGroup);
    nameLabel->setBuddy(printers_);
    file_ = new QLineEdit(printerGroup);
    auto* fileLabel = new QLabel(QStringLiteral("&File:"), printerGroup);
    fileLabel->setBuddy(file_);
    browse_ = new QPushButton(QStringLiteral("&Browse..."), printerGroup);
    // Without this, Browse could become the default button when it has focus, and Enter would open
    // the file dialog instead of confirming.
    browse_->setAutoDefault(false);
    printerGrid->addWidget(nameLabel, 0, 0);
    printerGrid->addWidget(printers_, 0, 1, 1, 2);
    printerGrid->addWidget(fileLabel, 1, 0);
    printerGrid->addWidget(file_, 1, 1);
    printerGrid->addWidget(browse_, 1, 2);
    printerGrid->setColumnStretch(1, 1);
    layout->addWidget(printerGroup);

    auto* row = new QHBoxLayout;
    auto* paperGroup = new QGroupBox(QStringLiteral("Paper"), this);
    auto* paperLayout = new QHBoxLayout(paperGroup);
    paper_ = new QComboBox(paperGroup);
    auto* sizeLabel = new QLabel(QStringLiteral("Si&ze:"), paperGroup);
    sizeLabel->setBuddy(paper_);
    paperLayout->addWidget(sizeLabel);
    paperLayout->addWidget(paper_, 1);
    row->addWidget(paperGroup, 1);
    auto* orientationGroup = new QGroupBox(QStringLiteral("Orientation"), this);
    auto* orientationLayout = new QVBoxLayout(orientationGroup);
    portrait_ = new QRadioButton(QStringLiteral("P&ortrait"), orientationGroup);
    landscape_ = new QRadioButton(QStringLiteral("&Landscape"), orientationGroup);
    orientationLayout->addWidget(portrait_);
    orientationLayout->addWidget(landscape_);
    row->addWidget(orientationGroup);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The printer's present choice.
    const bool pdf = printer_->outputFormat() == QPrinter::PdfFormat;
    // A printer name that is not in the list gives -1, which falls back to the file entry.
    const int current = pdf ? printers_->count() - 1 : printers_->findText(printer_->printerName());
    printers_->setCurrentIndex(current >= 0 ? current : printers_->count() - 1);
    const QString file = printer_->outputFileName();
    // The printer holds a host path and the edit shows a drive path. If there is no file, or the
    // conversion gives nothing, the default file is shown.
    const QString shown = file.isEmpty() ? QString() : drivePathOfHostPath(file);
    file_->setText(shown.isEmpty() ? defaultPrintFile() : shown);
    (printer_->pageLayout().orientation() == QPageLayout::Landscape ? landscape_ : portrait_)
        ->setChecked(true);
    // The signals are connected only after the initial selection, so this first fill runs once, by
    // hand.
    printerChosen();

    connect(printers_, &QComboBox::currentIndexChanged, this, [this] { printerChosen(); });
    connect(browse_, &QPushButton::clicked, this, [this] { browse(); });
}

bool PrintSetupDialog::toFile() const {
    return printers_->currentIndex() == printers_->count() - 1;
}

void PrintSetupDialog::printerChosen() {
    file_->setEnabled(toFile());
    browse_->setEnabled(toFile());
    // The sheets the chosen printer takes, the printer's present one chosen.
    const QPageSize present = paper_->count() > 0 ? paper_->currentData().value<QPageSize>()
                                                  : printer_->pageLayout().pageSize();
    QList<QPageSize> sizes;
    if (toFile()) {
        for (QPageSize::PageSizeId id : kFileSizes)
            sizes.append(QPageSize(id));
    } else {
        sizes = QPrinterInfo::printerInfo(printers_->currentText()).supportedPageSizes();
        // A printer reporting no sizes still gets a list holding the present size.
        if (sizes.isEmpty())
            sizes.append(present);
    }
    paper_->clear();
    int chosen = -1;
    for (const QPageSize& size : sizes) {
        if (chosen < 0 && size.isEquivalentTo(present))
            chosen = paper_->count();
        paper_->addItem(size.name(), QVariant::fromValue(size));
    }
    // With no equivalent size, A4 is chosen if listed, otherwise the first entry. Example: A3
    // carried over to a printer without A3 but with A4 selects A4.
    if (chosen < 0) {
        chosen = 0;
        for (int i = 0; i < sizes.size(); ++i)
            if (sizes[i].id() == QPageSize::A4)
                chosen = i;
    }
    paper_->setCurrentIndex(chosen);
}

void PrintSetupDialog::browse() {
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.title = QStringLiteral("Print to File");
    const QString typed = file_->text().trimmed();
    // The text is split into folder and name: "C:\OUT\R.PDF" gives the directory "C:\OUT\" and the
    // name "R.PDF". A text without a backslash is used entirely as the name.
    request.initialDir = folderOf(typed);
    request.fileName = typed.mid(request.initialDir.size());
    request.filters = {{QStringLiteral("PDF Files (*.pdf)"), QStringLiteral("*.pdf")}};
    // A file that is there is asked about when a report is printed into it, as a desktop's
    // print dialogs ask: choosing it here replaces nothing yet.
    request.pathMustExist = true;
    const FileDialogResult result = fileDialog(request);
    if (result.accepted && !result.files.isEmpty())
        file_->setText(result.files.first());
}

QString PrintSetupDialog::checkedFile() {
    QString typed = file_->text().trimmed();
    // Each refusal warns, then focuses and selects the text for retyping. It returns an empty
    // string, which accept reads as "stay open".
    auto refuse = [this](const QString& text) {
        showWarning(text);
        file_->setFocus();
        file_->selectAll();
        return QString();
    };
    if (typed.isEmpty())
        return refuse(QStringLiteral("Enter the name of the file to print to."));
    // A name without an extension gets ".PDF": "C:\R" becomes "C:\R.PDF". Text ending in a
    // backslash is left as it is, so that the next check refuses it.
    if (QFileInfo(typed).suffix().isEmpty() && !typed.endsWith(QLatin1Char('\\')))
        typed += QStringLiteral(".PDF");
    const QString host = hostPathOfDrivePath(typed);
    const QString folder = folderOf(typed);
    // "REPORT.PDF" has no folder and is refused here, as is any text that does not convert to a
    // host path.
    if (host.isEmpty() || folder.isEmpty() || typed.endsWith(QLatin1Char('\\')))
        return refuse(QStringLiteral("Enter the full name of the file to print to, starting "
                                     "with its drive (C:\\REPORT.PDF)."));
    const QFileInfo info(host);
    if (!info.dir().exists())
        return refuse(QStringLiteral("The folder ") + folder + QStringLiteral(" does not exist."));
    // An existing entry must be a writable file. A new file needs a writable folder.
    const bool writable =
        info.exists() ? info.isFile() && info.isWritable() : QFileInfo(info.path()).isWritable();
    if (!writable)
        return refuse(QStringLiteral("Cannot print to ") + typed +
                      QStringLiteral(": the file cannot be written."));
    // The edit is given the completed name, e.g. with ".PDF" appended.
    file_->setText(typed);
    return host;
}

void PrintSetupDialog::accept() {
    if (toFile()) {
        const QString host = checkedFile();
        // Returning without QDialog::accept keeps the dialog open with the printer unchanged.
        if (host.isEmpty())
            return;
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(host);
    } else {
        printer_->setOutputFormat(QPrinter::NativeFormat);
        printer_->setPrinterName(printers_->currentText());
        // Clearing the file name stops a previous PDF target from staying on the printer.
        printer_->setOutputFileName(QString());
    }
    const QPageSize size = paper_->currentData().value<QPageSize>();
    // An empty paper list yields an invalid size, which leaves the printer's page size unchanged.
    if (size.isValid())
        printer_->setPageSize(size);
    printer_->setPageOrientation(landscape_->isChecked() ? QPageLayout::Landscape
                                                         : QPageLayout::Portrait);
    QDialog::accept();
}

} // namespace qv::ui
