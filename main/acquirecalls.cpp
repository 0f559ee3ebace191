/*
 * Sends each acquisition request either to a caller installed through setAcquireCaller or, when
 * none is installed, to the library's AddFileImage, AddScanImage or AddClipboard. The installed
 * caller lives in one function-local static, which both setAcquireCaller and CallAcquire reach
 * through caller(). DropReplacedPicture first reads the image's information row and its album's
 * row inside one try block, then shows a notice, checks the medium holding the album's picture
 * table, and deletes the image's stored picture row from that table.
 */
#include "main/acquirecalls.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/tools.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/ui/messagebox.h"

#include "acquire/vintaro.h"

namespace {

// Prefixed to each catalog table name to form the path a cursor opens.
const QString Alias = QStringLiteral(":QUORVELLA:");

// Built on first use and empty until setAcquireCaller installs a caller.
AcquireCaller& caller() {
    static AcquireCaller c;
    return c;
}

bool callLibrary(const AcquireRequest& r) {
    // The library copies the strings at entry.
    const QByteArray album = r.albumId.toLocal8Bit(), program = r.programDir.toLocal8Bit(),
                     work = r.workDir.toLocal8Bit();
    // The byte arrays above must still exist while the library runs, since only their constData
    // pointers are passed.
    switch (r.source) {
    case AcquireRequest::Source::Files:
        return AddFileImage(album.constData(), r.newImages, r.pictureNumber, program.constData(),
                            work.constData());
    case AcquireRequest::Source::Scanner:
        return AddScanImage(album.constData(), r.newImages, r.pictureNumber, program.constData(),
                            work.constData());
    case AcquireRequest::Source::Clipboard:
        return AddClipboard(album.constData(), r.newImages, r.pictureNumber, program.constData(),
                            work.constData());
    }
    // Reached only when source holds a value outside the three enumerators.
    return false;
}

} // namespace

AcquireCaller setAcquireCaller(AcquireCaller c) {
    // Moving out leaves the static valid but unspecified; the assignment below then overwrites it,
    // and the returned previous caller may be empty.
    AcquireCaller previous = std::move(caller());
    caller() = std::move(c);
    return previous;
}

bool CallAcquire(const AcquireRequest& request) {
    // An empty std::function tests false, so with no caller installed the library is called.
    return caller() ? caller()(request) : callLibrary(request);
}

void DropReplacedPicture(const QString& albumId, int pictureNumber, bool wasEmbedded) {
    if (!wasEmbedded)
        return;
    QVariant location;
    QString tableName, volumeLabel, albumName;
    // Any std::exception from either cursor shows its message and ends the call before anything is
    // deleted.
    try {
        qv::db::Cursor info(Alias + FotoInfoTableName);
        // Nothing is done when there is no information row for (albumId, pictureNumber) or its
        // image-reference field is false.
        if (!info.findKey({albumId, pictureNumber}) || !info.value(ImageReferenceField).toBool())
            return;
        qv::db::Cursor albums(Alias + LkAlbumTableName);
        if (!albums.findKey({albumId}))
            return;
        location = albums.value(LocationField);
        // The album row keeps the table name without its extension.
        tableName = albums.value(TableNameField).toString() + QStringLiteral(".DB");
        volumeLabel = albums.value(VolumeLabelField).toString();
        albumName = albums.value(AlbumField).toString();
    } catch (const std::exception& e) {
        qv::ui::showError(QString::fromUtf8(e.what()));
        return;
    }
    // Shown before the medium check, so it appears even when a later step deletes nothing.
    qv::ui::showInformation(
        QStringLiteral("A database image has been replaced by an image file reference. The "
                       "database record is no longer needed and will now be deleted."));
    // Only the image pool album may go on without a location; its null QVariant then gives an
    // empty directory below.
    if (albumId != ImagePoolAlbumId && location.isNull())
        return;
    const QString directory = location.toString();
    if (!CheckMedia(directory + tableName, volumeLabel, albumName))
        return;
    try {
        qv::db::Cursor pictures(qv::db::tablePath(directory, tableName));
        // The key is the picture number with PictureTypeImage; a missing row is left alone.
        if (pictures.findKey({pictureNumber, PictureTypeImage}))
            pictures.deleteRecord();
    } catch (const std::exception&) {
        qv::ui::showInformation(QStringLiteral("Could not make ") + directory + tableName +
                                QStringLiteral(" active."));
    }
}
