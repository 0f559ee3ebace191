// The album and image browser: set-up, enable rules, edit mode, the move within an album, the
// categories of an image, the tag box, and closing.
#include "support_browser.h"
#include "support_dialogs.h"

#include "core/catalogtables.h"
#include "core/doregist.h"
#include "main/mainform.h"
#include "main/showform.h"
#include "platform/data/lookupcombo.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"
#include "platform/ui/windowsetup.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using qv::test::BrowserWorld;
using qv::test::openBrowser;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

// Two distinct album ids shared by the tests; each test that adds them pairs Beach with the name
// BEACH and Zoo with ZOO, so expectations can be written in either form.
const QString Beach = QStringLiteral("AAAAAABB");
const QString Zoo = QStringLiteral("AAAAAACA");

// Five passes of the event loop let deferred work finish before the next check: a close that runs
// through the queue, or an update posted by a handler that ran in an earlier pass.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Keeps the menus' order and their ampersand accelerators, so a comparison also catches a
// reordered or renamed menu.
QStringList titles(const QList<QMenu*>& menus) {
    QStringList result;
    for (QMenu* menu : menus)
        result << menu->title();
    return result;
}

// Separators and hidden actions are skipped, so the result lists only the items the user can see,
// in menu order.
QStringList itemTexts(const QMenu* menu) {
    QStringList result;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible())
            result << a->text();
    return result;
}

// The point is fixed and only has to fall inside the viewport; the tests use it to reach the
// viewport's right-button handling, not to pick a cell.
void rightClick(QWidget* viewport) {
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(20, 20));
}

// Types the text key by key into whichever widget has the focus, as a keyboard does (the first
// key may open a cell's editor, which takes the rest).
void typeText(const QString& text) {
    // The focus widget is looked up again for every key, which is what lets an editor opened by
    // the first key receive the rest. toLatin1 gives 0 for characters outside Latin-1, so only
    // plain text is sent faithfully.
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// Clicks the centre of column 0 of the row. visualRect is empty for a row that is not laid out in
// view, so the row must be visible for the click to land on it.
void clickCell(QTableView* grid, int row) {
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// Closes every open top-level menu, so a pop-up left by one step does not take the mouse or keys
// of the next step or of the next case.
void closePopups() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w))
            menu->close();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

TEST(BrowserSetUp, EmptyNameOpensTheFirstAlbumInViewModeAndLeavesTheStatusAlone) {
    // Zoo is added before Beach, so the album chosen for an empty name is chosen by name (BEACH)
    // and not by insertion order.
    BrowserWorld world;
    world.addAlbum(Zoo, "ZOO");
    world.addAlbum(Beach, "BEACH");
    world.addImage(Beach, 1, 1);
    qv::ui::ScriptedUi ui;
    // Edit mode is requested here, yet the browser must still open in view mode because no album
    // was named; position 0 is also passed.
    auto started = openBrowser(world, {}, {}, 0, true);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    EXPECT_EQ(b->albumName(), "BEACH"); // first in name order
    EXPECT_FALSE(b->editMode());
    EXPECT_FALSE(b->Edit3->isChecked());
    // In view mode the status line stays empty; edit mode would show "Editing Information" there.
    EXPECT_EQ(started.main->StatusText(), "");
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(b->windowTitle(), "Albums and Images (All Images)");
    // The main window's panel is hidden while the browser is the working window.
    EXPECT_FALSE(started.main->panelShown());
}

// Each case opens ZOO with three images at positions 1 to 3. A position that an image holds is
// kept (2). A position that no image holds (7) falls back to 1, and so does 0.
TEST(BrowserSetUp, RemembersAlbumPositionAndEditMode) {
    struct Case {
        const char* name;
        int position;
        bool editMode;
        int expectedPosition;
    } cases[] = {
        {"known position, edit mode", 2, true, 2},
        {"position no image holds", 7, false, 1},
        {"position 0", 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserWorld world;
        world.addAlbum(Zoo, "ZOO");
        world.addAlbum(Beach, "BEACH");
        // Picture number n sits at position n, so the expected position can be read directly from
        // the case table.
        for (int n = 1; n <= 3; ++n)
            world.addImage(Zoo, n, n);
        qv::ui::ScriptedUi ui;
        auto started = openBrowser(world, Zoo, "ZOO", c.position, c.editMode);
        ASSERT_NE(started.browser, nullptr);
        TShowForm* b = started.browser;
        EXPECT_EQ(b->albumName(), "ZOO");
        EXPECT_EQ(b->imagePosition(), c.expectedPosition);
        EXPECT_EQ(b->editMode(), c.editMode);
        EXPECT_EQ(b->Edit3->isChecked(), c.editMode);
        // Both tables follow edit mode: the image table (Table2) and the categories table (Table3)
        // start editing on their own only while edit mode is on.
        EXPECT_EQ(b->Table2->autoEdit(), c.editMode);
        EXPECT_EQ(b->Table3->autoEdit(), c.editMode);
        EXPECT_EQ(started.main->StatusText(), c.editMode ? "Editing Information" : "");
        // Closing must clear the status line even when edit mode set it. The settle lets the close
        // finish before the status is read.
        b->Close1Click();
        settle();
        EXPECT_EQ(started.main->StatusText(), "");
    }
}

// Each case breaks one table before the browser opens. The browser must then show exactly one
// message of the given kind, leave no working window, show the main panel again and leave
// BrowserReady false.
TEST(BrowserSetUp, ATableThatWillNotOpenClosesTheWindowAfterItsMessage) {
    struct Case {
        QString table;   // deleted before the browser opens
        QString message; // empty: none
        MsgKind kind;
        bool beep;
    } cases[] = {
        {LkCopyTableName, "Cannot initialise the data table LKCOPY.DB.", MsgKind::Warning, false},
        {LkCatsTableName, "Cannot initialise the data table LKCATS.DB.", MsgKind::Warning, false},
        {CategoryTableName, "Cannot initialise the data table CATEGORY.DB.", MsgKind::Warning,
         false},
        {FotoInfoTableName, "Cannot initialise the data table FOTOINFO.DB.", MsgKind::Warning,
         false},
        {TaggedTableName, "Cannot create the Tagged table.", MsgKind::Error, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        BrowserWorld world;
        world.addAlbum(Beach, "BEACH");
        qv::ui::ScriptedUi ui;
        auto main = world.start();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        // The tag table is blocked rather than deleted: a non-empty directory (it holds x) stands
        // at the table's path, so no table can be made there.
        if (c.table == TaggedTableName) {
            // A directory where the tag table belongs cannot be replaced by a table.
            QDir().mkpath(world.workNative + "/TAGGED.DB/x");
        } else {
            qv::db::deleteTable(world.table(c.table));
        }
        // The browser is opened through the main window directly. The settle lets the failed
        // set-up show its message and finish closing before the checks.
        main->OpenBrowser(Beach, "BEACH", 1);
        settle();
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0].text, c.message);
        EXPECT_EQ(ui.messages()[0].kind, c.kind);
        EXPECT_EQ(ui.messages()[0].beep, c.beep);
        EXPECT_EQ(main->workingWindow(), nullptr);
        EXPECT_TRUE(main->panelShown());
        EXPECT_FALSE(BrowserReady);
    }
}

