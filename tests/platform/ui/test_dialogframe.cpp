// Dialogs and message boxes on a desktop: a title and a close button, never minimise or
// maximise, and a size the window manager does not offer to change unless the user is meant
// to size the dialog. On a real display the window manager's own account of the window is
// read back with xprop: the actions it allows and the hints the window gave it.
#include "platform/ui/dialogframe.h"
#include "support/windowmanager.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace qv::ui;
using namespace qv::test;

namespace {

std::unique_ptr<QDialog> dialogWithText(Qt::WindowFlags flags = {}) {
    auto dialog = std::make_unique<QDialog>(nullptr, flags);
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(new QLabel(QStringLiteral("Select the directory where the files go.")));
    layout->addWidget(new QPushButton(QStringLiteral("OK")));
    return dialog;
}

} // namespace

TEST(DialogFrames, DialogsOfferOnlyCloseAndKeepTheirSize) {
    installDialogFrames();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        bool userSized;
    } cases[] = {
        {"plain dialog", [] { return dialogWithText(); }, false},
        {"dialog asking for the buttons",
         [] { return dialogWithText(Qt::Dialog | Qt::WindowMinMaxButtonsHint); }, false},
        {"message box",
         [] {
             auto box = std::make_unique<QMessageBox>();
             box->setText(QStringLiteral("There are no File References in this Album."));
             return std::unique_ptr<QWidget>(std::move(box));
         },
         false},
        {"dialog with a size grip",
         [] {
             auto dialog = dialogWithText();
             dialog->setSizeGripEnabled(true);
             return std::unique_ptr<QWidget>(std::move(dialog));
         },
         true},
        {"dialog marked user-sized",
         [] {
             auto dialog = dialogWithText();
             setUserSized(dialog.get());
             return std::unique_ptr<QWidget>(std::move(dialog));
         },
         true},
        {"file dialog",
         [] {
             auto dialog = std::make_unique<QFileDialog>();
             dialog->setOption(QFileDialog::DontUseNativeDialog);
             return std::unique_ptr<QWidget>(std::move(dialog));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window = c.make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_EQ(window->minimumSize() == window->maximumSize(), !c.userSized);
        if (!onRealDisplay())
            continue;
        // What the window told the window manager, and what the window manager offers. A
        // window manager may still offer to minimise a dialog against its hints (openbox
        // does); none offers to maximise a window whose size is fixed.
        const unsigned functions = motifFunctions(*window);
        EXPECT_FALSE(functions & (MotifAll | MotifMinimise | MotifMaximise)) << functions;
        EXPECT_TRUE(functions & MotifClose) << functions;
        const QString actions = allowedActions(*window);
        EXPECT_TRUE(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")))
            << actions.toStdString();
        EXPECT_EQ(actions.contains(QLatin1String("MAXIMIZE")), c.userSized)
            << actions.toStdString();
    }
}

// A window that asks for its own title buttons keeps them (the clipboard's progress box has
// minimise and maximise and no close button); the size the dialog first showed with stays
// free for its own resizing.
TEST(DialogFrames, AWindowWithItsOwnTitleButtonsKeepsThem) {
    installDialogFrames();
    const Qt::WindowFlags own =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint;
    auto dialog = dialogWithText(own);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE((flags & Qt::WindowMinimizeButtonHint) && (flags & Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_NE(dialog->minimumSize(), dialog->maximumSize());
    if (onRealDisplay())
        EXPECT_TRUE(motifFunctions(*dialog) & MotifMaximise);
}

// A dialog opened without a parent goes and comes with the window that was active: the window
// manager is told it is transient for that window, not for the application as a whole.
TEST(DialogFrames, AParentlessDialogIsTransientForTheActiveWindow) {
    installDialogFrames();
    QWidget main;
    main.setWindowTitle(QStringLiteral("Quorvella"));
    main.resize(400, 300);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    auto dialog = dialogWithText();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), main.windowHandle());
    if (onRealDisplay()) {
        const QString transient = xprop(*dialog, "WM_TRANSIENT_FOR");
        EXPECT_TRUE(transient.endsWith(QStringLiteral("0x") + QString::number(main.winId(), 16)))
            << transient.toStdString();
    }
}
