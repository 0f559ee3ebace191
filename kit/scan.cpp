// Scanning over SANE. The sources are SANE's devices (scanners, and cameras through SANE's
// camera backends). A scan runs on a worker thread that makes every SANE call, from sane_init
// to sane_exit; the caller's message loop polls IG_scan_processTWmessage, which reports the
// end of the scan and then writes the pages as one file of the requested save format. A scan
// whose window goes away (its dialog closed or hidden) is cancelled: the worker cancels the
// device at its next read and the pages received are dropped, so no file is written.
#include "kit/kitcore.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <thread>

namespace qvgear {
namespace {

struct SourceEntry {
    QString name;
    QString description;
};

// The devices SANE offers now (an empty list when SANE cannot start).
QList<SourceEntry> listSources() {
    QList<SourceEntry> sources;
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
        return sources;
    const SANE_Device** devices = nullptr;
    if (sane_get_devices(&devices, SANE_TRUE) == SANE_STATUS_GOOD && devices) {
        for (int i = 0; devices[i]; ++i) {
            const SANE_Device* d = devices[i];
            const QString description =
                QStringLiteral("%1 %2 (%3)")
                    .arg(QString::fromLocal8Bit(d->vendor), QString::fromLocal8Bit(d->model),
                         QString::fromLocal8Bit(d->type));
            sources.append({QString::fromLocal8Bit(d->name), description});
        }
    }
    sane_exit();
    return sources;
}

// The source chosen by IG_scan_source_select; empty means the first device.
QString& chosenSource() {
    static QString source;
    return source;
}

// The index of a SANE option by name, or -1.
int findOption(SANE_Handle handle, const char* name) {
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, i);
        if (!option)
            return -1;
        if (option->name && std::strcmp(option->name, name) == 0)
            return i;
    }
}

// Switches the source to its document feeder when it has one; false for a flatbed or a camera.
bool selectFeeder(SANE_Handle handle) {
    const int index = findOption(handle, SANE_NAME_SCAN_SOURCE);
    if (index < 0)
        return false;
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, index);
    if (option->type != SANE_TYPE_STRING ||
        option->constraint_type != SANE_CONSTRAINT_STRING_LIST ||
        !SANE_OPTION_IS_SETTABLE(option->cap))
        return false;
    for (const SANE_String_Const* entry = option->constraint.string_list; entry && *entry;
         ++entry) {
        const QString text = QString::fromLocal8Bit(*entry);
        if (text.contains(QStringLiteral("ADF"), Qt::CaseInsensitive) ||
            text.contains(QStringLiteral("Feeder"), Qt::CaseInsensitive)) {
            QByteArray value(*entry);
            value.resize(qMax<qsizetype>(value.size() + 1, option->size));
            return sane_control_option(handle, index, SANE_ACTION_SET_VALUE, value.data(),
                                       nullptr) == SANE_STATUS_GOOD;
        }
    }
    return false;
}

// The scan resolution in dots per inch, or 0 when the source does not say.
double resolutionOf(SANE_Handle handle) {
    const int index = findOption(handle, SANE_NAME_SCAN_RESOLUTION);
    if (index < 0)
        return 0;
    const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, index);
    if (option->size < int(sizeof(SANE_Word)))
        return 0;
    SANE_Word value = 0;
    if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, &value, nullptr) !=
        SANE_STATUS_GOOD)
        return 0;
    if (option->type == SANE_TYPE_FIXED)
        return SANE_UNFIX(value);
    return option->type == SANE_TYPE_INT ? double(value) : 0;
}

// One 8-bit sample of a frame's pixel at sample index i (16-bit samples keep their high byte).
inline int sample(const QByteArray& data, int depth, qsizetype lineStart, int i) {
    if (depth == 16) {
        uint16_t v = 0;
        std::memcpy(&v, data.constData() + lineStart + qsizetype(i) * 2, 2);
        return v >> 8;
    }
    if (depth == 1)
        return (uchar(data[lineStart + i / 8]) >> (7 - i % 8)) & 1 ? 255 : 0;
    return uchar(data[lineStart + i]);
}

struct Frame {
    SANE_Parameters parameters{};
    QByteArray data;
};

