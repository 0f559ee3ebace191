#include "maintain/imagesets.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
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

namespace db = qv::db;

namespace {

const QString Alias = QStringLiteral("QUORVELLA");
const QString SetNumberField = QStringLiteral("Image Set Number");

// Opens the members table and the source; false after the box. A source without the two
// fields that name an image cannot be saved either.
bool openSaveTables(db::Cursor& members, db::Cursor& source, const QString& sourceTablePath) {
    try {
        members.open(db::tablePath(Alias, ImgSetsTableName));
        source.open(sourceTablePath);
        if (source.fieldIndex(AlbumIdField) < 0 || source.fieldIndex(PictureNumberField) < 0)
            throw db::DbError(db::FieldNotFound, sourceTablePath);
    } catch (const db::DbError&) {
        qv::ui::showError(QStringLiteral("Cannot save Image Set information."), true);
        return false;
    }
    return true;
}

void addMissingMembers(db::Cursor& members, db::Cursor& source, int number) {
    const int albumColumn = source.fieldIndex(AlbumIdField);
    const int pictureColumn = source.fieldIndex(PictureNumberField);
    for (source.first(); source.hasRecord() && !source.eof(); source.next()) {
        const QVariant album = source.value(albumColumn);
        const QVariant picture = source.value(pictureColumn);
        if (!members.findKey({number, album, picture})) {
            members.append();
            members.setValue(SetNumberField, number);
            members.setValue(AlbumIdField, album);
            members.setValue(ImageNumberField, picture);
            members.post();
        }
    }
}

} // namespace

bool SaveImageSet(bool replace, const QString& name, const QString& sourceTablePath) {
    db::Cursor names(db::tablePath(Alias, ImgSetNmTableName));
    const bool found = names.findKey({name});
    if (found && replace &&
        qv::ui::ask(ReplaceExistingQuestion(name), qv::ui::YesNo, true) != qv::ui::MsgResult::Yes)
        return false;
    db::Cursor members;
    db::Cursor source;
    if (!openSaveTables(members, source, sourceTablePath))
        return false;

    // The name and the members change as one unit: a failure on the way leaves the set as it
    // was and no new name behind.
    db::UnitOfWork unit;
    int number = 0;
    if (found) {
        number = names.value(SetNumberField).toInt();
    } else {
        number = NextListNumber(names, ImageSetListDef());
        names.append();
        names.setValue(QStringLiteral("Image Set Name"), name);
        names.setValue(SetNumberField, number);
        names.post();
    }
    if (found && replace)
        DeleteRowsOfNumber(members, number);
    addMissingMembers(members, source, number);
    unit.commit();
    return true;
}

bool DeleteSetMembers(int setNumber) {
    // The members go as one unit of work: a failure or a kill part-way leaves the set whole,
    // and the next start settles what a kill left of the table's journal. Inside the dialog's
    // Delete the unit joins the one that removes the set's name with them.
    const QString table = db::tablePath(Alias, ImgSetsTableName);
    db::UnitOfWork unit;
    db::Cursor members;
    try {
        db::UnitOfWork::attach({table});
        members.open(table);
    } catch (const db::DbError&) {
        qv::ui::showError(QStringLiteral("Cannot load the IMGSETS.DB table."), true);
        return false;
    }
    DeleteRowsOfNumber(members, setNumber);
    unit.commit();
    return true;
}

TSetForm::TSetForm(const QString& sourceTablePath, QWidget* parent)
    : TNamedListForm(ImageSetListDef(), QStringLiteral("Set Name"), parent),
      sourceTablePath_(sourceTablePath) {
    setWindowTitle(QStringLiteral("Save an Image Set"));
    SaveButn = new QPushButton(QStringLiteral("&Save As"), this);
    Button1 = new QPushButton(QStringLiteral("Add &To"), this);
    Button1->setToolTip(QStringLiteral("Add to another Set"));
    Button2 = new QPushButton(QStringLiteral("&Rename"), this);
    DeleteButn = new QPushButton(QStringLiteral("&Delete"), this);
    BitBtn1 = new QPushButton(QStringLiteral("&Cancel"), this);
    ConnectHandler(SaveButn, &QPushButton::clicked, this, &TSetForm::SaveButnClick);
    ConnectHandler(Button1, &QPushButton::clicked, this, &TSetForm::Button1Click);
    ConnectHandler(Button2, &QPushButton::clicked, this, &TSetForm::Button2Click);
    ConnectHandler(DeleteButn, &QPushButton::clicked, this, &TSetForm::DeleteButnClick);
    placeButtons({SaveButn, Button1, Button2, DeleteButn}, BitBtn1);
}

bool TSetForm::save(bool replace, const QString& name) {
    return saveFrozen([&] { return SaveImageSet(replace, name, sourceTablePath_); });
}

void TSetForm::SaveButnClick() {
    QString name = selectedName();
    if (!AskNewName(QStringLiteral("New Image Set"), QStringLiteral("New Name"), name))
        return;
    if (save(true, name))
        accept();
}

void TSetForm::Button1Click() {
    // Adding needs a set to add to.
    if (!Table1.isOpen() || !Table1.hasRecord())
        return;
    if (save(false, selectedName()))
        accept();
}

void TSetForm::Button2Click() {
    RunListCommand(Table1, [this] {
        RenameSelected(QStringLiteral("Rename Image Set"),
                       QStringLiteral("A Set with this name already exists."));
        return true;
    });
}

void TSetForm::DeleteButnClick() {
    // The members and the name go together, or neither.
    RunListCommand(Table1, [this] {
        membersKept_ = false;
        DeleteSelected(QStringLiteral("Do you wish to delete the Image Set\r\n\"%1\"?"));
        return !membersKept_;
    });
}

bool TSetForm::deleteSavedRows(int number) {
    const bool deleted = DeleteSetMembers(number);
    membersKept_ = !deleted;
    return deleted;
}
