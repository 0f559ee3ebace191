// The set-up pattern: a window whose set-up failed closes at its first show, through a queued
// close; a ready window stays and ends its set-up once.
#include "platform/ui/frame.h"
#include "platform/ui/windowsetup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv::ui;

namespace {

// A working window with the pattern's parts: its set-up and a close handler.
class SetUpWindow : public QWidget {
public:
    WindowSetup setup{this};
    int closes = 0;

    void init(bool succeed) {
        setup.begin();
        if (!succeed)
            setup.fail(); // after its message
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        ++closes;
        QWidget::closeEvent(e);
    }
};

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(WindowSetup, FailedWorkingWindowClosesAfterItsFirstShowNotDuringIt) {
    Frame frame;
    frame.resize(640, 480);
    frame.show();
    QPointer<SetUpWindow> w = new SetUpWindow;
    w->init(false);
    EXPECT_FALSE(w->setup.ready());
    frame.openWorkingWindow(w, WindowPlacement::Maximised);
    ASSERT_FALSE(w.isNull()) << "no close from inside the show";
    EXPECT_EQ(w->closes, 0);
    int closes = 0;
    QObject::connect(w, &QObject::destroyed, [&, win = w.data()] { closes = win->closes; });
    settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(frame.workingWindow(), nullptr);
    EXPECT_TRUE(frame.workArea()->subWindowList().isEmpty());
}

TEST(WindowSetup, ReadyWindowStaysAndFinishesItsSetUpOnce) {
    Frame frame;
    frame.show();
    auto* w = new SetUpWindow;
    int finished = 0;
    QObject::connect(&w->setup, &WindowSetup::setupFinished, [&] { ++finished; });
    w->init(true);
    frame.openWorkingWindow(w, WindowPlacement::Maximised);
    EXPECT_TRUE(w->setup.settingUp());
    settle();
    w->hide();
    w->show();
    settle();
    EXPECT_EQ(frame.workingWindow(), w);
    EXPECT_EQ(w->closes, 0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(w->setup.settingUp());
}

TEST(WindowSetup, FailureAfterShowingClosesAtTheNextTurnOfTheLoop) {
    QPointer<SetUpWindow> w = new SetUpWindow;
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->init(true);
    w->show();
    settle();
    w->setup.fail();
    w->setup.fail();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    settle();
    EXPECT_TRUE(w.isNull());
}

TEST(WindowSetup, FailedDialogEndsAsCancel) {
    QDialog dialog;
    WindowSetup setup(&dialog);
    setup.begin();
    setup.fail();
    // Should the queued close never come, accept after a while so the test cannot hang.
    QTimer::singleShot(5000, &dialog, &QDialog::accept);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST(WindowSetup, ReadyDialogRunsUntilItsOwnAnswer) {
    QDialog dialog;
    WindowSetup setup(&dialog);
    setup.begin();
    QTimer::singleShot(50, &dialog, &QDialog::accept);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}
