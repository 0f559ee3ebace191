/*
 * Exercises Cursor over tables built through the DbTest fixture: key and unique-index violations,
 * value round trips and refusals per field type, index order and partial-key searches, ranges,
 * filters, edits and bookmarks, batches, copying one table's records into another, and how much
 * blob data reading touches. Most tests use the image table made in SetUp; the picture table is
 * made when a test asks for it. Writes follow append or edit, then setValue, then post or cancel.
 * A refused post leaves the record being edited until cancel.
 */
#include "dbfixture.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTime>
#include <algorithm>
#include <tuple>

using namespace dbtest;

namespace {

// SetUp creates FOTOINFO.DB from imageTableDef and keeps its path in images.
class CursorTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        images = path("FOTOINFO.DB");
        createTable(images, imageTableDef());
    }
    // An album's picture table, AAAAAAAA.DB: number and type, and the picture.
    void createPictureTable() {
        TableDef def;
        def.fields = {field("Picture Number", "I"), field("Picture Type", "A6"),
                      field("Picture", "B1")};
        def.indexes = {primaryKey("Picture Number;Picture Type")};
        createTable(path("AAAAAAAA.DB"), def);
    }
    QString images;
};

TEST_F(CursorTest, DuplicateKeyIsAKeyViolationAndKeysAreCaseSensitive) {
    TableDef def;
    def.fields = {field("Album ID", "A8"), field("Picture Number", "I"), field("Category", "A30")};
    def.indexes = {primaryKey("Album ID;Picture Number;Category")};
    createTable(path("CATEGORY.DB"), def);
    Cursor c(path("CATEGORY.DB"));
    auto add = [&](const QString& album, int number, const QString& category) {
        c.append();
        c.setValue("Album ID", album);
        c.setValue("Picture Number", number);
        c.setValue("Category", category);
        c.post();
    };
    // The four adds that follow differ in at least one key field: case counts, so "birds" is not
    // "Birds".
    add("AAAAAAAA", 1, "Birds");
    add("AAAAAAAA", 2, "Birds"); // the same category on another image
    add("AAAAAAAA", 1, "birds"); // differs only in case
    add("AAAAAAAB", 1, "Birds");
    EXPECT_DB_ERROR(add("AAAAAAAA", 1, "Birds"), KeyViolation);
    // The test pins the numeric value of KeyViolation.
    EXPECT_EQ(KeyViolation, 9729);
    // The failed record is still being inserted; cancelling drops it.
    EXPECT_EQ(c.state(), EditState::Insert);
    c.cancel();
    // The refused fifth record was cancelled and never counted, leaving 4.
    EXPECT_EQ(c.recordCount(), 4);
    // A blank key field is a value too: a second record with the same blank key is refused.
    add("AAAAAAAA", 1, QString());
    EXPECT_DB_ERROR(add("AAAAAAAA", 1, QString()), KeyViolation);
    c.cancel();
    // Changing a record onto another record's key is refused as well.
    ASSERT_TRUE(c.findKey({"AAAAAAAA", 2, "Birds"}));
    c.edit();
    c.setValue("Picture Number", 1);
    EXPECT_DB_ERROR(c.post(), KeyViolation);
    c.cancel();
    // After the refused post and cancel, the record keeps its original picture number, 2.
    EXPECT_EQ(c.value("Picture Number").toInt(), 2);
}

// The unique secondary index refuses a second "IMAGE POOL" but is case-sensitive. The refused
// record stays in insert state, so changing one value and posting again works without a new
// append.
TEST_F(CursorTest, UniqueSecondaryIndexRefusesDuplicates) {
    TableDef def;
    def.fields = {field("Album ID", "A8"), field("Album", "A30")};
    def.indexes = {primaryKey("Album ID"), secondaryIndex("AlbumIndex", "Album", true)};
    createTable(path("LKALBUM.DB"), def);
    Cursor c(path("LKALBUM.DB"));
    c.append();
    c.setValue("Album ID", "AAAAAAAA");
    c.setValue("Album", "IMAGE POOL");
    c.post();
    c.append();
    c.setValue("Album ID", "AAAAAABA");
    c.setValue("Album", "IMAGE POOL");
    EXPECT_DB_ERROR(c.post(), KeyViolation);
    c.setValue("Album", "image pool");
    c.post();
    EXPECT_EQ(c.recordCount(), 2);
}

