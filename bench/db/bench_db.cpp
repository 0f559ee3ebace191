// Times the table store on an image table of 100,000 records over 500 albums against the same
// work done with raw prepared SQLite statements on the same file, and prints the ratios.
//
//   bench_db [records]     (default 100000; a tenth of them in the first album)
#include "bench/support/program.h"
#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QVector>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

using namespace qv::db;

namespace {

// Not constant: main replaces it from the command line before fill runs, and recomputes
// kBigAlbumRecords, whose initializer used the default.
int kRecords = 100000;
constexpr int kAlbums = 500;
int kBigAlbumRecords = kRecords / 10; // album 0; the others share the rest
// The number of records each walk reads at most.
constexpr int kWalk = 1000;

// Writes n in base 26 with letters from the right, leaving A for the empty digits: 0 gives
// AAAAAAAA, 27 gives AAAAAABB (27 % 26 = 1 is B, then 1 is B).
QString albumId(int n) {
    QString id(8, QLatin1Char('A'));
    for (int i = 7; i >= 0 && n > 0; --i, n /= 26)
        id[i] = QLatin1Char(char('A' + n % 26));
    return id;
}

// The fourteen fields are in the order of fill's fourteen placeholders; their positions are also
// the field indexes the store cursors use below (2 Position, 3 Caption, 5 Caption, 0 Album ID).
TableDef imageTable() {
    TableDef def;
    def.fields = {field("Album ID", "A8"),       field("Picture Number", "I"),
                  field("Position", "I"),        field("Date Taken", "D"),
                  field("Date Entered", "D"),    field("Caption", "A60"),
                  field("Thumbnail", "G1"),      field("Comments", "M20"),
                  field("Image Reference", "L"), field("Actual File Name", "A200"),
                  field("Image Type", "A4"),     field("Image Width", "I"),
                  field("Image Height", "I"),    field("Image Size", "I")};
    def.indexes = {primaryKey("Album ID;Picture Number"),
                   secondaryIndex("PositionIndex", "Album ID;Position;Picture Number")};
    return def;
}

// The first kBigAlbumRecords records go to album 0; the rest go round-robin to albums 1 to 499.
// With 100,000 records, record 10000 goes to album 1, 10498 to 499 and 10499 to 1 again.
int albumOf(int record) {
    if (record < kBigAlbumRecords)
        return 0;
    return 1 + (record - kBigAlbumRecords) % (kAlbums - 1);
}

void fill(const QString& table) {
    createTable(table, imageTable());
    Connection connection;
    const QString schema = connection.attach(table);
    Statement insert = connection.prepare(
        QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(connection.qualifiedRecordTable(schema)));
    const QByteArray thumbnail(256, '\x42');
    // Per-album counters give picture numbers 1, 2, ... within each album, so the primary key
    // Album ID with Picture Number is never repeated.
    QVector<int> counts(kAlbums, 0);
    // All inserts run in one transaction, with one commit at the end.
    connection.begin();
    for (int r = 0; r < kRecords; ++r) {
        const int album = albumOf(r);
        // Number 1 gets position 7919, while number 13 gets 102947 - 100003 = 2944, so position
        // order differs from number order.
        const int number = ++counts[album];
        // Positions run against picture numbers so that the two indexes differ.
        insert.bindAll({albumId(album), number, (number * 7919) % 100003, "2020-01-02",
                        "2024-05-06", QStringLiteral("Caption of image %1").arg(r), thumbnail,
                        QStringLiteral("Comment %1").arg(r), r % 2,
                        QStringLiteral("D:\\PHOTOS\\IMG%1.JPG").arg(r), "JPG", 1024, 768,
                        250000 + r});
        insert.step();
        insert.reset();
    }
    connection.commit();
}

double millis(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The ratio is store time over raw time: 15 ms against 10 ms gives 1.50, just at the goal.
void report(const char* what, double store, double raw) {
    std::printf("%-50s store %9.3f ms   raw %9.3f ms   ratio %5.2f (goal at most 1.5)\n", what,
                store, raw, store / raw);
}

// Takes the upper middle of the sorted times: index 10 of 21 rounds, index 5 of 11.
double median(QVector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the two sides in alternating rounds, so that a busy machine slows both alike, and
// reports the median round of each.
void compare(const char* what, int rounds, const std::function<void(int)>& store,
             const std::function<void(int)>& raw) {
    // Each round times the store first and then the raw side, and passes the round number so the
    // work can choose keys or picture numbers of its own.
    QVector<double> storeTimes, rawTimes;
    for (int round = 0; round < rounds; ++round) {
        storeTimes << millis([&] { store(round); });
        rawTimes << millis([&] { raw(round); });
    }
    report(what, median(storeTimes), median(rawTimes));
}

// Opens the existing file without creating it and sets journal_mode=DELETE with synchronous=FULL,
// so each raw commit is synced to disk before it returns.
sqlite3* openRaw(const QString& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(bench::Program::native(file)).constData(), &db,
                    SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr,
                 nullptr);
    return db;
}

// Reports a prepare error on stderr and still returns the statement pointer.
sqlite3_stmt* prepareRaw(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
    return stmt;
}

// The columns a browser grid reads of each record.
const char* const kColumns = "\"Album ID\", \"Picture Number\", \"Position\", \"Caption\", "
                             "\"Date Taken\", \"Image Reference\", \"Image Width\"";

// For a NULL column sqlite3_column_text returns a null pointer, which becomes an empty QString of
// size 0.
QString text(sqlite3_stmt* stmt, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
}

void walkBench(const QString& file) {
    const QString album = albumId(0);
    const QByteArray albumUtf8 = album.toUtf8();
    // Reads the grid's columns for one album from a starting position onward, ordered as
    // PositionIndex orders them, with rowid as the last tie-breaker.
    const QByteArray walkSql =
        QStringLiteral("SELECT %1 FROM records WHERE \"Album ID\" = ? AND \"Position\" >= ? "
                       "ORDER BY \"Album ID\", \"Position\", \"Picture Number\", rowid")
            .arg(QLatin1String(kColumns))
            .toUtf8();
    qint64 sink = 0;
    // In this comparison each round also opens its cursor, or its connection and statement, so the
    // opening is counted.
    compare(
        "open one-album range, walk 1,000 records", 21,
        [&](int) {
            Cursor c(file, "PositionIndex");
            c.setRange({album}, {album});
            // Store field indexes 2, 5, 0, 3 are Position, Actual File Name, Album ID and Date
            // Taken in the table's order.
            for (int i = 0; i < kWalk && !c.eof(); ++i, c.next())
                sink += c.value(2).toInt() + c.value(5).toString().size() +
                        c.value(0).toString().size() + c.value(3).toDate().day();
        },
        [&](int) {
            sqlite3* db = openRaw(file);
            sqlite3_stmt* stmt = prepareRaw(db, walkSql.constData());
            sqlite3_bind_text(stmt, 1, albumUtf8.constData(), -1, SQLITE_TRANSIENT);
            // INT32_MIN as the lowest position makes the raw walk start at the album's first
            // record.
            sqlite3_bind_int(stmt, 2, INT32_MIN);
            for (int i = 0; i < kWalk && sqlite3_step(stmt) == SQLITE_ROW; ++i)
                sink += sqlite3_column_int(stmt, 2) + text(stmt, 3).size() + text(stmt, 0).size() +
                        text(stmt, 4).size();
            sqlite3_finalize(stmt);
            sqlite3_close(db);
        });

    // The walk alone, from the middle of the big album, on open cursors and statements.
    Cursor c(file, "PositionIndex");
    c.setRange({album}, {album});
    sqlite3* db = openRaw(file);
    sqlite3_stmt* stmt = prepareRaw(db, walkSql.constData());
    // Shared by both later comparisons; resetting after each walk lets the next round step the
    // same statement from the start again.
    auto rawWalk = [&](int) {
        sqlite3_bind_text(stmt, 1, albumUtf8.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 2, 50000);
        for (int i = 0; i < kWalk && sqlite3_step(stmt) == SQLITE_ROW; ++i)
            sink += text(stmt, 3).size();
        sqlite3_reset(stmt);
    };
    compare(
        "walk 1,000 records from mid-album", 21,
        [&](int) {
            // Seeks the album at position 50000, the same starting key the raw walk binds.
            c.findNearest({album, 50000});
            for (int i = 0; i < kWalk && !c.eof(); ++i, c.next())
                sink += c.value(5).toString().size();
        },
        rawWalk);
    // The raw side walks forwards, because its SQL orders by position ascending.
    compare(
        "walk 1,000 records backwards (raw: forwards)", 21,
        [&](int) {
            c.findNearest({album, 50000});
            for (int i = 0; i < kWalk && !c.bof(); ++i, c.prior())
                sink += c.value(5).toString().size();
        },
        rawWalk);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Printing depends on sink, so the values added up in every walk are used.
    if (sink == 42)
        std::puts("");
}

// Builds 11 × 2,000 random keys, so each of the eleven rounds looks up 2,000 keys of its own, and
// the store and raw sides of a round look up the same keys.
void lookupBench(const QString& file) {
    const int lookups = 2000;
    QVector<std::pair<QString, int>> keys;
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < lookups * 11; ++i) {
        const int album = random->bounded(kAlbums);
        // Other albums hold (100000 - 10000) / 499 = 180 records, or 181; drawing numbers from 1
        // to 180 means every key drawn exists.
        const int count =
            album == 0 ? kBigAlbumRecords : (kRecords - kBigAlbumRecords) / (kAlbums - 1);
        keys.append({albumId(album), 1 + random->bounded(count)});
    }
    // No index name is given, so the cursor finds records by the primary key.
    Cursor c(file);
    sqlite3* db = openRaw(file);
    sqlite3_stmt* stmt =
        prepareRaw(db, QStringLiteral("SELECT %1 FROM records WHERE \"Album ID\" = ? AND "
                                      "\"Picture Number\" = ?")
                           .arg(QLatin1String(kColumns))
                           .toUtf8()
                           .constData());
    int found = 0, rawFound = 0;
    compare(
        "2,000 key lookups on the primary key", 11,
        [&](int round) {
            for (int i = round * lookups; i < (round + 1) * lookups; ++i) {
                // Both sides count lookups whose Caption is non-empty, so the totals can be
                // compared once the rounds are over.
                if (c.findKey({keys[i].first, keys[i].second}))
                    found += c.value(5).toString().size() > 0;
            }
        },
        [&](int round) {
            for (int i = round * lookups; i < (round + 1) * lookups; ++i) {
                const QByteArray id = keys[i].first.toUtf8();
                sqlite3_bind_text(stmt, 1, id.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(stmt, 2, keys[i].second);
                if (sqlite3_step(stmt) == SQLITE_ROW)
                    rawFound += text(stmt, 3).size() > 0;
                sqlite3_reset(stmt);
            }
        });
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (found != rawFound)
        std::printf("lookups disagree: %d against %d\n", found, rawFound);
}

// Each side appends to an album of its own. Picture numbers run from round × count + 1, so round 2
// of 20 appends writes numbers 41 to 60, and no round repeats an earlier key.
void appendBench(const QString& file, const char* what, int rounds, int count, bool batch) {
    const QByteArray thumbnail(256, '\x42');
    Cursor c(file);
    sqlite3* db = openRaw(file);
    sqlite3_stmt* stmt = prepareRaw(db, "INSERT INTO records (\"Album ID\", \"Picture Number\", "
                                        "\"Position\", \"Caption\", \"Thumbnail\") VALUES (?, ?, "
                                        "?, ?, ?)");
    const QString storeAlbum = batch ? QStringLiteral("STOREBAT") : QStringLiteral("STOREONE");
    const QByteArray rawAlbum = batch ? "RAWBATCH" : "RAWONE";
    compare(
        what, rounds,
        [&](int round) {
            // Without a batch each post commits on its own; the raw side matches that by letting
            // every step run as its own statement transaction.
            if (batch)
                c.beginBatch();
            for (int i = round * count + 1; i <= (round + 1) * count; ++i) {
                c.append();
                c.setValue(0, storeAlbum);
                c.setValue(1, i);
                c.setValue(2, i);
                c.setValue(5, QStringLiteral("Appended %1").arg(i));
                c.setValue(6, thumbnail);
                c.post();
            }
            if (batch)
                c.commitBatch();
        },
        [&](int round) {
            if (batch)
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (int i = round * count + 1; i <= (round + 1) * count; ++i) {
                const QByteArray caption = QStringLiteral("Appended %1").arg(i).toUtf8();
                sqlite3_bind_text(stmt, 1, rawAlbum.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(stmt, 2, i);
                sqlite3_bind_int(stmt, 3, i);
                sqlite3_bind_text(stmt, 4, caption.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_blob(stmt, 5, thumbnail.constData(), int(thumbnail.size()),
                                  SQLITE_TRANSIENT);
                if (sqlite3_step(stmt) != SQLITE_DONE)
                    std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
                sqlite3_reset(stmt);
            }
            if (batch)
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        });
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    if (argc > 1) {
        // A non-numeric argument gives 0, raised to kAlbums so that every album gets at least one
        // record.
        kRecords = std::max(kAlbums, QString::fromLocal8Bit(argv[1]).toInt());
        kBigAlbumRecords = kRecords / 10;
    }
    const QString file = QStringLiteral("C:\\FOTOINFO.DB");
    std::printf("building %d records over %d albums in %s ...\n", kRecords, kAlbums,
                qPrintable(file));
    std::printf("built in %.0f ms\n", millis([&] { fill(file); }));
    walkBench(file);
    lookupBench(file);
    appendBench(file, "20 appends, each durable on its own", 7, 20, false);
    appendBench(file, "1,000 appends in one batch", 11, 1000, true);
    // Both sides append into this table: 7 rounds of 20 and 11 rounds of 1,000 each, 2 × 11,140 =
    // 22,280 records beyond those of fill.
    return program.exitStatus(Cursor(file).recordCount() == kRecords + 2 * (7 * 20 + 11 * 1000));
}
