#pragma once
// Album rows of LKALBUM.DB for the core's tests, through the QUORVELLA alias.
#include "core/catalogtables.h"
#include "platform/db/cursor.h"
#include "support/albumrow.h"

#include <QString>

namespace coretest {

// An album whose picture table (named after its id) has been made at the location.
inline void addAlbumRow(const QString& id, const QString& name, const QString& location,
                        const QString& volumeLabel = QString()) {
    qv::test::appendAlbumRow(QStringLiteral(":QUORVELLA:") + LkAlbumTableName, id, name, location,
                             volumeLabel, true);
}

} // namespace coretest
