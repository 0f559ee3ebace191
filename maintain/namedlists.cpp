/*
 * Describes the two named lists by their table, key field, number field and number index, and
 * shares each description through a function-local static. NextListNumber and DeleteRowsOfNumber
 * work on plain cursors for the save code. TNamedListForm and TLoadListForm each open a dataset on
 * the names through openNames and show it in a read-only grid. The save frame renames and deletes
 * the selected entry, asking its subclass through deleteSavedRows to remove the entry's saved rows
 * first. The picker copies the current name into a hidden edit and turns it into chosenNumber on
 * Load.
 */
#include "maintain/namedlists.h"

#include "core/catalogtables.h"
#include "maintain/handlerguard.h"
#include "maintain/namedlg.h"
#include "platform/db/dberror.h"
#include "platform/ui/messagebox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace db = qv::db;

namespace {

// The database alias that both list datasets open through.
const QString Alias = QStringLiteral("QUORVELLA");

NamedListDef makeImageSetList() {
    return {ImgSetNmTableName, QStringLiteral("Image Set Name"), QStringLiteral("Image Set Number"),
            QStringLiteral("SetNumberIndex"),
            QStringLiteral("Cannot initialise the Image Set table.")};
}

NamedListDef makeCriteriaList() {
    return {CatalogTableName, QStringLiteral("Catalogue Name"), QStringLiteral("Catalogue Number"),
            QStringLiteral("NumberIndex"),
            QStringLiteral("Cannot initialise the Catalogue table.")};
}

// Opens the dataset over the names in name order; false after the set-up's error box.
bool openNames(qv::data::Dataset& names, const NamedListDef& list, qv::data::DataGrid* grid,
               const QString& gridTitle) {
    names.setDatabaseName(Alias);
    names.setTableName(list.table);
    try {
        // If the open fails, the list's own error text is shown and false is returned; the forms
        // then mark their set-up failed.
        names.open();
    } catch (const db::DbError&) {
        qv::ui::showError(list.openError, true);
        return false;
    }
    // The single name column and the grid both refuse edits, so a name changes only through
    // RenameSelected.
    qv::data::Column column{list.nameField, gridTitle, 60};
    column.readOnly = true;
    grid->setDataset(&names, {column});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->hide();
    QFont bold = grid->horizontalHeader()->font();
    bold.setBold(true);
    grid->horizontalHeader()->setFont(bold);
    return true;
}

} // namespace

const NamedListDef& ImageSetListDef() {
    // Built on first use and kept for the life of the program, so the forms can hold a reference
    // to it in list_.
    static const NamedListDef list = makeImageSetList();
    return list;
}

const NamedListDef& CriteriaListDef() {
    static const NamedListDef list = makeCriteriaList();
    return list;
}

// Switches to the number index so that last() lands on the highest number, then puts the caller's
// index back. For example, numbers 1, 2 and 5 give 6, and an empty table gives 1.
int NextListNumber(db::Cursor& names, const NamedListDef& list) {
    const QString index = names.indexName();
    names.setIndex(list.numberIndex);
    names.last();
    const int number = names.hasRecord() ? names.value(list.numberField).toInt() + 1 : 1;
    names.setIndex(index);
    return number;
}

void DeleteRowsOfNumber(db::Cursor& table, int number) {
    // Each findKey on the number finds one more row with it, and each pass deletes that row. The
    // loop ends when none is left, so a number without rows deletes nothing.
    while (table.findKey({number}))
        table.deleteRecord();
}

// ---------------------------------------------------------------------------------------------

TNamedListForm::TNamedListForm(const NamedListDef& list, const QString& gridTitle, QWidget* parent)
    : QDialog(parent), list_(list) {
    wwDBGrid1 = new qv::data::DataGrid(this);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    gridTitle_ = gridTitle;
    // Runs after the grid exists, because openNames attaches the dataset to that grid.
    FormCreate();
}

TNamedListForm::~TNamedListForm() {
    Table1.close();
}

void TNamedListForm::FormCreate() {
    // begin comes before the open, so a failed open can be recorded with fail and later read by
    // setUpOk and done.
    setup_.begin();
    if (!openNames(Table1, list_, wwDBGrid1, gridTitle_))
        setup_.fail();
}

QString TNamedListForm::selectedName() const {
    // Without an open dataset or a current row, the name is empty and the number is 0.
    return Table1.isOpen() && Table1.hasRecord() ? Table1.text(list_.nameField) : QString();
}

int TNamedListForm::selectedNumber() const {
    return Table1.isOpen() && Table1.hasRecord() ? Table1.value(list_.numberField).toInt() : 0;
}

void TNamedListForm::placeButtons(std::initializer_list<QPushButton*> commands,
                                  QPushButton* cancel) {
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : commands)
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(wwDBGrid1, 1);
    layout->addLayout(buttons);
    resize(560, 360);
}

