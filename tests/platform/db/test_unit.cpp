#include "dbfixture.h"

#include "platform/db/unit.h"
#include "platform/db/unitinternal.h"
#include "support/byteswritten.h"
#include "support/killedchild.h"

#include <QSet>
#include <optional>
#include <sqlite3.h>

using namespace dbtest;

namespace {

class UnitTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Beside the tables, where recovery may act on them.
        setUnitDirectory(path("QVUNITS"));
        images = path("FOTOINFO.DB");
        categories = path("CATEGORY.DB");
        createTable(images, imageTableDef());
        createTable(categories, categoryDef());
        Cursor c(images);
        addImage(c, "AAAAAABA", 1, 1, "one");
        addImage(c, "AAAAAABA", 2, 2, "two");
        Cursor k(categories);
        addCategory(k, 1, "Birds");
    }
    void TearDown() override { injectFault(0); }

    // Every table's records as text, in key order: the state a command must keep or change
    // as a whole.
    QStringList snapshot() const {
        QStringList rows;
        for (const QString& table : {images, categories}) {
            if (!tableExists(table)) {
                rows << table + QStringLiteral(": none");
                continue;
            }
            Cursor c(table);
            for (c.first(); !c.eof(); c.next()) {
                QStringList values;
                for (int i = 0; i < c.fieldCount(); ++i)
                    values << c.value(i).toString();
                rows << values.join(u'|');
            }
        }
        return rows;
    }

    // A command over both tables: renumbers image 2 as 3, adds a category for it, deletes
    // image 1's category and image 1.
    void command() {
        UnitOfWork unit;
        Cursor c(images);
        ASSERT_TRUE(c.findKey({"AAAAAABA", 2}));
        c.edit();
        c.setValue("Picture Number", 3);
        c.post();
        Cursor k(categories); // opened after the unit has written another table
        addCategory(k, 3, "Trees");
        ASSERT_TRUE(k.findKey({"AAAAAABA", 1, "Birds"}));
        k.deleteRecord();
        ASSERT_TRUE(c.findKey({"AAAAAABA", 1}));
        c.deleteRecord();
        unit.commit();
    }

    QString images, categories;
};

TEST_F(UnitTest, CommitKeepsEveryTableAndCursorsInsideReadTheUnitsWrites) {
    Cursor before(images); // opened before the unit
    {
        UnitOfWork unit;
        Cursor c(images);
        addImage(c, "AAAAAABA", 7, 7, "seven");
        EXPECT_TRUE(before.findKey({"AAAAAABA", 7})); // the unit's own write
        Cursor k(categories);
        addCategory(k, 7, "Trees");
        Cursor again(categories);
        EXPECT_EQ(again.recordCount(), 2);
        unit.commit();
    }
    Cursor c(images);
    EXPECT_TRUE(c.findKey({"AAAAAABA", 7}));
    Cursor k(categories);
    EXPECT_TRUE(k.findKey({"AAAAAABA", 7, "Trees"}));
    EXPECT_TRUE(before.findKey({"AAAAAABA", 7}));
}

TEST_F(UnitTest, AFailureAnywhereLeavesEveryTableAsBefore) {
    const QStringList initial = snapshot();
    // How many steps the command takes when nothing fails.
    injectFault(0);
    command();
    EXPECT_GT(stepsTaken(), 5);
    const QStringList expected = snapshot();
    ASSERT_NE(expected, initial);
    // Back to the start for the faults.
    deleteTable(images);
    deleteTable(categories);
    SetUp();
    ASSERT_EQ(snapshot(), initial);
    for (int step = 1;; ++step) {
        injectFault(step);
        bool failed = false;
        try {
            command();
        } catch (const DbError& error) {
            failed = true;
            EXPECT_TRUE(error.text().startsWith(u"Disk full.")) << error.text().toStdString();
        }
        injectFault(0);
        if (!failed) {
            EXPECT_EQ(snapshot(), expected);
            EXPECT_GT(step, 5);
            break;
        }
        ASSERT_EQ(snapshot(), initial) << "fault at step " << step;
        ASSERT_FALSE(UnitOfWork::active());
    }
}

