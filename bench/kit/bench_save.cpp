// The editor's save road on a large photograph, as a whole process: from its start, the kit
// loaded as the program loads it, the editor's kit calls (page count, information, load, the
// copy kept for undoing edits), a view of 1280 by 1024 at 100%, a quarter turn and Save As, in
// JPEG, PNG and TIFF. Against it, in the same run, `djpeg | cjpeg` of the same file, also from
// its processes' start. The roads take turns at going first, and their medians are compared:
// target for JPEG at most 2 times the pipe, and for every format a peak memory of at most
// 1.25 x 4 bytes a pixel + 100 MB.
//
//   bench_save [--rounds N] [--sizes 20,50] [--dir D]
//
// The photographs (20 and 50 megapixels by default) are made once in the directory as the
// viewer's benchmark makes them.
#include "bench/kit/jpegbench.h"
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "core/modgear.h"
#include "platform/win/drivemap.h"
#include "support/peakmemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int ViewWidth = 1280;
constexpr int ViewHeight = 1024;

struct Format {
    const char* name;
    int saveFormat;
    const char* extension;
};

const Format formats[] = {
    {"JPEG", 21, "jpg"},
    {"PNG", 33, "png"},
    {"TIFF LZW", 524328, "tif"},
};

// ---------------------------------------------------------------------------------------------
// The editor's road, in a process of its own.

// Prints "saved <ns since the parent's start> <peak MB>" once the file is written; the exit
// status says whether every kit call worked.
int saveRoad(const QString& file, int saveFormat, const QString& target, qint64 startNs) {
    if (!LoadImageGear())
        return 3;
    // The editor names its files by drive paths.
    qv::win::setDriveRoot(QLatin1Char('D'), QFileInfo(file).absolutePath());
    const QByteArray path = (QStringLiteral("D:\\") + QFileInfo(file).fileName()).toLocal8Bit();
    const QByteArray out = (QStringLiteral("D:\\") + QFileInfo(target).fileName()).toLocal8Bit();
    AT_INT pages = 0;
    AT_MODE fileType = 0, compression = 0;
    AT_INFO_RECORD info{};
    HIGEAR image = 0, undo = 0;
    if (gear::IG_page_count_get(path.constData(), &pages) != 0 ||
        gear::IG_info_get(path.constData(), &fileType, &compression, &info) != 0 ||
        gear::IG_load_file(path.constData(), &image) != 0 ||
        gear::IG_image_duplicate(image, &undo) != 0)
        return 4;
    AT_INT width = 0, height = 0, bits = 0;
    gear::IG_image_dimensions_get(image, &width, &height, &bits);
    const AT_RECT rect{0, 0, width, height};
    // The view's paint event: the picture's top left corner at 100%, clipped to the view.
    QImage view(ViewWidth, ViewHeight, QImage::Format_RGB32);
    QPainter painter(&view);
    painter.setClipRect(0, 0, ViewWidth, ViewHeight);
    if (gear::IG_device_rect_set(image, &rect) != 0 || gear::IG_display_image(image, &painter) != 0)
        return 5;
    painter.end();
    if (gear::IG_IP_rotate_multiple_90(image, 1) != 0)
        return 6;
    if (gear::IG_save_file(image, out.constData(), saveFormat) != 0)
        return 7;
    const qint64 savedNs = kitbench::monotonicNs();
    std::printf("saved %lld %.1f\n", qlonglong(savedNs - startNs), qvtest::peakMemoryMb());
    std::fflush(stdout);
    gear::IG_image_delete(image);
    gear::IG_image_delete(undo);
    UnloadImageGear();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The parent: the photographs, the roads in turn, the medians.

struct Figures {
    double ms = -1;
    double peakMb = -1;
};

Figures runSave(const QString& file, const Format& format, const QString& target) {
    QProcess child;
    const qint64 start = kitbench::monotonicNs();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--road"), file, QString::number(format.saveFormat), target,
                 QString::number(start)});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "the %s save road failed (%d): %s\n", format.name, child.exitCode(),
                     child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    QFile::remove(target);
    if (words.size() != 3 || words[0] != "saved")
        return {};
    return {words[1].toLongLong() / 1e6, words[2].toDouble()};
}

// djpeg's decode piped into cjpeg's encode, from their start to the file written.
double runPipe(const QString& file, const QString& target) {
    QProcess djpeg, cjpeg;
    djpeg.setStandardOutputProcess(&cjpeg);
    cjpeg.setStandardOutputFile(target);
    const qint64 start = kitbench::monotonicNs();
    djpeg.start(QStringLiteral("djpeg"), {file});
    cjpeg.start(QStringLiteral("cjpeg"), QStringList());
    const bool done = djpeg.waitForFinished(600000) && cjpeg.waitForFinished(600000) &&
                      djpeg.exitCode() == 0 && cjpeg.exitCode() == 0;
    const double ms = (kitbench::monotonicNs() - start) / 1e6;
    QFile::remove(target);
    if (!done) {
        std::fprintf(stderr, "djpeg | cjpeg failed on %s\n", qPrintable(file));
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && qstrcmp(argv[1], "--road") == 0) {
        bench::Program program(argc, argv);
        return saveRoad(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(),
                        QString::fromLocal8Bit(argv[4]), QByteArray(argv[5]).toLongLong());
    }
    bench::Program program(argc, argv);
    const kitbench::PhotoRun run(QCoreApplication::arguments(),
                                 program.home() + QStringLiteral("/pictures"));
    const int rounds = run.rounds;
    const QString dir = run.dir;
    bool ok = true;
    for (double megapixels : run.sizes) {
        QString file;
        QSize size;
        if (!run.photo(megapixels, QStringLiteral("save"), file, size))
            return 1;
        const size_t kinds = std::size(formats);
        std::vector<std::vector<double>> times(kinds), peaks(kinds);
        std::vector<double> pipe;
        std::vector<std::function<bool()>> passes;
        passes.push_back([&] {
            pipe.push_back(runPipe(file, dir + QStringLiteral("/pipe.jpg")));
            return pipe.back() >= 0;
        });
        for (size_t k = 0; k < kinds; ++k)
            passes.push_back([&, k] {
                const Figures f =
                    runSave(file, formats[k],
                            dir + QStringLiteral("/saved.") + QLatin1String(formats[k].extension));
                times[k].push_back(f.ms);
                peaks[k].push_back(f.peakMb);
                return f.ms >= 0;
            });
        const double loadBefore = kitbench::loadAverage();
        ok = bench::takeTurns(rounds, passes) && ok;
        const double pixels = double(size.width()) * size.height();
        const double memoryGoal = 1.25 * 4 * pixels / 1048576.0 + 100;
        const double anchor = bench::median(pipe);
        std::printf("%d x %d (%.1f megapixels, %.1f MB file), medians of %d rounds, load "
                    "average %.2f before and %.2f after:\n",
                    size.width(), size.height(), pixels / 1e6, QFileInfo(file).size() / 1048576.0,
                    rounds, loadBefore, kitbench::loadAverage());
        std::printf("  djpeg | cjpeg:                                     %8.1f ms\n", anchor);
        for (size_t k = 0; k < kinds; ++k) {
            const double t = bench::median(times[k]), peak = bench::median(peaks[k]);
            std::printf("  load, view, quarter turn, Save As %-9s %8.1f ms = %.2f x the pipe%s; "
                        "peak memory %.1f MB (target: at most %.1f MB)\n",
                        formats[k].name, t, t / anchor,
                        formats[k].saveFormat == 21 ? " (target: at most 2)" : "", peak,
                        memoryGoal);
        }
    }
    return program.exitStatus(ok);
}
