// Renaming a category held by 5,000 images, and deleting it, as the category editor does it
// (one unit of work over CATEGORY.DB, the saved and current criteria and the list), against
// hand-written SQL making the same change in one transaction of a plain engine connection on the
// same files, in the same run.
//
//   bench_lookuplists [images holding the category] [images in all]   (defaults 5000, 20000)

#include "bench/support/catalogue.h"
#include "bench/support/handsql.h"
#include "bench/support/program.h"
#include "core/catalogtables.h"
#include "maintain/lookupedit.h"
#include "platform/db/connection.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace qv::db;

namespace {

// Birds is the category renamed and deleted. Swallows is the name it holds between the two turns
// of a rename round, so every round ends with Birds back in all four tables.
const QString Birds = QStringLiteral("Birds");
const QString Swallows = QStringLiteral("Swallows");

// Builds the catalogue tables on drive C once. The constructor writes the background rows,
// addBirds puts the category in place (again after each delete), and rowsHolding checks each
// turn's result.
struct Catalogue {
    QString program = "C:\\QUORV\\", work = "C:\\QVTEMP\\";
    QString handFile = bench::Program::native("C:\\HAND.DB"); // the hand side's main file
    int holding, images;

    // The tables are made before any rows go in, and all background rows are written in one
    // transaction. The category rows come from the separate addBirds call so that the delete
    // rounds can reuse it.
    Catalogue(int holding, int images) : holding(holding), images(images) {
        bench::makeCatalogueTables(program, work);
        Connection c;
        const QString categories = records(c, program + CategoryTableName);
        const QString list = records(c, program + LkCatsTableName);
        const QString saved = records(c, program + CCategorTableName);
        inTransaction(c, [&] {
            Statement add = c.prepare("INSERT INTO " + categories + " VALUES (?, ?, ?)");
            // Image i lands in album albumId(i / 1000) as picture i % 1000 + 1, so each album
            // holds 1000 images. For example, i = 2345 gives album AAAAAAAC, picture 346.
            for (int i = 0; i < images; ++i) {
                // Every image is of the sky, one in three of trees.
                for (const char* name : {"Sky", "Trees"}) {
                    // Trees goes only on images with i % 3 == 0, which is (images + 2) / 3 rows.
                    // For 20000 images that is 6667, the figure main prints.
                    if (name[0] == 'T' && i % 3 != 0)
                        continue;
                    add.bindAll({albumId(i / 1000), i % 1000 + 1, QString::fromLatin1(name)});
                    add.step();
                    add.reset();
                }
            }
            for (const char* name : {"Sky", "Trees"})
                c.execute("INSERT INTO " + list + " VALUES (?)", {QString::fromLatin1(name)});
            // Fifty saved criteria hold Sky, so the saved table has rows that neither a rename nor
            // a delete touches.
            for (int number = 1; number <= 50; ++number)
                c.execute("INSERT INTO " + saved + " VALUES (?, ?)", {number, "Sky"});
        });
        addBirds();
    }

    // Attaches the table file to the connection and returns the qualified name of its record
    // table, for use in SQL text.
    static QString records(Connection& c, const QString& table) {
        return c.qualifiedRecordTable(c.attach(table));
    }

    // Writes n in base 26, right-aligned, with A as zero. 0 gives AAAAAAAA, 2 gives AAAAAAAC, and
    // 27 gives AAAAAABB (27 % 26 = 1 in the last place, then 1 in the one before).
    static QString albumId(int n) {
        QString id(8, 'A');
        for (int k = 7; k >= 0 && n > 0; --k, n /= 26)
            id[k] = QChar('A' + n % 26);
        return id;
    }