// Deleting a large picture, through a cursor of its own or inside a unit of work, writes the
// pages that change and not each page the picture leaves (which would be journalled and then
// written again as zeros): well under the picture's size reaches the disk.
TEST_F(UnitTest, DeletingAPictureWritesLittleMoreThanThePagesThatChange) {
    const QString pictures = path("AAAAAABA.DB");
    TableDef def;
    def.fields = {field("Picture Number", "I"), field("Picture Type", "A6"),
                  field("Picture", "B1")};
    def.indexes = {primaryKey("Picture Number;Picture Type")};
    createTable(pictures, def);
    const int size = 8 * 1024 * 1024;
    for (const bool inUnit : {false, true}) {
        SCOPED_TRACE(inUnit);
        {
            Cursor c(pictures);
            for (int number : {1, 2}) {
                c.append();
                c.setValue("Picture Number", number);
                c.setValue("Picture Type", "IMAGE");
                c.setValue("Picture", QByteArray(size, char(number)));
                c.post();
            }
        }
        const qint64 before = qvtest::bytesWritten();
        ASSERT_GE(before, 0);
        {
            std::optional<UnitOfWork> unit;
            if (inUnit) {
                unit.emplace();
                UnitOfWork::attach({pictures});
            }
            Cursor c(pictures);
            ASSERT_TRUE(c.findKey({1, "IMAGE"}));
            c.deleteRecord();
            if (unit)
                unit->commit();
        }
        EXPECT_LT(qvtest::bytesWritten() - before, size / 8);
        Cursor c(pictures);
        EXPECT_EQ(c.recordCount(), 1);
        EXPECT_EQ(c.value("Picture").toByteArray(), QByteArray(size, char(2)));
        c.deleteRecord();
    }
}

TEST_F(UnitTest, InnerUnitRollsBackOnlyItsOwnWork) {
    {
        UnitOfWork outer;
        Cursor c(images);
        addImage(c, "AAAAAABA", 5, 5);
        {
            UnitOfWork inner;
            addImage(c, "AAAAAABA", 6, 6);
            Cursor k(categories);
            addCategory(k, 6, "Lost");
        } // no commit
        EXPECT_FALSE(c.findKey({"AAAAAABA", 6}));
        {
            UnitOfWork inner;
            addImage(c, "AAAAAABA", 8, 8);
            inner.commit();
        }
        outer.commit();
    }
    Cursor c(images);
    EXPECT_EQ(walk(c, "Picture Number"), (QVariantList{1, 2, 5, 8}));
    Cursor k(categories);
    EXPECT_EQ(k.recordCount(), 1);
}

TEST_F(UnitTest, TableOperationsFollowTheUnit) {
    const QString extra = path("AAAAAACA.DB");
    // Rolled back: the new table is gone, the deleted one and the emptied one are whole.
    {
        UnitOfWork unit;
        createTable(extra, categoryDef());
        Cursor x(extra);
        x.append();
        x.setValue("Album ID", "X");
        x.setValue("Picture Number", 1);
        x.post();
        deleteTable(categories);
        EXPECT_FALSE(tableExists(categories));
        EXPECT_DB_ERROR(Cursor probe(categories), TableNotFound);
        emptyTable(images);
        EXPECT_EQ(Cursor(images).recordCount(), 0);
    }
    EXPECT_FALSE(tableExists(extra));
    EXPECT_TRUE(tableExists(categories));
    EXPECT_EQ(Cursor(images).recordCount(), 2);
    EXPECT_EQ(Cursor(categories).recordCount(), 1);
    // Committed: the deleted table's files go only now.
    {
        UnitOfWork unit;
        createTable(extra, categoryDef());
        deleteTable(categories);
        emptyTable(images);
        EXPECT_TRUE(QFile::exists(categories));
        unit.commit();
    }
    EXPECT_TRUE(tableExists(extra));
    EXPECT_FALSE(QFile::exists(categories));
    EXPECT_EQ(Cursor(images).recordCount(), 0);

    // Deleted and made again in one unit: the new table stays after the commit.
    {
        UnitOfWork unit;
        deleteTable(extra);
        createTable(extra, imageTableDef());
        unit.commit();
    }
    ASSERT_TRUE(tableExists(extra));
    EXPECT_EQ(tableDefinition(extra).fields.size(), imageTableDef().fields.size());

    // Deleted by an inner unit that rolls back: there again for the rest of the outer unit.
    {
        UnitOfWork outer;
        {
            UnitOfWork inner;
            deleteTable(extra);
            EXPECT_FALSE(tableExists(extra));
        }
        EXPECT_TRUE(tableExists(extra));
        Cursor again(extra);
        outer.commit();
    }
    EXPECT_TRUE(QFile::exists(extra));
}

