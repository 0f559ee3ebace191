/*
 * Builds the "Select Album" dialog from the album list table and hands back the chosen album's id.
 * The constructor fills a list with one item per LKALBUM.DB row, showing the album name and
 * keeping the album id in the item's user data; OK or a double-click on an item accepts.
 * ShowAlbumLookup runs the dialog modally and reports success only when an album with a non-empty
 * id is current.
 */
#include "main/imageops_albumlookup.h"

#include "core/fieldnames.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

TAlbumLookupDlg::TAlbumLookupDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AlbumLookupDlg"));
    setWindowTitle(QStringLiteral("Select Album"));
    auto* layout = new QVBoxLayout(this);
    AlbumList = new QListWidget(this);
    AlbumList->setObjectName(QStringLiteral("AlbumList"));
    layout->addWidget(AlbumList);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(AlbumList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    try {
        qv::db::Cursor albums(QStringLiteral(":QUORVELLA:LKALBUM.DB"));
        // The do-while reads a row before next() is asked, so the emptiness check keeps it off a
        // table without rows.
        if (!albums.isEmpty()) {
            albums.first();
            do {
                auto* item = new QListWidgetItem(albums.value(AlbumField).toString());
                item->setData(Qt::UserRole, albums.value(AlbumIdField));
                AlbumList->addItem(item);
            } while (albums.next());
        }
    } catch (const qv::db::DbError&) {
        // An album list that cannot be read offers nothing to choose.
    }
    // Preselecting the first album lets OK succeed without a click; an empty list leaves no
    // current item.
    if (AlbumList->count() > 0)
        AlbumList->setCurrentRow(0);
}

QString TAlbumLookupDlg::SelectedAlbumID() const {
    const QListWidgetItem* item = AlbumList->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

bool ShowAlbumLookup(QString& albumId) {
    TAlbumLookupDlg dialog;
    // An accepted dialog with nothing current, or with a row whose id is empty, returns false and
    // leaves albumId as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.SelectedAlbumID().isEmpty())
        return false;
    albumId = dialog.SelectedAlbumID();
    return true;
}
