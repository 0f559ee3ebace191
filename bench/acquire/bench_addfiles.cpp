// Adds camera-sized JPEGs by reference to the image pool through the file dialog's batch:
// listing, then the save with its thumbnails, image information and records, once with
// automatic previews while listing and once with the thumbnails made at the save. The kit's
// work is read ahead on as many worker threads as the machine has cores (or --workers). The same
// files are decoded by one serial pass of `djpeg -scale 1/8` in the same run, the three passes
// taking turns at going first from round to round; the core count, the medians of the rounds,
// their ratios with their goals and the peak memory of the add are printed. With
// previews, the save's units are also made by hand-written SQL on the same files, so that the
// run shows what the engine's commits alone take on this disk at this time. While files are
// listed, the longest time the window's thread ran no events is measured (a timer asks for it
// every two milliseconds); after the listing, the By Reference None and All buttons are timed
// over the batch.
//
//   bench_acquire_addfiles [--dir D] [--files N] [--size WxH] [--real] [--rounds N]
//                          [--workers N] [--only previews|plain]
//
// The JPEGs (default 200 of 4000 x 3000) are made in the directory once, from the desktop's
// wallpaper pictures cropped and scaled with grain added; --real takes the wallpaper
// photographs themselves, as they are. Default directory: one in the run's home; 3 rounds.
#include "acquire/acquirecall.h"
#include "acquire/addedit.h"
#include "acquire/readahead.h"
#include "bench/support/handsql.h"
#include "bench/support/poolcatalogue.h"
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "core/catalogtables.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/win/drivemap.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace {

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

// Every JPEG photograph of the desktop's wallpapers of at least 1920 x 1080, by name.
QStringList wallpaperPhotographs() {
    QStringList photos;
    QDirIterator it(QStringLiteral("/usr/share/wallpapers"), {QStringLiteral("*.jpg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QSize size = QImageReader(file).size();
        if (qint64(size.width()) * size.height() >= 1920 * 1080)
            photos << file;
    }
    photos.sort();
    return photos;
}

// A camera-sized photograph from a wallpaper: a crop that varies with the seed (place, zoom,
// mirroring), scaled to the size, with a sensor's grain.
void makePhoto(const QImage& source, const QString& path, int seed, QSize size) {
    QRandomGenerator rng{quint32(seed)};
    const double zoom = 0.55 + rng.bounded(45) / 100.0; // the part of the picture kept
    QSize crop(int(source.width() * zoom),
               int(source.width() * zoom * size.height() / size.width()));
    if (crop.height() > source.height())
        crop = QSize(int(source.height() * size.width() / size.height()), source.height());
    const QRect area(rng.bounded(source.width() - crop.width() + 1),
                     rng.bounded(source.height() - crop.height() + 1), crop.width(), crop.height());
    QImage img = source.copy(area)
                     .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB888);
    if (seed % 2)
        img = img.mirrored(true, false);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < size.width() * 3; ++x)
            line[x] = uchar(qBound(0, line[x] + int(rng.bounded(9)) - 4, 255));
    }
    img.save(path, "JPEG", 90);
}

QStringList fileNames(const QString& dir, const QString& stem, int count) {
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << QDir(dir).filePath(stem +
                                    QStringLiteral("%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
    return files;
}

// The files, each a picture of its own, made on all cores where they are missing. A file made
// at another size is made again.
QStringList prepare(const QString& dir, int count, QSize size) {
    const QStringList files = fileNames(dir, QStringLiteral("IMG"), count);
    QStringList missing;
    for (const QString& file : files)
        if (QImageReader(file).size() != size)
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
                makePhoto(QImage(sources[number % sources.size()]), missing[i], number + 1, size);
            }
        });
    for (std::thread& maker : makers)
        maker.join();
    return files;
}

// The wallpaper photographs copied as they are, round after round until there are enough.
QStringList copyWallpapers(const QString& dir, int count) {
    const QStringList sources = wallpaperPhotographs();
    if (sources.isEmpty()) {
        std::fprintf(stderr, "no wallpapers under /usr/share/wallpapers (scripts/setup)\n");
        return {};
    }
    const QStringList files = fileNames(dir, QStringLiteral("REAL"), count);
    for (int i = 0; i < count; ++i) {
        const QString& source = sources[i % sources.size()];
        if (QFileInfo(files[i]).size() != QFileInfo(source).size()) {
            QFile::remove(files[i]);
            if (!QFile::copy(source, files[i])) {
                std::fprintf(stderr, "cannot copy %s\n", qPrintable(source));
                return {};
            }
        }
    }
    return files;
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

// The CPU time of the calling thread, in milliseconds: what the window's thread spends itself,
// whatever the load of the machine makes the wall clock show.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The longest time the window's thread went without running its events while it lives: a timer
// asks to run every two milliseconds, and the longest gap between two of its runs (or between
// the start and its first run) is the longest stall.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        since_.start();
        timer_.start();
    }
    double longestMs() {
        look();
        return double(longestNs_) / 1e6;
    }

