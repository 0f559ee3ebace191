// Relabelling a disk that 10,000 image references and half the albums name, and switching drive
// E: to F: over 20,000 image records, as the maintenance dialogs do them (one unit of work over
// the album list, the image records and the register, a statement per slice of rows, the
// progress texts and the window's events between slices), against hand-written SQL making the
// same change in one transaction of a plain engine connection on the same files, in the same run.
//
//   bench_relabel [images] [images on the relabelled disk]   (defaults 20000 and 10000)

#include "bench/support/catalogue.h"
#include "bench/support/program.h"
#include "core/catalogtables.h"
#include "maintain/mededit.h"
#include "maintain/swlettr.h"
#include "platform/db/connection.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>

using namespace qv::db;

namespace {

// The image records are spread over this many albums, so each album holds images / Albums pictures
// (100 at the defaults).
constexpr int Albums = 200;

// Builds and seeds the album list, the image records and the volume register under the program
// path, and counts rows in them afterwards, each count on a fresh connection.
struct Catalogue {
    QString program = "C:\\QUORV\\";
    QString handFile = bench::Program::native("C:\\HAND.DB"); // the hand side's main file

    // All rows go in one transaction. Odd albums name DISK1 and even ones DISK3, so half the
    // albums name the relabelled disk. The first onDisk images carry DISK1 and the rest DISK3.
    // Every image file name and every register drive starts with E.
    Catalogue(int images, int onDisk) {
        bench::makeCatalogueTables(program);
        Connection c;
        const QString foto = c.qualifiedRecordTable(c.attach(program + FotoInfoTableName));
        const QString albums = c.qualifiedRecordTable(c.attach(program + LkAlbumTableName));
        const QString volumes = c.qualifiedRecordTable(c.attach(program + VolLabelTableName));
        // A thumbnail of the usual size: a 128 x 96 bitmap of 256 colours and its header.
        const QByteArray thumbnail(8 + 1078 + 128 * 96, '\x5a');
        // Seeding in one transaction keeps the row-by-row inserts of 20,000 records from paying
        // one commit each.
        inTransaction(c, [&] {
            Statement album = c.prepare("INSERT INTO " + albums +
                                        " (\"Album ID\", \"Album\", \"Location\", \"Table Name\","
                                        " \"Table Created\", \"Volume Label\") VALUES (?, ?, ?, ?, "
                                        "?, ?)");
            // Albums whose number is a multiple of 3 get a lower-case "e:\" location, so the
            // letter switch must match the drive letter in either case.
            for (int a = 0; a < Albums; ++a) {
                album.bindAll({albumId(a), QString("Album %1").arg(a),
                               QString(a % 3 ? "E:\\ALBUMS\\%1\\" : "e:\\albums\\%1\\").arg(a),
                               albumId(a), true, a % 2 ? "DISK1" : "DISK3"});
                album.step();
                album.reset();
            }
            Statement image = c.prepare(
                "INSERT INTO " + foto +
                " (\"Album ID\", \"Picture Number\", \"Position\", \"Caption\", \"Thumbnail\","
                " \"Actual File Name\", \"Image Reference\", \"Reference Volume Label\","
                " \"Image Type\", \"Image Width\", \"Image Height\", \"Image Size\")"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            // For example, 20000 images give 100 per album, so image 250 goes to album 2 as
            // picture 51. Below 200 images this is 1, and each image gets an album of its own.
            const int perAlbum = std::max(1, images / Albums);
            for (int i = 0; i < images; ++i) {
                const int picture = i % perAlbum + 1;
                image.bindAll({albumId(i / perAlbum), picture, picture,
                               QString("Harbour view %1").arg(i), thumbnail,
                               QString("E:\\PHOTOS\\%1\\IMG%2.JPG").arg(i / 500).arg(i), true,
                               i < onDisk ? "DISK1" : "DISK3", "JPG", 3000, 2000, 2500000 + i});
                image.step();
                image.reset();
            }
            // The register holds DISK1, DISK3 and OTHER, each on drive E. DISK1's row is the one
            // the relabel renames.
            for (const char* label : {"DISK1", "DISK3", "OTHER"})
                c.execute("INSERT INTO " + volumes + " VALUES (?, ?, ?)",
                          {QString::fromLatin1(label), QString("Case %1").arg(label), "E"});
        });
    }

    // Writes n in base 26 with letters, right-aligned in eight characters padded with 'A'. For
    // example, 0 gives "AAAAAAAA" and 27 gives "AAAAAABB" (27 % 26 = 1 gives B, then 1 gives B).
    static QString albumId(int n) {
        QString id(8, 'A');
        for (int k = 7; k >= 0 && n > 0; --k, n /= 26)
            id[k] = QChar('A' + n % 26);
        return id;
    }

    // The condition must hold exactly one placeholder, which is bound to value.
    qint64 count(const QString& table, const QString& condition, const QString& value) {
        Connection c;
        const QString records = c.qualifiedRecordTable(c.attach(program + table));
        Statement count = c.prepare("SELECT count(*) FROM " + records + " WHERE " + condition);
        count.bind(1, value);
        count.step();
        return count.column(0).toLongLong();
    }
};

// The same change by hand: the three files attached to one engine connection with a main file
// of its own (so that the engine commits them together, as durably as the store does), the
// statements written out, one transaction.
class HandSql {
public:
    // The hand side's own main file sits under the three attached ones. Each attached file is set
    // to a rollback journal with full syncing. Any statement that fails ends the program with
    // status 1.
    explicit HandSql(const Catalogue& cat) {
        sqlite3_open_v2(QFile::encodeName(cat.handFile).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        const QList<QPair<QString, QString>> files{{cat.program + LkAlbumTableName, "alb"},
                                                   {cat.program + FotoInfoTableName, "foto"},
                                                   {cat.program + VolLabelTableName, "vol"}};
        for (const auto& [file, schema] : files) {
            // The native path is bound to ?1 rather than spliced into the text; only the schema
            // name is formatted in.
            run(QString("ATTACH DATABASE ?1 AS %1").arg(schema), bench::Program::native(file));
            run(QString("PRAGMA %1.journal_mode=DELETE").arg(schema));
            run(QString("PRAGMA %1.synchronous=FULL").arg(schema));
        }
    }
    // Closing the connection also drops the three attachments. That is why main builds a new
    // HandSql for each turn.
    ~HandSql() { sqlite3_close(db_); }

    // Only BEGIN through COMMIT is timed; opening and attaching happen in the constructor. ?1 is
    // the old label and ?2 the new, in each of the three files.
    double relabel(const QString& from, const QString& to) {
        QElapsedTimer timer;
        timer.start();
        run("BEGIN");
        run("UPDATE alb.records SET \"Volume Label\" = ?2 WHERE \"Volume Label\" = ?1", from, to);
        run("UPDATE foto.records SET \"Reference Volume Label\" = ?2 WHERE "
            "\"Reference Volume Label\" = ?1",
            from, to);
        run("UPDATE vol.records SET \"Volume Label\" = ?2 WHERE \"Volume Label\" = ?1", from, to);
        run("COMMIT");
        return timer.nsecsElapsed() / 1e6;
    }

    // Keeps everything after the first character and puts the new letter in front. from must be
    // upper case, since the stored letter is compared through upper(). So "e:\albums\3\" becomes
    // "F:\albums\3\", and register drives equal to E become F.
    double switchLetter(const QString& from, const QString& to) {
        QElapsedTimer timer;
        timer.start();
        run("BEGIN");
        run("UPDATE alb.records SET Location = ?2 || substr(Location, 2) WHERE "
            "upper(substr(Location, 1, 1)) = ?1",
            from, to);
        run("UPDATE foto.records SET \"Actual File Name\" = ?2 || substr(\"Actual File Name\", 2) "
            "WHERE upper(substr(\"Actual File Name\", 1, 1)) = ?1",
            from, to);
        run("UPDATE vol.records SET Drive = ?2 WHERE upper(Drive) = ?1", from, to);
        run("COMMIT");
        return timer.nsecsElapsed() / 1e6;
    }

private:
    void run(const QString& sql, const QString& a = QString(), const QString& b = QString()) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", text.constData(), sqlite3_errmsg(db_));
            std::exit(1);
        }
        const QByteArray first = a.toUtf8(), second = b.toUtf8();
        if (!a.isNull())
            sqlite3_bind_text(stmt, 1, first.constData(), -1, SQLITE_TRANSIENT);
        if (!b.isNull())
            sqlite3_bind_text(stmt, 2, second.constData(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
        }
        if (sqlite3_finalize(stmt) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", text.constData(), sqlite3_errmsg(db_));
            std::exit(1);
        }
    }

