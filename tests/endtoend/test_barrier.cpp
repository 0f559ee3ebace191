// The program's application object is the one barrier for exceptions: an error that leaves a
// menu command, a paint or a timer is shown in an error box and the program goes on.
#include "support_endtoend.h"

#include "platform/db/dberror.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

using namespace qv::e2e;

namespace {

// A window whose command, first paint and timer fail.
class FailingWindow : public QWidget {
public:
    FailingWindow() {
        auto* command = new QAction(QStringLiteral("Fail"), this);
        command->setShortcut(Qt::Key_F5);
        addAction(command);
        connect(command, &QAction::triggered, this, [] {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            throw qv::db::DbError(qv::db::KeyViolation, QStringLiteral("Key violation."));
        });
        resize(200, 100);
    }
    bool failPaint = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (std::exchange(failPaint, false))
            throw std::runtime_error("The picture cannot be drawn.");
    }
};

} // namespace

TEST(Barrier, ErrorsLeavingACommandAPaintOrATimerAreShownAndTheProgramGoesOn) {
    qv::ui::ScriptedUi ui(qv::ui::ScriptedUi::Dialogs::OnScreen);
    FailingWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // A menu command by its shortcut key; the hourglass it put up is taken down.
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(ui.texts(), QStringList{"Key violation."});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A paint.
    window.failPaint = true;
    window.repaint();
    settle(20);
    EXPECT_EQ(ui.texts().value(1), "The picture cannot be drawn.");

    // A timer, and anything else than a standard error.
    QTimer::singleShot(0, [] { throw std::runtime_error("The timer failed."); });
    QTimer::singleShot(0, [] { throw 42; });
    bool later = false;
    QTimer::singleShot(10, [&] { later = true; });
    EXPECT_TRUE(waitFor([&] { return later; }, 5000));
    EXPECT_EQ(ui.texts().mid(2),
              (QStringList{"The timer failed.", "An unexpected error has occurred."}));
    for (const qv::ui::MessageRequest& box : ui.messages())
        EXPECT_EQ(box.kind, qv::ui::MsgKind::Error);

    // The window still answers.
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(ui.texts().size(), 5);
}
