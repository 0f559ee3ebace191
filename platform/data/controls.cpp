/*
 * Binds Qt controls to one field of a Dataset through a FieldLink that each control owns. The link
 * follows the dataset's record, state and field signals by calling the control's show function. It
 * hands edits back with beginEdit and then store, and store redraws the field whenever it fails.
 * Controls that hold typed text give the link a flush function, which the link calls when the
 * dataset signals a record update; a refused text makes the dataset refuse the post. Line edit,
 * memo and lookup combo keep modified text on screen until it is handed over.
 */
#include "platform/data/controls.h"

#include "platform/data/delegates.h"
#include "platform/data/errors.h"
#include "platform/ui/messagebox.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTextDocument>

namespace qv::data {

namespace {

// Two invalid values count as equal, and an invalid value never equals a valid one, so a null
// field differs from 0 or "". Otherwise QVariant equality decides.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a == b;
}

// Keys that change the text of an editor.
bool changesText(const QKeyEvent* event) {
    // Editing shortcuts and the keys that delete text or break lines count as changes; otherwise
    // only a key whose text starts with a printable character does, so arrows and bare modifiers
    // start no edit.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Why typed text is no value of a field of this type, in the words a desktop database uses.
QString notAValue(const db::FieldDef* def, const QString& text) {
    const QString quoted = QLatin1Char('\'') + text + QLatin1Char('\'');
    // Without a field definition the text falls to the generic message; a Date field with "31/2"
    // gives "'31/2' is not a valid date.".
    switch (def ? def->type : db::FieldType::Alpha) {
    case db::FieldType::Date:
        return quoted + QStringLiteral(" is not a valid date.");
    case db::FieldType::Time:
        return quoted + QStringLiteral(" is not a valid time.");
    case db::FieldType::Timestamp:
        return quoted + QStringLiteral(" is not a valid date and time.");
    case db::FieldType::Short:
    case db::FieldType::Long:
        return quoted + QStringLiteral(" is not a valid integer value.");
    case db::FieldType::Number:
    case db::FieldType::Money:
        return quoted + QStringLiteral(" is not a valid floating point value.");
    case db::FieldType::Logical:
        return quoted + QStringLiteral(" is not a valid boolean value.");
    default:
        return quoted + QStringLiteral(" is not a valid value.");
    }
}

// Focus lost to another window or a menu is no leaving of the control: the user comes back.
bool leavesControl(const QFocusEvent* event) {
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

} // namespace

// --- link ------------------------------------------------------------------------------------

FieldLink::FieldLink(QWidget* control, std::function<void()> show)
    : QObject(control), show_(std::move(show)) {}

void FieldLink::setField(Dataset* dataset, const QString& field) {
    // Connections to the previous dataset are dropped first, so a rebound control stops following
    // it.
    if (dataset_)
        disconnect(dataset_, nullptr, this, nullptr);
    dataset_ = dataset;
    field_ = field;
    if (dataset) {
        auto refresh = [this] {
            // starting_ is true while beginEdit puts the dataset into edit; the record and state
            // signals raised then do not redraw the control.
            if (!starting_)
                show_();
        };
        connect(dataset, &Dataset::recordChanged, this, refresh);
        connect(dataset, &Dataset::stateChanged, this, refresh);
        connect(dataset, &Dataset::fieldChanged, this, [this](const QString& changed) {
            // A calculated field is redrawn on any field change, since it may depend on the
            // changed field; other fields redraw only on their own change.
            if (changed == field_ || (dataset_ && dataset_->isCalculated(field_)))
                show_();
        });
        connect(dataset, &Dataset::updatingRecord, this, [this] {
            // Before a record is written the control's typed text is flushed; a refused text makes
            // the dataset refuse the post.
            if (flush_ && !flush_() && dataset_)
                dataset_->refusePost();
        });
    }
    show_();
}

QVariant FieldLink::value() const {
    return dataset_ && dataset_->isOpen() ? dataset_->value(field_) : QVariant();
}

QString FieldLink::displayText() const {
    return dataset_ && dataset_->isOpen() ? dataset_->displayText(field_) : QString();
}

const db::FieldDef* FieldLink::fieldDef() const {
    return dataset_ ? dataset_->fieldDef(field_) : nullptr;
}

int FieldLink::maxLength() const {
    const db::FieldDef* def = fieldDef();
    // Only Alpha fields with a positive size give a limit; 0 means no limit.
    return def && def->type == db::FieldType::Alpha && def->size > 0 ? def->size : 0;
}

bool FieldLink::beginEdit() {
    // Calculated fields are never edited through a control.
    if (!dataset_ || dataset_->isCalculated(field_))
        return false;
    try {
        // The rollback resets starting_ even when beginUserEdit throws.
        QScopedValueRollback<bool> quiet(starting_, true);
        return dataset_->beginUserEdit();
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
}

bool FieldLink::store(const QVariant& value) {
    if (!dataset_ || !dataset_->isOpen())
        return false;
    try {
        // An unchanged value is accepted without starting an edit, so untouched text leaves the
        // record's state as it was.
        if (sameValue(dataset_->value(field_), value))
            return true;
        if (beginEdit() && dataset_->setValue(field_, value))
            return true;
    } catch (const std::exception& e) {
        reportError(e);
    }
    // On any failure the field's value is redrawn, taking back what the control showed.
    show_();
    return false;
}

// --- line edit -------------------------------------------------------------------------------

DbLineEdit::DbLineEdit(QWidget* parent) : QLineEdit(parent), link_(this, [this] { showField(); }) {
    link_.setFlush([this] { return commit(); });
}

void DbLineEdit::setField(Dataset* dataset, const QString& field) {
    link_.setField(dataset, field);
}

void DbLineEdit::showField() {
    if (isModified())
        return; // the user's typing stands until it is handed over
    // The limit is applied again on each redraw, since the bound field can change; 32767 is used
    // when the field has none.
    setMaxLength(link_.maxLength() > 0 ? link_.maxLength() : 32767);
    setText(link_.displayText());
    setModified(false);
}

bool DbLineEdit::commit() {
    return handOver(true);
}

bool DbLineEdit::handOver(bool tellUser) {
    if (!isModified() || !link_.dataset())
        return true;
    bool ok = false;
    const QVariant v = link_.dataset()->valueFromText(link_.field(), text(), &ok);
    if (!ok) {
        // The text stays as typed, for the user to mend; the box is shown once, not again
        // for the focus it takes away.
        if (tellUser && !refusing_) {
            QScopedValueRollback<bool> boxUp(refusing_, true);
            ui::showError(notAValue(link_.fieldDef(), text()));
            setFocus(Qt::OtherFocusReason);
            selectAll();
        }
        return false;
    }
    // Modified is cleared before store, because both store's redraw on failure and the showField
    // below skip a modified box.
    setModified(false);
    const bool stored = link_.store(v);
    showField(); // as the field reads it: "1/2/05" is shown "1/2/2005"
    return stored;
}

void DbLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isModified()) {
        // Escape gives up what was typed: the field's value shows again, and text the field
        // could not take no longer holds the user here.
        setModified(false);
        showField();
        selectAll();
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !commit()) {
        event->accept(); // no default button acts on a refused text
        return;
    }
    // Any other key that changes text first puts the dataset into edit. When it cannot, the key is
    // ignored: the text stays as it was and the event goes on to the parent. Enter is left out
    // because commit above already handled it.
    if (changesText(event) && !enter && !link_.beginEdit()) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DbLineEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Skipped while the refusal box holds focus, which would otherwise re-enter handOver. The user
    // is told only when focus moves to another control, not on a window switch or a menu.
    if (!refusing_)
        handOver(leavesControl(event));
}

// --- memo ------------------------------------------------------------------------------------

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent), link_(this, [this] { showField(); }) {
    link_.setFlush([this] { return commit(); });
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { keepWithinField(position, added); });
}