// A tag table that is whole must survive a reopen with its rows. Once one of its indexes is gone,
// the table must instead be made again, empty, with the full index set of its layout.
TEST(BrowserSetUp, TheTagTableIsKeptWhenWholeAndMadeAgainWhenItsKeysAreGone) {
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH");
    world.addImage(Beach, 1, 1);
    world.addTag(Beach, 1, 1);
    {
        qv::ui::ScriptedUi ui;
        auto started = openBrowser(world, Beach, "BEACH", 1);
        ASSERT_NE(started.browser, nullptr);
        EXPECT_TRUE(started.browser->TaggedBox->isChecked());
        started.main->close();
    }
    EXPECT_EQ(world.tagPositions(Beach), (QMap<int, int>{{1, 1}}));

    // Removing only the position index is enough for the browser to treat the table as unusable
    // and rebuild it, which drops the tag at position 1.
    qv::db::deleteIndex(world.taggedTable(), TaggedPositionIndex);
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Beach, "BEACH", 1);
    ASSERT_NE(started.browser, nullptr);
    EXPECT_FALSE(started.browser->TaggedBox->isChecked());
    EXPECT_TRUE(world.tagPositions(Beach).isEmpty());
    // Comparing the index list with TaggedTableLayout shows that the rebuilt table regained every
    // index, not just the one that was removed.
    EXPECT_EQ(qv::db::tableDefinition(world.taggedTable()).indexes,
              TaggedTableLayout().definition.indexes);
}

// ---------------------------------------------------------------------------------------------
// Menus and enable rules

TEST(BrowserMenus, MergeIntoTheFrameAndKeepOtherPartsCommandsDisabled) {
    // Opens BEACH with one image, so the window's own commands have something to act on.
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH");
    world.addImage(Beach, 1, 1);
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Beach, "BEACH", 1);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    // The browser's menus merge into the main window's menu bar in this order, with their
    // accelerators.
    EXPECT_EQ(titles(started.main->menuBarMenus()),
              (QStringList{"&File", "&Edit", "&Print", "&Tagged Images", "&Help"}));
    EXPECT_EQ(itemTexts(b->File2),
              (QStringList{"&Select Images", "&Reset Active Drive...", "&Close"}));
    EXPECT_EQ(itemTexts(b->PopupMenu3),
              (QStringList{"&Insert", "&Add as New", "&Edit Categories", "&Delete"}));
    // F9 belongs to Edit3, the item that toggles edit mode.
    EXPECT_EQ(b->Edit3->shortcut(), QKeySequence(Qt::Key_F9));

    // Every item runs a handler of the window; a pending one stays disabled whatever the rules.
    for (QAction* a : b->items()) {
        // handlerOf gives the name of the slot an item runs, or an empty string for items without
        // one. indexOfMethod with "()" appended requires a slot of that name taking no arguments,
        // and a failure prints the handler's name.
        const QString handler = TShowForm::handlerOf(a);
        if (handler.isEmpty())
            continue;
        EXPECT_GE(b->metaObject()->indexOfMethod((handler + "()").toLatin1()), 0)
            << handler.toStdString();
        // A command on the pending list must stay disabled even where its enable rule would allow
        // it.
        if (PendingShowFormCommands().contains(handler))
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    }
    // These items of the window itself must be enabled once an album with an image is open.
    for (const char* own : {"WithinAlbum1", "AlbumInformation1", "Insert1", "AddasNew1", "Delete3",
                            "Edit3", "Close1"})
        EXPECT_TRUE(b->item(own)->isEnabled()) << own;
}

// Each case puts the focus in one list and sends a key sequence. Ctrl+A in the album list tags
// both images of the album, Ctrl+T in the thumbnails tags only the current image (picture 1 at
// position 1), and F9 turns on edit mode without tagging anything.
TEST(BrowserMenus, ShortcutsWorkFromTheListTheyBelongTo) {
    struct Case {
        const char* name;
        QKeySequence key;
        bool fromAlbums; // focus in the album list, else in the thumbnails
        QMap<int, int> tags;
        bool editMode;
    } cases[] = {
        {"Ctrl+A tags the album's images",
         QKeySequence(Qt::CTRL | Qt::Key_A),
         true,
         {{1, 1}, {2, 2}},
         false},
        {"Ctrl+T tags the image", QKeySequence(Qt::CTRL | Qt::Key_T), false, {{1, 1}}, false},
        {"F9 turns edit mode on", QKeySequence(Qt::Key_F9), false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserWorld world;
        world.addAlbum(Beach, "BEACH");
        world.addImage(Beach, 1, 1);
        world.addImage(Beach, 2, 2);
        qv::ui::ScriptedUi ui;
        auto started = openBrowser(world, Beach, "BEACH", 1);
        ASSERT_NE(started.browser, nullptr);
        TShowForm* b = started.browser;
        // The shortcuts reach the window only while it is active, so the test waits for the window
        // system to activate it before sending keys.
        started.main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(started.main.get()));
        // The casts give both branches of the conditional the same type, since the two grids have
        // different classes.
        QWidget* focus = c.fromAlbums ? static_cast<QWidget*>(b->AlbumGrid)
                                      : static_cast<QWidget*>(b->ThumbGrid);
        focus->setFocus();
        settle();
        QTest::keySequence(focus, c.key);
        settle();
        EXPECT_EQ(world.tagPositions(Beach), c.tags);
        EXPECT_EQ(b->editMode(), c.editMode);
    }
}

