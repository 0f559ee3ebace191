#pragma once
// A stand-in for the user: while it lives, every message box and common dialog is recorded
// and answered from a script instead of appearing on the screen. A box that finds the script
// empty gets the answer of closing it (Cancel, No, OK) and is counted as unscripted; a dialog
// that finds its script empty is cancelled. The end-to-end tests leave the common dialogs on
// the screen and let only message boxes be answered.
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>

namespace qv::ui {

class ScriptedUi {
public:
    using MessageStep = std::function<MsgResult(const MessageRequest&)>;

    // Scripted: the common dialogs are answered from the script too. OnScreen: only message
    // boxes and sounds are; the file, directory, font and printer dialogs open as for a user.
    enum class Dialogs { Scripted, OnScreen };

    explicit ScriptedUi(Dialogs dialogs = Dialogs::Scripted);
    ~ScriptedUi();
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // The answers to the coming boxes, in order.
    void answer(MsgResult result);
    void answer(std::initializer_list<MsgResult> results);
    // A step that acts (for example inserts the right medium) and then answers.
    void answerWith(MessageStep step);

    void fileAnswer(const FileDialogResult& result) { files_.enqueue(result); }
    void directoryAnswer(const DirectoryDialogResult& result) { directories_.enqueue(result); }
    void fontAnswer(const FontDialogResult& result) { fonts_.enqueue(result); }
    void printerAnswer(bool ok) { printers_.enqueue(ok); }

    // What was shown.
    const QList<MessageRequest>& messages() const { return messages_; }
    QStringList texts() const;
    int beeps() const { return beeps_; } // sounds made on their own, outside a box
    int unscripted() const { return unscripted_; }
    int pendingAnswers() const { return int(steps_.size()); }
    const QList<FileDialogRequest>& fileRequests() const { return fileRequests_; }
    const QList<DirectoryDialogRequest>& directoryRequests() const { return directoryRequests_; }
    const QList<FontDialogRequest>& fontRequests() const { return fontRequests_; }
    int printerRequests() const { return printerRequests_; }
    void clear();

private:
    MsgResult respond(const MessageRequest& request);

    QQueue<MessageStep> steps_;
    QQueue<FileDialogResult> files_;
    QQueue<DirectoryDialogResult> directories_;
    QQueue<FontDialogResult> fonts_;
    QQueue<bool> printers_;
    QList<MessageRequest> messages_;
    QList<FileDialogRequest> fileRequests_;
    QList<DirectoryDialogRequest> directoryRequests_;
    QList<FontDialogRequest> fontRequests_;
    int printerRequests_ = 0;
    int beeps_ = 0;
    int unscripted_ = 0;
    Dialogs dialogs_;

    MessageResponder previousMessage_;
    BeepResponder previousBeep_;
    FileDialogResponder previousFile_;
    DirectoryDialogResponder previousDirectory_;
    FontDialogResponder previousFont_;
    PrinterDialogResponder previousPrinter_;
};

} // namespace qv::ui
