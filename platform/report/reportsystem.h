#pragma once
// A report: its settings, the events that draw it, and the drawing calls the events make,
// all in report units (centimetres or inches) from the physical page's top-left corner,
// x to the right and y downward. Text is placed at its baseline.
//
// What the reports ask of their report system, and where it is here:
//   destination, title, status text, units, orientation, copies, duplex, collate:
//     the setters below; a set-up dialog before the run: setAllowSetup, SetupPermissions
//   run the report: execute(); was it aborted in the status window: aborted()
//   events: onBeforePrint, onPrint, onPrintPage, onNewPage, onPrintFooter (and
//     onPrintHeader, onAfterPrint); new page: newPage()
//   font by name and size, bold, italic, underline, strike-out, colour, rotation:
//     setFont, setBold ... setFontColor (colourFromNumber for stored colours),
//     setFontRotation; text width: textWidth
//   text at a position: printXY / printAt; centred or right-aligned: printCenter,
//     printRight; at the cursor: print
//   pen position and lines: moveTo, lineTo, drawLine; rectangle; a bitmap stretched into a
//     rectangle: stretchDraw, stretchDrawBitmap (a BMP in memory)
//   current line number, line height, current x and y: lineNumber, gotoLine, newLine,
//     lineHeight (lines per inch: setLineHeightMethod), currentX, currentY
//   memo buffer: MemoBuffer (text, printStart, printEnd, justify, linesLeft, nextLine) and
//     printMemo(memo, lines)
//   printing on the device itself: deviceContext, xDevice, yDevice, outputSuppressed
//   the printer's page metrics, orientation, copies and collation: currentPrinter()
//
// execute() runs the events in this order: BeforePrint; page 1 begins (NewPage, then
// PrintHeader); then Print when it is set, which draws the whole report and calls newPage()
// between pages, otherwise PrintPage again and again, each call one page, for as long as it
// returns true; every page ends with PrintFooter; AfterPrint comes last. PrintFooter starts
// with the cursor at the left margin on the bottom edge of the printable area.

#include "platform/report/canvas.h"
#include "platform/report/memo.h"
#include "platform/report/printerdevice.h"

#include <QFontMetricsF>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QWidget;

namespace qv::report {

enum class Units { Centimetres, Inches };
enum class Destination { Printer, Preview, File };
enum class Align { Left, Centre, Right };
enum class LineHeightMethod { Font, LinesPerInch };

class StatusWindow;

// What a report lets its set-up dialog (reportsetup.h) offer.
struct SetupPermissions {
    bool printer = true;
    bool preview = true;
    bool file = false;
    bool copies = true;
    bool collate = true;
    bool duplex = true;
    bool printerSetup = true;
};

// Thrown out of newPage() once the run was aborted, to end the events that draw the report;
// execute() catches it. Event code lets it pass.
struct ReportAborted {};

class ReportSystem {
public:
    ReportSystem();
    ~ReportSystem();
    ReportSystem(const ReportSystem&) = delete;
    ReportSystem& operator=(const ReportSystem&) = delete;

