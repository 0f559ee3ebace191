// The sub-set window's image-set commands: open and save an image set, and delete an album or
// an image from the set on show.
#include "main/imagesetcalls.h"
#include "main/mainform.h"
#include "main/resultform.h"

#include "core/catalogtables.h"
#include "main/texts.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/frame.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/uppercase.h"

#include <functional>

using qv::data::Dataset;

const QSet<QString>& TResultForm::PendingImageSetCommands() {
    static const QSet<QString> names;
    return names;
}

namespace {

void errorBox(const QString& text) {
    qv::ui::showError(text, true);
}

// Drive paths name a file whatever the letter case of their components.
bool samePath(const QString& a, const QString& b) {
    return qv::win::sameButForCase(a, b);
}

// The views stay still while they are frozen and follow their tables again when it ends.
class FrozenViews {
public:
    explicit FrozenViews(QList<Dataset*> tables) : tables_(std::move(tables)) {
        for (Dataset* t : tables_)
            t->disableControls();
    }
    ~FrozenViews() {
        for (Dataset* t : tables_)
            t->enableControls();
    }
    FrozenViews(const FrozenViews&) = delete;
    FrozenViews& operator=(const FrozenViews&) = delete;

private:
    QList<Dataset*> tables_;
};

// Runs a removal from the sub-set's tables as one unit of work: a failure on the way leaves
// both tables as they were, shows the engine's error as it stands, and the views read their
// tables again.
void removeRows(QList<Dataset*> views, const std::function<void()>& remove) {
    try {
        qv::db::inUnit(remove);
    } catch (const qv::db::DbError& e) {
        for (Dataset* view : views) {
            try {
                if (!view->isOpen())
                    continue;
                if (view->state() != qv::data::State::Browse)
                    view->cancel();
                view->refresh();
            } catch (const qv::db::DbError&) {
            }
        }
        qv::ui::showError(e.text());
    }
}

} // namespace

bool TResultForm::ConfirmRemoval(const QString& question) const {
    // The shared tables are never thinned out here.
    if (ShowsSharedTables())
        return false;
    return qv::ui::ask(question) == qv::ui::MsgResult::Yes;
}

bool TResultForm::ShowsSharedTables() const {
    const QString programDir = FMainForm->ProgramDir();
    return samePath(FMainForm->CurrentAlbumTable, programDir + LkAlbumTableName) ||
           samePath(FMainForm->CurrentImageTable, programDir + FotoInfoTableName);
}

bool TResultForm::ReopenSubSetTables(const QString& albumTable, const QString& imageTable) {
    Table1.setTableName(albumTable);
    Table2.setTableName(imageTable);
    try {
        Table1.open();
        Table2.open();
        if (Table3.isOpen())
            Table3.refresh();
        else
            Table3.open();
    } catch (const qv::db::DbError&) {
        return false;
    }
    return true;
}

void TResultForm::LoadImageSet1Click() {
    int setNumber = 0;
    if (!GetImgSetNum || !LoadImageSet || !GetImgSetNum(setNumber))
        return;
    const QString previousAlbums = Table1.tableName();
    const QString previousImages = Table2.tableName();
    Table1.close();
    Table2.close();

    // A load that fails leaves the work tables as they were (LoadImageSet keeps them aside).
    QString& albums = FMainForm->CurrentAlbumTable;
    QString& images = FMainForm->CurrentImageTable;
    if (!LoadImageSet(this, setNumber, albums, images)) {
        albums = previousAlbums;
        images = previousImages;
    }
    if (!ReopenSubSetTables(albums, images)) {
        FSetup->fail();
        errorBox(DataTablesNotReadyText());
        Close1Click();
        return;
    }
    DataSource1DataChange();
    DataSource2DataChange();
}

void TResultForm::SaveasImageSet1Click() {
    const FrozenViews frozen({&Table1, &Table2, &Table3});
    CallShowSaveImgSet(FMainForm->CurrentImageTable);
}

void TResultForm::DeletefromSet1Click() {
    if (!ConfirmRemoval(QStringLiteral("Do you wish to remove this album from the set?")))
        return;
    removeRows({&Table1, &Table2}, [this] {
        while (Table2.isOpen() && Table2.hasRecord())
            Table2.deleteRecord();
        if (Table1.isOpen() && Table1.hasRecord())
            Table1.deleteRecord();
    });
}

void TResultForm::DeletefromSet2Click() {
    if (!ConfirmRemoval(QStringLiteral("Do you wish to remove this image from the set?")))
        return;
    removeRows({&Table2}, [this] {
        if (Table2.isOpen() && Table2.hasRecord())
            Table2.deleteRecord();
    });
}