TEST_F(CursorTest, ValuesRoundTripAndBlankIsNullForEveryType) {
    TableDef def;
    // One field per type notation, each named by its own notation letter.
    const QList<std::pair<QString, QString>> fields = {
        {"A", "A10"}, {"I", "I"}, {"S", "S"}, {"N", "N"},   {"$", "$"},  {"D", "D"},
        {"T", "T"},   {"@", "@"}, {"L", "L"}, {"M", "M10"}, {"G", "G1"}, {"B", "B1"}};
    for (const auto& [name, notation] : fields)
        def.fields << field(name, notation);
    createTable(path("TYPES.DB"), def);

    const QDateTime stamp(QDate(2024, 2, 29), QTime(23, 59, 58, 120));
    // Extremes: the smallest 32-bit integer, the largest short, a leap-day stamp with
    // milliseconds, a 5000-character memo and a 100000-byte blob.
    const QList<std::pair<QString, QVariant>> values = {{"A", QString("Zoë \"q\"")},
                                                        {"I", -2147483647 - 1},
                                                        {"S", 32767},
                                                        {"N", 1.25},
                                                        {"$", 19.99},
                                                        {"D", QDate(1999, 12, 31)},
                                                        {"T", QTime(7, 8, 9, 10)},
                                                        {"@", stamp},
                                                        {"L", false},
                                                        {"M", QString(5000, 'm')},
                                                        {"G", QByteArray("\x01\x00\x00\x01BM", 6)},
                                                        {"B", QByteArray(100000, '\xff')}};
    Cursor c(path("TYPES.DB"));
    c.append();
    for (const auto& [name, value] : values)
        c.setValue(name, value);
    c.post();
    c.append();
    for (const auto& [name, value] : values)
        c.setValue(name, name == "L" ? QVariant() : QVariant(QString())); // blank everywhere
    c.post();

    c.close();
    // Closing and reopening makes the values come from the file. The metaType check shows each
    // comes back as the same Qt type it was set with.
    c.open(path("TYPES.DB"));
    for (const auto& [name, value] : values) {
        EXPECT_EQ(c.value(name), value) << name.toStdString();
        EXPECT_EQ(c.value(name).metaType(), value.metaType()) << name.toStdString();
    }
    ASSERT_TRUE(c.next());
    for (const auto& [name, value] : values) {
        EXPECT_FALSE(c.value(name).isValid()) << name.toStdString();
        EXPECT_TRUE(c.isNull(name)) << name.toStdString();
    }
}

TEST_F(CursorTest, ValuesThatDoNotFitAreRefused) {
    Cursor c(images);
    c.append();
    EXPECT_DB_ERROR(c.setValue("Album ID", "ABCDEFGHI"), ValueTooLong);
    c.setValue("Album ID", "ABCDEFGH"); // exactly eight fits
    // 1 << 31 is one past the largest 32-bit value.
    EXPECT_DB_ERROR(c.setValue("Picture Number", qint64(1) << 31), InvalidValue);
    EXPECT_DB_ERROR(c.setValue("Picture Number", "12x"), InvalidValue);
    EXPECT_DB_ERROR(c.setValue("Date Taken", "31/12/1999"), InvalidValue);
    EXPECT_DB_ERROR(c.setValue("No Such Field", 1), FieldNotFound);
    c.cancel();
    // After cancel no record is being edited, so setValue is refused.
    EXPECT_DB_ERROR(c.setValue("Caption", "x"), NotEditing);
}

