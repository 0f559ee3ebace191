// Message boxes: the scripted stand-in and the real box on the (offscreen) screen.
#include "platform/ui/messagebox.h"
#include "platform/ui/scriptedui.h"
#include "support/uiprint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv::ui;

namespace {

TEST(ScriptedUi, RecordsEveryBoxAndAnswersFromTheScript) {
    ScriptedUi ui;
    ui.answer({MsgResult::Retry, MsgResult::All});
    int shownInStep = -1;
    ui.answerWith([&](const MessageRequest& r) {
        // The size is 3 inside the callback for the third box, so a box is recorded before it is
        // answered.
        shownInStep = ui.messages().size();
        EXPECT_EQ(r.text, "third");
        return MsgResult::Abort;
    });

    // The text is kept as given, its double space and CRLF included. The true flag is only
    // recorded, which is why beeps stays at zero.
    EXPECT_EQ(messageBox(MsgKind::Confirmation, "first  line\r\nsecond", RetryCancel, true),
              MsgResult::Retry);
    EXPECT_EQ(ask("second", YesNoCancelAll), MsgResult::All);
    EXPECT_EQ(ask("third", AbortRetryIgnore), MsgResult::Abort);
    EXPECT_EQ(shownInStep, 3);
    showError("Cannot create table.", true);
    showWarning("Directory does not exist.");
    showInformation("Drive unavailable.");

    const QList<MessageRequest> expected{
        {MsgKind::Confirmation, "first  line\r\nsecond", RetryCancel, true, "Quorvella"},
        {MsgKind::Confirmation, "second", YesNoCancelAll, false, "Quorvella"},
        {MsgKind::Confirmation, "third", AbortRetryIgnore, false, "Quorvella"},
        {MsgKind::Error, "Cannot create table.", OkOnly, true, "Quorvella"},
        {MsgKind::Warning, "Directory does not exist.", OkOnly, false, "Quorvella"},
        {MsgKind::Information, "Drive unavailable.", OkOnly, false, "Quorvella"},
    };
    EXPECT_EQ(ui.messages(), expected);
    // Of the six boxes, three got a scripted answer; the three notices after them count as
    // unscripted.
    EXPECT_EQ(ui.unscripted(), 3);
    EXPECT_EQ(ui.beeps(), 0); // the boxes' sounds are part of their record
    beep();
    EXPECT_EQ(ui.beeps(), 1);
}

// With nothing scripted, each button set gets its closing answer: Cancel where present, otherwise
// No, otherwise Ok. Abort/Retry/Ignore has none of these and gives None.
TEST(ScriptedUi, AnEmptyScriptClosesTheBox) {
    struct Case {
        MsgButtons buttons;
        MsgResult closed;
    } cases[] = {
        {OkOnly, MsgResult::Ok},
        {OkCancel, MsgResult::Cancel},
        {YesNo, MsgResult::No},
        {YesNoCancel, MsgResult::Cancel},
        {YesNoAll, MsgResult::No},
        {RetryCancel, MsgResult::Cancel},
        {AbortRetryIgnore, MsgResult::None},
    };
    ScriptedUi ui;
    for (const Case& c : cases)
        EXPECT_EQ(ask("?", c.buttons), c.closed) << c.buttons;
    EXPECT_EQ(ui.unscripted(), int(std::size(cases)));
}

TEST(ScriptedUi, NestedStandInsRestoreTheOuterOne) {
    ScriptedUi outer;
    outer.answer(MsgResult::Yes);
    {
        ScriptedUi inner;
        inner.answer(MsgResult::No);
        EXPECT_EQ(ask("inner"), MsgResult::No);
        EXPECT_EQ(inner.messages().size(), 1);
    }
    EXPECT_EQ(ask("outer"), MsgResult::Yes);
    ASSERT_EQ(outer.messages().size(), 1);
    EXPECT_EQ(outer.messages()[0].text, "outer");
}

// The real box: its caption, icon, buttons and the answer of each button.
TEST(MessageBoxOnScreen, ButtonsAnswerWithTheirOwnResult) {
    // For each kind and button set, every button present is clicked in its own run of the box.
    struct Case {
        MsgKind kind;
        MsgButtons buttons;
        QMessageBox::Icon icon;
    } cases[] = {
        {MsgKind::Error, OkOnly, QMessageBox::Critical},
        {MsgKind::Warning, OkOnly, QMessageBox::Warning},
        {MsgKind::Information, OkCancel, QMessageBox::Information},
        {MsgKind::Confirmation, YesNoCancelAll, QMessageBox::Question},
        {MsgKind::Confirmation, RetryCancel, QMessageBox::Question},
        {MsgKind::Confirmation, AbortRetryIgnore, QMessageBox::Question},
    };
    struct Button {
        MsgButton bit;
        const char* label;
        MsgResult result;
    } buttons[] = {
        {BtnYes, "Yes", MsgResult::Yes},
        {BtnNo, "No", MsgResult::No},
        {BtnOk, "OK", MsgResult::Ok},
        {BtnCancel, "Cancel", MsgResult::Cancel},
        {BtnAbort, "Abort", MsgResult::Abort},
        {BtnRetry, "Retry", MsgResult::Retry},
        {BtnIgnore, "Ignore", MsgResult::Ignore},
        {BtnAll, "All", MsgResult::All},
    };
    for (const Case& c : cases) {
        QStringList expectedLabels;
        for (const Button& b : buttons) {
            if (c.buttons & b.bit)
                expectedLabels << b.label;
        }
        // Sorted on both sides because the box orders its buttons its own way, so only the set of
        // labels is compared.
        expectedLabels.sort();
        for (const Button& b : buttons) {
            if (!(c.buttons & b.bit))
                continue;
            QString caption, text;
            QStringList labels;
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            // The zero timer fires inside the box's modal loop, because messageBox blocks. The
            // reference captures stay valid because messageBox returns only after the click.
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                caption = box->windowTitle();
                text = box->text();
                icon = box->icon();
                QAbstractButton* target = nullptr;
                for (QAbstractButton* button : box->buttons()) {
                    // Mnemonic ampersands are stripped so the labels compare with the plain names
                    // in the table.
                    labels << button->text().remove(QLatin1Char('&'));
                    if (labels.last() == QLatin1String(b.label))
                        target = button;
                }
                ASSERT_NE(target, nullptr) << b.label;
                target->click();
            });
            // The result must be the clicked button's own, for example Retry from a Retry/Cancel
            // box.
            EXPECT_EQ(messageBox(c.kind, "A  text.", c.buttons), b.result) << b.label;
            labels.sort();
            EXPECT_EQ(caption, "Quorvella");
            EXPECT_EQ(text, "A  text.");
            EXPECT_EQ(icon, c.icon);
            EXPECT_EQ(labels, expectedLabels);
        }
    }
}