private:
    void look() {
        longestNs_ = std::max(longestNs_, since_.nsecsElapsed());
        since_.restart();
    }
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longestNs_ = 0;
};

QPushButton* namedButton(QWidget& form, const char* name) {
    return form.findChild<QPushButton*>(QString::fromLatin1(name));
}

struct AddTimes {
    double listing = -1;
    double listingCpu = -1;   // of the window's thread
    double listingStall = -1; // the longest the window's thread ran no events while listing
    double none = -1;         // By Reference None over the batch
    double all = -1;          // By Reference All over the batch
    double saving = -1;
    double savingCpu = -1; // of the window's thread
    double peakMb = -1;
    double total() const { return listing + saving; }
};

// One round in a fresh catalogue of its own (program directory C:\RUNn\, work directory
// C:\RUNn\QVTEMP\): list the files (previews on or off) and save the batch.
AddTimes addRun(const QStringList& drivePaths, bool autoPreview) {
    const QString program = bench::makePoolCatalogue();
    AddTimes times;
    {
        TAddEditForm form;
        if (!form.setUpOk)
            return times;
        form.autoPreview = autoPreview;
        bench::resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        const double listingCpu = threadCpuMs();
        {
            StallProbe stalls;
            form.AppendFiles(drivePaths, false);
            times.listingStall = stalls.longestMs();
        }
        times.listing = timer.nsecsElapsed() / 1e6;
        times.listingCpu = threadCpuMs() - listingCpu;
        // The batch's By Reference column set for every row, and back: each press one unit.
        times.none = bench::millis([&form] { namedButton(form, "NoRefsButn")->click(); });
        times.all = bench::millis([&form] { namedButton(form, "AllRefsButn")->click(); });
        timer.restart();
        const double cpu = threadCpuMs();
        const bool saved = form.SaveBatchImages();
        times.saving = timer.nsecsElapsed() / 1e6;
        times.savingCpu = threadCpuMs() - cpu;
        times.peakMb = bench::peakMemoryMb();
        if (!saved)
            times.saving = -1;
    }
    qv::db::Cursor info(program + FotoInfoTableName);
    if (info.recordCount() != drivePaths.size()) {
        std::fprintf(stderr, "stored %lld records of %lld\n", info.recordCount(),
                     qlonglong(drivePaths.size()));
        times.saving = -1;
    }
    return times;
}

// The save's units by hand: after a listing with previews, each batch row's record is inserted
// into FOTOINFO.DB and the row deleted from STORAGE.DB, in a savepoint of a plain engine
// connection that also marks a main file of its own, as the store's units do; the savepoints
// are committed in groups as the save groups them (the three files together, as durably as the
// store commits them). Returns the time of the units.
double handUnits(const QStringList& drivePaths, const QString& mainFile) {
    const QString program = bench::makePoolCatalogue();
    {
        TAddEditForm form;
        if (!form.setUpOk)
            return -1;
        form.autoPreview = true;
        form.AppendFiles(drivePaths, false);
    } // the batch outlasts the dialog
    double elapsed = -1;
    {
        QFile::remove(mainFile);
        bench::HandSql sql(mainFile,
                           {{program + FotoInfoTableName, QStringLiteral("f")},
                            {program + QStringLiteral("QVTEMP\\STORAGE.DB"), QStringLiteral("s")}});
        sql.run(QStringLiteral("PRAGMA main.synchronous=OFF"));
        sql.run(QStringLiteral("CREATE TABLE main.mark (serial INTEGER)"));
        sql.run(QStringLiteral("INSERT INTO main.mark VALUES (0)"));
        const QString insert = QStringLiteral(
            "INSERT INTO f.records (\"Album ID\", \"Picture Number\", \"Position\", "
            "\"Date Entered\", \"Caption\", \"Thumbnail\", \"Substitute Image\", \"No Image\", "
            "\"Actual File Name\", \"Image Reference\", \"Reference Volume Label\", "
            "\"Image Type\", \"Image Width\", \"Image Height\", \"Image Bits per pixel\", "
            "\"Image Planes\", \"Image Colours\", \"Image Pages\", \"Image Compression\", "
            "\"Image Size\", \"Copyright Restricted\") "
            "SELECT ?2, ?1, ?1, ?3, 'Image ' || ?1, \"Thumbnail\", 0, 0, \"Image Location\", 1, "
            "'', 'JPG', 4000, 3000, 24, 1, 16777216, 1, 'JPEG', \"File Size\", 0 "
            "FROM s.records WHERE \"Image Number\" = ?1");
        const QString remove = QStringLiteral("DELETE FROM s.records WHERE \"Image Number\" = ?1");
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer groupAge;
        int grouped = 0;
        for (int number = 1; number <= drivePaths.size(); ++number) {
            if (grouped == 0) {
                sql.run(QStringLiteral("BEGIN"));
                groupAge.start();
            }
            sql.run(QStringLiteral("SAVEPOINT file"));
            sql.run(QStringLiteral("UPDATE main.mark SET serial = ?1"), {number});
            sql.run(insert, {number, ImagePoolAlbumId, today});
            sql.run(remove, {number});
            sql.run(QStringLiteral("RELEASE file"));
            if (++grouped >= TAddEditForm::GroupFiles ||
                groupAge.elapsed() >= TAddEditForm::GroupCommitMs || number == drivePaths.size()) {
                sql.run(QStringLiteral("COMMIT"));
                grouped = 0;
            }
        }
        elapsed = timer.nsecsElapsed() / 1e6;
    }
    qv::db::Cursor info(program + FotoInfoTableName);
    if (info.recordCount() != drivePaths.size()) {
        std::fprintf(stderr, "by hand: %lld records of %lld\n", info.recordCount(),
                     qlonglong(drivePaths.size()));
        return -1;
    }
    return elapsed;
}

