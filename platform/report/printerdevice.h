#pragma once
// The selected printer and its device mode: page metrics in device pixels, orientation,
// copies, collation, duplex and paper size. The report engine reads every measurement
// through this interface, so tests can put a printer of fixed metrics in its place.

#include <QPageSize>
#include <QString>
#include <functional>
#include <memory>

class QPageLayout;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace qv::report {

enum class Orientation { Portrait = 0, Landscape = 1 };

Orientation otherOrientation(Orientation o);

// The device capabilities of one orientation, as the printer driver reports them: the
// physical page, the printable area's offset from its top-left corner and size, all in
// device pixels, and the resolution in pixels per inch.
struct PageMetrics {
    int physicalWidth = 0;
    int physicalHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    int printableWidth = 0;
    int printableHeight = 0;
    int dpiX = 600;
    int dpiY = 600;

    // The same page turned a quarter: widths and heights, and the two offsets, trade places.
    PageMetrics turned() const;
    // One of the measurements in inches, in extended precision: widths and offsetX by dpiX,
    // heights and offsetY by dpiY.
    long double inches(int PageMetrics::*field) const;
    bool operator==(const PageMetrics&) const = default;
};

// What a print job asks of its device when it starts.
struct JobSettings {
    QString title;
    int copies = 1;
    bool collate = false;
    bool duplex = false;
    // The paper the pages were laid out on; invalid for the printer's own.
    QPageSize paperSize;
};

class PrinterDevice {
public:
    virtual ~PrinterDevice();

    virtual QString deviceName() const = 0;
    // The metrics of the device's current orientation.
    virtual PageMetrics metrics() const = 0;
    virtual Orientation orientation() const = 0;
    virtual void setOrientation(Orientation o) = 0;
    virtual int copies() const = 0;
    virtual void setCopies(int n) = 0;
    virtual int maximumCopies() const = 0;
    virtual bool collate() const = 0;
    virtual void setCollate(bool on) = 0;
    virtual bool supportsDuplex() const = 0;
    virtual bool supportsCollation() const = 0;
    virtual QPageSize paperSize() const = 0;
    virtual void setPaperSize(const QPageSize& size) = 0;

    // Starts a job on the device and hands back the device to paint on, or nullptr when the
    // device cannot print. A job ends with endJob, after the painter has ended; abortJob,
    // called before that while the painter is still active, throws away what was sent.
    virtual QPagedPaintDevice* beginJob(const JobSettings& job) = 0;
    virtual void endJob() = 0;
    virtual void abortJob() = 0;
    // Lays out the job's next page as `page` measures, before the page begins: a job's pages
    // may be turned one by one (a series of runs printed into one file). The default does
    // nothing, for a device whose pages follow its own orientation, which each run sets.
    virtual void layoutNextPage(QPagedPaintDevice* target, const PageMetrics& page);
    // The file a job writes in place of paper, empty when it goes to a printer.
    virtual QString outputFile() const = 0;

    // Starts a job and begins `painter` on it. When the device cannot print or the painter
    // cannot begin, the job is ended at once, the device stays ready for the next one, the
    // words for the user go into *failure and nullptr comes back.
    QPagedPaintDevice* beginPainting(const JobSettings& job, QPainter& painter, QString* failure);

    // Page measurements in centimetres of the current orientation, computed in extended
    // precision as the reports expect them.
    double PageWidthCm() const { return cm(&PageMetrics::physicalWidth); }
    double PageHeightCm() const { return cm(&PageMetrics::physicalHeight); }
    double PageOffsetXCm() const { return cm(&PageMetrics::offsetX); }
    double PageOffsetYCm() const { return cm(&PageMetrics::offsetY); }
    double PrintableWidthCm() const { return cm(&PageMetrics::printableWidth); }
    double PrintableHeightCm() const { return cm(&PageMetrics::printableHeight); }
    int DeviceOrientation() const { return static_cast<int>(orientation()); }
    void SetDeviceOrientation(int o);
    int DeviceCopies() const { return copies(); }
    void SetDeviceCopies(int n) { setCopies(n); }
    int MaxCopies() const { return maximumCopies(); }
    bool DeviceCollate() const { return collate(); }
    void SetDeviceCollate(bool on) { setCollate(on); }

private:
    double cm(int PageMetrics::*field) const {
        return static_cast<double>(metrics().inches(field) * 2.54L);
    }
};

// A printer whose metrics are given: the stand-in for a real printer in tests and for
// printing to a file. Landscape metrics default to the portrait page turned a quarter; a
// driver that reports its orientation the other way round is made with both sets given.
class FixedPrinter : public PrinterDevice {
public:
    explicit FixedPrinter(const PageMetrics& portrait, QString name = QStringLiteral("Fixed"));
    FixedPrinter(const PageMetrics& portrait, const PageMetrics& landscape, QString name);
    ~FixedPrinter() override;

