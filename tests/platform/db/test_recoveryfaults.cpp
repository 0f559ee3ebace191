// The recovery of units at the next start trusts nothing it finds: a unit it cannot finish now
// (its folder away) is kept whole and its tables refused until it can be finished; a record
// naming files the catalogue does not own is set aside untouched. And a full disk is called a
// full disk when the engine cannot make a table's journal.
#include "dbfixture.h"

#include "platform/db/unit.h"
#include "support/fixturecopy.h"
#include "support/unitfaults.h"

#include <QDirIterator>
#include <QMutex>
#include <optional>

using namespace dbtest;

namespace {

const bool inMemory = qv::test::temporaryFilesInMemory();

// The program's log while a test runs: the lines the units wrote there.
class LogCapture {
public:
    LogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    QStringList unitLines() const {
        QMutexLocker lock(&mutex());
        return lines().filter(QStringLiteral("Units of work:"));
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        QMutexLocker lock(&mutex());
        lines() << text;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    QtMessageHandler previous_ = nullptr;
};

// The catalogue's tables and files in the program folder, its unit folder left out.
qv::test::CatalogueState tablesIn(const QString& program) {
    qv::test::CatalogueState state = qv::test::catalogueState({program});
    state.lines.removeIf([](const QString& line) { return line.startsWith(u"QVUNITS/"); });
    return state;
}

// Every file under the folder with its bytes.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        files << QDir(folder).relativeFilePath(file) + QStringLiteral(": ") +
                     QString::fromLatin1(f.readAll().toHex());
    }
    files.sort();
    return files;
}

QByteArray encodedField(const QString& path) {
    return path.toUtf8().toPercentEncoding();
}