bool TNamedListForm::saveFrozen(const std::function<bool()>& save) {
    // Display updates are suspended during the save and resumed on both paths; an exception is
    // rethrown only after resuming, so the grid is not left frozen.
    Table1.disableControls();
    bool saved = false;
    try {
        saved = save();
    } catch (...) {
        Table1.enableControls();
        throw;
    }
    Table1.enableControls();
    // A save that worked closes the form, so the names are read again only after one that did
    // not: a failure to read them after a save that went through would tell of a save that failed.
    if (!saved && Table1.isOpen())
        Table1.refresh();
    return saved;
}

void TNamedListForm::RenameSelected(const QString& caption, const QString& takenText) {
    // There is nothing to rename without a row. A Cancel or an unchanged name leaves the entry as
    // it is.
    if (!Table1.isOpen() || !Table1.hasRecord())
        return;
    const QString current = selectedName();
    QString name = current;
    if (!AskNewName(caption, QStringLiteral("New Name"), name) || name == current)
        return;
    // findKey moves the cursor. The bookmark brings it back to the entry being renamed when the
    // new name is already taken.
    const db::Bookmark selected = Table1.bookmark();
    if (Table1.findKey({name})) {
        qv::ui::showInformation(takenText, true);
        Table1.gotoBookmark(selected);
        return;
    }
    Table1.edit();
    Table1.setValue(list_.nameField, name);
    Table1.post();
}

void TNamedListForm::DeleteSelected(const QString& question) {
    // An empty list has nothing to delete.
    if (!Table1.isOpen() || !Table1.hasRecord())
        return;
    // The %1 in the question takes the selected name.
    if (qv::ui::ask(question.arg(selectedName())) != qv::ui::MsgResult::Yes)
        return;
    // deleteSavedRows may move the dataset, so the bookmark returns it to the name row before that
    // row is deleted. If the saved rows are not removed, the name row stays.
    const db::Bookmark selected = Table1.bookmark();
    if (!deleteSavedRows(selectedNumber()))
        return;
    Table1.gotoBookmark(selected);
    Table1.deleteRecord();
}

void TNamedListForm::done(int result) {
    // The names are closed before the dialog ends. A form whose set-up failed ends as Rejected,
    // whatever result was asked for.
    Table1.close();
    QDialog::done(setup_.ready() ? result : int(QDialog::Rejected));
}

// ---------------------------------------------------------------------------------------------

TLoadListForm::TLoadListForm(const NamedListDef& list, const QString& caption,
                             const QString& gridTitle, const QString& notFoundText, QWidget* parent)
    : QDialog(parent), list_(list), notFoundText_(notFoundText) {
    setWindowTitle(caption);
    wwDBGrid1 = new qv::data::DataGrid(this);
    wwDBGrid1->setObjectName(QStringLiteral("wwDBGrid1"));
    Edit1 = new QLineEdit(this);
    Edit1->hide();
    OKBtn = new QPushButton(QStringLiteral("&Load"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    ConnectHandler(OKBtn, &QPushButton::clicked, this, &TLoadListForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click on a row loads it the same way the Load button does.
    connect(wwDBGrid1, &QAbstractItemView::doubleClicked, this,
            [this] { RunHandler([this] { OKBtnClick(); }); });
    // Every move in the dataset refreshes the hidden edit with the current name.
    connect(&Table1, &qv::data::Dataset::recordChanged, this,
            &TLoadListForm::wwDataSource1DataChange);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(wwDBGrid1, 1);
    layout->addLayout(buttons);
    resize(480, 360);
    gridTitle_ = gridTitle;
    FormCreate();
}

TLoadListForm::~TLoadListForm() {
    Table1.close();
}

void TLoadListForm::FormCreate() {
    setup_.begin();
    if (!openNames(Table1, list_, wwDBGrid1, gridTitle_))
        setup_.fail();
    else
        wwDataSource1DataChange();
}

void TLoadListForm::wwDataSource1DataChange() {
    // Only in Browse state, so a row that is being edited or inserted does not overwrite the edit.
    if (Table1.isOpen() && Table1.state() == qv::data::State::Browse)
        Edit1->setText(Table1.text(list_.nameField));
}

void TLoadListForm::OKBtnClick() {
    // Looks the name up again by key before taking its number. An empty edit does nothing. A name
    // that is no longer present shows the not-found text and leaves the dialog open, with
    // chosenNumber still at its initial value.
    const QString name = Edit1->text();
    if (name.isEmpty())
        return;
    if (!Table1.findKey({name})) {
        qv::ui::showInformation(notFoundText_, true);
        return;
    }
    chosenNumber = Table1.value(list_.numberField).toInt();
    accept();
}

// The shared picker set up for the image-set list, with its own caption and texts.
TLoadSetform::TLoadSetform(QWidget* parent)
    : TLoadListForm(ImageSetListDef(), QStringLiteral("Load Image Set"),
                    QStringLiteral("Image Set"), QStringLiteral("Image Set item does not exists."),
                    parent) {}

// The shared picker set up for the saved criteria list, with its own caption and texts.
TLoadCatForm::TLoadCatForm(QWidget* parent)
    : TLoadListForm(CriteriaListDef(), QStringLiteral("Load Catalogued Selection Criteria"),
                    QStringLiteral("Catalogue Name"),
                    QStringLiteral("Catalogue item does not exists."), parent) {}
