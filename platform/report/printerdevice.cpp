/*
 * Implements the printers a report can go to and the process-wide current printer. beginPainting
 * is shared by every device: it starts a job and a painter on it. If either step fails, it aborts
 * and ends the job itself and returns nullptr with a message. FixedPrinter has fixed page metrics
 * and writes a PDF through QPdfWriter when it has an output file; without one, beginJob gives no
 * device. QtPrinterDevice wraps a QPrinter and reads its metrics from the page layout. After a job
 * that leaves that printer active, it swaps in a fresh QPrinter with the same settings.
 * currentPrinter makes the Qt printer on first use unless one was installed.
 */
#include "platform/report/printerdevice.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/printsetup.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <utility>

namespace qv::report {

Orientation otherOrientation(Orientation o) {
    return o == Orientation::Portrait ? Orientation::Landscape : Orientation::Portrait;
}

// The offsets swap along with the sizes, so the strip that was at the left becomes the one at the
// top.
PageMetrics PageMetrics::turned() const {
    PageMetrics t = *this;
    std::swap(t.physicalWidth, t.physicalHeight);
    std::swap(t.offsetX, t.offsetY);
    std::swap(t.printableWidth, t.printableHeight);
    std::swap(t.dpiX, t.dpiY);
    return t;
}

// Height, offsetY and printableHeight are divided by dpiY, every other field by dpiX. Example:
// physicalWidth 4961 at 600 dpi is about 8.27 inches. A resolution of 0 or less gives 0.
long double PageMetrics::inches(int PageMetrics::*field) const {
    const bool vertical = field == &PageMetrics::physicalHeight || field == &PageMetrics::offsetY ||
                          field == &PageMetrics::printableHeight;
    const int dpi = vertical ? dpiY : dpiX;
    return dpi > 0 ? static_cast<long double>(this->*field) / dpi : 0.0L;
}

// A landscape page is expressed by its own width and height on a portrait layout. ExactMatch keeps
// Qt from snapping the size to a nearby standard paper.
QPageLayout pdfPageLayout(const PageMetrics& m) {
    const QSizeF inches(double(m.physicalWidth) / m.dpiX, double(m.physicalHeight) / m.dpiY);
    return QPageLayout(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF());
}

// A file that does not exist needs no question. The user is shown the path the ui layer maps it
// to, or the host path when that mapping is empty.
bool mayPrintInto(const QString& hostFile) {
    if (!QFileInfo::exists(hostFile))
        return true;
    const QString shown = qv::ui::drivePathOfHostPath(hostFile);
    return qv::ui::confirmReplacing(shown.isEmpty() ? hostFile : shown);
}

PrinterDevice::~PrinterDevice() = default;

void PrinterDevice::layoutNextPage(QPagedPaintDevice*, const PageMetrics&) {}

// 1 selects landscape; every other value selects portrait.
void PrinterDevice::SetDeviceOrientation(int o) {
    setOrientation(o == 1 ? Orientation::Landscape : Orientation::Portrait);
}

QPagedPaintDevice* PrinterDevice::beginPainting(const JobSettings& job, QPainter& painter,
                                                QString* failure) {
    QPagedPaintDevice* target = beginJob(job);
    if (target && painter.begin(target))
        return target;
    // What the user can mend: a printer that does not print, or a file that cannot be written.
    *failure = target && !outputFile().isEmpty() ? QStringLiteral("The output cannot be opened.")
                                                 : QStringLiteral("The printer cannot print.");
    // Only a job that began is aborted, but endJob runs in both cases so the device can tidy up.
    if (target)
        abortJob();
    endJob();
    return nullptr;
}

// ---- FixedPrinter

FixedPrinter::FixedPrinter(const PageMetrics& portrait, QString name)
    : FixedPrinter(portrait, portrait.turned(), std::move(name)) {}

// The paper is derived from the portrait metrics. The given metrics and paper are kept apart from
// the current ones so setPaperSize can return to them exactly.
FixedPrinter::FixedPrinter(const PageMetrics& portrait, const PageMetrics& landscape, QString name)
    : portrait_(portrait), landscape_(landscape),
      paper_(QSizeF(double(portrait.physicalWidth) / portrait.dpiX,
                    double(portrait.physicalHeight) / portrait.dpiY),
             QPageSize::Inch, QString(), QPageSize::ExactMatch),
      givenPortrait_(portrait), givenLandscape_(landscape), givenPaper_(paper_),
      name_(std::move(name)) {}

FixedPrinter::~FixedPrinter() = default;

PageMetrics FixedPrinter::a4() {
    // 21.0 x 29.7 cm at 600 dpi; 0.42 cm is 99 pixels at that resolution.
    PageMetrics m;
    m.physicalWidth = 4961;
    m.physicalHeight = 7016;
    m.offsetX = 99;
    m.offsetY = 99;
    // 99 pixels off each side: 4763 x 6818 printable.
    m.printableWidth = 4961 - 2 * 99;
    m.printableHeight = 7016 - 2 * 99;
    m.dpiX = 600;
    m.dpiY = 600;
    return m;
}

PageMetrics FixedPrinter::metrics() const {
    return orientation_ == Orientation::Portrait ? portrait_ : landscape_;
}

// Example: from the given A4, a paper 5100 pixels wide at 600 dpi keeps 99 on the left and 4961 -
// 4763 - 99 = 99 on the right, so printableWidth is 4902. Coming back to paper equivalent to the
// given one restores the given metrics rather than deriving them again.
void FixedPrinter::setPaperSize(const QPageSize& size) {
    paper_ = size;
    if (size.isEquivalentTo(givenPaper_)) {
        portrait_ = givenPortrait_;
        landscape_ = givenLandscape_;
        return;
    }
    // A new paper keeps the unprintable strips and the resolution of the old one.
    PageMetrics m = portrait_;
    m.physicalWidth = size.sizePixels(m.dpiX).width();
    m.physicalHeight = size.sizePixels(m.dpiY).height();
    int right = portrait_.physicalWidth - portrait_.printableWidth - portrait_.offsetX;
    int bottom = portrait_.physicalHeight - portrait_.printableHeight - portrait_.offsetY;
    m.printableWidth = m.physicalWidth - m.offsetX - right;
    m.printableHeight = m.physicalHeight - m.offsetY - bottom;
    portrait_ = m;
    landscape_ = m.turned();
}

// Every call is counted and remembered, even one that cannot print. Without an output file it
// returns nullptr, which beginPainting reports as a printer that cannot print.
QPagedPaintDevice* FixedPrinter::beginJob(const JobSettings& job) {
    lastJob_ = job;
    ++jobsStarted_;
    lastJobAborted_ = false;
    if (outputFile_.isEmpty())
        return nullptr;
    PageMetrics m = metrics();
    auto writer = std::make_unique<QPdfWriter>(outputFile_);
    writer->setTitle(job.title);
    writer->setCreator(QStringLiteral("Quorvella"));
    // The writer takes the horizontal resolution and a page of the current orientation's metrics.
    writer->setResolution(m.dpiX);
    writer->setPageLayout(pdfPageLayout(m));
    writer_ = std::move(writer);
    return writer_.get();
}

// Gives the next PDF page the size of page; the base class does nothing here.
void FixedPrinter::layoutNextPage(QPagedPaintDevice* target, const PageMetrics& page) {
    target->setPageLayout(pdfPageLayout(page));
}

void FixedPrinter::endJob() {
    // The writer is destroyed before its file can be removed below.
    writer_.reset();
    // An aborted job prints nothing: no half-written file is left behind.
    if (lastJobAborted_ && !outputFile_.isEmpty())
        QFile::remove(outputFile_);
}

void FixedPrinter::abortJob() {
    lastJobAborted_ = true;
}

// ---- QtPrinterDevice

QtPrinterDevice::QtPrinterDevice()
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // Full-page mode puts painter coordinates at the paper's corner, as PageMetrics and the canvas
    // measure them.
    printer_->setFullPage(true);
    // On a machine without a printer Qt prints to a file, and until one is named it can print
    // nothing: from the start it is the file the printer set-up shows, so the first print
    // works without a visit there.
    if (printer_->outputFormat() == QPrinter::PdfFormat && printer_->outputFileName().isEmpty()) {
        const QString file = qv::ui::hostPathOfDrivePath(qv::ui::defaultPrintFile());
        // A path that is not absolute is not set, and the printer stays without a file.
        if (QFileInfo(file).isAbsolute())
            printer_->setOutputFileName(file);
    }
}

