#pragma once
// A combo box over a lookup list (a dataset ordered by the list's field). Typing searches the
// list incrementally and case-sensitively: the first entry at or after the typed text that
// begins with it completes the text, the completed part selected so that further typing
// replaces it. The list drops down a given number of rows.

#include "platform/data/dataset.h"

#include <QComboBox>
#include <QPointer>

namespace qv::data {

class DatasetModel;

class LookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit LookupComboBox(QWidget* parent = nullptr);

    void setLookup(Dataset* list, const QString& field, int rows = 8);
    Dataset* lookupList() const { return list_; }
    // At most this many characters can be typed; 0 for no limit.
    void setMaxLength(int length);
    // When false, no key empties a text that is there (the text stays as it was).
    void setClearable(bool clearable) { clearable_ = clearable; }
    // As a grid's cell editor: Up, Down, Page Up and Page Down go to the grid (they move to
    // another row) instead of choosing another entry, unless the list is dropped down.
    void setRowKeysToParent(bool on) { rowKeysToParent_ = on; }

    QString text() const;
    void setText(const QString& text);
    // The search that typing runs: completes the text from the list when an entry begins with
    // the typed text; false when none does.
    bool searchFor(const QString& typed);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onTextEdited(const QString& typed);

    QPointer<Dataset> list_;
    QString field_;
    DatasetModel* model_ = nullptr;
    bool clearable_ = true;
    bool rowKeysToParent_ = false;
    QString lastText_;
};

} // namespace qv::data