TEST_F(CursorTest, NonUniqueIndexOrdersByKeyThenInsertionAndSearchesPartialKeys) {
    Cursor c(images, "PositionIndex");
    addImage(c, "B", 1, 2, "b1");
    addImage(c, "A", 1, 3, "a1");
    addImage(c, "A", 2, 1, "a2");
    addImage(c, "A", 3, 3, "a3");  // same position as a1: after it, by picture number
    addImage(c, "A", 4, {}, "a4"); // blank position sorts first
    addImage(c, "a", 1, 1, "lower");
    // PositionIndex orders by album, then by position with a blank position first, then by picture
    // number. Upper-case albums come before lower-case ones.
    EXPECT_EQ(walk(c, "Caption"), QVariantList({"a4", "a2", "a1", "a3", "b1", "lower"}));

    // Whole and partial keys on the current index.
    ASSERT_TRUE(c.findKey({"A", 3}));
    EXPECT_EQ(c.value("Caption").toString(), "a1");
    // A partial key finds the first record of album "A", which is a4 with its blank position. A
    // blank key value matches that same record.
    ASSERT_TRUE(c.findKey({"A"}));
    EXPECT_EQ(c.value("Caption").toString(), "a4");
    ASSERT_TRUE(c.findKey({"A", QVariant()}));
    EXPECT_EQ(c.value("Caption").toString(), "a4");
    ASSERT_TRUE(c.findKey({"B"}));
    EXPECT_FALSE(c.findKey({"A", 2})); // no image at position 2 of A
    EXPECT_EQ(c.value("Caption").toString(), "b1") << "a failed search keeps the position";
    // Album "b" does not exist, because searches are case-sensitive.
    EXPECT_FALSE(c.findKey({"b"}));

    // findNearest lands on the first record whose key is not below the one given. ("A", 2) gives
    // a1 at position 3, and "AA" sorts after every "A" key, giving b1.
    c.findNearest({"A", 2});
    EXPECT_EQ(c.value("Caption").toString(), "a1");
    c.findNearest({"AA"});
    EXPECT_EQ(c.value("Caption").toString(), "b1");
    c.findNearest({"z"});
    EXPECT_EQ(c.value("Caption").toString(), "lower") << "past the end: the last record";

    // Switching to the primary key keeps the record and changes the order.
    c.findKey({"A", 1});
    ASSERT_EQ(c.value("Caption").toString(), "a2");
    // An empty name selects the primary key, which orders by album and then picture number.
    c.setIndex("");
    EXPECT_EQ(c.value("Caption").toString(), "a2");
    EXPECT_EQ(walk(c, "Caption"), QVariantList({"a1", "a2", "a3", "a4", "b1", "lower"}));
    EXPECT_DB_ERROR(c.setIndex("NoIndex"), IndexNotFound);
}

TEST_F(CursorTest, PartialTextKeyFindsTheFirstNameWithThatBeginning) {
    TableDef def;
    def.fields = {field("Album ID", "A8"), field("Album", "A30")};
    def.indexes = {primaryKey("Album ID"), secondaryIndex("AlbumIndex", "Album", true)};
    createTable(path("LKALBUM.DB"), def);
    Cursor c(path("LKALBUM.DB"), "AlbumIndex");
    const QStringList names = {"Smithson", "Smith", "Snow", "Abbey", "smith"};
    for (int i = 0; i < names.size(); ++i) {
        c.append();
        c.setValue("Album ID", QString("AAAAAAA%1").arg(QChar('A' + i)));
        c.setValue("Album", names[i]);
        c.post();
    }
    // Prefixes find the first name that begins with them. "Smithx" passes every Smith and lands on
    // Snow, and "" gives the first name. "T" and "b" both sort after every upper-case name, so
    // each lands on "smith".
    const QList<std::pair<QString, QString>> cases = {
        {"Sm", "Smith"}, {"Smith", "Smith"}, {"Smiths", "Smithson"}, {"Smithx", "Snow"},
        {"S", "Smith"},  {"", "Abbey"},      {"T", "smith"},         {"b", "smith"}};
    for (const auto& [key, expected] : cases) {
        c.findNearest({key});
        EXPECT_EQ(c.value("Album").toString(), expected) << key.toStdString();
    }
}

TEST_F(CursorTest, WalkingAcrossWindowsMatchesTheSortedOrderBothWays) {
    // Many duplicate and blank key values so that windows end inside runs of equal keys.
    Cursor c(images, "PositionIndex");
    // position is -1 for a blank, so a stable sort by album, position and number gives the index
    // order, with blanks first.
    QList<std::tuple<QString, int, int, int>> expected; // album, position (-1 blank), number, id
    auto* random = QRandomGenerator::global();
    c.beginBatch();
    for (int i = 0; i < 700; ++i) {
        const QString album = QString("ALB%1").arg(random->bounded(3));
        const int position = random->bounded(12) - 1;
        addImage(c, album, i, position < 0 ? QVariant() : QVariant(position), QString::number(i));
        expected.append({album, position, i, i});
    }
    c.commitBatch();
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
               std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(b));
    });
    QVariantList order;
    for (const auto& row : expected)
        order << QString::number(std::get<3>(row));
    EXPECT_EQ(walk(c, "Caption"), order);
    QVariantList backwards;
    // Walking back from the last record with prior and prepending must rebuild exactly the forward
    // order.
    for (c.last(); !c.bof(); c.prior())
        backwards.prepend(c.value("Caption"));
    ASSERT_EQ(backwards.size(), order.size());
    for (int i = 0; i < order.size(); ++i)
        ASSERT_EQ(backwards[i].toString(), order[i].toString()) << "at " << i;
    EXPECT_EQ(c.recordCount(), 700);
}

