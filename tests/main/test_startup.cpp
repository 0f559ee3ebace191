// Start-up, the first show and the close of the main window.
#include "support_programdir.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/openingform.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/ui/cursor.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/settings.h"
#include "support/tabledamage.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using qv::test::ProgramWorld;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

// The splash window is gone and the hourglass restored once start-up has ended.
void expectStartupEnded() {
    // Every top-level widget is checked, so a splash window that is still alive fails the test
    // even when hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TOpeningForm*>(w), nullptr);
    EXPECT_FALSE(qv::ui::hourglassShown());
}

// Shows the window and lets the queued work of its first show run.
void showAndSettle(TMainForm& form) {
    // show() queues the first-show work. Five passes of the event loop let that work, and any work
    // it posts in turn, run before the test checks the window.
    form.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Seeds a sample album that sits on a setup drive, three of its images and one image of another
// album. The first start is expected to move the references among these to the program directory.
void addSampleAlbum(const ProgramWorld& world) {
    world.append(world.table(LkAlbumTableName), {{"Album ID", SampleAlbumId},
                                                 {"Album", "DEMO ALBUM"},
                                                 {"Location", "X:\\SETUP\\"},
                                                 {"Table Name", SampleAlbumId},
                                                 {"Table Created", true},
                                                 {"Volume Label", "SETUPDISK"}});
    struct Image {
        int number;
        bool reference;
        QString file;
    };
    // Images 1 and 3 are references, so the start relocates them. Image 2 is not a reference, so
    // its path and label are expected to stay. Image 3 has a bare file name, which still ends up
    // as P:\QUORV\IMAGES\LAKE.TIF.
    for (const Image& image :
         {Image{1, true, "X:\\SETUP\\IMAGES\\HARBOUR.JPG"},
          Image{2, false, "X:\\SETUP\\IMAGES\\EMBEDDED.BMP"}, Image{3, true, "LAKE.TIF"}})
        world.append(world.table(FotoInfoTableName), {{"Album ID", SampleAlbumId},
                                                      {"Picture Number", image.number},
                                                      {"Position", image.number},
                                                      {"Image Reference", image.reference},
                                                      {"Reference Volume Label", "SETUPDISK"},
                                                      {"Actual File Name", image.file}});
    // An image of another album that follows the sample album's in key order.
    world.append(world.table(FotoInfoTableName), {{"Album ID", "AAAAAACA"},
                                                  {"Picture Number", 1},
                                                  {"Image Reference", true},
                                                  {"Reference Volume Label", "OTHER"},
                                                  {"Actual File Name", "D:\\OTHER.JPG"}});
}

} // namespace

