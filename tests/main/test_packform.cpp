// Packing tables: the copy keeps every record, blank and blob, and every index; a table in use
// is left alone; a failure at any step leaves the data whole; the window's commands.
#include "support_programdir.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/packform.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"
#include "support/fixturecopy.h"
#include "support/unitfaults.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using qv::test::ProgramWorld;

namespace {

const bool inMemory = qv::test::temporaryFilesInMemory();

// The drive path under which these tests make their tables; the sizing test reads the same file
// through world.programNative, so both name one directory.
const QString Dir = QStringLiteral("P:\\QUORV\\");

// A table with every kind of field, a key and a secondary index, and rows with blanks and
// blobs; some rows are deleted so that packing has something to reclaim.
QString makeMixedTable(const QString& name) {
    const QString path = Dir + name;
    qv::db::TableDef def;
    def.fields = {qv::db::FieldDef::fromNotation("Key", "I"),
                  qv::db::FieldDef::fromNotation("Name", "A20"),
                  qv::db::FieldDef::fromNotation("Note", "M10"),
                  qv::db::FieldDef::fromNotation("Picture", "B1"),
                  qv::db::FieldDef::fromNotation("Flag", "L")};
    // Name is required here, and the first test expects every field of the packed table to have
    // required false, Name included.
    def.fields[1].required = true;
    // The unnamed index on Key gives the key order that records() reads in; NameIndex gives the
    // pack a secondary index to carry, which the first test reopens by name.
    def.indexes = {qv::db::IndexDef{{}, {"Key"}, true, true},
                   qv::db::IndexDef{"NameIndex", {"Name"}, false, false}};
    qv::db::createTable(path, def);
    qv::db::Cursor c(path);
    // Forty rows: key 12, for example, gets a blank Note (12 is a multiple of 3), a 5000-byte
    // Picture of byte 12 (a multiple of 4) and Flag true (even, not a multiple of 5).
    for (int i = 1; i <= 40; ++i) {
        c.append();
        c.setValue("Key", i);
        // Names run against the keys: key 1 gets "name 40" and key 40 gets "name 1", so the name
        // index orders the rows differently from the key.
        c.setValue("Name", QStringLiteral("name %1").arg(41 - i));
        // Keys 3, 6, 9 and so on keep a blank Note; the others get 200 copies of one letter, 'a' +
        // key % 26, so key 1 gets 'b' and key 26 gets 'a'.
        if (i % 3 != 0)
            c.setValue("Note", QString(200, QChar('a' + i % 26)));
        if (i % 4 == 0)
            c.setValue("Picture", QByteArray(5000, char(i)));
        // Every fifth key keeps Flag blank; the rest get true for even keys and false for odd
        // ones, so all three states of the field are present.
        if (i % 5 != 0)
            c.setValue("Flag", i % 2 == 0);
        c.post();
    }
    // Keys 1 to 10 are deleted, which leaves the 30 rows the first test asserts and gives the pack
    // deleted space to reclaim.
    c.first();
    while (c.hasRecord() && c.value("Key").toInt() <= 10)
        c.deleteRecord();
    return path;
}

// Every record of a table in key order, each field as a variant.
QList<QVariantList> records(const QString& path) {
    QList<QVariantList> rows;
    qv::db::Cursor c(path);
    // An empty table returns before the do-while, which would otherwise read one row before next()
    // is first tested.
    if (c.isEmpty())
        return rows;
    c.first();
    do {
        QVariantList row;
        // Each field is read by position, so blobs, memos and blank fields all go into the
        // comparison of two tables.
        for (int i = 0; i < c.fieldCount(); ++i)
            row << c.value(i);
        rows << row;
    } while (c.next());
    return rows;
}

// True when the pack's copy table or its set-aside table, under the names PackCopyName and
// PackAsideName give, still exists in dir; every pack test expects false afterwards.
bool leftovers(const QString& name, const QString& dir = Dir) {
    return qv::db::tableExists(dir + PackCopyName(name)) ||
           qv::db::tableExists(dir + PackAsideName(name));
}

class PackTables : public ::testing::Test {
protected:
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    std::unique_ptr<TMainForm> main;

