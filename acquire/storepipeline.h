#pragma once
// The store pipeline that the three ways of adding images share: numbering new images, opening
// (and on first use creating) the album's picture table, writing picture rows, and making
// thumbnails. Paths are drive paths; the work directory carries a trailing backslash.
#include "kit/igear.h"
#include "platform/db/cursor.h"

#include <QByteArray>
#include <QSize>
#include <QString>

// Which dialog runs the pipeline: each has its own message texts.
enum class AcquirePath { Files, Scan, Clipboard };

// The temporary files of the pipeline, in the work directory.
inline const QString TemporaryBaseName = QStringLiteral("~~__rft");

// The highest picture number and the highest position of one album.
struct AlbumNumbers {
    int highestPicture = 0;
    int highestPosition = 0;
};

// Reads the album's numbers from FOTOINFO.DB (through the alias). A failure beeps, shows the
// path's error box and returns false.
bool ReadAlbumNumbers(const QString& albumId, AcquirePath path, AlbumNumbers& numbers);

// The thumbnail of a width by height image: the 128 by 128 box with the aspect kept, the short
// side rounded to the nearest pixel (halves to even) and never less than one pixel.
QSize ThumbnailSize(int width, int height);

// How making a thumbnail came out: made, or the step that failed.
enum class ThumbnailStep { Made, Dimensions, Thumbnail, ColourReduce, Save };

// The kit's part of a thumbnail, with no message and no window: the thumbnail of the image
// written through the temporary file (deleted after) and given in its stored form. Safe on a
// worker thread when the temporary file is a native path of that thread's own.
ThumbnailStep MakeThumbnailBlob(HIGEAR image, const QString& temporaryFile, QByteArray& blob);
// Beeps and shows the error box of a failed step in the path's wording; nothing for Made.
void ReportThumbnailFailure(ThumbnailStep step, AcquirePath path);

// Makes the thumbnail of a kit image and gives its stored form (the blob header followed by
// the bitmap file). The source image stays loaded. A failure beeps, shows the path's error box
// and returns false; without an image the file and clipboard paths return false silently.
bool CreateThumbnailBlob(HIGEAR image, const QString& workDir, AcquirePath path, QByteArray& blob);

// As CreateThumbnailBlob, then assigns the blob to the target's "Thumbnail" field (the target
// is in edit or insert state).
bool CreateThumbnail(HIGEAR image, const QString& workDir, AcquirePath path,
                     qv::db::Cursor& target);

// The picture table of the album on which an LKALBUM.DB cursor stands.
class AlbumPictureStore {
public:
    explicit AlbumPictureStore(AcquirePath path) : path_(path) {}

    // OpenAlbumPictureTable: creates the table when the album's "Table Created" is false
    // (and sets it), runs the media check for every album but the image pool and opens the
    // table. The file dialog closes and reopens the table on every call; the scan and clipboard
    // paths open it once. False after the failure was reported. Without createMissing the
    // table is only opened: replacing an embedded image needs the table that holds it, and
    // creating it would wipe whatever pictures the table already has.
    bool open(qv::db::Cursor& album, bool createMissing = true);

    // Writes the file's bytes into the picture's row of the given type ("IMAGE" or "SUBST").
    // An existing row of the picture is reused whatever its type, so a picture keeps one row.
    // False after the failure was reported.
    bool storePicture(qv::db::Cursor& album, int pictureNumber, const QString& pictureType,
                      const QString& file);

    // Writes the kit image into the picture's "IMAGE" row through a temporary file of the
    // format (the work directory's temporary name with the extension), deleted after; size
    // gets the file's length. False after the failure was reported (saveFailure: the message
    // when the kit cannot write the file).
    bool storeImage(qv::db::Cursor& album, int pictureNumber, HIGEAR image, const QString& workDir,
                    AT_MODE format, const QString& extension, const QString& saveFailure,
                    qint64& size);

    bool isOpen() const { return table_.isOpen(); }
    qv::db::Cursor& table() { return table_; }
    void close() { table_.close(); }

private:
    AcquirePath path_;
    qv::db::Cursor table_;
};

// The most bytes the pipeline reads into memory from one of the small files it makes or ships
// (a thumbnail's bitmap, the placeholder thumbnail): far more than any 128-pixel bitmap holds.
inline constexpr qint64 MaxSmallFileBytes = 4 << 20;

// The bytes of a file named by its drive path; false when it cannot be read or holds more than
// maxBytes. Pictures are not read this way: a picture row loads its file a piece at a time.
bool ReadDriveFile(const QString& file, QByteArray& bytes, qint64 maxBytes = MaxSmallFileBytes);
// The length of a file named by its drive path, or -1 when it is no regular file.
qint64 DriveFileSize(const QString& file);
// The same of a file named by its native path; safe on a worker thread.
qint64 NativeFileSize(const QString& native);
// Whether the candidate (a native path) is a regular file other than the file at the native
// path, as a substitute bitmap must be; safe on a worker thread.
bool IsSubstituteOf(const QString& nativeCandidate, const QString& nativeFile);
// Deletes a file named by its drive path; no error when it is absent.
void DeleteDriveFile(const QString& file);
