#pragma once
// The window set-up pattern. Set-up marks the window ready when it starts; a failing step
// shows its message and clears the mark. A window that is not ready closes at its first show,
// or at once when it is already showing, always through a queued close so that no window is
// torn down from inside one of its own event handlers or a paint. A dialog closes as Cancel.

#include <QObject>

class QWidget;

namespace qv::ui {

// Closes a working window: the frame's sub-window when the window sits in one, a dialog as
// Cancel, any other window itself. Returns false when the window refused to close.
bool closeWindow(QWidget* window);

// Centres the window on its screen at its present size. The window's own area is placed, the
// one place the desktop keeps whether or not the window is shown yet; a frame the window
// manager adds around it later does not move it.
void centreOnScreen(QWidget* window);

class WindowSetup : public QObject {
    Q_OBJECT
public:
    // Watches the window; lives as its child.
    explicit WindowSetup(QWidget* window);

    void begin();
    void fail();
    bool ready() const { return ready_; }
    // True from begin() until the first show of a ready window has been handled.
    bool settingUp() const { return settingUp_; }

signals:
    // Once, after the first show of a window that is ready at that moment.
    void setupFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeLater();

    QWidget* window_;
    bool ready_ = false;
    bool settingUp_ = false;
    bool shown_ = false;
    bool closePending_ = false;
};

} // namespace qv::ui