void DbMemo::keepWithinField(int position, int added) {
    const int limit = link_.maxLength();
    const int excess = document()->characterCount() - 1 - limit; // less the final paragraph end
    // Nothing is cut when there is no limit, for deletions, within the limit, or for the change
    // the cut itself makes.
    if (limit <= 0 || added <= 0 || excess <= 0 || trimming_)
        return;
    QScopedValueRollback<bool> quiet(trimming_, true);
    // Example: with limit 10, five characters pasted at 7 leave 12, so excess 2 cuts 10 to 12,
    // which are the last two pasted. The cut never starts before position, so earlier text stays.
    const int end = position + added;
    QTextCursor cut(document());
    cut.setPosition(std::max(position, end - excess));
    cut.setPosition(end, QTextCursor::KeepAnchor);
    // Joined to the edit that inserted the text, so one undo takes back both.
    cut.joinPreviousEditBlock();
    cut.removeSelectedText();
    cut.endEditBlock();
}

void DbMemo::setField(Dataset* dataset, const QString& field) {
    link_.setField(dataset, field);
}

void DbMemo::showField() {
    if (document()->isModified())
        return;
    QScopedValueRollback<bool> stored(trimming_, true); // what the field holds is shown whole
    setPlainText(link_.value().toString());
    document()->setModified(false);
}

