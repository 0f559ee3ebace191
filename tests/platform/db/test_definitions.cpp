// A table whose stored definition is damaged (a field of no known type, a size out of range, an
// index naming a field the table lacks) is refused wherever the store opens it, with the
// damaged-table text naming the table; the file is left as it was.
#include "dbfixture.h"

#include "platform/db/unit.h"
#include "support/tabledamage.h"

#include <QFile>
#include <QSet>
#include <functional>

using namespace dbtest;

namespace {

// Reads the whole file, or gives an empty array when it cannot be opened, so a file that has
// vanished compares like an empty one.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixture reaches one file two ways: file() gives its path in the test folder, and table names
// the same file through the DEFTEST alias on that folder.
class DefinitionTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Every road opens the aliased name, so the alias must exist before any test body runs.
        Session::instance().addAlias(QStringLiteral("DEFTEST"), dir.path());
    }
    // The alias lives in the session singleton, so it is removed here and does not leak into later
    // tests.
    void TearDown() override { Session::instance().removeAlias(QStringLiteral("DEFTEST")); }

    // The catalogue's image table with a record, and a unique index on the caption.
    void makeTable() {
        TableDef def = imageTableDef();
        // CaptionIndex is the index that several damages below rename, retarget or make primary.
        def.indexes << secondaryIndex("CaptionIndex", "Caption", true);
        createTable(file(), def);
        Cursor c(file());
        addImage(c, "AAAAAABA", 1, 1, "first");
    }
    QString file() const { return path("FOTOINFO.DB"); }
    // Damage errors must name the table in exactly this aliased form, not by its folder path.
    const QString table = QStringLiteral(":DEFTEST:FOTOINFO.DB");
};

// Each way the store takes a table in refuses a damaged one, and none changes its file.
using Road = std::function<void(const QString& table)>;
// Built once and shared by both tests. Each entry pairs a label for SCOPED_TRACE with a call that
// must throw DbError on a damaged table.
const std::vector<std::pair<const char*, Road>>& roads() {
    static const std::vector<std::pair<const char*, Road>> all = {
        {"cursor on the primary key", [](const QString& t) { Cursor c(t); }},
        {"cursor on an index", [](const QString& t) { Cursor c(t, "PositionIndex"); }},
        {"definition", [](const QString& t) { tableDefinition(t); }},
        {"attached for a query",
         [](const QString& t) {
             Connection connection;
             connection.attach(t);
         }},
        {"cursor inside a unit",
         [](const QString& t) {
             // The unit is never committed; it ends when the lambda returns.
             UnitOfWork unit;
             // The table is attached to the unit before the cursor opens, so the refusal has to
             // happen on attach or inside the unit.
             UnitOfWork::attach({t});
             Cursor c(t);
         }},
        {"added index", [](const QString& t) { addIndex(t, secondaryIndex("New", "Position")); }},
        {"emptied", [](const QString& t) { emptyTable(t); }},
        {"compacted", [](const QString& t) { compactTable(t); }},
    };
    return all;
}