QtPrinterDevice::~QtPrinterDevice() = default;

QString QtPrinterDevice::deviceName() const {
    // Printing to a file shows the ui layer's name for it instead of an empty printer name.
    if (printer_->outputFormat() == QPrinter::PdfFormat)
        return qv::ui::printToFileName();
    return printer_->printerName();
}

// The sheet is the full rect. The printable part is the same layout in standard mode with the
// printer's minimum margins, whose paint rect gives the offsets and printable size. Example: 600
// dpi and 0.25-inch minimum margins give offsetX = offsetY = 150.
PageMetrics QtPrinterDevice::metrics() const {
    int res = printer_->resolution();
    QPageLayout layout = printer_->pageLayout();
    QRect full = layout.fullRectPixels(res);
    QPageLayout printable = layout;
    printable.setMode(QPageLayout::StandardMode);
    printable.setMargins(layout.minimumMargins());
    QRect paint = printable.paintRectPixels(res);
    PageMetrics m;
    m.physicalWidth = full.width();
    m.physicalHeight = full.height();
    m.offsetX = paint.x();
    m.offsetY = paint.y();
    m.printableWidth = paint.width();
    m.printableHeight = paint.height();
    m.dpiX = res;
    m.dpiY = res;
    return m;
}

Orientation QtPrinterDevice::orientation() const {
    return printer_->pageLayout().orientation() == QPageLayout::Landscape ? Orientation::Landscape
                                                                          : Orientation::Portrait;
}

