// Packs the image information table of a large catalogue from which half the images were
// deleted, as the Pack Tables window packs it (a packed copy built beside the table, put in its
// place once complete, every file step recorded), against the engine's own compacted copy of
// the same file (VACUUM INTO, as durably synced). Every pass starts from the same file, written
// out to the disk first; the passes alternate, and the medians and their ratio are printed with
// the goal.
//
//   bench_pack [images] [rounds]   (defaults 100000, 3)
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "core/catalogtables.h"
#include "main/packform.h"
#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/win/drivemap.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

using namespace qv;

namespace {

const QString ProgramDir = QStringLiteral("P:\\QUORV\\");
const QString WorkDir = QStringLiteral("P:\\QVTEMP\\");
const QString Table = ProgramDir + FotoInfoTableName;

// The images with their thumbnails, captions and comments in a few albums; then every other
// image is deleted, as a user's deletions leave the table: its file as large as before.
void fill(int images) {
    db::createTable(Table, FindCatalogTable(FotoInfoTableName)->definition);
    // A 128 by 96 thumbnail of 256 colours as the store keeps it is about 13,400 bytes.
    QByteArray thumbnail(13500, '\0');
    for (int i = 0; i < thumbnail.size(); ++i)
        thumbnail[i] = char((unsigned(i) * 7919u) >> 5);
    db::Connection c;
    const QString info = c.qualifiedRecordTable(c.attach(Table));
    db::inTransaction(c, [&] {
        db::Statement add = c.prepare(
            QStringLiteral("INSERT INTO %1 (\"Album ID\", \"Picture Number\", \"Position\", "
                           "\"Date Entered\", \"Caption\", \"Thumbnail\", \"Comments\", \"Actual "
                           "File Name\", \"Image Reference\", \"Image Type\", \"Image Width\", "
                           "\"Image Height\", \"Image Size\") VALUES (?, ?, ?, '2001-02-03', ?, ?, "
                           "?, ?, 1, 'JPG', 4000, 3000, 4500000)")
                .arg(info));
        for (int n = 1; n <= images; ++n) {
            const QString album = QStringLiteral("AAAAAA%1A").arg(QChar('A' + n % 20));
            thumbnail[0] = char(n);
            add.bindAll({album, n, n, QStringLiteral("image %1").arg(n), thumbnail,
                         QStringLiteral("taken on the way home, number %1").arg(n),
                         QStringLiteral("D:\\PHOTOS\\IMG%1.JPG").arg(n, 6, 10, QLatin1Char('0'))});
            add.step();
            add.reset();
        }
    });
    c.execute(QStringLiteral("DELETE FROM %1 WHERE \"Picture Number\" % 2 = 0").arg(info));
}

// The engine's compacted copy of the same file beside it, synced as the store syncs its
// tables, then removed.
bool vacuumInto(const QString& native) {
    const QString out = native + QStringLiteral(".vacuumed");
    QFile::remove(out);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(native).constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK;
    const QByteArray sql = "PRAGMA synchronous=FULL; VACUUM INTO '" + QFile::encodeName(out) + "'";
    char* error = nullptr;
    ok = ok && sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK;
    if (error)
        std::fprintf(stderr, "VACUUM INTO: %s\n", error);
    sqlite3_free(error);
    sqlite3_close(db);
    QFile::remove(out);
    return ok;
}

qint64 recordCount() {
    db::Cursor info(Table);
    return info.recordCount();
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    const int images = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    const QString root = program.addDrive(QLatin1Char('P'), QStringLiteral("PROGDISK"));
    QDir(root).mkpath(QStringLiteral("QUORV"));
    QDir(root).mkpath(QStringLiteral("QVTEMP"));
    db::Session::instance().addAlias(QStringLiteral("QUORVELLA"), ProgramDir);
    db::setUnitDirectory(ProgramDir + UnitFolderName);
    fill(images);
    const QString native = db::nativeTablePath(Table);
    const QString kept = program.home() + QStringLiteral("/FOTOINFO.KEPT");
    QFile::copy(native, kept);
    const qint64 records = recordCount();
    std::printf("%lld of %d images left, table file %.0f MB\n", records, images,
                QFileInfo(native).size() / 1048576.0);

    // Every pass starts from the same file, on the disk.
    const auto restore = [&] {
        QFile::remove(native);
        QFile::copy(kept, native);
        ::sync();
    };
    std::vector<double> pack, vacuum;
    qint64 packedSize = 0;
    const bool ok = bench::takeTurns(
        rounds, {[&] {
                     restore();
                     bool packed = false;
                     pack.push_back(bench::millis([&] {
                         packed = PackTable(
                             nullptr, QStringLiteral("P"), ProgramDir, FotoInfoTableName, WorkDir,
                             QStringLiteral("Packing the Image Information table..."));
                     }));
                     packedSize = QFileInfo(native).size();
                     return packed && recordCount() == records;
                 },
                 [&] {
                     restore();
                     bool vacuumed = false;
                     vacuum.push_back(bench::millis([&] { vacuumed = vacuumInto(native); }));
                     return vacuumed;
                 }});
    if (ok) {
        const double p = bench::median(pack), v = bench::median(vacuum);
        std::printf("pack the table                            %9.0f ms (median of %d), packed "
                    "file %.0f MB\n",
                    p, rounds, packedSize / 1048576.0);
        std::printf("the engine's VACUUM INTO of the same file %9.0f ms\n", v);
        std::printf("pack / VACUUM INTO                        %9.2f   (goal at most 1.5)\n",
                    p / v);
    }
    return program.exitStatus(ok);
}
