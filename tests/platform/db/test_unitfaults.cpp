// Units of work under faults from beneath the engine: a full disk or a failing medium at each
// file call of a unit, or a kill there. The unit's outcome is the engine's, and the next opener
// or start finds every table whole and each unit whole or not begun.
#include "dbfixture.h"

#include "platform/db/unit.h"
#include "support/fixturecopy.h"
#include "support/unitfaults.h"

#include <QSet>
#include <optional>

using namespace dbtest;

namespace {

// The walks sync the tables at every call: in memory they wait for no disk.
const bool inMemory = qv::test::temporaryFilesInMemory();

class UnitFaultTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        tables = path("tables");
        units = path("units");
        QDir().mkpath(tables);
        setUnitDirectory(units);
        setUnitPlaces([this] {
            UnitPlaces places;
            places.folders = {tables};
            return places;
        });
        createTable(table("FOTOINFO.DB"), imageTableDef());
        createTable(table("CATEGORY.DB"), categoryDef());
        createTable(table("OLDLIST.DB"), categoryDef());
        createTable(table("GONE.DB"), categoryDef());
        Cursor images(table("FOTOINFO.DB"));
        for (int n = 1; n <= 20; ++n)
            addImage(images, "AAAAAABA", n, n, QStringLiteral("image %1").arg(n));
        Cursor categories(table("CATEGORY.DB"));
        for (int n = 1; n <= 20; ++n)
            addCategory(categories, n, "Birds");
        Cursor list(table("OLDLIST.DB"));
        addCategory(list, 1, "Old");
        Cursor gone(table("GONE.DB"));
        addCategory(gone, 1, "Gone");
        copy.emplace(QStringList{tables});
        before = state();
    }
    void TearDown() override {
        qv_fault_disarm();
        closeUnitConnection();
        setUnitPlaces({});
    }

    QString table(const QString& name) const { return tables + u'/' + name; }
    qv::test::CatalogueState state() const { return qv::test::catalogueState({tables}); }

    // Renumbers every image and its categories, replaces a list table by a new one, deletes a
    // table and makes another: table changes and file steps in one unit.
    void command(bool fileSteps) {
        UnitOfWork unit;
        UnitOfWork::afterCommit([this] { ++afterSteps; });
        UnitOfWork::onRollback([this] { ++undoSteps; });
        begun = true;
        UnitOfWork::attach({table("FOTOINFO.DB"), table("CATEGORY.DB")});
        Connection c;
        const QString images = c.qualifiedRecordTable(c.attach(table("FOTOINFO.DB")));
        const QString categories = c.qualifiedRecordTable(c.attach(table("CATEGORY.DB")));
        c.execute(QStringLiteral("UPDATE %1 SET \"Picture Number\" = \"Picture Number\" + 100, "
                                 "\"Caption\" = 'moved'")
                      .arg(images));
        c.execute(QStringLiteral("UPDATE %1 SET \"Picture Number\" = \"Picture Number\" + 100")
                      .arg(categories));
        if (fileSteps) {
            createTable(table("OLDLIST.DB"), categoryDef());
            Cursor list(table("OLDLIST.DB"));
            addCategory(list, 2, "New");
            createTable(table("MADE.DB"), categoryDef());
            deleteTable(table("GONE.DB"));
        }
        unit.commit();
    }

    // Runs the command from the fixture's catalogue; true when it reported a failure.
    bool run(bool fileSteps, const std::function<bool(const std::function<void()>&)>& how) {
        qv::test::nextStart();
        copy->restore();
        afterSteps = undoSteps = 0;
        begun = false;
        bool failed = false;
        how([&] {
            try {
                command(fileSteps);
            } catch (const DbError&) {
                failed = true;
            }
        });
        return failed;
    }

    // The state the command leaves when nothing fails.
    qv::test::CatalogueState stateAfter(bool fileSteps) {
        run(fileSteps, [](const std::function<void()>& f) {
            f();
            return true;
        });
        qv::test::nextStart();
        return state();
    }

    // After the next start: every table whole, nothing left over, and the state the one given.
    void expectSettled(const qv::test::CatalogueState& expected, const std::string& where) {
        qv::test::nextStart();
        EXPECT_EQ(qv::test::damagedTables({tables}), QStringList()) << where;
        EXPECT_EQ(qv::test::leftovers({tables, units}), QStringList()) << where;
        EXPECT_EQ(state(), expected) << where;
    }

    QString tables, units;
    std::optional<qv::test::DirectoryCopy> copy;
    qv::test::CatalogueState before;
    int afterSteps = 0, undoSteps = 0;
    bool begun = false; // the unit was opened (its steps are registered)
};

