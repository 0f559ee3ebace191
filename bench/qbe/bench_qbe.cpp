// Query stages over a large image table, each against the same answer written by hand-written
// SQL on the same files in the same run: the category stage joining the category rows to the
// criteria (each image once), and the photo result that copies whole records with their
// thumbnails. The query and the hand-written SQL take turns at going first; the medians, their
// ratio and the goal are printed for each size.
//
//   bench_qbe [rounds [images...]]   (defaults 5 rounds; 1000, 10000 and 100000 images)
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "platform/db/connection.h"
#include "platform/db/qbe/qbequery.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sqlite3.h>

using namespace qv::db;

namespace {

// Builds a definition with the given fields and one index, the primary key made by primaryKey from
// the semicolon-separated key fields.
TableDef table(const QList<FieldDef>& fields, const QString& key) {
    TableDef def;
    def.fields = fields;
    def.indexes.append(primaryKey(key));
    return def;
}

struct Catalogue {
    QString root; // a directory of its own on drive C
    QString foto, category, wanted, answer, photos;

    explicit Catalogue(int images) {
        static int made = 0;
        root = QStringLiteral("C:\\QBE%1\\").arg(++made);
        QDir().mkpath(bench::Program::native(root));
        foto = root + "FOTOINFO.DB";
        category = root + "CATEGORY.DB";
        wanted = root + "QCATEGOR.DB";
        answer = root + "ANSWER.DB";
        photos = root + "QRYFOTO.DB";
        createTable(foto, table({field("Album ID", "A8"), field("Picture Number", "I"),
                                 field("Position", "I"), field("Caption", "A60"),
                                 field("Thumbnail", "G1"), field("Image Width", "I")},
                                "Album ID;Picture Number"));
        createTable(category, table({field("Album ID", "A8"), field("Picture Number", "I"),
                                     field("Category", "A30")},
                                    "Album ID;Picture Number;Category"));
        createTable(wanted, table({field("Category", "A30")}, "Category"));

        Connection c;
        const QString f = c.qualifiedRecordTable(c.attach(foto));
        const QString k = c.qualifiedRecordTable(c.attach(category));
        const QString q = c.qualifiedRecordTable(c.attach(wanted));
        // Every image carries the same 6000-byte thumbnail, so at 100000 images the photo result
        // copies about 600 MB of thumbnails.
        const QByteArray thumb(6000, 'x');
        inTransaction(c, [&] {
            Statement image = c.prepare("INSERT INTO " + f + " VALUES (?, ?, ?, ?, ?, ?)");
            Statement cat = c.prepare("INSERT INTO " + k + " VALUES (?, ?, ?)");
            for (int i = 0; i < images; ++i) {
                // The thousands of i are padded to three places with A. For example, i = 12345
                // gives 12, then A12, then AAAAAA12. Picture numbers are i itself, unique across
                // the table.
                const QString album = QString("AAAAA%1").arg(i / 1000, 3, 10, QChar('A'));
                image.bindAll({album, i, i, QString("caption %1").arg(i), thumb, 100 + i % 3000});
                image.step();
                image.reset();
                // Each image has one category row, Category i % 10. Category 3 therefore falls on
                // a tenth of the images, for example 100 of 1000.
                cat.bindAll({album, i, QString("Category %1").arg(i % 10)});
                cat.step();
                cat.reset();
            }
            // Category 3 is the only wanted row, so the category stage picks that tenth.
            c.execute("INSERT INTO " + q + " VALUES ('Category 3')");
        });
    }
};

// Four text lines per field: a line naming table and field, a line with the example, and two blank
// lines.
QStringList block(const QString& table, const QString& field, const QString& example) {
    return {table + "|" + field + "|", "  |" + example + "|", "", ""};
}

// The category stage's text: the images of the wanted categories.
QStringList categoryStage(const Catalogue& cat) {
    // Album ID and Picture Number are checked. The example element _Cat ties the category table's
    // Category to the wanted table's Category, which must not be blank. The hand-written SQL
    // expresses this as a DISTINCT join with IS NOT NULL.
    QStringList text{"Query", "", ""};
    text += block(cat.category, "Album ID", "Check");
    text += block(cat.category, "Picture Number", "Check");
    text += block(cat.category, "Category", "_Cat");
    text += block(cat.wanted, "Category", "_Cat, not blank");
    text += QStringList{"", "EndQuery", ""};
    return text;
}

// The photo result's text: whole records of the images the stage found.
QStringList photoResult(const Catalogue& cat) {
    // Joins FOTOINFO.DB, named once by path and once through the BENCH alias, on the _AID and _Pic
    // elements. The other four fields are checked on the aliased side, as in the hand-written
    // self-join a/b.
    QStringList text{"Query", ""};
    text += block(cat.foto, "Album ID", "Check _AID");
    text += block(cat.foto, "Picture Number", "Check _Pic");
    text += block(":BENCH:FOTOINFO.DB", "Album ID", "_AID");
    text += block(":BENCH:FOTOINFO.DB", "Picture Number", "_Pic");
    for (const char* f : {"Position", "Caption", "Thumbnail", "Image Width"})
        text += block(":BENCH:FOTOINFO.DB", f, "Check");
    text += QStringList{"", "EndQuery", ""};
    return text;
}

// The same answer by hand: a new table file, made as durable as the store makes its tables,
// filled by one statement over the attached input files. Returns the rows written.
qint64 byHand(const QString& answerDrivePath, const QList<QPair<QString, QString>>& inputs,
              const QString& columns, const QString& select) {
    // The hand answer sits beside the query's answer file with .HAND appended. It is removed first
    // so CREATE TABLE starts on a new file.
    const QString answer = bench::Program::native(answerDrivePath) + QStringLiteral(".HAND");
    QFile::remove(answer);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(answer).constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString sql = QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; ");
    // The files are attached ahead of BEGIN because SQLite refuses ATTACH inside a transaction.
    // The whole script runs in one sqlite3_exec call.
    for (const auto& [table, schema] : inputs)
        sql += QStringLiteral("ATTACH DATABASE '%1' AS %2; ")
                   .arg(bench::Program::native(table), schema);
    sql += QStringLiteral("BEGIN; CREATE TABLE records (%1); INSERT INTO records %2; COMMIT;")
               .arg(columns, select);
    char* error = nullptr;
    qint64 rows = -1;
    // On a freshly created file only the INSERT changes rows, so sqlite3_total_changes64 equals
    // the rows written. On error the function returns -1, which main counts as a failed turn.
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        rows = sqlite3_total_changes64(db);
    else
        std::fprintf(stderr, "by hand: %s\n", error);
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

// One timed comparison: the query text, the answer file it writes, and the hand-written version
// returning its row count.
struct Stage {
    const char* name;
    QStringList text;
    QString answer;
    std::function<qint64()> hand;
};

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    // Later arguments are image counts. atoi gives 0 for text that is not a number, and max raises
    // it to 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QList<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes << std::max(1, std::atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};
    bool ok = true;
    for (int images : sizes) {
        const Catalogue cat(images);
        // Re-points BENCH to this size's directory, so the photo result's :BENCH: names reach this
        // catalogue's FOTOINFO.DB.
        Session::instance().removeAlias("BENCH");
        Session::instance().addAlias("BENCH", cat.root);
        const Stage stages[] = {
            {"category stage", categoryStage(cat), cat.answer,
             [&] {
                 return byHand(cat.answer, {{cat.category, "k"}, {cat.wanted, "q"}},
                               "\"Album ID\" TEXT, \"Picture Number\" INTEGER",
                               "SELECT DISTINCT k.\"Album ID\", k.\"Picture Number\" FROM "
                               "k.records AS k JOIN q.records AS q ON q.\"Category\" = "
                               "k.\"Category\" WHERE q.\"Category\" IS NOT NULL");
             }},
            // The key makes each record of the result distinct.
            {"photo result", photoResult(cat), cat.photos, [&] {
                 return byHand(cat.photos, {{cat.foto, "f"}},
                               "\"Album ID\" TEXT, \"Picture Number\" INTEGER, \"Position\" "
                               "INTEGER, \"Caption\" TEXT, \"Thumbnail\" BLOB, \"Image Width\" "
                               "INTEGER",
                               "SELECT a.\"Album ID\", a.\"Picture Number\", b.\"Position\", "
                               "b.\"Caption\", b.\"Thumbnail\", b.\"Image Width\" FROM f.records "
                               "AS a JOIN f.records AS b ON b.\"Album ID\" = a.\"Album ID\" AND "
                               "b.\"Picture Number\" = a.\"Picture Number\"");
             }}};
        for (const Stage& stage : stages) {
            std::vector<double> query, hand;
            qint64 queryRows = -1, handRows = -1;
            // Putting ok after the call means the turns still run when an earlier stage has
            // failed.
            ok = bench::takeTurns(
                     rounds, {[&] {
                                  query.push_back(bench::millis([&] {
                                      queryRows = qbe::runQuery(stage.text, stage.answer).rows;
                                  }));
                                  return true;
                              },
                              [&] {
                                  hand.push_back(bench::millis([&] { handRows = stage.hand(); }));
                                  return handRows >= 0;
                              }}) &&
                 ok;
            // Only the row counts from each side's last turn are compared. A mismatch fails the
            // run, but the timings are still printed.
            if (queryRows != handRows) {
                std::fprintf(stderr, "%s: the query gave %lld rows, the hand-written SQL %lld\n",
                             stage.name, queryRows, handRows);
                ok = false;
            }
            // The ratio is query over hand-written SQL, so a value above 1 means the query is
            // slower.
            const double q = bench::median(query), h = bench::median(hand);
            std::printf("%-15s %7d images: query %8.1f ms, hand-written SQL %8.1f ms (medians of "
                        "%d, %lld rows), ratio %.2f (goal at most 1.5)\n",
                        stage.name, images, q, h, rounds, queryRows, q / h);
        }
    }
    return program.exitStatus(ok);
}
