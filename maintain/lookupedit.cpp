#include "maintain/lookupedit.h"

#include "core/catalogtables.h"
#include "maintain/handlerguard.h"
#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messagebox.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <vector>

namespace db = qv::db;

namespace {

const QString Alias = QStringLiteral("QUORVELLA");

// Category rows in the image table are deleted along with a deleted category, so all three delete
// error texts name the category table.
LookupListDef makeCategoryList() {
    LookupListDef list;
    list.lookupTable = LkCatsTableName;
    list.field = QStringLiteral("Category");
    list.valueLength = 30;
    list.imageTable = CategoryTableName;
    list.imageRowsDeleted = true;
    list.savedTable = CCategorTableName;
    list.currentTable = QCategorTableName;
    list.caption = QStringLiteral("Edit Category Lookup List");
    list.fieldLabel = QStringLiteral("Category");
    list.openError = QStringLiteral("Cannot initialise the Category Lookup table.");
    list.duplicateText = QStringLiteral("This category already exists.");
    list.blankChangeText =
        QStringLiteral("Category cannot be changed to a blank value. Use Delete instead.");
    list.insertHint = QStringLiteral("Insert as new category");
    list.changeHint = QStringLiteral("Change selected category");
    list.changeQuestion = QStringLiteral(
        "The change from Category \"%1\" to \"%2\" will occur throughout Quorvella.\r\n\r\n"
        "Do you wish to make the change?\"");
    list.deleteQuestion = QStringLiteral("This will delete Category \"%1\" from the entire "
                                         "application.\r\n\r\nDo you want to delete this "
                                         "category?");
    const QString categoryTable =
        QStringLiteral("Cannot open the Category table.\r\nThe category change cannot be "
                       "completed.");
    // The index of each error text follows propagationTables: 0 is the image table, 1 the saved
    // criteria, 2 the current criteria.
    list.changeErrors[0] = categoryTable;
    list.changeErrors[1] = QStringLiteral("Cannot open the Query Category Lookup table.\r\nThe "
                                          "category change cannot be completed.");
    list.changeErrors[2] = QStringLiteral(
        "Cannot open the Category Lookup table.\r\nThe category change cannot be completed.");
    for (QString& text : list.deleteErrors)
        text = categoryTable;
    return list;
}

LookupListDef makeCopyrightList() {
    LookupListDef list;
    list.lookupTable = LkCopyTableName;
    list.field = QStringLiteral("Copyright Information");
    list.valueLength = 50;
    list.imageTable = FotoInfoTableName;
    list.imageRowsDeleted = false;
    list.savedTable = CCopyTableName;
    list.currentTable = QCopyTableName;
    list.caption = QStringLiteral("Edit Copyright Notice Lookup List");
    list.fieldLabel = QStringLiteral("Copyright Notice");
    list.openError = QStringLiteral("Cannot initialise the Copyright Notice Lookup table.");
    list.duplicateText = QStringLiteral("This Copyright Notice already exists.");
    list.changeQuestion = QStringLiteral("The Copyright Notice \"%1\" will be changed to "
                                         "\"%2\"throughout Quorvella.\r\n\r\nDo you wish to "
                                         "make this change?");
    list.deleteQuestion =
        QStringLiteral("Do you really want to delete every instance of \"%1\" from Quorvella?");
    list.changeErrors[0] =
        QStringLiteral("Cannot open the Image Info table.\r\nThe change was not completed.");
    list.changeErrors[1] = QStringLiteral(
        "Cannot open the Query Catalogue Copyright table.\r\nThe change was not completed.");
    list.changeErrors[2] = QStringLiteral(
        "Cannot open the Query Spec Copyright table.\r\nThe change was not completed.");
    list.deleteErrors[0] = QStringLiteral(
        "Cannot open the Image Info table.\r\nThe Copyright Notice deletion cannot be "
        "completed.");
    list.deleteErrors[1] = QStringLiteral(
        "Cannot open the Copyright Query Catalogue table.\r\nThe deletion was not completed.");
    list.deleteErrors[2] =
        QStringLiteral("Cannot open the Copyright Query table.\r\nThe deletion was not completed.");
    return list;
}

// The tables a change or deletion reaches, in order, with the index of their error texts.
// The current criteria take part only when their file exists in the work directory.
QStringList propagationTables(const LookupListDef& list, const QString& workDir) {
    // The order here sets the index carry uses to pick an error text, and the order of the writes.
    QStringList tables{db::tablePath(Alias, list.imageTable),
                       db::tablePath(Alias, list.savedTable)};
    const QString current = db::tablePath(workDir, list.currentTable);
    bool exists = false;
    try {
        // A failure to check is treated as absence, so the current criteria are skipped rather
        // than stopping the change.
        exists = db::tableExists(current);
    } catch (const db::DbError&) {
        exists = false;
    }
    if (exists)
        tables << current;
    return tables;
}

// The rows of a table (as "records" or an alias) whose field holds the value, compared exactly
// as a cursor gives it: a blank field holds the empty value.
struct Holding {
    QString sql;
    QVariantList values;
};

// For an empty value the result is "col IS NULL" with no bound values; for "Nature" it is "col =
// ?" with {"Nature"}. The WHERE clause therefore never binds an empty string.
Holding holding(const QString& column, const QString& value) {
    if (value.isEmpty())
        return {column + QStringLiteral(" IS NULL"), {}};
    return {column + QStringLiteral(" = ?"), {value}};
}

// One table the propagation writes, attached to the unit's connection.
class Reached {
public:
    // Attaching can throw DbError for a table that cannot be opened; carry catches it and turns it
    // into that table's error text.
    Reached(db::Connection& c, const QString& table, const QString& field)
        : c_(c), schema_(c.attach(table)), records_(c.qualifiedRecordTable(schema_)), field_(field),
          column_(db::quoteIdentifier(field)) {}

