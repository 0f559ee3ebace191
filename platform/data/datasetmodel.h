#pragma once
// A Qt table model over a dataset, and the grid that shows it. The model reads rows in
// windows as the view asks for them, so a dataset of any size opens at once; the grid and the
// dataset follow each other's current record.

#include "platform/data/dataset.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QTableView>

namespace qv::data {

// How a grid column shows and edits its field.
enum class ColumnKind {
    Text,      // the display text; a line editor limited to the field's size
    Check,     // a check box toggled by one click (L fields)
    Number,    // the field's display format, right-aligned
    Date,      // a date editor that takes a blank date
    Memo,      // several lines
    Thumbnail, // a stored thumbnail drawn at its own size
    Lookup,    // a combo box over a lookup dataset with incremental search
    Path,      // a drive path on one line: when it is too wide, its drive and file name stay
               // and a "…" stands for the folders between
};

struct Column {
    QString field;
    QString title;
    int width = 0; // in characters; 0 for the view's default
    ColumnKind kind = ColumnKind::Text;
    bool readOnly = false;
    // Lookup columns: the list and its field, and how many rows the list drops down.
    QPointer<Dataset> lookup;
    QString lookupField;
    int lookupRows = 8;
};

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The stored value of a cell, beside the display and edit roles.
    static constexpr int ValueRole = Qt::UserRole + 1;

    DatasetModel(Dataset* dataset, QList<Column> columns, QObject* parent = nullptr);

    Dataset* dataset() const { return dataset_; }
    const Column& column(int index) const { return columns_.at(index); }
    int columnOf(const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row of the dataset's current record; -1 when none.
    int currentRow() const;
    // Makes the record of that row current; false when the dataset refused to move.
    bool makeCurrent(int row);

    // How many rows were read from the table so far (for tests and benchmarks).
    qint64 rowsRead() const { return rowsRead_; }

signals:
    // The dataset's current record moved to another row.
    void currentRowChanged(int row);

private:
    struct CachedRow : RecordView {
        const DatasetModel* model = nullptr;
        QVariantList values;
        QVariant value(const QString& field) const override;
    };

    void reset();
    void onStateChanged(State state);
    void onFieldChanged(const QString& field);
    void onRecordChanged();
    const CachedRow* cachedRow(qint64 record) const;
    bool liveRow(int row) const;
    qint64 recordOf(int row) const;
    QVariant valueAt(int row, int column) const;

    QPointer<Dataset> dataset_;
    QList<Column> columns_;
    QStringList readFields_; // the fields read for each row
    mutable qint64 count_ = -1;
    int insertAt_ = -1; // the row of an inserted, unstored record
    mutable QHash<qint64, QList<CachedRow>> windows_;
    mutable QList<qint64> windowOrder_;
    mutable qint64 rowsRead_ = 0;
};

// A grid over a dataset: a table view with the model, the column delegates, and the current
// record followed both ways. Moving to another row posts the pending edit (an unchanged new
// row is dropped); leaving the grid does the same for a new row left unchanged.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    void setDataset(Dataset* dataset, const QList<Column>& columns);
    DatasetModel* datasetModel() const { return model_; }
    Dataset* dataset() const { return model_ ? model_->dataset() : nullptr; }
    // The width that shows every column at the width its definition gives it, with the grid's
    // frame and a vertical scroll bar.
    int columnsWidth() const { return columnsWidth_; }
    // Row height as a multiple of a text row (8 for the thumbnail grid).
    void setRowHeightFactor(double factor);
    // Rows added and deleted from the keyboard, also while a cell's editor is open: Insert
    // starts a new row before the current one, Down on the last row appends one, Ctrl+Del
    // deletes the current row when confirm agrees (a new row is only dropped), and typing into
    // an empty grid starts a row where the dataset takes typing (auto-edit). Off by default.
    void setRowEditing(bool on, std::function<bool()> confirmDelete = {});
    // The current cell edits in place: its editor is open whenever the grid has the focus (in
    // an empty grid with row editing, on the row the focus starts), and Tab leaves the grid
    // from its last column. Off by default (typing or F2 opens the editor).
    void setAlwaysShowEditor(bool on);
    using QTableView::edit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followDataset(int row);
    // The row keys of setRowEditing, from the grid or from the open editor (whose text is
    // handed over first, unless the row goes); true when the key was taken.
    bool rowKey(QKeyEvent* event, QWidget* editor);
    // Tab and Backtab in the editor of an always shown one: the next column, or out of the grid.
    bool tabKey(QKeyEvent* event, QWidget* editor);
    void showEditorSoon();
    void showEditor();
    void startFirstRow();
    bool holdsFocus(const QWidget* widget) const;
    void dropUnchangedRow();

    DatasetModel* model_ = nullptr;
    bool syncing_ = false;
    bool rowEditing_ = false;
    bool alwaysShowEditor_ = false;
    bool editorPending_ = false;
    int columnsWidth_ = 0;
    std::function<bool()> confirmDelete_;
};

} // namespace qv::data