bool DbMemo::commit() {
    if (!document()->isModified())
        return true;
    document()->setModified(false);
    const QString text = toPlainText();
    // Empty text is stored as null.
    return link_.store(text.isEmpty() ? QVariant() : QVariant(text));
}

void DbMemo::keyPressEvent(QKeyEvent* event) {
    if (changesText(event) && !link_.beginEdit()) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DbMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // Every focus loss commits, wherever the focus went.
    commit();
}

// --- check box -------------------------------------------------------------------------------

DbCheckBox::DbCheckBox(const QString& caption, QWidget* parent)
    : QCheckBox(caption, parent), link_(this, [this] { showField(); }) {
    connect(this, &QCheckBox::clicked, this, &DbCheckBox::onClicked);
}

void DbCheckBox::setField(Dataset* dataset, const QString& field) {
    link_.setField(dataset, field);
}

void DbCheckBox::setValues(const QVariant& checked, const QVariant& unchecked) {
    checkedValue_ = checked;
    uncheckedValue_ = unchecked;
    showField();
}

void DbCheckBox::showField() {
    const QSignalBlocker quiet(this);
    // Signals are blocked while the box is set. It is checked only when the value equals
    // checkedValue_; null and any other value show unchecked.
    setChecked(sameValue(link_.value(), checkedValue_));
}

void DbCheckBox::onClicked(bool checked) {
    // A refused store sets the box back to the field's value.
    if (!link_.store(checked ? checkedValue_ : uncheckedValue_))
        showField();
}

// --- radio group -----------------------------------------------------------------------------

DbRadioGroup::DbRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), link_(this, [this] { showField(); }),
      buttons_(new QButtonGroup(this)) {
    auto* items = new QGridLayout(this);
    // The buttons and what stands beside them keep to the group's left; the rest is space.
    items->setColumnStretch(2, 1);
    connect(buttons_, &QButtonGroup::idClicked, this, &DbRadioGroup::selectItem);
}

void DbRadioGroup::setField(Dataset* dataset, const QString& field) {
    link_.setField(dataset, field);
}

void DbRadioGroup::setItems(const QStringList& captions, const QVariantList& values) {
    // Deleting a button takes it out of the group and the layout. Each new button's id is its
    // index into values_.
    for (QAbstractButton* b : buttons_->buttons())
        delete b;
    values_ = values;
    auto* items = static_cast<QGridLayout*>(layout());
    // Captions and values pair by index; a caption with no value never stores.
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QRadioButton(captions[i], this);
        items->addWidget(button, i, 0, Qt::AlignVCenter);
        buttons_->addButton(button, i);
    }
    showField();
}

