// What the store says when the medium under a table fails or fills, from beneath the engine: a
// failing medium is never called a read-only table, whether it fails the opening of the table
// for writing or the making of its journal, and a full disk is "Disk full."; every text names
// its table by the drive path the user knows it by, never by its alias or a path of this machine.
#include "dbfixture.h"

#include "platform/db/unit.h"
#include "support/fixturecopy.h"
#include "support/unitdirectory.h"
#include "support/unitfaults.h"

#include <functional>
#include <optional>

using namespace dbtest;

namespace {

const bool inMemory = qv::test::temporaryFilesInMemory();

const QString Alias = QStringLiteral("FAULTCAT");
const QString Unreadable = QStringLiteral("The table cannot be read or written.");

QString table(const QString& name) {
    return QLatin1Char(':') + Alias + QLatin1Char(':') + name + QStringLiteral(".DB");
}

// The catalogue's folder CAT lies at the root of drive C, which is the test's folder; the tables
// are named through an alias on the folder's native path, as tools and tests name them.
class MediumFailure : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        tables = path("CAT");
        QDir().mkpath(tables);
        setPathTranslator(
            [this](const QString& path) {
                if (!path.startsWith(u"C:\\"))
                    return path;
                return dir.path() + u'/' + path.mid(3).replace(u'\\', u'/');
            },
            [this](const QString& native) {
                const QString root = dir.path() + u'/';
                return native.startsWith(root)
                           ? QStringLiteral("C:\\") + native.mid(root.size()).replace(u'/', u'\\')
                           : QString();
            });
        Session::instance().addAlias(Alias, tables);
        units.emplace(path("units"));
        setUnitPlaces([this] {
            UnitPlaces places;
            places.folders = {tables};
            return places;
        });
        createTable(table("FOTOINFO"), imageTableDef());
        createTable(table("CATEGORY"), categoryDef());
        Cursor images(table("FOTOINFO"));
        addImage(images, "AAAAAABA", 1, 1, "first");
        copy.emplace(QStringList{tables});
    }
    void TearDown() override {
        qv_fault_disarm();
        closeUnitConnection();
        setUnitPlaces({});
        units.reset();
        Session::instance().removeAlias(Alias);
        setPathTranslator({});
    }

    // The command run with the n-th file call under the folder failing; the store's text, and
    // the call and file struck.
    struct Run {
        bool struck = false;
        QString text, call, file;
    };
    Run runFailing(const std::function<void()>& command, long n, int kind) {
        copy->restore();
        qv::test::nextStart();
        Run run;
        run.struck = qv::test::runFailingAt({tables}, n, kind, [&] {
            try {
                command();
            } catch (const DbError& e) {
                run.text = e.text();
            }
            run.call = QString::fromUtf8(qv_fault_struck_call());
            run.file = QFileInfo(QString::fromUtf8(qv_fault_struck_file())).fileName();
        });
        qv::test::nextStart();
        return run;
    }

    QString tables;
    std::optional<qv::test::UnitDirectory> units;
    std::optional<qv::test::DirectoryCopy> copy;
};

struct Command {
    const char* what;
    std::function<void()> run;
};

const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"a post on its own",
         [] {
             Cursor c(table("FOTOINFO"));
             c.append();
             c.setValue("Album ID", "AAAAAABA");
             c.setValue("Picture Number", 2);
             c.post();
         }},
        {"a unit over two tables attached before it writes",
         [] {
             UnitOfWork unit;
             UnitOfWork::attach({table("FOTOINFO"), table("CATEGORY")});
             Cursor images(table("FOTOINFO"));
             ASSERT_TRUE(images.findKey({"AAAAAABA", 1}));
             images.deleteRecord();
             Cursor categories(table("CATEGORY"));
             addCategory(categories, 1, "Birds");
             unit.commit();
         }},
        {"a unit that attaches its second table late",
         [] {
             UnitOfWork unit;
             Cursor categories(table("CATEGORY"));
             addCategory(categories, 1, "Birds");
             Cursor images(table("FOTOINFO"));
             ASSERT_TRUE(images.findKey({"AAAAAABA", 1}));
             images.deleteRecord();
             unit.commit();
         }},
        {"a change through a connection",
         [] {
             Connection c;
             const QString images = c.qualifiedRecordTable(c.attach(table("FOTOINFO")));
             c.execute(QStringLiteral("UPDATE %1 SET \"Caption\" = 'changed'").arg(images));
         }},
    };
    return list;
}

// A failing medium at each file call of each command: the medium is never called read-only; a
// table or journal that could not be opened or made says the table cannot be read or written;
// and a table is named by its drive path wherever a text names one.
TEST_F(MediumFailure, AFailingMediumIsNeverCalledAReadOnlyTable) {
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.what);
        copy->restore();
        qv::test::nextStart();
        const long calls = qv::test::callsOf({tables}, c.run);
        ASSERT_GT(calls, 5);
        const QStringList namedTables = {QStringLiteral("\nTable: C:\\CAT\\FOTOINFO.DB"),
                                         QStringLiteral("\nTable: C:\\CAT\\CATEGORY.DB")};
        int opens = 0;
        for (long n = 1; n <= calls; ++n) {
            const Run run = runFailing(c.run, n, QV_FAULT_IO_ERROR);
            if (!run.struck)
                continue;
            const std::string where = "EIO at call " + std::to_string(n) + " (" +
                                      run.call.toStdString() + " " + run.file.toStdString() +
                                      "): " + run.text.toStdString();
            EXPECT_FALSE(run.text.startsWith(u"Table is read-only.")) << where;
            const qsizetype named = run.text.indexOf(u"\nTable: ");
            if (named >= 0) {
                EXPECT_TRUE(namedTables.contains(run.text.mid(named))) << where;
            }
            if (run.call.startsWith(u"open") && run.file.contains(u".DB")) {
                ++opens;
                EXPECT_EQ(run.text.section(u'\n', 0, 0), Unreadable) << where;
            }
        }
        EXPECT_GT(opens, 0);
    }
}

// The journal of a table that cannot be made: on a failing medium the table cannot be read or
// written, on a full disk the disk is full; either way named by its drive path, and the table is
// as it was.
TEST_F(MediumFailure, AJournalThatCannotBeMadeSaysWhy) {
    const struct {
        int kind;
        QString text;
    } cases[] = {{QV_FAULT_IO_ERROR, Unreadable + QStringLiteral("\nTable: C:\\CAT\\FOTOINFO.DB")},
                 {QV_FAULT_NO_SPACE, QStringLiteral("Disk full.\nTable: C:\\CAT\\FOTOINFO.DB")}};
    for (const Command& c : {commands()[0], commands()[1]}) {
        SCOPED_TRACE(c.what);
        copy->restore();
        qv::test::nextStart();
        const qv::test::CatalogueState before = qv::test::catalogueState({tables});
        const long calls = qv::test::callsOf({tables}, c.run);
        for (const auto& expected : cases) {
            bool journalStruck = false;
            for (long n = 1; n <= calls && !journalStruck; ++n) {
                const Run run = runFailing(c.run, n, expected.kind);
                if (run.call != QStringLiteral("open") ||
                    run.file != QStringLiteral("FOTOINFO.DB-journal"))
                    continue;
                journalStruck = true;
                EXPECT_EQ(run.text, expected.text) << "call " << n;
                EXPECT_EQ(qv::test::catalogueState({tables}), before) << "call " << n;
                EXPECT_EQ(qv::test::leftovers({tables}), QStringList()) << "call " << n;
            }
            EXPECT_TRUE(journalStruck) << expected.text.toStdString();
        }
    }
}

} // namespace