    // An A4 page at 600 dpi with a 0.42 cm unprintable strip on every side.
    static PageMetrics a4();

    QString deviceName() const override { return name_; }
    PageMetrics metrics() const override;
    Orientation orientation() const override { return orientation_; }
    void setOrientation(Orientation o) override { orientation_ = o; }
    int copies() const override { return copies_; }
    void setCopies(int n) override { copies_ = n; }
    int maximumCopies() const override { return maxCopies_; }
    bool collate() const override { return collate_; }
    void setCollate(bool on) override { collate_ = on; }
    bool supportsDuplex() const override { return duplex_; }
    bool supportsCollation() const override { return collation_; }
    QPageSize paperSize() const override { return paper_; }
    void setPaperSize(const QPageSize& size) override;

    // A job on a fixed printer writes a PDF file when one is named, else it cannot print.
    void setOutputFile(const QString& path) { outputFile_ = path; }
    QString outputFile() const override { return outputFile_; }
    JobSettings lastJob() const { return lastJob_; }
    int jobsStarted() const { return jobsStarted_; }
    bool lastJobAborted() const { return lastJobAborted_; }
    QPagedPaintDevice* beginJob(const JobSettings& job) override;
    void endJob() override;
    void abortJob() override;
    void layoutNextPage(QPagedPaintDevice* target, const PageMetrics& page) override;

    void setMaximumCopies(int n) { maxCopies_ = n; }
    void setCapabilities(bool duplex, bool collation) {
        duplex_ = duplex;
        collation_ = collation;
    }

private:
    PageMetrics portrait_;
    PageMetrics landscape_;
    QPageSize paper_;
    // The paper the printer was made with, given back exactly when it is chosen again.
    PageMetrics givenPortrait_;
    PageMetrics givenLandscape_;
    QPageSize givenPaper_;
    QString name_;
    Orientation orientation_ = Orientation::Portrait;
    int copies_ = 1;
    int maxCopies_ = 99;
    bool collate_ = false;
    bool duplex_ = true;
    bool collation_ = true;
    QString outputFile_;
    JobSettings lastJob_;
    int jobsStarted_ = 0;
    bool lastJobAborted_ = false;
    std::unique_ptr<QPagedPaintDevice> writer_;
};

// The system's printer, through QPrinter: metrics from its page layout and minimum margins.
// Printing to a PDF file it is named as the printer set-up names it (qv::ui::printToFileName),
// and every job writes the file chosen; a machine without a printer prints to the set-up's
// default file (qv::ui::defaultPrintFile) until the user chooses another. A report that prints
// as a series of runs puts them all in that file (ReportSystem::Series).
class QtPrinterDevice : public PrinterDevice {
public:
    QtPrinterDevice();
    ~QtPrinterDevice() override;

    QPrinter* printer() const { return printer_.get(); }

    QString deviceName() const override;
    PageMetrics metrics() const override;
    Orientation orientation() const override;
    void setOrientation(Orientation o) override;
    int copies() const override;
    void setCopies(int n) override;
    int maximumCopies() const override { return 999; }
    bool collate() const override;
    void setCollate(bool on) override;
    bool supportsDuplex() const override;
    bool supportsCollation() const override;
    QPageSize paperSize() const override;
    void setPaperSize(const QPageSize& size) override;
    QPagedPaintDevice* beginJob(const JobSettings& job) override;
    void endJob() override;
    void abortJob() override;
    // The printer's file, a host path; empty when it prints on paper.
    QString outputFile() const override;

private:
    // A QPrinter whose painter failed to begin stays active and refuses every later job and
    // setting; a fresh one with the same settings takes its place.
    void renewPrinter();

    std::unique_ptr<QPrinter> printer_;
    // The file of an aborted job, removed when the job ends.
    QString discardedFile_;
};

// Before a print into a file (a host path): true when no file is there, or when the user said
// Yes to replacing it (asked with its drive path).
bool mayPrintInto(const QString& hostFile);

// A PDF page measured as `page`: its size exactly, upright, without margins.
QPageLayout pdfPageLayout(const PageMetrics& page);

// The process's printer: a QtPrinterDevice made on first use unless one was installed.
PrinterDevice& currentPrinter();
// Puts a printer in place of the current one (nullptr goes back to the system's printer).
void setCurrentPrinter(std::shared_ptr<PrinterDevice> device);

// The printer set-up dialog. The default shows the ui layer's printer dialog
// (qv::ui::printerSetupDialog) for the system's printer and nothing for other devices;
// tests and callers can put their own function in its place. True when the user accepted.
using PrinterSetupFunction = std::function<bool(PrinterDevice&, QWidget* parent)>;
void setPrinterSetupFunction(PrinterSetupFunction fn);
bool runPrinterSetup(QWidget* parent = nullptr);

} // namespace qv::report
