// Image sets in the main program: loading a saved set as the sub-set tables, the sub-set
// window's Open, Save and Delete commands, and the main window's Image Sets command.
#include "support_catalogue.h"
#include "support_dialogs.h"

#include "core/catalogtables.h"
#include "main/imageset.h"
#include "main/imagesetcalls.h"
#include "main/mainform.h"
#include "main/resultform.h"
#include "main/showform.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"
#include "platform/win/settings.h"
#include "support/unitfaults.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using qv::test::CatalogueWorld;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

const QString Beach = QStringLiteral("AAAAAABB");
const QString Alps = QStringLiteral("AAAAAABC");
const QString Gone = QStringLiteral("AAAAAAGO"); // an album that no longer exists

void settle() {
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Puts a picker in the library's place for the life of the object: it answers with the
// number, or cancels when there is none, and counts its calls.
class ScriptedPicker {
public:
    explicit ScriptedPicker(std::optional<int> number) : number_(number) {
        previous_ = setPickImageSetCaller([this](int& n) {
            ++calls;
            if (!number_)
                return false;
            n = *number_;
            return true;
        });
    }
    ~ScriptedPicker() { setPickImageSetCaller(previous_); }
    int calls = 0;

private:
    std::optional<int> number_;
    PickImageSetCaller previous_;
};

struct ImageSetsTest : ::testing::Test {
    CatalogueWorld cat;
    qv::ui::ScriptedUi ui;

    void SetUp() override {
        qv::win::writeSetting("Main", "WindowState", "0");
        cat.addAlbum(Beach, "Beach");
        cat.addAlbum(Alps, "Alps");
        for (int n = 1; n <= 3; ++n)
            cat.addImage(Beach, n, n, {{"Caption", QStringLiteral("beach %1").arg(n)}});
        cat.addImage(Alps, 1, 1, {{"Caption", "peak"}});
        cat.addImage(Alps, 2, 2, {{"Caption", "valley"}});
        // Set 1: two beach images and a peak. Set 2: none. Set 3: a beach image, an image the
        // album no longer has, and an image of an album that is gone. Set 4: one valley image.
        addMember(1, Beach, 1);
        addMember(1, Beach, 3);
        addMember(1, Alps, 1);
        addMember(3, Beach, 2);
        addMember(3, Alps, 9);
        addMember(3, Gone, 1);
        addMember(4, Alps, 2);
        for (int set = 1; set <= 4; ++set)
            cat.world.append(
                cat.table(ImgSetNmTableName),
                {{"Image Set Name", QStringLiteral("Set %1").arg(set)}, {"Image Set Number", set}});
        cat.start();
        ASSERT_TRUE(cat.form->StartupSucceeded());
        cat.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cat.form.get()));
    }

    void addMember(int set, const QString& album, int picture) {
        cat.world.append(
            cat.table(ImgSetsTableName),
            {{"Image Set Number", set}, {"Album ID", album}, {"Image Number", picture}});
    }

    QStringList members() const {
        QStringList rows;
        qv::db::Cursor c(cat.table(ImgSetsTableName));
        if (c.isEmpty())
            return rows;
        c.first();
        do {
            rows << c.value("Image Set Number").toString() + ":" + c.value("Album ID").toString() +
                        "/" + c.value("Image Number").toString();
        } while (c.next());
        return rows;
    }

    // Ways to make a load fail, each breaking one more table, in the order the load reaches
    // them backwards: the album table fails after the load has begun to rebuild.
    struct Breakage {
        const char* what;
        std::function<void()> breakIt;
        QString text;
    };
    QList<Breakage> breakages() {
        return {{"albums", [this] { qv::db::deleteTable(cat.table(LkAlbumTableName)); },
                 "Cannot open tables for result."},
                {"members", [this] { qv::db::deleteTable(cat.table(ImgSetsTableName)); },
                 "Cannot open tables for an Image Set."}};
    }

    // The sub-set window opened on an image set through the main window's command.
    TResultForm* openSet(int number) {
        ScriptedPicker picker(number);
        cat.form->ImageSets1->trigger();
        settle();
        return qobject_cast<TResultForm*>(cat.form->workingWindow());
    }

    // The album names and the "Album ID/Picture Number" keys the window shows, album by album.
    static QStringList shown(TResultForm* w) {
        QStringList result;
        if (w->Table1.isEmpty())
            return result;
        w->Table1.first();
        do {
            QStringList images;
            if (!w->Table2.isEmpty()) {
                w->Table2.first();
                do {
                    images << w->Table2.text("Picture Number");
                } while (w->Table2.next());
            }
            result << w->Table1.text("Album") + ":" + images.join(",");
        } while (w->Table1.next());
        w->Table1.first();
        return result;
    }
};