TEST_F(UnitTest, IndexesAddedAndDeletedInsideAUnitFollowIt) {
    const QString answer = path("ANSWER.DB");
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        EXPECT_NO_THROW(Cursor probe(images, "PositionIndex")); // a rolled-back deletion
        EXPECT_FALSE(tableExists(answer));
        UnitOfWork unit;
        createTable(answer, categoryDef());
        Cursor rows(answer);
        addCategory(rows, 4, "Sky");
        addIndex(answer, secondaryIndex("Categories", "Category"));
        Cursor byCategory(answer, "Categories"); // the unit's own index
        EXPECT_EQ(byCategory.recordCount(), 1);
        deleteIndex(images, "PositionIndex");
        EXPECT_DB_ERROR(Cursor probe(images, "PositionIndex"), IndexNotFound);
        if (keep)
            unit.commit();
    }
    EXPECT_EQ(Cursor(answer, "Categories").recordCount(), 1);
    EXPECT_DB_ERROR(Cursor probe(images, "PositionIndex"), IndexNotFound);
}

TEST_F(UnitTest, ConnectionsAndBatchesJoinTheUnit) {
    {
        UnitOfWork unit;
        Cursor c(images);
        c.beginBatch();
        addImage(c, "AAAAAABA", 9, 9);
        c.commitBatch();
        Connection connection;
        const QString k = connection.attach(categories);
        const QString i = connection.attach(images);
        inTransaction(connection, [&] {
            connection.execute(
                QStringLiteral("INSERT INTO %1 (\"Album ID\", \"Picture Number\", "
                               "\"Category\") SELECT \"Album ID\", \"Picture "
                               "Number\", 'Copied' FROM %2")
                    .arg(connection.qualifiedRecordTable(k), connection.qualifiedRecordTable(i)));
        });
        Cursor cats(categories);
        EXPECT_EQ(cats.recordCount(), 4); // Birds and three copies, the unit's own image too
    }
    EXPECT_EQ(Cursor(images).recordCount(), 2);
    EXPECT_EQ(Cursor(categories).recordCount(), 1);
}

// A process killed at any moment leaves each unit whole or not begun in both tables.
// One item of a long command: an image with a thumbnail and its three categories, and the
// removal of a category row that an earlier item left (as a stored file leaves its batch).
void storeItem(Cursor& pictures, Cursor& cats, qint32 n) {
    static const QByteArray thumbnail(30000, '\x33');
    pictures.append();
    pictures.setValue("Album ID", "AAAAAABA");
    pictures.setValue("Picture Number", n);
    pictures.setValue("Position", n);
    pictures.setValue("Thumbnail", thumbnail);
    pictures.post();
    for (const char* name : {"Birds", "Trees", "Sky", "Spare"})
        addCategory(cats, n, QString::fromLatin1(name));
    ASSERT_TRUE(cats.findKey({"AAAAAABA", n, "Spare"}));
    cats.deleteRecord();
}