// The raster of one page made of its frames, and its depth for the kit.
QImage rasterOfPage(const QList<Frame>& frames, double dpi, int& bitsPerPixel) {
    const SANE_Parameters& first = frames.front().parameters;
    const int width = first.pixels_per_line;
    const int bytesPerLine = first.bytes_per_line;
    const int lines = first.lines > 0
                          ? first.lines
                          : int(bytesPerLine > 0 ? frames.front().data.size() / bytesPerLine : 0);
    if (width <= 0 || lines <= 0)
        return QImage();
    QImage raster;
    if (first.format == SANE_FRAME_GRAY && first.depth == 1) {
        // SANE's line art marks black with a set bit.
        raster = QImage(width, lines, QImage::Format_Mono);
        raster.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        for (int y = 0; y < lines; ++y)
            std::memcpy(raster.scanLine(y),
                        frames.front().data.constData() + qsizetype(y) * bytesPerLine,
                        size_t((width + 7) / 8));
        bitsPerPixel = 1;
    } else if (first.format == SANE_FRAME_GRAY) {
        raster = QImage(width, lines, QImage::Format_Indexed8);
        raster.setColorTable(grayTable());
        for (int y = 0; y < lines; ++y) {
            uchar* line = raster.scanLine(y);
            for (int x = 0; x < width; ++x)
                line[x] =
                    uchar(sample(frames.front().data, first.depth, qsizetype(y) * bytesPerLine, x));
        }
        bitsPerPixel = 8;
    } else {
        raster = QImage(width, lines, QImage::Format_RGB888);
        raster.fill(Qt::black);
        for (const Frame& frame : frames) {
            const SANE_Parameters& p = frame.parameters;
            const int channel = p.format == SANE_FRAME_RED     ? 0
                                : p.format == SANE_FRAME_GREEN ? 1
                                : p.format == SANE_FRAME_BLUE  ? 2
                                                               : -1;
            const int rows =
                qMin(lines, int(p.bytes_per_line > 0 ? frame.data.size() / p.bytes_per_line : 0));
            for (int y = 0; y < rows; ++y) {
                uchar* line = raster.scanLine(y);
                const qsizetype start = qsizetype(y) * p.bytes_per_line;
                for (int x = 0; x < qMin(width, p.pixels_per_line); ++x) {
                    if (channel < 0) {
                        for (int c = 0; c < 3; ++c)
                            line[x * 3 + c] = uchar(sample(frame.data, p.depth, start, x * 3 + c));
                    } else {
                        line[x * 3 + channel] = uchar(sample(frame.data, p.depth, start, x));
                    }
                }
            }
        }
        bitsPerPixel = 24;
    }
    setResolution(raster, dpi, dpi);
    return raster;
}

// A scan in progress. The worker fills the pages and the failure text; the caller's thread
// reads them only once `finished` is set.
struct ScanJob {
    QString source;
    int pagesWanted = 1; // 0: every page of the feeder
    QByteArray path;
    AT_MODE saveFormat = IG_FORMAT_TIFF;
    std::thread worker;
    std::atomic<bool> finished{false};
    // Set on the window's thread when the scan's window goes; the worker stops at its next read.
    std::atomic<bool> cancelled{false};
    QList<QImage> pages;
    QList<int> depths;
    QString failure;
    // Watches the scan's window on the window's thread.
    std::unique_ptr<QObject> windowWatch;

    ~ScanJob() {
        if (worker.joinable())
            worker.join();
    }
    void run();
    // Reads one page's frames; false when the page did not come whole (status says why).
    bool readPage(SANE_Handle handle, QList<Frame>& frames, SANE_Status& status);
};

// Cancels the scan when its window is hidden for good (closed, or its dialog ended) or
// destroyed. A minimised window stays visible to Qt and goes on scanning.
class WindowWatch : public QObject {
public:
    WindowWatch(QWidget* window, ScanJob* job) : window_(window), job_(job) {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this] { job_->cancelled = true; });
    }
    ~WindowWatch() override {
        if (window_)
            window_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && window_ && !window_->isVisible())
            job_->cancelled = true;
        return false;
    }

private:
    QPointer<QWidget> window_;
    ScanJob* job_;
};

