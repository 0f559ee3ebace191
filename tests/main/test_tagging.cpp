// The browser's tag commands and its file commands over a small catalogue.
#include "support_browser.h"

#include "core/catalogtables.h"
#include "main/imagesetcalls.h"
#include "main/mainform.h"
#include "main/moveform.h"
#include "main/showform.h"
#include "platform/data/dataset.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/scriptedui.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <gtest/gtest.h>

using qv::test::BrowserWorld;
using qv::test::openBrowser;
using qv::ui::MsgResult;

namespace {

// Album ids of the fixture's two albums; every test opens the browser on one of them.
const QString Beach = QStringLiteral("AAAAAABB");
const QString Zoo = QStringLiteral("AAAAAACA");

// Pumps the event queue five times so that work the commands queued through the event loop has run
// before the assertions read state.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Each test gets a fresh world: BEACH with four images and ZOO with two. The ScriptedUi records
// every message shown, and most tests end by checking that it stayed empty.
class Tagging : public ::testing::Test {
protected:
    BrowserWorld world;
    qv::ui::ScriptedUi ui;

    void SetUp() override {
        world.addAlbum(Beach, "BEACH");
        world.addAlbum(Zoo, "ZOO");
        // Picture number and position are both n, so the expected tag maps read as pairs {n, n}.
        for (int n = 1; n <= 4; ++n)
            world.addImage(Beach, n, n);
        for (int n = 1; n <= 2; ++n)
            world.addImage(Zoo, n, n);
    }
};

// The browser opens at position 2. Each command runs twice to show that a repeat is harmless:
// tagging an already tagged image adds no second entry and raises no message, and untagging an
// untagged one does nothing.
TEST_F(Tagging, TagAndUntagTheCurrentImageOnce) {
    auto started = openBrowser(world, Beach, "BEACH", 2);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    ASSERT_TRUE(b->item("Tag2")->isEnabled());
    b->item("Tag2")->trigger();
    b->item("Tag2")->trigger();
    EXPECT_EQ(world.tagPositions(Beach), (QMap<int, int>{{2, 2}}));
    EXPECT_TRUE(b->TaggedBox->isChecked());
    b->Untag1Click();
    b->Untag1Click();
    EXPECT_TRUE(world.tagPositions(Beach).isEmpty());
    EXPECT_FALSE(b->TaggedBox->isChecked());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

// Picture 3 of BEACH is already tagged, so Tag All has to add only 1, 2 and 4 without a complaint.
// ZOO's tag shows how far each untag command reaches.
TEST_F(Tagging, TagAllTagsOnlyTheUntaggedAndTheUntagCommandsDifferInReach) {
    world.addTag(Beach, 3, 3);
    world.addTag(Zoo, 1, 1);
    auto started = openBrowser(world, Beach, "BEACH", 4);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;

    b->TagAllImages1Click();
    EXPECT_EQ(world.tagPositions(Beach), (QMap<int, int>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    // Tag All walks the album and leaves the cursor on position 1, even though the browser opened
    // at 4.
    EXPECT_EQ(b->Table2->value("Position").toInt(), 1); // back at the first image
    EXPECT_TRUE(b->TaggedBox->isChecked());

    // The album's own tags go; the other album's stay.
    b->UntagAllImages1Click();
    EXPECT_TRUE(world.tagPositions(Beach).isEmpty());
    EXPECT_EQ(world.tagPositions(Zoo), (QMap<int, int>{{1, 1}}));

    // Untag All reaches every album.
    b->TagAllImages1Click();
    b->UntagAll1Click();
    EXPECT_TRUE(world.tagPositions(Beach).isEmpty());
    EXPECT_TRUE(world.tagPositions(Zoo).isEmpty());
    EXPECT_FALSE(b->TaggedBox->isChecked());
    // The tag table is open again: tagging still works.
    b->Tag2Click();
    EXPECT_EQ(world.tagPositions(Beach), (QMap<int, int>{{1, 1}}));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

// Tag All and Untag All change every image's tag or none: a failure at any step of either leaves
// the album's tags as they were and shows the store's message.
TEST_F(Tagging, TagAllAndUntagAllChangeEveryTagOrNone) {
    world.addTag(Beach, 3, 3);
    auto started = openBrowser(world, Beach, "BEACH", 1);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    // Pairs a command, called through a member-function pointer, with the tag map it must leave
    // when it succeeds.
    struct Case {
        const char* name;
        void (TShowForm::*command)();
        QMap<int, int> done;
    };
    const Case cases[] = {
        {"tag all", &TShowForm::TagAllImages1Click, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"untag all", &TShowForm::UntagAllImages1Click, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QMap<int, int> before = world.tagPositions(Beach);
        // Fault sweep: injectFault(step) makes the store fail at its step-th operation, and step
        // rises until the command finishes without reaching it. For example, a command that takes
        // five store steps fails and rolls back at steps 1 to 5, then succeeds at step 6. For
        // "untag all", before is the full map {1..4} that the successful tag-all run left.
        for (int step = 1;; ++step) {
            ui.clear();
            qv::db::injectFault(step);
            (b->*c.command)();
            // If the command took fewer steps than step, the fault never fired, and this run is
            // the successful one.
            const bool reached = qv::db::stepsTaken() >= step;
            qv::db::injectFault(0);
            settle();
            // Whether the command failed or succeeded, no unit of work may be left open.
            ASSERT_FALSE(qv::db::UnitOfWork::active());
            if (!reached) {
                EXPECT_EQ(world.tagPositions(Beach), c.done);
                EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
                break;
            }
            // A failed run must restore exactly the snapshot taken before this command and show a
            // single "Disk full." message.
            EXPECT_EQ(world.tagPositions(Beach), before) << "step " << step;
            ASSERT_EQ(ui.messages().size(), 1) << "step " << step;
            EXPECT_TRUE(ui.texts().first().startsWith(u"Disk full.")) << "step " << step;
            // Bounds the sweep, so a command that never finishes within 100 steps fails the test
            // instead of looping forever.
            ASSERT_LT(step, 100);
        }
    }
}

// The first browser and main window are closed and leave scope, so the second openBrowser can only
// learn of the tag from the stored table.
TEST_F(Tagging, TagsSurviveARestartOfTheProgram) {
    {
        auto started = openBrowser(world, Beach, "BEACH", 2);
        ASSERT_NE(started.browser, nullptr);
        started.browser->Tag2Click();
        started.main->close();
        settle();
    }
    auto again = openBrowser(world, Beach, "BEACH", 2);
    ASSERT_NE(again.browser, nullptr);
    EXPECT_TRUE(again.browser->TaggedBox->isChecked());
    EXPECT_EQ(world.tagPositions(Beach), (QMap<int, int>{{2, 2}}));
}

// The save-set dialog is replaced by a lambda that records which table was offered and whether
// both views were frozen at that moment. The caller is reset to empty afterwards.
TEST_F(Tagging, SaveTagsToSetOffersTheTagTableAndUnfreezesTheViews) {
    auto started = openBrowser(world, Beach, "BEACH", 1);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    QStringList offered;
    bool frozen = false;
    setSaveImageSetCaller([&](const QString& table) {
        offered << table;
        frozen = b->Table2->controlsDisabled() && b->Table1->controlsDisabled();
    });
    b->SaveTagstoSet1Click();
    setSaveImageSetCaller({});
    // The offered table is TAGGED.DB in the main form's work directory.
    EXPECT_EQ(offered, QStringList{started.main->WorkDir() + "TAGGED.DB"});
    EXPECT_TRUE(frozen);
    // Once the command returns, all three tables must be unfrozen, Table3 included.
    EXPECT_FALSE(b->Table1->controlsDisabled() || b->Table2->controlsDisabled() ||
                 b->Table3->controlsDisabled());
}

// Only ZOO gets a file reference, picture 3 on PROGDISK; BEACH has none.
TEST_F(Tagging, MoveAndCopyFilesHandTheBrowserOverToTheMoveWindow) {
    world.addImage(Zoo, 3, 3,
                   {{"Image Reference", true},
                    {"Actual File Name", "P:\\QUORV\\ZOO3.JPG"},
                    {"Reference Volume Label", "PROGDISK"}});
    {
        // An album without references: the browser stays.
        auto started = openBrowser(world, Beach, "BEACH", 1);
        ASSERT_NE(started.browser, nullptr);
        started.browser->MoveFiles1Click();
        settle();
        // The browser stays the working window, the hand-over flag stays clear, and only the
        // no-references message appears.
        EXPECT_EQ(started.main->workingWindow(), started.browser);
        EXPECT_FALSE(BrowserHandOver);
        EXPECT_EQ(ui.texts(), QStringList{"There are no File References in this Album."});
    }
    ui.clear();
    auto started = openBrowser(world, Zoo, "ZOO", 3);
    ASSERT_NE(started.browser, nullptr);
    started.browser->CopyFiles1Click();
    settle();
    // Copy Files replaces the browser with a move form that holds the one referenced record. The
    // main form keeps the album and position to return to.
    auto* move = qobject_cast<TMoveForm*>(started.main->workingWindow());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->windowTitle(), "Copy Files");
    EXPECT_EQ(move->FotoTable->recordCount(), 1);
    EXPECT_EQ(started.main->RememberedContext().AlbumID, Zoo);
    EXPECT_EQ(started.main->RememberedContext().Position, 3);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

// A standalone test with its own world. It creates the image-sets table itself, and tags pictures
// 1 and 3 of a BEACH whose every image is a reference.
TEST(TaggedMove, MovingTheTaggedImagesToThePoolLeavesTheNormalCursor) {
    BrowserWorld world;
    qv::ui::ScriptedUi ui;
    qv::db::createTable(world.table(ImgSetsTableName),
                        FindCatalogTable(ImgSetsTableName)->definition);
    // Albums without picture tables and referenced images: no medium or table is asked for.
    world.addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, false);
    world.addAlbum(Beach, "BEACH", false);
    for (int n = 1; n <= 3; ++n)
        world.addImage(Beach, n, n,
                       {{"Image Reference", true},
                        {"Actual File Name", QStringLiteral("P:\\QUORV\\B%1.JPG").arg(n)},
                        {"Reference Volume Label", "PROGDISK"}});
    world.addTag(Beach, 1, 1);
    world.addTag(Beach, 3, 3);
    auto started = openBrowser(world, Beach, "BEACH", 1);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;

    // Moving the tagged pictures 1 and 3 fills the pool with two entries. BEACH keeps only picture
    // 2, now at position 1.
    b->item("ToImagePool3")->trigger();
    EXPECT_EQ(world.positions(ImagePoolAlbumId), (QMap<int, int>{{1, 1}, {2, 2}}));
    EXPECT_EQ(world.positions(Beach), (QMap<int, int>{{2, 1}}));
    // After the move, the hourglass is gone and the thumbnail grid is visible again.
    EXPECT_FALSE(qv::ui::hourglassShown());
    EXPECT_FALSE(b->ThumbGrid->isHidden());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

} // namespace