    // Every row holding oldValue gets newValue. A row whose key, with the new value, is held
    // by another row already would break that key: it is merged into that row (deleted), as a
    // post that meets the key violation does.
    void rewrite(const QString& oldValue, const QString& newValue) {
        // Only a primary or unique index that includes the lookup field can be broken by the
        // rewrite, so only those indexes are checked for clashes.
        for (const db::IndexDef& index : c_.definition(schema_).indexes) {
            if ((index.primary || index.unique) && index.fields.contains(field_))
                mergeClashes(index, oldValue, newValue);
        }
        const Holding old = holding(column_, oldValue);
        // The new value is bound first for SET, followed by the old value for WHERE when it is not
        // NULL. Clashes are merged first so the UPDATE cannot hit a key violation.
        c_.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3").arg(records_, column_, old.sql),
                   QVariantList{newValue} + old.values);
    }

    // The rows stay, and only the field becomes NULL; a later match on the empty value finds them
    // through IS NULL.
    void clear(const QString& value) {
        const Holding old = holding(column_, value);
        c_.execute(
            QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %3").arg(records_, column_, old.sql),
            old.values);
    }

    void remove(const QString& value) {
        const Holding old = holding(column_, value);
        c_.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(records_, old.sql), old.values);
    }

private:
    // Deletes each row a that holds the old value when some row b already holds the new value with
    // the same other index fields. For example, with an index on (Album ID, Category), renaming
    // "A" to "B" drops album 7's "A" row if album 7 already has a "B" row. The first bound value
    // fills b's "?" and the old value fills the WHERE.
    void mergeClashes(const db::IndexDef& index, const QString& oldValue, const QString& newValue) {
        QString sameKey;
        for (const QString& field : index.fields) {
            if (field != field_) {
                const QString column = db::quoteIdentifier(field);
                sameKey += QStringLiteral(" AND a.%1 = b.%1").arg(column);
            }
        }
        const Holding old = holding(QStringLiteral("a.") + column_, oldValue);
        c_.execute(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT a.rowid FROM %1 AS a "
                                  "JOIN %1 AS b ON b.%2 = ?%3 WHERE %4)")
                       .arg(records_, column_, sameKey, old.sql),
                   QVariantList{newValue} + old.values);
    }

    db::Connection& c_;
    QString schema_;
    QString records_;
    QString field_;
    QString column_;
};

enum class Carry { Change, Delete };

// Returns the error text of the first table that cannot be attached, before anything is written
// and without committing; on success it returns an empty string.
QString carry(const LookupListDef& list, const QString& workDir, Carry what,
              const QString& oldValue, const QString& newValue) {
    const QStringList tables = propagationTables(list, workDir);
    db::UnitOfWork unit;
    db::Connection c;
    // Every table is opened before the first write: a table the unit attaches after it has
    // written makes it write everything again.
    std::vector<Reached> reached;
    // Leaves room for the lookup table, which is added after the loop.
    reached.reserve(tables.size() + 1);
    for (int i = 0; i < tables.size(); ++i) {
        try {
            reached.emplace_back(c, tables.at(i), list.field);
        } catch (const db::DbError&) {
            // The index i matches the order of propagationTables, so the text names the table that
            // failed.
            return what == Carry::Change ? list.changeErrors[i] : list.deleteErrors[i];
        }
    }
    // The lookup table is attached outside the try, so a failure here throws to the handler's box
    // instead of returning a text.
    reached.emplace_back(c, db::tablePath(Alias, list.lookupTable), list.field);
    for (size_t i = 0; i < reached.size(); ++i) {
        if (what == Carry::Change)
            reached[i].rewrite(oldValue, newValue);
        else if (i == 0 && !list.imageRowsDeleted)
            reached[i].clear(oldValue);
        else
            reached[i].remove(oldValue);
    }
    unit.commit();
    return {};
}

} // namespace