void QtPrinterDevice::setOrientation(Orientation o) {
    printer_->setPageOrientation(o == Orientation::Landscape ? QPageLayout::Landscape
                                                             : QPageLayout::Portrait);
}

int QtPrinterDevice::copies() const {
    return printer_->copyCount();
}

void QtPrinterDevice::setCopies(int n) {
    // Fewer than one copy counts as one.
    printer_->setCopyCount(qMax(1, n));
}

bool QtPrinterDevice::collate() const {
    return printer_->collateCopies();
}

void QtPrinterDevice::setCollate(bool on) {
    printer_->setCollateCopies(on);
}

// Duplex counts as supported when the printer lists any mode other than DuplexNone.
bool QtPrinterDevice::supportsDuplex() const {
    const auto modes = QPrinterInfo(*printer_).supportedDuplexModes();
    for (auto mode : modes) {
        if (mode != QPrinter::DuplexNone)
            return true;
    }
    return false;
}

bool QtPrinterDevice::supportsCollation() const {
    // A printer without a name reports no collation.
    return !printer_->printerName().isEmpty();
}

QPageSize QtPrinterDevice::paperSize() const {
    return printer_->pageLayout().pageSize();
}

void QtPrinterDevice::setPaperSize(const QPageSize& size) {
    printer_->setPageSize(size);
}

