// Inside the kit: files opened for reading, what their headers say without any pixel being
// decoded (the format, the compression, the pages, each page's size, the image information),
// and the kit's own readers of PNG and TIFF.
#pragma once

#include "kit/kitcore.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace qvgear {

// A regular file mapped read-only for the call that reads it: its bytes are read where they lie,
// never copied whole. No mapping outlives the call (a file cut short under a mapping would end the
// process at the next read of it); what an image decodes later it holds in a copy of its own.
class MappedFile {
public:
    MappedFile(int fd, const char* base, qint64 length, qint64 offset);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The bytes from the offset asked for to the end of the file, viewing the mapping.
    const QByteArray& bytes() const { return bytes_; }
    // Those bytes in memory of their own, read from the file rather than through the mapping: a
    // file cut short since it was mapped gives the bytes it still has, never a fault.
    QByteArray copy() const;
    // Lets go of the pages before the offset of bytes() that a walk through the file has passed:
    // they stay in the system's cache, and are read again should anything ask for them, but
    // they no longer count against the process, so a walk through a large file takes no more
    // memory than a stretch of it.
    void passed(qsizetype offset) const;

private:
    int fd_;
    const char* base_;
    qint64 length_;
    qint64 offset_;
    QByteArray bytes_;
};

// A file as one call of the kit reads it.
struct FileBytes {
    QByteArray data;                       // its bytes (a view of the mapping, or a copy)
    QString name;                          // the file as the kit's texts name it
    QString suffix;                        // its extension, for formats without a signature
    std::shared_ptr<const MappedFile> map; // keeps data readable while it views the mapping

    // Makes data a copy of its own and lets the mapping go: for what is decoded after the call.
    void takeOwnCopy();
};

// Opens the file a caller names (a drive path, or a native path from a worker thread). Only a
// regular file is opened, without blocking: a folder, a device, a pipe or a socket is refused
// before anything is opened, and so is a file larger than IG_MAX_FILE_BYTES.
AT_ERRCOUNT openPath(const char* path, FileBytes& out, const char* where);
// The same for a descriptor the caller opened, from a byte offset on.
AT_ERRCOUNT openDescriptor(int fd, int32_t offset, FileBytes& out, const char* where);

// The native path of a file the caller names for writing; false with the failure recorded.
bool writablePath(const char* path, QString& native, const char* where);
// A caller's path as the kit's texts name it: a drive path as given, a native one by its file
// name alone, so that no host path reaches a message.
QString shownName(const QString& path);

// ---------------------------------------------------------------------------------------------
// Headers

struct Coder {
    const char* magick; // the codec library's name for the format; empty when unknown
    AT_MODE fileType;
};

// The format by the file's signature, else by its extension.
Coder recognize(const QByteArray& data, const QString& suffix);
// The compression a file was written with, from its own header.
AT_MODE compressionOf(const QByteArray& data, AT_MODE fileType);
// A JPEG's size from its frame header; progressive, when asked for, tells whether its scans are
// progressive (the decoder then holds every coefficient of the whole image, whatever the scale).
bool jpegSize(const QByteArray& data, int& width, int& height, bool* progressive = nullptr);

// Whether every byte of pixel data that a bitmap's header describes is in the file (whatever its
// file-size field says).
bool bitmapPixelsPresent(const QByteArray& data);

// The number of pages; 0 when the headers cannot tell (the codec library is asked then). The
// walk reads headers only and its work is bounded by the file's length, not by a page count;
// the pages of the file it has passed are let go as it goes.
int headerPageCount(const FileBytes& file, const Coder& coder);
// The size page (1-based) claims in its header, before any decode; false when the header does
// not tell or has no such page.
bool headerPageSize(const FileBytes& file, const Coder& coder, int page, qint64& width,
                    qint64& height);

// What a file's own header says of its first image.
struct HeaderInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0; // all the samples of one pixel: 1, 4, 8, 24, also 2, 16, 32, 48 ...
    int planes = 1;
    int colours = 0; // palette entries, or 2^bits for grey; 0 for true colour
    double xDpi = 0;
    double yDpi = 0;
};
std::optional<HeaderInfo> headerInfo(const QByteArray& data, AT_MODE fileType);

// How many of a file's bytes the codec library is given: all of them, but a PNG ends before an
// ancillary chunk that claims more bytes than the file holds (its decoder would allocate and
// clear all that the chunk claims, gigabytes at times, before finding the file short). Such a
// chunk holds no pixels. An X window dump whose header claims more bytes (its rows, its
// colours, its header) than the file holds is given none: its reader allocates all the header
// claims, even to read the header alone, and such a file cannot give its picture anyway.
qsizetype codecLength(const QByteArray& data, AT_MODE fileType);

// The bytes of one page of a multi-page file as a file of its own, for the formats whose pages
// can be cut out (a GIF's frame with the file's screen and colours, a DCX's PCX page); empty
// when the format has no such page or cannot be cut.
QByteArray pageAsFile(const QByteArray& data, AT_MODE fileType, int page);

// ---------------------------------------------------------------------------------------------
// The kit's own readers

// PNG and TIFF are read by their own libraries (libpng, libtiff), a row, a strip or a tile at a
// time straight into the raster, at every size the kit accepts. Each page comes out as the codec
// library decodes it: the same depth, palette and pixels (16-bit samples rounded to 8 bits as it
// rounds them, transparency laid on white as it lays it), so that the road a file takes does not
// change the picture.
struct OwnPage {
    enum class Outcome {
        Read,   // the raster holds the page
        Failed, // the error is on the kit's list
        NotOwn, // a variant these readers leave to the codec library (a CMYK TIFF, say)
    };
    Outcome outcome = Outcome::NotOwn;
    QImage raster; // Format_Mono, Format_Indexed8 or Format_RGB888, with the file's resolution
    int bitsPerPixel = 0;
};

// Whether a file of this type is read by the kit's own readers.
bool ownReaderTakes(AT_MODE fileType);
// Reads page (1-based) of a PNG or a TIFF. A page that is damaged or cut short fails with the
// kit's error (the file named as where names it); a codec's warning is no failure.
OwnPage readOwnPage(const FileBytes& file, AT_MODE fileType, int page, const QString& where);

} // namespace qvgear