    sqlite3* db_ = nullptr;
};

// Wall-clock time of one call in milliseconds, with nanosecond resolution.
double timed(const std::function<void()>& command) {
    QElapsedTimer timer;
    timer.start();
    command();
    return timer.nsecsElapsed() / 1e6;
}

// With the five samples per side this picks the third smallest. With an even count it would take
// the upper of the two middle values.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Exits with status 2, apart from the 1 used for a failed statement.
void expect(qint64 found, qint64 wanted, const char* what) {
    if (found != wanted) {
        std::fprintf(stderr, "%s: %lld rows, %lld expected\n", what, found, wanted);
        std::exit(2);
    }
}

// For example, a 30 ms median for the dialog's command over a 20 ms median for hand SQL prints a
// ratio of 1.50.
void report(const char* what, const QList<double>& store, const QList<double>& hand) {
    const double s = median(store), h = median(hand);
    std::printf("%s, dialog's command: %8.1f ms (median of %lld)\n", what, s, store.size());
    std::printf("%s, hand-written SQL: %8.1f ms (median of %lld)\n", what, h, hand.size());
    std::printf("%s ratio: %.2f (goal at most 1.5)\n", what, s / h);
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    const int images = argc > 1 ? QString(argv[1]).toInt() : 20000;
    // The relabelled share can't exceed the images there are. A non-numeric argument reads as 0.
    const int onDisk = std::min(images, argc > 2 ? QString(argv[2]).toInt() : 10000);
    std::printf("%d image records (%d on the relabelled disk), %d albums...\n", images, onDisk,
                Albums);
    Catalogue cat(images, onDisk);
    QString shown; // the dialogs' status panel
    // Only the last progress text is kept; it is printed at the end.
    const auto progress = [&shown](const QString& text) { shown = text; };
    const QString labelField = QStringLiteral("\"Reference Volume Label\" = ?");
    // This comparison is case-sensitive, so after a switch every file name must begin with exactly
    // the upper-case target letter.
    const QString pathField = QStringLiteral("substr(\"Actual File Name\", 1, 1) = ?");

    QList<double> store, hand;
    // Each round changes the records there and back, the dialog's command and the hand-written
    // SQL taking turns at going first.
    for (int round = 0; round < 5; ++round) {
        // Even rounds let the dialog's command go first. Whichever side goes first moves DISK1 to
        // DISK2, and the other moves it back. So in round 0 the command relabels DISK1 to DISK2
        // and hand SQL restores it, and each side times both directions.
        const bool storeFirst = round % 2 == 0;
        for (const bool byStore : {storeFirst, !storeFirst}) {
            const bool there = byStore == storeFirst;
            const QString from = there ? QStringLiteral("DISK1") : QStringLiteral("DISK2");
            const QString to = there ? QStringLiteral("DISK2") : QStringLiteral("DISK1");
            if (byStore) {
                store << timed([&] { ReReferenceVolumeLabel(from, to, progress); });
            } else {
                // Built inside the turn so that it opens and attaches the files after the other
                // side's changes. Its setup stays outside the timed part.
                HandSql sql(cat);
                hand << sql.relabel(from, to);
            }
            // After every turn, exactly the onDisk images must carry the new label; otherwise the
            // run stops there.
            expect(cat.count(FotoInfoTableName, labelField, to), onDisk, "relabelled");
        }
    }
    report("relabel a disk", store, hand);

    store.clear();
    hand.clear();
    for (int round = 0; round < 5; ++round) {
        const bool storeFirst = round % 2 == 0;
        for (const bool byStore : {storeFirst, !storeFirst}) {
            const bool there = byStore == storeFirst;
            const QChar from = there ? QLatin1Char('E') : QLatin1Char('F');
            // The letter rounds alternate the same way: the first side moves E to F and the second
            // moves F back to E.
            const QChar to = there ? QLatin1Char('F') : QLatin1Char('E');
            if (byStore) {
                store << timed([&] { SwitchCatalogueLetter(from, to, progress); });
            } else {
                HandSql sql(cat);
                hand << sql.switchLetter(QString(from), QString(to));
            }
            // Each turn must leave every image name starting with the new letter.
            expect(cat.count(FotoInfoTableName, pathField, QString(to)), images, "switched");
        }
    }
    report("switch drive E: to F:", store, hand);
    std::printf("last progress text: %s\n", qPrintable(shown));
    return program.exitStatus(true);
}