// Built on the first call and then shared by every later dialog.
const LookupListDef& CategoryListDef() {
    static const LookupListDef list = makeCategoryList();
    return list;
}

const LookupListDef& CopyrightListDef() {
    static const LookupListDef list = makeCopyrightList();
    return list;
}

QString ChangeLookupValue(const LookupListDef& list, const QString& workDir,
                          const QString& oldValue, const QString& newValue) {
    return carry(list, workDir, Carry::Change, oldValue, newValue);
}

QString DeleteLookupValue(const LookupListDef& list, const QString& workDir, const QString& value) {
    return carry(list, workDir, Carry::Delete, value, QString());
}

TLookupEditForm::TLookupEditForm(const LookupListDef& list, const QString& workDir, QWidget* parent)
    : QDialog(parent), list_(list), workDir_(workDir) {
    setWindowTitle(list.caption);
    FieldLabel = new QLabel(list.fieldLabel, this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // A value is handled whole: the edit takes as much as the lookup field holds.
    Edit1->setMaxLength(list.valueLength);
    wwDBGrid1 = new qv::data::DataGrid(this);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    wwDBGrid1->horizontalHeader()->hide();
    wwDBGrid1->verticalHeader()->hide();
    wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    wwDBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    InsertButn = new QPushButton(QStringLiteral("&Insert"), this);
    OverButn = new QPushButton(QStringLiteral("C&hange"), this);
    DeleteButn = new QPushButton(QStringLiteral("&Delete"), this);
    CloseButn = new QPushButton(QStringLiteral("&Close"), this);
    if (!list.insertHint.isEmpty())
        InsertButn->setToolTip(list.insertHint);
    if (!list.changeHint.isEmpty())
        OverButn->setToolTip(list.changeHint);
    PopupMenu1 = new QMenu(this);
    ConnectHandler(PopupMenu1->addAction(QStringLiteral("&Insert")), &QAction::triggered, this,
                   &TLookupEditForm::InsertButnClick);
    ConnectHandler(PopupMenu1->addAction(QStringLiteral("&Change")), &QAction::triggered, this,
                   &TLookupEditForm::OverButnClick);
    ConnectHandler(PopupMenu1->addAction(QStringLiteral("&Delete")), &QAction::triggered, this,
                   &TLookupEditForm::DeleteButnClick);
    ConnectHandler(InsertButn, &QPushButton::clicked, this, &TLookupEditForm::InsertButnClick);
    ConnectHandler(OverButn, &QPushButton::clicked, this, &TLookupEditForm::OverButnClick);
    ConnectHandler(DeleteButn, &QPushButton::clicked, this, &TLookupEditForm::DeleteButnClick);
    ConnectHandler(CloseButn, &QPushButton::clicked, this, &TLookupEditForm::CloseButnClick);
    connect(wwDBGrid1, &QWidget::customContextMenuRequested, this,
            &TLookupEditForm::wwDBGrid1MouseDown);
    connect(&Table1, &qv::data::Dataset::recordChanged, this,
            &TLookupEditForm::wwDataSource1DataChange);

    auto* left = new QVBoxLayout;
    left->addWidget(FieldLabel);
    left->addWidget(Edit1);
    left->addWidget(wwDBGrid1, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {InsertButn, OverButn, DeleteButn})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(CloseButn);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    // The one column fills the grid, and the grid holds a value of full length in capitals.
    wwDBGrid1->horizontalHeader()->setStretchLastSection(true);
    // The minimum width fits valueLength wide 'M' characters, plus both frame edges, the vertical
    // scroll bar and a 12-pixel margin.
    wwDBGrid1->setMinimumWidth(
        wwDBGrid1->fontMetrics().horizontalAdvance(QString(list.valueLength, QLatin1Char('M'))) +
        2 * wwDBGrid1->frameWidth() + wwDBGrid1->verticalScrollBar()->sizeHint().width() + 12);
    resize(sizeHint().expandedTo(QSize(400, 360)));
    // Runs last, once every widget exists, because it fills Edit1 and the grid.
    FormCreate();
}

TLookupEditForm::~TLookupEditForm() {
    Table1.close();
}

void TLookupEditForm::FormCreate() {
    // A failed open marks the setup as failed, so done later closes the dialog with ModalAbort.
    setup_.begin();
    Table1.setDatabaseName(Alias);
    Table1.setTableName(list_.lookupTable);
    try {
        Table1.open();
    } catch (const db::DbError&) {
        qv::ui::showError(list_.openError, true);
        setup_.fail();
        return;
    }
    qv::data::Column column{list_.field, QString(), list_.valueLength};
    column.readOnly = true;
    wwDBGrid1->setDataset(&Table1, {column});
    // recordChanged does not fire for the first row, so Edit1 is filled here.
    wwDataSource1DataChange();
}

void TLookupEditForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show moves the focus to the grid; later re-shows keep whatever focus the user
    // left.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TLookupEditForm::FormActivate() {
    wwDBGrid1->setFocus();
}