// ---------------------------------------------------------------------------------------------
// Loading a set

TEST_F(ImageSetsTest, LoadBuildsTheSubSetTablesFromTheSetsMembers) {
    struct Case {
        int set;
        QStringList answer; // ANSWER.DB: every member of the set, nothing of another set
        QStringList albums; // QRYALBUM.DB by name
        QStringList images; // QRYFOTO.DB
    } cases[] = {
        {1,
         {"AAAAAABB/1", "AAAAAABB/3", "AAAAAABC/1"},
         {"Alps", "Beach"},
         {"AAAAAABB/1", "AAAAAABB/3", "AAAAAABC/1"}},
        {2, {}, {}, {}},
        // The image the album lost adds no image row, yet its album is listed; the member of
        // the gone album is in neither table.
        {3, {"AAAAAABB/2", "AAAAAABC/9", "AAAAAAGO/1"}, {"Alps", "Beach"}, {"AAAAAABB/2"}},
        {99, {}, {}, {}},
    };
    for (const Case& c : cases) {
        QString albums = "stale";
        QString images = "stale";
        ASSERT_TRUE(LoadImageSetInto(cat.workDir(), c.set, albums, images)) << c.set;
        EXPECT_EQ(albums, cat.work("QRYALBUM.DB"));
        EXPECT_EQ(images, cat.work("QRYFOTO.DB"));
        EXPECT_EQ(CatalogueWorld::imageKeys(cat.work("ANSWER.DB")), c.answer) << c.set;
        EXPECT_EQ(CatalogueWorld::column(albums, "Album", "AlbumIndex"), c.albums) << c.set;
        EXPECT_EQ(CatalogueWorld::imageKeys(images), c.images) << c.set;
        const qv::db::TableDef answer = qv::db::tableDefinition(cat.work("ANSWER.DB"));
        ASSERT_NE(answer.primaryIndex(), nullptr);
        EXPECT_EQ(answer.primaryIndex()->name, "PrimaryIndex");
        EXPECT_EQ(answer.primaryIndex()->fieldList(), "Album ID;Picture Number");
    }
    // The image rows are whole records, never blank ones.
    QString albums, images;
    ASSERT_TRUE(LoadImageSetInto(cat.workDir(), 3, albums, images));
    EXPECT_EQ(CatalogueWorld::column(images, "Caption"), QStringList{"beach 2"});
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(ImageSetsTest, LoadFailuresReportTheirOwnTexts) {
    for (const Breakage& c : breakages()) {
        ui.clear();
        c.breakIt();
        QString albums = "before";
        QString images = "before";
        EXPECT_FALSE(LoadImageSetInto(cat.workDir(), 1, albums, images)) << c.what;
        ASSERT_EQ(ui.messages().size(), 1) << c.what;
        EXPECT_EQ(ui.messages()[0].text, c.text);
        EXPECT_EQ(ui.messages()[0].kind, MsgKind::Error);
        EXPECT_TRUE(ui.messages()[0].beep);
    }
}

TEST_F(ImageSetsTest, AnAnswerTableThatCannotBeMadeIsReported) {
    QString albums;
    QString images;
    // A work directory that does not exist cannot hold ANSWER.DB.
    EXPECT_FALSE(LoadImageSetInto("C:\\NOWHERE\\", 1, albums, images));
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Cannot create table variables.");
    EXPECT_TRUE(ui.messages()[0].beep);
}

// ---------------------------------------------------------------------------------------------
// The main window's Image Sets command

TEST_F(ImageSetsTest, ImageSetsCommandOpensTheSubSetWindowOnThePickedSet) {
    struct Case {
        const char* opener;
        int set;
        QStringList shown;
        std::function<void()> run;
    } cases[] = {
        {"menu", 1, {"Alps:1", "Beach:1,3"}, [&] { cat.form->ImageSets1->trigger(); }},
        {"pop-up", 4, {"Alps:2"}, [&] { cat.form->PopImageSets->trigger(); }},
        {"browser",
         1,
         {"Alps:1", "Beach:1,3"},
         [&] {
             cat.form->AlbumsImagesClick();
             settle();
             auto* browser = qobject_cast<TShowForm*>(cat.form->workingWindow());
             ASSERT_NE(browser, nullptr);
             ASSERT_TRUE(browser->item("ImageSets1")->isEnabled());
             browser->item("ImageSets1")->trigger();
         }},
    };
    for (const Case& c : cases) {
        ScriptedPicker picker(c.set);
        c.run();
        settle();
        auto* w = qobject_cast<TResultForm*>(cat.form->workingWindow());
        ASSERT_NE(w, nullptr) << c.opener;
        EXPECT_EQ(picker.calls, 1) << c.opener;
        EXPECT_EQ(cat.form->CurrentAlbumTable, cat.work("QRYALBUM.DB"));
        EXPECT_EQ(cat.form->CurrentImageTable, cat.work("QRYFOTO.DB"));
        EXPECT_EQ(shown(w), c.shown) << c.opener;
        EXPECT_FALSE(cat.form->panelShown()) << c.opener;
        w->Close1Click();
        settle();
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(ImageSetsTest, CancellingThePickerClosesTheWindowWithoutAMessage) {
    ScriptedPicker picker(std::nullopt);
    cat.form->ImageSets1->trigger();
    settle();
    settle();
    EXPECT_EQ(picker.calls, 1);
    EXPECT_EQ(cat.form->workingWindow(), nullptr);
    EXPECT_TRUE(cat.form->panelShown());
    EXPECT_TRUE(ui.messages().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Open Image Set in the sub-set window

TEST_F(ImageSetsTest, OpenImageSetReplacesTheSubSetAndCancelKeepsIt) {
    TResultForm* w = openSet(1);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->LoadImageSet1->isEnabled());
    {
        ScriptedPicker cancel(std::nullopt);
        w->LoadImageSet1->trigger();
        settle();
    }
    EXPECT_EQ(cat.form->workingWindow(), w);
    EXPECT_EQ(shown(w), (QStringList{"Alps:1", "Beach:1,3"}));
    EXPECT_EQ(cat.form->CurrentAlbumTable, cat.work("QRYALBUM.DB"));
    EXPECT_EQ(cat.form->CurrentImageTable, cat.work("QRYFOTO.DB"));

    {
        ScriptedPicker other(4);
        w->LoadImageSet1Click();
        settle();
    }
    EXPECT_EQ(cat.form->workingWindow(), w);
    EXPECT_EQ(shown(w), (QStringList{"Alps:2"}));
    EXPECT_FALSE(qv::db::tableExists(cat.work("PRVALBUM.DB")));
    EXPECT_TRUE(w->ViewImage1->isEnabled() ||
                TResultForm::PendingCommands().contains("ViewImage1"));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(ImageSetsTest, CancelKeepsTablesAndPathsThatAreNotTheWorkTables) {
    // A sub-set over tables of other names: Cancel leaves both names untouched.
    TResultForm* w = openSet(1);
    ASSERT_NE(w, nullptr);
    w->Close1Click();
    settle();
    qv::db::copyTable(cat.work("QRYALBUM.DB"), cat.work("KEPTALB.DB"));
    qv::db::copyTable(cat.work("QRYFOTO.DB"), cat.work("KEPTFOTO.DB"));
    cat.form->CurrentAlbumTable = cat.work("KEPTALB.DB");
    cat.form->CurrentImageTable = cat.work("KEPTFOTO.DB");
    cat.form->OpenSubSet({}, {}, 0);
    settle();
    w = qobject_cast<TResultForm*>(cat.form->workingWindow());
    ASSERT_NE(w, nullptr);
    ScriptedPicker cancel(std::nullopt);
    w->LoadImageSet1Click();
    settle();
    EXPECT_EQ(cancel.calls, 1);
    EXPECT_EQ(w->Table1.tableName(), cat.work("KEPTALB.DB"));
    EXPECT_EQ(w->Table2.tableName(), cat.work("KEPTFOTO.DB"));
    EXPECT_EQ(cat.form->CurrentAlbumTable, cat.work("KEPTALB.DB"));
    EXPECT_EQ(cat.form->CurrentImageTable, cat.work("KEPTFOTO.DB"));
    EXPECT_EQ(shown(w), (QStringList{"Alps:1", "Beach:1,3"}));
}

TEST_F(ImageSetsTest, AFailedLoadReopensThePreviousTablesAsTheyWere) {
    TResultForm* w = openSet(1);
    ASSERT_NE(w, nullptr);
    for (const Breakage& c : breakages()) {
        ui.clear();
        c.breakIt();
        ScriptedPicker picker(4);
        w->LoadImageSet1Click();
        settle();
        EXPECT_EQ(ui.texts(), QStringList{c.text}) << c.what;
        EXPECT_EQ(cat.form->workingWindow(), w) << c.what;
        EXPECT_TRUE(w->Table1.isOpen());
        EXPECT_TRUE(w->Table2.isOpen());
        EXPECT_EQ(cat.form->CurrentAlbumTable, cat.work("QRYALBUM.DB")) << c.what;
        EXPECT_EQ(cat.form->CurrentImageTable, cat.work("QRYFOTO.DB")) << c.what;
        EXPECT_EQ(shown(w), (QStringList{"Alps:1", "Beach:1,3"})) << c.what;
    }
    // Nothing is left behind in the work directory.
    EXPECT_FALSE(qv::db::tableExists(cat.work("PRVALBUM.DB")));
    EXPECT_FALSE(qv::db::tableExists(cat.work("PRVFOTO.DB")));
}

TEST_F(ImageSetsTest, SubSetTablesThatDoNotReopenCloseTheWindow) {
    TResultForm* w = openSet(1);
    ASSERT_NE(w, nullptr);
    // The load fails and the previous tables are no longer there to reopen.
    qv::db::deleteTable(cat.table(ImgSetsTableName));
    w->Table1.close();
    qv::db::deleteTable(cat.work("QRYALBUM.DB"));
    ScriptedPicker picker(4);
    w->LoadImageSet1Click();
    settle();
    settle();
    EXPECT_EQ(ui.texts(), (QStringList{"Cannot open tables for an Image Set.",
                                       "Cannot initialise the data tables."}));
    EXPECT_TRUE(ui.messages().last().beep);
    EXPECT_EQ(ui.messages().last().kind, MsgKind::Error);
    EXPECT_EQ(cat.form->workingWindow(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Save Image Set and the round trip through the maintenance library

TEST_F(ImageSetsTest, SaveOffersTheSubSetsImageTableWithTheViewsFrozen) {
    TResultForm* w = openSet(1);
    ASSERT_NE(w, nullptr);
    QString offered;
    bool frozen = false;
    SaveImageSetCaller previous = setSaveImageSetCaller([&](const QString& table) {
        offered = table;
        frozen = w->Table1.controlsDisabled() && w->Table2.controlsDisabled() &&
                 w->Table3.controlsDisabled();
    });
    w->SaveasImageSet1->trigger();
    setSaveImageSetCaller(previous);
    EXPECT_EQ(offered, cat.work("QRYFOTO.DB"));
    EXPECT_TRUE(frozen);
    EXPECT_FALSE(w->Table1.controlsDisabled());
    EXPECT_FALSE(w->Table2.controlsDisabled());
    EXPECT_FALSE(w->Table3.controlsDisabled());
}

TEST_F(ImageSetsTest, SaveThenLoadRoundTripsThroughTheMaintenanceLibrary) {
    TResultForm* w = openSet(1);
    ASSERT_NE(w, nullptr);
    // Thin the sub-set out, then save what remains as a new set.
    ASSERT_TRUE(w->Table1.findKey({"Beach"}));
    ASSERT_TRUE(w->Table2.findKey({Beach, 3}));
    ui.answer(MsgResult::Yes);
    w->DeletefromSet2Click();
    {
        qv::test::DialogAnswers save({
            {"Save an Image Set", [](QDialog* d) { qv::test::clickButton(d, "&Save As"); }},
            {"New Image Set",
             [](QDialog* d) {
                 d->findChild<QLineEdit*>("NewNameEdit")->setText("Holiday");
                 qv::test::clickButton(d, "&OK");
             }},
        });
        w->SaveasImageSet1Click();
        EXPECT_EQ(save.seen, (QStringList{"Save an Image Set", "New Image Set"}));
    }
    const QStringList saved = members();
    EXPECT_TRUE(saved.contains("5:AAAAAABB/1"));
    EXPECT_TRUE(saved.contains("5:AAAAAABC/1"));
    EXPECT_FALSE(saved.contains("5:AAAAAABB/3"));

    // Another set in between, then the saved one back through the library's picker.
    {
        ScriptedPicker other(4);
        w->LoadImageSet1Click();
    }
    EXPECT_EQ(shown(w), (QStringList{"Alps:2"}));
    {
        qv::test::DialogAnswers load(
            {{"Load Image Set", [](QDialog* d) { qv::test::clickButton(d, "&Load"); }}});
        w->LoadImageSet1Click();
        settle();
        EXPECT_EQ(load.seen, QStringList{"Load Image Set"});
    }
    EXPECT_EQ(shown(w), (QStringList{"Alps:1", "Beach:1"}));
    EXPECT_EQ(ui.texts(), QStringList{"Do you wish to remove this image from the set?"});
}

// ---------------------------------------------------------------------------------------------
// Removing albums and images from the sub-set

TEST_F(ImageSetsTest, RemovalsChangeOnlyTheSubSetTablesAndAskFirst) {
    TResultForm* w = openSet(1);
    ASSERT_NE(w, nullptr);
    const QStringList before = members();
    ASSERT_TRUE(w->Table1.findKey({"Beach"}));
    ASSERT_TRUE(w->Table2.findKey({Beach, 1}));

    ui.answer(MsgResult::No);
    w->DeletefromSet2->trigger();
    EXPECT_EQ(shown(w), (QStringList{"Alps:1", "Beach:1,3"}));

    // Removing both images keeps the album, whose album commands stay available.
    ASSERT_TRUE(w->Table1.findKey({"Beach"}));
    ui.answer({MsgResult::Yes, MsgResult::Yes});
    w->DeletefromSet2Click();
    w->DeletefromSet2Click();
    settle();
    EXPECT_TRUE(w->Table1.findKey({"Beach"}));
    EXPECT_TRUE(w->Table2.isEmpty());
    EXPECT_TRUE(w->DeletefromSet1->isEnabled());
    EXPECT_FALSE(w->DeletefromSet2->isEnabled());
    EXPECT_EQ(shown(w), (QStringList{"Alps:1", "Beach:"}));

    ui.answer(MsgResult::No);
    w->DeletefromSet1Click();
    EXPECT_EQ(shown(w), (QStringList{"Alps:1", "Beach:"}));
    ASSERT_TRUE(w->Table1.findKey({"Alps"}));
    ui.answer(MsgResult::Yes);
    w->DeletefromSet1->trigger();
    EXPECT_EQ(shown(w), (QStringList{"Beach:"}));
    EXPECT_EQ(CatalogueWorld::imageKeys(cat.work("QRYFOTO.DB")), QStringList{});

    for (const qv::ui::MessageRequest& m : ui.messages()) {
        EXPECT_EQ(m.kind, MsgKind::Confirmation);
        EXPECT_FALSE(m.beep);
    }
    EXPECT_EQ(ui.texts(), (QStringList{"Do you wish to remove this image from the set?",
                                       "Do you wish to remove this image from the set?",
                                       "Do you wish to remove this image from the set?",
                                       "Do you wish to remove this album from the set?",
                                       "Do you wish to remove this album from the set?"}));
    // The saved set and the catalogue are as they were.
    EXPECT_EQ(members(), before);
    EXPECT_EQ(CatalogueWorld::imageKeys(cat.table(FotoInfoTableName)).size(), 5);
}

TEST_F(ImageSetsTest, RemovalsNeverThinOutTheSharedTables) {
    struct Case {
        QString albums, images;
    } cases[] = {
        {cat.table(LkAlbumTableName), cat.table(FotoInfoTableName)},
        {cat.table(LkAlbumTableName), cat.work("QRYFOTO.DB")},
        {cat.work("QRYALBUM.DB"), cat.table(FotoInfoTableName)},
        // The same tables named in other letter case.
        {cat.table("lkalbum.db"), cat.table("FotoInfo.DB")},
    };
    QString albums, images;
    ASSERT_TRUE(LoadImageSetInto(cat.workDir(), 1, albums, images));
    const int albumCount = CatalogueWorld::column(cat.table(LkAlbumTableName), "Album").size();
    for (const Case& c : cases) {
        cat.form->CurrentAlbumTable = c.albums;
        cat.form->CurrentImageTable = c.images;
        cat.form->OpenSubSet("AAAAAABB", "Beach", 1);
        settle();
        auto* w = qobject_cast<TResultForm*>(cat.form->workingWindow());
        ASSERT_NE(w, nullptr) << c.albums.toStdString();
        // Not even the question comes.
        w->DeletefromSet2Click();
        w->DeletefromSet1Click();
        EXPECT_TRUE(ui.messages().isEmpty()) << c.albums.toStdString();
        w->Close1Click();
        settle();
    }
    EXPECT_EQ(CatalogueWorld::imageKeys(cat.table(FotoInfoTableName)).size(), 5);
    EXPECT_EQ(CatalogueWorld::column(cat.table(LkAlbumTableName), "Album").size(), albumCount);
    EXPECT_EQ(CatalogueWorld::imageKeys(cat.work("QRYFOTO.DB")).size(), 3);
    EXPECT_EQ(CatalogueWorld::column(cat.work("QRYALBUM.DB"), "Album").size(), 2);
}

// ---------------------------------------------------------------------------------------------
// The sub-set window's set commands under a store failure at each of their steps in turn: one
// message, and every table of the catalogue and of the work directory as it was.

struct SubSetCommand {
    const char* what;
    std::function<void(TResultForm*, qv::ui::ScriptedUi&)> run;
    QStringList texts; // the command's own failure texts, besides the store's
    QStringList shownAfter;
};

TEST_F(ImageSetsTest, SetCommandsFailingAtAnyStepLeaveTheCatalogueAsItWas) {
    const QStringList loadTexts = {"Cannot create table variables.",
                                   "Cannot open tables for an Image Set.",
                                   "Cannot create Album result table!",
                                   "Cannot open tables for result.",
                                   "Photo Information result construction query failed!",
                                   "Cannot create indexes.",
                                   "Cannot initialise the data tables."};
    const SubSetCommand commands[] = {
        {"open another set",
         [](TResultForm* w, qv::ui::ScriptedUi&) {
             ScriptedPicker picker(3);
             w->LoadImageSet1->trigger();
             settle();
         },
         loadTexts,
         {"Alps:", "Beach:2"}},
        {"remove an album from the sub-set",
         [](TResultForm* w, qv::ui::ScriptedUi& ui) {
             ASSERT_TRUE(w->Table1.findKey({"Beach"}));
             ui.answer(MsgResult::Yes);
             w->DeletefromSet1->trigger();
         },
         {},
         {"Alps:1"}},
        {"remove an image from the sub-set",
         [](TResultForm* w, qv::ui::ScriptedUi& ui) {
             ASSERT_TRUE(w->Table1.findKey({"Beach"}));
             ASSERT_TRUE(w->Table2.findKey({Beach, 3}));
             ui.answer(MsgResult::Yes);
             w->DeletefromSet2->trigger();
         },
         {},
         {"Alps:1", "Beach:1"}},
    };
    const auto catalogue = [this] {
        return qv::test::catalogueState({qv::win::driveRoot(QLatin1Char('C'))},
                                        qv::win::toDrivePath);
    };
    // The window on set 1, as every run starts (a failed load may have closed it).
    const auto windowOnSetOne = [this] {
        TResultForm* w = qobject_cast<TResultForm*>(cat.form->workingWindow());
        if (!w) {
            w = openSet(1);
        } else if (shown(w) != QStringList{"Alps:1", "Beach:1,3"}) {
            ScriptedPicker first(1);
            w->LoadImageSet1->trigger();
            settle();
        }
        return w;
    };
    // An error a command lets go reaches the program's exception barrier, which shows it.
    const auto runAsTheProgram = [this](const SubSetCommand& c, TResultForm* w) {
        try {
            c.run(w, ui);
            settle(); // the views paint: they read their tables' rows
        } catch (const qv::db::DbError& e) {
            qv::ui::showError(e.text());
            settle();
        }
    };
    for (const SubSetCommand& c : commands) {
        SCOPED_TRACE(c.what);
        TResultForm* w = windowOnSetOne();
        ASSERT_NE(w, nullptr);
        const qv::test::CatalogueState before = catalogue();
        runAsTheProgram(c, w);
        ASSERT_EQ(cat.form->workingWindow(), w);
        EXPECT_EQ(shown(w), c.shownAfter);
        EXPECT_EQ(ui.texts().filter("Disk full.").size(), 0);
        const qv::test::CatalogueState after = catalogue();
        EXPECT_NE(after, before);
        for (int step = 1;; ++step) {
            w = windowOnSetOne();
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(catalogue(), before);
            ui.clear();
            qv::db::injectFault(step);
            runAsTheProgram(c, w);
            const int taken = qv::db::stepsTaken();
            qv::db::injectFault(0);
            ASSERT_FALSE(qv::db::UnitOfWork::active());
            if (taken < step) {
                EXPECT_GT(step, 2);
                break;
            }
            QStringList failures;
            for (const qv::ui::MessageRequest& m : ui.messages())
                if (m.kind != MsgKind::Confirmation)
                    failures << m.text;
            // Whole or not begun. A failure after the whole command (the window reading the
            // new tables, a copy kept aside that cannot be removed) finds it done.
            const qv::test::CatalogueState now = catalogue();
            if (failures.isEmpty()) {
                EXPECT_EQ(shown(w), c.shownAfter) << "step " << step;
                continue;
            }
            EXPECT_TRUE(now == before || now == after) << "step " << step << "\n" << now;
            ASSERT_EQ(failures.size(), 1)
                << "step " << step << ": " << failures.join(" | ").toStdString();
            EXPECT_TRUE(c.texts.contains(failures[0]) || failures[0].startsWith("Disk full."))
                << "step " << step << ": " << failures[0].toStdString();
            // A window that is still there shows its tables as they are.
            if (now == before && cat.form->workingWindow() == w)
                EXPECT_EQ(shown(w), (QStringList{"Alps:1", "Beach:1,3"})) << "step " << step;
        }
    }
}

} // namespace
