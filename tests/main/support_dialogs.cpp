/*
 * Drives real Qt dialogs from tests and collects Qt warnings. DialogAnswers polls every 10 ms for
 * the active modal dialog and records each dialog once. It answers from a zero-delay timer
 * parented to that dialog, so the answer runs inside the dialog's own exec loop. answerOnScreen
 * shows a real message box and clicks Ok once the box is both modal and the active window.
 * QtWarnings installs a handler that appends warning and critical texts to a file-wide list
 * guarded by a mutex, and then passes every message on to the handler it replaced.
 */
#include "support_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qv::test {

// Only the first button whose text matches exactly is clicked. With no match, the test is failed
// and the dialog is rejected, so that its exec loop still returns.
void clickButton(QDialog* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text) {
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
    dialog->reject();
}

DialogAnswers::DialogAnswers(std::map<QString, Answer> answers) : answers_(std::move(answers)) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // The 10 ms poll finds the same dialog again on every tick while it shows. The answered_
        // list keeps each dialog to a single answer, and the caption is recorded in seen only
        // once.
        if (!dialog || !dialog->isVisible() || answered_.contains(dialog))
            return;
        answered_.append(dialog);
        seen << dialog->windowTitle();
        QPointer<QDialog> target(dialog);
        // The QPointer becomes null if the dialog is destroyed before the deferred call runs. A
        // caption with no entry in answers_ is rejected rather than left open.
        QTimer::singleShot(0, dialog, [this, target] {
            if (!target)
                return;
            const auto answer = answers_.find(target->windowTitle());
            if (answer == answers_.end())
                target->reject();
            else
                answer->second(target);
        });
    });
    poll_.start(10);
}

qv::ui::MsgResult answerOnScreen(const qv::ui::MessageRequest& request) {
    QMessageBox box(QMessageBox::Information, request.caption, request.text, QMessageBox::Ok,
                    QApplication::activeWindow());
    QTimer press;
    // Clicking only once the box is the active window means the click waits until focus has
    // reached the box. A click sent earlier would be lost while the box is still appearing.
    QObject::connect(&press, &QTimer::timeout, &box, [&box] {
        if (QApplication::activeModalWidget() == &box && box.isActiveWindow())
            box.button(QMessageBox::Ok)->click();
    });
    press.start(10);
    box.exec();
    return qv::ui::MsgResult::Ok;
}

namespace {
QMutex warningsLock;
QStringList warnings;
QtMessageHandler previousHandler = nullptr;

void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Only warning and critical texts are kept. Every message, including those, still reaches the
    // previous handler when there is one.
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        const QMutexLocker lock(&warningsLock);
        warnings << text;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}
} // namespace

// Construction empties the shared list, so texts() holds only what was logged during this object's
// lifetime. The destructor puts back the handler that was replaced.
QtWarnings::QtWarnings() {
    const QMutexLocker lock(&warningsLock);
    warnings.clear();
    previousHandler = qInstallMessageHandler(recordWarning);
}

QtWarnings::~QtWarnings() {
    qInstallMessageHandler(previousHandler);
}

QStringList QtWarnings::texts() const {
    const QMutexLocker lock(&warningsLock);
    return warnings;
}

} // namespace qv::test
