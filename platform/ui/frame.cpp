/*
 * Builds the main window around a working area (an MDI area in cell 0,0 of a zero-margin grid), a
 * status label, and a menu bar that is rebuilt from the frame's own menus plus the menus of the
 * current working window. Opening a working window first closes any other one, then wraps it in a
 * sub-window and connects its destroyed signal to forgetWorkingWindow. That slot drops the
 * window's menus, clears the working state, closes the leftover sub-window, remerges the menus and
 * emits workingWindowClosed. A decorative panel shares the area's grid cell and is raised above
 * it.
 */
#include "platform/ui/frame.h"

#include "platform/ui/windowsetup.h"

#include <QGridLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <algorithm>

namespace qv::ui {

// QMenu::popup takes global screen co-ordinates, so the local point is mapped through the widget
// first.
void popupMenuAt(QMenu* menu, QWidget* widget, const QPoint& localPos) {
    menu->popup(widget->mapToGlobal(localPos));
}

Frame::Frame(QWidget* parent) : QMainWindow(parent) {
    auto* centre = new QWidget(this);
    auto* layout = new QGridLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    area_ = new QMdiArea(centre);
    layout->addWidget(area_, 0, 0);
    setCentralWidget(centre);
    status_ = new QLabel(this);
    // Stretch 1 lets the label take the whole width of the status bar.
    statusBar()->addWidget(status_, 1);
}

// Cutting every registered window's connections keeps a late destroyed signal from reaching
// forgetWorkingWindow, which would rebuild menus and emit on a frame already being torn down.
Frame::~Frame() {
    // The working window dies with the frame's children, after this part of the frame is gone.
    for (const QObject* window : windowMenus_.keys())
        disconnect(window, nullptr, this, nullptr);
    if (working_)
        disconnect(working_, nullptr, this, nullptr);
}

void Frame::addFrameMenu(QMenu* menu, int group) {
    frameMenus_.append({menu, group});
    mergeMenus();
}

QList<QMenu*> Frame::menuBarMenus() const {
    QList<QMenu*> menus;
    for (QAction* action : menuBar()->actions())
        if (action->menu())
            menus.append(action->menu());
    return menus;
}

// Example: frame menus File(0), Help(9) and window menus Edit(2), Help2(9) give File, Edit, Help2,
// because Help shares group 9 with a window menu. Menus whose QPointer has gone null are skipped.
void Frame::mergeMenus() {
    const QList<GroupedMenu> windowMenus =
        working_ ? windowMenus_.value(working_) : QList<GroupedMenu>();
    QList<GroupedMenu> merged;
    for (const GroupedMenu& own : frameMenus_) {
        bool replaced = std::any_of(windowMenus.begin(), windowMenus.end(),
                                    [&](const GroupedMenu& w) { return w.group == own.group; });
        if (own.menu && !replaced)
            merged.append(own);
    }
    for (const GroupedMenu& w : windowMenus)
        if (w.menu)
            merged.append(w);
    // Stable, so that menus of one group keep their order and frame menus stay ahead.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const GroupedMenu& a, const GroupedMenu& b) { return a.group < b.group; });
    // The bar is cleared and filled again on every call, so its order always matches the sorted
    // list.
    menuBar()->clear();
    for (const GroupedMenu& m : merged)
        menuBar()->addMenu(m.menu);
}

QMdiSubWindow* Frame::openWorkingWindow(QWidget* window, WindowPlacement placement) {
    // Reopening the same window skips the close, so it is not closed and then shown again.
    if (working_ && working_ != window)
        closeWorkingWindow();
    working_ = window;
    workingId_ = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // UniqueConnection avoids a second connection when setWindowMenus has already connected this
    // window.
    connect(window, &QObject::destroyed, this, &Frame::forgetWorkingWindow, Qt::UniqueConnection);
    QMdiSubWindow* sub = area_->addSubWindow(window);
    workingSub_ = sub;
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // FixedSizeNoButtons keeps only the title hint, so it gets no system menu and no close button.
    if (placement != WindowPlacement::Maximised) {
        Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (placement == WindowPlacement::FixedSize)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        sub->setWindowFlags(flags);
        // The window's explicit size is used if it was ever resized, otherwise its size hint. The
        // window is fixed first, so that adjustSize can wrap the sub-window's frame around it
        // before the sub-window is fixed too.
        const QSize size =
            window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
        window->setFixedSize(size);
        sub->adjustSize();
        sub->setFixedSize(sub->size());
        sub->show();
    } else {
        sub->showMaximized();
    }
    mergeMenus();
    return sub;
}

bool Frame::closeWorkingWindow() {
    if (!working_)
        return true;
    // With no working window the answer is true; otherwise it is the result of closeWindow.
    return closeWindow(working_);
}

void Frame::forgetWorkingWindow(QObject* window) {
    // Any window registered through setWindowMenus arrives here on destruction. Only the working
    // window also clears the working state.
    windowMenus_.remove(window);
    if (window != workingId_)
        return;
    working_ = nullptr;
    workingId_ = nullptr;
    // A window that closed itself leaves its empty sub-window behind.
    if (workingSub_)
        workingSub_->close();
    mergeMenus();
    emit workingWindowClosed();
}

void Frame::setWindowMenus(QWidget* window, const QList<GroupedMenu>& menus) {
    // The window is connected only on first registration, so its entry is removed when it is
    // destroyed. insert then replaces any earlier list.
    if (!windowMenus_.contains(window))
        connect(window, &QObject::destroyed, this, &Frame::forgetWorkingWindow,
                Qt::UniqueConnection);
    windowMenus_.insert(window, menus);
    if (window == working_)
        mergeMenus();
}

void Frame::setPanel(QWidget* panel) {
    panel_ = panel;
    // The cast relies on the constructor having given the central widget a QGridLayout. Cell 0,0
    // puts the panel over the area.
    auto* layout = static_cast<QGridLayout*>(centralWidget()->layout());
    layout->addWidget(panel, 0, 0);
    panel->show();
    panel->raise();
}

void Frame::hidePanel() {
    if (panel_)
        panel_->hide();
}

void Frame::showPanel() {
    if (!panel_)
        return;
    panel_->show();
    panel_->raise();
}

bool Frame::panelShown() const {
    // This is false when no panel was set or the panel has since been deleted.
    return panel_ && !panel_->isHidden();
}

void Frame::setStatusText(const QString& text) {
    status_->setText(text);
}

QString Frame::statusText() const {
    return status_->text();
}

} // namespace qv::ui
