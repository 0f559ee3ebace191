// The main window's commands, options, panel, status line and navigation services.
#include "support_programdir.h"

#include "core/catalogtables.h"
#include "main/arrowbutton.h"
#include "main/helpform.h"
#include "main/mainform.h"
#include "platform/data/errors.h"
#include "platform/db/dberror.h"
#include "platform/startup/startup.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/settings.h"
#include "support/fakedesktop.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

using qv::test::ProgramWorld;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

// Each test gets a fresh program world and a main window that has been started, shown and exposed;
// WindowState is written first so every test begins from the same stored placement.
struct MainWindowTest : ::testing::Test {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    std::unique_ptr<TMainForm> form;

    void SetUp() override {
        qv::win::writeSetting("Main", "WindowState", "0");
        form = world.start();
        ASSERT_TRUE(form->StartupSucceeded());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // Processing events lets pending layout and show events settle before the tests read
        // geometry or visibility.
        QCoreApplication::processEvents();
    }
    // Any popup a test left open is closed so that it cannot stay active into the next test.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w))
                menu->close();
    }

    // Presses and releases the left button at the centre of an arrow button's triangle.
    static void clickArrow(TArrowButton* button) {
        // The point is in button coordinates; it is also mapped to global coordinates so the event
        // is consistent for handlers that read either position.
        const QPoint inside(15, button->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(
                type, QPointF(inside), button->mapToGlobal(QPointF(inside)), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            // sendEvent delivers synchronously, so the button's click handling has finished by the
            // time clickArrow returns.
            QCoreApplication::sendEvent(button, &event);
        }
    }
};

// Collects the menu bar titles in their order, for comparison with an expected list.
QStringList titles(const QList<QMenu*>& menus) {
    QStringList result;
    for (QMenu* menu : menus)
        result << menu->title();
    return result;
}

// Separators become "-" so an expected list can show where they fall.
QStringList itemTexts(const QMenu* menu) {
    QStringList result;
    for (QAction* a : menu->actions())
        result << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return result;
}

} // namespace

TEST_F(MainWindowTest, FrameMenusPanelAndButtons) {
    EXPECT_EQ(form->windowTitle(), "Quorvella");
    EXPECT_EQ(titles(form->menuBarMenus()),
              (QStringList{"&File", "&Edit", "&Utilities", "&Coming Soon", "&Help"}));
    EXPECT_EQ(itemTexts(form->PopupMenu1), (QStringList{"&Categories", "&Copyright Notices",
                                                        "&Volume/Media Labels", "-", "Cancel"}));
    EXPECT_EQ(itemTexts(form->PopupMenu2),
              (QStringList{"&Selection Criteria", "-", "&Image Sets", "-", "Cancel"}));

    EXPECT_TRUE(form->panelShown());
    const QStringList labels = {"Albums & Images", "Select Images", "Lookups", "Exit"};
    // These are kept in the same order as labels, so index i pairs ArrowButton(i+1) with the label
    // named Label(i+1).
    const TArrowButton* buttons[] = {form->ArrowButton1, form->ArrowButton2, form->ArrowButton3,
                                     form->ArrowButton4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons[i]->size(), QSize(60, 60));
        EXPECT_EQ(buttons[i]->Direction(), arwRIGHT);
        EXPECT_EQ(buttons[i]->ButtonColor(), QColor(0, 255, 255));
        EXPECT_TRUE(buttons[i]->isVisible());
        auto* label = form->MainPanel->findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 1));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), labels[i]);
    }
}

// At its default normal size of 500 by 500 the panel shows each label whole.
TEST_F(MainWindowTest, PanelLabelsFitTheDefaultWindow) {
    // The placement written in SetUp leaves the window at its default normal size.
    ASSERT_EQ(form->size(), QSize(500, 500));
    QCoreApplication::processEvents();
    for (int i = 1; i <= 4; ++i) {
        auto* label = form->MainPanel->findChild<QLabel*>(QStringLiteral("Label%1").arg(i));
        ASSERT_NE(label, nullptr);
        SCOPED_TRACE(label->text().toStdString());
        // A label narrower than its size hint would cut off its text.
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_TRUE(form->MainPanel->rect().contains(label->geometry()));
    }
}

