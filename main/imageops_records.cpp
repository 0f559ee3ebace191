/*
 * Reads album and image rows of the catalogue tables into plain records, and holds the check run
 * before an operation that needs an album's picture table, plus the message box helpers. Each
 * reader uses a keyed find or range when the table's index begins with the wanted fields and a
 * full scan otherwise, so the same code serves the shared tables and sub-set tables. A record
 * whose row is not found comes back default-built with Found false.
 */
#include "main/imageops_records.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/texts.h"
#include "core/tools.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/ui/messagebox.h"

#include <algorithm>

namespace {

const QString PositionIndexName = QStringLiteral("PositionIndex");

QString text(const qv::db::Cursor& c, const QString& field) {
    return c.value(field).toString();
}

bool flag(const qv::db::Cursor& c, const QString& field) {
    return c.value(field).toBool();
}

// Only called with the cursor on a matching row, which is why Found is set here.
TImageRecord imageFrom(const qv::db::Cursor& c) {
    TImageRecord r;
    r.Found = true;
    r.AlbumID = text(c, AlbumIdField);
    r.PictureNumber = c.value(PictureNumberField).toInt();
    r.Position = c.value(PositionField).toInt();
    r.ImageReference = flag(c, QStringLiteral("Image Reference"));
    r.NoImage = flag(c, QStringLiteral("No Image"));
    r.SubstituteImage = flag(c, QStringLiteral("Substitute Image"));
    r.ActualFileName = text(c, QStringLiteral("Actual File Name"));
    r.ReferenceVolumeLabel = text(c, QStringLiteral("Reference Volume Label"));
    r.ImageType = text(c, QStringLiteral("Image Type"));
    r.ImageSize = c.value(ImageSizeField).toLongLong();
    return r;
}

// Opens the image table in position order; a table without that index (a sub-set table built
// without it) is read in its own order.
qv::db::Cursor openInPositionOrder(const QString& imageTable) {
    qv::db::Cursor c(imageTable);
    if (c.definition().index(PositionIndexName))
        c.setIndex(PositionIndexName);
    return c;
}

// True when the cursor's index fields begin with the given ones in order: an index on (Album ID,
// Picture Number) leads with {Album ID}, but not with {Picture Number}.
bool leadsWith(const qv::db::Cursor& c, const QStringList& fields) {
    const QStringList have = c.indexFields();
    return have.size() >= fields.size() && have.mid(0, fields.size()) == fields;
}

} // namespace

QString AliasTable(const QString& fileName) {
    return QStringLiteral(":QUORVELLA:") + fileName;
}

bool TAlbumRecord::IsImagePool() const {
    return AlbumID == ImagePoolAlbumId;
}

// Either path leaves the cursor on the matching row, which the field reads below then take; with
// no match the default record is returned.
TAlbumRecord ReadAlbum(const QString& albumTable, const QString& albumId) {
    TAlbumRecord r;
    qv::db::Cursor c(albumTable);
    bool found = false;
    if (leadsWith(c, {AlbumIdField})) {
        found = c.findKey({albumId});
    } else {
        if (!c.isEmpty()) {
            c.first();
            do
                found = text(c, AlbumIdField) == albumId;
            while (!found && c.next());
        }
    }
    if (!found)
        return r;
    r.Found = true;
    r.AlbumID = albumId;
    r.Album = text(c, QStringLiteral("Album"));
    r.Location = text(c, QStringLiteral("Location"));
    r.TableName = text(c, QStringLiteral("Table Name"));
    r.TableCreated = flag(c, QStringLiteral("Table Created"));
    r.VolumeLabel = text(c, QStringLiteral("Volume Label"));
    return r;
}

// Without a key on both fields it falls back to scanning the album's images and returns the first
// with the number.
TImageRecord ReadImage(const QString& imageTable, const QString& albumId, int pictureNumber) {
    qv::db::Cursor c(imageTable);
    if (leadsWith(c, {AlbumIdField, PictureNumberField})) {
        if (c.findKey({albumId, pictureNumber}))
            return imageFrom(c);
        return {};
    }
    for (const TImageRecord& r : ReadAlbumImages(imageTable, albumId))
        if (r.PictureNumber == pictureNumber)
            return r;
    return {};
}

// With a key on the album id the range limits the cursor to that album; otherwise every row is
// filtered by album id.
QList<TImageRecord> ReadAlbumImages(const QString& imageTable, const QString& albumId) {
    QList<TImageRecord> images;
    qv::db::Cursor c = openInPositionOrder(imageTable);
    const bool ranged = leadsWith(c, {AlbumIdField});
    if (ranged)
        c.setRange({albumId}, {albumId});
    if (c.isEmpty())
        return images;
    c.first();
    do {
        if (ranged || text(c, AlbumIdField) == albumId)
            images.append(imageFrom(c));
    } while (c.next());
    // Unranged rows come in table order, so they are sorted by Position; the stable sort keeps
    // read order for equal positions, e.g. positions 3, 1, 3 become 1, 3, 3 with the two 3s
    // unswapped.
    if (!ranged)
        std::stable_sort(
            images.begin(), images.end(),
            [](const TImageRecord& a, const TImageRecord& b) { return a.Position < b.Position; });
    return images;
}

// With no picture table needed it passes at once; a blank location shows an error and fails; the
// image pool or an album whose table is not yet created skips the media check, and any other album
// passes only if CheckMedia does.
bool OperationCommonStart(const TAlbumRecord& album, bool needsAlbumTable) {
    if (!needsAlbumTable)
        return true;
    if (album.LocationBlank()) {
        ErrorBox(AlbumLocationBlankText());
        return false;
    }
    if (!album.IsImagePool() && album.TableCreated)
        return CheckMedia(album.PictureTablePath(), album.VolumeLabel, album.Album);
    return true;
}

void ErrorBox(const QString& text) {
    qv::ui::messageBox(qv::ui::MsgKind::Error, text, qv::ui::OkOnly, true);
}

void InformationBox(const QString& text) {
    qv::ui::messageBox(qv::ui::MsgKind::Information, text, qv::ui::OkOnly, true);
}

void WarningBox(const QString& text) {
    qv::ui::messageBox(qv::ui::MsgKind::Warning, text, qv::ui::OkOnly, true);
}

// Differs from ErrorBox only in passing false as the last argument.
void EngineErrorBox(const QString& text) {
    qv::ui::messageBox(qv::ui::MsgKind::Error, text, qv::ui::OkOnly, false);
}