void DbRadioGroup::placeBesideItem(int item, QWidget* widget) {
    QAbstractButton* button = buttons_->button(item);
    if (!button)
        return;
    // The widget goes into column 1 of the item's row, and a QLabel's text also becomes the
    // button's accessible name.
    widget->setParent(this);
    static_cast<QGridLayout*>(layout())->addWidget(widget, item, 1, Qt::AlignVCenter);
    if (auto* label = qobject_cast<QLabel*>(widget))
        button->setAccessibleName(label->text());
}

int DbRadioGroup::itemIndex() const {
    const QVariant v = link_.value();
    // The first value equal to the field's gives the item, or -1 when none does.
    for (int i = 0; i < values_.size(); ++i)
        if (sameValue(v, values_[i]))
            return i;
    return -1;
}

void DbRadioGroup::showField() {
    const int item = itemIndex();
    // Exclusivity is off while the buttons are set, so every button can be unchecked when the
    // value matches no item.
    buttons_->setExclusive(false);
    for (QAbstractButton* b : buttons_->buttons())
        b->setChecked(buttons_->id(b) == item);
    buttons_->setExclusive(true);
}

bool DbRadioGroup::selectItem(int item) {
    if (item < 0 || item >= values_.size())
        return false;
    // The buttons are redrawn from the field afterwards, so a refused store returns to the earlier
    // choice.
    const bool stored = link_.store(values_[item]);
    showField();
    return stored;
}

// --- label and image -------------------------------------------------------------------------

DbLabel::DbLabel(QWidget* parent) : QLabel(parent), link_(this, [this] { showField(); }) {}

void DbLabel::setField(Dataset* dataset, const QString& field) {
    link_.setField(dataset, field);
}

void DbLabel::showField() {
    setText(link_.displayText());
}

DbImage::DbImage(QWidget* parent) : QLabel(parent), link_(this, [this] { showField(); }) {
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void DbImage::setField(Dataset* dataset, const QString& field) {
    link_.setField(dataset, field);
}

void DbImage::showField() {
    // thumbnailImage decodes the field's bytes; a null image clears the label.
    const QImage image = thumbnailImage(link_.value().toByteArray());
    if (image.isNull())
        clear();
    else
        setPixmap(QPixmap::fromImage(image));
}

// --- lookup combo ----------------------------------------------------------------------------

DbLookupCombo::DbLookupCombo(QWidget* parent)
    : LookupComboBox(parent), link_(this, [this] { showField(); }) {
    // A choice from the list, or a finished edit (Enter or focus loss), hands the text over.
    connect(this, &QComboBox::textActivated, this, [this] { commit(); });
    connect(lineEdit(), &QLineEdit::editingFinished, this, &DbLookupCombo::commit);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
        // Typing into a field that cannot be edited is undone at once by clearing modified and
        // redrawing.
        if (!link_.beginEdit()) {
            lineEdit()->setModified(false);
            showField();
        }
    });
    link_.setFlush([this] { return commit(); });
}

void DbLookupCombo::setField(Dataset* dataset, const QString& field) {
    link_.setField(dataset, field);
}

void DbLookupCombo::showField() {
    if (lineEdit()->isModified())
        return;
    lineEdit()->setMaxLength(link_.maxLength() > 0 ? link_.maxLength() : 32767);
    setText(link_.value().toString());
    lineEdit()->setModified(false);
}

bool DbLookupCombo::commit() {
    const QString typed = text();
    // Modified is cleared first so a failed store's redraw shows the field's value. Text equal to
    // the stored value is accepted without an edit, and empty text is stored as null.
    lineEdit()->setModified(false);
    if (!link_.dataset() || typed == link_.value().toString())
        return true;
    return link_.store(typed.isEmpty() ? QVariant() : QVariant(typed));
}

void DbLookupCombo::focusOutEvent(QFocusEvent* event) {
    LookupComboBox::focusOutEvent(event);
    commit();
}

} // namespace qv::data