TEST(Startup, FirstStartPreparesTheCatalogue) {
    ProgramWorld world;
    addSampleAlbum(world);
    qv::ui::ScriptedUi ui;
    // Metric 0 and AlwaysPrompt 1 are the opposite of the defaults, so the checks below can only
    // pass if the settings were read.
    qv::win::writeSetting("Main", "Metric", "0");
    qv::win::writeSetting("Main", "AlwaysPrompt", "1");

    auto form = world.start();

    EXPECT_TRUE(form->StartupSucceeded());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
    expectStartupEnded();
    EXPECT_EQ(form->ProgramDir(), world.programDir());
    // After the start the database alias points at the program directory.
    EXPECT_EQ(qv::db::Session::instance().aliasDirectory("QUORVELLA"), world.programDir());

    // The image pool's picture table and album row.
    EXPECT_TRUE(QFileInfo(world.programNative + "/AAAAAAAA.DB").isFile());
    // The image pool's album row is written in full, with the program directory as its location
    // and PROGDISK as its volume label.
    const QVariantMap pool = world.record(world.table(LkAlbumTableName), {ImagePoolAlbumId});
    EXPECT_EQ(pool.value("Album").toString(), "IMAGE POOL");
    EXPECT_EQ(pool.value("Location").toString(), world.programDir());
    EXPECT_EQ(pool.value("Table Name").toString(), ImagePoolAlbumId);
    EXPECT_EQ(pool.value("Table Created"), QVariant(true));
    EXPECT_EQ(pool.value("Volume Label").toString(), "PROGDISK");

    // The sample album now points at the installed copy of its images.
    const QVariantMap sample = world.record(world.table(LkAlbumTableName), {SampleAlbumId});
    EXPECT_EQ(sample.value("Album").toString(), "DEMO ALBUM");
    EXPECT_EQ(sample.value("Location").toString(), world.programDir());
    EXPECT_EQ(sample.value("Volume Label").toString(), "PROGDISK");
    struct Expected {
        QString album;
        int number;
        QString file, label;
    };
    // References 1 and 3 move under the program directory's IMAGES folder and take the PROGDISK
    // label. Non-reference 2 and the other album's image keep their original path and label.
    const Expected expected[] = {
        {SampleAlbumId, 1, "P:\\QUORV\\IMAGES\\HARBOUR.JPG", "PROGDISK"},
        {SampleAlbumId, 2, "X:\\SETUP\\IMAGES\\EMBEDDED.BMP", "SETUPDISK"},
        {SampleAlbumId, 3, "P:\\QUORV\\IMAGES\\LAKE.TIF", "PROGDISK"},
        {"AAAAAACA", 1, "D:\\OTHER.JPG", "OTHER"},
    };
    for (const Expected& e : expected) {
        const QVariantMap image = world.record(world.table(FotoInfoTableName), {e.album, e.number});
        EXPECT_EQ(image.value("Actual File Name").toString(), e.file) << e.number;
        EXPECT_EQ(image.value("Reference Volume Label").toString(), e.label) << e.number;
    }

    // The work directory lies on the Windows drive, not on the program's.
    EXPECT_EQ(form->WorkDir(), "C:\\QVTEMP\\");
    EXPECT_TRUE(QFileInfo(world.workNative).isDir());
    EXPECT_EQ(form->HelpFile(), "P:\\QUORV\\QUORV.HLP");

    // The options come from the settings.
    EXPECT_FALSE(form->Metric());
    EXPECT_TRUE(form->AlwaysPrompt());
    EXPECT_FALSE(form->Metric1->isChecked());
    EXPECT_TRUE(form->Imperial1->isChecked());
    EXPECT_TRUE(form->AlwaysPrompt1->isChecked());
    EXPECT_FALSE(form->DontPromptifFixedDrive1->isChecked());
    // A first start has no remembered album or position and no current album table.
    EXPECT_TRUE(form->RememberedContext().AlbumID.isEmpty());
    EXPECT_EQ(form->RememberedContext().Position, 0);
    EXPECT_TRUE(form->CurrentAlbumTable.isEmpty());
}

// With no settings written, the defaults are metric units and no prompting, and the menu check
// marks follow both.
TEST(Startup, OptionDefaultsAreMetricWithoutPrompting) {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    auto form = world.start();
    ASSERT_TRUE(form->StartupSucceeded());
    EXPECT_TRUE(form->Metric());
    EXPECT_FALSE(form->AlwaysPrompt());
    EXPECT_TRUE(form->Metric1->isChecked());
    EXPECT_FALSE(form->Imperial1->isChecked());
    EXPECT_FALSE(form->AlwaysPrompt1->isChecked());
    EXPECT_TRUE(form->DontPromptifFixedDrive1->isChecked());
}

TEST(Startup, LaterStartsCorrectTheImagePoolRowAndLeaveTheSampleAlbum) {
    ProgramWorld world;
    addSampleAlbum(world);
    qv::ui::ScriptedUi ui;
    {
        auto first = world.start();
        ASSERT_TRUE(first->StartupSucceeded());
    }

    // The user renames the sample album; the image pool row has gone stale.
    {
        // The rows are edited through a cursor so that the second start meets a stale image pool
        // row and a sample album changed by the user.
        qv::db::Cursor albums(world.table(LkAlbumTableName));
        ASSERT_TRUE(albums.findKey({SampleAlbumId}));
        albums.edit();
        albums.setValue("Album", "MY HOLIDAY");
        albums.setValue("Location", "Q:\\PICS\\");
        albums.post();
        ASSERT_TRUE(albums.findKey({ImagePoolAlbumId}));
        albums.edit();
        albums.setValue("Album", "POOL");
        albums.setValue("Location", "Q:\\OLD\\");
        albums.setValue("Table Name", "XXXXXXXX");
        albums.setValue("Volume Label", "KEEPME");
        albums.setValue("Table Created", false);
        albums.post();
    }
    // The alias is pointed elsewhere so the test can show that the start points it back at the
    // program directory.
    qv::db::Session::instance().addAlias("QUORVELLA", "Q:\\ELSEWHERE\\");

    auto second = world.start();
    ASSERT_TRUE(second->StartupSucceeded());
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(qv::db::Session::instance().aliasDirectory("QUORVELLA"), world.programDir());
    // The second start restores the pool row's name, location and table name, but keeps its volume
    // label and Table Created flag. The sample album keeps the user's edits, so its relocation is
    // not repeated.
    const QVariantMap pool = world.record(world.table(LkAlbumTableName), {ImagePoolAlbumId});
    EXPECT_EQ(pool.value("Album").toString(), "IMAGE POOL");
    EXPECT_EQ(pool.value("Location").toString(), world.programDir());
    EXPECT_EQ(pool.value("Table Name").toString(), ImagePoolAlbumId);
    EXPECT_EQ(pool.value("Volume Label").toString(), "KEEPME");
    EXPECT_EQ(pool.value("Table Created"), QVariant(false));
    const QVariantMap sample = world.record(world.table(LkAlbumTableName), {SampleAlbumId});
    EXPECT_EQ(sample.value("Album").toString(), "MY HOLIDAY");
    EXPECT_EQ(sample.value("Location").toString(), "Q:\\PICS\\");
}