    // The category on the first `holding` images, in 20 saved criteria, the current criteria
    // and the list (not timed).
    void addBirds() {
        Connection c;
        const QString categories = records(c, program + CategoryTableName);
        const QString list = records(c, program + LkCatsTableName);
        const QString saved = records(c, program + CCategorTableName);
        const QString current = records(c, work + QCategorTableName);
        inTransaction(c, [&] {
            Statement add = c.prepare("INSERT INTO " + categories + " VALUES (?, ?, ?)");
            // main keeps holding no larger than images, so each Birds row lies on an image that
            // also has a Sky row.
            for (int i = 0; i < holding; ++i) {
                add.bindAll({albumId(i / 1000), i % 1000 + 1, Birds});
                add.step();
                add.reset();
            }
            c.execute("INSERT INTO " + list + " VALUES (?)", {Birds});
            for (int number = 1; number <= 20; ++number)
                c.execute("INSERT INTO " + saved + " VALUES (?, ?)", {number, Birds});
            c.execute("INSERT INTO " + current + " VALUES (?)", {Birds});
        });
    }

    // Opens a new connection on each call, so the count sees what the last committed turn left.
    qint64 rowsHolding(const QString& name) {
        Connection c;
        const QString categories = records(c, program + CategoryTableName);
        Statement count =
            c.prepare("SELECT count(*) FROM " + categories + " WHERE \"Category\" = ?");
        count.bind(1, name);
        count.step();
        return count.column(0).toLongLong();
    }
};

// The same change by hand, in one transaction.
class HandRename {
public:
    // Attaches the four table files as the schemas cat, saved, cur and list. main makes a new one
    // for every hand turn, and the attaching happens here, before rename or remove starts its
    // timer.
    explicit HandRename(const Catalogue& cat)
        : sql_(cat.handFile, {{cat.program + CategoryTableName, "cat"},
                              {cat.program + CCategorTableName, "saved"},
                              {cat.work + QCategorTableName, "cur"},
                              {cat.program + LkCatsTableName, "list"}}) {}

    // Only BEGIN through COMMIT is timed. ?1 is the old name and ?2 the new one, bound from names
    // in that order.
    double rename(const QString& from, const QString& to) {
        QElapsedTimer timer;
        timer.start();
        const QVariantList names{from, to};
        sql_.run("BEGIN");
        // A row whose key already holds the new name goes; then the rest take it.
        sql_.run("DELETE FROM cat.records WHERE rowid IN (SELECT a.rowid FROM cat.records a JOIN "
                 "cat.records b ON b.Category = ?2 AND a.\"Album ID\" = b.\"Album ID\" AND "
                 "a.\"Picture Number\" = b.\"Picture Number\" WHERE a.Category = ?1)",
                 names);
        // Without the preceding delete, an image that held both names would end up with two rows
        // of the new name. For example, an image holding Birds and Swallows loses its Birds row,
        // and only the other images are updated.
        sql_.run("UPDATE cat.records SET Category = ?2 WHERE Category = ?1", names);
        // The same merge for the saved criteria, where rows match on Catalogue Number instead of
        // on the image.
        sql_.run("DELETE FROM saved.records WHERE rowid IN (SELECT a.rowid FROM saved.records a "
                 "JOIN saved.records b ON b.Category = ?2 AND a.\"Catalogue Number\" = "
                 "b.\"Catalogue Number\" WHERE a.Category = ?1)",
                 names);
        sql_.run("UPDATE saved.records SET Category = ?2 WHERE Category = ?1", names);
        for (const char* schema : {"cur", "list"}) {
            // The current criteria and the list hold one name per row. There the old row goes only
            // if the new name is already present anywhere in the table.
            sql_.run(QString("DELETE FROM %1.records WHERE Category = ?1 AND EXISTS (SELECT 1 "
                             "FROM %1.records WHERE Category = ?2)")
                         .arg(schema),
                     names);
            sql_.run(QString("UPDATE %1.records SET Category = ?2 WHERE Category = ?1").arg(schema),
                     names);
        }
        sql_.run("COMMIT");
        return timer.nsecsElapsed() / 1e6;
    }