// Each case opens either the image pool or BEACH with 0, 1 or 2 images. The reference flag makes
// every image a file reference with a file name.
TEST(BrowserMenus, EnableRulesFollowTheAlbumAndTheImage) {
    struct Case {
        const char* name;
        bool pool;
        int images;
        bool reference;
    } cases[] = {
        {"empty image pool", true, 0, false},
        {"image pool with an embedded image", true, 1, false},
        {"empty album", false, 0, false},
        {"album with a referenced image", false, 1, true},
        {"album with an embedded image", false, 2, false},
    };
    const QStringList albumItems{"Untag2",     "TagAllImages1",  "PrintAlbum1", "CopyFiles1",
                                 "MoveFiles1", "ExporttoFiles1", "EmptyAlbum1"};
    const QStringList imageItems{"ViewImage1", "UpdateImage2", "EditImage3", "MoveImage1",
                                 "Print1",     "SavetoFile1",  "ClipB1",     "DeleteImage1",
                                 "Tag3",       "Untag2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserWorld world;
        world.addAlbum(Beach, "BEACH");
        // In the pool cases BEACH still exists but holds no images; the images go into the pool
        // album.
        const QString id = c.pool ? ImagePoolAlbumId : Beach;
        // Picture n sits at position n. An embedded image is given an empty file name.
        for (int n = 1; n <= c.images; ++n)
            world.addImage(id, n, n,
                           {{"Image Reference", c.reference},
                            {"Actual File Name", c.reference ? "P:\\PICS\\A.BMP" : ""}});
        qv::ui::ScriptedUi ui;
        auto started = openBrowser(world, id, c.pool ? ImagePoolAlbumName : "BEACH", 1);
        ASSERT_NE(started.browser, nullptr);
        TShowForm* b = started.browser;
        // rule reads what the enable rules decide for an item, which is kept apart from
        // isEnabled() because a pending command stays disabled whatever its rule says.
        auto rule = [b](const QString& name) { return b->ruleEnabled(b->item(name)); };
        // Images can be sent to an album only from the pool, and to the pool only from an album.
        // Only a regular album can be moved.
        EXPECT_EQ(rule("ToAlbum1"), c.pool);
        EXPECT_EQ(rule("ToImagePool1"), !c.pool);
        EXPECT_EQ(rule("MoveAlbum1"), !c.pool);
        const bool images = c.images > 0;
        // The moves of the tagged images need images as well; the rest of their menu stays.
        EXPECT_EQ(rule("ToAlbum3"), c.pool && images);
        EXPECT_EQ(rule("ToImagePool3"), !c.pool && images);
        EXPECT_TRUE(rule("UntagAllImages1"));
        EXPECT_TRUE(rule("Delete1"));
        EXPECT_TRUE(b->item("UntagAllImages1")->isEnabled());
        EXPECT_TRUE(b->item("Delete1")->isEnabled());
        EXPECT_TRUE(b->item("TaggedAlbumImages1")->isEnabled());
        // The tag box can be used only when the album has an image to tag.
        EXPECT_EQ(b->TaggedBox->isEnabled(), images);
        // Untag2 appears in both lists, so it is checked twice against the same expectation.
        for (const QString& name : albumItems + imageItems)
            EXPECT_EQ(rule(name), images) << name.toStdString();
        // Moving the file or resyncing applies only to a referenced image, so both need images and
        // the reference flag.
        EXPECT_EQ(rule("MoveFile1"), images && c.reference);
        EXPECT_EQ(rule("Resync1"), images && c.reference);
        // The move within the album stays enabled even in the empty cases.
        EXPECT_EQ(b->item("WithinAlbum1")->isEnabled(), true);
    }
}

// Each case sets the fields of a single image and checks which labels and controls the image
// change shows, hides, enables or disables.
TEST(BrowserMenus, TheImageChangeShowsWhatKindOfImageItIs) {
    struct Case {
        const char* name;
        QVariantMap fields;
        QString subLabel; // empty: hidden
        bool fileName;
        bool dateEntered;
        bool copyright;
    } cases[] = {
        {"embedded, no date entered", {}, "", false, false, false},
        {"reference with a date entered",
         {{"Image Reference", true},
          {"Actual File Name", "P:\\PICS\\A.BMP"},
          {"Date Entered", QDate(2024, 5, 1)}},
         "File Reference",
         true,
         true,
         false},
        {"reference with substitute, copyright restricted",
         {{"Image Reference", true},
          {"Substitute Image", true},
          {"Copyright Restricted", true},
          {"Copyright Information", "(c) Someone"}},
         "File Reference\r\nSubstitute Image",
         true,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserWorld world;
        world.addAlbum(Beach, "BEACH");
        world.addImage(Beach, 1, 1, c.fields);
        qv::ui::ScriptedUi ui;
        auto started = openBrowser(world, Beach, "BEACH", 1);
        ASSERT_NE(started.browser, nullptr);
        TShowForm* b = started.browser;
        // SubLabel is hidden when there is nothing to say. With both a reference and a substitute,
        // its two lines are joined by a CR LF.
        EXPECT_EQ(!b->SubLabel->isHidden(), !c.subLabel.isEmpty());
        if (!c.subLabel.isEmpty())
            EXPECT_EQ(b->SubLabel->text(), c.subLabel);
        // The file name and its label are shown only for a file reference.
        EXPECT_EQ(!b->DBText6->isHidden(), c.fileName);
        EXPECT_EQ(!b->Label18->isHidden(), c.fileName);
        // The entered date and its label are shown only when the image has a Date Entered value.
        // The third case is a reference without one, so they stay hidden.
        EXPECT_EQ(!b->Label3->isHidden(), c.dateEntered);
        EXPECT_EQ(!b->DateEntered->isHidden(), c.dateEntered);
        EXPECT_EQ(b->CopyLookup->isEnabled(), c.copyright);
        EXPECT_EQ(b->Label16->isEnabled(), c.copyright);
    }
}

// ---------------------------------------------------------------------------------------------
// Edit mode

TEST(BrowserEditMode, F9TogglesAutoEditStatusAndCheckAndPostsWhenLeaving) {
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH");
    world.addImage(Beach, 1, 1);
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Beach, "BEACH", 1);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    ASSERT_FALSE(b->editMode());

    // Triggering the action does what F9 does.
    b->Edit3->trigger();
    EXPECT_TRUE(b->editMode());
    EXPECT_TRUE(b->Table2->autoEdit());
    EXPECT_TRUE(b->Table3->autoEdit());
    EXPECT_TRUE(b->Edit3->isChecked());
    EXPECT_EQ(started.main->StatusText(), "Editing Information");

    // The caption is changed while edit mode is on. Turning edit mode off must post that change,
    // which the stored record then shows.
    b->Table2->edit();
    b->Table2->setValue("Caption", "A new caption");
    b->Edit3->trigger();
    EXPECT_FALSE(b->editMode());
    EXPECT_FALSE(b->Edit3->isChecked());
    EXPECT_EQ(started.main->StatusText(), "");
    // The record is looked up by its key of album id and 1.
    EXPECT_EQ(world.record(world.table(FotoInfoTableName), {Beach, 1}).value("Caption"),
              "A new caption");
}

