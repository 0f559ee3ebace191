/*
 * Shared steps for storing acquired images: reading and sizing drive files through their native
 * paths, finding an album's highest picture number and position, making a thumbnail blob from a
 * kit image, and writing a picture file into an album's picture table. CreateThumbnail calls
 * CreateThumbnailBlob, which calls MakeThumbnailBlob and then reports the failed step with a text
 * chosen by the acquisition path. AlbumPictureStore opens the album's picture table on first use
 * and, when asked, creates it and sets the album's created flag in one unit of work. storeImage
 * saves a kit image to a temporary file in the work directory, storePicture loads that file into
 * the picture row, and the file is deleted afterwards.
 */
#include "acquire/storepipeline.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/modgear.h"
#include "core/texts.h"
#include "core/tools.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"
#include "platform/win/regularfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <stdexcept>

namespace {

// Alias path of the image-info table that ReadAlbumNumbers walks.
const QString FotoInfoAlias = QStringLiteral(":QUORVELLA:FOTOINFO.DB");
// Length in pixels of a thumbnail's longer side.
constexpr int ThumbnailBox = 128;

// The Files and Scan paths each have their own text; Clipboard falls through to the shared one
// after the switch.
QString numberingFailureText(AcquirePath path) {
    switch (path) {
    case AcquirePath::Files:
        return QStringLiteral("Cannot initalise the Image Info table.");
    case AcquirePath::Scan:
        return QStringLiteral("Cannot initalise information to save.");
    case AcquirePath::Clipboard:
        break;
    }
    return QStringLiteral("Cannot initalize information to save.");
}

// The Files path names the table, Scan names nothing, and other paths name both the directory and
// the table.
QString pictureTableFailureText(AcquirePath path, const QString& directory,
                                const QString& tableName) {
    switch (path) {
    case AcquirePath::Files:
        return QStringLiteral("Cannot initalise the Album ") + tableName + QStringLiteral(".");
    case AcquirePath::Scan:
        return QStringLiteral("Cannot initalise the Album.");
    case AcquirePath::Clipboard:
        break;
    }
    return QStringLiteral("Cannot initalise the table ") + directory + QStringLiteral("   ") +
           tableName + QStringLiteral(".");
}

// Rounds to the nearest integer, halves to the even neighbour.
int roundHalfEven(double value) {
    // Under the default rounding mode, 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(value));
}

// Releases a kit image when the scope ends.
struct KitImageGuard {
    // Zero means there is no image to delete.
    HIGEAR image = 0;
    ~KitImageGuard() {
        if (image != 0)
            gear::IG_image_delete(image);
    }
};

void reportFailure(const QString& text) {
    qv::ui::showError(text, true);
}

} // namespace

// Returns false when the path is not a regular file that can be opened, or when it is longer than
// maxBytes, in which case bytes is left untouched.
bool ReadDriveFile(const QString& file, QByteArray& bytes, qint64 maxBytes) {
    QFile f;
    if (!qv::win::openRegularFile(f, qv::win::toNativePath(file)))
        return false;
    // The length it has when it is opened: a file that grows meanwhile is read no further.
    const qint64 size = f.size();
    if (size > maxBytes)
        return false;
    bytes = f.read(size);
    // A short read or a read error gives false, even though bytes may then hold part of the file.
    return f.error() == QFile::NoError && bytes.size() == size;
}

qint64 DriveFileSize(const QString& file) {
    return NativeFileSize(qv::win::toNativePath(file));
}

// Returns -1 for anything that is not a regular file, such as a missing path or a directory.
qint64 NativeFileSize(const QString& native) {
    return qv::win::fileKind(native) == qv::win::FileKind::Regular ? QFileInfo(native).size() : -1;
}

bool IsSubstituteOf(const QString& nativeCandidate, const QString& nativeFile) {
    // True only for a regular file that is not the same file as nativeFile.
    return qv::win::fileKind(nativeCandidate) == qv::win::FileKind::Regular &&
           !qv::win::sameFile(nativeCandidate, nativeFile);
}

void DeleteDriveFile(const QString& file) {
    // The result is ignored, so a missing file is not an error.
    QFile::remove(qv::win::toNativePath(file));
}

