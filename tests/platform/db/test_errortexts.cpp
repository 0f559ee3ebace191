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
        Session::instance().addAlias(QStringLiteral("ERRTEST"), dir.path());
        TableDef def = imageTableDef();
        def.indexes << secondaryIndex("CaptionIndex", "Caption", true);
        createTable(table, def);
        Cursor c(table);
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
             Cursor holder(t.table, {}, OpenMode::Exclusive);
             Cursor other(t.table);
         },
         TableInUse, "Table is busy." + named},
        {"duplicate primary key",
         [](ErrorTextTest& t) {
             Cursor c(t.table);
             t.addImage(c, "AAAAAABA", 1, 2, "other");
         },
         KeyViolation, "Key violation." + named},
        {"duplicate unique secondary key",
         [](ErrorTextTest& t) {
             Cursor c(t.table);
             t.addImage(c, "AAAAAABA", 2, 2, "first");
         },
         KeyViolation, "Key violation." + named},
        {"missing table", [](ErrorTextTest&) { Cursor c(QStringLiteral(":ERRTEST:NONE.DB")); },
         TableNotFound, "Table does not exist.\nTable: :ERRTEST:NONE.DB"},
        {"not a table",
         [](ErrorTextTest& t) {
             QFile f(t.path("JUNK.DB"));
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(4096, 'j'));
             f.close();
             Cursor c(QStringLiteral(":ERRTEST:JUNK.DB"));
         },
         EngineError, "Corrupt table.\nTable: :ERRTEST:JUNK.DB"},
        {"existing target",
         [](ErrorTextTest& t) {
             copyTable(t.table, QStringLiteral(":ERRTEST:COPY.DB"));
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
            ADD_FAILURE() << "no error";
        } catch (const DbError& error) {
            injectFault(0);
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.text().toStdString(), c.text.toStdString());
            EXPECT_FALSE(error.text().contains(dir.path()));
            EXPECT_FALSE(error.text().contains(u"constraint", Qt::CaseInsensitive));
        }
    }
}

} // namespace