// Opened in edit mode at position 0 on an album with no images.
TEST(BrowserEditMode, AnUnfilledNewRecordIsNeverStoredWhenTheBrowserCloses) {
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH"); // no images: the image table is empty
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Beach, "BEACH", 0, true);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    // The edit call puts the empty table into insert state, so a blank new record is pending when
    // the window closes.
    b->Table2->edit(); // an empty table goes into insert state
    ASSERT_EQ(b->Table2->state(), qv::data::State::Insert);
    b->Close1Click();
    settle();
    // Closing must throw away the unfilled record: no image row is stored, no message is shown and
    // no working window is left.
    EXPECT_EQ(world.imageCount(), 0);
    EXPECT_EQ(started.main->workingWindow(), nullptr);
    EXPECT_TRUE(ui.messages().isEmpty());
}

// Escape in the date field gives up what was typed there: the field shows its value again and
// the user may leave it, where text that is no date holds the focus with its error box. Nothing
// typed is stored, valid or not.
TEST(BrowserEditMode, EscapeInAFieldGivesUpTheTypedTextAndLetsTheUserLeave) {
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH");
    world.addImage(Beach, 1, 1, {{"Date Taken", QDate(2001, 3, 4)}});
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Beach, "BEACH", 1, true);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    started.main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(started.main.get()));
    QLineEdit* field = b->DateTaken;
    // The test compares against whatever text the field shows for 2001-03-04 and assumes no
    // particular date format.
    const QString shown = field->text();
    ASSERT_FALSE(shown.isEmpty());
    // The first typed text is no date; the second is accepted, so leaving the field with it shows
    // no box.
    const struct {
        QString typed;
        QString message; // the box on leaving before Escape; empty for none
    } cases[] = {
        {"31 Feb 2001", "'31 Feb 2001' is not a valid date."},
        {"1/2/2005", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ui.clear();
        field->setFocus();
        field->selectAll();
        typeText(c.typed);
        // Only text that is no date is refused when leaving the field; the box appears and the
        // focus stays in the field.
        if (!c.message.isEmpty()) {
            QTest::keyClick(field, Qt::Key_Tab); // refused: the box, and the focus stays
            EXPECT_EQ(ui.texts(), QStringList{c.message});
            EXPECT_TRUE(field->hasFocus());
        }
        // Escape puts back the text shown before typing, whether or not the typed text was a valid
        // date.
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(field->text(), shown);
        // After Escape the Tab key leaves the field.
        QTest::keyClick(field, Qt::Key_Tab);
        settle();
        EXPECT_FALSE(field->hasFocus());
        // The only message allowed is the one box from before Escape. Leaving after Escape adds
        // none.
        EXPECT_EQ(ui.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
    }
    b->Close1Click();
    settle();
    // After closing, the stored date is still 2001-03-04, so even the valid 1/2/2005 was dropped
    // by Escape.
    const QVariantMap stored = world.record(world.table(FotoInfoTableName), {Beach, 1});
    EXPECT_EQ(stored.value("Date Taken"), QVariant(QDate(2001, 3, 4)));
}

// An image record's key comes only from the store pipeline: typing into the controls of an
// empty album in edit mode takes nothing and stores nothing, whatever the control.
TEST(BrowserEditMode, TheControlsOfAnEmptyAlbumTakeNoTypingAndStoreNoRecord) {
    // Each case names a control of the information pages and how a user would type into it, click
    // it or tick it.
    struct Case {
        const char* name;
        std::function<QWidget*(TShowForm*)> control;
        std::function<void(QWidget*)> type;
    } cases[] = {
        {"caption", [](TShowForm* b) { return b->Caption; },
         [](QWidget* w) { QTest::keyClicks(w, "Harbour"); }},
        {"comments", [](TShowForm* b) { return b->Comments; },
         [](QWidget* w) { QTest::keyClicks(w, "Taken at noon"); }},
        {"date taken", [](TShowForm* b) { return b->DateTaken; },
         [](QWidget* w) { QTest::keyClicks(w, "1/2/2005"); }},
        {"date approx. ticked", [](TShowForm* b) { return b->DateApprox; },
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }},
        {"date approx. by the space bar", [](TShowForm* b) { return b->DateApprox; },
         [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); }},
        {"copyright restricted", [](TShowForm* b) { return b->DBCheckBox1; },
         [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserWorld world;
        world.addAlbum(Beach, "BEACH"); // no images
        qv::ui::ScriptedUi ui;
        auto started = openBrowser(world, Beach, "BEACH", 0, true);
        ASSERT_NE(started.browser, nullptr);
        TShowForm* b = started.browser;
        ASSERT_TRUE(b->editMode());
        started.main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(started.main.get()));
        QWidget* control = c.control(b);
        // Switches the notebook to the page that holds the control, because a control on a hidden
        // page cannot take the focus or the input.
        for (int page = 0; page < b->TabbedNotebook1->count(); ++page) {
            QWidget* w = b->TabbedNotebook1->widget(page);
            if (w == control || w->isAncestorOf(control))
                b->TabbedNotebook1->setCurrentIndex(page);
        }
        control->setFocus();
        settle();
        c.type(control);
        settle();
        // The control shows nothing typed or ticked.
        if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
            EXPECT_EQ(memo->toPlainText(), "");
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            EXPECT_EQ(edit->text(), "");
        if (auto* box = qobject_cast<QCheckBox*>(control))
            EXPECT_FALSE(box->isChecked());
        // Leaving the control is when a typed value would be handed over. The image table must
        // still be in Browse with no record afterwards.
        b->AlbumGrid->setFocus(); // the user leaves the control
        settle();
        EXPECT_EQ(b->Table2->state(), qv::data::State::Browse);
        EXPECT_FALSE(b->Table2->hasRecord());
        b->Close1Click();
        settle();
        EXPECT_EQ(world.imageCount(), 0);
        // If a message appears, the failure output lists the texts of all messages, joined by
        // bars.
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
    }
}