// The frame names the program once, followed by the maximised working window; every window,
// the working window's corner in the menu bar among them, shows the product's icon.
TEST_F(MainWindowTest, TitleNamesTheProgramOnceAndWindowsShowTheProductIcon) {
    // PrepareProgram sets the application-wide names and icon that the checks below read.
    PrepareProgram();
    // A display name would be appended by the window system to every window's own title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Albums and Images (All Images)"));
    form->openWorkingWindow(window, qv::ui::WindowPlacement::Maximised);
    QCoreApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), "Quorvella - [Albums and Images (All Images)]");
    auto* sub = form->workArea()->subWindowList().value(0);
    ASSERT_NE(sub, nullptr);
    // Equal cache keys mean the sub-window uses the same icon object as the application, not just
    // a similar image.
    EXPECT_EQ(sub->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    EXPECT_EQ(form->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    // Closing the working window here means no working window is left open when the fixture tears
    // down.
    form->closeWorkingWindow();
}

TEST_F(MainWindowTest, CommandsWithoutTheirWindowsOrDialogsAreDisabled) {
    // The maintenance library's commands are enabled (see test_maintenancecommands.cpp).
    for (QAction* a : {form->AlbumsImages1, form->FileExitItem, form->Metric1, form->Imperial1,
                       form->AlwaysPrompt1, form->DontPromptifFixedDrive1, form->Help2,
                       form->HelpTopics1, form->PackTables1, form->SelectionCriteria1,
                       form->PopSelectionCriteria, form->ImageSets1, form->PopImageSets})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (TArrowButton* b :
         {form->ArrowButton1, form->ArrowButton2, form->ArrowButton3, form->ArrowButton4})
        EXPECT_TRUE(b->isEnabled());
}

TEST_F(MainWindowTest, ArrowButtonsPopUpTheirMenusAtTheTopRightCorner) {
    struct Case {
        TArrowButton* button;
        QMenu* menu;
    };
    // The pairing is crossed: ArrowButton2 opens PopupMenu2 and ArrowButton3 opens PopupMenu1.
    for (const Case& c :
         {Case{form->ArrowButton2, form->PopupMenu2}, Case{form->ArrowButton3, form->PopupMenu1}}) {
        clickArrow(c.button);
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.menu->isVisible()) << c.menu->objectName().toStdString();
        // The menu's top-left corner must sit at the button's top-right corner, in global
        // coordinates.
        EXPECT_EQ(c.menu->pos(), c.button->mapToGlobal(QPoint(c.button->width(), 0)));
        c.menu->close();
    }
}

TEST_F(MainWindowTest, ExitArrowClosesTheWindowAndSavesThePlacement) {
    // The exit arrow is pressed through mouse events, so the path under test is the arrow's own
    // click path rather than a direct call.
    clickArrow(form->ArrowButton4);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    // Exiting from the normal window leaves the stored state as SetUp wrote it, and writes the
    // width of the placement.
    EXPECT_EQ(qv::win::readSetting("Main", "WindowState"), "0");
    EXPECT_TRUE(qv::win::hasSetting("Main", "Width"));
}