    // Deletes the name from all four tables in one transaction and returns the milliseconds taken.
    double remove(const QString& name) {
        QElapsedTimer timer;
        timer.start();
        sql_.run("BEGIN");
        for (const char* schema : {"cat", "saved", "cur", "list"})
            sql_.run(QString("DELETE FROM %1.records WHERE Category = ?1").arg(schema), {name});
        sql_.run("COMMIT");
        return timer.nsecsElapsed() / 1e6;
    }

private:
    bench::HandSql sql_;
};

// The editor commands return an empty string on success and a reason on refusal. A refusal ends
// the run with status 1 before anything is printed.
double timed(const std::function<QString()>& command) {
    QElapsedTimer timer;
    timer.start();
    const QString refused = command();
    if (!refused.isEmpty()) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(refused));
        std::exit(1);
    }
    return timer.nsecsElapsed() / 1e6;
}

// Takes its own copy and sorts it. For 5 values it returns index 2, the middle one; for an even
// count it returns the upper of the two middle values.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Ends the run with status 2 when the count differs, reporting what was found against what was
// expected.
void expectRows(Catalogue& cat, const QString& name, qint64 rows) {
    if (cat.rowsHolding(name) != rows) {
        std::fprintf(stderr, "%s: %lld rows, %lld expected\n", qPrintable(name),
                     cat.rowsHolding(name), rows);
        std::exit(2);
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    // QString::toInt gives 0 for text that is not a number, and images is raised to at least
    // holding.
    const int holding = argc > 1 ? QString(argv[1]).toInt() : 5000;
    const int images = std::max(holding, argc > 2 ? QString(argv[2]).toInt() : 20000);
    // One Sky row per image, a Trees row on every third image, and holding Birds rows. With the
    // defaults that is 20000 + 6667 + 5000 = 31667.
    std::printf("a category on %d of %d images (%d category rows)...\n", holding, images,
                holding + images + (images + 2) / 3);
    Catalogue cat(holding, images);
    const LookupListDef& list = CategoryListDef();

    QList<double> editor, hand;
    // Each round renames the category there and back, the editor and the hand-written SQL
    // taking turns at going first.
    for (int round = 0; round < 5; ++round) {
        // The first turn of a round always renames Birds to Swallows and the second renames it
        // back. In round 0 the editor goes there and the hand-written SQL back; in round 1 the
        // roles swap.
        const bool editorFirst = round % 2 == 0;
        for (const bool byEditor : {editorFirst, !editorFirst}) {
            const bool there = byEditor == editorFirst;
            const QString from = there ? Birds : Swallows, to = there ? Swallows : Birds;
            if (byEditor) {
                editor << timed([&] { return ChangeLookupValue(list, cat.work, from, to); });
            } else {
                HandRename sql(cat);
                hand << sql.rename(from, to);
            }
            // After either side's turn, the new name must be on exactly holding category rows, or
            // the run stops.
            expectRows(cat, to, holding);
        }
    }
    const double renameEditor = median(editor), renameHand = median(hand);
    std::printf("rename, category editor: %8.1f ms (median of 5)\n", renameEditor);
    std::printf("rename, hand-written SQL: %7.1f ms (median of 5)\n", renameHand);
    std::printf("rename ratio: %.2f (goal at most 1.5)\n", renameEditor / renameHand);

    editor.clear();
    hand.clear();
    // After each delete turn no row may hold Birds. addBirds then restores it untimed, so every
    // delete turn starts from the same tables.
    for (int round = 0; round < 5; ++round) {
        const bool editorFirst = round % 2 == 0;
        for (const bool byEditor : {editorFirst, !editorFirst}) {
            if (byEditor) {
                editor << timed([&] { return DeleteLookupValue(list, cat.work, Birds); });
            } else {
                HandRename sql(cat);
                hand << sql.remove(Birds);
            }
            expectRows(cat, Birds, 0);
            cat.addBirds();
        }
    }
    const double deleteEditor = median(editor), deleteHand = median(hand);
    std::printf("delete, category editor: %8.1f ms (median of 5)\n", deleteEditor);
    std::printf("delete, hand-written SQL: %7.1f ms (median of 5)\n", deleteHand);
    std::printf("delete ratio: %.2f (goal at most 1.5)\n", deleteEditor / deleteHand);
    return program.exitStatus(true);
}