TEST_F(DefinitionTest, ADamagedDefinitionIsRefusedEverywhereAndTheFileStaysAsItWas) {
    struct Damage {
        const char* what;
        QString sql;
    };
    // Each statement runs on the table's own file. Index field lists separate names with char(31),
    // so 'Album ID' || char(31) || 'Nope' lists two fields, the second missing. Position picks a
    // row of qv_fields. 4294967304 is 2^32 + 8, which would read as the valid size 8 if cut to 32
    // bits.
    const std::vector<Damage> damages = {
        {"primary index names a missing field",
         "UPDATE qv_indexes SET fields = 'Nope' WHERE is_primary = 1"},
        {"secondary index names a missing field",
         "UPDATE qv_indexes SET fields = 'Album ID' || char(31) || 'Nope' WHERE name = "
         "'PositionIndex'"},
        {"index names an empty field",
         "UPDATE qv_indexes SET fields = 'Album ID' || char(31) WHERE is_primary = 1"},
        {"index of no fields", "UPDATE qv_indexes SET fields = '' WHERE is_primary = 1"},
        {"index names a field twice",
         "UPDATE qv_indexes SET fields = 'Caption' || char(31) || 'Caption' WHERE name = "
         "'CaptionIndex'"},
        {"index names a blob field",
         "UPDATE qv_indexes SET fields = 'Thumbnail' WHERE name = 'CaptionIndex'"},
        {"two primary keys", "UPDATE qv_indexes SET is_primary = 1 WHERE name = 'CaptionIndex'"},
        {"primary key not unique", "UPDATE qv_indexes SET is_unique = 0 WHERE is_primary = 1"},
        {"secondary index without a name",
         "UPDATE qv_indexes SET name = NULL WHERE name = 'PositionIndex'"},
        {"two indexes of one name",
         "UPDATE qv_indexes SET name = 'PositionIndex' WHERE name = 'CaptionIndex'"},
        {"primary key's engine index gone", "DROP INDEX qv_primary"},
        {"unique index's engine index not unique",
         "DROP INDEX qv_index_3; CREATE INDEX qv_index_3 ON records (Caption)"},
        {"engine index over other columns",
         "DROP INDEX qv_index_2; CREATE INDEX qv_index_2 ON records (Caption)"},
        {"engine index named nowhere",
         "UPDATE qv_indexes SET engine_name = 'elsewhere' WHERE name = 'CaptionIndex'"},
        {"type blank", "UPDATE qv_fields SET type = NULL WHERE position = 1"},
        {"type empty", "UPDATE qv_fields SET type = '' WHERE position = 1"},
        {"type unknown", "UPDATE qv_fields SET type = 'Q' WHERE position = 1"},
        {"type of two letters", "UPDATE qv_fields SET type = 'AI' WHERE position = 0"},
        {"type a number", "UPDATE qv_fields SET type = 65 WHERE position = 0"},
        {"text size zero", "UPDATE qv_fields SET size = 0 WHERE position = 0"},
        {"text size too large", "UPDATE qv_fields SET size = 256 WHERE position = 0"},
        {"text size beyond an int", "UPDATE qv_fields SET size = 4294967304 WHERE position = 0"},
        {"text size blank", "UPDATE qv_fields SET size = NULL WHERE position = 0"},
        {"text size not a number", "UPDATE qv_fields SET size = '8' WHERE position = 0"},
        {"blob size negative", "UPDATE qv_fields SET size = -1 WHERE position = 6"},
        {"blob size too large", "UPDATE qv_fields SET size = 241 WHERE position = 6"},
        {"name blank", "UPDATE qv_fields SET name = NULL WHERE position = 4"},
        {"name empty", "UPDATE qv_fields SET name = '' WHERE position = 4"},
        {"name twice", "UPDATE qv_fields SET name = 'Caption' WHERE position = 8"},
        {"field without a column",
         "ALTER TABLE records RENAME COLUMN \"Actual File Name\" TO Other"},
        {"no fields", "DELETE FROM qv_fields"},
        {"no field table", "DROP TABLE qv_fields"},
        {"no index table", "DROP TABLE qv_indexes"},
    };
    makeTable();
    // One undamaged copy lets each damage start from the same file.
    const QString pristine = path("PRISTINE.DB");
    ASSERT_TRUE(QFile::copy(file(), pristine));
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // QFile::copy does not overwrite an existing file, so the old one is removed first.
        QFile::remove(file());
        ASSERT_TRUE(QFile::copy(pristine, file()));
        // Makes the fresh copy writable by its owner so damageTable can change it.
        QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
        // An empty return means the damage was applied; any other text is damageTable's own error.
        ASSERT_EQ(qv::test::damageTable(file(), damage.sql), "");
        // The snapshot is taken after damaging, so the later checks compare against the damaged
        // bytes.
        const QByteArray before = contents(file());
        for (const auto& [road, open] : roads()) {
            SCOPED_TRACE(road);
            try {
                open(table);
                // Reached only when the road opened the table without throwing.
                ADD_FAILURE() << "the damaged table was taken";
            } catch (const DbError& error) {
                EXPECT_EQ(error.code(), EngineError);
                EXPECT_EQ(error.text().toStdString(),
                          "Corrupt table.\nTable: " + table.toStdString());
            }
            // Refusal must not rewrite the file or leave a journal beside it.
            EXPECT_EQ(contents(file()), before) << "the damaged file was changed";
            EXPECT_FALSE(QFile::exists(file() + "-journal"));
        }
    }
}

// A sound table goes through the same roads: the checks refuse only damage. Tables made with
// the sizes at their bounds and no key at all open too.
TEST_F(DefinitionTest, SoundTablesAtTheBoundsOpenOnEveryRoad) {
    makeTable();
    // The roads run in order on one table, so "emptied" and "compacted" see the index that "added
    // index" made.
    for (const auto& [road, open] : roads()) {
        SCOPED_TRACE(road);
        EXPECT_NO_THROW(open(table));
    }
    TableDef bounds;
    // A1 and A255 are the text size bounds, while M240 and G240 sit at the limit the damages cross
    // with 241. B has no size.
    bounds.fields = {field("Short", "A1"), field("Long", "A255"), field("Memo", "M240"),
                     field("Blob", "B"), field("Picture", "G240")};
    createTable(path("BOUNDS.DB"), bounds);
    // The stored definition must read back equal to the one given, bounds included.
    EXPECT_EQ(tableDefinition(path("BOUNDS.DB")).fields, bounds.fields);
    Cursor c(path("BOUNDS.DB"));
    // The new table has no records, so a fresh cursor starts at eof.
    EXPECT_TRUE(c.eof());

    // Checked in field() itself: one past the memo bound is refused before any table is made.
    EXPECT_DB_ERROR(field("Memo", "M241"), InvalidDefinition);
    EXPECT_DB_ERROR(field("Blob", "B99999999999"), InvalidDefinition);
}

} // namespace
