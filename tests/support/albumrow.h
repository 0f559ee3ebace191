#pragma once
// One album row of an album list (LKALBUM.DB), for the fixtures that set up a catalogue: the
// album's picture table is named after its id.
#include "platform/db/cursor.h"

#include <QString>

namespace qv::test {

inline void appendAlbumRow(const QString& albumList, const QString& id, const QString& name,
                           const QString& location, const QString& volumeLabel, bool tableCreated) {
    qv::db::Cursor albums(albumList);
    albums.append();
    albums.setValue(QStringLiteral("Album ID"), id);
    albums.setValue(QStringLiteral("Album"), name);
    albums.setValue(QStringLiteral("Location"), location);
    albums.setValue(QStringLiteral("Table Name"), id);
    albums.setValue(QStringLiteral("Table Created"), tableCreated);
    albums.setValue(QStringLiteral("Volume Label"), volumeLabel);
    albums.post();
}

} // namespace qv::test