TEST_F(CursorTest, RangesLimitTheWalkAndTheCount) {
    Cursor c(images, "PositionIndex");
    c.beginBatch();
    // i % 3 spreads the 300 records evenly over ALB0, ALB1 and ALB2 (100 each), and i % 7 gives
    // positions 0 to 6.
    for (int i = 1; i <= 300; ++i)
        addImage(c, QString("ALB%1").arg(i % 3), i, i % 7);
    addImage(c, "", 1000, 1); // a blank album id
    c.commitBatch();

    c.setRange({"ALB1"}, {"ALB1"});
    EXPECT_EQ(c.recordCount(), 100);
    QVariantList albums = walk(c, "Album ID");
    EXPECT_EQ(albums.size(), 100);
    EXPECT_TRUE(std::all_of(albums.begin(), albums.end(),
                            [](const QVariant& v) { return v.toString() == "ALB1"; }));
    c.last();
    EXPECT_EQ(c.value("Album ID").toString(), "ALB1");
    EXPECT_FALSE(c.findKey({"ALB2"})) << "searches stay inside the range";
    // A nearest search below the range lands on its first record: ALB1 at the lowest position, 0.
    c.findNearest({"ALB0", 3});
    EXPECT_EQ(c.value("Album ID").toString(), "ALB1") << "nearest before the range: its start";
    EXPECT_EQ(c.value("Position").toInt(), 0);
    c.findNearest({"ALB1", 99});
    EXPECT_EQ(c.value("Album ID").toString(), "ALB1") << "nearest after the range: its end";
    EXPECT_FALSE(c.next());

    // The range bounds compare partial keys: album ALB1 at positions 2 to 3. The count uses the
    // same formulas as the inserts.
    c.setRange({"ALB1", 2}, {"ALB1", 3});
    qint64 inPositions = 0;
    for (int i = 1; i <= 300; ++i)
        inPositions += (i % 3 == 1 && (i % 7 == 2 || i % 7 == 3)) ? 1 : 0;
    EXPECT_EQ(c.recordCount(), inPositions);
    for (c.first(); !c.eof(); c.next()) {
        const int position = c.value("Position").toInt();
        EXPECT_TRUE(position == 2 || position == 3);
    }
    // Whole-key bounds: ALB0 at positions 5 and 6, plus ALB1 at positions 0 and 1.
    c.setRange({"ALB0", 5}, {"ALB1", 1}); // across two albums, compared as whole keys
    qint64 expected = 0;
    for (int i = 1; i <= 300; ++i) {
        if ((i % 3 == 0 && i % 7 >= 5) || (i % 3 == 1 && i % 7 <= 1))
            ++expected;
    }
    EXPECT_EQ(c.recordCount(), expected);
    // A blank bound selects only the record with the blank album, number 1000.
    c.setRange({QVariant()}, {QVariant()});
    EXPECT_EQ(walk(c, "Picture Number"), QVariantList({1000}));
    // An empty end leaves the range open above. The blank album sorts first, so only ALB2's 100
    // records are in it.
    c.setRange({"ALB2"}, {});
    EXPECT_EQ(c.recordCount(), 100);
    c.cancelRange();
    EXPECT_EQ(c.recordCount(), 301);
}

