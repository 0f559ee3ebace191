/*
 * Copies the criteria tables of a work directory into five saved tables under a catalogue name and
 * number, and removes those rows again by number. criteriaPairs pairs each saved table with its
 * work-directory table and the fields to copy. SaveCriteria opens every pair before it opens a
 * unit of work, then registers or reuses the name and copies the rows. TCatalForm puts save,
 * rename and delete on the shared named-list form. Its deleteSavedRows override reports a failed
 * removal through savedRowsKept_, which sets the result of DeleteButnClick.
 */
#include "maintain/savedcriteria.h"

#include "core/catalogtables.h"
#include "maintain/handlerguard.h"
#include "maintain/listunit.h"
#include "maintain/namedlg.h"
#include "maintain/texts.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/unit.h"
#include "platform/ui/messagebox.h"

#include <QPushButton>
#include <array>

namespace db = qv::db;

namespace {

const QString Alias = QStringLiteral("QUORVELLA");
const QString NumberField = QStringLiteral("Catalogue Number");

struct CriteriaPair {
    QString saved;
    QString criteria;
    QStringList fields; // copied by name; empty: every field by position
};

const std::array<CriteriaPair, 5>& criteriaPairs() {
    static const std::array<CriteriaPair, 5> pairs{{
        {CAlbumTableName,
         QAlbumTableName,
         {QStringLiteral("Album ID"), QStringLiteral("Album"), QStringLiteral("Positions")}},
        {CCategorTableName, QCategorTableName, {QStringLiteral("Category")}},
        {CFotoInfTableName, QFotoInfTableName, {}},
        {CImgTypeTableName, QImgTypeTableName, {QStringLiteral("Image Type")}},
        {CCopyTableName, QCopyTableName, {QStringLiteral("Copyright Information")}},
    }};
    return pairs;
}

// Appends one saved row per criteria row, each stamped with the number. The positional copy shifts
// columns one to the right and stops when either table runs out. For example, with 6 criteria
// columns and 5 saved columns, criteria columns 0 to 3 go to saved columns 1 to 4.
void copyCriteria(const CriteriaPair& pair, db::Cursor& criteria, db::Cursor& saved, int number) {
    for (criteria.first(); criteria.hasRecord() && !criteria.eof(); criteria.next()) {
        saved.append();
        saved.setValue(NumberField, number);
        if (pair.fields.isEmpty()) {
            for (int k = 0; k < criteria.fieldCount() && k + 1 < saved.fieldCount(); ++k)
                saved.setValue(k + 1, criteria.value(k));
        } else {
            for (const QString& field : pair.fields)
                saved.setValue(field, criteria.value(field));
        }
        saved.post();
    }
}

} // namespace

bool SaveCriteria(const QString& name, const QString& workDir) {
    db::Cursor names(db::tablePath(Alias, CatalogTableName));
    // When the name is found, the cursor stays on its row, and the number is read from that row
    // further down.
    const bool found = names.findKey({name});
    if (found &&
        qv::ui::ask(ReplaceExistingQuestion(name), qv::ui::YesNo, true) != qv::ui::MsgResult::Yes)
        return false;

    const auto& pairs = criteriaPairs();
    std::array<db::Cursor, 5> saved;
    std::array<db::Cursor, 5> criteria;
    for (size_t i = 0; i < pairs.size(); ++i) {
        try {
            saved[i].open(db::tablePath(Alias, pairs[i].saved));
            criteria[i].open(db::tablePath(workDir, pairs[i].criteria));
        } catch (const db::DbError&) {
            qv::ui::showError(
                i + 1 < pairs.size()
                    ? QStringLiteral("Cannot save Album information.")
                    : QStringLiteral("Cannot save Copyright Information information."),
                true);
            return false;
        }
    }

    // The name and the five saved tables change as one unit: a failure on the way leaves the
    // saved criteria as they were and no new name behind.
    db::UnitOfWork unit;
    int number = 0;
    if (found) {
        number = names.value(NumberField).toInt();
    } else {
        number = NextListNumber(names, CriteriaListDef());
        names.append();
        names.setValue(QStringLiteral("Catalogue Name"), name);
        names.setValue(NumberField, number);
        names.post();
    }
    for (size_t i = 0; i < pairs.size(); ++i) {
        // Replacing a name first deletes the rows saved under its number, so the old and new
        // criteria never mix.
        if (found)
            DeleteRowsOfNumber(saved[i], number);
        copyCriteria(pairs[i], criteria[i], saved[i], number);
    }
    unit.commit();
    return true;
}