// In view mode the album list takes no typing: no editor opens (by a key, F2 or a double click)
// and the letters typed find the album whose name they begin. In edit mode the first letter
// opens the name's editor and stays in it.
TEST(BrowserEditMode, TypingIntoTheAlbumListFindsAnAlbumInViewModeAndEditsItsNameInEditMode) {
    // Opens BEACH in view mode. The album list holds BEACH and ZOO.
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH");
    world.addAlbum(Zoo, "ZOO");
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Beach, "BEACH", 0, false);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    started.main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(started.main.get()));
    qv::data::DataGrid* albums = b->AlbumGrid;
    // An open editor is detected as a visible widget placed on the current cell; if there is none,
    // the result is null.
    auto openEditor = [albums]() -> QWidget* {
        QWidget* editor = albums->indexWidget(albums->currentIndex());
        return editor && editor->isVisible() ? editor : nullptr;
    };
    albums->setFocus();
    settle();

    // The keys z then o move to ZOO, the album whose name they begin, and no editor opens.
    typeText("zo");
    settle();
    EXPECT_EQ(openEditor(), nullptr);
    EXPECT_EQ(b->albumName(), "ZOO");
    // Neither F2 nor a double click may open the name's editor in view mode, and the album table
    // stays in Browse.
    QTest::keyClick(albums, Qt::Key_F2);
    const QRect cell = albums->visualRect(albums->currentIndex());
    QTest::mouseDClick(albums->viewport(), Qt::LeftButton, {}, cell.center());
    settle();
    EXPECT_EQ(openEditor(), nullptr);
    EXPECT_EQ(b->Table1->state(), qv::data::State::Browse);

    // With edit mode on, the first key opens the editor, and that key stays in it as the editor's
    // text.
    b->Edit3->trigger();
    albums->setFocus();
    settle();
    QTest::keyClick(albums, 'X');
    settle();
    auto* editor = qobject_cast<QLineEdit*>(openEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "X");
    // Escape gives up the edit. After closing, the stored name of the current album, ZOO, is
    // unchanged.
    QTest::keyClick(editor, Qt::Key_Escape);
    b->Close1Click();
    settle();
    EXPECT_EQ(world.record(world.table(LkAlbumTableName), {Zoo}).value("Album"), "ZOO");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
}

// ---------------------------------------------------------------------------------------------
// Moving an image within its album

TEST(BrowserMove, WithinTheAlbumRenumbersImagesAndTheirTags) {
    using Map = QMap<int, int>; // picture number -> position
    // Moving an image from one position to another shifts each image strictly between the two by
    // one place toward the source, and tags follow their pictures. In the first case, moving 2 to
    // 5 sends picture 2 to 5, picture 3 from 3 to 2 and picture 4 from 5 to 4. The tags change
    // from {2:2, 4:5} to {2:5, 4:4}. The gap at position 4 is filled, and picture 5 at 6 is left
    // alone.
    struct Case {
        const char* name;
        Map images;
        Map tags;
        int from, to;
        Map expectedImages;
        Map expectedTags;
    } cases[] = {
        {"up over a position nobody holds",
         {{1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 6}},
         {{2, 2}, {4, 5}},
         2,
         5,
         {{1, 1}, {2, 5}, {3, 2}, {4, 4}, {5, 6}},
         {{2, 5}, {4, 4}}},
        {"down to the front",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}},
         {{1, 1}, {3, 3}, {5, 5}},
         5,
         2,
         {{1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 2}},
         {{1, 1}, {3, 4}, {5, 2}}},
        {"first to last without tags",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}},
         {},
         1,
         4,
         {{1, 4}, {2, 1}, {3, 2}, {4, 3}},
         {}},
        {"onto its own position",
         {{1, 1}, {2, 2}, {3, 3}},
         {{2, 2}},
         2,
         2,
         {{1, 1}, {2, 2}, {3, 3}},
         {{2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserWorld world;
        world.addAlbum(Beach, "BEACH");
        world.addAlbum(Zoo, "ZOO");
        for (auto it = c.images.begin(); it != c.images.end(); ++it)
            world.addImage(Beach, it.key(), it.value());
        // A ZOO image and its tag share the position 2 with BEACH, so any renumbering that reaches
        // past the album shows up in ZOO.
        world.addImage(Zoo, 1, 2); // another album's image stays where it is
        world.addTag(Zoo, 1, 2);
        for (auto it = c.tags.begin(); it != c.tags.end(); ++it)
            world.addTag(Beach, it.key(), it.value());
        qv::ui::ScriptedUi ui;
        auto started = openBrowser(world, Beach, "BEACH", c.from);
        ASSERT_NE(started.browser, nullptr);
        TShowForm* b = started.browser;
        ASSERT_EQ(b->imagePosition(), c.from);

        // Starting the move marks it pending, shows Panel4 with the image's picture, and disables
        // the album list, the information group, the categories and the comments, so that the user
        // can only pick a target.
        b->item("WithinAlbum1")->trigger();
        EXPECT_TRUE(MovePending);
        EXPECT_FALSE(b->Panel4->isHidden());
        EXPECT_FALSE(b->MoveImage->pixmap().isNull());
        for (QWidget* w :
             {static_cast<QWidget*>(b->AlbumGrid), static_cast<QWidget*>(b->InformationGroup),
              static_cast<QWidget*>(b->CatGrid), static_cast<QWidget*>(b->Comments)})
            EXPECT_FALSE(w->isEnabled());

        // The target image is made current through the image table before the right click that
        // completes the move.
        ASSERT_TRUE(b->Table2->findKey({Beach, c.to}));
        // While a move is pending, the right click drops the image on the current one instead of
        // opening the pop-up menu, which the last check confirms.
        rightClick(b->ThumbGrid->viewport());
        settle();
        EXPECT_FALSE(MovePending);
        EXPECT_TRUE(b->Panel4->isHidden());
        // The two globals record the source and target positions of the move that was just done,
        // including a move onto the image's own position.
        EXPECT_EQ(MoveSourcePosition, c.from);
        EXPECT_EQ(MoveTargetPosition, c.to);
        EXPECT_EQ(world.positions(Beach), c.expectedImages);
        EXPECT_EQ(world.tagPositions(Beach), c.expectedTags);
        EXPECT_EQ(world.positions(Zoo), (Map{{1, 2}}));
        EXPECT_EQ(world.tagPositions(Zoo), (Map{{1, 2}}));
        for (QWidget* w :
             {static_cast<QWidget*>(b->AlbumGrid), static_cast<QWidget*>(b->InformationGroup),
              static_cast<QWidget*>(b->CatGrid), static_cast<QWidget*>(b->Comments)})
            EXPECT_TRUE(w->isEnabled());
        EXPECT_FALSE(b->PopupMenu1->isVisible());
    }
}

TEST(BrowserMove, CancelLeavesPositionsAndTheNextRightClickPopsUpTheMenu) {
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH");
    for (int n = 1; n <= 3; ++n)
        world.addImage(Beach, n, n);
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Beach, "BEACH", 1);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    // Calls the handler directly, which does what the menu item does.
    b->WithinAlbum1Click();
    b->Table2->findKey({Beach, 3});
    // Cancelling ends the pending move, hides the panel, clears its picture and enables the
    // disabled controls again, even though another image was made current meanwhile.
    b->CancelMoveButn->click();
    EXPECT_FALSE(MovePending);
    EXPECT_TRUE(b->Panel4->isHidden());
    EXPECT_TRUE(b->MoveImage->pixmap().isNull());
    EXPECT_TRUE(b->AlbumGrid->isEnabled());
    EXPECT_TRUE(b->Comments->isEnabled());

    // With no move pending, the right click opens PopupMenu1, and the current image stays 3.
    rightClick(b->ThumbGrid->viewport());
    EXPECT_TRUE(b->PopupMenu1->isVisible());
    EXPECT_EQ(b->imagePosition(), 3); // the right button does not move the current image
    // The menu is closed before checking that the positions did not change.
    closePopups();
    EXPECT_EQ(world.positions(Beach), (QMap<int, int>{{1, 1}, {2, 2}, {3, 3}}));
}