bool ScanJob::readPage(SANE_Handle handle, QList<Frame>& frames, SANE_Status& status) {
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        if (cancelled)
            return false;
        status = sane_start(handle);
        if (status != SANE_STATUS_GOOD)
            return false;
        Frame frame;
        if (sane_get_parameters(handle, &frame.parameters) != SANE_STATUS_GOOD) {
            status = SANE_STATUS_IO_ERROR;
            return false;
        }
        // A started device is cancelled only once it has answered a read. SANE's backends
        // run their reader threads through sanei_thread, whose threads sane_cancel ends at
        // any instruction (asynchronous cancellation): one ended while it is still setting
        // up, inside the allocator, never finishes, and sane_cancel then waits for it for
        // ever. Once a block has come the reader is past its setting up. The wait is at most
        // one block, the same as for a cancel given while a read is under way.
        SANE_Int length = 0;
        bool answered = false;
        while ((!answered || !cancelled) &&
               (status = sane_read(handle, reinterpret_cast<SANE_Byte*>(buffer.data()),
                                   SANE_Int(buffer.size()), &length)) == SANE_STATUS_GOOD) {
            answered = true;
            frame.data.append(buffer.constData(), length);
        }
        if (cancelled || status != SANE_STATUS_EOF)
            return false;
        status = SANE_STATUS_GOOD;
        const bool last = frame.parameters.last_frame;
        frames.append(std::move(frame));
        if (last)
            return true;
    }
}

void ScanJob::run() {
    SANE_Int version = 0;
    if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) {
        failure = QStringLiteral("SANE cannot start");
        finished = true;
        return;
    }
    SANE_Handle handle = nullptr;
    SANE_Status status = sane_open(source.toLocal8Bit().constData(), &handle);
    if (status != SANE_STATUS_GOOD) {
        failure = QStringLiteral("cannot open %1: %2")
                      .arg(source, QString::fromLocal8Bit(sane_strstatus(status)));
        sane_exit();
        finished = true;
        return;
    }
    const bool feeder = pagesWanted != 1 && selectFeeder(handle);
    const double dpi = resolutionOf(handle);
    // Without a feeder there is one page to take; a runaway feeder stops at a sane limit.
    const int limit = !feeder ? 1 : pagesWanted > 0 ? pagesWanted : 10000;
    while (pages.size() < limit) {
        QList<Frame> frames;
        if (!readPage(handle, frames, status)) {
            // A cancelled scan keeps nothing and reports nothing, as when the user ends a
            // source's own dialog. An empty feeder after the first page ends the run; anything
            // else is a failure.
            if (cancelled)
                pages.clear();
            else if (!(status == SANE_STATUS_NO_DOCS && !pages.isEmpty()))
                failure = QStringLiteral("scanning from %1 failed: %2")
                              .arg(source, QString::fromLocal8Bit(sane_strstatus(status)));
            break;
        }
        int depth = 24;
        QImage raster = rasterOfPage(frames, dpi, depth);
        if (raster.isNull()) {
            failure = QStringLiteral("scanning from %1 gave an empty page").arg(source);
            break;
        }
        pages.append(std::move(raster));
        depths.append(depth);
    }
    sane_cancel(handle);
    sane_close(handle);
    sane_exit();
    finished = true;
}

std::mutex jobMutex;
std::unique_ptr<ScanJob>& currentJob() {
    static std::unique_ptr<ScanJob> job;
    return job;
}

// Ends a finished scan: the pages become the file, failures go onto the error list.
AT_ERRCOUNT completeScan(std::unique_ptr<ScanJob> job) {
    job->worker.join();
    job->windowWatch.reset();
    if (job->cancelled)
        return 0; // pages the worker had before it saw the cancel are dropped too
    AT_ERRCOUNT errors = 0;
    if (!job->failure.isEmpty())
        errors += fail(IGE_SCAN_FAILED, QStringLiteral("IG_scan_pages: ") + job->failure);
    if (job->pages.isEmpty())
        return errors;
    std::vector<std::unique_ptr<KitImage>> images;
    std::vector<KitImage*> pages;
    for (int i = 0; i < job->pages.size(); ++i) {
        images.push_back(imageFromRaster(job->pages[i], job->depths[i]));
        images.back()->fileType = IG_FORMAT_TIFF;
        pages.push_back(images.back().get());
    }
    return errors + savePages(pages, job->path.constData(), job->saveFormat, "IG_scan_pages");
}