bool ReadAlbumNumbers(const QString& albumId, AcquirePath path, AlbumNumbers& numbers) {
    // Zeroed first, so an album with no records returns true with both numbers at zero.
    numbers = {};
    try {
        qv::db::Cursor info(FotoInfoAlias);
        if (!info.findKey({albumId}))
            return true;
        // An album's records follow each other in picture-number order: the last one of the
        // run holds the highest number, while positions may be in any order.
        int lastPicture = 0;
        // Example: an album whose records hold pictures 1, 2 and 5 at positions 3, 1 and 2 gives
        // highestPicture 5 and highestPosition 3.
        while (info.hasRecord() && !info.eof() && info.value(AlbumIdField).toString() == albumId) {
            numbers.highestPosition =
                std::max(numbers.highestPosition, info.value(PositionField).toInt());
            lastPicture = info.value(PictureNumberField).toInt();
            if (!info.next())
                break;
        }
        numbers.highestPicture = lastPicture;
        return true;
    } catch (const std::exception&) {
        // On a failure, partial numbers are discarded before the message is shown.
        numbers = {};
        reportFailure(numberingFailureText(path));
        return false;
    }
}

// Example: 400×300 gives 128 × round(300/400×128) = 128×96, and 300×400 gives 96×128. A square
// image takes the else branch and gives 128×128. A width or height of zero or less gives 0×0.
QSize ThumbnailSize(int width, int height) {
    if (width <= 0 || height <= 0)
        return {0, 0};
    QSize size;
    if (width > height)
        size = QSize(ThumbnailBox, roundHalfEven(double(height) / width * ThumbnailBox));
    else
        size = QSize(roundHalfEven(double(width) / height * ThumbnailBox), ThumbnailBox);
    // A very wide or tall image would round its short side to nothing, which no kit can make.
    return size.expandedTo(QSize(1, 1));
}

// Each kit failure returns the step it happened in, and the guard deletes the intermediate
// thumbnail on every return.
ThumbnailStep MakeThumbnailBlob(HIGEAR image, const QString& temporaryFile, QByteArray& blob) {
    AT_INT width = 0, height = 0, bits = 0;
    if (gear::IG_image_dimensions_get(image, &width, &height, &bits) != 0)
        return ThumbnailStep::Dimensions;
    const QSize size = ThumbnailSize(width, height);
    KitImageGuard thumbnail;
    if (gear::IG_IP_thumbnail_create(image, &thumbnail.image, size.width(), size.height(), 0) != 0)
        return ThumbnailStep::Thumbnail;
    // Images of more than 8 bits are reduced to 256 colours; those of 8 bits or fewer are saved as
    // they are.
    if (bits > 8 && gear::IG_IP_color_reduce_median_cut(thumbnail.image, 0, 256) != 0)
        return ThumbnailStep::ColourReduce;
    if (gear::IG_save_file(thumbnail.image, temporaryFile.toLocal8Bit().constData(),
                           IG_FORMAT_BMP) != 0)
        return ThumbnailStep::Save;
    QByteArray bitmap;
    // The temporary bitmap is deleted whether or not the read succeeded; a failed or empty read
    // counts as the Save step.
    const bool read = ReadDriveFile(temporaryFile, bitmap);
    DeleteDriveFile(temporaryFile);
    if (!read || bitmap.isEmpty())
        return ThumbnailStep::Save;
    blob = WrapThumbnailBitmap(bitmap);
    return ThumbnailStep::Made;
}

// The Files path gets specific texts for the colour and save steps; every other failed step and
// path gets the shared text, and Made shows nothing.
void ReportThumbnailFailure(ThumbnailStep step, AcquirePath path) {
    const bool files = path == AcquirePath::Files;
    switch (step) {
    case ThumbnailStep::Made:
        return;
    case ThumbnailStep::ColourReduce:
        if (files)
            return reportFailure(QStringLiteral("Cannot reduce colours to create thumbnail."));
        break;
    case ThumbnailStep::Save:
        if (files)
            return reportFailure(QStringLiteral("Cannot save to create thumbnail."));
        break;
    case ThumbnailStep::Dimensions:
    case ThumbnailStep::Thumbnail:
        break;
    }
    reportFailure(QStringLiteral("Cannot create thumbnail."));
}

bool CreateThumbnailBlob(HIGEAR image, const QString& workDir, AcquirePath path, QByteArray& blob) {
    // Other paths let pending events run first, so their windows keep updating during the work.
    if (path != AcquirePath::Files)
        QCoreApplication::processEvents();
    // A null image goes on to the kit only on the Scan path; on the other paths it returns false
    // with no message.
    if (image == 0 && path != AcquirePath::Scan)
        return false;
    const ThumbnailStep step =
        MakeThumbnailBlob(image, workDir + TemporaryBaseName + QStringLiteral(".bmp"), blob);
    ReportThumbnailFailure(step, path);
    return step == ThumbnailStep::Made;
}