    // ---- settings, read when a run starts
    void setTitle(const QString& t) { title_ = t; }
    QString title() const { return title_; }
    // The status window's text; %p stands for the page number.
    void setStatusFormat(const QString& f) { statusFormat_ = f; }
    QString statusFormat() const { return statusFormat_; }
    void setShowStatus(bool on) { showStatus_ = on; }
    bool showStatus() const { return showStatus_; }
    void setUnits(Units u) { units_ = u; }
    Units units() const { return units_; }
    void setOrientation(Orientation o) { orientation_ = o; }
    Orientation orientation() const { return orientation_; }
    void setCopies(int n) { copies_ = n; }
    int copies() const { return copies_; }
    void setCollate(bool on) { collate_ = on; }
    bool collate() const { return collate_; }
    void setDuplex(bool on) { duplex_ = on; }
    bool duplex() const { return duplex_; }
    // The paper for the run; an invalid size (the default) keeps the printer's own. The
    // printer gets its own paper back when the run ends.
    void setPaperSize(const QPageSize& size) { paperSize_ = size; }
    QPageSize paperSize() const { return paperSize_; }
    void setDestination(Destination d) { destination_ = d; }
    Destination destination() const { return destination_; }
    // The PDF file of the File destination. A print to a file holds every copy, one after the
    // other (collated), as a printer prints them.
    void setOutputFile(const QString& path) { outputFile_ = path; }
    QString outputFile() const { return outputFile_; }
    void setPreviewSize(QSize s) { previewSize_ = s; }
    QSize previewSize() const { return previewSize_; }
    // The window the status and preview windows belong to.
    void setParentWidget(QWidget* w) { parent_ = w; }
    void setLineHeightMethod(LineHeightMethod m) { lineHeightMethod_ = m; }
    LineHeightMethod lineHeightMethod() const { return lineHeightMethod_; }
    void setLinesPerInch(double lpi) { linesPerInch_ = lpi; }
    double linesPerInch() const { return linesPerInch_; }
    // The report's margins in report units; line 1 lies one line below the top margin.
    void setMargins(double left, double top, double right, double bottom);
    double leftMargin() const { return marginLeft_; }
    double topMargin() const { return marginTop_; }
    double rightMargin() const { return marginRight_; }
    double bottomMargin() const { return marginBottom_; }
    // With the set-up allowed, a run starts with the set-up dialog, which may change the
    // destination, output file, copies, collation and duplex within the permissions.
    void setAllowSetup(bool on) { allowSetup_ = on; }
    bool allowSetup() const { return allowSetup_; }
    void setSetupPermissions(const SetupPermissions& p) { permissions_ = p; }
    const SetupPermissions& setupPermissions() const { return permissions_; }
    // Pages outside first..last are run but not output (0, 0: every page).
    void setPageRange(int first, int last);

    // ---- events
    std::function<void(ReportSystem&)> onBeforePrint;
    std::function<void(ReportSystem&)> onPrint;
    std::function<bool(ReportSystem&)> onPrintPage;
    std::function<void(ReportSystem&)> onNewPage;
    std::function<void(ReportSystem&)> onPrintHeader;
    std::function<void(ReportSystem&)> onPrintFooter;
    std::function<void(ReportSystem&)> onAfterPrint;

    // ---- the run
    // Runs the report to its destination; false when it was aborted or could not start. A
    // destination that cannot be opened is reported in an error box, and the printer stays
    // ready for the next run.
    bool execute();
    bool running() const { return running_; }
    bool aborted() const { return aborted_; }
    // True when the last run ended before any event in its set-up dialog's Cancel, or in No to
    // replacing its file.
    bool cancelled() const { return cancelled_; }
    // Ends the run at the next page break, or after its last page (the status window's
    // Cancel does this; window messages run at each of those points). Between the runs of a
    // series it aborts the next run.
    void abort();
    // Why the last run could not start, empty when it did.
    QString failure() const { return failure_; }
    // A print into a file that is there replaces it only after the user has said Yes to the
    // desktop's question (with the file's drive path); No ends the run before it starts, as
    // cancelled. Each run asks for itself, a series once, at its first run (after No it prints
    // nothing more). A report that has work to do before its first run asks here first, and the
    // run that follows (or the series begun next) does not ask again. False when the user
    // answered No.
    bool confirmOutput();
    int currentPage() const { return page_; }
    // The pages of the running report so far, or of the last run when it is over.
    int pageCount() const { return pageCount_; }
    StatusWindow* statusWindow() const { return status_.get(); }

