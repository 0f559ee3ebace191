#pragma once
// What the window manager of a real display makes of a window, read back with xprop: the
// actions it allows the user (minimise, maximise, close...) and the functions the window's
// Motif hints asked for. Offscreen there is no window manager: onRealDisplay() is false.
#include <QGuiApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace qv::test {

inline bool onRealDisplay() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

inline QString xprop(const QWidget& window, const char* property) {
    QProcess run;
    run.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                        QString::fromLatin1(property)});
    if (!run.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
}

// The actions the window manager allows on a shown window, once it has said (it says so a
// moment after it maps the window).
inline QString allowedActions(const QWidget& window) {
    QString actions;
    QTest::qWaitFor(
        [&] {
            actions = xprop(window, "_NET_WM_ALLOWED_ACTIONS");
            return actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE"));
        },
        5000);
    return actions;
}

constexpr unsigned MotifAll = 1, MotifMinimise = 8, MotifMaximise = 16, MotifClose = 32;

// The functions word of the window's Motif hints; MotifAll when the hints give none.
inline unsigned motifFunctions(const QWidget& window) {
    const QStringList words =
        xprop(window, "_MOTIF_WM_HINTS").section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (words.size() < 2 || (words[0].trimmed().toUInt(nullptr, 0) & 1) == 0)
        return MotifAll;
    return words[1].trimmed().toUInt(nullptr, 0);
}

// A shown dialog wears a dialog's frame: it asks for no minimise or maximise, keeps its size,
// and on a real display the window manager offers to close it and never to maximise it (a
// window manager may still offer to minimise a dialog against its hints: openbox does).
inline void expectDialogFrame(const QWidget& dialog) {
    EXPECT_FALSE(dialog.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    if (!onRealDisplay())
        return;
    const unsigned functions = motifFunctions(dialog);
    EXPECT_FALSE(functions & (MotifAll | MotifMinimise | MotifMaximise)) << functions;
    EXPECT_TRUE(functions & MotifClose) << functions;
    const QString actions = allowedActions(dialog);
    EXPECT_TRUE(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE"))) << actions.toStdString();
    EXPECT_FALSE(actions.contains(QLatin1String("MAXIMIZE"))) << actions.toStdString();
}

} // namespace qv::test