TEST(Startup, ExistingImagePoolTableIsKept) {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    // The pool's picture table already exists and holds a row. That row, keyed 7 and IMAGE, must
    // still be there after the start.
    qv::db::createTable(world.table("AAAAAAAA.DB"), AlbumPictureTableLayout().definition);
    world.append(world.table("AAAAAAAA.DB"),
                 {{"Picture Number", 7}, {"Picture Type", "IMAGE"}, {"Picture", QByteArray("x")}});
    auto form = world.start();
    ASSERT_TRUE(form->StartupSucceeded());
    EXPECT_FALSE(world.record(world.table("AAAAAAAA.DB"), {7, "IMAGE"}).isEmpty());
}

TEST(Startup, AnOlderMediaRegisterTakesAnyNumberOfDisksWithoutAMediaLabel) {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    // The register as installations before this start made it: blank media labels could not
    // repeat.
    qv::db::TableDef older = FindCatalogTable(VolLabelTableName)->definition;
    for (qv::db::IndexDef& index : older.indexes)
        index.unique = index.unique || index.name == QStringLiteral("MediaIndex");
    qv::db::createTable(world.table(VolLabelTableName), older);
    world.append(world.table(VolLabelTableName), {{"Volume Label", "DISK1"}});

    auto form = world.start();
    ASSERT_TRUE(form->StartupSucceeded());
    EXPECT_TRUE(ui.messages().isEmpty());
    ASSERT_NO_THROW(world.append(world.table(VolLabelTableName), {{"Volume Label", "DISK2"}}));
    EXPECT_FALSE(world.record(world.table(VolLabelTableName), {"DISK1"}).isEmpty());
    EXPECT_FALSE(world.record(world.table(VolLabelTableName), {"DISK2"}).isEmpty());
}