    // ---- a series of runs
    // A report that prints as a series of runs (one run per image) holds a Series from before
    // its first run until after its last. Through a series one status window stays up (shown
    // when the series begins), and its Cancel, pressed between two runs, aborts the next run
    // before it prints anything. A series printed to a file writes every page it prints into
    // that one file: a run's pages go into the file once the run has ended unaborted, so an
    // aborted run leaves nothing there, and the file is closed when the series ends.
    class Series {
    public:
        explicit Series(ReportSystem& report);
        ~Series();
        Series(const Series&) = delete;
        Series& operator=(const Series&) = delete;

    private:
        ReportSystem& report_;
    };
    bool inSeries() const { return series_ != nullptr; }
    void newPage();
    // True while the current page is outside the page range: drawing is dropped.
    bool outputSuppressed() const;
    // The painter of the page being drawn (the device context), in device pixels; nullptr
    // where there is none and while output is suppressed.
    QPainter* deviceContext() const;

    // ---- page measurements in report units, of the running report's orientation
    double pageWidth() const { return measure(&PageMetrics::physicalWidth); }
    double pageHeight() const { return measure(&PageMetrics::physicalHeight); }
    double offsetX() const { return measure(&PageMetrics::offsetX); }
    double offsetY() const { return measure(&PageMetrics::offsetY); }
    double printableWidth() const { return measure(&PageMetrics::printableWidth); }
    double printableHeight() const { return measure(&PageMetrics::printableHeight); }
    // Report units to device pixels (from the physical page's top-left corner).
    double xToDevice(double x) const;
    double yToDevice(double y) const;
    int xDevice(double x) const { return qRound(xToDevice(x)); }
    int yDevice(double y) const { return qRound(yToDevice(y)); }

    // ---- font
    void setFont(const QString& name, double pointSize);
    void setFontName(const QString& name) { font_.family = name; }
    void setFontSize(double pointSize) { font_.pointSize = pointSize; }
    void setBold(bool on) { font_.bold = on; }
    void setItalic(bool on) { font_.italic = on; }
    void setUnderline(bool on) { font_.underline = on; }
    void setStrikeOut(bool on) { font_.strikeOut = on; }
    void setFontColor(const QColor& c) { font_.color = c; }
    void setFontRotation(double degrees) { font_.rotation = degrees; }
    const TextStyle& font() const { return font_; }
    void setTextStyle(const TextStyle& s) { font_ = s; }
    double textWidth(const QString& text) const;
    // One line of the current font: ascent, descent and leading.
    double fontHeight() const;
    double fontAscent() const;

    // ---- position and lines
    double currentX() const { return x_; }
    double currentY() const { return y_; }
    void setCurrentX(double x) { x_ = x; }
    void setCurrentY(double y) { y_ = y; }
    void gotoXY(double x, double y);
    double lineHeight() const;
    // Line n has its baseline at the top margin plus n line heights.
    int lineNumber() const;
    void gotoLine(int n);
    // Back to the left margin, one line down.
    void newLine();
    // The left margin of line 1; where every page starts.
    void home();

    // ---- text
    void printXY(double x, double y, const QString& text);
    void printAt(double x, double y, const QString& text, Align align);
    // At the cursor; the cursor moves to the end of the text.
    void print(const QString& text);
    void println(const QString& text);
    // On the cursor's line, starting at, centred on or ending at x.
    void printLeft(const QString& text, double x);
    void printCenter(const QString& text, double x);
    void printRight(const QString& text, double x);
    // Up to maxLines lines of the memo (0: all that are left) from the cursor's line down,
    // each between the memo's edges by its justification; the cursor ends on the line after.
    void printMemo(MemoBuffer& memo, int maxLines = 0);