TEST_F(UnitTest, KilledProcessLeavesEveryUnitWholeOrNotBegun) {
    // Each unit on cursors of its own, and a run of units on cursors that outlive them.
    for (int round = 0; round < 12; ++round) {
        const bool inRun = round % 2 == 1;
        const auto work = [&](int report) {
            std::optional<UnitRun> run;
            std::optional<Cursor> runPictures, runCats;
            if (inRun) {
                run.emplace();
                runPictures.emplace(images);
                runCats.emplace(categories);
            }
            for (qint32 n = 1000 * (round + 1);; ++n) {
                UnitOfWork unit;
                if (inRun) {
                    storeItem(*runPictures, *runCats, n);
                } else {
                    Cursor pictures(images);
                    Cursor cats(categories);
                    storeItem(pictures, cats, n);
                }
                unit.commit();
                if (!qv::test::reportRun(report))
                    return;
            }
        };
        // Killed at a moment that moves through the units from round to round.
        ASSERT_TRUE(
            qv::test::killChildAfter(work, 20 + 17 * (round / 2), useconds_t(round / 2) * 700));

        QSet<int> pictures, categorised;
        Cursor p(images);
        for (p.first(); !p.eof(); p.next())
            pictures.insert(p.value("Picture Number").toInt());
        Cursor k(categories);
        QMap<int, int> perImage;
        for (k.first(); !k.eof(); k.next())
            ++perImage[k.value("Picture Number").toInt()];
        for (auto it = perImage.begin(); it != perImage.end(); ++it) {
            if (it.key() >= 1000)
                EXPECT_EQ(it.value(), 3) << "image " << it.key();
            categorised.insert(it.key());
        }
        pictures.remove(2); // the fixture's own image without a category
        EXPECT_EQ(pictures, categorised) << "round " << round;
        EXPECT_TRUE(integrityOk(images));
        EXPECT_TRUE(integrityOk(categories));
    }
}

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// The units of a run keep their tables attached from one to the next: each unit stays whole
// (a failure at any step of one leaves the units before it and nothing of its own), the
// process's other cursors read and write the tables between the units, and however many units
// run, the handles stay few.
TEST_F(UnitTest, TheUnitsOfARunShareTheirTablesAndEachStaysWhole) {
    const int start = openDescriptors();
    UnitRun run;
    Cursor pictures(images);
    Cursor cats(categories);
    const auto item = [&](qint32 n) {
        UnitOfWork unit;
        UnitOfWork::attach({images, categories});
        storeItem(pictures, cats, n);
        unit.commit();
    };
    for (qint32 n = 10; n < 100; ++n) {
        item(n);
        // Between two units another cursor opens, changes and closes a table the run holds, as
        // a grid refreshed during a long command does.
        Cursor other(categories);
        ASSERT_TRUE(other.findKey({"AAAAAABA", n, "Sky"}));
        other.edit();
        other.setValue("Category", "Sea");
        other.post();
    }
    EXPECT_LT(openDescriptors() - start, 16);
    EXPECT_EQ(Cursor(images).recordCount(), 92);
    {
        Cursor seen(categories);
        EXPECT_TRUE(seen.findKey({"AAAAAABA", 99, "Sea"}));
        EXPECT_FALSE(seen.findKey({"AAAAAABA", 99, "Sky"}));
    }

    // A failure at each step of one more unit leaves the tables as the units before it left
    // them, and the run goes on.
    const QStringList before = snapshot();
    int step = 1;
    for (;; ++step) {
        injectFault(step);
        bool failed = false;
        try {
            item(100);
        } catch (const DbError&) {
            failed = true;
            for (Cursor* c : {&pictures, &cats}) {
                if (c->state() != EditState::Browse)
                    c->cancel();
            }
        }
        injectFault(0);
        if (!failed)
            break;
        ASSERT_EQ(snapshot(), before) << "fault at step " << step;
        ASSERT_FALSE(UnitOfWork::active());
    }
    EXPECT_GT(step, 5);
    item(101);
    EXPECT_EQ(Cursor(images).recordCount(), 94);

    // A table the run holds can be taken for exclusive use between its units, and the next
    // unit attaches what is there then.
    cats.close();
    renameTable(categories, path("CATS.DB"));
    createTable(categories, categoryDef());
    cats.open(categories);
    item(102);
    EXPECT_EQ(Cursor(categories).recordCount(), 3);
    EXPECT_EQ(Cursor(path("CATS.DB")).recordCount(), 1 + 3 * 92);
    EXPECT_TRUE(integrityOk(images));
    EXPECT_TRUE(integrityOk(categories));
}

// A unit holds one handle per table however often its cursors open and close the tables: a
// table the unit has attached is read through the unit's connection, and a lock of another
// table goes when its cursor closes.
TEST_F(UnitTest, CursorsOpenedAndClosedInsideAUnitHoldNoHandles) {
    const int start = openDescriptors();
    {
        UnitOfWork unit;
        UnitOfWork::attach({images});
        for (int n = 0; n < 3000; ++n) {
            Cursor c(images);
            if (n % 100 == 0) {
                c.findKey({"AAAAAABA", 1});
                c.edit();
                c.setValue("Caption", QStringLiteral("edit %1").arg(n));
                c.post();
            }
            Cursor k(categories); // read only, never attached
            k.first();
        }
        EXPECT_LT(openDescriptors() - start, 12);
        unit.commit();
    }
    EXPECT_LE(openDescriptors(), start + 3); // the unit's own record and main file
    Cursor c(images);
    ASSERT_TRUE(c.findKey({"AAAAAABA", 1}));
    EXPECT_EQ(c.value("Caption").toString(), QStringLiteral("edit 2900"));
}

// A cursor opened inside a unit on a table the unit holds goes on working after the unit.
TEST_F(UnitTest, ACursorOpenedInsideAUnitOutlivesIt) {
    std::optional<Cursor> kept;
    {
        UnitOfWork unit;
        UnitOfWork::attach({images});
        kept.emplace(images);
        addImage(*kept, "AAAAAABA", 3, 3, "three");
        unit.commit();
    }
    EXPECT_TRUE(kept->findKey({"AAAAAABA", 3}));
    addImage(*kept, "AAAAAABA", 4, 4, "four");
    EXPECT_EQ(Cursor(images).recordCount(), 4);
}