// A full disk or a failing medium at each call of the unit: the unit reports a failure exactly
// when every table is as before (its rollback steps run, its after-commit steps do not), and
// succeeds whenever the engine committed, also when a call after the commit point failed.
TEST_F(UnitFaultTest, TheUnitsOutcomeIsTheEnginesAtEveryFailingCall) {
    for (const bool fileSteps : {false, true}) {
        SCOPED_TRACE(fileSteps ? "with file steps" : "tables only");
        const qv::test::CatalogueState after = stateAfter(fileSteps);
        ASSERT_NE(after, before);
        long calls = 0;
        run(fileSteps, [&](const std::function<void()>& f) {
            calls = qv::test::callsOf({tables, units}, f);
            return true;
        });
        ASSERT_GT(calls, 20);
        int committedDespiteFault = 0;
        for (long n = 1; n <= calls; ++n) {
            const int kind = n % 2 ? QV_FAULT_IO_ERROR : QV_FAULT_NO_SPACE;
            bool fired = false;
            const bool failed = run(fileSteps, [&](const std::function<void()>& f) {
                fired = qv::test::runFailingAt({tables, units}, n, kind, f);
                return true;
            });
            ASSERT_TRUE(fired) << "call " << n;
            ASSERT_FALSE(UnitOfWork::active());
            const std::string where = "call " + std::to_string(n);
            if (failed) {
                EXPECT_EQ(undoSteps, begun ? 1 : 0) << where;
                EXPECT_EQ(afterSteps, 0) << where;
            } else {
                EXPECT_EQ(afterSteps, 1) << where;
                EXPECT_EQ(undoSteps, 0) << where;
                ++committedDespiteFault;
            }
            expectSettled(failed ? before : after, where);
        }
        // Calls after the commit point (the folder's sync, the journals' removal) fail too.
        EXPECT_GT(committedDespiteFault, 0);
    }
}

// A kill at each call: the next start finds the unit whole or not begun, file steps included.
// Without that start, an opener of the tables finds the table changes whole or not begun as
// long as it sees the unit directory.
TEST_F(UnitFaultTest, AKillAtEveryCallLeavesTheUnitWholeOrNotBegun) {
    for (const bool fileSteps : {false, true}) {
        SCOPED_TRACE(fileSteps ? "with file steps" : "tables only");
        const qv::test::CatalogueState after = stateAfter(fileSteps);
        long calls = 0;
        run(fileSteps, [&](const std::function<void()>& f) {
            calls = qv::test::callsOf({tables, units}, f);
            return true;
        });
        QSet<bool> outcomes;
        for (long n = 1; n <= calls; ++n) {
            bool killed = false;
            run(fileSteps, [&](const std::function<void()>& f) {
                killed = qv::test::runKilledAt({tables, units}, n, f);
                return true;
            });
            ASSERT_TRUE(killed) << "call " << n;
            const std::string where = "kill at call " + std::to_string(n);
            bool whole = false;
            if (!fileSteps) {
                // The second opener: reads the tables before any start has put them right.
                const qv::test::CatalogueState seen = state();
                EXPECT_TRUE(seen == before || seen == after) << where << "\n" << seen;
                whole = seen == after;
            } else {
                qv::test::nextStart();
                whole = state() == after;
            }
            expectSettled(whole ? after : before, where);
            outcomes.insert(whole);
        }
        EXPECT_EQ(outcomes.size(), 2); // kills before and after the commit point
    }
}

} // namespace

