/*
 * Runs a modal dialog that asks for a new image size. ShowResizeDialog creates the dialog, sets
 * the start and new sizes to the current size, runs it, and copies the new size back only after
 * OK. Item 0, "Custom", enables the two edits and the aspect check box; items 1 to 5 choose a
 * fixed size through ResizePreset. The event filter turns focus changes on the edits into enter
 * and exit handlers. While Keep Aspect Ratio is set, leaving an edit whose text changed recomputes
 * the other edit from the ratio of the start size. OKBtnClick checks a custom size before
 * accepting.
 */
#include "main/resizeform.h"

#include "kit/igear.h"
#include "main/editform_geometry.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// One preset list item: its label and its pixel size. Its place in Presets plus one is its radio
// item index, because item 0 is "Custom".
struct Preset {
    const char* text;
    int width;
    int height;
};
constexpr Preset Presets[] = {
    {"320 x 200", 320, 200},   {"640 x 480", 640, 480},     {"800 x 600", 800, 600},
    {"1024 x 768", 1024, 768}, {"1280 x 1024", 1280, 1024},
};

// The integer a field holds, or nothing when it holds anything else.
std::optional<int> fieldInteger(const QLineEdit* edit) {
    bool ok = false;
    // Spaces around the number are trimmed. Empty text, non-digits and values outside int fail: "
    // 640 " gives 640, "64a" gives nothing.
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QSize ResizePreset(int itemIndex) {
    // Index 0 (Custom) and anything past the last preset give a default, invalid QSize. For
    // example, index 3 maps to Presets[2], which is 800 x 600.
    if (itemIndex < 1 || itemIndex > int(std::size(Presets)))
        return {};
    return {Presets[itemIndex - 1].width, Presets[itemIndex - 1].height};
}

TResizeForm::TResizeForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Resize"));
    // A fixed-size dialog with only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    RadioGroup1 = new QGroupBox(QStringLiteral("Select new size"), this);
    auto* radios = new QVBoxLayout(RadioGroup1);
    // Custom is added first so that radio indices 1 to 5 match ResizePreset's numbering.
    RadioItems.append(new QRadioButton(QStringLiteral("Custom"), RadioGroup1));
    for (const Preset& p : Presets)
        RadioItems.append(new QRadioButton(QString::fromLatin1(p.text), RadioGroup1));
    for (QRadioButton* item : RadioItems) {
        radios->addWidget(item);
        // clicked fires only on user clicks, not on setChecked, which is why SetItemIndex calls
        // RadioGroup1Click itself.
        connect(item, &QRadioButton::clicked, this, &TResizeForm::RadioGroup1Click);
    }

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Label2 = new QLabel(QStringLiteral("x"), this);
    for (QLineEdit* edit : {Edit1, Edit2}) {
        edit->installEventFilter(this);
        // Both edits share one change handler. Any text change sets FieldChanged, including text
        // the dialog sets itself; entering a field clears the flag again.
        connect(edit, &QLineEdit::textChanged, this, &TResizeForm::Edit1Change);
    }
    CheckBox1 = new QCheckBox(QStringLiteral("Keep Aspect Ratio"), this);
    connect(CheckBox1, &QCheckBox::clicked, this, &TResizeForm::CheckBox1Click);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &TResizeForm::OKBtnClick);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* size = new QHBoxLayout;
    size->addWidget(Edit1);
    size->addWidget(Label2);
    size->addWidget(Edit2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup1);
    layout->addLayout(size);
    layout->addWidget(CheckBox1);
    layout->addLayout(buttons);
    // The layout fixes the dialog at its size hint, to go with the fixed-size window flag.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // setChecked does not emit clicked, so RadioGroup1Click does not run here; the edits and check
    // box stay in their default enabled state, which matches Custom.
    RadioItems.first()->setChecked(true);
    CheckBox1->setChecked(true);
    FormCreate();
}

int TResizeForm::ItemIndex() const {
    for (int i = 0; i < RadioItems.size(); ++i)
        if (RadioItems[i]->isChecked())
            return i;
    // -1 means no item is checked.
    return -1;
}

void TResizeForm::SetItemIndex(int index) {
    // An out-of-range index leaves the selection as it was, but the enabling is still refreshed to
    // match it.
    if (index >= 0 && index < RadioItems.size())
        RadioItems[index]->setChecked(true);
    RadioGroup1Click();
}

void TResizeForm::FormCreate() {
    // Matches the check box, which the constructor leaves checked.
    KeepAspect = true;
}

void TResizeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Fills the edits and centres the dialog only on the first show, so a later show keeps what
    // was typed.
    if (!shown_) {
        shown_ = true;
        FormShow();
        qv::ui::centreOnScreen(this);
    }
}

void TResizeForm::FormShow() {
    // NewWidth and NewHeight must be set before the dialog is shown; ShowResizeDialog does this
    // between construction and exec.
    Edit1->setText(QString::number(NewWidth));
    Edit2->setText(QString::number(NewHeight));
}

