/*
 * Shows an open Dataset in a QTableView, one row per record, without moving the dataset's current
 * record. DatasetModel reads stored records through readRows into cached windows, but reads the
 * row being edited or inserted from the dataset itself, so unstored values show. An inserted,
 * unstored record gets an extra row at insertAt_, and every row after it maps to a record number
 * one lower. Dataset signals clear the cache, repaint the current row or add the insert row, and
 * the model reports the current row to DataGrid. DataGrid moves the dataset when the user picks
 * another row, handles the keys that insert, append or delete rows, and can keep an editor open in
 * the current cell.
 */
#include "platform/data/datasetmodel.h"

#include "platform/data/delegates.h"
#include "platform/data/errors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace qv::data {

namespace {
// Windows start at multiples of 64 records. At most 32 windows (2048 records) are kept; the window
// read first is dropped first, however recently it was used.
constexpr int windowSize = 64;
constexpr int windowsKept = 32;
} // namespace

// --- model -----------------------------------------------------------------------------------

DatasetModel::DatasetModel(Dataset* dataset, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), columns_(std::move(columns)) {
    // Any change to the set of records, and the dataset's destruction, rebuild the model from
    // scratch.
    connect(dataset, &Dataset::recordsReset, this, &DatasetModel::reset);
    connect(dataset, &Dataset::stateChanged, this, &DatasetModel::onStateChanged);
    connect(dataset, &Dataset::fieldChanged, this, &DatasetModel::onFieldChanged);
    connect(dataset, &Dataset::recordChanged, this, &DatasetModel::onRecordChanged);
    connect(dataset, &QObject::destroyed, this, &DatasetModel::reset);
    reset();
}

// Gives -1 when no column shows the field.
int DatasetModel::columnOf(const QString& field) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].field == field)
            return i;
    return -1;
}

// The record count is left unknown (-1) here and read lazily by rowCount.
void DatasetModel::reset() {
    beginResetModel();
    windows_.clear();
    windowOrder_.clear();
    count_ = -1;
    insertAt_ = -1;
    readFields_.clear();
    if (dataset_ && dataset_->isOpen()) {
        // A reset during an insert keeps the extra row where the dataset says the new record
        // shows.
        if (dataset_->state() == State::Insert)
            insertAt_ = int(dataset_->recordNumber());
        // readFields_ lists each stored field the columns need once, including the inputs of
        // calculated columns. Calculated fields have no fieldDef, so they are left out and
        // computed per row instead.
        auto addField = [this](const QString& f) {
            if (dataset_->fieldDef(f) && !readFields_.contains(f))
                readFields_ << f;
        };
        for (const Column& c : columns_) {
            addField(c.field);
            for (const QString& input : dataset_->calculationInputs(c.field))
                addField(input);
        }
    }
    endResetModel();
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !dataset_ || !dataset_->isOpen())
        return 0;
    // The count is read once and kept until the next reset.
    if (count_ < 0)
        count_ = dataset_->recordCount();
    // Example: 10 stored records while inserting gives 11 rows.
    return int(count_) + (insertAt_ >= 0 ? 1 : 0);
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

// Example with insertAt_ 3: rows 0-2 are records 0-2, row 3 is the new record, and row 4 is record
// 3.
qint64 DatasetModel::recordOf(int row) const {
    return insertAt_ >= 0 && row > insertAt_ ? row - 1 : row;
}

// A live row is read from the dataset rather than the cache, because its values are not stored
// yet.
bool DatasetModel::liveRow(int row) const {
    switch (dataset_->state()) {
    case State::Insert:
        return row == insertAt_;
    case State::Edit:
        return row == currentRow();
    default:
        return false;
    }
}

// A cached row is the RecordView that calculations read. A stored field comes from its position in
// readFields_, and any other field is computed from this row.
QVariant DatasetModel::CachedRow::value(const QString& field) const {
    const qsizetype i = model->readFields_.indexOf(field);
    if (i >= 0)
        return values.value(i);
    return model->dataset_->calculate(field, *this);
}