class SourceDialog : public QDialog {
public:
    SourceDialog(const QList<SourceEntry>& sources, QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("ScanSourceDialog"));
        setWindowTitle(QStringLiteral("Select Source"));
        list = new QListWidget(this);
        for (const SourceEntry& s : sources) {
            auto* item = new QListWidgetItem(s.description + QStringLiteral("  ") + s.name, list);
            item->setData(Qt::UserRole, s.name);
            if (s.name == chosenSource())
                list->setCurrentItem(item);
        }
        if (!list->currentItem())
            list->setCurrentRow(0);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Sources:"), this));
        layout->addWidget(list);
        layout->addWidget(buttons);
    }
    QListWidget* list;
};

} // namespace
} // namespace qvgear

using namespace qvgear;

extern "C" {

// Lists the sources in a dialog owned by the window; the chosen one serves the next scans.
AT_ERRCOUNT IG_scan_source_select(void* window){QVGEAR_GUARD({
    {
        std::lock_guard lock(jobMutex);
        if (currentJob())
            return fail(IGE_SCAN_BUSY, QStringLiteral("IG_scan_source_select: a scan is running"));
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return fail(IGE_NOT_AVAILABLE, QStringLiteral("IG_scan_source_select: no windows"));
    const QList<SourceEntry> sources = listSources();
    if (sources.isEmpty())
        return fail(IGE_SCAN_NO_SOURCE,
                    QStringLiteral("IG_scan_source_select: no scanner or camera"));
    SourceDialog dialog(sources, static_cast<QWidget*>(window));
    if (dialog.exec() != QDialog::Accepted || !dialog.list->currentItem())
        return fail(IGE_SCAN_SOURCE_NOT_CHOSEN,
                    QStringLiteral("IG_scan_source_select: no source chosen"));
    chosenSource() = dialog.list->currentItem()->data(Qt::UserRole).toString();
    return 0;
})}

// Starts a scan of one page (pages -1), every page of the feeder (0) or up to that many pages
// into the file. The scan goes on while IG_scan_processTWmessage returns true. Hiding or
// closing the window's top-level window cancels it: no file is written and no error listed.
AT_ERRCOUNT IG_scan_pages(void* window, const char* path, AT_MODE saveFormat,
                          AT_INT pages){QVGEAR_GUARD({
    if (!path || !*path)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_scan_pages: no path"));
    std::lock_guard lock(jobMutex);
    if (currentJob())
        return fail(IGE_SCAN_BUSY, QStringLiteral("IG_scan_pages: a scan is running"));
    QString source = chosenSource();
    const QList<SourceEntry> sources = listSources();
    if (sources.isEmpty())
        return fail(IGE_SCAN_NO_SOURCE, QStringLiteral("IG_scan_pages: no scanner or camera"));
    if (source.isEmpty() || std::none_of(sources.begin(), sources.end(),
                                         [&](const SourceEntry& s) { return s.name == source; }))
        source = sources.front().name;
    auto job = std::make_unique<ScanJob>();
    job->source = source;
    job->pagesWanted = pages < 0 ? 1 : pages;
    job->path = nativePath(path).toLocal8Bit();
    job->saveFormat = saveFormat;
    if (auto* widget = static_cast<QWidget*>(window))
        job->windowWatch = std::make_unique<WindowWatch>(widget->window(), job.get());
    ScanJob* running = job.get();
    currentJob() = std::move(job);
    running->worker = std::thread([running] { running->run(); });
    return 0;
})}

// True while a scan runs; the call that sees it ended writes its file and returns false.
AT_BOOL IG_scan_processTWmessage(void*, void*) {
    try {
        std::unique_ptr<ScanJob> job;
        {
            std::lock_guard lock(jobMutex);
            if (!currentJob())
                return 0;
            if (!currentJob()->finished)
                return 1;
            job = std::move(currentJob());
        }
        completeScan(std::move(job));
    } catch (...) {
        fail(IGE_SCAN_FAILED, QStringLiteral("IG_scan_processTWmessage: the scan failed"));
    }
    return 0;
}

} // extern "C"
