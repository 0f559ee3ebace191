// The browser's new-album and album-edit commands, which run the maintenance library's dialogs.
#include "core/fieldnames.h"
#include "main/maintenancecalls.h"
#include "main/showform.h"

#include "platform/data/dataset.h"

using qv::data::Dataset;
using qv::data::State;

namespace {

// The album table shows what a dialog changed, keeping its current album when it is still
// there.
void refreshIfBrowsing(Dataset* table) {
    if (table->isOpen() && table->state() == State::Browse)
        table->refresh();
}

} // namespace

void TShowForm::NewAlbumClick() {
    QString albumTitle;
    if (!CallAddAlbum(albumTitle))
        return;
    refreshIfBrowsing(Table1);
    refreshIfBrowsing(Table2);
    // After Cancel the name is empty and no album is found.
    if (!albumTitle.isEmpty())
        Table1->findKey({albumTitle});
}

void TShowForm::EditAlbumClick() {
    PostPendingEdits();
    const QString albumId = Table1->value(AlbumIdField).toString();
    if (CallEditAlbum(albumId)) {
        refreshIfBrowsing(Table1);
        refreshIfBrowsing(Table2);
    }
    // A renamed album stays current at its new place in the name order.
    Table1->disableControls();
    for (Table1->first(); Table1->hasRecord() && !Table1->eof(); Table1->next())
        if (Table1->value(AlbumIdField).toString() == albumId)
            break;
    Table1->enableControls();
}
