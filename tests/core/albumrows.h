#pragma once
// Album rows of LKALBUM.DB for the core's tests, through the QUORVELLA alias.
#include "core/catalogtables.h"
#include "platform/db/cursor.h"

#include <QString>

namespace coretest {

// An album whose picture table (named after its id) has been made at the location.
inline void addAlbumRow(const QString& id, const QString& name, const QString& location,
                        const QString& volumeLabel = QString()) {
    qv::db::Cursor albums(QStringLiteral(":QUORVELLA:") + LkAlbumTableName);
    albums.append();
    albums.setValue(QStringLiteral("Album ID"), id);
    albums.setValue(QStringLiteral("Album"), name);
    albums.setValue(QStringLiteral("Location"), location);
    albums.setValue(QStringLiteral("Table Name"), id);
    albums.setValue(QStringLiteral("Table Created"), true);
    albums.setValue(QStringLiteral("Volume Label"), volumeLabel);
    albums.post();
}

} // namespace coretest