// A unit that must attach a table after it has written writes its work again; another opener's
// change in that moment makes it fail instead of losing that change.
TEST_F(UnitTest, AReplayAfterALateAttachmentNeverLosesAnotherOpenersChange) {
    const auto edit = [](const QString& table, const char* caption) {
        Cursor c(table);
        ASSERT_TRUE(c.findKey({"AAAAAABA", 2}));
        c.edit();
        c.setValue("Caption", caption);
        c.post();
    };
    // Nobody else writes: the replay makes the unit whole.
    {
        UnitOfWork unit;
        edit(images, "unit");
        Cursor k(categories); // attached only now
        addCategory(k, 2, "Trees");
        unit.commit();
    }
    EXPECT_EQ(Cursor(categories).recordCount(), 2);
    // Another opener changes the row the unit changed, between the rollback and the replay.
    unitwork::setReplayHook([this] {
        sqlite3* other = nullptr;
        sqlite3_open(images.toUtf8().constData(), &other);
        sqlite3_exec(other, "UPDATE records SET Caption = 'other' WHERE \"Picture Number\" = 2",
                     nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
    try {
        UnitOfWork unit;
        edit(images, "unit again");
        Cursor k(categories);
        addCategory(k, 2, "Sky");
        unit.commit();
        ADD_FAILURE() << "the unit went on over another opener's change";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), TableInUse) << e.text().toStdString();
    }
    unitwork::setReplayHook({});
    Cursor c(images);
    ASSERT_TRUE(c.findKey({"AAAAAABA", 2}));
    EXPECT_EQ(c.value("Caption").toString(), QStringLiteral("other"));
    EXPECT_EQ(Cursor(categories).recordCount(), 2);
}

// What a unit keeps for a replay is bounded: past the bound, a table attached late makes the
// unit fail as busy, and the unit's tables are as before.
TEST_F(UnitTest, AUnitTooLargeToReplayFailsAtALateAttachment) {
    const QByteArray picture(4 * 1024 * 1024, '\x42');
    try {
        UnitOfWork unit;
        Cursor c(images);
        for (int n = 10; n < 16; ++n) {
            addImage(c, "AAAAAABA", n, n);
            c.edit();
            c.setValue("Thumbnail", picture);
            c.post();
        }
        Cursor k(categories);
        addCategory(k, 10, "Late");
        unit.commit();
        ADD_FAILURE() << "a replay of 24 MB";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), TableInUse) << e.text().toStdString();
    }
    EXPECT_EQ(Cursor(images).recordCount(), 2);
    EXPECT_EQ(Cursor(categories).recordCount(), 1);
}

// A table set aside, a table made and a table deleted by a unit whose process was killed at
// each of the unit's steps are put right by the next start; so are a unit record whose
// process ended and its main file.
TEST_F(UnitTest, TheNextStartPutsRightWhatAKilledUnitLeft) {
    const QString replaced = path("QALBUM.DB");
    const QString made = path("AAAAAACA.DB");
    createTable(replaced, categoryDef());
    {
        Cursor q(replaced);
        addCategory(q, 1, "Kept");
    }
    for (int steps = 1; steps <= 6; ++steps) {
        SCOPED_TRACE(steps);
        const auto work = [&](int report) {
            UnitOfWork unit;
            createTable(replaced, categoryDef()); // sets the old table aside
            if (steps > 1)
                createTable(made, categoryDef());
            if (steps > 2) {
                Cursor k(categories);
                addCategory(k, 5, "Killed");
            }
            if (steps > 3)
                deleteTable(images);
            if (steps > 4) {
                unit.commit();
                qv::test::reportRun(report);
                pause(); // killed after the commit, before its files are done
            }
            qv::test::reportRun(report);
            pause();
        };
        ASSERT_TRUE(qv::test::killChildAfter(work, 1, 0));
        closeUnitConnection();
        recoverUnits();
        const bool committed = steps > 4;
        EXPECT_EQ(Cursor(replaced).recordCount(), committed ? 0 : 1);
        EXPECT_EQ(tableExists(made), committed);
        EXPECT_EQ(tableExists(images), !committed);
        EXPECT_EQ(Cursor(categories).recordCount(), committed ? 2 : 1);
        const QStringList left = QDir(dir.path()).entryList({"*.aside", "*-journal"}, QDir::Files) +
                                 QDir(unitDirectory()).entryList(QDir::Files);
        EXPECT_EQ(left, QStringList()) << left.join(u' ').toStdString();
        if (committed)
            break;
    }
}

} // namespace