// Opening a large photograph, as a whole process: from its start, the kit loaded as the program
// loads it, the kit's calls and the first paint of a 1280 by 1024 view. Against it, in the same
// run, one full `djpeg` decode of the same file, also from its process's start. The roads and
// djpeg take turns at going first, and their medians are compared: target at most 1.5 times
// djpeg, with a road's peak memory at most 1.25 x 4 bytes a pixel + 100 MB.
//
// The roads:
//   view, edit         the viewer (page count, information, load, the display rectangle at 100%;
//                      in edit mode also the copy kept for undoing edits) and the first paint of
//                      the picture in its scroll box, on a sequential JPEG;
//   thumbnail + fit    a progressive JPEG loaded, its 128-pixel thumbnail made, and the first
//                      paint of the picture fitted into the view;
//   thumbnail + 100%   the same, the first paint at 100% in the scroll box.
// The progressive roads run on a camera's kind of progressive file (4:2:0), on a progressive
// file of the sequential one's 4:4:4, and on a "bomb": a small progressive file that claims
// a side of --bomb pixels (its data ends after a few thousand bytes).
//
//   bench_viewer [--rounds N] [--sizes 20,50] [--bomb 14000] [--dir D]
//
// The pictures (20 and 50 megapixels by default) are made once in the directory from a wallpaper
// of the desktop, upscaled by ImageMagick (a drawn picture where no wallpaper is installed).
#include "bench/kit/jpegbench.h"
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "core/modgear.h"
#include "platform/win/drivemap.h"
#include "support/peakmemory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int ViewWidth = 1280;
constexpr int ViewHeight = 1024;

// ---------------------------------------------------------------------------------------------
// A road, in a process of its own.

enum class Road { View, Edit, ThumbnailFit, ThumbnailFull };

const char* argumentOf(Road road) {
    switch (road) {
    case Road::View:
        return "view";
    case Road::Edit:
        return "edit";
    case Road::ThumbnailFit:
        return "thumbnail-fit";
    case Road::ThumbnailFull:
        return "thumbnail-full";
    }
    return "";
}

// The paint box: the picture in its display rectangle, drawn by the kit in its paint event.
class PaintBox : public QWidget {
public:
    explicit PaintBox(HIGEAR image) : image_(image) {}
    bool painted = false;
    bool failed = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        failed = failed || gear::IG_display_image(image_, &painter) != 0;
        painted = true;
    }

private:
    HIGEAR image_;
};

// The 128-pixel thumbnail the catalogue stores, made and let go.
bool thumbnail(HIGEAR image, AT_INT width, AT_INT height) {
    const AT_INT w = width >= height ? 128 : std::max(1, int(std::lround(128.0 * width / height)));
    const AT_INT h = width >= height ? std::max(1, int(std::lround(128.0 * height / width))) : 128;
    HIGEAR made = 0;
    if (gear::IG_IP_thumbnail_create(image, &made, w, h, 0) != 0)
        return false;
    gear::IG_image_delete(made);
    return true;
}

