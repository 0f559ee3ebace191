// The sub-set window's image-set commands: open and save an image set, and delete an album or
// an image from the set on show.
#include "main/imagesetcalls.h"
#include "main/mainform.h"
#include "main/resultform.h"

#include "core/catalogtables.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/ui/frame.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"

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
    return a.compare(b, Qt::CaseInsensitive) == 0;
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

// The sub-set tables that a set load rebuilds, kept aside under other names while it runs so
// that a load that fails part way leaves the sub-set on show as it was, not half rebuilt.
class KeptSubSet {
public:
    KeptSubSet(const QString& workDir, const QString& albumTable, const QString& imageTable) {
        const QString pairs[][2] = {
            {workDir + QStringLiteral("QRYALBUM.DB"), workDir + QStringLiteral("PRVALBUM.DB")},
            {workDir + QStringLiteral("QRYFOTO.DB"), workDir + QStringLiteral("PRVFOTO.DB")}};
        if (!samePath(albumTable, pairs[0][0]) || !samePath(imageTable, pairs[1][0]))
            return;
        try {
            for (const auto& pair : pairs) {
                if (qv::db::tableExists(pair[1]))
                    qv::db::deleteTable(pair[1]);
                qv::db::renameTable(pair[0], pair[1]);
                kept_.append({pair[0], pair[1]});
            }
        } catch (const qv::db::DbError&) {
            // Without a copy aside the load goes on as it would anyway.
            restore();
        }
    }
    // After a failed load: the tables as they were.
    void restore() {
        for (const auto& [name, aside] : kept_) {
            try {
                if (qv::db::tableExists(name))
                    qv::db::deleteTable(name);
                qv::db::renameTable(aside, name);
            } catch (const qv::db::DbError&) {
            }
        }
        kept_.clear();
    }
    // After a successful load the copies are not needed.
    void discard() {
        for (const auto& kept : kept_) {
            try {
                qv::db::deleteTable(kept.second);
            } catch (const qv::db::DbError&) {
            }
        }
        kept_.clear();
    }

private:
    QList<QPair<QString, QString>> kept_;
};

// Runs a removal from the sub-set's tables; an engine error is shown as it stands.
void removeRows(const std::function<void()>& remove) {
    try {
        remove();
    } catch (const qv::db::DbError& e) {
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

    KeptSubSet kept(FMainForm->WorkDir(), previousAlbums, previousImages);
    QString& albums = FMainForm->CurrentAlbumTable;
    QString& images = FMainForm->CurrentImageTable;
    if (LoadImageSet(this, setNumber, albums, images)) {
        kept.discard();
    } else {
        kept.restore();
        albums = previousAlbums;
        images = previousImages;
    }
    if (!ReopenSubSetTables(albums, images)) {
        FSetup->fail();
        errorBox(QStringLiteral("Cannot initialise the data tables."));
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
    removeRows([this] {
        while (Table2.isOpen() && Table2.hasRecord())
            Table2.deleteRecord();
        if (Table1.isOpen() && Table1.hasRecord())
            Table1.deleteRecord();
    });
}

void TResultForm::DeletefromSet2Click() {
    if (!ConfirmRemoval(QStringLiteral("Do you wish to remove this image from the set?")))
        return;
    removeRows([this] {
        if (Table2.isOpen() && Table2.hasRecord())
            Table2.deleteRecord();
    });
}
