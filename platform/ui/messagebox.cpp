#include "platform/ui/messagebox.h"

#include "platform/ui/textwidth.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace qv::ui {

namespace {

MessageResponder messageResponder;
BeepResponder beepResponder;

struct ButtonSpec {
    MsgButton button;
    MsgResult result;
    QMessageBox::StandardButton standard; // NoButton: a button of our own
};

// In the order the buttons stand in the box; the first present one is the default.
constexpr ButtonSpec kButtons[] = {
    {BtnYes, MsgResult::Yes, QMessageBox::Yes},
    {BtnNo, MsgResult::No, QMessageBox::No},
    {BtnOk, MsgResult::Ok, QMessageBox::Ok},
    {BtnCancel, MsgResult::Cancel, QMessageBox::Cancel},
    {BtnAbort, MsgResult::Abort, QMessageBox::Abort},
    {BtnRetry, MsgResult::Retry, QMessageBox::Retry},
    {BtnIgnore, MsgResult::Ignore, QMessageBox::Ignore},
    {BtnAll, MsgResult::All, QMessageBox::NoButton},
};

QMessageBox::Icon iconOf(MsgKind kind) {
    switch (kind) {
    case MsgKind::Error:
        return QMessageBox::Critical;
    case MsgKind::Warning:
        return QMessageBox::Warning;
    case MsgKind::Information:
        return QMessageBox::Information;
    case MsgKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The box sizes itself to its text whenever it lays itself out, and again on a change of
// style, font or screen (on a desktop one may come a moment after the box shows); its title
// would be cut when the text is short, so the width the title bar needs is put back each time
// the box is laid out or resized.
class TitledMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* event) override {
        const bool handled = QMessageBox::event(event);
        switch (event->type()) {
        case QEvent::LayoutRequest:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        case QEvent::ScreenChangeInternal:
        case QEvent::Resize:
            fitToTitle(this);
            break;
        default:
            break;
        }
        return handled;
    }
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        fitToTitle(this);
    }
};

// The text as the box shows it: a path may break after any of its backslashes (a zero-width
// space marks where), so that a path longer than the box is wide is wrapped at its folders
// and its file's name shows whole, never cut at the box's edge.
QString breakablePaths(const QString& text) {
    QString shown;
    shown.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        shown += text[i];
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size() && !text[i + 1].isSpace())
            shown += QChar(0x200B);
    }
    return shown;
}

MsgResult showOnScreen(const MessageRequest& request) {
    TitledMessageBox box(iconOf(request.kind), request.caption, breakablePaths(request.text),
                         QMessageBox::NoButton, QApplication::activeWindow());
    QList<std::pair<QAbstractButton*, MsgResult>> made;
    for (const ButtonSpec& entry : kButtons) {
        if (!(request.buttons & entry.button))
            continue;
        QAbstractButton* button =
            entry.standard != QMessageBox::NoButton
                ? static_cast<QAbstractButton*>(box.addButton(entry.standard))
                : box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole);
        made.append({button, entry.result});
        if (made.size() == 1)
            box.setDefaultButton(qobject_cast<QPushButton*>(button));
    }
    const MsgResult escape = closingAnswer(request.buttons);
    for (const auto& [button, result] : made) {
        if (result == escape)
            box.setEscapeButton(button);
    }
    box.exec();
    for (const auto& [button, result] : made) {
        if (box.clickedButton() == button)
            return result;
    }
    return escape;
}

} // namespace

QString applicationTitle() {
    return QStringLiteral("Quorvella");
}

MsgResult closingAnswer(MsgButtons buttons) {
    if (buttons & BtnCancel)
        return MsgResult::Cancel;
    if (buttons & BtnNo)
        return MsgResult::No;
    if (buttons & BtnOk)
        return MsgResult::Ok;
    return MsgResult::None;
}

MsgResult messageBox(MsgKind kind, const QString& text, MsgButtons buttons, bool beepFirst) {
    MessageRequest request{kind, text, buttons ? buttons : OkOnly, beepFirst, applicationTitle()};
    if (messageResponder)
        return messageResponder(request);
    if (beepFirst)
        beep();
    return showOnScreen(request);
}

void beep() {
    if (beepResponder)
        beepResponder();
    else
        QApplication::beep();
}

MessageResponder setMessageResponder(MessageResponder responder) {
    return std::exchange(messageResponder, std::move(responder));
}

BeepResponder setBeepResponder(BeepResponder responder) {
    return std::exchange(beepResponder, std::move(responder));
}

} // namespace qv::ui