// ---------------------------------------------------------------------------------------------
// Categories

struct BrowserCategories : ::testing::Test {
    // Each test starts from BEACH with two images, a category list of Holiday and Sea, and Sea on
    // image 1. It opens in edit mode at position 1.
    BrowserWorld world;
    qv::ui::ScriptedUi ui;
    qv::test::StartedBrowser started;
    TShowForm* b = nullptr;

    void SetUp() override {
        world.addAlbum(Beach, "BEACH");
        world.addImage(Beach, 1, 1);
        world.addImage(Beach, 2, 2);
        for (const char* c : {"Holiday", "Sea"})
            world.addListCategory(c);
        world.addCategory(Beach, 1, "Sea");
        // A fatal failure here ends SetUp, and googletest then skips the test body.
        started = openBrowser(world, Beach, "BEACH", 1, true);
        ASSERT_NE(started.browser, nullptr);
        b = started.browser;
        // Clears what opening showed, so that only messages from the test body count.
        ui.clear();
    }
};

TEST_F(BrowserCategories, PostingChecksTheListEmptinessAndDuplicates) {
    struct Case {
        const char* name;
        bool newRow;      // a new row, or the existing "Sea" row edited
        QString category; // what is typed
        bool stored;      // the post went through (or ended without a message)
        QString message;
        MsgKind kind;
        QStringList expected; // the image's categories afterwards
    } cases[] = {
        {"valid new", true, "Holiday", true, "", MsgKind::Information, {"Holiday", "Sea"}},
        {"not in the list",
         true,
         "Mountains",
         false,
         "Not a valid category.",
         MsgKind::Error,
         {"Sea"}},
        {"list is case-sensitive",
         true,
         "sea",
         false,
         "Not a valid category.",
         MsgKind::Error,
         {"Sea"}},
        {"duplicate of the image",
         true,
         "Sea",
         false,
         "Duplicate Entry.  Use Ctrl+Del to clear the entry or make it unique.",
         MsgKind::Warning,
         {"Sea"}},
        {"emptied existing row is removed", false, "", true, "", MsgKind::Information, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start each case from the image's one category.
        b->Table3->cancel();
        for (const QString& cat : world.categories(Beach, 1))
            if (cat != "Sea") {
                b->Table3->findKey({Beach, 1, cat});
                b->Table3->deleteRecord();
            }
        if (world.categories(Beach, 1).isEmpty())
            world.addCategory(Beach, 1, "Sea");
        b->Table3->refresh();
        ui.clear();

        // A new row is inserted, or else the existing Sea row is edited; the last case empties
        // that row.
        if (c.newRow) {
            b->Table3->insert();
        } else {
            ASSERT_TRUE(b->Table3->findKey({Beach, 1, "Sea"}));
            b->Table3->edit();
        }
        // An empty case text is written as a null value, the same as a cleared field.
        b->Table3->setValue("Category", c.category.isEmpty() ? QVariant() : c.category);
        // post reports whether the row went through. Emptying an existing row counts as going
        // through and removes the row.
        EXPECT_EQ(b->Table3->post(), c.stored);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ui.messages().isEmpty());
        } else {
            ASSERT_EQ(ui.messages().size(), 1);
            EXPECT_EQ(ui.messages()[0].text, c.message);
            EXPECT_EQ(ui.messages()[0].kind, c.kind);
            // Every refusal comes with a beep, whether it is an Error or a Warning.
            EXPECT_TRUE(ui.messages()[0].beep);
        }
        QStringList got = world.categories(Beach, 1);
        got.sort();
        EXPECT_EQ(got, c.expected);
    }
    // Drops any row left pending by the last case, before the fixture is torn down.
    b->Table3->cancel();
}

// Typed and handed over with Return, a category that is not in the list is refused when the
// user clicks another thumbnail: the image stays, with the row as typed, and what the user types
// over it is stored when the next thumbnail is clicked. Nothing typed is lost on the way.
TEST_F(BrowserCategories, ARefusedCategoryKeepsTheImageAndTheRowUntilMended) {
    // Collects Qt's warnings for the check at the end. The scripted UI answers through
    // answerOnScreen, so the refusal box goes through the on-screen path that affects focus and
    // activation.
    qv::test::QtWarnings warnings;
    ui.answerWith(qv::test::answerOnScreen);
    started.main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(started.main.get()));
    b->CatGrid->setFocus();
    // Down on the last row starts a new row after Sea.
    QTest::keyClick(b->CatGrid, Qt::Key_Down); // a new row after "Sea"
    typeText("Mountains");
    // Return hands the typed text to the row without posting it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    // Clicking another thumbnail has to post the pending row first. The row is refused, so the
    // move to image 2 does not happen.
    clickCell(b->ThumbGrid, 1);
    settle();
    EXPECT_EQ(ui.texts(), QStringList{"Not a valid category."});
    EXPECT_EQ(b->imagePosition(), 1);
    // The thumbnail selection stays on row 0 as well, so the grid does not show an image that is
    // not current.
    EXPECT_EQ(b->ThumbGrid->currentIndex().row(), 0);
    EXPECT_EQ(b->Table3->state(), qv::data::State::Insert);
    // The refused row stays in insert state with its text, and nothing reaches the stored
    // categories.
    ASSERT_EQ(b->CatGrid->model()->rowCount(), 2);
    EXPECT_EQ(b->CatGrid->model()->index(1, 0).data().toString(), "Mountains");
    EXPECT_EQ(world.categories(Beach, 1), QStringList{"Sea"});

    started.main->activateWindow(); // as the window manager does when the box has gone
    ASSERT_TRUE(QTest::qWaitForWindowActive(started.main.get()));
    clickCell(b->CatGrid, 1);
    // Clicking the row opens its editor, and the typed text replaces the Mountains it showed.
    typeText("Holiday"); // replaces the text the row shows
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    // This time the post succeeds and image 2 becomes current.
    clickCell(b->ThumbGrid, 1);
    settle();
    EXPECT_EQ(b->imagePosition(), 2);
    QStringList got = world.categories(Beach, 1);
    got.sort();
    EXPECT_EQ(got, (QStringList{"Holiday", "Sea"}));
    // No second message appears; the list still holds only the earlier refusal.
    EXPECT_EQ(ui.texts(), QStringList{"Not a valid category."});
    // None of the collected Qt warnings may mention an editor.
    EXPECT_EQ(warnings.texts().filter("editor"), QStringList{});
}

