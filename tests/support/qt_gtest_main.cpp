// Entry point of the tests that need a QApplication: widgets, painting, the clipboard.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A message box that no script answered (a question the test did not expect, or one asked
// before the test's script was in place) waits for a user who is not there, and the program
// would hang in it until it is killed. After a while it fails the running test, with its
// text, and is closed with its escape answer, so that the run goes on. A test that drives a
// box itself answers it at once.
constexpr qint64 UnansweredPatience = 30000;

void watchForUnansweredBoxes(QTimer& watch) {
    static QPointer<QMessageBox> waiting;
    static QElapsedTimer waitingFor;
    QObject::connect(&watch, &QTimer::timeout, [] {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* shown = qobject_cast<QMessageBox*>(w);
            if (shown && shown->isVisible() && shown->isModal()) {
                box = shown;
                break;
            }
        }
        if (!box) {
            waiting = nullptr;
            return;
        }
        if (waiting != box) {
            waiting = box;
            waitingFor.start();
            return;
        }
        if (waitingFor.elapsed() < UnansweredPatience)
            return;
        ADD_FAILURE() << "A message box waited for an answer that no step of the test gives; "
                         "it is closed: \""
                      << box->text().toStdString() << "\"";
        waiting = nullptr;
        box->reject();
    });
    watch.start(500);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    QTimer watch;
    watchForUnansweredBoxes(watch);
    return RUN_ALL_TESTS();
}