bool TResizeForm::eventFilter(QObject* watched, QEvent* event) {
    const bool focus = event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut;
    if (focus && (watched == Edit1 || watched == Edit2)) {
        // The dialog losing the focus to another window, a message box or a popup menu, and
        // getting it back, neither leaves nor enters a field: the fields stay as typed.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QDialog::eventFilter(watched, event);
        // Entering either field clears FieldChanged, so tabbing through a field without typing
        // recomputes nothing.
        if (event->type() == QEvent::FocusIn) {
            Edit1Enter();
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the width makes the height follow it, and leaving the height makes the width
            // follow it.
            if (watched == Edit1)
                Edit1Exit();
            else
                Edit2Exit();
        }
    }
    // The filter never consumes an event; the edits always receive their focus events too.
    return QDialog::eventFilter(watched, event);
}

void TResizeForm::RadioGroup1Click() {
    // With a preset checked, the custom controls are disabled and OKBtnClick ignores them.
    const bool custom = ItemIndex() == 0;
    Edit1->setEnabled(custom);
    Edit2->setEnabled(custom);
    CheckBox1->setEnabled(custom);
}

void TResizeForm::CheckBox1Click() {
    // Turning the check on makes the height follow the current width at once.
    if (CheckBox1->isChecked()) {
        KeepAspect = true;
        MatchAspectRatio(true);
    } else {
        KeepAspect = false;
    }
}

void TResizeForm::Edit1Enter() {
    FieldChanged = false;
}

void TResizeForm::Edit1Change() {
    FieldChanged = true;
}

void TResizeForm::Edit1Exit() {
    if (FieldChanged)
        MatchAspectRatio(true);
}

void TResizeForm::Edit2Exit() {
    if (FieldChanged)
        MatchAspectRatio(false);
}

void TResizeForm::MatchAspectRatio(bool FromWidth) {
    if (!KeepAspect)
        return;
    // An image without area gives no ratio to follow.
    if (StartWidth <= 0 || StartHeight <= 0)
        return;
    QLineEdit* from = FromWidth ? Edit1 : Edit2;
    QLineEdit* to = FromWidth ? Edit2 : Edit1;
    // Only the edited side is read; the other side is overwritten from it.
    const std::optional<int> value = fieldInteger(from);
    if (!value) {
        // A source field that is not a number puts both fields back to the start size.
        Edit1->setText(QString::number(StartWidth));
        Edit2->setText(QString::number(StartHeight));
        return;
    }
    const double ratio =
        FromWidth ? double(StartHeight) / StartWidth : double(StartWidth) / StartHeight;
    // Setting the text fires Edit1Change, so FieldChanged is true again until a field is entered.
    to->setText(QString::number(RoundHalfEven(*value * ratio)));
}

void TResizeForm::OKBtnClick() {
    const int item = ItemIndex();
    // A preset needs no checks: its size comes straight from the table.
    if (item > 0) {
        const QSize preset = ResizePreset(item);
        NewWidth = preset.width();
        NewHeight = preset.height();
        accept();
        return;
    }
    // A side of no pixels would leave an image without area; it is refused like a side that
    // is not a number.
    const std::optional<int> width = fieldInteger(Edit1);
    // Negative widths fail the same way as zero.
    if (!width || *width <= 0) {
        qv::ui::showWarning(QStringLiteral("Invalid width."), true);
        return;
    }
    const std::optional<int> height = fieldInteger(Edit2);
    if (!height || *height <= 0) {
        qv::ui::showWarning(QStringLiteral("Invalid height."), true);
        return;
    }
    // The kit refuses a raster past its pixel bound; asking for one is refused here, before the
    // editor's image is touched.
    if (!IG_pixels_allowed(*width, *height)) {
        qv::ui::showWarning(QStringLiteral("The new size is too large."), true);
        return;
    }
    // NewWidth and NewHeight change only once both sides have passed every check, so a refused OK
    // leaves them as they were.
    NewWidth = *width;
    NewHeight = *height;
    accept();
}

bool ShowResizeDialog(int& Width, int& Height) {
    TResizeForm* form = nullptr;
    try {
        // Any exception from construction is caught and reported, and the caller's size is left
        // untouched.
        form = new TResizeForm(QApplication::activeWindow());
    } catch (...) {
        qv::ui::showError(QStringLiteral("Cannot create the resize form."), true);
        return false;
    }
    // The dialog must outlive exec so the result can be read from it; it is deleted explicitly
    // below.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // The start size and the new size both begin at the current size, which FormShow puts in the
    // edits and MatchAspectRatio takes its ratio from.
    form->StartWidth = form->NewWidth = Width;
    form->StartHeight = form->NewHeight = Height;
    const bool ok = form->exec() == QDialog::Accepted;
    if (ok) {
        Width = form->NewWidth;
        Height = form->NewHeight;
    }
    delete form;
    return ok;
}
