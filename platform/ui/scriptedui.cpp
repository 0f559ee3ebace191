/*
 * While the object lives, message boxes and sounds are routed to it, and in Scripted mode so are
 * the file, directory, font and printer dialogs. The constructor installs the responders and keeps
 * the ones they replace; the destructor puts those back. Each responder records the request, then
 * dequeues a scripted answer or gives a fallback. The lambdas capture this, and copying is
 * deleted.
 */
#include "platform/ui/scriptedui.h"

namespace qv::ui {

namespace {
// The fallback is returned when nothing is queued.
template <typename T> T takeOr(QQueue<T>& queue, T fallback) {
    return queue.isEmpty() ? fallback : queue.dequeue();
}
} // namespace

ScriptedUi::ScriptedUi(Dialogs dialogs) : dialogs_(dialogs) {
    previousMessage_ = setMessageResponder([this](const MessageRequest& r) { return respond(r); });
    previousBeep_ = setBeepResponder([this] { ++beeps_; });
    if (dialogs_ == Dialogs::OnScreen)
        return;
    previousFile_ = setFileDialogResponder([this](const FileDialogRequest& r) {
        fileRequests_.append(r);
        // Unanswered, the dialog reports not accepted and no files, and keeps the requested filter
        // index.
        return takeOr(files_, FileDialogResult{false, {}, r.filterIndex});
    });
    previousDirectory_ = setDirectoryDialogResponder([this](const DirectoryDialogRequest& r) {
        directoryRequests_.append(r);
        return takeOr(directories_, DirectoryDialogResult{});
    });
    previousFont_ = setFontDialogResponder([this](const FontDialogRequest& r) {
        fontRequests_.append(r);
        // Unanswered, the dialog reports not accepted and returns the initial font.
        return takeOr(fonts_, FontDialogResult{false, r.initial});
    });
    previousPrinter_ = setPrinterDialogResponder([this](QPrinter*) {
        ++printerRequests_;
        return takeOr(printers_, false);
    });
}

ScriptedUi::~ScriptedUi() {
    setMessageResponder(std::move(previousMessage_));
    setBeepResponder(std::move(previousBeep_));
    // This mirrors the constructor: in OnScreen mode the dialog responders were never replaced.
    if (dialogs_ == Dialogs::OnScreen)
        return;
    setFileDialogResponder(std::move(previousFile_));
    setDirectoryDialogResponder(std::move(previousDirectory_));
    setFontDialogResponder(std::move(previousFont_));
    setPrinterDialogResponder(std::move(previousPrinter_));
}

void ScriptedUi::answer(MsgResult result) {
    steps_.enqueue([result](const MessageRequest&) { return result; });
}

void ScriptedUi::answer(std::initializer_list<MsgResult> results) {
    for (MsgResult r : results)
        answer(r);
}

void ScriptedUi::answerWith(MessageStep step) {
    steps_.enqueue(std::move(step));
}

QStringList ScriptedUi::texts() const {
    QStringList out;
    for (const MessageRequest& m : messages_)
        out << m.text;
    return out;
}

// Records and counters are reset, but queued answers stay, so pendingAnswers is unchanged.
void ScriptedUi::clear() {
    messages_.clear();
    fileRequests_.clear();
    directoryRequests_.clear();
    fontRequests_.clear();
    printerRequests_ = 0;
    beeps_ = 0;
    unscripted_ = 0;
}

MsgResult ScriptedUi::respond(const MessageRequest& request) {
    // The request is recorded before any step runs, so boxes opened from inside a step appear
    // after it. An empty script answers with closingAnswer: YesNoCancel gives Cancel and YesNo
    // gives No.
    messages_.append(request);
    if (steps_.isEmpty()) {
        ++unscripted_;
        return closingAnswer(request.buttons);
    }
    // The step may show further boxes; take it off the queue first.
    MessageStep step = steps_.dequeue();
    return step(request);
}

} // namespace qv::ui
