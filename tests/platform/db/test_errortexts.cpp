/*
 * Checks that the store's errors carry a fixed message of their own followed by "\nTable: " and
 * the table as the catalogue names it, never a folder of this machine or the word "constraint".
 * The fixture registers the ERRTEST alias on the temporary folder, makes a FOTOINFO table with a
 * unique caption index, and adds one image that the duplicate cases collide with. The second test
 * sets a path translator, with or without a namer, and checks shownTableName for aliases, native
 * paths and drive paths before reading a real key violation through the alias.
 */
#include "dbfixture.h"

#include "platform/db/unit.h"

#include <functional>

using namespace dbtest;

namespace {

// The store's errors read as a desktop database's: a message of its own, and the table as the
// catalogue names it, never a path of this machine or the engine's words.
class ErrorTextTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // The alias must exist before createTable, because the table's path ":ERRTEST:FOTOINFO.DB"
        // is resolved through it.
        Session::instance().addAlias(QStringLiteral("ERRTEST"), dir.path());
        TableDef def = imageTableDef();
        // The unique caption index is what lets a record with a new key but a repeated caption
        // fail.
        def.indexes << secondaryIndex("CaptionIndex", "Caption", true);
        createTable(table, def);
        Cursor c(table);
        // The seeded record has key (AAAAAABA, 1) and caption "first".
        addImage(c, "AAAAAABA", 1, 1, "first");
    }
    void TearDown() override { Session::instance().removeAlias(QStringLiteral("ERRTEST")); }

public:
    using DbTest::addImage;
    using DbTest::path;
    const QString table = QStringLiteral(":ERRTEST:FOTOINFO.DB");
};

TEST_F(ErrorTextTest, EachFailureHasItsOwnTextNamingTheTable) {
    struct Case {
        const char* name;
        std::function<void(ErrorTextTest&)> run;
        int code;
        QString text;
    };
    const QString named = QStringLiteral("\nTable: :ERRTEST:FOTOINFO.DB");
    const std::vector<Case> cases = {
        {"busy",
         [](ErrorTextTest& t) {
             // The exclusive holder stays open while the second cursor opens, so that second open
             // is the one that throws.
             Cursor holder(t.table, {}, OpenMode::Exclusive);
             Cursor other(t.table);
         },
         TableInUse, "Table is busy." + named},
        {"duplicate primary key",
         [](ErrorTextTest& t) {
             Cursor c(t.table);
             // This reuses the seeded key (AAAAAABA, 1) with another caption, so the primary key
             // collides.
             t.addImage(c, "AAAAAABA", 1, 2, "other");
         },
         KeyViolation, "Key violation." + named},
        {"duplicate unique secondary key",
         [](ErrorTextTest& t) {
             Cursor c(t.table);
             // The key (AAAAAABA, 2) is new, but "first" repeats the seeded caption in the unique
             // secondary index.
             t.addImage(c, "AAAAAABA", 2, 2, "first");
         },
         KeyViolation, "Key violation." + named},
        {"missing table", [](ErrorTextTest&) { Cursor c(QStringLiteral(":ERRTEST:NONE.DB")); },
         TableNotFound, "Table does not exist.\nTable: :ERRTEST:NONE.DB"},
        {"not a table",
         [](ErrorTextTest& t) {
             QFile f(t.path("JUNK.DB"));
             f.open(QIODevice::WriteOnly);
             // A file of 4096 'j' bytes is not a table, and the expected text for it is "Corrupt
             // table.".
             f.write(QByteArray(4096, 'j'));
             f.close();
             Cursor c(QStringLiteral(":ERRTEST:JUNK.DB"));
         },
         EngineError, "Corrupt table.\nTable: :ERRTEST:JUNK.DB"},
        {"existing target",
         [](ErrorTextTest& t) {
             copyTable(t.table, QStringLiteral(":ERRTEST:COPY.DB"));
             // The first copy makes COPY.DB, so only the second copy meets an existing target.
             copyTable(t.table, QStringLiteral(":ERRTEST:COPY.DB"));
         },
         TableExists, "Table already exists.\nTable: :ERRTEST:COPY.DB"},
        {"a failing medium inside a unit",
         [](ErrorTextTest& t) {
             UnitOfWork unit;
             Cursor c(t.table);
             injectFault(1);
             t.addImage(c, "AAAAAABA", 5, 5);
         },
         FileError, "Disk full." + named},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run(*this);
            // Every case must throw DbError; a run that returns is recorded as a failure.
            ADD_FAILURE() << "no error";
        } catch (const DbError& error) {
            // injectFault(0) is called before the checks, so an expectation that fails cannot
            // leave the fault armed for the cases after it.
            injectFault(0);
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.text().toStdString(), c.text.toStdString());
            EXPECT_FALSE(error.text().contains(dir.path()));
            EXPECT_FALSE(error.text().contains(u"constraint", Qt::CaseInsensitive));
        }
    }
}

