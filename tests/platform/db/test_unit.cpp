#include "dbfixture.h"

#include "platform/db/unit.h"
#include "support/killedchild.h"

#include <QSet>

using namespace dbtest;

namespace {

// A category row of album AAAAAABA.
void addCategory(Cursor& c, int number, const QString& category) {
    c.append();
    c.setValue("Album ID", "AAAAAABA");
    c.setValue("Picture Number", number);
    c.setValue("Category", category);
    c.post();
}

TableDef categoryDef() {
    TableDef def;
    def.fields = {field("Album ID", "A8"), field("Picture Number", "I"), field("Category", "A30")};
    def.indexes = {primaryKey("Album ID;Picture Number;Category")};
    return def;
}

class UnitTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        setUnitDirectory(QDir::tempPath() + QStringLiteral("/qv-unit-test-%1").arg(getpid()));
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
            connection.execute(QStringLiteral("INSERT INTO %1 (\"Album ID\", \"Picture Number\", "
                                              "\"Category\") SELECT \"Album ID\", \"Picture "
                                              "Number\", 'Copied' FROM %2")
                                   .arg(connection.qualifiedRecordTable(k),
                                        connection.qualifiedRecordTable(i)));
        });
        Cursor cats(categories);
        EXPECT_EQ(cats.recordCount(), 4); // Birds and three copies, the unit's own image too
    }
    EXPECT_EQ(Cursor(images).recordCount(), 2);
    EXPECT_EQ(Cursor(categories).recordCount(), 1);
}

// A process killed at any moment leaves each unit whole or not begun in both tables.
TEST_F(UnitTest, KilledProcessLeavesEveryUnitWholeOrNotBegun) {
    for (int round = 0; round < 6; ++round) {
        const auto work = [&](int report) {
            const QByteArray thumbnail(30000, '\x33');
            for (qint32 n = 1000 * (round + 1);; ++n) {
                UnitOfWork unit;
                Cursor pictures(images);
                pictures.append();
                pictures.setValue("Album ID", "AAAAAABA");
                pictures.setValue("Picture Number", n);
                pictures.setValue("Position", n);
                pictures.setValue("Thumbnail", thumbnail);
                pictures.post();
                Cursor cats(categories);
                for (const char* name : {"Birds", "Trees", "Sky"}) {
                    addCategory(cats, n, QString::fromLatin1(name));
                }
                unit.commit();
                if (!qv::test::reportRun(report))
                    return;
            }
        };
        // Killed at a moment that moves through the units from round to round.
        ASSERT_TRUE(qv::test::killChildAfter(work, 20 + 17 * round, useconds_t(round) * 700));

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

} // namespace