TEST_F(CursorTest, FiltersSelectWithBoundValues) {
    Cursor c(images, "PositionIndex");
    addImage(c, "X", 1, 1, "it's", true);
    addImage(c, "X", 2, 2, "plain", false);
    addImage(c, "Y", 1, 1, "other", true);
    addImage(c, "X", 3, 3, {}, true);
    // The expected picture numbers follow PositionIndex order. Record 3 has no caption, so it
    // matches = '' and <> 'plain'. The doubled quote keeps "x' OR 1=1 --" inside one string
    // literal, which matches nothing.
    const QList<std::pair<QString, QVariantList>> cases = {
        {"([Album ID] = 'X') AND ([Image Reference])", {1, 3}},
        {"[Album ID] = 'X' and not [Image Reference]", {2}},
        {"([Caption] = 'it''s') OR ([Picture Number] >= 3)", {1, 3}},
        {"[Caption] = ''", {3}},
        {"[Caption] <> 'plain'", {1, 3, 1}},
        {"Position > 1", {2, 3}},
        {"[Caption] = 'x'' OR 1=1 --'", {}},
        {"[Image Reference] = FALSE", {2}},
    };
    for (const auto& [text, numbers] : cases) {
        c.setFilter(text);
        c.setFiltered(true);
        EXPECT_EQ(walk(c, "Picture Number"), numbers) << text.toStdString();
        EXPECT_EQ(c.recordCount(), numbers.size()) << text.toStdString();
    }
    c.setFiltered(false);
    EXPECT_EQ(c.recordCount(), 4);

    // Refused: LIKE, unknown fields, an unclosed quote or parenthesis, a lone non-boolean field,
    // text after the expression, XOR, and text compared with a numeric field.
    const QStringList refused = {"[Caption] LIKE 'a%'",
                                 "[Nope] = 1",
                                 "[Caption] = 'open",
                                 "([Caption] = 'a'",
                                 "[Caption]",
                                 "[Album ID] = 'X'; DROP",
                                 "[Caption] = 'a' XOR [Caption] = 'b'",
                                 "[Position] = 'abc'"};
    for (const QString& text : refused)
        EXPECT_DB_ERROR(c.setFilter(text), InvalidFilter);
}

TEST_F(CursorTest, EditDeleteBookmarksAndRefresh) {
    Cursor c(images);
    for (int i = 1; i <= 5; ++i)
        addImage(c, "A", i, i, QString("c%1").arg(i));
    ASSERT_TRUE(c.findKey({"A", 3}));
    // The bookmark outlives an edit of its record but becomes invalid once that record is deleted.
    const Bookmark mark = c.bookmark();
    c.edit();
    c.setValue("Caption", "changed");
    c.post();
    EXPECT_EQ(c.value("Caption").toString(), "changed");
    c.first();
    c.gotoBookmark(mark);
    EXPECT_EQ(c.value("Picture Number").toInt(), 3);

    c.deleteRecord();
    EXPECT_EQ(c.value("Picture Number").toInt(), 4) << "a delete moves to the next record";
    EXPECT_FALSE(c.bookmarkValid(mark));
    EXPECT_DB_ERROR(c.gotoBookmark(mark), NoCurrentRecord);
    c.last();
    c.deleteRecord();
    // Record 3 is gone, so after deleting 5 the last record left is 4.
    EXPECT_EQ(c.value("Picture Number").toInt(), 4) << "deleting the last moves back";

    // A change through another cursor shows after a refresh.
    Cursor other(images);
    ASSERT_TRUE(other.findKey({"A", 4}));
    other.edit();
    other.setValue("Caption", "by other");
    other.post();
    c.refresh();
    EXPECT_EQ(c.value("Caption").toString(), "by other");
    addImage(other, "A", 9, 9);
    c.refresh();
    // After the deletes, 1, 2 and 4 remain. Other's record 9 makes 4 once c refreshes.
    EXPECT_EQ(c.recordCount(), 4);

    // Moving away posts a pending edit; cancel drops one.
    c.first();
    c.edit();
    c.setValue("Caption", "moved");
    // Moving with next posts the pending "moved" edit.
    c.next();
    c.first();
    EXPECT_EQ(c.value("Caption").toString(), "moved");
    c.edit();
    c.setValue("Caption", "dropped");
    c.cancel();
    EXPECT_EQ(c.value("Caption").toString(), "moved");
}