    // ---- lines, shapes, pictures
    void setPen(const QColor& color, double width = 0.0, Qt::PenStyle style = Qt::SolidLine);
    const PenStyle& pen() const { return pen_; }
    void setBrush(const QColor& color, Qt::BrushStyle style = Qt::SolidPattern);
    const BrushStyle& brush() const { return brush_; }
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void drawLine(double x1, double y1, double x2, double y2);
    // Outlined with the pen and filled with the brush.
    void rectangle(double x1, double y1, double x2, double y2);
    void stretchDraw(double x1, double y1, double x2, double y2, const QImage& image);
    // A Windows bitmap in memory; throws InvalidGraphic when the bytes hold none.
    void stretchDrawBitmap(double x1, double y1, double x2, double y2, const QByteArray& bmp);

private:
    struct Run;
    struct SeriesOutput;
    void beginSeries();
    void endSeries();
    void showStatusWindow();
    // Whether the run's pages go to a file: the File destination, or a printer that prints
    // to a file.
    bool printsToFile(const PrinterDevice& device) const;
    // The file the run would write (a host path), empty when it prints on paper or previews.
    QString fileOfRun(const PrinterDevice& device) const;
    // Puts the pages the run recorded into the series' file, opening it with the first, once
    // per copy.
    bool commitToSeries(PrinterDevice& device, const JobSettings& job);
    // Writes the pages the run recorded into its file once per copy.
    bool writeCopies(PrinterDevice& device, const JobSettings& job);
    void startPage();
    void finishPage();
    void checkAbort();
    void updateStatus();
    void drawTextAt(double x, double y, const QString& text, Align align);
    void runEvents();
    bool openOutput(PrinterDevice& device, const JobSettings& job);
    // Opens the printer's job or the PDF file, its first page laid out as `first`.
    bool openPages(Run& run, PrinterDevice& device, const JobSettings& job,
                   const PageMetrics& first);
    // Ends the job or closes the file; discarded, what was printed is thrown away.
    void closePages(Run& run, bool discard, const QString& file);
    bool runSetup();
    void closeOutput(bool discard);
    PageMetrics activeMetrics() const;
    double measure(int PageMetrics::*field) const;
    double unitsPerInch() const { return units_ == Units::Inches ? 1.0 : 2.54; }
    double toUnits(int pixels, int dpi) const;
    // The current font measured at the page's resolution; unitsPerPixel gets a pixel's size.
    QFontMetricsF fontMetrics(double* unitsPerPixel) const;
    Canvas* canvas() const;

    QString title_ = QStringLiteral("Report");
    QString statusFormat_ = QStringLiteral("Printing page %p");
    bool showStatus_ = true;
    Units units_ = Units::Centimetres;
    Orientation orientation_ = Orientation::Portrait;
    int copies_ = 1;
    bool collate_ = false;
    bool duplex_ = false;
    QPageSize paperSize_;
    Destination destination_ = Destination::Printer;
    QString outputFile_;
    QSize previewSize_{800, 600};
    QWidget* parent_ = nullptr;
    LineHeightMethod lineHeightMethod_ = LineHeightMethod::Font;
    double linesPerInch_ = 6.0;
    double marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
    int firstPage_ = 0, lastPage_ = 0;

    bool running_ = false;
    bool aborted_ = false;
    // Cancel pressed between two runs of a series: the next run is aborted.
    bool abortPending_ = false;
    std::unique_ptr<SeriesOutput> series_;
    bool cancelled_ = false;
    // The file the user agreed to replace before the run (or series) that comes next.
    QString confirmedFile_;
    bool allowSetup_ = false;
    SetupPermissions permissions_;
    bool pageOpen_ = false;
    QString failure_;
    int page_ = 0;
    int pageCount_ = 0;
    PageMetrics metrics_;
    std::unique_ptr<Run> run_;
    std::unique_ptr<StatusWindow> status_;

    TextStyle font_;
    PenStyle pen_;
    BrushStyle brush_;
    double x_ = 0, y_ = 0;
    double penX_ = 0, penY_ = 0;
};

// Output seam: while a canvas is set, every run draws its pages on it whatever its
// destination says (nullptr goes back to the destinations).
void setOutputRedirect(Canvas* canvas);

} // namespace qv::report
