#include "platform/ui/windowsetup.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

namespace qv::ui {

bool closeWindow(QWidget* window) {
    if (!window)
        return true;
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->reject();
        return !dialog->isVisible();
    }
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        // A window that handed over closed when its successor opened; a later close of its
        // own finds it closed already.
        if (sub->isHidden())
            return true;
        return sub->close();
    }
    return window->close();
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // setGeometry() places the window's own area; move() would place a frame that a window
    // not yet shown does not have, and the window would stand lower by the frame's title bar.
    window->setGeometry(
        QRect(screen->availableGeometry().center() - window->rect().center(), window->size()));
}

WindowSetup::WindowSetup(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

void WindowSetup::begin() {
    ready_ = true;
    settingUp_ = true;
}

void WindowSetup::fail() {
    ready_ = false;
    if (shown_)
        closeLater();
}

bool WindowSetup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show && !shown_) {
        shown_ = true;
        if (!ready_) {
            closeLater();
        } else {
            // The set-up ends after the show has been painted, as the first paint ended it.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!ready_)
                        return;
                    settingUp_ = false;
                    emit setupFinished();
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowSetup::closeLater() {
    if (closePending_)
        return;
    closePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            closePending_ = false;
            settingUp_ = false;
            closeWindow(window_);
        },
        Qt::QueuedConnection);
}

} // namespace qv::ui
