// The frame: menu merging by group index, one working window at a time, placement, the
// decorative panel, the status line and the hourglass cursor.
#include "platform/ui/cursor.h"
#include "platform/ui/frame.h"
#include "platform/ui/windowsetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>

using namespace qv::ui;

namespace {

// Collects the menus' titles in bar order, ampersands kept, so a test compares the whole menu bar
// as one list.
QStringList titles(const QList<QMenu*>& menus) {
    QStringList out;
    for (QMenu* m : menus)
        out << m->title();
    return out;
}

// A working window that counts its closes, as a window's close handler would run.
class Working : public QWidget {
public:
    // Points at a counter the test owns; the widget only increments it, so the test can read the
    // count after the widget is deleted.
    int* closes;
    explicit Working(int* counter) : closes(counter) {}

protected:
    // Counts the close before the base handler accepts it, so a second close reaching this widget
    // would show up as a count of two.
    void closeEvent(QCloseEvent* e) override {
        ++*closes;
        QWidget::closeEvent(e);
    }
};

// Runs queued events a few times so posted closes and sub-window removals finish, then delivers
// the pending deferred deletions directly, since processing events outside a running loop may
// leave deleteLater objects alive.
void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The frame's menus use groups 0, 1, 5 and 9, leaving gaps so a window's group-4 menus fall
// between Edit and Window. Each menu is parented to the frame.
struct FrameTest : ::testing::Test {
    Frame frame;
    void SetUp() override {
        frame.addFrameMenu(new QMenu("&File", &frame), 0);
        frame.addFrameMenu(new QMenu("&Edit", &frame), 1);
        frame.addFrameMenu(new QMenu("&Window", &frame), 5);
        frame.addFrameMenu(new QMenu("&Help", &frame), 9);
        // Shown so the work area has a real geometry for the placement and panel checks.
        frame.resize(800, 600);
        frame.show();
    }
};

} // namespace

// A window's group 0 and 1 menus replace the frame's menus of the same group, while both of its
// group-4 menus are added in the order given.
TEST_F(FrameTest, WorkingWindowMenusMergeByGroupAndLeaveWithTheWindow) {
    int closes = 0;
    auto* w = new Working(&closes);
    // Named before the window opens, as a window does in its constructor.
    frame.setWindowMenus(w, {{new QMenu("&File", w), 0},
                             {new QMenu("&Edit", w), 1},
                             {new QMenu("&Print", w), 4},
                             {new QMenu("&Tagged Images", w), 4}});
    // Naming a window's menus before the window opens leaves the bar as the frame built it.
    EXPECT_EQ(titles(frame.menuBarMenus()), QStringList({"&File", "&Edit", "&Window", "&Help"}));
    frame.openWorkingWindow(w, WindowPlacement::Maximised);
    const QList<QMenu*> merged = frame.menuBarMenus();
    EXPECT_EQ(titles(merged),
              QStringList({"&File", "&Edit", "&Print", "&Tagged Images", "&Window", "&Help"}));
    // The titles are equal, so the parent is what tells the window's File apart from the frame's.
    EXPECT_EQ(merged[0]->parent(), w) << "the window's File replaces the frame's";
    EXPECT_EQ(merged[4]->parent(), &frame);

    EXPECT_TRUE(frame.closeWorkingWindow());
    settle();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(frame.workingWindow(), nullptr);
    const QList<QMenu*> back = frame.menuBarMenus();
    EXPECT_EQ(titles(back), QStringList({"&File", "&Edit", "&Window", "&Help"}));
    // After the window closes, each menu on the bar is the frame's own again.
    for (QMenu* m : back)
        EXPECT_EQ(m->parent(), &frame);
}

// The QPointer going null shows the first window was deleted, not just hidden, and one sub-window
// is left in the area.
TEST_F(FrameTest, OpeningASecondWorkingWindowClosesAndFreesTheFirst) {
    int firstCloses = 0, secondCloses = 0;
    QPointer<Working> first = new Working(&firstCloses);
    frame.openWorkingWindow(first, WindowPlacement::Maximised);
    QPointer<Working> second = new Working(&secondCloses);
    frame.openWorkingWindow(second, WindowPlacement::Maximised);
    settle();
    EXPECT_EQ(firstCloses, 1);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(frame.workingWindow(), second.data());
    EXPECT_EQ(frame.workArea()->subWindowList().size(), 1);
    EXPECT_EQ(secondCloses, 0);
}

// The first window is already closed when it asks to close itself; closeWindow still succeeds, its
// close handler does not run a second time, and the second window stays the working one.
TEST_F(FrameTest, WindowThatHandsOverClosesOnceWhenItThenClosesItself) {
    int firstCloses = 0, secondCloses = 0;
    auto* first = new Working(&firstCloses);
    frame.openWorkingWindow(first, WindowPlacement::Maximised);
    // As a window's command does: open the next working window, then close itself.
    auto* second = new Working(&secondCloses);
    frame.openWorkingWindow(second, WindowPlacement::Maximised);
    EXPECT_TRUE(closeWindow(first));
    settle();
    EXPECT_EQ(firstCloses, 1);
    EXPECT_EQ(secondCloses, 0);
    EXPECT_EQ(frame.workingWindow(), second);
}

