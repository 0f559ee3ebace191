// Adds 200 camera-sized JPEGs (4000 by 3000) by reference to the image pool through the file
// dialog's batch: listing, then the save with its thumbnails, image information and records,
// once with automatic previews while listing and once with the thumbnails made at the save. The
// kit's work is read ahead on as many worker threads as the machine has cores. The same files
// are decoded by one serial pass of `djpeg -scale 1/8` in the same run; the core count, both
// times, their ratios and the peak memory of the add are printed.
//
//   bench_acquire_addfiles [directory [rounds [workers]]]
//   (the JPEGs are made in the directory once, from the desktop's wallpaper pictures cropped
//   and scaled to camera size with grain added; default: a temporary directory; 2 rounds, the
//   best of each kind counts; workers: 0, the machine's cores)
#include "acquire/acquirecall.h"
#include "acquire/addedit.h"
#include "acquire/readahead.h"
#include "core/catalogtables.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"
#include "support/drivesandbox.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr int FileCount = 200;
constexpr int Width = 4000;
constexpr int Height = 3000;

// The largest picture of each wallpaper of the desktop.
QStringList wallpapers() {
    QStringList pictures;
    const QDir root(QStringLiteral("/usr/share/wallpapers"));
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir images(root.filePath(name + QStringLiteral("/contents/images")));
        QString best;
        qint64 bestPixels = 0;
        for (const QString& file : images.entryList({"*.jpg", "*.png"}, QDir::Files)) {
            const QSize size = QImageReader(images.filePath(file)).size();
            if (qint64(size.width()) * size.height() > bestPixels) {
                bestPixels = qint64(size.width()) * size.height();
                best = images.filePath(file);
            }
        }
        if (bestPixels >= 1920 * 1080)
            pictures << best;
    }
    return pictures;
}

// A camera-sized photograph from a wallpaper: a crop that varies with the seed (place, zoom,
// mirroring), scaled to 4000 by 3000, with a sensor's grain.
void makePhoto(const QImage& source, const QString& path, int seed) {
    QRandomGenerator rng{quint32(seed)};
    const double zoom = 0.55 + rng.bounded(45) / 100.0; // the part of the picture kept
    QSize crop(int(source.width() * zoom), int(source.width() * zoom * Height / Width));
    if (crop.height() > source.height())
        crop = QSize(int(source.height() * Width / Height), source.height());
    const QRect area(rng.bounded(source.width() - crop.width() + 1),
                     rng.bounded(source.height() - crop.height() + 1), crop.width(), crop.height());
    QImage img = source.copy(area)
                     .scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB888);
    if (seed % 2)
        img = img.mirrored(true, false);
    for (int y = 0; y < Height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < Width * 3; ++x)
            line[x] = uchar(qBound(0, line[x] + int(rng.bounded(9)) - 4, 255));
    }
    img.save(path, "JPEG", 90);
}

