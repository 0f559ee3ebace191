#pragma once
// Every message box of the system goes through messageBox(): its kind, its buttons, whether
// the default sound precedes it, and its exact text. The caption is always the application
// title. A responder installed with setMessageResponder() answers instead of the screen
// (tests script the answers with ScriptedUi).
#include <QString>
#include <functional>

namespace qv::ui {

enum class MsgKind { Error, Warning, Information, Confirmation };

enum MsgButton : unsigned {
    BtnOk = 0x01,
    BtnCancel = 0x02,
    BtnYes = 0x04,
    BtnNo = 0x08,
    BtnAbort = 0x10,
    BtnRetry = 0x20,
    BtnIgnore = 0x40,
    BtnAll = 0x80,
};
using MsgButtons = unsigned;

inline constexpr MsgButtons OkOnly = BtnOk;
inline constexpr MsgButtons OkCancel = BtnOk | BtnCancel;
inline constexpr MsgButtons YesNo = BtnYes | BtnNo;
inline constexpr MsgButtons YesNoCancel = BtnYes | BtnNo | BtnCancel;
inline constexpr MsgButtons YesNoAll = BtnYes | BtnNo | BtnAll;
inline constexpr MsgButtons YesNoCancelAll = BtnYes | BtnNo | BtnCancel | BtnAll;
inline constexpr MsgButtons RetryCancel = BtnRetry | BtnCancel;
inline constexpr MsgButtons AbortRetryIgnore = BtnAbort | BtnRetry | BtnIgnore;

// None: the box was closed without a button.
enum class MsgResult { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore, All };

struct MessageRequest {
    MsgKind kind = MsgKind::Information;
    QString text;
    MsgButtons buttons = OkOnly;
    bool beep = false;
    QString caption;
    bool operator==(const MessageRequest&) const = default;
};

// The title of every message box.
QString applicationTitle();

// Shows the box modally (after the default sound when beep is set) and returns the answer.
MsgResult messageBox(MsgKind kind, const QString& text, MsgButtons buttons = OkOnly,
                     bool beep = false);

// The usual forms: a notice with OK only, and a question.
inline void showError(const QString& text, bool beep = false) {
    messageBox(MsgKind::Error, text, OkOnly, beep);
}
inline void showWarning(const QString& text, bool beep = false) {
    messageBox(MsgKind::Warning, text, OkOnly, beep);
}
inline void showInformation(const QString& text, bool beep = false) {
    messageBox(MsgKind::Information, text, OkOnly, beep);
}
inline MsgResult ask(const QString& text, MsgButtons buttons = YesNo, bool beep = false) {
    return messageBox(MsgKind::Confirmation, text, buttons, beep);
}

// The answer a box gives when it is closed without a button: Cancel, else No, else OK,
// else None.
MsgResult closingAnswer(MsgButtons buttons);

// The system's default sound on its own.
void beep();

using MessageResponder = std::function<MsgResult(const MessageRequest&)>;
using BeepResponder = std::function<void()>;
// Installs a responder (an empty one restores the screen); returns the one it replaces.
MessageResponder setMessageResponder(MessageResponder responder);
BeepResponder setBeepResponder(BeepResponder responder);

} // namespace qv::ui