    void SetUp() override {
        // These three tables are made from their catalogue definitions before world.start(), so
        // that they exist when the program starts.
        for (const QString& name : {CategoryTableName, LkCatsTableName, LkCopyTableName})
            qv::db::createTable(world.table(name), FindCatalogTable(name)->definition);
        main = world.start();
        ASSERT_TRUE(main->StartupSucceeded()) << ui.texts().join(" | ").toStdString();
        // Cleared after the start, so later checks of ui.texts() and ui.messages() see only what
        // the test itself caused.
        ui.clear();
    }
    // Several hooks capture a test's locals by reference; clearing the hook keeps it from
    // outliving them.
    void TearDown() override { SetPackStepHook({}); }

    // Adds a row to the album lookup table; its Table Name is the id. Only when created is true is
    // the table made, at location + id + ".DB" (for example P:\QUORV\AAAAAABA.DB), so a row with
    // created false lists an album whose table does not exist.
    void addAlbum(const QString& id, const QString& name, bool created,
                  const QString& location = Dir) {
        world.append(world.table(LkAlbumTableName), {{"Album ID", id},
                                                     {"Album", name},
                                                     {"Location", location},
                                                     {"Table Name", id},
                                                     {"Table Created", created},
                                                     {"Volume Label", "PROGDISK"}});
        if (created) {
            const QString table = location + id + ".DB";
            qv::db::createTable(table, AlbumPictureTableLayout(id).definition);
            qv::db::Cursor c(table);
            for (int number = 1; number <= 3; ++number) {
                c.append();
                c.setValue("Picture Number", number);
                c.setValue("Picture Type", PictureTypeImage);
                // Three pictures of 300, 600 and 900 bytes, filled with 'b', 'c' and 'd', give
                // each album table blobs of different sizes.
                c.setValue("Picture", QByteArray(300 * number, char('a' + number)));
                c.post();
            }
        }
    }