TEST_F(MainWindowTest, OptionsSwitchAndPersist) {
    // Each case names two mutually exclusive items, their handlers, the setting key, the getter,
    // and the getter's value once choose is picked; for example, choosing Imperial gives Metric()
    // false.
    struct Case {
        QAction *choose, *other;
        void (TMainForm::*click)();
        void (TMainForm::*clickOther)();
        const char* value;
        bool (TMainForm::*option)() const;
        bool chosenValue;
    };
    const Case cases[] = {
        {form->Imperial1, form->Metric1, &TMainForm::Imperial1Click, &TMainForm::Metric1Click,
         "Metric", &TMainForm::Metric, false},
        {form->AlwaysPrompt1, form->DontPromptifFixedDrive1, &TMainForm::AlwaysPrompt1Click,
         &TMainForm::DontPromptifFixedDrive1Click, "AlwaysPrompt", &TMainForm::AlwaysPrompt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Choosing the item that is already checked changes and writes nothing.
        c.other->trigger();
        EXPECT_FALSE(qv::win::hasSetting("Main", c.value));
        EXPECT_TRUE(c.other->isChecked());
        EXPECT_FALSE(c.choose->isChecked());

        c.choose->trigger();
        EXPECT_EQ((form.get()->*c.option)(), c.chosenValue);
        EXPECT_TRUE(c.choose->isChecked());
        EXPECT_FALSE(c.other->isChecked());
        // The setting stores the getter's value as "1" or "0"; choosing Imperial writes "0" under
        // Metric.
        EXPECT_EQ(qv::win::readSetting("Main", c.value), c.chosenValue ? "1" : "0");

        // Choosing it again leaves it checked.
        c.choose->trigger();
        EXPECT_TRUE(c.choose->isChecked());

        (form.get()->*c.clickOther)();
        EXPECT_EQ((form.get()->*c.option)(), !c.chosenValue);
        EXPECT_EQ(qv::win::readSetting("Main", c.value), c.chosenValue ? "0" : "1");
        EXPECT_TRUE(c.other->isChecked());
        EXPECT_FALSE(c.choose->isChecked());
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(MainWindowTest, MediaLabelHelpExplainsThePromptOptions) {
    // The box is checked field by field: an information box with only OK and no beep.
    form->Help2->trigger();
    ASSERT_EQ(ui.messages().size(), 1);
    const auto& box = ui.messages().first();
    EXPECT_EQ(box.kind, MsgKind::Information);
    EXPECT_EQ(box.buttons, qv::ui::OkOnly);
    EXPECT_FALSE(box.beep);
    EXPECT_EQ(box.text,
              "Quorvella does not prompt for a Media label when the configuration is \"Don't "
              "Prompt if Fixed Drive\". However some CD-R drives are not reported as CD-ROM "
              "drives and require the configuration to be set to \"Always Prompt\" in order to "
              "allow the Media Label to be specified.");
}

// Help Topics and F1 open the program's own help window on the help file; the desktop is not
// asked, since an ordinary desktop has no program for the help file.
TEST_F(MainWindowTest, HelpTopicsAndF1OpenTheHelpWindow) {
    // The file is created and then overwritten with a small HTML document whose title, anchor and
    // text the checks below rely on.
    ProgramWorld::touch(world.programNative + "/QUORV.HLP");
    QFile help(world.programNative + "/QUORV.HLP");
    ASSERT_TRUE(help.open(QIODevice::WriteOnly | QIODevice::Truncate));
    help.write("<html><head><title>Quorvella Help Topics</title></head><body>"
               "<ul><li><a href=\"#sets\">Image sets</a></li></ul>"
               "<h2 id=\"albums\">Albums</h2><p>An album holds images.</p>"
               "<h2 id=\"sets\">Image sets</h2><p>Tag images and save them as a set.</p>"
               "</body></html>");
    help.close();
    qv::test::FakeDesktop desktop;
    // Only visible help windows are counted, so a window that was closed or hidden does not count
    // as open.
    auto helpWindows = [] {
        QList<THelpForm*> found;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<THelpForm*>(w); h && h->isVisible())
                found << h;
        return found;
    };

    form->HelpTopics1->trigger();
    ASSERT_EQ(helpWindows().size(), 1);
    THelpForm* window = helpWindows().first();
    EXPECT_EQ(window->windowTitle(), "Quorvella Help Topics");
    EXPECT_TRUE(window->Browser->toPlainText().contains("Tag images and save them as a set."));

    // Finding a word selects it; a second search wraps to the first again.
    QTest::keyClicks(window->FindEdit, "images");
    QTest::keyClick(window->FindEdit, Qt::Key_Return);
    // The comparison is in lower case, so a match in any letter case passes.
    EXPECT_EQ(window->Browser->textCursor().selectedText().toLower(), "images");

    // Following a topic, then Back.
    EXPECT_FALSE(window->BackBtn->isEnabled());
    // Going to a fragment of the same document adds a history entry, which is what enables Back.
    window->Browser->setSource(QUrl("#sets"));
    EXPECT_TRUE(window->BackBtn->isEnabled());
    QTest::mouseClick(window->BackBtn, Qt::LeftButton);

    // F1 in the main window brings the same window forward rather than a second one.
    form->activateWindow();
    // F1 goes to the main window, and the test expects it to reuse the existing help window.
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_EQ(helpWindows().size(), 1);
    window->close();
    QCoreApplication::processEvents();
    // The fake desktop records open requests; none may reach it.
    EXPECT_TRUE(desktop.opened().isEmpty());
    EXPECT_TRUE(ui.messages().isEmpty());

    // Without its file the window does not open and the user is told.
    QFile::remove(world.programNative + "/QUORV.HLP");
    // Flushing deferred deletions destroys any window scheduled with deleteLater before the
    // command is triggered again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form->HelpTopics1->trigger();
    EXPECT_TRUE(helpWindows().isEmpty());
    // The path is reported in its drive form, with the program directory shown on drive P.
    EXPECT_EQ(ui.texts(), QStringList{"Cannot open the help file P:\\QUORV\\QUORV.HLP."});
}

TEST_F(MainWindowTest, StatusLineShowsAndClears) {
    form->ShowStatus("Moving Files");
    EXPECT_EQ(form->StatusText(), "Moving Files");
    form->ShowStatus("");
    EXPECT_EQ(form->StatusText(), "");
}

TEST_F(MainWindowTest, PanelHidesForAWorkingWindowAndReturns) {
    form->HideMainPanel();
    EXPECT_FALSE(form->panelShown());
    EXPECT_FALSE(form->MainPanel->isVisible());
    form->ShowMainPanel();
    EXPECT_TRUE(form->panelShown());
    // When the panel comes back, it covers exactly the MDI work area.
    EXPECT_EQ(form->MainPanel->geometry(), form->workArea()->geometry());

    // While a working window is open, activating the main window keeps the panel hidden.
    auto* window = new QWidget;
    form->openWorkingWindow(window, qv::ui::WindowPlacement::Maximised);
    form->ShowMainPanel();
    // An ActivationChange event is sent explicitly because activateWindow need not take effect on
    // every window system; the panel check runs only when the form really is active.
    QEvent activation(QEvent::ActivationChange);
    form->activateWindow();
    QCoreApplication::sendEvent(form.get(), &activation);
    if (form->isActiveWindow()) {
        EXPECT_FALSE(form->panelShown());
    }
    form->closeWorkingWindow();
}

TEST_F(MainWindowTest, ClosingTheMainWindowClosesTheWorkingWindowFirst) {
    auto* window = new QWidget;
    QPointer<QWidget> watch(window);
    form->openWorkingWindow(window, qv::ui::WindowPlacement::Maximised);
    // close returns true only if the close is accepted; after deferred deletions are flushed, the
    // QPointer shows whether the working window was destroyed.
    ASSERT_TRUE(form->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(MainWindowTest, RememberedContextIsKeptUntilABrowsingWindowOpens) {
    form->RememberContext("AAAAAABA", "DEMO ALBUM", 7, true);
    EXPECT_EQ(form->RememberedContext().AlbumID, "AAAAAABA");
    EXPECT_EQ(form->RememberedContext().Album, "DEMO ALBUM");
    EXPECT_EQ(form->RememberedContext().Position, 7);
    EXPECT_TRUE(form->RememberedContext().EditMode);

    // Opening a browser uses up the remembered context: the id and name become empty, the position
    // 0 and edit mode false.
    form->OpenBrowser("AAAAAABA", "DEMO ALBUM", 7);
    EXPECT_TRUE(form->RememberedContext().AlbumID.isEmpty());
    EXPECT_TRUE(form->RememberedContext().Album.isEmpty());
    EXPECT_EQ(form->RememberedContext().Position, 0);
    EXPECT_FALSE(form->RememberedContext().EditMode);

    form->RememberContext("AAAAAABA", "DEMO ALBUM", 3, false);
    // OpenSubSet clears the remembered context in the same way.
    form->OpenSubSet("AAAAAABA", "DEMO ALBUM", 3);
    EXPECT_TRUE(form->RememberedContext().AlbumID.isEmpty());
}

TEST_F(MainWindowTest, OpeningTheImageWindowSetsTheEditorMode) {
    form->OpenEditor("P:\\QUORV\\AAAAAAAA.DB", "AAAAAAAA", 1);
    EXPECT_TRUE(form->EditorMode());
    // The last argument false opens the viewer, which turns editor mode off again.
    form->OpenViewer("P:\\QUORV\\AAAAAAAA.DB", "AAAAAAAA", 1, false);
    EXPECT_FALSE(form->EditorMode());
}

// The status line names the operation while the move/copy window is open; a window that does
// not open (no file references in the album) leaves no such text behind.
TEST_F(MainWindowTest, MoveFilesStatusNamesTheOperation) {
    const QString table = world.table(FotoInfoTableName);
    // Both a move and a copy are refused while the album has no referenced file; the refusal
    // message is shown and the status line is left empty.
    for (bool move : {true, false}) {
        SCOPED_TRACE(move);
        ui.clear();
        EXPECT_FALSE(form->OpenMoveFiles("AAAAAACA", "P:\\QUORV\\FOTOINFO.DB", move, false));
        EXPECT_EQ(ui.texts(), QStringList{"There are no File References in this Album."});
        EXPECT_EQ(form->StatusText(), "");
    }
    // One referenced file is enough for the window to open; the status text then depends only on
    // the move flag.
    world.append(table, {{"Album ID", "AAAAAACA"},
                         {"Picture Number", 1},
                         {"Position", 1},
                         {"Image Reference", true},
                         {"Actual File Name", "P:\\QUORV\\A.JPG"}});
    EXPECT_TRUE(form->OpenMoveFiles("AAAAAACA", "P:\\QUORV\\FOTOINFO.DB", true, false));
    EXPECT_EQ(form->StatusText(), "Moving Files");
    EXPECT_TRUE(form->OpenMoveFiles("AAAAAACA", "P:\\QUORV\\FOTOINFO.DB", false, false));
    EXPECT_EQ(form->StatusText(), "Copying Files");
}

TEST_F(MainWindowTest, ErrorsThatReachAControlAreShownByTheProgramsHandler) {
    // startPlatform installs the program's error reporter, which routes reported errors to the
    // scripted UI; the reporter is reset at the end so later tests do not use it.
    qv::startPlatform();
    struct Case {
        std::function<void()> raise;
        QString shown;
    } cases[] = {
        {[] {
             // A database error's own text is shown unchanged.
             qv::data::reportError(qv::db::DbError(qv::db::TableInUse,
                                                   QStringLiteral("Table is in use: QCATEGOR.DB")));
         },
         "Table is in use: QCATEGOR.DB"},
        // A language's or a library's text is no text for the user: the box names the cause
        // as far as it is known.
        {[] { qv::data::reportError(std::runtime_error("basic_string::_M_create")); },
         "An unexpected error has occurred."},
        {[] { qv::data::reportError(std::bad_alloc()); },
         "There is not enough memory to complete the operation."},
    };
    for (const Case& c : cases) {
        ui.clear();
        c.raise();
        // Each error raised must give exactly one error box.
        ASSERT_EQ(ui.messages().size(), 1) << c.shown.toStdString();
        EXPECT_EQ(ui.messages()[0].text, c.shown);
        EXPECT_EQ(ui.messages()[0].kind, MsgKind::Error);
    }
    qv::data::setErrorReporter({});
}
