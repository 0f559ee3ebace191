// Answering real modal dialogs (the libraries' own) in tests: each is found by its caption
// while it shows and acted on through its buttons and fields.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "platform/ui/messagebox.h"

#include <functional>
#include <map>

class QDialog;

namespace qv::test {

// Clicks the dialog's push button with this text (a test failure, and Cancel, without one).
void clickButton(QDialog* dialog, const QString& text);

// Answers every modal dialog by its caption while it lives; a dialog without an answer is
// cancelled. Each answer runs from the dialog's own event loop, so that a dialog that opens
// another (a save dialog's name prompt) is answered too.
class DialogAnswers {
public:
    using Answer = std::function<void(QDialog*)>;
    explicit DialogAnswers(std::map<QString, Answer> answers = {});
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    QStringList seen; // the captions of the dialogs shown, in order

private:
    std::map<QString, Answer> answers_;
    QList<QPointer<QDialog>> answered_;
    QTimer poll_;
};

// A scripted answer (ScriptedUi::answerWith) that shows the box on the screen as the program
// does, modal over the active window, and presses its first button once the box is the active
// window: the focus leaves the window under it and comes back, as it does for a user.
qv::ui::MsgResult answerOnScreen(const qv::ui::MessageRequest& request);

// Records the warnings Qt writes while it lives (an editor committed twice, for instance).
class QtWarnings {
public:
    QtWarnings();
    ~QtWarnings();
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;
    QStringList texts() const;
};

} // namespace qv::test
