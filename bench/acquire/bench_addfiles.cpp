// Adds 200 camera-sized JPEGs (4000 by 3000) by reference to the image pool through the file
// dialog's batch: listing with automatic previews, then the save with its thumbnails, image
// information and records. The same files are then decoded by `djpeg -scale 1/8`. Both times
// are printed with their ratio.
//
//   bench_acquire_addfiles [directory [rounds]]
//   (the JPEGs are made in the directory once; default: a temporary one; 3 rounds, the best
//   of each kind counts)
#include "acquire/acquirecall.h"
#include "acquire/addedit.h"
#include "core/catalogtables.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"
#include "support/drivesandbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int FileCount = 200;
constexpr int DistinctPictures = 10;
constexpr int Width = 4000;
constexpr int Height = 3000;

// A picture with the smooth areas, edges and grain of a photograph.
void makePhoto(const QString& path, int seed) {
    QImage img(Width, Height, QImage::Format_RGB888);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, Height);
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 200, 90));
    p.fillRect(img.rect(), sky);
    QRandomGenerator rng{quint32(seed)};
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(360), rng.bounded(40, 255), rng.bounded(40, 255)));
        p.setPen(QPen(Qt::black, rng.bounded(1, 8)));
        p.drawEllipse(rng.bounded(Width), rng.bounded(Height), rng.bounded(50, 900),
                      rng.bounded(50, 900));
    }
    p.end();
    for (int y = 0; y < Height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < Width * 3; ++x)
            line[x] = uchar(qBound(0, line[x] + int(rng.bounded(9)) - 4, 255));
    }
    img.save(path, "JPEG", 90);
}

// The 200 files: ten distinct photographs, each copied under twenty names.
QStringList prepare(const QString& dir) {
    QStringList files;
    for (int i = 0; i < FileCount; ++i) {
        const QString path =
            QDir(dir).filePath(QStringLiteral("IMG%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!QFileInfo::exists(path)) {
            const QString original = QDir(dir).filePath(
                QStringLiteral("IMG%1.JPG").arg(i % DistinctPictures, 4, 10, QLatin1Char('0')));
            if (i < DistinctPictures)
                makePhoto(path, i + 1);
            else
                QFile::copy(original, path);
        }
        files << path;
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

struct AddTimes {
    double listing = -1;
    double saving = -1;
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
        QElapsedTimer timer;
        timer.start();
        form.AppendFiles(drivePaths, false);
        times.listing = timer.nsecsElapsed() / 1e6;
        timer.restart();
        const bool saved = form.SaveBatchImages();
        times.saving = timer.nsecsElapsed() / 1e6;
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
    std::printf("preparing %d JPEGs of %d x %d in %s\n", FileCount, Width, Height, qPrintable(dir));
    const QStringList files = prepare(dir);
    djpegRun(files.mid(0, 3));
    AddTimes best{1e18, 1e18}, bestPlain{1e18, 1e18};
    double reference = 1e18;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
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
    std::printf("add by reference, previews while listing: %8.1f ms (listing %.1f, save %.1f)"
                " = %.1f ms a file\n",
                best.total(), best.listing, best.saving, best.total() / FileCount);
    std::printf("add by reference, thumbnails at the save: %8.1f ms (listing %.1f, save %.1f)"
                " = %.1f ms a file\n",
                bestPlain.total(), bestPlain.listing, bestPlain.saving,
                bestPlain.total() / FileCount);
    std::printf("djpeg -scale 1/8:                         %8.1f ms = %.1f ms a file\n", reference,
                reference / FileCount);
    std::printf("ratio: %.2f with previews, %.2f without (target: at most 2)\n",
                best.total() / reference, bestPlain.total() / reference);
    return 0;
}