    // Packs through the window and lists the progress texts of the tables it started on.
    QStringList packWith(TPackForm& form, bool mainInfo, bool sets, bool albums,
                         bool selected = false) {
        QStringList started;
        // At each CreateCopy step Label1 holds the progress text of the table about to be copied,
        // so the list records the tables in the order the pack took them.
        SetPackStepHook([&](PackStep s) {
            if (s == PackStep::CreateCopy)
                started << form.Label1->text();
        });
        // The group boxes are set directly; only the selected-album choice goes through a click,
        // so its handler runs before the pack.
        form.MainButn->setChecked(mainInfo);
        form.SetsButn->setChecked(sets);
        form.ATButn->setChecked(albums);
        if (selected)
            form.SelectButn->click();
        form.PackButnClick();
        return started;
    }
};

TEST_F(PackTables, ThePackedTableKeepsRecordsBlanksBlobsAndIndexes) {
    const QString path = makeMixedTable("MIXED.DB");
    const auto before = records(path);
    const auto definition = qv::db::tableDefinition(path);
    ASSERT_EQ(before.size(), 30);

    // The required flag on Name was already set before this call, so the pack copies a table that
    // carries one.
    ASSERT_TRUE(PackTable(nullptr, "C", Dir, "MIXED.DB", "C:\\QVTEMP\\", "Packing..."));

    // Whole rows are compared, so each blob, memo and blank must come back with the same value in
    // the same key order.
    EXPECT_EQ(records(path), before);
    const auto after = qv::db::tableDefinition(path);
    EXPECT_EQ(after.indexes, definition.indexes);
    ASSERT_EQ(after.fields.size(), definition.fields.size());
    for (int i = 0; i < after.fields.size(); ++i) {
        EXPECT_EQ(after.fields[i].name, definition.fields[i].name);
        EXPECT_EQ(after.fields[i].notation(), definition.fields[i].notation());
        // The pack drops the required flag: Name, required in the source, is not required in the
        // packed table.
        EXPECT_FALSE(after.fields[i].required);
    }
    qv::db::Cursor byName(path, "NameIndex");
    // The kept keys 11 to 40 carry "name 30" down to "name 1", so a cursor on NameIndex must read
    // "name 1" (key 40) first; this shows the index was rebuilt over the packed rows.
    EXPECT_EQ(byName.value("Name").toString(), "name 1");
    EXPECT_FALSE(leftovers("MIXED.DB"));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(PackTables, AnEmptyTablePacksIntoAnEmptyTable) {
    // An empty table goes through the branch of records() that returns before reading any row.
    qv::db::createTable(Dir + "EMPTY.DB", FindCatalogTable(CategoryTableName)->definition);
    ASSERT_TRUE(PackTable(nullptr, "C", Dir, "EMPTY.DB", "C:\\QVTEMP\\", "Packing..."));
    EXPECT_TRUE(records(Dir + "EMPTY.DB").isEmpty());
    EXPECT_FALSE(leftovers("EMPTY.DB"));
}

TEST_F(PackTables, ATableInUseIsLeftAlone) {
    const QString path = makeMixedTable("BUSY.DB");
    const auto before = records(path);
    {
        // The holder keeps the table open only inside this block, so records() below reads it
        // after the cursor is gone.
        qv::db::Cursor holder(path);
        EXPECT_FALSE(PackTable(nullptr, "C", Dir, "BUSY.DB", "C:\\QVTEMP\\", "Packing..."));
    }
    EXPECT_EQ(ui.texts(), QStringList{"The table is in use. Cannot pack BUSY.DB."});
    EXPECT_EQ(records(path), before);
    EXPECT_FALSE(leftovers("BUSY.DB"));
}

TEST_F(PackTables, TheSpaceNeededFollowsTheBlobFileOrTheTableFile) {
    const QString path = makeMixedTable("SIZED.DB");
    const qint64 tableSize = QFile(world.programNative + "/SIZED.DB").size();
    // With no .MB file beside the table, the space needed is the table file's size times 1.5,
    // rounded.
    EXPECT_EQ(PackSpaceNeeded(Dir, "SIZED.DB"), qRound64(tableSize * 1.5));
    qv::test::DriveSandbox::writeFile(world.programNative + "/SIZED.MB", QByteArray(1001, 'x'));
    // Once SIZED.MB exists, the need follows it instead: 1001 × 1.2 = 1201.2, which rounds to
    // 1201.
    EXPECT_EQ(PackSpaceNeeded(Dir, "SIZED.DB"), qRound64(1001 * 1.2));
    // A table that does not exist gives -1.
    EXPECT_EQ(PackSpaceNeeded(Dir, "NOSUCH.DB"), -1);
}

// A failure at each step: the table keeps every record under its own name, and nothing is left
// beside it.
TEST_F(PackTables, AFailureAtAnyStepLeavesTheDataWhole) {
    // The step at which a DbError is thrown, what PackTable must return, and the one message
    // expected, either shown or carried by the escaping error.
    struct Case {
        PackStep failing;
        bool result;
        QString message;
    };
    const Case cases[] = {
        {PackStep::CreateCopy, false, "Cannot create the Packing Table for T.DB."},
        {PackStep::CopyRecord, false, "injected"},
        {PackStep::SetAside, false, "Fatal Error while packing T.DB!"},
        {PackStep::PutInPlace, false, "Fatal Error while packing T.DB!"},
        // The packed table is in place: the old one goes all the same.
        {PackStep::RemoveOld, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.failing));
        // Each case makes T.DB afresh, so a table left by the previous case is deleted first.
        if (qv::db::tableExists(Dir + "T.DB"))
            qv::db::deleteTable(Dir + "T.DB");
        const QString path = makeMixedTable("T.DB");
        const auto before = records(path);
        // The trailing underscore keeps this counter from hiding the records() function called
        // below in the same scope.
        int records_ = 0;
        SetPackStepHook([&](PackStep s) {
            // The first four CopyRecord calls return before the step is compared, so a CopyRecord
            // failure falls on the fifth record, after part of the copy has been written.
            if (s == PackStep::CopyRecord && ++records_ < 5)
                return;
            if (s == c.failing)
                throw qv::db::DbError(qv::db::GeneralError, "injected");
        });
        ui.clear();
        bool result = false;
        try {
            result = PackTable(nullptr, "C", Dir, "T.DB", "C:\\QVTEMP\\", "Packing...");
        } catch (const qv::db::DbError& e) {
            // An error that escapes PackTable must carry the case's message, and result stays
            // false.
            EXPECT_EQ(c.message, QString::fromUtf8(e.what()));
        }
        // The hook is removed before the checks, so the retry pack below runs with nothing
        // injected.
        SetPackStepHook({});
        EXPECT_EQ(result, c.result);
        // The injected CopyRecord error reaches the test as the exception checked above, so no
        // shown text is compared for that case.
        if (c.failing != PackStep::CopyRecord)
            EXPECT_EQ(ui.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        EXPECT_EQ(records(path), before);
        EXPECT_FALSE(leftovers("T.DB"));
        // The next pack of the table succeeds.
        EXPECT_TRUE(PackTable(nullptr, "C", Dir, "T.DB", "C:\\QVTEMP\\", "Packing..."));
        EXPECT_FALSE(leftovers("T.DB"));
        EXPECT_EQ(records(path), before);
    }
}

// A pack killed at any file call, of a table in the program directory and of an album's table
// elsewhere: the program's next start (of any user) finds every table whole under its own name,
// exactly as before or as packed, with no copy, set-aside table or journal left, and the
// program starts (the image pool's table is not made anew).
TEST_F(PackTables, APackKilledAtAnyCallIsPutRightByTheNextStart_every3) {
    // A second directory beside the program directory, given both as a drive path and as a native
    // path, holds an album table outside the program directory.
    const QString albumsDir = "P:\\ALBUMS\\";
    const QString albumsNative = QFileInfo(world.programNative).path() + "/ALBUMS";
    QDir().mkpath(albumsNative);
    world.append(
        world.table(FotoInfoTableName),
        {{"Album ID", "AAAAAAAA"}, {"Picture Number", 7}, {"Position", 1}, {"Caption", "kept"}});
    addAlbum("AAAAAACA", "AWAY", true, albumsDir);
    // The main window is closed before the packs; each kill run below starts the program itself.
    main.reset();
    const QStringList dirs = {world.programNative, albumsNative};
    const auto state = [&] {
        return qv::test::catalogueState(
            dirs, [](const QString& file) { return qv::win::toDrivePath(file); });
    };
    // A copy of both directories taken before any pack; each killed run starts from it.
    const qv::test::DirectoryCopy fixture(dirs);
    const qv::test::CatalogueState before = state();
    for (const auto& [dir, table] :
         {std::pair{Dir, FotoInfoTableName}, std::pair{albumsDir, QStringLiteral("AAAAAACA.DB")}}) {
        const auto pack = [&] {
            PackTable(nullptr, "C", dir, table, "C:\\QVTEMP\\", "Packing...");
        };
        // Counts the file calls of one uninterrupted pack; the assertion keeps the loop below from
        // passing with only a few kill points.
        const long calls = qv::test::callsOf(dirs, pack);
        ASSERT_GT(calls, 20);
        // An uninterrupted pack followed by a start must already give the catalogue exactly as
        // before.
        qv::test::nextStart();
        ASSERT_EQ(state(), before);
        // Kills at calls 1, 4, 7 and so on up to the count, so one call in three is tried, as the
        // test's name says.
        for (long n = 1; n <= calls; n += 3) {
            // The unit connection is closed before the files are put back from the copy, and each
            // run is killed at call n of a fresh pack.
            qv::db::closeUnitConnection();
            fixture.restore();
            ASSERT_TRUE(qv::test::runKilledAt(dirs, n, pack)) << n;
            // The start that follows the kill is what must put the tables right; the checks below
            // run after it has closed again.
            main = world.start();
            ASSERT_TRUE(main->StartupSucceeded()) << ui.texts().join(" | ").toStdString();
            main.reset();
            EXPECT_EQ(state(), before) << table.toStdString() << ", killed at call " << n;
            EXPECT_EQ(qv::test::leftovers(dirs), QStringList())
                << table.toStdString() << ", killed at call " << n;
            EXPECT_EQ(qv::test::damagedTables(dirs), QStringList()) << n;
        }
    }
}

// Packing every group through the window from beneath the engine: a full disk or a failing
// medium at each file call (each every-th), or a kill there. After the next start every table
// is whole under its own name, nothing is left over, each table is as before or packed (the
// records the same), and a failure was reported exactly when the command did not end whole.
TEST_F(PackTables, EachCallFailingOrKilledLeavesEveryTableWhole_every9) {
    const QString albumsDir = "P:\\ALBUMS\\";
    const QString albumsNative = QFileInfo(world.programNative).path() + "/ALBUMS";
    QDir().mkpath(albumsNative);
    for (int number = 1; number <= 3; ++number)
        world.append(world.table(FotoInfoTableName),
                     {{"Album ID", "AAAAAABA"},
                      {"Picture Number", number},
                      {"Position", number},
                      {"Caption", QString("image %1").arg(number)}});
    addAlbum("AAAAAABA", "FIRST", true);
    addAlbum("AAAAAACA", "AWAY", true, albumsDir);
    qv::test::Beneath b;
    b.folders = {world.programNative, albumsNative};
    qv::db::closeUnitConnection();
    const qv::test::DirectoryCopy fixture(b.folders);
    // Each run closes the unit connection and then puts both folders back from the copy taken
    // above.
    b.restore = [&] {
        qv::db::closeUnitConnection();
        fixture.restore();
    };
    // Packing keeps every record: the catalogue is the same before and after, file by file.
    b.state = [&] { return qv::test::catalogueState(b.folders, qv::win::toDrivePath); };
    b.command = [&] {
        ui.clear();
        main->ShowStatus(QString());
        // The form is held by a QPointer because it may close and delete itself during the pack;
        // after up to three rounds of events, delete form.data() removes whatever is left, and
        // does nothing once the pointer has gone null.
        QPointer<TPackForm> form = new TPackForm;
        InitPackTables(form);
        if (form->PackWindowReady()) {
            // The main-information group is off when the window opens and the album group is on,
            // so this click packs both.
            form->MainButn->click();
            form->PackButn->click();
        }
        for (int i = 0; i < 3 && form; ++i)
            QCoreApplication::processEvents();
        delete form.data();
    };
    // The texts of the message requests form the failure list that the driver compares with
    // whether the command ended whole.
    b.failures = [&] {
        QStringList failures;
        for (const qv::ui::MessageRequest& m : ui.messages())
            failures << m.text;
        return failures;
    };
    // Faults and kills are tried at one file call in nine, as the test's name says.
    b.every = 9;
    b.keepsRecords = true;
    qv::test::expectWholeFromBeneath("pack", b);
    qv::db::closeUnitConnection();
}

// A store failure at each step of packing every group, over a catalogue with an album table in
// the program directory and one elsewhere: each run shows at most one message, and every table
// keeps all its records under its own name; what a run left (an old table whose removal failed)
// goes at the next start, after which the catalogue is exactly as before.
TEST_F(PackTables, AStoreFailureAtAnyStepKeepsEveryTableWhole) {
    const QString albumsDir = "P:\\ALBUMS\\";
    const QString albumsNative = QFileInfo(world.programNative).path() + "/ALBUMS";
    QDir().mkpath(albumsNative);
    // These catalogue tables are made here so that the two packed groups cover them as well as the
    // tables made in SetUp.
    for (const QString& name :
         {CatalogTableName, CAlbumTableName, CCategorTableName, CFotoInfTableName,
          CImgTypeTableName, CCopyTableName, ImgSetNmTableName, ImgSetsTableName})
        qv::db::createTable(world.table(name), FindCatalogTable(name)->definition);
    for (int number = 1; number <= 3; ++number) {
        world.append(world.table(FotoInfoTableName),
                     {{"Album ID", "AAAAAABA"},
                      {"Picture Number", number},
                      {"Position", number},
                      {"Caption", QString("image %1").arg(number)}});
        world.append(world.table(CategoryTableName),
                     {{"Album ID", "AAAAAABA"}, {"Picture Number", number}, {"Category", "TREES"}});
        world.append(world.table(ImgSetsTableName),
                     {{"Image Set Number", 1}, {"Album ID", "AAAAAABA"}, {"Image Number", number}});
    }
    world.append(world.table(LkCatsTableName), {{"Category", "TREES"}});
    world.append(world.table(ImgSetNmTableName),
                 {{"Image Set Name", "SET"}, {"Image Set Number", 1}});
    world.append(world.table(CatalogTableName),
                 {{"Catalogue Name", "SAVED"}, {"Catalogue Number", 1}});
    addAlbum("AAAAAABA", "FIRST", true);
    addAlbum("AAAAAACA", "AWAY", true, albumsDir);

    const QStringList dirs = {world.programNative, albumsNative};
    const auto state = [&] {
        return qv::test::catalogueState(
            dirs, [](const QString& file) { return qv::win::toDrivePath(file); });
    };
    const qv::test::CatalogueState before = state();
    qv::db::closeUnitConnection();
    const qv::test::DirectoryCopy fixture(dirs);

    // MainButn and SetsButn each switch on a group that starts off; with albums on by default, all
    // three groups are packed.
    const auto command = [&] {
        ui.clear();
        main->ShowStatus(QString());
        QPointer<TPackForm> form = new TPackForm;
        InitPackTables(form);
        if (form->PackWindowReady()) {
            form->MainButn->click();
            form->SetsButn->click();
            form->PackButn->click();
        }
        for (int i = 0; i < 3 && form; ++i)
            QCoreApplication::processEvents();
        delete form.data();
    };
    const int steps = qv::test::forEachFault(command, [&](int step) {
        // A run either shows exactly one message or none, and in that case it must have finished
        // with "Packing Complete.".
        EXPECT_TRUE(ui.messages().size() == 1 ||
                    (ui.messages().isEmpty() && main->StatusText() == "Packing Complete."))
            << "step " << step << ": " << ui.texts().join(" | ").toStdString();
        // What a failing run leaves must be gone after the next start, which leaves the catalogue
        // exactly as before; the copy is then put back for the next step.
        qv::test::nextStart();
        EXPECT_EQ(state(), before) << "step " << step;
        EXPECT_EQ(qv::test::leftovers(dirs), QStringList()) << "step " << step;
        fixture.restore();
    });
    // More than fifty fault steps, so the loop is known to have reached deep into the pack.
    EXPECT_GT(steps, 50);
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
    EXPECT_EQ(main->StatusText(), "Packing Complete.");
}

TEST_F(PackTables, TheWindowPacksTheChosenGroupsInOrder) {
    addAlbum("AAAAAABA", "FIRST", true);
    addAlbum("AAAAAACA", "NEVER MADE", false);
    addAlbum("AAAAAADA", "THIRD", true);
    TPackForm form;
    InitPackTables(&form);
    ASSERT_TRUE(form.PackWindowReady());

    // With no group chosen nothing is copied, the progress panel is never shown and the status
    // stays empty.
    EXPECT_TRUE(packWith(form, false, false, false).isEmpty());
    EXPECT_FALSE(form.Panel1->isVisible());
    EXPECT_TRUE(main->StatusText().isEmpty());

    // The main-information tables come first, then the albums in list order; NEVER MADE is skipped
    // because its table was never created.
    EXPECT_EQ(packWith(form, true, false, true),
              (QStringList{"Packing the Image Information table...",
                           "Packing the Category table...", "Packing the Category Lookup table...",
                           "Packing the Copyright Lookup table...",
                           "Packing the Volume Labels table...", "Packing the IMAGE POOL table...",
                           "Packing the FIRST table...", "Packing the THIRD table..."}));
    EXPECT_EQ(main->StatusText(), "Packing Complete.");
    EXPECT_TRUE(form.Panel1->isHidden());
    EXPECT_TRUE(form.LkATable->isOpen());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(PackTables, SelectedPacksTheAlbumCurrentInTheList) {
    addAlbum("AAAAAABA", "FIRST", true);
    addAlbum("AAAAAADA", "THIRD", true);
    TPackForm form;
    InitPackTables(&form);
    // Putting the album list on THIRD before the pack makes it the current album for the
    // selected-only choice.
    ASSERT_TRUE(form.LkATable->findKey({"AAAAAADA"}));
    EXPECT_EQ(packWith(form, false, false, true, true), QStringList{"Packing the THIRD table..."});
    EXPECT_TRUE(form.AllButn->isChecked() == false && form.SelectButn->isChecked());
}

TEST_F(PackTables, AFailureClosesTheWindowWithoutLeavingTheProgressPanel) {
    addAlbum("AAAAAABA", "FIRST", true);
    // Made on the heap and watched through a QPointer, because the failure closes the window,
    // which may delete it.
    auto* form = new TPackForm;
    InitPackTables(form);
    form->show();
    QCoreApplication::processEvents();
    // The open cursor keeps the album's table in use, so its pack fails with the in-use message.
    qv::db::Cursor holder(Dir + "AAAAAABA.DB");
    QPointer<TPackForm> watch(form);
    packWith(*form, false, false, true);
    EXPECT_EQ(ui.texts(), QStringList{"The table is in use. Cannot pack AAAAAABA.DB."});
    if (watch) {
        EXPECT_TRUE(watch->Panel1->isHidden());
    }
    // Up to five rounds of events let the window finish closing; the final delete removes it only
    // if it still exists.
    for (int i = 0; i < 5 && watch; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(watch.isNull() || !watch->isVisible());
    delete watch.data();
}

TEST_F(PackTables, TheMainWindowsCommandOpensTheWindow) {
    main->show();
    main->PackTables1->trigger();
    auto* form = qobject_cast<TPackForm*>(main->workingWindow());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(main->StatusText(), "Packing Tables Options");
    // The window opens with albums chosen and all of them selected, and with the other two groups
    // off.
    EXPECT_TRUE(form->ATButn->isChecked() && form->AllButn->isChecked());
    EXPECT_FALSE(form->MainButn->isChecked() || form->SetsButn->isChecked());
    // The album list is enabled at the start although "All" is chosen.
    EXPECT_TRUE(form->DBGrid1->isEnabled());
    EXPECT_TRUE(main->closeWorkingWindow());
}

// The album options: each click and the state of the radio buttons and the album list after it.
TEST_F(PackTables, TheAlbumOptionsSwitchTheListAndTheRadioButtons) {
    TPackForm form;
    InitPackTables(&form);
    struct Step {
        const char* click;
        bool all, selected, listEnabled, groupEnabled;
    };
    // Each step is the click made and the state expected after it: after "albums off", for
    // example, All stays checked but the group, both radio buttons and the list are disabled.
    const Step steps[] = {
        {"selected", false, true, true, true},     {"all", true, false, false, true},
        {"albums off", true, false, false, false}, {"albums on", true, false, false, true},
        {"selected", false, true, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.click);
        const QString click = s.click;
        if (click == "selected")
            form.SelectButn->click();
        else if (click == "all")
            form.AllButn->click();
        else
            form.ATButn->click();
        EXPECT_EQ(form.AllButn->isChecked(), s.all);
        EXPECT_EQ(form.SelectButn->isChecked(), s.selected);
        // The list is enabled only when "Selected" is chosen and the group is enabled.
        EXPECT_EQ(form.DBGrid1->isEnabled(), s.listEnabled && s.groupEnabled);
        EXPECT_EQ(form.GroupBox2->isEnabled(), s.groupEnabled);
        EXPECT_EQ(form.AllButn->isEnabled() && form.SelectButn->isEnabled(), s.groupEnabled);
    }
}

TEST_F(PackTables, AnAlbumListThatWillNotOpenClosesTheWindow) {
    // With the album lookup table gone, the window cannot open its album list and reports it.
    qv::db::deleteTable(world.table(LkAlbumTableName));
    TPackForm form;
    InitPackTables(&form);
    EXPECT_FALSE(form.PackWindowReady());
    EXPECT_EQ(ui.texts(), QStringList{"Cannot initialise the data table."});
}

} // namespace
