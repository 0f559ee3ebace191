#include "main/imagepositions.h"

#include "main/imageops_records.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/cursor.h"

#include <algorithm>
#include <optional>

using qv::db::Connection;
using qv::db::quoteIdentifier;

namespace {

// Tag rows pass through positions this far below zero while they change: TAGGED.DB keeps
// "Album ID;Position" unique, and the engine checks that row by row, so rows that change places
// with each other would clash on the way.
constexpr int ParkingOffset = 1 << 30;

QString q(const char* name) {
    return quoteIdentifier(QString::fromLatin1(name));
}

bool hasTagTable(const TAlbumPositions& album) {
    return !album.TaggedTable.isEmpty() && qv::db::tableExists(album.TaggedTable);
}

// The album's tables attached to the unit's connection.
struct AttachedTables {
    explicit AttachedTables(const TAlbumPositions& album) {
        images = connection.qualifiedRecordTable(connection.attach(album.ImageTable));
        if (hasTagTable(album))
            tags = connection.qualifiedRecordTable(connection.attach(album.TaggedTable));
    }
    Connection connection;
    QString images;
    QString tags; // empty: no tag table
};

void shiftImages(AttachedTables& t, const QString& albumId, int lo, int hi, int delta,
                 bool firstOnly) {
    QString sql =
        QStringLiteral("UPDATE %1 SET %2 = %2 + ?1 WHERE %3 = ?2 AND %2 BETWEEN ?3 AND ?4")
            .arg(t.images, q("Position"), q("Album ID"));
    // The first image of each position, chosen before any row changes.
    if (firstOnly)
        sql += QStringLiteral(" AND (%1, %2) IN (SELECT %1, MIN(%2) FROM %3 WHERE %4 = ?2 AND "
                              "%1 BETWEEN ?3 AND ?4 GROUP BY %1)")
                   .arg(q("Position"), q("Picture Number"), t.images, q("Album ID"));
    t.connection.execute(sql, {delta, albumId, lo, hi});
}

// Every tag row of an image at positions lo..hi takes the image's position.
void followImages(AttachedTables& t, const QString& albumId, int lo, int hi) {
    if (t.tags.isEmpty() || lo > hi)
        return;
    t.connection.execute(
        QStringLiteral("UPDATE %1 AS g SET %2 = i.%2 - ?1 FROM %3 AS i WHERE g.%4 = ?2 AND "
                       "i.%4 = g.%4 AND i.%5 = g.%5 AND i.%2 BETWEEN ?3 AND ?4")
            .arg(t.tags, q("Position"), t.images, q("Album ID"), q("Picture Number")),
        {ParkingOffset, albumId, lo, hi});
    t.connection.execute(
        QStringLiteral("UPDATE %1 SET %2 = %2 + ?1 WHERE %3 = ?2 AND %2 BETWEEN ?3 AND ?4")
            .arg(t.tags, q("Position"), q("Album ID")),
        {ParkingOffset, albumId, lo - ParkingOffset, hi - ParkingOffset});
}

// The picture number of the first image at the position, or none.
std::optional<int> imageAt(AttachedTables& t, const QString& albumId, int position) {
    qv::db::Statement find = t.connection.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1 AND %4 = ?2 ORDER BY %1 LIMIT 1")
            .arg(q("Picture Number"), t.images, q("Album ID"), q("Position")));
    find.bindAll({albumId, position});
    if (!find.step())
        return std::nullopt;
    return find.column(0).toInt();
}

} // namespace

void ShiftPositions(const TAlbumPositions& album, int lo, int hi, int delta, bool firstOnly) {
    if (lo > hi || delta == 0)
        return;
    qv::db::UnitOfWork unit;
    AttachedTables t(album);
    shiftImages(t, album.AlbumID, lo, hi, delta, firstOnly);
    // The run's new positions cannot overflow: positions stay far from the integer's ends.
    followImages(t, album.AlbumID, lo + delta, hi + delta);
    unit.commit();
}

int LastContiguousPosition(const TAlbumPositions& album, int from) {
    Connection connection;
    const QString images = connection.qualifiedRecordTable(connection.attach(album.ImageTable));
    qv::db::Statement walk = connection.prepare(
        QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 = ?1 AND %1 >= ?2 ORDER BY %1")
            .arg(q("Position"), images, q("Album ID")));
    walk.bindAll({album.AlbumID, from});
    int last = from - 1;
    while (walk.step() && walk.column(0).toInt() == last + 1)
        ++last;
    return last;
}

bool MoveImageWithinAlbum(const TAlbumPositions& album, int source, int target) {
    if (source == target)
        return true;
    qv::ui::HourglassCursor hourglass;
    qv::ui::letWindowsPaint();
    try {
        qv::db::UnitOfWork unit;
        AttachedTables t(album);
        const std::optional<int> moved = imageAt(t, album.AlbumID, source);
        if (!moved)
            return true;
        // The images between make room: up by one when the image moves to the front.
        if (source > target)
            shiftImages(t, album.AlbumID, target, source - 1, +1, true);
        else
            shiftImages(t, album.AlbumID, source + 1, target, -1, true);
        t.connection.execute(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2 AND %4 = ?3")
                                 .arg(t.images, q("Position"), q("Album ID"), q("Picture Number")),
                             {target, album.AlbumID, *moved});
        followImages(t, album.AlbumID, std::min(source, target), std::max(source, target));
        unit.commit();
        return true;
    } catch (const qv::db::DbError& error) {
        EngineErrorBox(error.text());
        return false;
    }
}