// The categories grid of an image without categories starts a row when the user types into it
// in edit mode; in view mode typing changes nothing.
TEST_F(BrowserCategories, TypingIntoTheEmptyGridStartsARowInEditModeOnly) {
    // Image 2 has no categories. The view-mode case runs first, then the edit-mode case.
    started.main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(started.main.get()));
    const struct {
        bool editMode;
        QStringList stored; // image 2's categories afterwards
    } cases[] = {{false, {}}, {true, {"Holiday"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editMode ? "edit mode" : "view mode");
        clickCell(b->ThumbGrid, 1);
        settle();
        ASSERT_EQ(b->imagePosition(), 2);
        // Toggles only when the mode differs. The fixture opened in edit mode, so the first case
        // turns it off.
        if (b->editMode() != c.editMode)
            b->Edit3->trigger();
        // The click gives the empty grid the focus, and the assertion confirms it before any
        // typing.
        QTest::mouseClick(b->CatGrid->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        ASSERT_EQ(QApplication::focusWidget(), b->CatGrid);
        // In edit mode, "Hol" ends up stored as Holiday, the list entry it begins. In view mode
        // nothing is stored.
        typeText("Hol");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        // Moving back to image 1 is what posts any row typed for image 2. Image 1 must keep only
        // Sea in both modes.
        clickCell(b->ThumbGrid, 0);
        settle();
        EXPECT_EQ(b->imagePosition(), 1);
        EXPECT_EQ(world.categories(Beach, 2), c.stored);
        EXPECT_EQ(world.categories(Beach, 1), QStringList{"Sea"});
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
}

// Setting a category and then clearing it leaves a new row with no value. Posting it succeeds but
// stores nothing and shows no message.
TEST_F(BrowserCategories, AnEmptyNewRowIsNotStored) {
    b->Table3->insert();
    b->Table3->setValue("Category", "Holiday");
    b->Table3->setValue("Category", QVariant());
    EXPECT_TRUE(b->Table3->post());
    EXPECT_EQ(world.categories(Beach, 1), QStringList{"Sea"});
    EXPECT_TRUE(ui.messages().isEmpty());
}

// The cases build on one another, so the list grows from case to case. Empty text adds nothing and
// says nothing. "Sea" is already in the list, so it gets an Information box with a beep. "sea"
// differs by case and is added, and then Mountains is added.
TEST_F(BrowserCategories, AddAsNewAddsOnlyWhatTheListLacksExactly) {
    struct Case {
        QString text;
        QString message; // empty: none
        QStringList list;
    } cases[] = {
        {"", "", {"Holiday", "Sea"}},
        {"Sea", "This category already exists.", {"Holiday", "Sea"}},
        {"sea", "", {"Holiday", "Sea", "sea"}},
        {"Mountains", "", {"Holiday", "Mountains", "Sea", "sea"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ui.clear();
        b->AddAsNewCategory(c.text);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ui.messages().isEmpty());
        } else {
            ASSERT_EQ(ui.messages().size(), 1);
            EXPECT_EQ(ui.messages()[0].text, c.message);
            EXPECT_EQ(ui.messages()[0].kind, MsgKind::Information);
            EXPECT_TRUE(ui.messages()[0].beep);
        }
        QStringList got = world.listCategories();
        got.sort();
        EXPECT_EQ(got, c.list);
    }
    // The image's own categories are not touched.
    EXPECT_EQ(world.categories(Beach, 1), QStringList{"Sea"});
}

TEST_F(BrowserCategories, InsertAndDeleteCommandsWorkOnTheImagesRows) {
    // The command starts a new category row for the current image.
    b->Insert1Click();
    EXPECT_EQ(b->Table3->state(), qv::data::State::Insert);
    b->Table3->setValue("Category", "Holiday");
    ASSERT_TRUE(b->Table3->post());
    // Makes Sea the current row, so the delete command removes Sea and leaves Holiday. Image 2
    // stays untouched.
    ASSERT_TRUE(b->Table3->findKey({Beach, 1, "Sea"}));
    b->Delete3Click();
    EXPECT_EQ(world.categories(Beach, 1), QStringList{"Holiday"});
    EXPECT_TRUE(world.categories(Beach, 2).isEmpty());
}

TEST_F(BrowserCategories, TheCategoryEditorPopsUpTheCategoryMenu) {
    // Typed into the grid's editor, a new category reaches the list through the editor's own
    // pop-up menu.
    ASSERT_TRUE(b->Table3->findKey({Beach, 1, "Sea"}));
    // The current index can be invalid even after findKey, so the first cell is used instead.
    QModelIndex at = b->CatGrid->currentIndex();
    if (!at.isValid())
        at = b->CatGrid->model()->index(0, 0);
    // Opening the cell's editor creates a LookupComboBox inside the grid, and the test finds it as
    // a child.
    b->CatGrid->edit(at);
    settle();
    auto* editor = b->CatGrid->findChild<qv::data::LookupComboBox*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    editor->lineEdit()->setText("Mountains");
    // Counts how often the browser's PopupMenu3 is about to show. A context-menu request on either
    // the line edit or the combo box must show that menu exactly once.
    QSignalSpy shown(b->PopupMenu3, &QMenu::aboutToShow);
    for (QWidget* target :
         {static_cast<QWidget*>(editor->lineEdit()), static_cast<QWidget*>(editor)}) {
        SCOPED_TRACE(target->metaObject()->className());
        const int before = int(shown.size());
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(4, 4),
                                    target->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(target, &menuEvent);
        EXPECT_EQ(shown.size(), before + 1);
        closePopups();
    }
    // Add as New takes the editor's text, Mountains, into the category list. The image's own rows
    // are then dropped by closing the editor and cancelling.
    b->item("AddasNew1")->trigger();
    QStringList got = world.listCategories();
    got.sort();
    EXPECT_EQ(got, (QStringList{"Holiday", "Mountains", "Sea"}));
    b->CatGrid->closePersistentEditor(at);
    b->Table3->cancel();
}

// ---------------------------------------------------------------------------------------------
// The tag box

// Clicks the check box where the user does: on its box, which need not be in the middle of a
// check box given more room than its text needs.
void clickCheckBox(QCheckBox* box) {
    // initFrom copies the box's state and rectangle into the option, so subElementRect gives the
    // indicator rectangle for the current style.
    QStyleOptionButton option;
    option.initFrom(box);
    QTest::mouseClick(
        box, Qt::LeftButton, Qt::NoModifier,
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

// Images 1 to 3 sit at positions 1 to 3, and only picture 3 is tagged.
TEST(BrowserTagBox, WritesTheTagOfTheImageShownOnlyWhenTheUserClicks) {
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH");
    for (int n = 1; n <= 3; ++n)
        world.addImage(Beach, n, n);
    world.addTag(Beach, 3, 3);
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Beach, "BEACH", 1);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    EXPECT_FALSE(b->TaggedBox->isChecked());

    // The user's click on image 1 writes its tag, next to the existing tag of picture 3.
    clickCheckBox(b->TaggedBox);
    EXPECT_TRUE(b->TaggedBox->isChecked());
    EXPECT_EQ(world.tagPositions(Beach), (QMap<int, int>{{1, 1}, {3, 3}}));

    // Moving to other images only shows their state; nothing is written.
    b->Table2->findKey({Beach, 2});
    // Moving through the images only sets the box to each image's state.
    EXPECT_FALSE(b->TaggedBox->isChecked());
    b->Table2->findKey({Beach, 3});
    EXPECT_TRUE(b->TaggedBox->isChecked());
    // A change made by the program writes nothing, so the tag of picture 3 stays stored although
    // the box was unchecked.
    b->TaggedBox->setChecked(false); // set by the program, not the user
    EXPECT_EQ(world.tagPositions(Beach), (QMap<int, int>{{1, 1}, {3, 3}}));

    // Showing image 3 again sets the box back to checked from the stored tag.
    b->Table2->findKey({Beach, 3});
    clickCheckBox(b->TaggedBox); // box shows checked: this untags 3
    EXPECT_FALSE(b->TaggedBox->isChecked());
    EXPECT_EQ(world.tagPositions(Beach), (QMap<int, int>{{1, 1}}));
    EXPECT_TRUE(ui.messages().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Closing and handing over

TEST(BrowserClose, ShowsThePanelUnlessHandingOverAndKeepsTheNotebookPage) {
    // One ScriptedUi covers both openings, so the final check sees every message from both.
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH");
    world.addImage(Beach, 1, 1);
    qv::ui::ScriptedUi ui;
    {
        auto started = openBrowser(world, Beach, "BEACH", 1);
        ASSERT_NE(started.browser, nullptr);
        EXPECT_EQ(started.browser->TabbedNotebook1->currentIndex(), 0);
        // The page chosen before closing is written to the registry and restored when the browser
        // opens again.
        started.browser->TabbedNotebook1->setCurrentIndex(1);
        started.browser->Close1Click();
        settle();
        EXPECT_EQ(started.main->workingWindow(), nullptr);
        // A plain close shows the main panel again.
        EXPECT_TRUE(started.main->panelShown());
        EXPECT_EQ(ReadRegInt(BrowserPageSection, BrowserPageValue), 1);

        started.main->OpenBrowser(Beach, "BEACH", 1);
        settle();
        auto* again = qobject_cast<TShowForm*>(started.main->workingWindow());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->TabbedNotebook1->currentIndex(), 1);
        // BrowserHandOver is false after opening. With it set, closing leaves the panel hidden, as
        // the next working window expects.
        EXPECT_FALSE(BrowserHandOver);
        BrowserHandOver = true; // as a command that opens another working window does
        qv::ui::closeWindow(again);
        settle();
        EXPECT_EQ(started.main->workingWindow(), nullptr);
        EXPECT_FALSE(started.main->panelShown());
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// After a lookup-list editor

TEST(BrowserLookups, ANoticeTheEditorRemovedIsNotWrittenBackByALaterPost) {
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH");
    world.append(world.table(LkCopyTableName), {{"Copyright Information", "(c) Old Owner"}});
    world.addImage(Beach, 1, 1,
                   {{"Copyright Restricted", true}, {"Copyright Information", "(c) Old Owner"}});
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Beach, "BEACH", 1, true);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    ASSERT_EQ(b->Table2->text("Copyright Information"), "(c) Old Owner");

    // What the copyright editor does when the user deletes the notice.
    {
        // Separate cursors delete the notice from the list and clear it in the image record,
        // without going through the browser's tables.
        qv::db::Cursor list(world.table(LkCopyTableName));
        ASSERT_TRUE(list.findKey({"(c) Old Owner"}));
        list.deleteRecord();
        qv::db::Cursor images(world.table(FotoInfoTableName));
        ASSERT_TRUE(images.findKey({Beach, 1}));
        images.edit();
        images.setValue("Copyright Information", QVariant());
        images.post();
    }
    // After the lookup edit, the browser reads both tables again: the image shows no notice and
    // the list is empty.
    b->RefreshAfterLookupEdit();
    EXPECT_EQ(b->Table2->text("Copyright Information"), "");
    EXPECT_EQ(b->LkCopyTable->recordCount(), 0);

    b->Table2->edit();
    b->Table2->setValue("Caption", "Renamed");
    ASSERT_TRUE(b->Table2->post());
    const QVariantMap record = world.record(world.table(FotoInfoTableName), {Beach, 1});
    EXPECT_EQ(record.value("Caption"), "Renamed");
    EXPECT_FALSE(record.value("Copyright Information").isValid());
}

// ---------------------------------------------------------------------------------------------
// Coming back to the browser

TEST(BrowserRefresh, ChangesMadeElsewhereShowOnActivationNotFromAPaint) {
    // Opens BEACH with two images, so the thumbnail grid starts with two rows.
    BrowserWorld world;
    world.addAlbum(Beach, "BEACH");
    world.addImage(Beach, 1, 1);
    world.addImage(Beach, 2, 2);
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Beach, "BEACH", 1);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    ASSERT_EQ(b->ThumbGrid->model()->rowCount(), 2);

    // The third image is written to the store behind the browser's back.
    world.addImage(Beach, 3, 3); // as a dialog of a library would
    // A repaint alone must not read the store again, so the grid keeps two rows.
    b->repaint();
    EXPECT_EQ(b->ThumbGrid->model()->rowCount(), 2);

    // The main window is made active, then the ActivationChange event is sent to the browser
    // directly, as the window system would send it. That event is what makes the grid show the
    // third image.
    QApplication::setActiveWindow(started.main.get());
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(b, &activation);
    EXPECT_EQ(b->ThumbGrid->model()->rowCount(), 3);
}