// A record another process seems to have left in the unit folder, with a main file whose mark
// says whether its unit committed.
void plantRecord(const QString& units, const QString& stem, const QByteArray& lines, qint64 mark) {
    QDir().mkpath(units);
    QFile record(units + u'/' + stem + QStringLiteral(".rec"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(lines);
    record.close();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(units + u'/' + stem + QStringLiteral(".db")).constData(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const QByteArray sql = "CREATE TABLE qv_unit (serial INTEGER); INSERT INTO qv_unit VALUES (" +
                           QByteArray::number(mark) + ");";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The catalogue tables under the folder that are there as anything but a regular file.
QStringList tablesNotRegular(const QString& folder) {
    QStringList odd;
    QDirIterator it(folder, {QStringLiteral("*.DB")}, QDir::Files | QDir::System);
    while (it.hasNext()) {
        const QFileInfo table(it.next());
        if (table.isSymLink() || !table.isFile())
            odd << table.fileName();
    }
    return odd;
}

class PlantedRecords : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        QDir().mkpath(path("PROG"));
        QDir().mkpath(path("victim/inner"));
        // The paths the units record are resolved.
        program = QFileInfo(path("PROG")).canonicalFilePath();
        victim = QFileInfo(path("victim")).canonicalFilePath();
        // The unit folder lies beside the catalogue's tables: the program folder is the place
        // recovery may act on, with an album folder that is a link to a folder of the user's.
        units = program + QStringLiteral("/QVUNITS");
        setUnitDirectory(units);
        setUnitPlaces([this] {
            UnitPlaces places;
            places.folders = {program, program + QStringLiteral("/albums")};
            return places;
        });
        createTable(program + QStringLiteral("/FOTOINFO.DB"), imageTableDef());
        Cursor images(program + QStringLiteral("/FOTOINFO.DB"));
        addImage(images, "AAAAAABA", 1, 1, "one");
        createTable(program + QStringLiteral("/NEW.DB"), categoryDef());
        const auto write = [](const QString& file, const QByteArray& bytes) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(victim + QStringLiteral("/thesis.doc"), "chapter one");
        write(victim + QStringLiteral("/ALBUM.DB"), "a table of the user's own");
        write(victim + QStringLiteral("/ALBUM.DB-journal"), "its journal");
        write(victim + QStringLiteral("/notes.txt"), "notes");
        write(victim + QStringLiteral("/.volume-label"), "HOME\n");
        write(victim + QStringLiteral("/inner/ALBUM.DB"), "a table of the user's in a folder");
        QFile::link(victim, program + QStringLiteral("/link"));
        QFile::link(victim + QStringLiteral("/inner"), program + QStringLiteral("/deep"));
        QFile::link(victim + QStringLiteral("/inner"), program + QStringLiteral("/albums"));
    }
    void TearDown() override {
        closeUnitConnection();
        setUnitPlaces({});
    }

    QString program, victim, units;
};

struct PlantedCase {
    const char* name;
    const char* stem;
    QStringList lines; // "kind path [path]" with P for the program folder, V for the victim's
    qint64 mark;       // 1: the unit committed, 0: it did not
    // Links planted with the record, "name target": U for the unit folder.
    QStringList links = {};
};

// Records that no process of the catalogue wrote, each naming files outside the catalogue (or
// a kind of file the units never make): the next start leaves every such file as it is, acts on
// nothing of the record (not even on the catalogue's own files it also names), sets the record
// aside under another name and names it in the log once.
TEST_F(PlantedRecords, ARecordNamingWhatIsNotTheCataloguesIsSetAsideUntouched) {
    const PlantedCase cases[] = {
        {"a file made by a unit that never committed",
         "unit-otherhost-4242",
         {"newfile V/thesis.doc"},
         0},
        {"a table-named file made by a unit that never committed",
         "unit-vm-1",
         {"made V/ALBUM.DB"},
         0},
        {"a deletion kept by a committed unit", "unit-otherhost-17", {"gone V/ALBUM.DB"}, 1},
        {"a file dropped by a committed unit", "unit-otherhost-18", {"dropfile V/thesis.doc"}, 1},
        {"a table set aside, put back from a user's file",
         "unit-otherhost-19",
         {"aside V/ALBUM.DB V/notes.txt"},
         0},
        {"a table moved back into the program folder",
         "unit-otherhost-20",
         {"moved P/ALBUM.DB V/ALBUM.DB"},
         0},
        {"a renamed file moved back", "unit-otherhost-21", {"moved V/notes.txt V/thesis.doc"}, 0},
        {"a label's old content put back over a user's file",
         "unit-otherhost-22",
         {"saved V/.volume-label V/notes.txt"},
         0},
        {"a path that climbs out of the program folder",
         "unit-otherhost-23",
         {"made P/../victim/ALBUM.DB"},
         0},
        {"a link in the program folder to another folder",
         "unit-otherhost-24",
         {"made P/link/ALBUM.DB"},
         0},
        {"a journal settled outside", "unit-otherhost-25", {"table V/ALBUM.DB"}, 1},
        {"a table of the catalogue named as a file the unit made",
         "unit-otherhost-26",
         {"newfile P/FOTOINFO.DB"},
         0},
        {"owned steps beside one that is not",
         "unit-otherhost-27",
         {"table P/FOTOINFO.DB", "made P/NEW.DB", "gone V/ALBUM.DB"},
         1},
        {"owned steps beside one that is not, undone",
         "unit-otherhost-28",
         {"made P/NEW.DB", "newfile V/thesis.doc"},
         0},
        // Paths that do not stay the same once resolved, and links where a step would act.
        {"a path through a link and back up", "unit-otherhost-40", {"made P/deep/../ALBUM.DB"}, 0},
        {"a path through the program folder's own name",
         "unit-otherhost-41",
         {"made P/./NEW.DB"},
         0},
        {"a path through an album folder that is a link",
         "unit-otherhost-42",
         {"gone P/albums/ALBUM.DB"},
         1},
        {"a set-aside table that is a link, put back",
         "unit-otherhost-43",
         {"aside P/FOTOINFO.DB P/FOTOINFO.DB.qv1-2.aside"},
         0,
         {"P/FOTOINFO.DB.qv1-2.aside V/thesis.doc"}},
        {"a journal that is a link, settled",
         "unit-otherhost-44",
         {"table P/FOTOINFO.DB"},
         1,
         {"P/FOTOINFO.DB-journal V/ALBUM.DB-journal"}},
        {"a table that is a link, deleted",
         "unit-otherhost-45",
         {"gone P/LINKED.DB"},
         1,
         {"P/LINKED.DB V/ALBUM.DB"}},
        {"a record that is a link",
         "unit-otherhost-46",
         {},
         0,
         {"U/unit-otherhost-46.rec V/notes.txt"}},
        {"a main file that is a link",
         "unit-otherhost-47",
         {"made P/NEW.DB"},
         0,
         {"U/unit-otherhost-47.db V/ALBUM.DB"}},
    };
    // A path of a case: its first letter names the folder it begins in.
    const auto placed = [&](const QString& path) {
        const QString folder = path.startsWith(u"P/")   ? program
                               : path.startsWith(u"V/") ? victim
                               : path.startsWith(u"U/") ? units
                                                        : QString();
        return folder.isEmpty() ? path : folder + path.mid(1);
    };
    for (const PlantedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList victimBefore = filesUnder(victim);
        const qv::test::CatalogueState catalogueBefore = tablesIn(program);
        QByteArray lines = "unit 1\n";
        for (const QString& step : c.lines) {
            QStringList parts = step.split(u' ');
            lines += parts.takeFirst().toUtf8();
            for (const QString& part : parts)
                lines += ' ' + encodedField(placed(part));
            lines += '\n';
        }
        plantRecord(units, QString::fromLatin1(c.stem), lines, c.mark);
        QStringList planted;
        for (const QString& link : c.links) {
            const QString name = placed(link.section(u' ', 0, 0));
            const QString target = placed(link.section(u' ', 1));
            QFile::remove(name);
            ASSERT_TRUE(QFile::link(target, name)) << name.toStdString();
            planted << name;
        }
        LogCapture log;
        qv::test::nextStart();

        EXPECT_EQ(filesUnder(victim), victimBefore);
        // Every table is still a file of its own (none replaced by a link), but a link planted
        // as one.
        QStringList plantedTables;
        for (const QString& link : std::as_const(planted)) {
            if (link.startsWith(program + u'/') && link.endsWith(u".DB"))
                plantedTables << QFileInfo(link).fileName();
        }
        EXPECT_EQ(tablesNotRegular(program), plantedTables);
        const QString name = QString::fromLatin1(c.stem) + QStringLiteral(".rec");
        EXPECT_FALSE(QFile::exists(units + u'/' + name));
        EXPECT_TRUE(QFile::exists(units + QStringLiteral("/refused-") + name));
        ASSERT_EQ(log.unitLines().size(), 1) << log.unitLines().join(u'\n').toStdString();
        EXPECT_TRUE(log.unitLines().first().contains(name));
        // Set aside once: the next start neither acts on it nor names it again.
        qv::test::nextStart();
        EXPECT_EQ(log.unitLines().size(), 1);
        EXPECT_EQ(filesUnder(victim), victimBefore);
        // The catalogue as it was, once the links planted beside it are gone again (the store's
        // own opening of a table follows a link planted as its journal).
        for (const QString& link : std::as_const(planted))
            QFile::remove(link);
        EXPECT_EQ(tablesIn(program), catalogueBefore);
    }
}

// What the units make in the catalogue's own places is still put right: a table made by a unit
// that never committed, and a table set aside, in the program folder.
TEST_F(PlantedRecords, ARecordOfTheCataloguesOwnFilesIsPutRight) {
    {
        Cursor c(program + QStringLiteral("/NEW.DB"));
        addCategory(c, 1, "made by the unit");
    }
    createTable(program + QStringLiteral("/KEPT.DB"), categoryDef());
    QFile::rename(program + QStringLiteral("/KEPT.DB"),
                  program + QStringLiteral("/KEPT.DB.qv77-1.aside"));
    const QByteArray lines = "unit 3\nmade " + encodedField(program + QStringLiteral("/NEW.DB")) +
                             "\naside " + encodedField(program + QStringLiteral("/KEPT.DB")) + ' ' +
                             encodedField(program + QStringLiteral("/KEPT.DB.qv77-1.aside")) + "\n";
    plantRecord(units, QStringLiteral("unit-vm-77"), lines, 2);
    LogCapture log;
    qv::test::nextStart();
    EXPECT_FALSE(tableExists(program + QStringLiteral("/NEW.DB")));
    EXPECT_TRUE(tableExists(program + QStringLiteral("/KEPT.DB")));
    EXPECT_EQ(QDir(units).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(log.unitLines().isEmpty());
}

// Records that no unit writes cost the start little and change nothing: one far larger than any
// unit's is set aside unread (its steps would remove a table of the catalogue's), and many small
// ones, garbage or naming files outside, go or are set aside, while the one record of a real
// cut-off unit among them is still put right.
TEST_F(PlantedRecords, OversizedAndManyPlantedRecordsAreSetAsideAndTheRealOneIsPutRight) {
    QByteArray huge = "unit 1\n";
    const QByteArray step = "gone " + encodedField(program + QStringLiteral("/NEW.DB")) + '\n';
    while (huge.size() <= 2 * 1024 * 1024)
        huge += step;
    plantRecord(units, QStringLiteral("unit-otherhost-100"), huge, 1);
    constexpr int Planted = 200;
    for (int i = 0; i < Planted; ++i) {
        const QString stem = QStringLiteral("unit-planted-%1").arg(i);
        if (i % 2) {
            plantRecord(units, stem,
                        "unit 1\ngone " + encodedField(victim + QStringLiteral("/ALBUM.DB")) + '\n',
                        1);
            continue;
        }
        QFile garbage(units + u'/' + stem + QStringLiteral(".rec"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        QByteArray bytes(512, '\0');
        for (int k = 0; k < bytes.size(); ++k)
            bytes[k] = char((i * 131 + k * 7) % 251);
        garbage.write(bytes);
    }
    // A unit that made a table and never committed.
    {
        Cursor c(program + QStringLiteral("/NEW.DB"));
        addCategory(c, 1, "made by the unit");
    }
    createTable(program + QStringLiteral("/MADE.DB"), categoryDef());
    plantRecord(units, QStringLiteral("unit-vm-5"),
                "unit 2\nmade " + encodedField(program + QStringLiteral("/MADE.DB")) + '\n', 1);
    const QStringList victimBefore = filesUnder(victim);

    LogCapture log;
    qv::test::nextStart();
    EXPECT_EQ(filesUnder(victim), victimBefore);
    EXPECT_TRUE(tableExists(program + QStringLiteral("/NEW.DB")));
    EXPECT_FALSE(tableExists(program + QStringLiteral("/MADE.DB")));
    EXPECT_TRUE(QFile::exists(units + QStringLiteral("/refused-unit-otherhost-100.rec")));
    EXPECT_EQ(QDir(units).entryList({QStringLiteral("unit-*.rec")}, QDir::Files), QStringList());
    EXPECT_EQ(QDir(units).entryList({QStringLiteral("refused-unit-*.rec")}, QDir::Files).size(),
              1 + Planted / 2);
    // Named once each, in one message of the start.
    ASSERT_EQ(log.unitLines().size(), 1);
    const QString named = log.unitLines().first();
    EXPECT_EQ(named.count(QStringLiteral("kept as ")), 1 + Planted / 2) << named.toStdString();
    EXPECT_TRUE(named.contains(QStringLiteral("unit-otherhost-100.rec")));
}

// ---- a unit whose folder is away at the next start ----------------------------------------------

class AlbumFolder : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        program = path("PROG");
        albums = path("ALBUMS");
        units = program + QStringLiteral("/QVUNITS");
        QDir().mkpath(program);
        QDir().mkpath(albums);
        setUnitDirectory(units);
        // As the catalogue's places: an album folder that is away cannot be judged (unless
        // the places still name it, as a place known from before would be).
        setUnitPlaces([this] {
            UnitPlaces places;
            places.folders = {program};
            if (QFileInfo(albums).isDir() || namedWhileAway)
                places.folders << albums;
            else
                places.complete = false;
            // The album list records the albums' disk by its label.
            places.media = {{albums, QStringLiteral("ALBUMS1"), labelInDrive}};
            return places;
        });
        createTable(images(), imageTableDef());
        Cursor c(images());
        for (int n = 1; n <= 3; ++n)
            addImage(c, "AAAAAAAA", n, n, QStringLiteral("pool %1").arg(n));
        createTable(oldAlbum(), categoryDef());
        Cursor old(oldAlbum());
        addCategory(old, 1, "old album");
        createTable(keptAlbum(), categoryDef());
        Cursor kept(keptAlbum());
        for (int n = 1; n <= 3; ++n)
            addCategory(kept, n, "kept album");
        copy.emplace(QStringList{program, albums});
    }
    void TearDown() override {
        qv_fault_disarm();
        closeUnitConnection();
        setUnitPlaces({});
    }

    QString images() const { return program + QStringLiteral("/FOTOINFO.DB"); }
    QString newAlbum() const { return albums + QStringLiteral("/AAAAAACA.DB"); }
    QString oldAlbum() const { return albums + QStringLiteral("/AAAAAABA.DB"); }
    QString keptAlbum() const { return albums + QStringLiteral("/AAAAAADA.DB"); }
    qv::test::CatalogueState state() const { return qv::test::catalogueState({program, albums}); }

    // Moves image 2 out of the pool into a new album whose table it makes, changes a third
    // album's table and deletes another's: table changes and file steps in the album folder
    // in one unit.
    void command() {
        try {
            UnitOfWork unit;
            UnitOfWork::attach({images(), keptAlbum()});
            Cursor kept(keptAlbum());
            ASSERT_TRUE(kept.findKey({"AAAAAABA", 2, "kept album"}));
            kept.deleteRecord();
            createTable(newAlbum(), categoryDef());
            Cursor album(newAlbum());
            addCategory(album, 2, "moved in");
            Cursor c(images());
            ASSERT_TRUE(c.findKey({"AAAAAAAA", 2}));
            c.edit();
            c.setValue("Album ID", "AAAAAACA");
            c.post();
            deleteTable(oldAlbum());
            unit.commit();
        } catch (const DbError&) {
        }
    }

    // How the albums' disk is away: its folder gone, an empty folder in its place (a mount
    // point without its disk), or another disk in the drive (the folder and its files there,
    // the drive's label another).
    enum class Away { FolderGone, EmptyFolder, AnotherDisk };
    void awayAndBack(bool away, Away how = Away::FolderGone) {
        if (how == Away::AnotherDisk) {
            labelInDrive = away ? QStringLiteral("HOLIDAY2") : QStringLiteral("ALBUMS1");
            return;
        }
        if (!away && how == Away::EmptyFolder)
            ASSERT_TRUE(QDir().rmdir(albums)) << "the empty folder was written to";
        ASSERT_TRUE(away ? QDir().rename(albums, albums + QStringLiteral(".away"))
                         : QDir().rename(albums + QStringLiteral(".away"), albums));
        if (away && how == Away::EmptyFolder)
            ASSERT_TRUE(QDir().mkdir(albums));
    }

    QString program, albums, units;
    QString labelInDrive = QStringLiteral("ALBUMS1");
    bool namedWhileAway = false;
    std::optional<qv::test::DirectoryCopy> copy;
};

// Killed at each call, with the albums' disk away at the next start: the unit is neither
// dropped nor half undone, whether its folder is gone (and the start cannot judge the folder's
// files, or judges them the catalogue's and finds them out of reach), an empty folder stands
// where it was (a mount point without its disk), or another disk is in the drive. Its record
// and every super-journal that a journal in the folder may still need stay, nothing is written
// into the folder that stands in for the disk, and the album tables it has still to change are
// refused with the folder named. Once the disk is back, the first opener of such a table
// finishes the unit, and the catalogue is exactly as before the command or after it, with no
// journal or stray table.
TEST_F(AlbumFolder, AUnitWhoseDiskIsAwayWaitsWholeAndIsFinishedWhenItIsBack) {
    const qv::test::CatalogueState before = state();
    command();
    qv::test::nextStart();
    const qv::test::CatalogueState after = state();
    ASSERT_NE(after, before);
    copy->restore();
    qv::test::nextStart();
    const long calls = qv::test::callsOf({program, albums}, [this] { command(); });
    ASSERT_GT(calls, 20);
    const struct {
        const char* name;
        Away how;
        bool named; // the places name the folder while it is gone
        int every;  // the calls stepped over
    } modes[] = {
        {"the folder gone, not judged while away", Away::FolderGone, false, 1},
        {"the folder gone, named while away", Away::FolderGone, true, 3},
        {"an empty folder in its place", Away::EmptyFolder, true, 1},
        {"another disk in the drive", Away::AnotherDisk, true, 1},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        namedWhileAway = mode.named;
        int killed = 0, waited = 0;
        for (long n = 1; n <= calls; n += mode.every) {
            const std::string where = "kill at call " + std::to_string(n);
            copy->restore();
            ASSERT_TRUE(qv::test::runKilledAt({program, albums}, n, [this] { command(); }))
                << where;
            ++killed;
            awayAndBack(true, mode.how);
            qv::test::nextStart();
            // The program reads its own tables while the albums' disk is away.
            Cursor(images()).recordCount();
            if (mode.how == Away::EmptyFolder)
                EXPECT_TRUE(QDir(albums).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot))
                    << where;
            const QStringList records = QDir(units).entryList({QStringLiteral("unit-*.rec")});
            if (!records.isEmpty()) {
                ++waited;
                // Whatever of the unit may still be rolled back stays: every super-journal.
                const QStringList super = QDir(units).entryList({QStringLiteral("unit-*.db-mj*")});
                for (const QString& name : super)
                    EXPECT_TRUE(records.contains(name.section(QStringLiteral(".db-mj"), 0, 0) +
                                                 QStringLiteral(".rec")))
                        << where << ": " << name.toStdString();
                const QStringList needed = unitsWaitFor(keptAlbum());
                EXPECT_EQ(needed, QStringList{albums + u'/'}) << where;
                try {
                    createTable(keptAlbum(), categoryDef());
                    ADD_FAILURE() << where << ": a table the unit waits on was made anew";
                } catch (const DbError& e) {
                    EXPECT_EQ(e.code(), TableInUse) << where;
                    EXPECT_TRUE(e.text().contains(albums + u'/'))
                        << where << e.text().toStdString();
                }
            }
            awayAndBack(false, mode.how);
            // The first opener of a table the unit waits on finishes the unit before it reads
            // the table.
            Cursor(keptAlbum()).recordCount();
            EXPECT_EQ(QDir(units).entryList({QStringLiteral("unit-*.rec")}), QStringList())
                << where;
            qv::test::nextStart();
            EXPECT_EQ(qv::test::damagedTables({program, albums}), QStringList()) << where;
            EXPECT_EQ(qv::test::leftovers({program, albums}), QStringList()) << where;
            const qv::test::CatalogueState now = state();
            EXPECT_TRUE(now == before || now == after) << where << "\n" << now;
        }
        EXPECT_GT(waited, killed / 2);
    }
}

// A record set aside (it names a file the catalogue does not own besides the unit's own) keeps
// its main file, whose journal keeps the unit's super-journal from the engine while a journal
// the super-journal names is out of reach: killed at each call where the unit's commit has
// made one, the album folder away at the next start, the program folder's table rolled back
// when it is read. When the folder is back, the engine rolls the album table back by that
// super-journal too.
TEST_F(AlbumFolder, ASuperJournalStaysWhileAJournalItNamesIsOutOfReach) {
    namedWhileAway = true; // the record is judged, and refused, while the folder is away
    const qv::test::CatalogueState before = state();
    const long calls = qv::test::callsOf({program, albums}, [this] { command(); });
    int tried = 0;
    for (long k = 0; k < 2 * calls; ++k) {
        const long n = 1 + k / 2;
        const Away how = k % 2 ? Away::EmptyFolder : Away::FolderGone;
        const std::string where =
            "kill at call " + std::to_string(n) +
            (how == Away::EmptyFolder ? ", an empty folder in its place" : ", the folder gone");
        closeUnitConnection();
        copy->restore();
        ASSERT_TRUE(qv::test::runKilledAt({program, albums}, n, [this] { command(); })) << where;
        // A super-journal that the album table's journal names.
        const QStringList super = QDir(units).entryList({QStringLiteral("unit-*.db-mj*")});
        QFile journal(keptAlbum() + QStringLiteral("-journal"));
        if (super.size() != 1 || !journal.open(QIODevice::ReadOnly) ||
            !journal.readAll().contains(QFile::encodeName(units + u'/' + super.first())))
            continue;
        journal.close();
        ++tried;
        const QStringList records = QDir(units).entryList({QStringLiteral("unit-*.rec")});
        ASSERT_EQ(records.size(), 1) << where;
        QFile record(units + u'/' + records.first());
        ASSERT_TRUE(record.open(QIODevice::Append));
        record.write("newfile " + encodedField(path("elsewhere.DB.qv1.tmp")) + '\n');
        record.close();
        awayAndBack(true, how);
        qv::test::nextStart();
        EXPECT_TRUE(QFile::exists(units + QStringLiteral("/refused-") + records.first())) << where;
        Cursor(images()).recordCount();
        EXPECT_EQ(QDir(units).entryList({QStringLiteral("unit-*.db-mj*")}), super) << where;
        awayAndBack(false, how);
        Cursor(keptAlbum()).recordCount();
        Cursor(newAlbum()).recordCount();
        // The album tables rolled back by the super-journal; the table the unit made (which the
        // record set aside does not remove) is empty.
        qv::test::CatalogueState now = state();
        now.lines.removeIf([](const QString& line) {
            return line == u"AAAAAACA.DB (0 records)" || line.startsWith(u"QVUNITS/refused-");
        });
        EXPECT_EQ(now, before) << where;
    }
    EXPECT_GT(tried, 0);
}

// A start that meets a full disk or a failing medium at any of its calls, after a kill at
// every fifth call of the unit, finishes nothing of a unit by halves and drops none: the next
// start finds the catalogue exactly as before the command or after it, with nothing left over.
TEST_F(AlbumFolder, AStartThatFailsAtAnyCallKeepsTheUnitForTheNext) {
    const qv::test::CatalogueState before = state();
    command();
    qv::test::nextStart();
    const qv::test::CatalogueState after = state();
    copy->restore();
    qv::test::nextStart();
    const long calls = qv::test::callsOf({program, albums}, [this] { command(); });
    int failedStarts = 0;
    for (long n = 3; n <= calls; n += 5) {
        closeUnitConnection();
        copy->restore();
        ASSERT_TRUE(qv::test::runKilledAt({program, albums}, n, [this] { command(); }));
        const qv::test::DirectoryCopy cutOff({program, albums});
        const long startCalls = qv::test::callsOf({program, albums}, [] { qv::test::nextStart(); });
        for (long m = 1; m <= startCalls; ++m) {
            for (const int kind : {QV_FAULT_NO_SPACE, QV_FAULT_IO_ERROR}) {
                const std::string where = "kill at call " + std::to_string(n) +
                                          ", the start failing at call " + std::to_string(m);
                closeUnitConnection();
                cutOff.restore();
                ASSERT_TRUE(qv::test::runFailingAt({program, albums}, m, kind, [] {
                    qv::test::nextStart();
                })) << where;
                ++failedStarts;
                qv::test::nextStart();
                EXPECT_EQ(qv::test::damagedTables({program, albums}), QStringList()) << where;
                EXPECT_EQ(qv::test::leftovers({program, albums}), QStringList()) << where;
                const qv::test::CatalogueState now = state();
                EXPECT_TRUE(now == before || now == after) << where << "\n" << now;
            }
        }
    }
    EXPECT_GT(failedStarts, 20);
}

// ---- what the engine reports when the disk fills --------------------------------------------

// A full disk at each call of a post and of a unit over two tables: when the tables are as
// before the failure, a file that could not be made for want of space (a journal, the
// super-journal, the table opened for writing) is reported as "Disk full.", never as a table
// that cannot be opened or a read-only table; a failing medium is never reported as a table
// that cannot be opened either.
TEST_F(AlbumFolder, AFullDiskIsReportedAsAFullDisk) {
    const auto post = [this] {
        Cursor c(images());
        ASSERT_TRUE(c.findKey({"AAAAAAAA", 1}));
        c.edit();
        c.setValue("Caption", "changed");
        c.post();
    };
    const auto unit = [this] {
        UnitOfWork u;
        UnitOfWork::attach({images(), oldAlbum()});
        Cursor c(images());
        ASSERT_TRUE(c.findKey({"AAAAAAAA", 3}));
        c.deleteRecord();
        Cursor old(oldAlbum());
        addCategory(old, 9, "added");
        u.commit();
    };
    for (const auto& [what, command] :
         {std::pair<const char*, std::function<void()>>{"post", post}, {"unit", unit}}) {
        SCOPED_TRACE(what);
        copy->restore();
        qv::test::nextStart();
        const qv::test::CatalogueState before = state();
        const long calls = qv::test::callsOf({program, albums}, command);
        ASSERT_GT(calls, 3);
        int asBefore = 0;
        for (long n = 1; n <= calls; ++n) {
            for (const int kind : {QV_FAULT_NO_SPACE, QV_FAULT_IO_ERROR}) {
                const std::string where =
                    std::string(kind == QV_FAULT_NO_SPACE ? "ENOSPC" : "EIO") + " at call " +
                    std::to_string(n);
                copy->restore();
                qv::test::nextStart();
                QString text;
                bool made = false; // the call that failed was to make or open a file
                ASSERT_TRUE(qv::test::runFailingAt({program, albums}, n, kind, [&] {
                    try {
                        command();
                    } catch (const DbError& e) {
                        text = e.text();
                    }
                    made = QByteArray(qv_fault_struck_call()).startsWith("open");
                })) << where;
                qv::test::nextStart();
                if (text.isEmpty() || state() != before)
                    continue;
                ++asBefore;
                if (kind == QV_FAULT_NO_SPACE)
                    EXPECT_FALSE(text.startsWith(QStringLiteral("Table is read-only.")))
                        << where << ": " << text.toStdString();
                EXPECT_FALSE(text.startsWith(QStringLiteral("Cannot open the table.")))
                    << where << ": " << text.toStdString();
                if (kind == QV_FAULT_NO_SPACE && made)
                    EXPECT_TRUE(text.contains(QStringLiteral("Disk full.")))
                        << where << ": " << text.toStdString();
            }
        }
        EXPECT_GT(asBefore, 4);
    }
}

// Reading takes no room: a table whose opening for writing meets a full disk is read all the
// same, and only a change to it is refused, as a full disk.
TEST_F(AlbumFolder, AFullDiskLeavesTheTablesReadable) {
    copy->restore();
    qv::test::nextStart();
    QString caption;
    const auto read = [&] {
        Cursor c(images());
        ASSERT_TRUE(c.findKey({"AAAAAAAA", 1}));
        caption = c.value("Caption").toString();
    };
    read();
    const QString expected = caption;
    const long calls = qv::test::callsOf({program, albums}, read);
    ASSERT_GT(calls, 0);
    for (long n = 1; n <= calls; ++n) {
        const std::string where = "ENOSPC at call " + std::to_string(n);
        caption.clear();
        QString text;
        // A full disk strikes the first call from the n-th on that needs room; a read may
        // have none, and then nothing fails at all.
        qv::test::runFailingAt({program, albums}, n, QV_FAULT_NO_SPACE, [&] {
            try {
                read();
            } catch (const DbError& e) {
                text = e.text();
            }
        });
        EXPECT_EQ(text, QString()) << where;
        EXPECT_EQ(caption, expected) << where;
    }
}

} // namespace
