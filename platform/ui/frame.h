#pragma once
// The main window frame: a menu bar, a working area that holds one working window at a time
// (maximised or at a fixed size), a decorative panel over the working area while no working
// window shows, and a one-panel status line. The menus of the open working window merge into
// the menu bar by group index.

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace qv::ui {

// A menu with its group index. A working window's menu replaces every frame menu of the same
// group; a group that the frame lacks is placed among the frame's menus in group order.
struct GroupedMenu {
    QPointer<QMenu> menu;
    int group = 0;
};

// FixedSize windows keep the title bar's system menu and close button; a fixed-size window
// without system buttons is closed only by its own command.
enum class WindowPlacement { Maximised, FixedSize, FixedSizeNoButtons };

// Pops the menu up at a point given in the widget's own co-ordinates.
void popupMenuAt(QMenu* menu, QWidget* widget, const QPoint& localPos);

class Frame : public QMainWindow {
    Q_OBJECT
public:
    explicit Frame(QWidget* parent = nullptr);
    ~Frame() override;

    QMdiArea* workArea() const { return area_; }

    void addFrameMenu(QMenu* menu, int group);
    // The menus of the menu bar in their order, after merging.
    QList<QMenu*> menuBarMenus() const;

    // Closes the open working window, if any, then shows this one in a sub-window of the
    // working area. The frame takes ownership; closing the window frees it.
    QMdiSubWindow* openWorkingWindow(QWidget* window, WindowPlacement placement);
    QWidget* workingWindow() const { return working_; }
    // Closes the open working window; false when it refused.
    bool closeWorkingWindow();
    // The menus that a window merges into the menu bar while it is the open working window;
    // a window may name them before it opens.
    void setWindowMenus(QWidget* window, const QList<GroupedMenu>& menus);

    void setPanel(QWidget* panel);
    void hidePanel();
    void showPanel();
    bool panelShown() const;

    void setStatusText(const QString& text);
    QString statusText() const;

signals:
    void workingWindowClosed();

private:
    void mergeMenus();
    void forgetWorkingWindow(QObject* window);

    QMdiArea* area_;
    QLabel* status_;
    QPointer<QWidget> panel_;
    QPointer<QWidget> working_;
    QPointer<QMdiSubWindow> workingSub_;
    const QObject* workingId_ = nullptr; // outlives working_ while the window is destroyed
    QList<GroupedMenu> frameMenus_;
    QHash<const QObject*, QList<GroupedMenu>> windowMenus_;
};

} // namespace qv::ui