// The 200 files, each a picture of its own, made on all cores.
QStringList prepare(const QString& dir) {
    QStringList files;
    for (int i = 0; i < FileCount; ++i)
        files << QDir(dir).filePath(QStringLiteral("IMG%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
    QStringList missing;
    for (const QString& file : files)
        if (!QFileInfo::exists(file))
            missing << file;
    if (missing.isEmpty())
        return files;
    const QStringList sources = wallpapers();
    if (sources.isEmpty()) {
        std::fprintf(stderr, "no wallpapers under /usr/share/wallpapers (scripts/setup)\n");
        return {};
    }
    std::atomic<int> next{0};
    std::vector<std::thread> makers;
    for (int t = 0; t < std::max(1, QThread::idealThreadCount()); ++t)
        makers.emplace_back([&] {
            for (int i = next++; i < missing.size(); i = next++) {
                const int number = files.indexOf(missing[i]);
                makePhoto(QImage(sources[number % sources.size()]), missing[i], number + 1);
            }
        });
    for (std::thread& maker : makers)
        maker.join();
    return files;
}

// The peak resident memory (VmHWM) since the last reset, in MB; -1 when unknown.
double peakMemoryMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double djpegRun(const QStringList& files) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        QProcess djpeg;
        djpeg.start(QStringLiteral("djpeg"), {"-scale", "1/8", "-outfile", "/dev/null", file});
        if (!djpeg.waitForFinished(60000) || djpeg.exitCode() != 0) {
            std::fprintf(stderr, "djpeg failed on %s\n", qPrintable(file));
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e6;
}

struct AddTimes {
    double listing = -1;
    double saving = -1;
    double peakMb = -1;
    double total() const { return listing + saving; }
};

// One round in a fresh catalogue: list the files (previews on or off) and save the batch.
AddTimes addRun(const QStringList& nativeFiles, const QString& photoDir, bool autoPreview) {
    qv::test::DriveSandbox drives;
    qv::win::setDriveRoot(QLatin1Char('D'), photoDir);
    const QString c = qv::win::driveRoot(QLatin1Char('C'));
    QDir(c).mkpath(QStringLiteral("PROG"));
    QDir(c).mkpath(QStringLiteral("QVTEMP"));
    qv::db::Session::instance().addAlias(QStringLiteral("QUORVELLA"), QStringLiteral("C:\\PROG\\"));
    for (const QString& name : {LkAlbumTableName, FotoInfoTableName, VolLabelTableName})
        qv::db::createTable(QStringLiteral(":QUORVELLA:") + name,
                            FindCatalogTable(name)->definition);
    {
        qv::db::Cursor albums(QStringLiteral(":QUORVELLA:LKALBUM.DB"));
        albums.append();
        albums.setValue(QStringLiteral("Album ID"), ImagePoolAlbumId);
        albums.setValue(QStringLiteral("Album"), ImagePoolAlbumName);
        albums.setValue(QStringLiteral("Location"), QStringLiteral("C:\\PROG\\"));
        albums.setValue(QStringLiteral("Table Name"), ImagePoolAlbumId);
        albums.setValue(QStringLiteral("Table Created"), false);
        albums.post();
    }
    QImage(8, 8, QImage::Format_Indexed8).save(c + QStringLiteral("/PROG/REFERENC.QVX"), "BMP");
    SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, "C:\\PROG\\", "C:\\QVTEMP\\");

    QStringList drivePaths;
    for (const QString& file : nativeFiles)
        drivePaths << QStringLiteral("D:\\") + QFileInfo(file).fileName();

    AddTimes times;
    qv::ui::ScriptedUi ui;
    {
        TAddEditForm form;
        if (!form.setUpOk)
            return times;
        form.autoPreview = autoPreview;
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        form.AppendFiles(drivePaths, false);
        times.listing = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const bool saved = form.SaveBatchImages();
        times.saving = timer.nsecsElapsed() / 1e6;
        times.peakMb = peakMemoryMb();
        if (!saved)
            times.saving = -1;
    }
    qv::db::Cursor info(QStringLiteral(":QUORVELLA:FOTOINFO.DB"));
    if (info.recordCount() != FileCount) {
        std::fprintf(stderr, "stored %lld records\n", info.recordCount());
        times.saving = -1;
    }
    for (const QString& text : ui.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    info.close();
    qv::db::Session::instance().removeAlias(QStringLiteral("QUORVELLA"));
    return times;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
        qputenv("QV_PROGRAM_DIR", QV_BENCH_PROGRAM_DIR);
    QApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(dir);
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 2;
    if (argc > 3)
        SetReadAheadWorkers(QString::fromLocal8Bit(argv[3]).toInt());
    std::printf("preparing %d JPEGs of %d x %d in %s\n", FileCount, Width, Height, qPrintable(dir));
    const QStringList files = prepare(dir);
    if (files.isEmpty())
        return 1;
    djpegRun(files.mid(0, 3));
    AddTimes best{1e18, 1e18}, bestPlain{1e18, 1e18};
    double reference = 1e18;
    for (int round = 0; round < rounds; ++round) {
        const AddTimes previews = addRun(files, dir, true);
        const AddTimes plain = addRun(files, dir, false);
        const double djpeg = djpegRun(files);
        if (previews.saving < 0 || plain.saving < 0 || djpeg < 0)
            return 1;
        if (previews.total() < best.total())
            best = previews;
        if (plain.total() < bestPlain.total())
            bestPlain = plain;
        reference = std::min(reference, djpeg);
    }
    const int cores = QThread::idealThreadCount();
    std::printf("cores: %d, read-ahead workers: %d\n", cores, ReadAheadWorkers());
    std::printf("add by reference, previews while listing: %8.1f ms (listing %.1f, save %.1f)"
                " = %.1f ms a file, peak memory %.0f MB\n",
                best.total(), best.listing, best.saving, best.total() / FileCount, best.peakMb);
    std::printf("add by reference, thumbnails at the save: %8.1f ms (listing %.1f, save %.1f)"
                " = %.1f ms a file, peak memory %.0f MB\n",
                bestPlain.total(), bestPlain.listing, bestPlain.saving,
                bestPlain.total() / FileCount, bestPlain.peakMb);
    std::printf("djpeg -scale 1/8, one serial pass:        %8.1f ms = %.1f ms a file\n", reference,
                reference / FileCount);
    const double target = cores >= 4 ? 0.5 : cores >= 2 ? 1.0 : 2.0;
    std::printf("ratio: %.2f with previews, %.2f without (target on %d cores: at most %.1f)\n",
                best.total() / reference, bestPlain.total() / reference, cores, target);
    return 0;
}
