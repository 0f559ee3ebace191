/*
 * Implements the lookup combo's incremental search. Each edit of the line runs a nearest-key
 * search on the list dataset and completes the text from the entry it lands on, selecting the
 * added tail. The box remembers the last accepted text, so a box that is not clearable can put it
 * back when an edit empties the line. setLookup rebuilds the one-column model over the list and
 * keeps the text that was shown.
 */
#include "platform/data/lookupcombo.h"

#include "platform/data/datasetmodel.h"
#include "platform/data/errors.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

namespace qv::data {

LookupComboBox::LookupComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr); // the list's own search is case-sensitive; Qt's completer is not
    connect(lineEdit(), &QLineEdit::textEdited, this, &LookupComboBox::onTextEdited);
    connect(this, &QComboBox::textActivated, this, [this](const QString& t) { lastText_ = t; });
}

void LookupComboBox::setLookup(Dataset* list, const QString& field, int rows) {
    list_ = list;
    field_ = field;
    // The shown text is read before the model changes and set back afterwards, because the new
    // model may choose another current entry.
    const QString kept = text();
    model_ =
        new DatasetModel(list, {Column{field, {}, 0, ColumnKind::Text, true, {}, {}, 8}}, this);
    setModel(model_);
    setModelColumn(0);
    setMaxVisibleItems(rows);
    setText(kept);
}

void LookupComboBox::setMaxLength(int length) {
    // Zero or a negative length gives the line edit its largest length, 32767.
    lineEdit()->setMaxLength(length > 0 ? length : 32767);
}

QString LookupComboBox::text() const {
    return lineEdit()->text();
}

void LookupComboBox::setText(const QString& text) {
    // Dropping the current entry first keeps a list entry from showing in place of the text that
    // is set.
    setCurrentIndex(-1);
    lineEdit()->setText(text);
    lastText_ = text;
}

bool LookupComboBox::searchFor(const QString& typed) {
    if (!list_ || !list_->isOpen() || typed.isEmpty())
        return false;
    try {
        // findNearest lands on the first entry at or after the typed text. The prefix test below
        // rejects an entry that only follows it: typing "Ab" over "Aa" and "Ac" lands on "Ac", so
        // nothing completes.
        list_->findNearest({typed});
        if (!list_->hasRecord())
            return false;
        const QString found = list_->text(field_);
        if (!found.startsWith(typed, Qt::CaseSensitive))
            return false;
        lineEdit()->setText(found);
        // The selection runs from the end of the typed text to the end of the entry, so the next
        // key replaces the completion. Typed "Sm" and found "Smith" select 3 characters from
        // position 2.
        lineEdit()->setSelection(int(typed.size()), int(found.size() - typed.size()));
        return true;
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
}

void LookupComboBox::keyPressEvent(QKeyEvent* event) {
    const bool rowKey = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                        event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    // An ignored key event goes on to the parent widget. With Alt held or the list dropped down,
    // the combo keeps the key.
    if (rowKeysToParent_ && rowKey && !(event->modifiers() & Qt::AltModifier) &&
        !view()->isVisible()) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void LookupComboBox::onTextEdited(const QString& typed) {
    // An edit that empties a box that is not clearable restores the last accepted text and skips
    // the search.
    if (typed.isEmpty() && !clearable_) {
        lineEdit()->setText(lastText_);
        return;
    }
    searchFor(typed);
    lastText_ = lineEdit()->text();
}

} // namespace qv::data
