// Opening a large photograph in the viewer, as a whole process: from its start, the kit loaded as
// the program loads it, the viewer's kit calls (page count, information, load, the display
// rectangle at 100%; in edit mode also the copy kept for undoing edits) and the first paint of a
// 1280 by 1024 view of the picture in its scroll box. Against it, in the same run, one full
// `djpeg` decode of the same file, also from its process's start. Both roads are run in turn,
// cold and warm alternating, and their medians compared: target at most 1.5 times djpeg, with
// the viewer's peak memory at most 1.25 x 4 bytes a pixel + 100 MB.
//
//   bench_viewer [--rounds N] [--sizes 20,50] [--dir D]
//
// The pictures (20 and 50 megapixels by default) are made once in the directory from a wallpaper
// of the desktop, upscaled by ImageMagick (a drawn picture where no wallpaper is installed).
#include "bench/kit/largephotos.h"
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "core/modgear.h"
#include "platform/win/drivemap.h"
#include "support/peakmemory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int ViewWidth = 1280;
constexpr int ViewHeight = 1024;

// ---------------------------------------------------------------------------------------------
// The viewer's road, in a process of its own.

// The viewer's paint box: the whole picture at 100%, drawn by the kit in its paint event.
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

// Prints "painted <ns since the parent's start> <peak MB>" after the first paint; the exit
// status says whether every kit call worked.
int viewerRoad(const QString& file, bool edit, qint64 startNs) {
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
    const AT_RECT rect{0, 0, width, height};
    if (gear::IG_device_rect_set(image, &rect) != 0)
        return 5;
    if (edit && gear::IG_image_duplicate(image, &undo) != 0)
        return 6;
    QScrollArea box;
    box.setFrameShape(QFrame::NoFrame);
    box.resize(ViewWidth, ViewHeight);
    auto* paintBox = new PaintBox(image);
    paintBox->setGeometry(0, 0, width, height);
    box.setWidget(paintBox);
    box.show();
    paintBox->repaint();
    while (!paintBox->painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 paintedNs = bench::monotonicNs();
    std::printf("painted %lld %.1f\n", qlonglong(paintedNs - startNs), qvtest::peakMemoryMb());
    std::fflush(stdout);
    return paintBox->failed ? 7 : 0;
}

// ---------------------------------------------------------------------------------------------
// The parent: the pictures, the two roads in turn, the medians.

struct Figures {
    double ms = -1;
    double peakMb = -1;
};

Figures runViewer(const QString& program, const QString& file, bool edit) {
    QProcess child;
    const qint64 start = bench::monotonicNs();
    child.start(program,
                {QStringLiteral("--road"), file,
                 edit ? QStringLiteral("edit") : QStringLiteral("view"), QString::number(start)});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "the viewer's road failed (%d): %s\n", child.exitCode(),
                     child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 3 || words[0] != "painted")
        return {};
    return {words[1].toLongLong() / 1e6, words[2].toDouble()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && qstrcmp(argv[1], "--road") == 0) {
        bench::Program program(argc, argv);
        return viewerRoad(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "edit") == 0,
                          QByteArray(argv[4]).toLongLong());
    }
    bench::Program program(argc, argv);
    const bench::PhotoRun run(QCoreApplication::arguments(),
                              program.home() + QStringLiteral("/pictures"));
    const int rounds = run.rounds;
    const QString dir = run.dir;
    bool ok = true;
    for (double megapixels : run.sizes) {
        QString file;
        QSize size;
        if (!run.photo(megapixels, QStringLiteral("view"), file, size))
            return 1;
        std::vector<double> djpeg, view, edit, viewPeak, editPeak;
        for (int round = 0; round < rounds; ++round) {
            // The first road of a round finds the file as the one before left it: the roads
            // take turns at going first.
            auto viewer = [&] {
                const Figures v = runViewer(QCoreApplication::applicationFilePath(), file, false);
                const Figures e = runViewer(QCoreApplication::applicationFilePath(), file, true);
                ok = ok && v.ms >= 0 && e.ms >= 0;
                view.push_back(v.ms);
                viewPeak.push_back(v.peakMb);
                edit.push_back(e.ms);
                editPeak.push_back(e.peakMb);
            };
            if (round % 2 == 0)
                viewer();
            djpeg.push_back(bench::djpegMillis(file));
            if (round % 2 == 1)
                viewer();
            ok = ok && djpeg.back() >= 0;
        }
        const double pixels = double(size.width()) * size.height();
        const double memoryGoal = 1.25 * 4 * pixels / 1048576.0 + 100;
        const double d = bench::median(djpeg);
        std::printf("%d x %d (%.1f megapixels, %.1f MB file), medians of %d rounds:\n",
                    size.width(), size.height(), pixels / 1e6, QFileInfo(file).size() / 1048576.0,
                    rounds);
        std::printf("  djpeg, one full decode:              %8.1f ms\n", d);
        for (const auto& [name, times, peaks] :
             {std::tuple{"viewer, view mode", &view, &viewPeak},
              std::tuple{"viewer, edit mode", &edit, &editPeak}}) {
            const double t = bench::median(*times), peak = bench::median(*peaks);
            std::printf("  %s, start to first paint: %8.1f ms = %.2f x djpeg (target: at most "
                        "1.5); peak memory %.1f MB (target: at most %.1f MB)\n",
                        name, t, t / d, peak, memoryGoal);
        }
    }
    return program.exitStatus(ok);
}