// A close started by the window itself, not by the frame, still emits the frame's signal once and
// removes the sub-window.
TEST_F(FrameTest, WindowClosingItselfFreesItsSubWindowAndTellsTheFrame) {
    int closes = 0;
    auto* w = new Working(&closes);
    frame.openWorkingWindow(w, WindowPlacement::Maximised);
    int told = 0;
    QObject::connect(&frame, &Frame::workingWindowClosed, [&] { ++told; });
    w->close();
    settle();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(frame.workingWindow(), nullptr);
    EXPECT_TRUE(frame.workArea()->subWindowList().isEmpty());
}

TEST_F(FrameTest, PlacementMaximisedOrFixed) {
    int closes = 0;
    auto* big = new Working(&closes);
    QMdiSubWindow* sub = frame.openWorkingWindow(big, WindowPlacement::Maximised);
    EXPECT_TRUE(sub->isMaximized());

    auto* fixed = new Working(&closes);
    fixed->resize(300, 200);
    sub = frame.openWorkingWindow(fixed, WindowPlacement::FixedSize);
    settle();
    EXPECT_FALSE(sub->isMaximized());
    // FixedSize keeps the widget's own 300 by 200, and equal minimum and maximum sizes stop the
    // user resizing the sub-window.
    EXPECT_EQ(fixed->size(), QSize(300, 200));
    EXPECT_EQ(sub->minimumSize(), sub->maximumSize());
    EXPECT_TRUE(sub->windowFlags() & Qt::WindowCloseButtonHint);

    // Without system buttons only the title is left in the title bar.
    auto* dialogLike = new Working(&closes);
    dialogLike->resize(300, 200);
    sub = frame.openWorkingWindow(dialogLike, WindowPlacement::FixedSizeNoButtons);
    settle();
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->minimumSize(), sub->maximumSize());
    EXPECT_TRUE(sub->windowFlags() & Qt::WindowTitleHint);
    // The button's flag value is printed, so a failure names the hint that stayed set.
    for (const Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
                                        Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint})
        EXPECT_FALSE(sub->windowFlags() & button) << int(button);
}

TEST_F(FrameTest, PanelAndStatusLine) {
    auto* panel = new QWidget;
    frame.setPanel(panel);
    EXPECT_TRUE(frame.panelShown());
    frame.hidePanel();
    EXPECT_FALSE(frame.panelShown());
    frame.showPanel();
    EXPECT_TRUE(frame.panelShown());
    // The panel is given the work area's geometry, so it lies over the area.
    EXPECT_EQ(panel->geometry(), frame.workArea()->geometry()) << "the panel covers the area";

    frame.setStatusText("Editing Information");
    EXPECT_EQ(frame.statusText(), "Editing Information");
    // An empty string clears the status line.
    frame.setStatusText({});
    EXPECT_TRUE(frame.statusText().isEmpty());
}

TEST(PopupMenu, OpensAtTheGivenPointOfTheWidget) {
    QWidget host;
    host.setGeometry(100, 100, 300, 300);
    host.show();
    QMenu menu;
    menu.addAction("&View Image");
    popupMenuAt(&menu, &host, QPoint(20, 30));
    EXPECT_TRUE(menu.isVisible());
    // The point is taken in the host's coordinates and mapped to global ones, so the menu opens at
    // that spot of the host wherever the host sits.
    EXPECT_EQ(menu.pos(), host.mapToGlobal(QPoint(20, 30)));
    menu.close();
}

TEST(Hourglass, IsOneStateNotAStack) {
    // Asserts first that no override cursor is left over, since a leftover would break every count
    // below.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    setHourglassCursor();
    setHourglassCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Two sets followed by one restore leave no override cursor, and the further restore does
    // nothing.
    setNormalCursor(); // one restore ends however many sets
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    setNormalCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The scope's destructor restores the state it found. With no hourglass before, it clears the
// cursor. With one already shown, it leaves it. Once a normal cursor has been set inside the
// scope, it adds no restore of its own.
TEST(Hourglass, ScopeRestoresWhatWasThere) {
    {
        HourglassCursor busy;
        EXPECT_TRUE(hourglassShown());
    }
    EXPECT_FALSE(hourglassShown());
    setHourglassCursor();
    { HourglassCursor busy; }
    EXPECT_TRUE(hourglassShown()) << "an outer hourglass stays";
    setNormalCursor();
    {
        HourglassCursor busy;
        setNormalCursor(); // a failing step restores early
    }
    EXPECT_FALSE(hourglassShown());
    // The override stack is also empty, so leaving the scope did not restore a cursor a second
    // time.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