bool CreateThumbnail(HIGEAR image, const QString& workDir, AcquirePath path,
                     qv::db::Cursor& target) {
    QByteArray blob;
    if (!CreateThumbnailBlob(image, workDir, path, blob))
        return false;
    // The target is put in edit only when it is neither editing nor inserting, so a pending append
    // keeps its insert state.
    if (target.state() != qv::db::EditState::Edit && target.state() != qv::db::EditState::Insert)
        target.edit();
    target.setValue(ThumbnailField, blob);
    return true;
}

// The Files path closes and reopens the table on every call, because the album may differ each
// time; other paths keep a table that is already open.
bool AlbumPictureStore::open(qv::db::Cursor& album, bool createMissing) {
    if (path_ == AcquirePath::Files)
        table_.close();
    else if (table_.isOpen())
        return true;
    const QVariant location = album.value(LocationField);
    if (location.isNull() || location.toString().isEmpty()) {
        reportFailure(AlbumLocationBlankText());
        return false;
    }
    const QString directory = location.toString();
    const QString tableName = album.value(TableNameField).toString() + QStringLiteral(".DB");
    const QString fullPath = directory + tableName;
    if (createMissing && !album.value(TableCreatedField).toBool()) {
        // A table that is there already, say of a restored album list that lost its flag, is
        // used as it is: making it anew would drop its pictures. The table made here and its
        // flag are one unit of work: a failure or a kill leaves neither.
        const bool make = !qv::db::tableExists(fullPath);
        try {
            qv::db::UnitOfWork unit;
            if (make && !CreatePictureTable(fullPath))
                return false;
            album.edit();
            album.setValue(TableCreatedField, true);
            album.post();
            unit.commit();
        } catch (const std::exception&) {
            if (album.state() != qv::db::EditState::Browse)
                album.cancel();
            // A failed refresh is swallowed, so that the report below is still shown.
            try {
                album.refresh();
            } catch (const std::exception&) {
            }
            reportFailure(pictureTableFailureText(path_, directory, tableName));
            return false;
        }
    }
    // The album with ImagePoolAlbumId skips the media check; every other album must pass it before
    // its table is opened.
    if (album.value(AlbumIdField).toString() != ImagePoolAlbumId &&
        !CheckMedia(fullPath, album.value(VolumeLabelField).toString(),
                    album.value(AlbumField).toString()))
        return false;
    try {
        table_.open(qv::db::tablePath(directory, tableName));
    } catch (const std::exception&) {
        reportFailure(pictureTableFailureText(path_, directory, tableName));
        return false;
    }
    return true;
}

bool AlbumPictureStore::storeImage(qv::db::Cursor& album, int pictureNumber, HIGEAR image,
                                   const QString& workDir, AT_MODE format, const QString& extension,
                                   const QString& saveFailure, qint64& size) {
    const QString file = workDir + TemporaryBaseName + extension;
    // A leftover temporary file is removed before the kit saves to the same name.
    DeleteDriveFile(file);
    if (gear::IG_save_file(image, file.toLocal8Bit().constData(), format) != 0) {
        qv::ui::showError(saveFailure, true);
        return false;
    }
    const bool stored = storePicture(album, pictureNumber, PictureTypeImage, file);
    // The size is measured before the file is deleted, even when storing failed; it is -1 when the
    // file is not a regular file.
    size = DriveFileSize(file);
    DeleteDriveFile(file);
    return stored;
}

bool AlbumPictureStore::storePicture(qv::db::Cursor& album, int pictureNumber,
                                     const QString& pictureType, const QString& file) {
    // The table is opened on first use, with open's default for createMissing.
    if (!table_.isOpen() && !open(album))
        return false;
    try {
        // The picture's row of the stored type if there is one, else its row of the other
        // type, so that replacing a substitute by another keeps a single row.
        const QString other = pictureType == PictureTypeImage ? PictureTypeSubst : PictureTypeImage;
        if (table_.findKey({pictureNumber, pictureType}) ||
            table_.findKey({pictureNumber, other})) {
            table_.edit();
        } else {
            table_.append();
            table_.setValue(PictureNumberField, pictureNumber);
        }
        // The old picture is cleared and the type is set, so a row found under the other type is
        // relabelled before the new blob goes in.
        table_.setValue(PictureField, QVariant());
        table_.setValue(PictureTypeField, pictureType);
        // The file goes into the row a piece at a time, never whole in memory, up to what a
        // picture row holds.
        table_.loadBlobFromFile(PictureField, file);
        table_.post();
        return true;
    } catch (const std::exception& e) {
        // A pending edit or append is cancelled so the table is back in browse state, and the
        // exception's text is shown.
        if (table_.isOpen() && table_.state() != qv::db::EditState::Browse)
            table_.cancel();
        qv::ui::showError(QString::fromUtf8(e.what()));
        return false;
    }
}
