// A selection by caption and date range: the whole run (criteria clean-up, the image-information
// stage, the album result and the image result with thumbnails) against hand-written SQL that
// writes the same two answers over the same table files in the same process.
//
//   bench_selection [images] [albums]      (defaults 100000 and 500)

#include "bench/support/catalogue.h"
#include "bench/support/program.h"
#include "core/catalogtables.h"
#include "main/selection.h"
#include "platform/data/dataset.h"
#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"

#include <QDate>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace qv::db;

namespace {

struct Catalogue {
    // Drive paths with a trailing backslash, the form the table files are named by.
    QString program = "C:\\QUORV\\", work = "C:\\QVTEMP\\";

    Catalogue(int images, int albums) {
        bench::makeCatalogueTables(program, work);

        Connection c;
        // The two source tables are attached to this connection and named in the statements by
        // their qualified record names.
        const QString foto = c.qualifiedRecordTable(c.attach(program + FotoInfoTableName));
        const QString lk = c.qualifiedRecordTable(c.attach(program + LkAlbumTableName));
        // Every image record shares one 1,500-byte thumbnail: only its first eight bytes are set,
        // the rest is filler.
        QByteArray thumb(1500, 'x');
        thumb.replace(0, 8, QByteArray("\x01\x00\x00\x01\xdc\x05\x00\x00", 8));
        // All album and image inserts go through one transaction on this connection.
        inTransaction(c, [&] {
            Statement album = c.prepare("INSERT INTO " + lk +
                                        " (\"Album ID\", \"Album\", \"Location\", \"Table Name\","
                                        " \"Table Created\", \"Volume Label\", \"Comments\")"
                                        " VALUES (?, ?, ?, ?, ?, ?, ?)");
            // Each album's "Table Name" is its own id.
            for (int a = 0; a < albums; ++a) {
                const QString id = albumId(a);
                album.bindAll({id, QString("Album %1").arg(a), "D:\\ALBUMS\\", id, true, "DISK1",
                               QString("Comments of album %1").arg(a)});
                album.step();
                // Reset after each step so the prepared statement can be bound and run again for
                // the next row.
                album.reset();
            }
            Statement image = c.prepare(
                "INSERT INTO " + foto +
                " (\"Album ID\", \"Picture Number\", \"Position\", \"Date Taken\","
                " \"Date Entered\", \"Caption\", \"Thumbnail\", \"Comments\", \"Image Type\","
                " \"Image Width\", \"Image Height\", \"Image Size\", \"Image Reference\")"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            // With the defaults, 100000 / 500 gives 200 images per album: image 450 goes to album
            // 2 as picture 51.
            const int perAlbum = std::max(1, images / albums);
            const QDate start(1990, 1, 1);
            for (int i = 0; i < images; ++i) {
                const int picture = i % perAlbum + 1;
                // One caption in seven mentions the sun. The dates are spread over 1990 to 2022
                // whatever the number of images, so that any catalogue has some of 1995-2005.
                const QString caption = i % 7 == 0 ? QString("Sunset over bay %1").arg(i)
                                                   : QString("Harbour view %1").arg(i);
                // The qint64 keeps i * 7919 from overflowing int for large counts; the result is a
                // day offset from 0 to 11999. For example, i = 1 gives day 7919, in 2011.
                const QDate taken = start.addDays(qint64(i) * 7919 % 12000);
                // The last value marks every even-numbered image as a reference.
                image.bindAll({albumId(i / perAlbum), picture, picture, taken,
                               start.addDays(qint64(i) * 104729 % 9000), caption, thumb,
                               QString("comment %1").arg(i), "JPG", 640 + i % 100, 480, 100000 + i,
                               i % 2 == 0});
                image.step();
                image.reset();
            }
        });
    }

    // Writes n in base 26 with letters, right-aligned and padded with 'A' (the zero digit): 0
    // gives "AAAAAAAA" and 27 gives "AAAAAABB".
    static QString albumId(int n) {
        QString id(8, 'A');
        for (int k = 7; k >= 0 && n > 0; --k, n /= 26)
            id[k] = QChar('A' + n % 26);
        return id;
    }
};

// The six criteria tables, opened on the templates in the work directory; SelectionRun receives
// pointers to them and reads the criteria from them.
struct Criteria {
    qv::data::Dataset QAlbumTable, QPositnTable, QFotoTable, QCatTable, QImgTypeTable, QCopyTable;
    void open(const QString& work) {
        const QList<QPair<qv::data::Dataset*, QString>> tables{
            {&QAlbumTable, QAlbumTableName},     {&QPositnTable, QPositnTableName},
            {&QFotoTable, QFotoInfTableName},    {&QCatTable, QCategorTableName},
            {&QImgTypeTable, QImgTypeTableName}, {&QCopyTable, QCopyTableName}};
        for (const auto& [table, name] : tables) {
            table->setTableName(work + name);
            table->open();
        }
    }
};

// Both ends are inclusive on both sides: the selection's Min/Max criteria and the SQL's >= and <=.
const QDate From(1995, 1, 1);
const QDate To(2005, 12, 31);

// Only Run() is timed; the two result tables are counted after the time is taken.
double runSelection(Catalogue& cat, Criteria& q, qint64* images, qint64* albums) {
    SelectionRun run;
    run.ProgramDir = cat.program;
    run.WorkDir = cat.work;
    run.QAlbumTable = &q.QAlbumTable;
    run.QPositnTable = &q.QPositnTable;
    run.QFotoTable = &q.QFotoTable;
    run.QCatTable = &q.QCatTable;
    run.QImgTypeTable = &q.QImgTypeTable;
    run.QCopyTable = &q.QCopyTable;
    QElapsedTimer timer;
    timer.start();
    // A failed run exits at once with status 1, so no timing is printed.
    if (!run.Run()) {
        std::fprintf(stderr, "the selection run failed\n");
        std::exit(1);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    *images = Cursor(run.CurrentImageTable).recordCount();
    *albums = Cursor(run.CurrentAlbumTable).recordCount();
    return ms;
}

// The same two answers written by hand: the image records and the albums that hold them.
double runSql(Catalogue& cat, qint64* images, qint64* albums) {
    // Results are written to their own files in the work directory, apart from the selection's
    // result tables.
    const QString photos = cat.work + "SQLFOTO.DB";
    const QString albumResult = cat.work + "SQLALBUM.DB";
    QElapsedTimer timer;
    timer.start();
    // Creating the result tables is inside the timed part; they take the source tables' layouts so
    // that SELECT * fits them column for column.
    createTable(photos, FindCatalogTable(FotoInfoTableName)->definition);
    TableDef albumDef = FindCatalogTable(LkAlbumTableName)->definition;
    createTable(albumResult, albumDef);
    Connection c;
    const QString foto = c.qualifiedRecordTable(c.attach(cat.program + FotoInfoTableName));
    const QString lk = c.qualifiedRecordTable(c.attach(cat.program + LkAlbumTableName));
    const QString p = c.qualifiedRecordTable(c.attach(photos));
    const QString a = c.qualifiedRecordTable(c.attach(albumResult));
    // The caption must contain the bound word anywhere, and the date taken must fall within the
    // range.
    const QString where = " WHERE \"Caption\" LIKE '%' || ? || '%' AND \"Date Taken\" >= ? AND "
                          "\"Date Taken\" <= ?";
    const QVariantList values{"sun", From, To};
    // Both inserts run in one transaction; the counts execute returns are taken as the two
    // answers. The album insert repeats the image condition in a subquery, so only albums holding
    // a matching image are copied.
    inTransaction(c, [&] {
        *images = c.execute("INSERT INTO " + p + " SELECT * FROM " + foto + where, values);
        *albums =
            c.execute("INSERT INTO " + a + " SELECT * FROM " + lk +
                          " WHERE \"Album ID\" IN (SELECT \"Album ID\" FROM " + foto + where + ")",
                      values);
    });
    return timer.nsecsElapsed() / 1e6;
}

// Takes the list by value and sorts it; with three times the middle one, index 1, is returned.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    // At least one image, and the album count is clamped to 1..images so that each album gets at
    // least one image.
    const int images = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 100000;
    const int albumCount = argc > 2 ? std::clamp(QString(argv[2]).toInt(), 1, images) : 500;

    std::printf("building %d images in %d albums...\n", images, albumCount);
    Catalogue cat(images, albumCount);
    Criteria q;
    q.open(cat.work);
    // One criteria record, caption "sun" with the date bounds, is posted once before any round and
    // serves all three selection runs.
    q.QFotoTable.append();
    q.QFotoTable.setValue("Caption", "sun");
    q.QFotoTable.setValue("Date Taken Min", From);
    q.QFotoTable.setValue("Date Taken Max", To);
    q.QFotoTable.post();

    QList<double> selection, sql;
    qint64 selImages = 0, selAlbums = 0, sqlImages = 0, sqlAlbums = 0;
    // The selection and the hand-written SQL take turns at going first.
    for (int round = 0; round < 3; ++round) {
        // Rounds 0 and 2 run the selection first, round 1 runs the SQL first.
        if (round % 2 == 1)
            sql << runSql(cat, &sqlImages, &sqlAlbums);
        selection << runSelection(cat, q, &selImages, &selAlbums);
        if (round % 2 == 0)
            sql << runSql(cat, &sqlImages, &sqlAlbums);
    }
    std::printf("selection run: %8.1f ms (median of 3), %lld images in %lld albums\n",
                median(selection), selImages, selAlbums);
    std::printf("hand-written SQL: %8.1f ms (median of 3), %lld images in %lld albums\n",
                median(sql), sqlImages, sqlAlbums);
    // The goal is only printed; the exit status does not depend on the ratio.
    std::printf("ratio: %.2f (goal at most 1.5)\n", median(selection) / median(sql));
    // Status 0 needs a selection that found images, image and album counts matching the SQL's, and
    // no message box shown.
    return program.exitStatus(selImages > 0 && selImages == sqlImages && selAlbums == sqlAlbums);
}