// A message names a table by the drive path the user knows it by. The store learns it from the
// alias's folder and, for a folder of this machine, from the drive map's way back (the path
// namer attached with the translator); without one it still never shows a path of this machine.
TEST_F(ErrorTextTest, AMessageNamesTheTableByItsDrivePath) {
    const QString root = dir.path() + u'/';
    const auto translate = [root](const QString& path) {
        // The translator maps a C: drive path onto the temporary folder, so "C:\PROG\A.DB" becomes
        // root + "PROG/A.DB"; any other path is returned unchanged.
        return path.startsWith(u"C:\\") ? root + path.mid(3).replace(u'\\', u'/') : path;
    };
    const auto name = [root](const QString& native) {
        // The namer reverses this, so root + "FOTOINFO.DB" becomes "C:\FOTOINFO.DB"; a path
        // outside root yields an empty string.
        return native.startsWith(root)
                   ? QStringLiteral("C:\\") + native.mid(root.size()).replace(u'/', u'\\')
                   : QString();
    };
    Session::instance().addAlias(QStringLiteral("DRIVE"), QStringLiteral("C:\\PROG\\"));
    struct Case {
        const char* what;
        bool namer;
        QString table;
        QString shown;
    };
    const Case cases[] = {
        {"an alias on a drive path", false, ":DRIVE:FOTOINFO.DB", "C:\\PROG\\FOTOINFO.DB"},
        {"an alias on a drive path, no extension", false, ":DRIVE:FOTOINFO",
         "C:\\PROG\\FOTOINFO.DB"},
        {"an alias on a folder of this machine", true, table, "C:\\FOTOINFO.DB"},
        {"a native path", true, path("ANSWER.DB"), "C:\\ANSWER.DB"},
        {"a native path on no drive", true, "/nowhere/ANSWER.DB", "ANSWER.DB"},
        {"a drive path", true, "D:\\PICS\\AAAAAABA.DB", "D:\\PICS\\AAAAAABA.DB"},
        {"no drive map: an alias on a folder of this machine", false, table, table},
        {"no drive map: a native path", false, path("ANSWER.DB"), "ANSWER.DB"},
        {"an alias the session does not know", true, ":NOSUCH:X.DB", ":NOSUCH:X.DB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A default-constructed PathNamer stands for "no namer", which the "no drive map" cases
        // rely on.
        setPathTranslator(translate, c.namer ? PathNamer(name) : PathNamer());
        EXPECT_EQ(shownTableName(c.table), c.shown);
    }
    // A store error of a table through the alias, with the drive map's way back attached.
    setPathTranslator(translate, name);
    try {
        Cursor c(table);
        addImage(c, "AAAAAABA", 1, 2, "other");
        ADD_FAILURE() << "no key violation";
    } catch (const DbError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("Key violation.\nTable: C:\\FOTOINFO.DB"));
    }
    // The translator and the DRIVE alias are reset here so later tests see neither.
    setPathTranslator({});
    Session::instance().removeAlias(QStringLiteral("DRIVE"));
}

} // namespace
