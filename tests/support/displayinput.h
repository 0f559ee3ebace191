#pragma once
// Input made with the display's own pointer and keyboard (xdotool). It reaches the program as a
// user's does, through the window system: a press and its release arrive together, as a quick
// click on a busy desktop's do, and a list dropped down over a window takes them first.
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

namespace qv::test {

inline void xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(QLatin1Char(' ')).toStdString();
}

// A click of the pointer's first button in the middle of the widget.
inline void pointerClick(QWidget* widget) {
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

// Text typed, and a key pressed ("Return"), on the keyboard, into the window that has the focus.
inline void keyboardTypes(const QString& text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}
inline void keyboardPresses(const QString& key) {
    xdotool({QStringLiteral("key"), key});
}

} // namespace qv::test