TEST(Startup, FailuresReportAndCloseAtFirstShowWithoutCleaningUp) {
    // Each case spoils one part of the world and then starts. The checks are: start-up fails with
    // the given error, the window closes at its first show without saving placement or deleting
    // work files, and the first-start marker exists only when firstStartMarker says so.
    struct Case {
        const char* name;
        std::function<void(ProgramWorld&)> spoil;
        QString text;
        QList<MsgResult> answers;
        bool firstStartMarker;
    };
    // A directory at the image pool table's path blocks its creation. The scripted No is consumed
    // by a message shown before the final error.
    const QList<Case> cases = {
        {"image pool table cannot be made",
         [](ProgramWorld& w) { QDir().mkpath(w.programNative + "/AAAAAAAA.DB/x"); },
         "Cannot create IMAGE POOL.",
         {MsgResult::No},
         false},
        {"album table missing",
         [](ProgramWorld& w) { qv::db::deleteTable(w.table(LkAlbumTableName)); },
         "Cannot set IMAGE POOL information.",
         {},
         false},
        {"album table's definition damaged",
         [](ProgramWorld& w) {
             // The assertion needs damageTable to return an empty string. The update breaks the
             // field list of the album table's primary index.
             ASSERT_EQ(qv::test::damageTable(
                           w.programNative + "/" + LkAlbumTableName,
                           "UPDATE qv_indexes SET fields = 'Nope' WHERE is_primary = 1"),
                       "");
         },
         "Cannot set IMAGE POOL information.",
         {},
         false},
        {"image table missing on the first start",
         [](ProgramWorld& w) { qv::db::deleteTable(w.table(FotoInfoTableName)); },
         "Cannot initialise the table FOTOINFO.DB.",
         {},
         false},
        {"work directory cannot be made",
         [](ProgramWorld& w) { ProgramWorld::touch(w.workNative); },
         "Cannot create a QVTEMP directory.",
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramWorld world;
        c.spoil(world);
        // A left-over work file that a clean-up would delete.
        const QString leftOver = world.drives.path("drive-C/QVTEMP/~~__rft.bmp");
        // When the spoil has made the work path a file, no left-over can be put inside it. For the
        // same reason the left-over check further down is skipped.
        if (!QFileInfo(world.workNative).isFile())
            ProgramWorld::touch(leftOver);
        qv::ui::ScriptedUi ui;
        for (MsgResult answer : c.answers)
            ui.answer(answer);
        // The failure is reported while the splash window still shows.
        bool splashShown = false;
        // Messages beyond the scripted answers reach this handler. It answers Ok and records
        // whether a visible splash window existed at that moment.
        ui.answerWith([&](const qv::ui::MessageRequest&) {
            for (QWidget* w : QApplication::topLevelWidgets())
                splashShown |= qobject_cast<TOpeningForm*>(w) && w->isVisible();
            return MsgResult::Ok;
        });

        auto form = world.start();
        EXPECT_FALSE(form->StartupSucceeded());
        expectStartupEnded();
        ASSERT_FALSE(ui.messages().isEmpty());
        const qv::ui::MessageRequest& last = ui.messages().last();
        EXPECT_EQ(last.text, c.text);
        EXPECT_EQ(last.kind, MsgKind::Error);
        EXPECT_EQ(last.buttons, qv::ui::OkOnly);
        EXPECT_TRUE(last.beep);
        // Every message was answered by the script or the handler.
        EXPECT_EQ(ui.unscripted(), 0);
        EXPECT_TRUE(splashShown);

        // The move gives the window a placement that a save on close would write. The absent
        // WindowState and Top settings show that nothing was written.
        form->move(40, 50);
        showAndSettle(*form);
        EXPECT_FALSE(form->isVisible()) << "closes at its first show";
        EXPECT_FALSE(qv::win::hasSetting("Main", "WindowState"));
        EXPECT_FALSE(qv::win::hasSetting("Main", "Top"));
        if (!QFileInfo(world.workNative).isFile()) {
            EXPECT_TRUE(QFileInfo::exists(leftOver));
        }
        EXPECT_EQ(QFileInfo::exists(world.programNative + "/" + FirstStartMarkerName),
                  c.firstStartMarker);
    }
}

TEST(Startup, WorkFilesAreDeletedAtStartAndAtClose) {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    const QString work = world.workNative;
    QDir().mkpath(work);
    // The same album layout is reused for the three work tables.
    const auto layout = FindCatalogTable(QAlbumTableName)->definition;
    auto makeWorkFiles = [&] {
        qv::db::createTable("C:\\QVTEMP\\ANSWER.DB", layout);
        qv::db::createTable("C:\\QVTEMP\\QRYFOTO.DB", layout);
        qv::db::createTable("C:\\QVTEMP\\QALBUM.DB", layout);
        ProgramWorld::touch(work + "/~~__rft.jpg");
        ProgramWorld::touch(work + "/mlt3.tif");
        ProgramWorld::touch(work + "/ERRORS.TXT");
    };
    // File names come back sorted, so the comparison does not depend on directory order.
    auto leftOver = [&] { return QDir(work).entryList(QDir::Files, QDir::Name); };
    makeWorkFiles();
    auto form = world.start();
    ASSERT_TRUE(form->StartupSucceeded());
    // Start-up deleted every work file except QALBUM.DB.
    EXPECT_EQ(leftOver(), QStringList{"QALBUM.DB"});

    makeWorkFiles();
    showAndSettle(*form);
    ASSERT_TRUE(form->close());
    // Closing the window deleted the same set again, leaving only QALBUM.DB.
    EXPECT_EQ(leftOver(), QStringList{"QALBUM.DB"});
}

TEST(Placement, NormalWindowRoundTrip) {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    qv::win::writeSetting("Main", "WindowState", "0");
    {
        auto form = world.start();
        showAndSettle(*form);
        // On a desktop the window manager places the window once it maps it: a move before
        // that is overridden.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_FALSE(form->isMaximized());
        // Only WindowState 0 is set, so the window opens at the default 500 by 500.
        EXPECT_EQ(form->size(), QSize(500, 500)); // the defaults
        form->move(30, 40);
        form->resize(620, 410);
        // The position is polled for up to five seconds while the window manager applies the move.
        EXPECT_TRUE(QTest::qWaitFor([&form] { return form->pos() == QPoint(30, 40); }, 5000));
        ASSERT_TRUE(form->close());
    }
    // Closing a normal window writes its state as 0 along with its position and size.
    EXPECT_EQ(qv::win::readSetting("Main", "WindowState"), "0");
    EXPECT_EQ(qv::win::readSetting("Main", "Left"), "30");
    EXPECT_EQ(qv::win::readSetting("Main", "Top"), "40");
    EXPECT_EQ(qv::win::readSetting("Main", "Width"), "620");
    EXPECT_EQ(qv::win::readSetting("Main", "Height"), "410");

    auto again = world.start();
    showAndSettle(*again);
    EXPECT_EQ(again->pos(), QPoint(30, 40));
    EXPECT_EQ(again->size(), QSize(620, 410));
    EXPECT_FALSE(again->isMaximized());
}

// Closing while maximised writes state 2 and leaves the stored normal geometry as it was.
TEST(Placement, MaximisedCloseWritesOnlyTheState) {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    qv::win::writeSetting("Main", "WindowState", "0");
    qv::win::writeSetting("Main", "Left", "11");
    qv::win::writeSetting("Main", "Top", "12");
    qv::win::writeSetting("Main", "Width", "413");
    qv::win::writeSetting("Main", "Height", "314");
    auto form = world.start();
    showAndSettle(*form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_EQ(form->size(), QSize(413, 314));
    // On a desktop the window manager maximises the window a moment later.
    form->showMaximized();
    // A width above the stored 413 is taken as the sign that the maximise has taken effect.
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form->width() > 413; }, 5000));
    ASSERT_TRUE(form->close());
    EXPECT_EQ(qv::win::readSetting("Main", "WindowState"), "2");
    EXPECT_EQ(qv::win::readSetting("Main", "Left"), "11");
    EXPECT_EQ(qv::win::readSetting("Main", "Top"), "12");
    EXPECT_EQ(qv::win::readSetting("Main", "Width"), "413");
    EXPECT_EQ(qv::win::readSetting("Main", "Height"), "314");
}