bool DeleteCriteriaRows(int catalogueNumber) {
    // A table that cannot be opened keeps the rows of the tables before it too.
    db::UnitOfWork unit;
    for (const CriteriaPair& pair : criteriaPairs()) {
        db::Cursor saved;
        try {
            saved.open(db::tablePath(Alias, pair.saved));
        } catch (const db::DbError&) {
            qv::ui::showError(
                QStringLiteral("Cannot load the ") + pair.saved + QStringLiteral(" table."), true);
            return false;
        }
        DeleteRowsOfNumber(saved, catalogueNumber);
    }
    unit.commit();
    return true;
}

// The three command buttons get handlers here. BitBtn1 gets none and is passed to placeButtons
// apart from them.
TCatalForm::TCatalForm(const QString& workDir, QWidget* parent)
    : TNamedListForm(CriteriaListDef(), QStringLiteral("Catalogue Name"), parent),
      workDir_(workDir) {
    setWindowTitle(QStringLiteral("Save Selection Criteria"));
    SaveButn = new QPushButton(QStringLiteral("&Save"), this);
    SaveButn->setToolTip(QStringLiteral("Save Catalogue Item"));
    Button1 = new QPushButton(QStringLiteral("&Rename"), this);
    DeleteButn = new QPushButton(QStringLiteral("&Delete"), this);
    DeleteButn->setToolTip(QStringLiteral("Delete Catalogue Item"));
    BitBtn1 = new QPushButton(QStringLiteral("&Cancel"), this);
    ConnectHandler(SaveButn, &QPushButton::clicked, this, &TCatalForm::SaveButnClick);
    ConnectHandler(Button1, &QPushButton::clicked, this, &TCatalForm::Button1Click);
    ConnectHandler(DeleteButn, &QPushButton::clicked, this, &TCatalForm::DeleteButnClick);
    placeButtons({SaveButn, Button1, DeleteButn}, BitBtn1);
}

// The prompt starts with the selected name. A cancelled prompt saves nothing, and the dialog
// closes only when SaveCriteria returns true.
void TCatalForm::SaveButnClick() {
    QString name = selectedName();
    if (!AskNewName(QStringLiteral("New Selection Criteria"), QStringLiteral("New Name"), name))
        return;
    if (saveFrozen([&] { return SaveCriteria(name, workDir_); }))
        accept();
}

void TCatalForm::Button1Click() {
    RunListCommand(Table1, [this] {
        RenameSelected(QStringLiteral("Rename Selection Criteria"),
                       QStringLiteral("An catalogue item with this name already exists."));
        return true;
    });
}

void TCatalForm::DeleteButnClick() {
    // The saved rows and the name go together, or neither.
    RunListCommand(Table1, [this] {
        // The flag is cleared before each delete because only deleteSavedRows sets it. A delete
        // that never reaches the saved rows therefore still reports true.
        savedRowsKept_ = false;
        DeleteSelected(QStringLiteral("Do you wish to delete the Criteria named\r\n\"%1\"?"));
        return !savedRowsKept_;
    });
}

// The result goes back to the base form and is also kept in savedRowsKept_, so DeleteButnClick can
// return false when the rows stayed.
bool TCatalForm::deleteSavedRows(int number) {
    const bool deleted = DeleteCriteriaRows(number);
    savedRowsKept_ = !deleted;
    return deleted;
}
