// A large photograph read from PNG and from TIFF (LZW, and JPEG strips) by IG_load_file: through
// the kit's own readers (libpng, libtiff) and through the codec library, which read every PNG
// and TIFF before, taking turns at going first, each load in a process of its own. The anchor,
// measured in the same run, is Qt's own reading of the PNG (libpng too). Prints the medians of
// the rounds (the loads' own time, without the process's start), the roads' ratio to the anchor
// and to each other, and each road's peak memory above what was resident before the load.
//
//   bench_kit_readers [--rounds N] [--sizes 20] [--dir D]
//
// The photographs (20 megapixels by default) are made once in the directory from a wallpaper of
// the desktop, as the viewer's benchmark makes them.
#include "bench/kit/jpegbench.h"
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "kit/igear.h"
#include "support/peakmemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    double ms = -1;
    double peakMb = -1;
};

// One load of the file through the road, in this process (a child of the run, so that its peak
// memory is the load's alone): prints "loaded <ms> <peak MB above what was resident before>".
int loadRoad(const QString& file, bool codecLibrary) {
    qvgear_codec_library_reads_all(codecLibrary ? 1 : 0);
    const double before = qvtest::residentMemoryMb();
    HIGEAR image = 0;
    AT_ERRCOUNT errors = 0;
    const double ms =
        bench::millis([&] { errors = IG_load_file(file.toLocal8Bit().constData(), &image); });
    if (errors) {
        char text[256];
        AT_INT code = 0;
        IG_error_get(0, text, sizeof text, &code);
        std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(file), text);
        return 2;
    }
    std::printf("loaded %.3f %.1f\n", ms, qvtest::peakMemoryMb() - before);
    IG_image_delete(image);
    return 0;
}

Figures loadOnce(const QString& file, bool codecLibrary) {
    QProcess child;
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--road"), file, codecLibrary ? QStringLiteral("1") : QStringLiteral("0")});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "the road failed on %s: %s\n", qPrintable(file),
                     child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 3 || words[0] != "loaded")
        return {};
    return {words[1].toDouble(), words[2].toDouble()};
}

// The photograph as a PNG and as TIFFs (LZW; JPEG strips), made once beside it by the kit's own
// writers; empty when they cannot be made.
QStringList losslessCopies(const QString& photo) {
    const QString png = photo + QStringLiteral(".png");
    const QString lzw = photo + QStringLiteral(".lzw.tif");
    const QString jpeg = photo + QStringLiteral(".jpeg.tif");
    if (QFile::exists(png) && QFile::exists(lzw) && QFile::exists(jpeg))
        return {png, lzw, jpeg};
    HIGEAR image = 0;
    if (IG_load_file(photo.toLocal8Bit().constData(), &image) != 0)
        return {};
    const bool saved = IG_save_file(image, png.toLocal8Bit().constData(), IG_FORMAT_PNG) == 0 &&
                       IG_save_file(image, lzw.toLocal8Bit().constData(),
                                    IG_save_format(IG_FORMAT_TIFF, IG_COMPRESSION_LZW)) == 0 &&
                       IG_save_file(image, jpeg.toLocal8Bit().constData(),
                                    IG_save_format(IG_FORMAT_TIFF, IG_COMPRESSION_JPEG)) == 0;
    IG_image_delete(image);
    return saved ? QStringList{png, lzw, jpeg} : QStringList();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], "--road") == 0) {
        bench::Program program(argc, argv);
        return loadRoad(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "1") == 0);
    }
    bench::Program program(argc, argv);
    QStringList args = QCoreApplication::arguments();
    if (!args.contains(QStringLiteral("--sizes")))
        args << QStringLiteral("--sizes") << QStringLiteral("20");
    const kitbench::PhotoRun run(args, program.home() + QStringLiteral("/pictures"));
    bool ok = true;
    for (double megapixels : run.sizes) {
        QString photo;
        QSize size;
        if (!run.photo(megapixels, QStringLiteral("readers"), photo, size))
            return 1;
        const QStringList files = losslessCopies(photo);
        if (files.isEmpty()) {
            std::fprintf(stderr, "cannot write the PNG and TIFF copies of %s\n", qPrintable(photo));
            return 1;
        }
        const char* names[] = {"PNG", "TIFF LZW", "TIFF JPEG"};
        std::vector<double> anchor;
        std::vector<std::vector<Figures>> own(files.size()), codec(files.size());
        std::vector<std::function<bool()>> passes;
        passes.push_back([&] {
            const double ms = bench::millis([&] { QImageReader(files[0]).read(); });
            anchor.push_back(ms);
            return true;
        });
        for (qsizetype k = 0; k < files.size(); ++k) {
            passes.push_back([&, k] {
                own[size_t(k)].push_back(loadOnce(files[k], false));
                return own[size_t(k)].back().ms >= 0;
            });
            passes.push_back([&, k] {
                codec[size_t(k)].push_back(loadOnce(files[k], true));
                return codec[size_t(k)].back().ms >= 0;
            });
        }
        const double loadBefore = kitbench::loadAverage();
        ok = bench::takeTurns(run.rounds, passes) && ok;
        auto medianOf = [](const std::vector<Figures>& figures, double Figures::*field) {
            std::vector<double> values;
            for (const Figures& f : figures)
                values.push_back(f.*field);
            return bench::median(values);
        };
        const double anchorMs = bench::median(anchor);
        std::printf("%d x %d (%.1f megapixels), medians of %d rounds, load average %.2f before "
                    "and %.2f after:\n",
                    size.width(), size.height(), double(size.width()) * size.height() / 1e6,
                    run.rounds, loadBefore, kitbench::loadAverage());
        std::printf("  Qt's PNG reader (the anchor):  %8.1f ms\n", anchorMs);
        for (qsizetype k = 0; k < files.size(); ++k) {
            const double ownMs = medianOf(own[size_t(k)], &Figures::ms);
            const double codecMs = medianOf(codec[size_t(k)], &Figures::ms);
            std::printf("  %-9s (%6.1f MB file): own readers %8.1f ms = %.2f x the anchor, "
                        "peak %.1f MB; codec library %8.1f ms = %.2f x the anchor, peak %.1f MB; "
                        "own / codec library %.2f\n",
                        names[k], QFileInfo(files[k]).size() / 1048576.0, ownMs, ownMs / anchorMs,
                        medianOf(own[size_t(k)], &Figures::peakMb), codecMs, codecMs / anchorMs,
                        medianOf(codec[size_t(k)], &Figures::peakMb), ownMs / codecMs);
        }
    }
    return program.exitStatus(ok);
}