// Prints "painted <ns since the parent's start> <peak MB>" after the first paint; the exit
// status says whether every kit call worked.
int runRoad(const QString& file, Road road, qint64 startNs) {
    if (!LoadImageGear())
        return 3;
    // The viewer names its file by a drive path.
    qv::win::setDriveRoot(QLatin1Char('D'), QFileInfo(file).absolutePath());
    const QByteArray path = (QStringLiteral("D:\\") + QFileInfo(file).fileName()).toLocal8Bit();
    AT_INT pages = 0;
    AT_MODE fileType = 0, compression = 0;
    AT_INFO_RECORD info{};
    HIGEAR image = 0, undo = 0;
    if (gear::IG_page_count_get(path.constData(), &pages) != 0 ||
        gear::IG_info_get(path.constData(), &fileType, &compression, &info) != 0 ||
        gear::IG_load_file(path.constData(), &image) != 0)
        return 4;
    AT_INT width = 0, height = 0, bits = 0;
    gear::IG_image_dimensions_get(image, &width, &height, &bits);
    const bool thumbnailFirst = road == Road::ThumbnailFit || road == Road::ThumbnailFull;
    if (thumbnailFirst && !thumbnail(image, width, height))
        return 8;
    QSize shown(width, height);
    if (road == Road::ThumbnailFit)
        shown = shown.scaled(ViewWidth, ViewHeight, Qt::KeepAspectRatio);
    const AT_RECT rect{0, 0, shown.width(), shown.height()};
    if (gear::IG_device_rect_set(image, &rect) != 0)
        return 5;
    if (road == Road::Edit && gear::IG_image_duplicate(image, &undo) != 0)
        return 6;
    QScrollArea box;
    box.setFrameShape(QFrame::NoFrame);
    box.resize(ViewWidth, ViewHeight);
    auto* paintBox = new PaintBox(image);
    paintBox->setGeometry(rect.left, rect.top, rect.right, rect.bottom);
    box.setWidget(paintBox);
    box.show();
    paintBox->repaint();
    while (!paintBox->painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 paintedNs = kitbench::monotonicNs();
    std::printf("painted %lld %.1f\n", qlonglong(paintedNs - startNs), qvtest::peakMemoryMb());
    std::fflush(stdout);
    return paintBox->failed ? 7 : 0;
}

// ---------------------------------------------------------------------------------------------
// The parent: the pictures, the roads and djpeg in turn, the medians.

// A small progressive file whose frame claims side x side pixels, made once.
QString bomb(const QString& dir, int side) {
    const QString path = QDir(dir).filePath(QStringLiteral("bomb%1.jpg").arg(side));
    QImage noise(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            noise.scanLine(y)[x] = uchar((x * 131 + y * 71 + x * y) % 251);
    const QString ppm = QDir(dir).filePath(QStringLiteral("noise.ppm"));
    QProcess cjpeg;
    if (!noise.save(ppm))
        return QString();
    cjpeg.start(QStringLiteral("cjpeg"),
                {QStringLiteral("-progressive"), QStringLiteral("-outfile"), path, ppm});
    if (!cjpeg.waitForFinished(60000) || cjpeg.exitCode() != 0)
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return QString();
    QByteArray bytes = file.readAll();
    const qsizetype frame = bytes.indexOf("\xff\xc2");
    if (frame < 0)
        return QString();
    for (int at : {5, 7}) {
        bytes[frame + at] = char(side >> 8);
        bytes[frame + at + 1] = char(side & 0xff);
    }
    file.seek(0);
    file.write(bytes);
    return path;
}

// The roads on one file against djpeg, in turn; prints the medians. False when a run failed.
bool measure(const QString& what, const QString& file, const std::vector<Road>& roads, int rounds) {
    const QSize size = QImageReader(file).size();
    if (file.isEmpty() || size.isEmpty()) {
        std::fprintf(stderr, "cannot make the picture: %s\n", qPrintable(what));
        return false;
    }
    const QString program = QCoreApplication::applicationFilePath();
    std::vector<double> djpeg;
    std::vector<std::vector<double>> times(roads.size()), peaks(roads.size());
    std::vector<std::function<bool()>> passes{[&] {
        djpeg.push_back(kitbench::runDjpeg(file));
        return djpeg.back() >= 0;
    }};
    for (size_t r = 0; r < roads.size(); ++r)
        passes.push_back([&, r] {
            const kitbench::Figures f =
                kitbench::runRoad(program, {QStringLiteral("--road"), file,
                                            QString::fromLatin1(argumentOf(roads[r]))});
            times[r].push_back(f.ms);
            peaks[r].push_back(f.peakMb);
            return f.ms >= 0;
        });
    const bool ok = bench::takeTurns(rounds, passes);
    const double pixels = double(size.width()) * size.height();
    const double memoryGoal = 1.25 * 4 * pixels / 1048576.0 + 100;
    const double d = bench::median(djpeg);
    std::printf("%s, %d x %d (%.1f megapixels, %.1f MB file), medians of %d rounds:\n",
                qPrintable(what), size.width(), size.height(), pixels / 1e6,
                QFileInfo(file).size() / 1048576.0, rounds);
    std::printf("  djpeg, one full decode:                 %8.1f ms\n", d);
    for (size_t r = 0; r < roads.size(); ++r) {
        const double t = bench::median(times[r]), peak = bench::median(peaks[r]);
        std::printf("  %-16s start to first paint: %8.1f ms = %.2f x djpeg (target: at most "
                    "1.5); peak memory %.1f MB (target: at most %.1f MB)\n",
                    argumentOf(roads[r]), t, t / d, peak, memoryGoal);
    }
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && qstrcmp(argv[1], "--road") == 0) {
        bench::Program program(argc, argv);
        const QByteArray road = argv[3];
        for (Road r : {Road::View, Road::Edit, Road::ThumbnailFit, Road::ThumbnailFull})
            if (road == argumentOf(r))
                return runRoad(QString::fromLocal8Bit(argv[2]), r,
                               QByteArray(argv[4]).toLongLong());
        return 2;
    }
    bench::Program program(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int rounds = 7;
    int bombSide = 14000;
    QList<double> sizes{20, 50};
    QString dir = program.home() + QStringLiteral("/pictures");
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString& s : args[i + 1].split(QLatin1Char(',')))
                sizes << std::clamp(s.toDouble(), 0.1, 150.0);
        } else if (args[i] == QLatin1String("--bomb"))
            bombSide = std::clamp(args[i + 1].toInt(), 64, 14142);
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    QDir().mkpath(dir);
    const std::vector<Road> progressiveRoads{Road::ThumbnailFit, Road::ThumbnailFull};
    bool ok = true;
    for (double megapixels : sizes) {
        const QString mp = QString::number(megapixels);
        ok = measure(QStringLiteral("Sequential %1 MP").arg(mp), kitbench::picture(dir, megapixels),
                     {Road::View, Road::Edit}, rounds) &&
             ok;
        // A camera's kind of progressive file, and one with colour at full resolution.
        const struct {
            const char* kind;
            const char* sampling;
            const char* tag;
        } progressive[] = {{"4:2:0", "2x2", "progressive420-"},
                           {"4:4:4", "1x1", "progressive444-"}};
        for (const auto& p : progressive) {
            const QString file = kitbench::picture(
                dir, megapixels,
                {QStringLiteral("-sampling-factor"), QString::fromLatin1(p.sampling),
                 QStringLiteral("-interlace"), QStringLiteral("JPEG")},
                QString::fromLatin1(p.tag));
            ok = measure(QStringLiteral("Progressive %1 MP, %2").arg(mp, QLatin1String(p.kind)),
                         file, progressiveRoads, rounds) &&
                 ok;
        }
    }
    ok = measure(QStringLiteral("Progressive bomb"), bomb(dir, bombSide), progressiveRoads,
                 rounds) &&
         ok;
    return program.exitStatus(ok);
}
