// Moves the last image of a large album to position 1 within the album, as the browser's move
// within the album does, and the same change made by hand-written SQL in one transaction over
// the same two table files (the album's records and the tag rows). Both sides rotate the album
// by one each round, so every round starts from whole positions 1 to N; the two take turns at
// going first so that a busy machine slows both alike, and the medians are printed with their
// ratio and the goal.
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "core/catalogtables.h"
#include "main/imagepositions.h"
#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

using namespace qv;

namespace {

const QString ProgramDir = QStringLiteral("P:\\QUORV\\");
const QString WorkDir = QStringLiteral("P:\\QVTEMP\\");
const QString Album = QStringLiteral("AAAAAABB");

QString tagged() {
    return WorkDir + QStringLiteral("TAGGED.DB");
}

// The album's images with their thumbnails, a tag row on every tenth, and another album. Every
// record's thumbnail is rewritten with it when its position changes, so its size matters.
void fill(int images, int thumbnailBytes) {
    db::TableDef tags;
    tags.fields = {db::field(QStringLiteral("Album ID"), QStringLiteral("A8")),
                   db::field(QStringLiteral("Picture Number"), QStringLiteral("I")),
                   db::field(QStringLiteral("Position"), QStringLiteral("I"))};
    tags.indexes = {
        db::primaryKey(QStringLiteral("Album ID;Picture Number")),
        db::secondaryIndex(QStringLiteral("AlbPosIdx"), QStringLiteral("Album ID;Position"), true)};
    db::createTable(tagged(), tags);
    db::createTable(ProgramDir + FotoInfoTableName,
                    FindCatalogTable(FotoInfoTableName)->definition);
    db::Connection c;
    const QString info = c.qualifiedRecordTable(c.attach(ProgramDir + FotoInfoTableName));
    const QString tagRows = c.qualifiedRecordTable(c.attach(tagged()));
    const QByteArray thumbnail(thumbnailBytes, '\x42');
    db::inTransaction(c, [&] {
        db::Statement add = c.prepare(
            QStringLiteral("INSERT INTO %1 (\"Album ID\", \"Picture Number\", \"Position\", "
                           "\"Caption\", \"Thumbnail\") VALUES (?, ?, ?, ?, ?)")
                .arg(info));
        db::Statement tag =
            c.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(tagRows));
        for (const QString& album : {Album, QStringLiteral("AAAAAACA")}) {
            const int count = album == Album ? images : 500;
            for (int n = 1; n <= count; ++n) {
                add.bindAll({album, n, n, QStringLiteral("image %1").arg(n), thumbnail});
                add.step();
                add.reset();
                if (n % 10 == 0) {
                    tag.bindAll({album, n, n});
                    tag.step();
                    tag.reset();
                }
            }
        }
    });
}

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sql: %s\n", error);
        std::exit(1);
    }
}

// The same move by hand: the image at the last position to position 1, the others up by one,
// the tag rows with them (through negative positions, as their index is unique), in one
// transaction over both files.
void rawMove(const QString& infoFile, const QString& tagFile, int last) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(infoFile).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
    const QByteArray attach = "ATTACH DATABASE '" + QFile::encodeName(tagFile) + "' AS tags";
    exec(db, attach.constData());
    exec(db, "PRAGMA tags.journal_mode=DELETE; PRAGMA tags.synchronous=FULL");
    exec(db, "BEGIN");
    const QByteArray sql =
        QStringLiteral(
            "CREATE TEMP TABLE moved AS SELECT \"Picture Number\" AS n FROM main.records WHERE "
            "\"Album ID\" = '%1' AND \"Position\" = %2;"
            "UPDATE main.records SET \"Position\" = \"Position\" + 1 WHERE \"Album ID\" = '%1' "
            "AND \"Position\" BETWEEN 1 AND %3;"
            "UPDATE main.records SET \"Position\" = 1 WHERE \"Album ID\" = '%1' AND "
            "\"Picture Number\" = (SELECT n FROM moved);"
            "UPDATE tags.records SET \"Position\" = -\"Position\" - 1 WHERE \"Album ID\" = '%1' "
            "AND \"Position\" BETWEEN 1 AND %3;"
            "UPDATE tags.records SET \"Position\" = 1 WHERE \"Album ID\" = '%1' AND "
            "\"Position\" = %2;"
            "UPDATE tags.records SET \"Position\" = -\"Position\" WHERE \"Album ID\" = '%1' AND "
            "\"Position\" < 0;"
            "DROP TABLE moved;")
            .arg(Album)
            .arg(last)
            .arg(last - 1)
            .toUtf8();
    exec(db, sql.constData());
    exec(db, "COMMIT");
    sqlite3_close(db);
}

// Whole positions 1..N and every tag row at its image's position.
bool consistent(int images) {
    db::Cursor info(ProgramDir + FotoInfoTableName, QStringLiteral("PositionIndex"));
    info.setRange({Album}, {Album});
    QMap<int, int> positionOf;
    int expected = 1;
    for (info.first(); !info.eof(); info.next()) {
        if (info.value(QStringLiteral("Position")).toInt() != expected++)
            return false;
        positionOf.insert(info.value(QStringLiteral("Picture Number")).toInt(), expected - 1);
    }
    db::Cursor tags(tagged());
    for (tags.first(); !tags.eof(); tags.next())
        if (tags.value(QStringLiteral("Album ID")).toString() == Album &&
            tags.value(QStringLiteral("Position")).toInt() !=
                positionOf.value(tags.value(QStringLiteral("Picture Number")).toInt()))
            return false;
    return expected == images + 1;
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    const int images = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    // A 128 by 96 thumbnail of 256 colours as the store keeps it is about 13,400 bytes.
    const int thumbnailBytes = argc > 3 ? std::max(0, std::atoi(argv[3])) : 13500;

    const QString root = program.addDrive(QLatin1Char('P'), QStringLiteral("PROGDISK"));
    QDir(root).mkpath(QStringLiteral("QUORV"));
    QDir(root).mkpath(QStringLiteral("QVTEMP"));
    fill(images, thumbnailBytes);
    const QString infoFile = db::nativeTablePath(ProgramDir + FotoInfoTableName);
    const QString tagFile = db::nativeTablePath(tagged());

    const TAlbumPositions album{ProgramDir + FotoInfoTableName, tagged(), Album};
    std::vector<double> store, raw;
    bench::takeTurns(rounds,
                     {[&] {
                          store.push_back(
                              bench::millis([&] { MoveImageWithinAlbum(album, images, 1); }));
                          return true;
                      },
                      [&] {
                          raw.push_back(bench::millis([&] { rawMove(infoFile, tagFile, images); }));
                          return true;
                      }});
    const double s = bench::median(store), r = bench::median(raw);
    std::printf("images in the album                       %d (tag rows %d, thumbnails %d bytes)\n",
                images, images / 10, thumbnailBytes);
    std::printf("move the last image to position 1, store  %9.2f ms (median of %d)\n", s, rounds);
    std::printf("the same change by hand-written SQL       %9.2f ms\n", r);
    std::printf("store / hand-written                      %9.2f   (goal at most 1.5)\n", s / r);
    std::printf("under one second                          %s\n", s < 1000 ? "yes" : "NO");
    const bool whole = consistent(images);
    std::printf("positions whole afterwards                %s\n", whole ? "yes" : "NO");
    return program.exitStatus(whole);
}
