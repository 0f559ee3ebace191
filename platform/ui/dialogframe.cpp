#include "platform/ui/dialogframe.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QWidget>
#include <QWindow>

namespace qv::ui {

namespace {

constexpr const char* FilterName = "qvDialogFrames";
constexpr const char* FramedProperty = "qvDialogFramed";
constexpr const char* UserSizedProperty = "qvUserSized";
constexpr Qt::WindowFlags TitleButtons =
    Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

bool userSized(const QWidget* window) {
    if (window->property(UserSizedProperty).toBool() || qobject_cast<const QFileDialog*>(window))
        return true;
    const auto* dialog = qobject_cast<const QDialog*>(window);
    return dialog && dialog->isSizeGripEnabled();
}

// The frame is settled when the dialog is first shown: its window exists by then but is not
// yet handed to the window manager, which reads the hints once it maps the window.
void frame(QWidget* window) {
    window->setProperty(FramedProperty, true);
    const Qt::WindowFlags flags = window->windowFlags();
    if ((flags & Qt::CustomizeWindowHint) && (flags & TitleButtons))
        return;
    if (flags & TitleButtons) {
        const Qt::WindowFlags framed = (flags & ~TitleButtons) | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        window->overrideWindowFlags(framed);
        if (QWindow* handle = window->windowHandle())
            handle->setFlags(framed);
    }
    if (!userSized(window) && window->minimumSize() != window->maximumSize())
        window->setFixedSize(window->size());
    // A dialog made without a parent stands alone on the desktop: minimised by itself, it
    // leaves the window it blocks shown and unusable, with nothing on a task bar to bring it
    // back by. Transient for the window active when it opens, it goes and comes with that one.
    QWindow* handle = window->windowHandle();
    QWidget* owner = QApplication::activeWindow();
    if (!window->parentWidget() && handle && !handle->transientParent() && owner &&
        owner != window && owner->windowHandle())
        handle->setTransientParent(owner->windowHandle());
}

class DialogFrames : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && window->windowType() == Qt::Dialog &&
                !window->property(FramedProperty).toBool())
                frame(window);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void installDialogFrames() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->findChild<QObject*>(FilterName, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new DialogFrames(app);
    filter->setObjectName(FilterName);
    app->installEventFilter(filter);
}

void setUserSized(QWidget* dialog) {
    dialog->setProperty(UserSizedProperty, true);
}

} // namespace qv::ui
