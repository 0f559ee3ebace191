/*
 * Drives one run of a report. It asks the set-up dialog and, if needed, whether to replace the
 * output file. It then sets the current printer to the report's paper and orientation and opens a
 * canvas: a printer job, a PDF writer, or a recording. The report's event handlers are called page
 * by page, after which the output is closed and the printer restored. Positions are kept in report
 * units and turned into device pixels from the run's metrics at each draw. A series records each
 * run and commits its pages to one output held open until endSeries. Cancel sets aborted_, which
 * page breaks turn into a ReportAborted exception.
 */
#include "platform/report/reportsystem.h"

#include "platform/report/livework.h"
#include "platform/report/paintrecording.h"
#include "platform/report/previewwindow.h"
#include "platform/report/recordingcanvas.h"
#include "platform/report/reportsetup.h"
#include "platform/report/statuswindow.h"
#include "platform/ui/messagebox.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <cmath>
#include <map>

namespace qv::report {

namespace {

// Process-wide target canvas. While it is set, every run draws onto it: no file or printer job is
// opened, and fileOfRun gives an empty name, so no question is asked.
Canvas*& redirect() {
    static Canvas* canvas = nullptr;
    return canvas;
}

// A 1 x 1 image of the given resolution: fonts are measured on it.
const QImage& measuringDevice(int dpi) {
    // Kept for the process, one image per resolution. At 600 dpi, 600 / 0.0254 rounds to 23622
    // dots per metre on both axes.
    static std::map<int, QImage> devices;
    auto it = devices.find(dpi);
    if (it == devices.end()) {
        QImage image(1, 1, QImage::Format_RGB32);
        int dotsPerMeter = qRound(dpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        it = devices.emplace(dpi, image).first;
    }
    return it->second;
}

} // namespace

void setOutputRedirect(Canvas* canvas) {
    redirect() = canvas;
}

// Where a run's pages go: a printer job, a PDF file, or a recording (the preview, and the runs
// of a series printed to a file, whose pages reach the file when the run has ended).
struct ReportSystem::Run {
    PrinterDevice* device = nullptr;
    // True only while a printer job is open, so closePages knows whether to abort or end it.
    bool deviceJob = false;
    std::unique_ptr<QPdfWriter> pdf;
    QPainter painter;
    std::unique_ptr<PainterCanvas> painterCanvas;
    std::unique_ptr<RecordingCanvas> recording;
    bool forSeries = false;
    // The run's pages go into its file once per copy when the run has ended.
    bool forCopies = false;
    // Where the report draws: the redirect canvas, the recording, or painterCanvas.
    Canvas* canvas = nullptr;
};

// The file a series prints into, open from its first page to the end of the series.
struct ReportSystem::SeriesOutput {
    // Opened only when the series' first page is committed, with that page's metrics.
    Run file;
    QString fileName; // of the File destination
    // Pages written into the series' output so far; each committed page takes the next number.
    int pages = 0;
    // The file the user agreed to replace, for every run of the series; refused, the series
    // prints nothing more.
    QString confirmedFile;
    bool refused = false;
};

namespace {

// A canvas whose paintings (a photograph the imaging kit drew) play back on a worker thread
// while window messages run. Text stays on this thread: a font engine belongs to the thread
// that made it, and the file needs its fonts until it is closed.
class LivePainterCanvas : public PainterCanvas {
public:
    using PainterCanvas::PainterCanvas;
    void drawPainting(const std::shared_ptr<PaintRecording>& painting) override {
        runWithWindowsLive([&] { PainterCanvas::drawPainting(painting); });
    }
};

} // namespace

ReportSystem::ReportSystem() {
    // Installed here and again at every execute.
    installFontSubstitutes();
}

ReportSystem::~ReportSystem() = default;

void ReportSystem::setMargins(double left, double top, double right, double bottom) {
    marginLeft_ = left;
    marginTop_ = top;
    marginRight_ = right;
    marginBottom_ = bottom;
}

void ReportSystem::setPageRange(int first, int last) {
    firstPage_ = first;
    lastPage_ = last;
}

// ---- the run

bool ReportSystem::printsToFile(const PrinterDevice& device) const {
    // A Printer destination whose device names an output file counts as a file; Preview never
    // does.
    return destination_ == Destination::File ||
           (destination_ == Destination::Printer && !device.outputFile().isEmpty());
}

QString ReportSystem::fileOfRun(const PrinterDevice& device) const {
    // File uses the report's own outputFile_, while Printer uses the device's file.
    if (redirect() || !printsToFile(device))
        return {};
    return destination_ == Destination::File ? outputFile_ : device.outputFile();
}

bool ReportSystem::confirmOutput() {
    const QString file = fileOfRun(currentPrinter());
    QString& agreed = series_ ? series_->confirmedFile : confirmedFile_;
    // The agreement is cleared before asking, so a refused question leaves no file agreed. Inside
    // a series, a refusal marks the whole series, and its later runs print nothing.
    agreed.clear();
    if (file.isEmpty())
        return true;
    if (!mayPrintInto(file)) {
        if (series_)
            series_->refused = true;
        return false;
    }
    agreed = file;
    return true;
}

bool ReportSystem::openOutput(PrinterDevice& device, const JobSettings& job) {
    // The three paths, in order: the redirect, a recording, or live pages. For example, File with
    // copies_ 3 outside a series records and sets forCopies, and writeCopies later writes the
    // pages three times.
    Run& run = *run_;
    run.device = &device;
    if (Canvas* target = redirect()) {
        run.canvas = target;
        return true;
    }
    // Only the File destination is checked here; a printer's file comes from its device.
    if (destination_ == Destination::File && outputFile_.isEmpty()) {
        failure_ = QStringLiteral("No output file is named.");
        return false;
    }
    // A file holds every copy, one after the other, as a printer prints them: the pages are
    // recorded and written once per copy when the run has ended (a printer's copy count means
    // nothing to a file).
    const bool toFile = printsToFile(device);
    if (destination_ == Destination::Preview || (toFile && (series_ || copies_ > 1))) {
        run.forSeries = toFile && series_;
        run.forCopies = toFile && !series_;
        run.recording = std::make_unique<RecordingCanvas>();
        run.canvas = run.recording.get();
        return true;
    }
    return openPages(run, device, job, metrics_);
}

bool ReportSystem::openPages(Run& run, PrinterDevice& device, const JobSettings& job,
                             const PageMetrics& first) {
    run.device = &device;
    QPagedPaintDevice* target = nullptr;
    if (destination_ == Destination::File) {
        run.pdf = std::make_unique<QPdfWriter>(outputFile_);
        run.pdf->setTitle(title_);
        run.pdf->setCreator(QStringLiteral("Quorvella"));
        run.pdf->setResolution(first.dpiY);
        run.pdf->setPageLayout(pdfPageLayout(first));
        target = run.pdf.get();
        // If the painter cannot begin, the writer is dropped and the run has no canvas.
        if (!run.painter.begin(target)) {
            run.pdf.reset();
            failure_ = QStringLiteral("The output cannot be opened.");
            return false;
        }
    } else {
        // beginPainting ends the job itself on failure and puts its message in failure_.
        target = device.beginPainting(job, run.painter, &failure_);
        if (!target)
            return false;
        run.deviceJob = true;
    }
    // A page whose shape differs from the one before it (the runs of a series turn the sheet
    // to each image) is laid out afresh before it begins.
    auto lastShape = std::make_shared<PageMetrics>(first);
    const bool ownFile = run.pdf != nullptr;
    run.painterCanvas = std::make_unique<LivePainterCanvas>(
        &run.painter, first.dpiY, [target, lastShape, ownFile, &device](const PageMetrics& page) {
            if (!(page == *lastShape)) {
                if (ownFile)
                    target->setPageLayout(pdfPageLayout(page));
                else
                    device.layoutNextPage(target, page);
                *lastShape = page;
            }
            target->newPage();
        });
    run.canvas = run.painterCanvas.get();
    return true;
}

// Order matters: the abort comes while the painter is still active, then the painter ends, then
// the job ends. A discarded PDF is removed only after its writer is destroyed. Calling this twice
// does nothing more, since deviceJob is cleared and pdf is null.
void ReportSystem::closePages(Run& run, bool discard, const QString& file) {
    if (discard && run.deviceJob)
        run.device->abortJob();
    if (run.painter.isActive())
        run.painter.end();
    if (run.deviceJob)
        run.device->endJob();
    run.deviceJob = false;
    if (run.pdf) {
        run.pdf.reset();
        if (discard)
            QFile::remove(file);
    }
}

void ReportSystem::closeOutput(bool discard) {
    // outputFile_ is used only when the run owns a PDF writer.
    closePages(*run_, discard, outputFile_);
}

// Writes copies_ copies (at least one) of the recorded pages after those already in the series.
// For example, a first run of 2 pages with 2 copies fills pages 1..4, and the next run starts at
// 5.
bool ReportSystem::commitToSeries(PrinterDevice& device, const JobSettings& job) {
    const RecordingCanvas& pages = *run_->recording;
    SeriesOutput& out = *series_;
    for (int copy = 0; copy < std::max(copies_, 1); ++copy) {
        for (int page = 1; page <= pages.pageCount(); ++page) {
            if (out.pages == 0) {
                // Kept so endSeries can remove or close the same file.
                out.fileName = outputFile_;
                if (!openPages(out.file, device, job, pages.pageMetrics(page)))
                    return false;
            }
            pages.replayPage(page, *out.file.canvas, ++out.pages);
        }
    }
    return true;
}

// Only reached with copies_ above 1. A fresh output is opened with page 1's metrics, filled with
// copies x pages pages in order, and closed.
bool ReportSystem::writeCopies(PrinterDevice& device, const JobSettings& job) {
    const RecordingCanvas& pages = *run_->recording;
    Run file;
    if (!openPages(file, device, job, pages.pageMetrics(1)))
        return false;
    int written = 0;
    for (int copy = 0; copy < copies_; ++copy)
        for (int page = 1; page <= pages.pageCount(); ++page)
            pages.replayPage(page, *file.canvas, ++written);
    closePages(file, false, outputFile_);
    return true;
}

// On Cancel nothing changes. On OK all five choices replace the report's settings, for this run
// and later ones.
bool ReportSystem::runSetup() {
    SetupChoice initial{destination_, outputFile_, copies_, collate_, duplex_};
    ReportSetupDialog dialog(title_, permissions_, initial, parent_);
    if (!presentReportSetup(dialog))
        return false;
    SetupChoice chosen = dialog.choice();
    destination_ = chosen.destination;
    outputFile_ = chosen.outputFile;
    copies_ = chosen.copies;
    collate_ = chosen.collate;
    duplex_ = chosen.duplex;
    return true;
}

void ReportSystem::abort() {
    // Between the runs of a series the cancel is held over as abortPending_, so the next execute
    // returns at once.
    aborted_ = true;
    if (series_ && !running_)
        abortPending_ = true;
}

// The series lasts as long as this object: its scope opens and closes the shared output.
ReportSystem::Series::Series(ReportSystem& report) : report_(report) {
    report_.beginSeries();
}

ReportSystem::Series::~Series() {
    report_.endSeries();
}

void ReportSystem::beginSeries() {
    // A nested begin is ignored. The file agreed before the series moves into it and holds for all
    // its runs.
    if (series_)
        return;
    series_ = std::make_unique<SeriesOutput>();
    series_->confirmedFile = std::exchange(confirmedFile_, QString());
    abortPending_ = false;
    if (showStatus_) {
        showStatusWindow();
        status_->setStatusText(QString());
    }
}

void ReportSystem::endSeries() {
    if (!series_)
        return;
    // What the series printed stays printed, also after an abort.
    closePages(series_->file, false, series_->fileName);
    series_.reset();
    abortPending_ = false;
    status_.reset();
}

// The first call shows the window and lets it paint. A later call, for the next run of a series,
// offers Cancel again unless a cancel is already pending.
void ReportSystem::showStatusWindow() {
    if (!status_) {
        status_ = std::make_unique<StatusWindow>(
            title_, [this] { abort(); }, parent_);
        status_->show();
        // The window maps and paints before the first page holds this thread.
        QCoreApplication::processEvents();
    } else if (!abortPending_) {
        status_->offerCancel();
    }
}

bool ReportSystem::execute() {
    // A call made while a run is under way returns false without touching it.
    if (running_)
        return false;
    installFontSubstitutes();
    failure_.clear();
    cancelled_ = false;
    pageOpen_ = false;
    page_ = 0;
    pageCount_ = 0;
    // Cancel pressed since the series' last run: this run prints nothing.
    aborted_ = std::exchange(abortPending_, false);
    if (aborted_)
        return false;
    if (allowSetup_ && !runSetup()) {
        cancelled_ = true;
        return false;
    }
    // What was agreed before this run holds for it alone; a series keeps it for all its runs.
    const QString agreed =
        series_ ? series_->confirmedFile : std::exchange(confirmedFile_, QString());
    const QString file = fileOfRun(currentPrinter());
    const bool refused = series_ && series_->refused;
    // Short-circuits: the question is asked only for a named file that differs from the one
    // agreed.
    const bool mayWrite = !refused && (file.isEmpty() || file == agreed || confirmOutput());
    if (!series_)
        confirmedFile_.clear();
    if (!mayWrite) {
        cancelled_ = true;
        return false;
    }
    font_ = TextStyle();
    pen_ = PenStyle();
    brush_ = BrushStyle();

    PrinterDevice& device = currentPrinter();
    // Saved before any change. restoreDevice always restores orientation, and restores paper only
    // when the report set one.
    const Orientation savedOrientation = device.orientation();
    const QPageSize savedPaper = device.paperSize();
    auto restoreDevice = [&] {
        device.setOrientation(savedOrientation);
        if (paperSize_.isValid())
            device.setPaperSize(savedPaper);
    };
    if (paperSize_.isValid())
        device.setPaperSize(paperSize_);
    device.setOrientation(orientation_);
    // Read after paper and orientation are set, so the run's measurements describe its own page.
    metrics_ = device.metrics();
    run_ = std::make_unique<Run>();
    const JobSettings job{title_, copies_, collate_, duplex_, paperSize_};
    if (!openOutput(device, job)) {
        run_.reset();
        restoreDevice();
        qv::ui::showError(failure_);
        return false;
    }
    running_ = true;
    if (showStatus_)
        showStatusWindow();
    // Outside a series the status window closes with the run; a series keeps its window for the
    // next run.
    auto finish = [&](bool discard) {
        closeOutput(discard);
        running_ = false;
        pageOpen_ = false;
        if (!series_)
            status_.reset();
        restoreDevice();
    };
    bool committed = false;
    // If committing or writing copies fails, the output is discarded and the error shown.
    // ReportAborted only marks the run aborted. Any other exception discards the output and is
    // thrown on.
    try {
        runEvents();
        if (run_->forSeries && !aborted_) {
            if (!commitToSeries(device, job)) {
                finish(true);
                run_.reset();
                qv::ui::showError(failure_);
                return false;
            }
            committed = true;
        } else if (run_->forCopies && !aborted_ && !writeCopies(device, job)) {
            finish(true);
            run_.reset();
            qv::ui::showError(failure_);
            return false;
        }
    } catch (const ReportAborted&) {
        aborted_ = true;
    } catch (...) {
        aborted_ = true;
        finish(true);
        run_.reset();
        throw;
    }
    // Cancel pressed while the run's pages went into the series' file: they are printed, and
    // the next run is the one cancelled.
    if (committed && aborted_) {
        aborted_ = false;
        abortPending_ = true;
    }
    // An aborted run is discarded: its printer job is aborted or its own PDF is removed.
    finish(aborted_);
    // The preview appears only for a plain recording (the Preview destination) that was not
    // aborted; run_ is still alive because finish does not reset it.
    if (run_->recording && !run_->forSeries && !run_->forCopies && !aborted_) {
        PreviewWindow preview(*run_->recording, job, orientation_, previewSize_, parent_);
        presentPreview(preview);
    }
    run_.reset();
    return !aborted_;
}

void ReportSystem::runEvents() {
    // onPrint runs once and breaks pages itself. Otherwise onPrintPage is called again, with a new
    // page between calls, for as long as it returns true.
    if (onBeforePrint)
        onBeforePrint(*this);
    startPage();
    if (onPrint) {
        onPrint(*this);
    } else if (onPrintPage) {
        while (onPrintPage(*this))
            newPage();
    }
    finishPage();
    // A report of one page never reaches a page break: its Cancel is seen here, and a report
    // that runs once per image (one image per page) can be stopped between its images.
    checkAbort();
    if (onAfterPrint)
        onAfterPrint(*this);
}

void ReportSystem::startPage() {
    // page_ counts every page, even those outside the page range. Those still run onNewPage and
    // onPrintHeader, but their drawing is dropped.
    ++page_;
    pageCount_ = page_;
    pageOpen_ = true;
    if (!outputSuppressed())
        canvas()->beginPage(page_, metrics_);
    updateStatus();
    home();
    if (onNewPage)
        onNewPage(*this);
    if (onPrintHeader)
        onPrintHeader(*this);
}

void ReportSystem::finishPage() {
    if (!pageOpen_)
        return;
    x_ = marginLeft_;
    // The footer starts at the bottom of the printable area, offsetY plus printableHeight in
    // report units.
    y_ = offsetY() + printableHeight();
    if (onPrintFooter)
        onPrintFooter(*this);
    if (!outputSuppressed())
        canvas()->endPage();
    pageOpen_ = false;
}

void ReportSystem::checkAbort() {
    // Processing events lets a Cancel click reach abort(). The throw unwinds to execute.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (aborted_)
        throw ReportAborted{};
}

void ReportSystem::newPage() {
    // Outside a run it does nothing.
    if (!running_)
        return;
    finishPage();
    checkAbort();
    startPage();
}

void ReportSystem::updateStatus() {
    if (!status_)
        return;
    QString text = statusFormat_;
    // For example, a format "Page %p" shows "Page 3" on the third page.
    text.replace(QStringLiteral("%p"), QString::number(page_));
    status_->setStatusText(text);
}

bool ReportSystem::outputSuppressed() const {
    // A firstPage_ of 0 or less prints every page. First 2 and last 0 prints from page 2 on; first
    // 2 and last 3 prints only pages 2 and 3.
    if (firstPage_ <= 0)
        return false;
    return page_ < firstPage_ || (lastPage_ > 0 && page_ > lastPage_);
}

Canvas* ReportSystem::canvas() const {
    return run_ ? run_->canvas : nullptr;
}

QPainter* ReportSystem::deviceContext() const {
    Canvas* c = canvas();
    // Gives nullptr unless a page is open and shown.
    return running_ && pageOpen_ && !outputSuppressed() && c ? c->painter() : nullptr;
}

// ---- measurements

PageMetrics ReportSystem::activeMetrics() const {
    // During a run the metrics read at its start are used, so measurements stay fixed; otherwise
    // the current printer is asked.
    return running_ ? metrics_ : currentPrinter().metrics();
}

double ReportSystem::toUnits(int pixels, int dpi) const {
    // For example, toUnits(600, 600) is one inch in units. A dpi of 0 or less gives 0.
    return dpi > 0 ? double(pixels) * unitsPerInch() / double(dpi) : 0.0;
}

double ReportSystem::measure(int PageMetrics::*field) const {
    return static_cast<double>(activeMetrics().inches(field)) * unitsPerInch();
}

double ReportSystem::xToDevice(double x) const {
    // x units become x times dpiX divided by unitsPerInch pixels.
    return x * activeMetrics().dpiX / unitsPerInch();
}

double ReportSystem::yToDevice(double y) const {
    return y * activeMetrics().dpiY / unitsPerInch();
}

// ---- font

void ReportSystem::setFont(const QString& name, double pointSize) {
    font_.family = name;
    font_.pointSize = pointSize;
}

QFontMetricsF ReportSystem::fontMetrics(double* unitsPerPixel) const {
    PageMetrics m = activeMetrics();
    // Fonts are measured at dpiY on a 1x1 image, and *unitsPerPixel tells callers how to turn
    // pixel metrics into units.
    const QImage& device = measuringDevice(m.dpiY);
    *unitsPerPixel = toUnits(1, m.dpiY);
    return QFontMetricsF(fontFor(font_, m.dpiY, &device), &device);
}

double ReportSystem::textWidth(const QString& text) const {
    double unit = 0;
    return fontMetrics(&unit).horizontalAdvance(text) * unit;
}

double ReportSystem::fontHeight() const {
    double unit = 0;
    return fontMetrics(&unit).lineSpacing() * unit;
}

double ReportSystem::fontAscent() const {
    double unit = 0;
    return fontMetrics(&unit).ascent() * unit;
}

// ---- position and lines

void ReportSystem::gotoXY(double x, double y) {
    x_ = x;
    y_ = y;
}

double ReportSystem::lineHeight() const {
    // With 6 lines per inch, a line is unitsPerInch / 6; otherwise it is the font's line spacing.
    if (lineHeightMethod_ == LineHeightMethod::LinesPerInch && linesPerInch_ > 0)
        return unitsPerInch() / linesPerInch_;
    return fontHeight();
}

int ReportSystem::lineNumber() const {
    double lh = lineHeight();
    // Rounded, and counted from the top margin in line heights; gotoLine is its inverse.
    return lh > 0 ? qRound((y_ - marginTop_) / lh) : 0;
}

void ReportSystem::gotoLine(int n) {
    y_ = marginTop_ + n * lineHeight();
}

void ReportSystem::newLine() {
    x_ = marginLeft_;
    y_ += lineHeight();
}

void ReportSystem::home() {
    x_ = marginLeft_;
    gotoLine(1);
}

// ---- text

void ReportSystem::drawTextAt(double x, double y, const QString& text, Align align) {
    // Right-aligned text 100 units wide at rotation 0 starts at x-100 on the same y. At 90
    // degrees, cos is 0 and sin is 1, giving (x, y+100).
    double width = align == Align::Left ? 0.0 : textWidth(text);
    double shift = align == Align::Centre ? width / 2 : align == Align::Right ? width : 0.0;
    double angle = font_.rotation * M_PI / 180.0;
    // The start moves back along the baseline, which turns with the text.
    double sx = x - shift * std::cos(angle);
    double sy = y + shift * std::sin(angle);
    if (running_ && pageOpen_ && !outputSuppressed())
        canvas()->drawText(QPointF(xToDevice(sx), yToDevice(sy)), text, font_);
}

void ReportSystem::printXY(double x, double y, const QString& text) {
    printAt(x, y, text, Align::Left);
}

void ReportSystem::printAt(double x, double y, const QString& text, Align align) {
    drawTextAt(x, y, text, align);
    // The cursor ends at the right edge of the unrotated width in x, and moves even when nothing
    // is drawn.
    double width = textWidth(text);
    double start = align == Align::Left ? x : align == Align::Centre ? x - width / 2 : x - width;
    x_ = start + width;
    y_ = y;
}

void ReportSystem::print(const QString& text) {
    printAt(x_, y_, text, Align::Left);
}

void ReportSystem::println(const QString& text) {
    print(text);
    newLine();
}

void ReportSystem::printLeft(const QString& text, double x) {
    printAt(x, y_, text, Align::Left);
}

void ReportSystem::printCenter(const QString& text, double x) {
    printAt(x, y_, text, Align::Centre);
}

void ReportSystem::printRight(const QString& text, double x) {
    printAt(x, y_, text, Align::Right);
}

void ReportSystem::printMemo(MemoBuffer& memo, int maxLines) {
    int printed = 0;
    // maxLines of 0 or less prints until the memo is empty.
    while (!memo.empty() && (maxLines <= 0 || printed < maxLines)) {
        MemoLine line = memo.nextLine(*this);
        switch (memo.justify) {
        case Justify::Left:
            printAt(memo.printStart, y_, line.text, Align::Left);
            break;
        case Justify::Centre:
            printAt((memo.printStart + memo.printEnd) / 2, y_, line.text, Align::Centre);
            break;
        case Justify::Right:
            printAt(memo.printEnd, y_, line.text, Align::Right);
            break;
        case Justify::Block: {
            QStringList words = line.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // The last line of a paragraph, or a line of one word, stays left-aligned.
            if (line.paragraphEnd || words.size() < 2) {
                printAt(memo.printStart, y_, line.text, Align::Left);
                break;
            }
            double total = 0;
            for (const auto& w : words)
                total += textWidth(w);
            // Spreads the spare width over the gaps between words. A span of 0..100 with words 20,
            // 30 and 10 wide gives a gap of 20, and the words start at 0, 40 and 90.
            double gap = (memo.printEnd - memo.printStart - total) / (words.size() - 1);
            double x = memo.printStart;
            for (const auto& w : words) {
                printAt(x, y_, w, Align::Left);
                x += textWidth(w) + gap;
            }
            break;
        }
        }
        newLine();
        ++printed;
    }
}

// ---- lines, shapes, pictures

void ReportSystem::setPen(const QColor& color, double width, Qt::PenStyle style) {
    pen_ = PenStyle{color, width, style};
}

void ReportSystem::setBrush(const QColor& color, Qt::BrushStyle style) {
    brush_ = BrushStyle{color, style};
}

namespace {
// Turns the pen width from report units into pixels with the x scale.
PenStyle devicePen(const PenStyle& pen, double pixelsPerUnit) {
    PenStyle p = pen;
    p.width = pen.width * pixelsPerUnit;
    return p;
}
} // namespace

void ReportSystem::moveTo(double x, double y) {
    penX_ = x;
    penY_ = y;
}

void ReportSystem::lineTo(double x, double y) {
    drawLine(penX_, penY_, x, y);
}

void ReportSystem::drawLine(double x1, double y1, double x2, double y2) {
    // The pen position moves even when nothing is drawn.
    penX_ = x2;
    penY_ = y2;
    if (!running_ || !pageOpen_ || outputSuppressed())
        return;
    canvas()->drawLine(QPointF(xToDevice(x1), yToDevice(y1)), QPointF(xToDevice(x2), yToDevice(y2)),
                       devicePen(pen_, xToDevice(1.0)));
}

void ReportSystem::rectangle(double x1, double y1, double x2, double y2) {
    if (!running_ || !pageOpen_ || outputSuppressed())
        return;
    QRectF r(QPointF(xToDevice(x1), yToDevice(y1)), QPointF(xToDevice(x2), yToDevice(y2)));
    // Normalized so the corners can come in any order.
    canvas()->drawRect(r.normalized(), devicePen(pen_, xToDevice(1.0)), brush_);
}

void ReportSystem::stretchDraw(double x1, double y1, double x2, double y2, const QImage& image) {
    if (!running_ || !pageOpen_ || outputSuppressed() || image.isNull())
        return;
    QRectF r(QPointF(xToDevice(x1), yToDevice(y1)), QPointF(xToDevice(x2), yToDevice(y2)));
    canvas()->drawImage(r.normalized(), image);
}

void ReportSystem::stretchDrawBitmap(double x1, double y1, double x2, double y2,
                                     const QByteArray& bmp) {
    stretchDraw(x1, y1, x2, y2, loadBitmap(bmp));
}

} // namespace qv::report