// Example: record 130 lies in the window starting at 128, at offset 2. A window near the end of
// the table holds fewer rows, and a record past them gives nullptr.
const DatasetModel::CachedRow* DatasetModel::cachedRow(qint64 record) const {
    const qint64 start = record - record % windowSize;
    auto it = windows_.find(start);
    if (it == windows_.end()) {
        QList<CachedRow> rows;
        for (const Dataset::Row& r : dataset_->readRows(start, windowSize, readFields_)) {
            CachedRow row;
            row.model = this;
            row.values = r.values;
            rows << row;
        }
        rowsRead_ += rows.size();
        // The oldest window is evicted before the new one is added, so the cap holds.
        if (windowOrder_.size() >= windowsKept)
            windows_.remove(windowOrder_.takeFirst());
        windowOrder_ << start;
        it = windows_.insert(start, rows);
    }
    const qint64 offset = record - start;
    return offset < it->size() ? &it->at(offset) : nullptr;
}

QVariant DatasetModel::valueAt(int row, int column) const {
    const QString& field = columns_[column].field;
    if (liveRow(row))
        return dataset_->value(field);
    const CachedRow* cached = cachedRow(recordOf(row));
    return cached ? cached->value(field) : QVariant();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    // Rows past rowCount give nothing, so a stale view index reads no record outside the table.
    if (!index.isValid() || !dataset_ || !dataset_->isOpen() || index.row() >= rowCount())
        return {};
    const Column& c = columns_[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        // Check and thumbnail columns draw their value themselves, so they get no text.
        if (c.kind == ColumnKind::Check || c.kind == ColumnKind::Thumbnail)
            return {};
        return dataset_->displayTextOf(c.field, valueAt(index.row(), index.column()));
    case Qt::EditRole:
    case ValueRole:
        return valueAt(index.row(), index.column());
    case Qt::CheckStateRole:
        if (c.kind != ColumnKind::Check)
            return {};
        return valueAt(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (c.kind == ColumnKind::Number)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only cells that flags allows to edit or check take data; this repeats the auto-edit rule for
    // callers other than the view.
    if (!index.isValid() || !dataset_ ||
        !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const Column& c = columns_[index.column()];
    QVariant v = value;
    // A check state becomes a bool value; any role other than check or edit is refused.
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    // An empty text is stored as a blank (invalid) value, not as an empty string.
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
        v = QVariant();
    try {
        // The dataset edits only its current record, so the row is made current first. That may
        // post a pending edit elsewhere.
        if (!makeCurrent(index.row()))
            return false;
        const QVariant old = dataset_->value(c.field);
        // An unchanged value returns true without starting an edit. Committing an editor that
        // nobody changed therefore neither opens an edit nor marks a new row modified.
        if (old.isValid() == v.isValid() && (!v.isValid() || old == v))
            return true;
        if (!dataset_->beginUserEdit())
            return false;
        return dataset_->setValue(c.field, v);
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Column& c = columns_[index.column()];
    // Read-only and calculated columns, and a model without a dataset, give cells that can only be
    // selected.
    if (c.readOnly || !dataset_ || dataset_->isCalculated(c.field))
        return f;
    // Without auto-edit only the record already being edited takes typing: any other cell
    // opens no editor, so no key is swallowed by an editor whose text could never be stored.
    if (!dataset_->autoEdit() && !liveRow(index.row()))
        return f;
    if (c.kind == ColumnKind::Check)
        return f | Qt::ItemIsUserCheckable;
    // Thumbnail columns never open a text editor.
    if (c.kind != ColumnKind::Thumbnail)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column& c = columns_[section];
    // The column's title, or its field name when it has no title.
    return c.title.isEmpty() ? c.field : c.title;
}

int DatasetModel::currentRow() const {
    if (!dataset_ || !dataset_->isOpen())
        return -1;
    // During an insert the current row is the extra row; otherwise it is the dataset's record
    // number, -1 when there is none.
    if (dataset_->state() == State::Insert)
        return insertAt_;
    return int(dataset_->recordNumber());
}

bool DatasetModel::makeCurrent(int row) {
    if (!dataset_ || !dataset_->isOpen() || row < 0)
        return false;
    if (row == currentRow())
        return true;
    // In browse state there is nothing to store, and row numbers stay as they are.
    if (dataset_->state() == State::Browse)
        return dataset_->moveToRecord(recordOf(row));
    // Storing the pending record may reorder the records: find the chosen one by its mark.
    const qint64 record = recordOf(row);
    // The bookmark is read before posting. Posting, or dropping an unchanged insert, can shift the
    // row numbers that the user's choice was based on.
    const QList<Dataset::Row> chosen = dataset_->readRows(record, 1, {});
    const db::Bookmark mark = chosen.isEmpty() ? db::Bookmark() : chosen.first().mark;
    if (!dataset_->checkBrowseMode())
        return false;
    if (mark.isValid() && dataset_->cursor().bookmarkValid(mark)) {
        dataset_->gotoBookmark(mark);
        return true;
    }
    // When the chosen record no longer exists, the same place is taken, clamped to the last
    // record.
    return dataset_->moveToRecord(std::min<qint64>(record, dataset_->recordCount() - 1));
}

void DatasetModel::onStateChanged(State state) {
    // The extra row is added only once; a reset during the insert may already have placed it.
    if (state == State::Insert && insertAt_ < 0) {
        const int at = int(dataset_->recordNumber());
        beginInsertRows({}, at, at);
        insertAt_ = at;
        endInsertRows();
    } else if (state == State::Edit) {
        const int row = currentRow();
        // On entering edit, the current row is repainted so it shows the live values.
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
}

void DatasetModel::onFieldChanged(const QString&) {
    const int row = currentRow();
    // The whole row is repainted, since calculated columns may depend on the changed field.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DatasetModel::onRecordChanged() {
    const int row = currentRow();
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    // Emitted even when row is -1, so the grid follows the dataset having no record.
    emit currentRowChanged(row);
}

// --- grid ------------------------------------------------------------------------------------

DataGrid::DataGrid(QWidget* parent) : QTableView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    // With AnyKeyPressed, typing on a cell opens its editor and the key goes into it.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Leaving the grid from a cell's editor is leaving the grid too (the grid itself only sees
    // its focus go to the editor).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The grid's own focusOutEvent does not fire here, because it already lost focus to the
        // editor; this catches focus leaving the editor for a widget outside the grid.
        if (old && old != this && isAncestorOf(old) && !holdsFocus(now))
            dropUnchangedRow();
    });
}

void DataGrid::setDataset(Dataset* dataset, const QList<Column>& columns) {
    QAbstractItemModel* old = model();
    model_ = new DatasetModel(dataset, columns, this);
    setModel(model_);
    // The old model is deleted only after the view has switched to the new one.
    delete old;
    connect(model_, &DatasetModel::currentRowChanged, this, &DataGrid::followDataset);
    const int charWidth = fontMetrics().averageCharWidth();
    // columnsWidth_ counts both frame sides and the vertical scroll bar. A column whose width is
    // in characters adds width times the average character width plus 8 pixels; example: width 10
    // with 7-pixel characters adds 78.
    columnsWidth_ = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    for (int i = 0; i < columns.size(); ++i) {
        setItemDelegateForColumn(i, createDelegate(columns[i], dataset, this));
        if (columns[i].width > 0)
            setColumnWidth(i, columns[i].width * charWidth + 8);
        columnsWidth_ += columns[i].width > 0 ? columns[i].width * charWidth + 8
                                              : horizontalHeader()->defaultSectionSize();
    }
    followDataset(model_->currentRow());
}

void DataGrid::setRowHeightFactor(double factor) {
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Example: a 16-pixel font height with factor 1.5 gives 24-pixel rows.
    verticalHeader()->setDefaultSectionSize(int(fontMetrics().height() * factor + 0.5));
}

void DataGrid::setRowEditing(bool on, std::function<bool()> confirmDelete) {
    rowEditing_ = on;
    confirmDelete_ = std::move(confirmDelete);
}

void DataGrid::setAlwaysShowEditor(bool on) {
    alwaysShowEditor_ = on;
    if (on)
        showEditorSoon();
}

namespace {
// A key that types a character into a cell.
bool typesText(const QKeyEvent* event) {
    // Shift alone still types, so capital letters count.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}
} // namespace

// Returns true when the key was used for a row action and must go no further.
bool DataGrid::rowKey(QKeyEvent* event, QWidget* editor) {
    Dataset* ds = dataset();
    if (!rowEditing_ || !ds || !ds->isOpen() || event->type() != QEvent::KeyPress)
        return false;
    // The keypad modifier is ignored, so keypad Insert, Delete and Down act like the main keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool insertKey = event->key() == Qt::Key_Insert && modifiers == Qt::NoModifier;
    const bool deleteKey = event->key() == Qt::Key_Delete && modifiers == Qt::ControlModifier;
    const bool appendKey = event->key() == Qt::Key_Down && modifiers == Qt::NoModifier &&
                           currentIndex().row() == model_->rowCount() - 1;
    // Typing on an empty grid only counts without an editor, since an empty grid has no cell to
    // hold one.
    const bool firstRow = !editor && model_->rowCount() == 0 && typesText(event);
    if (!insertKey && !deleteKey && !appendKey && !firstRow)
        return false;
    try {
        if (editor) {
            // Ctrl+Delete throws the editor's text away rather than storing it into the row being
            // deleted.
            if (!deleteKey)
                commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
        const bool inserting = ds->state() == qv::data::State::Insert;
        if (insertKey) {
            if (ds->userMayInsert())
                ds->insert();
        } else if (deleteKey) {
            // Deleting a new, unstored row just cancels it; only a stored record asks for
            // confirmation.
            if (inserting)
                ds->cancel();
            else if (ds->hasRecord() && (!confirmDelete_ || confirmDelete_()))
                ds->deleteRecord();
        } else if (appendKey) {
            // A new row that is still unchanged is not followed by another.
            if ((!inserting || ds->isModified()) && ds->userMayInsert())
                ds->append();
        } else {
            // The row is started where the dataset takes typing; the key then opens its
            // editor as on any other row.
            ds->beginUserEdit();
            // Returning false lets QTableView handle the same key, which then opens the editor on
            // the started row.
            return false;
        }
    } catch (const std::exception& e) {
        // An error is reported and the key is still consumed.
        reportError(e);
    }
    return true;
}

bool DataGrid::tabKey(QKeyEvent* event, QWidget* editor) {
    // Tab moves between cells only while an editor is always shown; Shift+Tab arrives as Backtab.
    if (!alwaysShowEditor_ || (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab))
        return false;
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    const QModelIndex at = currentIndex();
    const int column = at.column() + (forward ? 1 : -1);
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (at.isValid() && column >= 0 && column < model_->columnCount()) {
        setCurrentIndex(model_->index(at.row(), column));
        return true;
    }
    // At either end of the row, focus leaves the grid. The scroll area's base call skips the item
    // view's own tab navigation between cells.
    QAbstractScrollArea::focusNextPrevChild(forward);
    return true;
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    if (rowKey(event, nullptr))
        return;
    QTableView::keyPressEvent(event);
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed into a cell's editor that act on rows rather than on the text.
    if (event->type() == QEvent::KeyPress && watched != viewport()) {
        auto* editor = qobject_cast<QWidget*>(watched);
        // Only the editor of the current cell, a direct child of the viewport, is filtered; edit
        // installs the filter on it.
        if (editor && editor->parentWidget() == viewport() &&
            indexWidget(currentIndex()) == editor) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (rowKey(key, editor) || tabKey(key, editor))
                return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

bool DataGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!QTableView::edit(index, trigger, event))
        return false;
    if (QWidget* editor = indexWidget(index))
        editor->installEventFilter(this);
    return true;
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    QTableView::closeEditor(editor, hint);
    // Closing an editor reopens one, when that mode is on.
    showEditorSoon();
}

void DataGrid::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    showEditorSoon();
}

// Opened from the event loop, never from inside Qt's own handling of another editor.
void DataGrid::showEditorSoon() {
    // editorPending_ keeps repeated requests before the queued call down to one opening.
    if (!alwaysShowEditor_ || editorPending_)
        return;
    editorPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            editorPending_ = false;
            showEditor();
        },
        Qt::QueuedConnection);
}

void DataGrid::showEditor() {
    // An editor opens only while the grid itself has focus, not while it is already editing or
    // focus is elsewhere.
    if (!alwaysShowEditor_ || !model_ || state() == QAbstractItemView::EditingState ||
        QApplication::focusWidget() != this)
        return;
    // An empty grid gets a started row first, if one may be started.
    if (model_->rowCount() == 0)
        startFirstRow();
    QModelIndex at = currentIndex();
    if (!at.isValid() && model_->rowCount() > 0)
        at = model_->index(model_->currentRow(), 0);
    // Cells that take no typing get no editor, so with auto-edit off only the live row opens one.
    if (at.isValid() && (model_->flags(at) & Qt::ItemIsEditable)) {
        if (currentIndex() != at)
            setCurrentIndex(at);
        edit(at, QAbstractItemView::AllEditTriggers, nullptr);
    }
}

// An empty grid has no cell to edit: the editor stands on the row the dataset starts for
// typing, where the user may start one. Left unchanged, the row goes when the focus leaves.
void DataGrid::startFirstRow() {
    Dataset* ds = dataset();
    // A first row is started only with row editing and auto-edit on, and where the user may
    // insert.
    if (!rowEditing_ || !ds || !ds->isOpen() || !ds->autoEdit() || !ds->userMayInsert())
        return;
    try {
        ds->beginUserEdit();
    } catch (const std::exception& e) {
        reportError(e);
    }
}

bool DataGrid::holdsFocus(const QWidget* widget) const {
    return widget && (widget == this || isAncestorOf(widget));
}

void DataGrid::dropUnchangedRow() {
    Dataset* ds = dataset();
    // Only a new row nobody typed into goes; a modified one stays for the user to post or cancel.
    if (ds && ds->state() == qv::data::State::Insert && !ds->isModified())
        ds->cancel();
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    showEditorSoon();
    // Moves that followDataset makes itself, and moves within the same row, do not move the
    // dataset.
    if (syncing_ || !model_ || !current.isValid() || current.row() == previous.row())
        return;
    bool moved = false;
    try {
        moved = model_->makeCurrent(current.row());
    } catch (const std::exception& e) {
        reportError(e);
    }
    // When the dataset refused the move (a post was stopped, or an error occurred), the grid snaps
    // back to the dataset's current row.
    if (!moved)
        followDataset(model_->currentRow());
}

void DataGrid::followDataset(int row) {
    if (!model_ || syncing_)
        return;
    // syncing_ keeps the setCurrentIndex below from reaching makeCurrent through currentChanged.
    syncing_ = true;
    if (row >= 0 && row < model_->rowCount()) {
        // The current column is kept, or column 0 when there is no current cell.
        const int column = std::max(currentIndex().column(), 0);
        const QModelIndex target = model_->index(row, column);
        // In a multi-selection grid the selection is the user's choice: the current row moves
        // alone.
        const auto command = selectionMode() == QAbstractItemView::MultiSelection
                                 ? QItemSelectionModel::NoUpdate
                                 : QItemSelectionModel::ClearAndSelect;
        if (currentIndex() != target)
            selectionModel()->setCurrentIndex(target, command);
        scrollTo(target);
    }
    syncing_ = false;
}

void DataGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    QWidget* now = QApplication::focusWidget();
    if (now && isAncestorOf(now))
        return; // into the grid's own cell editor
    dropUnchangedRow();
}

} // namespace qv::data