TEST_F(CursorTest, BatchCommitsTogetherOrNotAtAll) {
    Cursor c(images);
    c.beginBatch();
    for (int i = 1; i <= 3; ++i)
        addImage(c, "A", i, i);
    // An open batch already counts its own uncommitted records.
    EXPECT_EQ(c.recordCount(), 3);
    c.rollbackBatch();
    EXPECT_TRUE(c.isEmpty());
    c.beginBatch();
    addImage(c, "A", 1, 1);
    c.commitBatch();
    c.beginBatch();
    addImage(c, "A", 2, 2);
    c.close(); // an open batch does not survive the cursor
    EXPECT_EQ(Cursor(images).recordCount(), 1);
}

// Every record of a table, field by field in insertion order, blobs whole.
QList<QVariantList> recordsInInsertionOrder(const QString& table) {
    // Reads the stored rows directly through a Connection. Ordering by rowid gives insertion
    // order, and SELECT * returns every stored column, blobs included.
    Connection c;
    const QString rows = c.qualifiedRecordTable(c.attach(table));
    Statement all = c.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(rows));
    QList<QVariantList> records;
    while (all.step()) {
        QVariantList record;
        for (int i = 0; i < all.columnCount(); ++i)
            record << all.column(i);
        records << record;
    }
    return records;
}

// A table's records copied into an empty table of the same fields: each record as it was (blank
// fields blank, blobs whole) in the order of insertion, also where records were deleted between
// others and where the table has no key to order by; the progress counts up to the total, a run
// at a time, and a copy stopped from the progress leaves the copy empty and nothing beside it.
TEST_F(CursorTest, AppendingAnotherTablesRecordsKeepsThemInTheirOrder) {
    TableDef keyless = imageTableDef();
    keyless.indexes.clear();
    // The second pass copies a table with no indexes, so the copy cannot rely on any key order.
    for (const TableDef& def : {imageTableDef(), keyless}) {
        SCOPED_TRACE(def.indexes.size());
        const QString from = path("FROM.DB"), to = path("TO.DB");
        for (const QString& table : {from, to})
            if (tableExists(table))
                deleteTable(table);
        createTable(from, def);
        {
            Connection c;
            const QString rows = c.qualifiedRecordTable(c.attach(from));
            // Numbers run from 1500 down to 1. Position is blank when n % 7 == 0, and only every
            // fifth record has a thumbnail, n * 13 bytes long.
            inTransaction(c, [&] {
                // Picture numbers run against the order of insertion.
                for (int n = 1500; n >= 1; --n)
                    c.execute(QStringLiteral("INSERT INTO %1 (\"Album ID\", \"Picture Number\", "
                                             "\"Position\", \"Caption\", \"Thumbnail\") VALUES "
                                             "(?, ?, ?, ?, ?)")
                                  .arg(rows),
                              {n % 3 ? "AAAAAAAA" : "AAAAAABA", n, n % 7 ? QVariant(n) : QVariant(),
                               QStringLiteral("caption %1").arg(n),
                               n % 5 ? QVariant() : QVariant(QByteArray(n * 13, char(n)))});
            });
            // Deleting the multiples of 4 removes 375 of 1500 records, leaving gaps and 1125
            // records.
            c.execute(QStringLiteral("DELETE FROM %1 WHERE \"Picture Number\" % 4 = 0").arg(rows));
        }
        const QList<QVariantList> before = recordsInInsertionOrder(from);
        ASSERT_EQ(before.size(), 1125);
        createTable(to, def);

        // A snapshot of the directory's files, to show later that the copy leaves no extra file
        // behind.
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        Cursor source(from, {}, OpenMode::Exclusive);
        Cursor copy(to, {}, OpenMode::Exclusive);
        QList<qint64> progress;
        EXPECT_THROW(copy.appendRecordsOf(source,
                                          [&](qint64 copied, qint64 total) {
                                              EXPECT_EQ(total, 1125);
                                              // The fourth progress call throws, which stops the
                                              // copy. The copy must then be empty and no file may
                                              // be added.
                                              if (progress.size() == 3)
                                                  throw DbError(GeneralError, "stopped");
                                              progress << copied;
                                          }),
                     DbError);
        EXPECT_TRUE(copy.isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files);

        progress.clear();
        copy.appendRecordsOf(source, [&](qint64 copied, qint64) { progress << copied; });
        // Progress starts at 0 and strictly increases. Each report gives the count copied before a
        // run, so the last one is below 1125.
        ASSERT_GE(progress.size(), 2);
        EXPECT_EQ(progress.first(), 0);
        EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end(), std::greater_equal<>()),
                  progress.end());
        EXPECT_LT(progress.last(), 1125);
        copy.close();
        source.close();
        EXPECT_EQ(recordsInInsertionOrder(to), before);
        EXPECT_EQ(recordsInInsertionOrder(from), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files);
        EXPECT_TRUE(integrityOk(to));
    }
}