// The printer itself is the paint device and nothing fails here; a printer that cannot print shows
// up when beginPainting begins its painter.
QPagedPaintDevice* QtPrinterDevice::beginJob(const JobSettings& job) {
    printer_->setDocName(job.title);
    printer_->setCopyCount(qMax(1, job.copies));
    printer_->setCollateCopies(job.collate);
    printer_->setDuplex(job.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
    printer_->setFullPage(true);
    return printer_.get();
}

QString QtPrinterDevice::outputFile() const {
    return printer_->outputFileName();
}

// Copies the old printer's target and settings onto a new QPrinter, so the next job starts from a
// printer that is not still Active. A native printer keeps its name; any other output becomes PDF.
void QtPrinterDevice::renewPrinter() {
    const QPrinter& old = *printer_;
    auto fresh = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (old.outputFormat() == QPrinter::NativeFormat)
        fresh->setPrinterName(old.printerName());
    else
        fresh->setOutputFormat(QPrinter::PdfFormat);
    fresh->setOutputFileName(old.outputFileName());
    fresh->setResolution(old.resolution());
    fresh->setPageLayout(old.pageLayout());
    fresh->setFullPage(true);
    fresh->setDocName(old.docName());
    fresh->setCopyCount(old.copyCount());
    fresh->setCollateCopies(old.collateCopies());
    fresh->setDuplex(old.duplex());
    fresh->setColorMode(old.colorMode());
    fresh->setPageOrder(old.pageOrder());
    fresh->setPrintRange(old.printRange());
    fresh->setFromTo(old.fromPage(), old.toPage());
    printer_ = std::move(fresh);
}

// A file noted by abortJob is removed only once painting has ended; std::exchange clears the name
// so that happens once.
void QtPrinterDevice::endJob() {
    if (!discardedFile_.isEmpty() && !printer_->paintingActive())
        QFile::remove(std::exchange(discardedFile_, QString()));
    if (printer_->printerState() == QPrinter::Active && !printer_->paintingActive())
        renewPrinter();
}

void QtPrinterDevice::abortJob() {
    // Qt's PDF engine, which also writes a print to a file, cannot abort: the file of a job
    // that has begun is removed once its painter has ended. A file the job never opened may be
    // the user's own and stays.
    const bool writing = printer_->paintingActive();
    // Only when abort fails, the job was painting and the output is PDF is the file noted for
    // endJob to remove.
    if (!printer_->abort() && writing && printer_->outputFormat() == QPrinter::PdfFormat)
        discardedFile_ = printer_->outputFileName();
}

// ---- the process's printer and its set-up dialog

namespace {
// Empty until currentPrinter or setCurrentPrinter fills it.
std::shared_ptr<PrinterDevice>& installedPrinter() {
    static std::shared_ptr<PrinterDevice> device;
    return device;
}

// The system's printer goes through the common printer dialog of the ui layer, which
// tests script; a printer of fixed metrics has no dialog.
bool defaultPrinterSetup(PrinterDevice& device, QWidget*) {
    // A device other than the Qt printer gives false, as it has no dialog.
    auto* qt = dynamic_cast<QtPrinterDevice*>(&device);
    return qt && qv::ui::printerSetupDialog(qt->printer());
}

PrinterSetupFunction& setupFunction() {
    static PrinterSetupFunction fn = defaultPrinterSetup;
    return fn;
}
} // namespace

PrinterDevice& currentPrinter() {
    auto& device = installedPrinter();
    // Made only when nothing is installed, so a printer set beforehand is never replaced.
    if (!device)
        device = std::make_shared<QtPrinterDevice>();
    return *device;
}

void setCurrentPrinter(std::shared_ptr<PrinterDevice> device) {
    installedPrinter() = std::move(device);
}

void setPrinterSetupFunction(PrinterSetupFunction fn) {
    // An empty function restores the default set-up.
    setupFunction() = fn ? std::move(fn) : PrinterSetupFunction(defaultPrinterSetup);
}

bool runPrinterSetup(QWidget* parent) {
    // Works on the current printer, which is created here if there is none.
    return setupFunction()(currentPrinter(), parent);
}

} // namespace qv::report