namespace {

// The unit directory failing is said in its own words, with the folder as the catalogue names
// it and the reason; nothing is changed.
TEST(UnitFolder, AFolderThatFailsIsNamedWithItsReason) {
    QTemporaryDir dir;
    const QString native = dir.filePath("PROG/QVUNITS");
    QDir().mkpath(dir.filePath("PROG"));
    const QString table = dir.filePath("PROG/T.DB");
    TableDef def;
    def.fields = {field("Name", "A20")};
    createTable(table, def);
    // The catalogue names the folder by a drive path.
    setPathTranslator([&](const QString& path) {
        QString rest = path.mid(3);
        rest.replace(u'\\', u'/');
        return path.startsWith(u"C:\\") ? dir.filePath(rest) : path;
    });
    setUnitDirectory(QStringLiteral("C:\\PROG\\QVUNITS"));
    const auto tryUnit = [&]() -> QString {
        try {
            UnitOfWork unit;
            Cursor c(table);
            c.append();
            c.setValue("Name", "x");
            c.post();
            unit.commit();
        } catch (const DbError& e) {
            return e.text();
        }
        return {};
    };
    const QString start =
        QStringLiteral("Cannot start a unit of work.\nFolder: C:\\PROG\\QVUNITS\\\n");
    // A file where the folder should be.
    {
        QFile occupying(native);
        ASSERT_TRUE(occupying.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(tryUnit(), start + "The folder cannot be made.");
    QFile::remove(native);
    // A full disk when the folder is made, and when its record is made.
    for (long call : {1L, 2L}) {
        QDir(native).removeRecursively();
        closeUnitConnection();
        QString text;
        qv::test::runFailingAt({dir.path()}, call, QV_FAULT_NO_SPACE, [&] { text = tryUnit(); });
        EXPECT_EQ(text, start + "Disk full.") << call;
    }
    EXPECT_EQ(Cursor(table).recordCount(), 0);
    // A folder that works.
    closeUnitConnection();
    EXPECT_EQ(tryUnit(), QString());
    EXPECT_EQ(Cursor(table).recordCount(), 1);
    closeUnitConnection();
    setPathTranslator({});
}

// A table file that cannot be made for want of space says so, naming the table.
TEST(UnitFolder, ATableThatCannotBeMadeOnAFullDiskSaysDiskFull) {
    QTemporaryDir dir;
    Session::instance().addAlias(QStringLiteral("FULL"), dir.path());
    TableDef def;
    def.fields = {field("Name", "A20")};
    const auto create = [&] {
        try {
            createTable(QStringLiteral(":FULL:NEW.DB"), def);
        } catch (const DbError& e) {
            return e.text();
        }
        return QString();
    };
    const long calls = qv::test::callsOf({dir.path()}, [&] { create(); });
    deleteTable(QStringLiteral(":FULL:NEW.DB"));
    // The table file itself cannot be made; and any later call that fails leaves no table.
    for (long call = 1; call <= calls; ++call) {
        QString text;
        qv::test::runFailingAt({dir.path()}, call, QV_FAULT_NO_SPACE, [&] { text = create(); });
        if (call == 1)
            EXPECT_EQ(text, QStringLiteral("Disk full.\nTable: :FULL:NEW.DB"));
        if (!text.isEmpty())
            EXPECT_FALSE(tableExists(QStringLiteral(":FULL:NEW.DB"))) << call;
        else if (tableExists(QStringLiteral(":FULL:NEW.DB")))
            deleteTable(QStringLiteral(":FULL:NEW.DB"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << call;
    }
    Session::instance().removeAlias(QStringLiteral("FULL"));
}

} // namespace