// With no placement settings the window opens maximised.
TEST(Placement, MaximisedByDefault) {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    auto form = world.start();
    showAndSettle(*form);
    EXPECT_TRUE(form->isMaximized());
}

// Every user of an installation opens CONFIG.DB with the password its installer chose: the
// installation's key file, whatever a user's own settings hold.
TEST(Startup, RegistersThePasswordOfTheInstallationsKeyFile) {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    // The user's own password differs from the one in the key file, so only the key file can open
    // the table.
    qv::win::writeSetting("Database", "ConfigPassword", "a user's own");
    qv::db::TableDef config = FindCatalogTable(ConfigTableName)->definition;
    config.password = "chosen at install";
    qv::db::createTable(world.table(ConfigTableName), config);
    qv::test::DriveSandbox::writeFile(world.programNative + "/" + ConfigKeyFileName,
                                      ConfigKeyFileBytes("chosen at install"));
    // Before the start no matching password is registered, so opening the protected table throws.
    EXPECT_THROW(qv::db::Cursor(world.table(ConfigTableName)), qv::db::DbError);

    auto form = world.start();
    ASSERT_TRUE(form->StartupSucceeded()) << ui.texts().join(" | ").toStdString();
    // After the start the table opens through the alias, with the key file's password registered.
    EXPECT_NO_THROW(qv::db::Cursor(":QUORVELLA:" + ConfigTableName));
}

TEST(Startup, AKeyFileThatCannotBeReadStopsTheStart) {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    // A directory at the key file's path makes the file unreadable. The start fails with one
    // message that names the full path.
    QDir().mkpath(world.programNative + "/" + ConfigKeyFileName);
    auto form = world.start();
    EXPECT_FALSE(form->StartupSucceeded());
    EXPECT_EQ(ui.texts(), QStringList{"Cannot read P:\\QUORV\\CONFIG.KEY."});
}