// Rejecting the box, as Escape does, gives Cancel for Yes/No/Cancel, the same closing answer an
// empty script gives.
TEST(MessageBoxOnScreen, EscapeGivesTheClosingAnswer) {
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            QMetaObject::invokeMethod(box, "reject");
    });
    EXPECT_EQ(ask("Proceed?", YesNoCancel), MsgResult::Cancel);
}

} // namespace

namespace {
// The lines the box's text takes in its label, laid out as the label lays it out.
QStringList labelLines(const QLabel* label, QStringList* tooWide) {
    // Lays out the label's text again with its font, word wrap and content width. It returns each
    // line's text and notes any line whose natural width exceeds that width, which happens when a
    // line holds no break point.
    QTextLayout layout(label->text(), label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const int width = label->contentsRect().width();
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The line's start and length select its text from the label's text.
        const QString text = label->text().mid(line.textStart(), line.textLength());
        lines << text;
        if (line.naturalTextWidth() > width)
            *tooWide << text;
    }
    layout.endLayout();
    return lines;
}
} // namespace

// A path too long for one line of the box is broken after its folders' separators, so the
// file's name shows whole and nothing runs past the box's edge; the box shows the text it was
// asked for, only with room to break.
TEST(MessageBoxOnScreen, ALongPathBreaksAtItsFoldersAndTheFileNameShowsWhole) {
    // Each folder name has its spaces removed, for example HOLIDAYPICTURESFOLDER1 with a trailing
    // backslash, so the path offers word wrap no space to break at.
    QString folders;
    for (int i = 1; i <= 12; ++i)
        folders += QStringLiteral("HOLIDAY PICTURES FOLDER %1\\").arg(i).remove(QLatin1Char(' '));
    const QString path = QStringLiteral("D:\\") + folders + QStringLiteral("IMG_20240817_1205.JPG");
    const QString text = QStringLiteral("FOUND: ") + path +
                         QStringLiteral(". Stop searching? (Select \"No\" to keep searching).");
    QStringList lines, tooWide;
    int screenWidth = 0, boxRight = 0;
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The label is found by the object name the message box gives its text label.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        lines = labelLines(label, &tooWide);
        screenWidth = box->screen()->availableGeometry().width();
        // The label's top-right content corner in box coordinates must not pass the box's width.
        boxRight = label->mapTo(box, label->contentsRect().topRight()).x();
        EXPECT_LE(boxRight, box->width());
        shown = label->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(ask(text, YesNo), MsgResult::No);
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(tooWide, QStringList{});
    // The file name appearing in exactly one line means it was not split across lines.
    EXPECT_EQ(lines.filter(QStringLiteral("IMG_20240817_1205.JPG")).size(), 1)
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown.remove(QChar(0x200B)), text); // zero-width spaces: where a line may break
}