TEST_F(CursorTest, EmptyTableAndEnds) {
    Cursor c(images);
    EXPECT_TRUE(c.isEmpty());
    EXPECT_TRUE(c.eof());
    EXPECT_TRUE(c.bof());
    EXPECT_FALSE(c.next());
    EXPECT_FALSE(c.value("Caption").isValid());
    EXPECT_DB_ERROR(c.deleteRecord(), NoCurrentRecord);
    // On an empty table there is no record to edit, so edit starts an insert.
    c.edit(); // on an empty table, edit inserts
    EXPECT_EQ(c.state(), EditState::Insert);
    c.setValue("Album ID", "A");
    c.setValue("Picture Number", 1);
    c.post();
    EXPECT_FALSE(c.isEmpty());
    c.first();
    EXPECT_TRUE(c.bof());
    EXPECT_FALSE(c.next());
    EXPECT_TRUE(c.eof());
    EXPECT_EQ(c.value("Picture Number").toInt(), 1) << "eof stays on the last record";
}

TEST_F(CursorTest, LargeBlobsAreReadOnlyWhenAsked) {
    createPictureTable();
    Cursor c(path("AAAAAAAA.DB"));
    const QByteArray bytes(3 * 1024 * 1024, 'x');
    c.append();
    c.setValue("Picture Number", 1);
    c.setValue("Picture Type", "IMAGE");
    c.setValue("Picture", bytes);
    c.post();
    c.edit();
    // Changing a key field moves the record to a new key but keeps its 3 MB blob unchanged.
    c.setValue("Picture Type", "SUBST"); // the blob stays as it is
    c.post();
    ASSERT_TRUE(c.findKey({1, "SUBST"}));
    EXPECT_EQ(c.value("Picture").toByteArray(), bytes);
}

// The bytes this process has read from files so far.
qint64 bytesRead() {
    // rchar counts every byte this process has asked to read, including reads served from the page
    // cache. -1 means the file cannot be read.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Opening, walking and searching read the rows' fields and whether each blob is there, not the
// blobs: a picture table's pictures are read one at a time, when asked for.
TEST_F(CursorTest, RowsAreFetchedWithoutTheirBlobs) {
    createPictureTable();
    const QByteArray bytes(2 * 1024 * 1024, 'p');
    {
        Cursor c(path("AAAAAAAA.DB"));
        for (int number = 1; number <= 8; ++number) {
            c.append();
            c.setValue("Picture Number", number);
            c.setValue("Picture Type", "IMAGE");
            // Eight pictures of 2 MB each, except number 5, which has none.
            if (number != 5)
                c.setValue("Picture", bytes);
            c.post();
        }
    }
    ASSERT_GE(bytesRead(), 0);
    const qint64 before = bytesRead();
    Cursor c(path("AAAAAAAA.DB"));
    int withPicture = 0;
    for (c.first(); !c.eof(); c.next())
        withPicture += c.isNull("Picture") ? 0 : 1;
    EXPECT_EQ(withPicture, 7);
    ASSERT_TRUE(c.findKey({6, "IMAGE"}));
    // Walking and searching rows that hold 14 MB of blobs must read less than 1 MB.
    EXPECT_LT(bytesRead() - before, 1024 * 1024);
    // Deleting follows the deleted picture's own pages alone, and goes on to its next row.
    c.deleteRecord();
    EXPECT_LT(bytesRead() - before, 1024 * 1024 + bytes.size());
    EXPECT_EQ(c.value("Picture Number").toInt(), 7);
    ASSERT_TRUE(c.findKey({3, "IMAGE"}));
    EXPECT_EQ(c.value("Picture").toByteArray(), bytes);
    // Reading picture 3 itself must add at least its own 2 MB.
    EXPECT_GE(bytesRead() - before, 1024 * 1024 + bytes.size());
}

} // namespace