void TLookupEditForm::wwDataSource1DataChange() {
    if (Table1.isOpen())
        Edit1->setText(Table1.text(list_.field));
}

void TLookupEditForm::wwDBGrid1MouseDown(const QPoint& position) {
    PopupMenu1->popup(wwDBGrid1->viewport()->mapToGlobal(position));
}

// An empty edit does nothing, and a value already in the list only warns. The row is posted
// straight to the lookup table, with no propagation, and the refresh places it in key order.
void TLookupEditForm::InsertButnClick() {
    const QString value = Edit1->text();
    if (value.isEmpty() || !Table1.isOpen())
        return;
    if (Table1.findKey({value})) {
        qv::ui::showWarning(list_.duplicateText, true);
        return;
    }
    Table1.insert();
    Table1.setValue(list_.field, value);
    Table1.post();
    Table1.refresh();
}

void TLookupEditForm::OverButnClick() {
    const QString newValue = Edit1->text();
    if (newValue.isEmpty()) {
        if (list_.blankChangeText.isEmpty())
            qv::ui::beep();
        else
            qv::ui::showWarning(list_.blankChangeText, true);
        return;
    }
    // Without a selected row there is nothing to change: an empty old value would rewrite
    // every row that holds no value.
    if (!Table1.isOpen() || !Table1.hasRecord())
        return;
    const QString oldValue = Table1.text(list_.field);
    if (newValue == oldValue)
        return;
    // Taken before the key search so showListAgain can return to the changed row if the
    // propagation fails or is refused.
    const db::Bookmark selected = Table1.bookmark();
    if (Table1.findKey({newValue})) {
        qv::ui::showWarning(list_.duplicateText, true);
        return;
    }
    if (qv::ui::ask(list_.changeQuestion.arg(oldValue, newValue)) != qv::ui::MsgResult::Yes)
        return;
    // After the change, the list lands on the new value.
    runPropagation(selected, newValue,
                   [&] { return ChangeLookupValue(list_, workDir_, oldValue, newValue); });
}

void TLookupEditForm::DeleteButnClick() {
    if (!Table1.isOpen() || !Table1.hasRecord())
        return;
    const QString value = Table1.text(list_.field);
    if (qv::ui::ask(list_.deleteQuestion.arg(value)) != qv::ui::MsgResult::Yes)
        return;
    // After the deletion, findNearest on the deleted value selects the row that followed it.
    runPropagation(Table1.bookmark(), value,
                   [&] { return DeleteLookupValue(list_, workDir_, value); });
}

// Shows the hourglass and lets windows repaint before the long propagation. propagate returns
// refusal text, or an empty string once its writes are done. A throw rereads the list and goes
// back to the selected row, then passes the error on to the handler, which restores the normal
// cursor and shows the box.
void TLookupEditForm::runPropagation(const db::Bookmark& selected, const QString& landOn,
                                     const std::function<QString()>& propagate) {
    qv::ui::setHourglassCursor();
    qv::ui::letWindowsPaint();
    QString refused;
    try {
        // The list is read again inside the unit: a failure there undoes the command too, so
        // the list never shows a change that was not made.
        db::UnitOfWork unit;
        // Both the propagation's writes and the reread below commit only when this outer unit
        // commits.
        refused = propagate();
        if (refused.isEmpty()) {
            Table1.refresh();
            // After a deletion the row that followed the value is selected.
            Table1.findNearest({landOn});
            unit.commit();
        }
    } catch (...) {
        showListAgain(selected);
        throw;
    }
    qv::ui::setNormalCursor();
    // The unit went out of scope uncommitted, so the list is reread to show the values as they
    // stand before the refusal text is shown.
    if (!refused.isEmpty()) {
        showListAgain(selected);
        qv::ui::showError(refused, true);
    }
}

// A bookmark that cannot be reached after the reread is ignored, leaving the cursor wherever the
// refresh put it.
void TLookupEditForm::showListAgain(const db::Bookmark& selected) {
    // The error that undid the command is the one the user is told about.
    try {
        Table1.refresh();
        Table1.gotoBookmark(selected);
    } catch (const db::DbError&) {
    }
}

void TLookupEditForm::CloseButnClick() {
    accept();
}

void TLookupEditForm::done(int result) {
    Q_UNUSED(result);
    // The requested result is dropped: a dialog that set up ready always ends Accepted, even on
    // Escape, and one whose setup failed ends with ModalAbort.
    QDialog::done(setup_.ready() ? int(QDialog::Accepted) : ModalAbort);
}