struct Options {
    QString directory;
    int files = 200;
    QSize size{4000, 3000};
    int rounds = 3;
    int workers = 0;
    bool real = false;
    bool previews = true;
    bool plain = true;
};

bool parse(const QStringList& args, Options& o) {
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        bool ok = true;
        if (a == QLatin1String("--real")) {
            o.real = true;
            continue;
        } else if (a == QLatin1String("--dir"))
            o.directory = value;
        else if (a == QLatin1String("--files"))
            o.files = value.toInt(&ok);
        else if (a == QLatin1String("--rounds"))
            o.rounds = value.toInt(&ok);
        else if (a == QLatin1String("--workers"))
            o.workers = value.toInt(&ok);
        else if (a == QLatin1String("--size")) {
            const QStringList sides = value.split(QLatin1Char('x'));
            o.size = QSize(sides.value(0).toInt(&ok), sides.value(1).toInt());
            ok = ok && o.size.width() >= 16 && o.size.height() >= 16;
        } else if (a == QLatin1String("--only")) {
            o.previews = value == QLatin1String("previews");
            o.plain = value == QLatin1String("plain");
            ok = o.previews || o.plain;
        } else
            ok = false;
        if (!ok || value.isEmpty())
            return false;
        ++i;
    }
    return o.files > 0 && o.files <= 100000 && o.rounds > 0 && o.workers >= 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    Options o;
    if (!parse(QCoreApplication::arguments(), o)) {
        std::fprintf(stderr, "usage: bench_acquire_addfiles [--dir D] [--files N] [--size WxH] "
                             "[--real] [--rounds N] [--workers N] [--only previews|plain]\n");
        return 2;
    }
    const QString dir =
        o.directory.isEmpty() ? program.home() + QStringLiteral("/photos") : o.directory;
    QDir().mkpath(dir);
    if (o.workers > 0)
        SetReadAheadWorkers(o.workers);
    if (o.real)
        std::printf("copying %d of the desktop's wallpaper photographs into %s\n", o.files,
                    qPrintable(dir));
    else
        std::printf("preparing %d JPEGs of %d x %d in %s\n", o.files, o.size.width(),
                    o.size.height(), qPrintable(dir));
    const QStringList files = o.real ? copyWallpapers(dir, o.files) : prepare(dir, o.files, o.size);
    if (files.isEmpty())
        return 1;
    qv::win::setDriveRoot(QLatin1Char('D'), dir);
    QStringList drivePaths;
    for (const QString& file : files)
        drivePaths << QStringLiteral("D:\\") + QFileInfo(file).fileName();

    std::vector<double> previews, plain, reference, previewsSaveCpu, plainSaveCpu;
    std::vector<double> previewsListing, previewsListingCpu, previewsStall, plainStall;
    std::vector<double> noneTimes, allTimes;
    std::vector<double> previewsSave, hand;
    const QString handMain = program.home() + QStringLiteral("/hand-units.db");
    AddTimes lastPreviews, lastPlain;
    const auto previewsPass = [&] {
        lastPreviews = addRun(drivePaths, true);
        if (lastPreviews.saving < 0)
            return false;
        previews.push_back(lastPreviews.total());
        previewsSave.push_back(lastPreviews.saving);
        previewsSaveCpu.push_back(lastPreviews.savingCpu);
        previewsListing.push_back(lastPreviews.listing);
        previewsListingCpu.push_back(lastPreviews.listingCpu);
        previewsStall.push_back(lastPreviews.listingStall);
        noneTimes.push_back(lastPreviews.none);
        allTimes.push_back(lastPreviews.all);
        const double units = handUnits(drivePaths, handMain);
        hand.push_back(units);
        return units >= 0;
    };
    const auto plainPass = [&] {
        lastPlain = addRun(drivePaths, false);
        if (lastPlain.saving < 0)
            return false;
        plain.push_back(lastPlain.total());
        plainSaveCpu.push_back(lastPlain.savingCpu);
        plainStall.push_back(lastPlain.listingStall);
        noneTimes.push_back(lastPlain.none);
        allTimes.push_back(lastPlain.all);
        return true;
    };
    const auto djpegPass = [&] {
        const double djpeg = djpegRun(files);
        reference.push_back(djpeg);
        return djpeg >= 0;
    };
    std::vector<std::function<bool()>> passes;
    if (o.previews)
        passes.push_back(previewsPass);
    if (o.plain)
        passes.push_back(plainPass);
    passes.push_back(djpegPass);
    // The passes take turns at going first (the first reads the files cold after a while
    // without them), so that neither the order nor a busy machine favours one kind.
    if (!bench::takeTurns(o.rounds, passes))
        return program.exitStatus(false);
    const double n = files.size();
    const int cores = QThread::idealThreadCount();
    const double djpeg = bench::median(reference);
    std::printf("cores: %d, read-ahead workers: %d, %d rounds (medians)\n", cores,
                ReadAheadWorkers(), o.rounds);
    if (o.previews)
        std::printf("add by reference, previews while listing: %8.1f ms (last: listing %.1f, "
                    "save %.1f) = %.1f ms a file, peak memory %.0f MB\n",
                    bench::median(previews), lastPreviews.listing, lastPreviews.saving,
                    bench::median(previews) / n, lastPreviews.peakMb);
    if (o.plain)
        std::printf("add by reference, thumbnails at the save: %8.1f ms (last: listing %.1f, "
                    "save %.1f) = %.1f ms a file, peak memory %.0f MB\n",
                    bench::median(plain), lastPlain.listing, lastPlain.saving,
                    bench::median(plain) / n, lastPlain.peakMb);
    // The serial parts, measured where the load of a shared machine disturbs them least.
    if (o.previews)
        std::printf("the listing with previews: %.2f ms a file, window's thread %.2f ms CPU a "
                    "file\n",
                    bench::median(previewsListing) / n, bench::median(previewsListingCpu) / n);
    // The window's thread while files are listed: the longest it ran no events (goal at most
    // 100 ms), the worst round and the median.
    const auto worst = [](const std::vector<double>& values) {
        return values.empty() ? -1.0 : *std::max_element(values.begin(), values.end());
    };
    if (o.previews)
        std::printf("longest stall of the window's thread while listing with previews: %.1f ms "
                    "(median of the rounds %.1f; goal at most 100)\n",
                    worst(previewsStall), bench::median(previewsStall));
    if (o.plain)
        std::printf("longest stall of the window's thread while listing without previews: "
                    "%.1f ms (median of the rounds %.1f; goal at most 100)\n",
                    worst(plainStall), bench::median(plainStall));
    std::printf("By Reference None over %d rows: %.1f ms, All: %.1f ms (medians; goal well under "
                "1000)\n",
                int(n), bench::median(noneTimes), bench::median(allTimes));
    if (o.previews)
        std::printf("the save with previews made: window's thread %.2f ms CPU a file\n",
                    bench::median(previewsSaveCpu) / n);
    if (o.plain)
        std::printf("the save making thumbnails: window's thread %.2f ms CPU a file\n",
                    bench::median(plainSaveCpu) / n);
    if (o.previews)
        std::printf("the save with previews made: %.2f ms a file; the same units by hand-written "
                    "SQL: %.2f ms a file (%.2fx)\n",
                    bench::median(previewsSave) / n, bench::median(hand) / n,
                    bench::median(previewsSave) / bench::median(hand));
    std::printf("djpeg -scale 1/8, one serial pass:        %8.1f ms = %.1f ms a file\n", djpeg,
                djpeg / n);
    const bool many = cores >= 4;
    std::printf("ratio to djpeg: %.2f with previews (goal at most %.1f), %.2f without (goal at "
                "most %.2f) on %d cores\n",
                o.previews ? bench::median(previews) / djpeg : 0.0, many ? 0.5 : 1.0,
                o.plain ? bench::median(plain) / djpeg : 0.0, many ? 0.35 : 0.7, cores);
    if (o.previews && o.plain)
        std::printf("previews on / previews off: %.2f (goal at most 1.2)\n",
                    bench::median(previews) / bench::median(plain));
    return program.exitStatus(true);
}
