// Moves the tagged embedded images of one album into another, as the browser's "Move to Album"
// of the tagged images does (one unit of work per image), and reports the run's peak memory
// above the process's memory before it: the run's memory must not grow with the number of
// images or their size. Each image's file is held in the album's picture table; the destination
// album has no picture table yet, so the first image's unit makes it.
//
//   bench_movetagged [images] [megabytes per image]   (defaults 2000, 2)
#include "bench/support/program.h"
#include "core/catalogtables.h"
#include "core/tools.h"
#include "main/imageops.h"
#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace qv;

namespace {

const QString ProgramDir = QStringLiteral("P:\\QUORV\\");
const QString WorkDir = QStringLiteral("P:\\QVTEMP\\");
const QString Source = QStringLiteral("AAAAAABA");
const QString Destination = QStringLiteral("AAAAAACA");

QString alias(const QString& table) {
    return QStringLiteral(":QUORVELLA:") + table;
}

// A value of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The peak memory counts from now on.
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void addAlbum(const QString& id, const QString& name, bool tableCreated) {
    db::Cursor albums(alias(LkAlbumTableName));
    albums.append();
    albums.setValue(QStringLiteral("Album ID"), id);
    albums.setValue(QStringLiteral("Album"), name);
    albums.setValue(QStringLiteral("Location"), ProgramDir);
    albums.setValue(QStringLiteral("Table Name"), id);
    albums.setValue(QStringLiteral("Table Created"), tableCreated);
    albums.setValue(QStringLiteral("Volume Label"), QStringLiteral("PROGDISK"));
    albums.post();
}

// The source album's images with their pictures, every one tagged; written fifty at a time.
void fill(int images, int bytes) {
    addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, true);
    CreatePictureTable(ProgramDir + ImagePoolAlbumId + QStringLiteral(".DB"));
    addAlbum(Source, QStringLiteral("SOURCE"), true);
    addAlbum(Destination, QStringLiteral("DESTINATION"), false);
    CreatePictureTable(ProgramDir + Source + QStringLiteral(".DB"));
    db::TableDef tags;
    tags.fields = {db::field(QStringLiteral("Album ID"), QStringLiteral("A8")),
                   db::field(QStringLiteral("Picture Number"), QStringLiteral("I")),
                   db::field(QStringLiteral("Position"), QStringLiteral("I"))};
    tags.indexes = {
        db::primaryKey(QStringLiteral("Album ID;Picture Number")),
        db::secondaryIndex(QStringLiteral("AlbPosIdx"), QStringLiteral("Album ID;Position"), true)};
    db::createTable(WorkDir + QStringLiteral("TAGGED.DB"), tags);
    QByteArray picture(bytes, '\0');
    char* const bytesOf = picture.data();
    for (int i = 0; i < bytes; ++i)
        bytesOf[i] = char((unsigned(i) * 7919u) >> 3);
    for (int first = 1; first <= images; first += 50) {
        db::Connection c;
        const QString info = c.qualifiedRecordTable(c.attach(alias(FotoInfoTableName)));
        const QString pictures =
            c.qualifiedRecordTable(c.attach(ProgramDir + Source + QStringLiteral(".DB")));
        const QString tagRows =
            c.qualifiedRecordTable(c.attach(WorkDir + QStringLiteral("TAGGED.DB")));
        db::inTransaction(c, [&] {
            for (int n = first; n < first + 50 && n <= images; ++n) {
                c.execute(QStringLiteral("INSERT INTO %1 (\"Album ID\", \"Picture Number\", "
                                         "\"Position\", \"Caption\", \"Image Type\", "
                                         "\"Image Reference\") VALUES (?, ?, ?, ?, 'JPG', 0)")
                              .arg(info),
                          {Source, n, n, QStringLiteral("image %1").arg(n)});
                picture[0] = char(n);
                c.execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(pictures),
                          {n, PictureTypeImage, picture});
                c.execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(tagRows),
                          {Source, n, n});
            }
        });
    }
}

class Window : public TOperationWindow {
public:
    Window() {
        ProgramDir = ::ProgramDir;
        WorkDir = ::WorkDir;
        AlbumTable = alias(LkAlbumTableName);
        ImageTable = alias(FotoInfoTableName);
        AlbumID = Source;
        PictureNumber = 1;
    }
    bool SelectAlbum(QString& albumId) override {
        albumId = Destination;
        return true;
    }
};

qint64 imagesOf(const QString& albumId) {
    db::Cursor info(alias(FotoInfoTableName));
    info.setRange({albumId}, {albumId});
    return info.recordCount();
}

} // namespace

int main(int argc, char** argv) {
    const long startKb = statusKb("VmRSS:");
    bench::Program program(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int images = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    const int megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;

    const QString root = program.addDrive(QLatin1Char('P'), QStringLiteral("PROGDISK"));
    QDir(root).mkpath(QStringLiteral("QUORV"));
    QDir(root).mkpath(QStringLiteral("QVTEMP"));
    db::Session::instance().addAlias(QStringLiteral("QUORVELLA"), ProgramDir);
    for (const CatalogTableLayout& t : ShippedTableLayouts())
        db::createTable(ProgramDir + t.fileName, t.definition);
    // The commit record beside the catalogue's tables, as the program's start-up puts it.
    db::setUnitDirectory(ProgramDir + UnitFolderName);
    QElapsedTimer timer;
    timer.start();
    fill(images, megabytes * 1024 * 1024);
    std::printf("%d tagged images of %d MB made in %.1f s\n", images, megabytes,
                timer.nsecsElapsed() / 1e9);

    const long beforeKb = statusKb("VmRSS:");
    resetPeak();
    timer.restart();
    Window window;
    ImageOperation(window, OpMoveTaggedToAlbum, true);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long peakKb = statusKb("VmHWM:");

    const qint64 moved = imagesOf(Destination);
    std::printf("moved                                  %lld of %d images in %.1f s\n", moved,
                images, seconds);
    std::printf("memory at the process's start           %8.1f MB\n", startKb / 1024.0);
    std::printf("memory before the move                  %8.1f MB\n", beforeKb / 1024.0);
    std::printf("peak memory during the move             %8.1f MB\n", peakKb / 1024.0);
    std::printf("peak above the process's start          %8.1f MB   (target <= 200)\n",
                (peakKb - startKb) / 1024.0);
    std::printf("peak above the memory before the move   %8.1f MB\n", (peakKb - beforeKb) / 1024.0);
    return program.exitStatus(moved == images && imagesOf(Source) == 0);
}
