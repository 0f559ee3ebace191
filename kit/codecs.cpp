// Reading and writing image files: format recognition, information records, page counts,
// loading by path and by file descriptor, and saving in the catalogue's save formats.
#include "kit/kitcore.h"

#include <Magick++.h>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QSet>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace qvgear {
namespace {

// ---------------------------------------------------------------------------------------------
// Recognising a file

struct Coder {
    const char* magick; // the codec library's name for the format
    AT_MODE fileType;
};

// Extensions of formats without a reliable signature, and of the names the catalogue uses.
const struct {
    const char* extension;
    Coder coder;
} byExtension[] = {
    {"bmp", {"BMP", IG_FORMAT_BMP}},    {"dib", {"BMP", IG_FORMAT_BMP}},
    {"rle", {"BMP", IG_FORMAT_BMP}},    {"jpg", {"JPEG", IG_FORMAT_JPEG}},
    {"jpeg", {"JPEG", IG_FORMAT_JPEG}}, {"gif", {"GIF", IG_FORMAT_GIF}},
    {"png", {"PNG", IG_FORMAT_PNG}},    {"tif", {"TIFF", IG_FORMAT_TIFF}},
    {"tiff", {"TIFF", IG_FORMAT_TIFF}}, {"pcx", {"PCX", IG_FORMAT_PCX}},
    {"dcx", {"DCX", IG_FORMAT_DCX}},    {"psd", {"PSD", IG_FORMAT_PSD}},
    {"ras", {"SUN", IG_FORMAT_RAS}},    {"sgi", {"SGI", IG_FORMAT_SGI}},
    {"tga", {"TGA", IG_FORMAT_TGA}},    {"pbm", {"PBM", IG_FORMAT_PBM}},
    {"pgm", {"PGM", IG_FORMAT_PGM}},    {"ppm", {"PPM", IG_FORMAT_PPM}},
    {"xbm", {"XBM", IG_FORMAT_XBM}},    {"xpm", {"XPM", IG_FORMAT_XPM}},
    {"xwd", {"XWD", IG_FORMAT_XWD}},    {"ico", {"ICO", IG_FORMAT_ICO}},
    {"wpg", {"WPG", IG_FORMAT_WPG}},    {"wmf", {"WMF", IG_FORMAT_WMF}},
    {"pct", {"PICT", IG_FORMAT_PICT}},  {"pcd", {"PCD", IG_FORMAT_PHOTOCD}},
    {"cal", {"CALS", IG_FORMAT_CALS}},  {"mac", {"MAC", IG_FORMAT_MACPAINT}},
    {"cut", {"CUT", IG_FORMAT_CUT}},    {"eps", {"EPS", IG_FORMAT_EPS}},
};

bool startsWith(const QByteArray& data, const char* prefix, int offset = 0) {
    const int n = int(qstrlen(prefix));
    return data.size() >= offset + n &&
           std::memcmp(data.constData() + offset, prefix, size_t(n)) == 0;
}

bool startsWithBytes(const QByteArray& data, std::initializer_list<uint8_t> bytes) {
    if (data.size() < int(bytes.size()))
        return false;
    int i = 0;
    for (uint8_t b : bytes)
        if (uint8_t(data[i++]) != b)
            return false;
    return true;
}

uint16_t le16(const QByteArray& d, int at) {
    return uint16_t(uint8_t(d[at]) | uint8_t(d[at + 1]) << 8);
}
uint32_t le32(const QByteArray& d, int at) {
    return uint32_t(le16(d, at)) | uint32_t(le16(d, at + 2)) << 16;
}
uint16_t be16(const QByteArray& d, int at) {
    return uint16_t(uint8_t(d[at]) << 8 | uint8_t(d[at + 1]));
}
uint32_t be32(const QByteArray& d, int at) {
    return uint32_t(be16(d, at)) << 16 | be16(d, at + 2);
}

// The format by the file's signature, else by its extension; magick is empty when unknown.
Coder recognize(const QByteArray& data, const QString& name) {
    if (startsWith(data, "BM"))
        return {"BMP", IG_FORMAT_BMP};
    if (startsWithBytes(data, {0xff, 0xd8, 0xff}))
        return {"JPEG", IG_FORMAT_JPEG};
    if (startsWith(data, "GIF8"))
        return {"GIF", IG_FORMAT_GIF};
    if (startsWithBytes(data, {0x89, 'P', 'N', 'G'}))
        return {"PNG", IG_FORMAT_PNG};
    if (startsWith(data, "II*") || startsWithBytes(data, {'M', 'M', 0, 42}))
        return {"TIFF", IG_FORMAT_TIFF};
    if (startsWithBytes(data, {0xb1, 0x68, 0xde, 0x3a}))
        return {"DCX", IG_FORMAT_DCX};
    if (data.size() > 3 && uint8_t(data[0]) == 0x0a && uint8_t(data[1]) <= 5 &&
        uint8_t(data[2]) == 1)
        return {"PCX", IG_FORMAT_PCX};
    if (startsWith(data, "8BPS"))
        return {"PSD", IG_FORMAT_PSD};
    if (startsWithBytes(data, {0x59, 0xa6, 0x6a, 0x95}))
        return {"SUN", IG_FORMAT_RAS};
    if (startsWithBytes(data, {0x01, 0xda}))
        return {"SGI", IG_FORMAT_SGI};
    if (data.size() > 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6') {
        const char k = data[1];
        if (k == '1' || k == '4')
            return {"PBM", IG_FORMAT_PBM};
        if (k == '2' || k == '5')
            return {"PGM", IG_FORMAT_PGM};
        return {"PPM", IG_FORMAT_PPM};
    }
    if (startsWith(data, "/* XPM */"))
        return {"XPM", IG_FORMAT_XPM};
    if (startsWith(data, "#define"))
        return {"XBM", IG_FORMAT_XBM};
    if (startsWithBytes(data, {0, 0, 1, 0}))
        return {"ICO", IG_FORMAT_ICO};
    if (startsWithBytes(data, {0xff, 'W', 'P', 'C'}))
        return {"WPG", IG_FORMAT_WPG};
    if (startsWithBytes(data, {0xd7, 0xcd, 0xc6, 0x9a}))
        return {"WMF", IG_FORMAT_WMF};
    if (data.size() >= 100 && be32(data, 0) >= 100 && be32(data, 0) < 4096 && be32(data, 4) == 7)
        return {"XWD", IG_FORMAT_XWD};
    if (startsWith(data, "PCD_IPI", 2048))
        return {"PCD", IG_FORMAT_PHOTOCD};
    if (startsWith(data, "%!PS") || startsWithBytes(data, {0xc5, 0xd0, 0xd3, 0xc6}))
        return {"EPS", IG_FORMAT_EPS};
    const QString ext = QFileInfo(name).suffix().toLower();
    for (const auto& e : byExtension)
        if (ext == QLatin1String(e.extension))
            return e.coder;
    return {"", IG_FORMAT_UNKNOWN};
}

// Compression tag of a TIFF file's first directory, as a kit compression code.
AT_MODE tiffCompression(const QByteArray& d) {
    if (d.size() < 8)
        return IG_COMPRESSION_NONE;
    const bool little = d[0] == 'I';
    auto u16 = [&](int at) { return little ? le16(d, at) : be16(d, at); };
    auto u32 = [&](int at) { return little ? le32(d, at) : be32(d, at); };
    const qint64 ifd = u32(4);
    if (ifd < 8 || ifd + 2 > d.size())
        return IG_COMPRESSION_NONE;
    const int count = u16(int(ifd));
    uint32_t compression = 1, t4Options = 0;
    for (int i = 0; i < count; ++i) {
        const qint64 at = ifd + 2 + 12 * i;
        if (at + 12 > d.size())
            break;
        const uint16_t tag = u16(int(at));
        const uint16_t type = u16(int(at + 2));
        const uint32_t value = type == 3 ? u16(int(at + 8)) : u32(int(at + 8));
        if (tag == 259)
            compression = value;
        else if (tag == 292)
            t4Options = value;
    }
    switch (compression) {
    case 2:
        return IG_COMPRESSION_HUFFMAN;
    case 3:
        return (t4Options & 1) ? IG_COMPRESSION_CCITT_G3_2D : IG_COMPRESSION_CCITT_G3;
    case 4:
        return IG_COMPRESSION_CCITT_G4;
    case 5:
        return IG_COMPRESSION_LZW;
    case 6:
    case 7:
        return IG_COMPRESSION_JPEG;
    case 8:
    case 32946:
        return IG_COMPRESSION_DEFLATE;
    case 32773:
        return IG_COMPRESSION_PACKED_BITS;
    default:
        return IG_COMPRESSION_NONE;
    }
}

// The compression a file was written with, read from its own header.
AT_MODE compressionOf(const QByteArray& d, AT_MODE fileType) {
    switch (fileType) {
    case IG_FORMAT_BMP:
        if (d.size() >= 34 && le32(d, 14) >= 40) {
            const uint32_t c = le32(d, 30);
            return c == 1 || c == 2 ? IG_COMPRESSION_RLE : IG_COMPRESSION_NONE;
        }
        return IG_COMPRESSION_NONE;
    case IG_FORMAT_TIFF:
        return tiffCompression(d);
    case IG_FORMAT_JPEG:
        return IG_COMPRESSION_JPEG;
    case IG_FORMAT_GIF:
        return IG_COMPRESSION_LZW;
    case IG_FORMAT_PNG:
        return IG_COMPRESSION_DEFLATE;
    case IG_FORMAT_PCX:
    case IG_FORMAT_DCX:
        return IG_COMPRESSION_RLE;
    case IG_FORMAT_RAS:
        return d.size() >= 24 && be32(d, 20) == 2 ? IG_COMPRESSION_RLE : IG_COMPRESSION_NONE;
    case IG_FORMAT_TGA:
        return d.size() >= 3 && uint8_t(d[2]) >= 9 ? IG_COMPRESSION_RLE : IG_COMPRESSION_NONE;
    case IG_FORMAT_SGI:
        return d.size() >= 3 && d[2] == 1 ? IG_COMPRESSION_RLE : IG_COMPRESSION_NONE;
    case IG_FORMAT_PBM:
    case IG_FORMAT_PGM:
    case IG_FORMAT_PPM:
        return d.size() >= 2 && d[1] >= '4' ? IG_COMPRESSION_PACKED_BITS : IG_COMPRESSION_NONE;
    case IG_FORMAT_CALS:
        return IG_COMPRESSION_CCITT_G4;
    default:
        return IG_COMPRESSION_NONE;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

struct FileBytes {
    QByteArray data;
    QString name;
};

bool jpegSize(const QByteArray& d, int& width, int& height);

// Reading a JPEG's header is enough to count its pages or describe it.
constexpr qint64 HeaderBytes = 64 * 1024;

// The bytes of a file. With headerEnough, a JPEG is read as far as its first bytes when they
// hold the frame header with room after it; any other file is read whole.
AT_ERRCOUNT readPath(const char* path, FileBytes& out, const char* where,
                     bool headerEnough = false) {
    if (!path || !*path)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: no path").arg(where));
    out.name = nativePath(path);
    QFile file(out.name);
    if (!file.open(QIODevice::ReadOnly))
        return fail(IGE_FILE_NOT_FOUND, QStringLiteral("%1: cannot open %2").arg(where, out.name));
    int width = 0, height = 0;
    if (headerEnough) {
        out.data = file.read(HeaderBytes);
        const bool frameRead = recognize(out.data, out.name).fileType == IG_FORMAT_JPEG &&
                               out.data.size() > 16 &&
                               jpegSize(out.data.chopped(16), width, height);
        if (!frameRead && !file.atEnd())
            out.data += file.readAll();
    } else {
        out.data = file.readAll();
    }
    if (file.error() != QFileDevice::NoError)
        return fail(IGE_FILE_CANT_BE_READ,
                    QStringLiteral("%1: cannot read %2").arg(where, out.name));
    return 0;
}

AT_ERRCOUNT readDescriptor(int fd, int32_t offset, FileBytes& out, const char* where) {
    if (fd < 0 || offset < 0)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: no file").arg(where));
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    out.name = QFileInfo(QString::fromLocal8Bit(link)).symLinkTarget();
    QByteArray data;
    char buffer[65536];
    off_t at = offset;
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(IGE_FILE_CANT_BE_READ,
                        QStringLiteral("%1: cannot read the file").arg(where));
        }
        if (n == 0)
            break;
        data.append(buffer, n);
        at += n;
    }
    out.data = std::move(data);
    return 0;
}

// A copy of the bytes for the codec library, which keeps its own.
struct BlobView {
    Magick::Blob blob;
    explicit BlobView(const QByteArray& data) {
        blob.update(data.constData(), size_t(data.size()));
    }
};

// Width and height from a JPEG's frame header, without decoding; false when there is none.
bool jpegSize(const QByteArray& d, int& width, int& height) {
    int at = 2;
    while (at + 9 < d.size()) {
        if (uint8_t(d[at]) != 0xff)
            return false;
        const uint8_t marker = uint8_t(d[at + 1]);
        if (marker == 0xff) {
            ++at;
            continue;
        }
        const int length = be16(d, at + 2);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) {
            height = be16(d, at + 5);
            width = be16(d, at + 7);
            return width > 0 && height > 0;
        }
        at += 2 + length;
    }
    return false;
}

// Number of pages, or -1 with the error recorded.
int countPages(const FileBytes& file, const Coder& coder, const char* where) {
    if (!*coder.magick) {
        fail(IGE_CANT_DECODE, QStringLiteral("%1: unknown format of %2").arg(where, file.name));
        return -1;
    }
    int width = 0, height = 0;
    // A Photoshop file's layers and a Photo CD's resolutions are not pages.
    const bool onePage = coder.fileType == IG_FORMAT_PSD || coder.fileType == IG_FORMAT_PHOTOCD;
    if (coder.fileType == IG_FORMAT_JPEG) {
        if (jpegSize(file.data, width, height))
            return 1;
        fail(IGE_CANT_DECODE, QStringLiteral("%1: no JPEG frame in %2").arg(where, file.name));
        return -1;
    }
    MagickCore::ImageInfo* info = MagickCore::CloneImageInfo(nullptr);
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    info->ping = MagickCore::MagickTrue;
    std::snprintf(info->magick, sizeof info->magick, "%s", coder.magick);
    MagickCore::Image* list =
        MagickCore::PingBlob(info, file.data.constData(), size_t(file.data.size()), exception);
    const bool failed = !list || exception->severity >= MagickCore::ErrorException;
    const int pages = list ? int(MagickCore::GetImageListLength(list)) : 0;
    if (list)
        MagickCore::DestroyImageList(list);
    MagickCore::DestroyExceptionInfo(exception);
    MagickCore::DestroyImageInfo(info);
    if (failed || pages < 1) {
        fail(IGE_CANT_DECODE, QStringLiteral("%1: cannot decode %2").arg(where, file.name));
        return -1;
    }
    return onePage ? 1 : pages;
}

// The largest frame a file's header claims, read before any decode.
struct ClaimedSize {
    qint64 width = 0;
    qint64 height = 0;
    void take(qint64 w, qint64 h) {
        // Sides past any bound are clamped so that their product cannot overflow.
        w = std::clamp<qint64>(w, 0, qint64(1) << 31);
        h = std::clamp<qint64>(h, 0, qint64(1) << 31);
        if (w * h > width * height || (width == 0 && height == 0)) {
            width = w;
            height = h;
        }
    }
};

// Every frame of a GIF: its logical screen and each image descriptor.
bool gifSize(const QByteArray& d, ClaimedSize& size) {
    if (d.size() < 13)
        return false;
    size.take(le16(d, 6), le16(d, 8));
    auto skipSubBlocks = [&](qint64 at) {
        while (at < d.size() && uint8_t(d[at]) != 0)
            at += 1 + uint8_t(d[at]);
        return at + 1;
    };
    const uint8_t screenFlags = uint8_t(d[10]);
    qint64 at = 13 + ((screenFlags & 0x80) ? 3 << ((screenFlags & 7) + 1) : 0);
    while (at < d.size()) {
        const uint8_t block = uint8_t(d[at]);
        if (block == 0x21) { // an extension: its label, then its sub-blocks
            at = skipSubBlocks(at + 2);
        } else if (block == 0x2c && at + 10 <= d.size()) {
            size.take(le16(d, int(at + 5)), le16(d, int(at + 7)));
            const uint8_t flags = uint8_t(d[at + 9]);
            at += 10 + ((flags & 0x80) ? 3 << ((flags & 7) + 1) : 0);
            at = skipSubBlocks(at + 1); // past the code size and the image data
        } else {
            break;
        }
    }
    return true;
}

// More directories than a scanned document has pages; the walk stops there.
constexpr int MaxTiffDirectories = 4096;

// Every directory of a TIFF: its ImageWidth and ImageLength.
bool tiffSize(const QByteArray& d, ClaimedSize& size) {
    if (d.size() < 8)
        return false;
    const bool little = d[0] == 'I';
    auto u16 = [&](qint64 at) { return little ? le16(d, int(at)) : be16(d, int(at)); };
    auto u32 = [&](qint64 at) { return little ? le32(d, int(at)) : be32(d, int(at)); };
    qint64 ifd = u32(4);
    // A chain that loops back ends at a directory already seen.
    QSet<qint64> seen;
    while (ifd >= 8 && ifd + 2 <= d.size() && seen.size() < MaxTiffDirectories &&
           !seen.contains(ifd)) {
        seen.insert(ifd);
        const int count = u16(ifd);
        qint64 width = 0, height = 0;
        for (int i = 0; i < count; ++i) {
            const qint64 at = ifd + 2 + 12 * qint64(i);
            if (at + 12 > d.size())
                break;
            const uint16_t tag = u16(at);
            const qint64 value = u16(at + 2) == 3 ? u16(at + 8) : u32(at + 8);
            if (tag == 256)
                width = value;
            else if (tag == 257)
                height = value;
        }
        size.take(width, height);
        const qint64 next = ifd + 2 + 12 * qint64(count);
        if (next + 4 > d.size())
            break;
        ifd = u32(next);
    }
    return true;
}

// The size the kit reads from the header itself for the common formats; other formats are
// pinged, which reads their headers through the codec library without decoding pixels.
// False when the header cannot be read: the decode then fails on its own.
bool claimedSize(const FileBytes& file, const Coder& coder, ClaimedSize& size) {
    const QByteArray& d = file.data;
    switch (coder.fileType) {
    case IG_FORMAT_JPEG: {
        int width = 0, height = 0;
        if (!jpegSize(d, width, height))
            return false;
        size.take(width, height);
        return true;
    }
    case IG_FORMAT_PNG:
        if (d.size() < 24 || !startsWith(d, "IHDR", 12))
            return false;
        size.take(be32(d, 16), be32(d, 20));
        return true;
    case IG_FORMAT_GIF:
        return gifSize(d, size);
    case IG_FORMAT_BMP: {
        // A header size of no known version means a file that is no bitmap at all.
        const uint32_t version = d.size() >= 18 ? le32(d, 14) : 0;
        if (d.size() >= 26 && version >= 40 && version <= 124) {
            // A negative height marks rows stored top-down.
            size.take(std::abs(qint64(int32_t(le32(d, 18)))),
                      std::abs(qint64(int32_t(le32(d, 22)))));
            return true;
        }
        if (d.size() >= 22 && version == 12) {
            size.take(le16(d, 18), le16(d, 20));
            return true;
        }
        return false;
    }
    case IG_FORMAT_TIFF:
        return tiffSize(d, size);
    default:
        break;
    }
    MagickCore::ImageInfo* info = MagickCore::CloneImageInfo(nullptr);
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    info->ping = MagickCore::MagickTrue;
    std::snprintf(info->magick, sizeof info->magick, "%s", coder.magick);
    MagickCore::Image* list =
        MagickCore::PingBlob(info, d.constData(), size_t(d.size()), exception);
    for (const MagickCore::Image* frame = list; frame; frame = frame->next)
        size.take(qint64(frame->columns), qint64(frame->rows));
    if (list)
        MagickCore::DestroyImageList(list);
    MagickCore::DestroyExceptionInfo(exception);
    MagickCore::DestroyImageInfo(info);
    return list != nullptr;
}

// Decodes one page (1-based); a size hint asks a JPEG decoder for a reduced scale.
void decodePage(const FileBytes& file, const Coder& coder, int page, Magick::Image& out,
                const Magick::Geometry* sizeHint = nullptr) {
    initializeCodecs();
    BlobView view(file.data);
    if (page > 1) {
        std::vector<Magick::Image> pages;
        Magick::readImages(&pages, view.blob);
        if (size_t(page) > pages.size())
            throw std::runtime_error("no such page");
        out = pages[size_t(page - 1)];
    } else {
        out.quiet(true);
        out.magick(coder.magick);
        if (sizeHint) // the decoder picks the smallest scale that still covers this size
            out.defineValue("jpeg", "size", std::string(*sizeHint));
        out.read(view.blob);
    }
    if (!out.isValid() || out.columns() == 0 || out.rows() == 0)
        throw std::runtime_error("no image decoded");
}

// A JPEG larger than this on its long side is first decoded at a reduced scale.
constexpr int ReducedDecodeMinimum = 512;

int reducedScale(int width, int height) {
    const int longSide = std::max(width, height);
    for (int denom : {8, 4, 2})
        if (longSide / denom >= 256)
            return denom;
    return 1;
}

AT_ERRCOUNT loadBytes(FileBytes file, int page, HIGEAR* image, const char* where) {
    if (!image)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: no image pointer").arg(where));
    *image = 0;
    if (page < 1)
        return fail(IGE_PAGE_NOT_PRESENT, QStringLiteral("%1: page %2").arg(where).arg(page));
    initializeCodecs();
    const Coder coder = recognize(file.data, file.name);
    if (!*coder.magick)
        return fail(IGE_CANT_DECODE,
                    QStringLiteral("%1: unknown format of %2").arg(where, file.name));
    // A Photo CD's pages choose among its resolutions: each gives the image.
    if (coder.fileType == IG_FORMAT_PHOTOCD && page <= 6)
        page = 1;
    if (page > 1) {
        const int pages = countPages(file, coder, where);
        if (pages < 0)
            return 1;
        if (page > pages)
            return fail(IGE_PAGE_NOT_PRESENT,
                        QStringLiteral("%1: %2 has no page %3").arg(where, file.name).arg(page));
    }
    ClaimedSize claimed;
    const bool headerRead = claimedSize(file, coder, claimed);
    if (headerRead && !IG_pixels_allowed(claimed.width, claimed.height))
        return failTooLarge(QString::fromLatin1(where), claimed.width, claimed.height);
    auto result = std::make_unique<KitImage>();
    // A JPEG's header size, read above, also chooses a reduced decode.
    const int fullWidth = int(claimed.width), fullHeight = int(claimed.height);
    const bool reduced = coder.fileType == IG_FORMAT_JPEG && headerRead &&
                         std::max(fullWidth, fullHeight) >= ReducedDecodeMinimum;
    const int denom = reduced ? reducedScale(fullWidth, fullHeight) : 1;
    // Without a size from the header the decode runs alone.
    const PixelClaim claim(headerRead ? claimed.width * claimed.height / (qint64(denom) * denom)
                                      : IG_MAX_PIXELS);
    try {
        Magick::Image decoded;
        if (reduced) {
            const Magick::Geometry hint(size_t((fullWidth + denom - 1) / denom),
                                        size_t((fullHeight + denom - 1) / denom));
            decodePage(file, coder, 1, decoded, &hint);
        } else {
            decodePage(file, coder, page, decoded);
        }
        result->raster = rasterFromMagick(decoded, result->bitsPerPixel);
    } catch (const Magick::Exception& e) {
        return fail(IGE_CANT_DECODE, QStringLiteral("%1: cannot decode %2: %3")
                                         .arg(where, file.name, QString::fromLocal8Bit(e.what())));
    } catch (const std::runtime_error& e) {
        return fail(IGE_CANT_DECODE, QStringLiteral("%1: cannot decode %2").arg(where, file.name));
    }
    result->fileType = coder.fileType;
    result->compression = compressionOf(file.data, coder.fileType);
    if (reduced && (result->raster.width() < fullWidth || result->raster.height() < fullHeight)) {
        result->fullWidth = fullWidth;
        result->fullHeight = fullHeight;
        result->pendingJpeg = std::make_shared<const QByteArray>(std::move(file.data));
    }
    result->deviceRect = {0, 0, result->width(), result->height()};
    *image = addImage(std::move(result));
    return 0;
}

} // namespace

namespace {

// The full decode of a JPEG through Qt's reader, which writes straight into the raster's own
// format; a null image when it cannot. Its depth follows the reduced decode's.
QImage decodeJpegDirect(const QByteArray& bytes, int bitsPerPixel) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    QImage decoded;
    if (!reader.read(&decoded))
        return QImage();
    if (bitsPerPixel == 8 && decoded.format() == QImage::Format_Grayscale8)
        return decoded.convertToFormat(QImage::Format_Indexed8, grayTable());
    if (bitsPerPixel == 24 && decoded.format() != QImage::Format_Grayscale8)
        return decoded.convertToFormat(QImage::Format_RGB888);
    return QImage();
}

} // namespace

AT_INT realize(KitImage& image) {
    if (!image.pendingJpeg)
        return 0;
    const PixelClaim claim(qint64(image.fullWidth) * image.fullHeight);
    QImage raster = decodeJpegDirect(*image.pendingJpeg, image.bitsPerPixel);
    int depth = image.bitsPerPixel;
    if (raster.isNull()) {
        FileBytes file{*image.pendingJpeg, QString()};
        try {
            Magick::Image decoded;
            decodePage(file, {"JPEG", IG_FORMAT_JPEG}, 1, decoded);
            raster = rasterFromMagick(decoded, depth);
        } catch (const Magick::Exception&) {
            return IGE_CANT_DECODE;
        } catch (const std::runtime_error&) {
            return IGE_CANT_DECODE;
        }
    }
    if (raster.width() != image.fullWidth || raster.height() != image.fullHeight)
        return IGE_CANT_DECODE;
    raster.setDotsPerMeterX(image.raster.dotsPerMeterX());
    raster.setDotsPerMeterY(image.raster.dotsPerMeterY());
    image.raster = std::move(raster);
    image.bitsPerPixel = depth;
    image.pendingJpeg.reset();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

enum DepthSet : unsigned { D1 = 1, D4 = 2, D8 = 4, D24 = 8, DAll = 15 };

struct SaveRow {
    AT_MODE fileType;
    AT_MODE compression;
    const char* magick;         // null: the codec library cannot write it
    unsigned depths;            // depths the format can hold
    bool grayOnlyAt8;           // an 8-bit image must have a grey palette
    unsigned compressionDepths; // depths the compression works at (DAll: any the format holds)
    Magick::CompressionType codecCompression;
};

// Every save row of the catalogue's format table, with what the kit can write.
const SaveRow saveRows[] = {
    {IG_FORMAT_BMP, IG_COMPRESSION_NONE, "BMP3", DAll, false, DAll, Magick::NoCompression},
    {IG_FORMAT_BMP, IG_COMPRESSION_RLE, "BMP3", DAll, false, D8, Magick::RLECompression},
    {IG_FORMAT_BROOKTROUT, IG_COMPRESSION_CCITT_G3, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_BROOKTROUT, IG_COMPRESSION_CCITT_G3_2D, nullptr, D1, false, D1,
     Magick::NoCompression},
    {IG_FORMAT_BROOKTROUT, IG_COMPRESSION_CCITT_G4, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_CALS, IG_COMPRESSION_NONE, "CALS", D1, false, D1, Magick::Group4Compression},
    {IG_FORMAT_CLP, IG_COMPRESSION_NONE, nullptr, DAll, false, DAll, Magick::NoCompression},
    {IG_FORMAT_DCX, IG_COMPRESSION_RLE, "DCX", D1 | D8 | D24, false, DAll, Magick::RLECompression},
    {IG_FORMAT_EPS, IG_COMPRESSION_NONE, "EPS", DAll, false, DAll, Magick::NoCompression},
    {IG_FORMAT_FPX, IG_COMPRESSION_NO_CHANGE, nullptr, D8 | D24, false, DAll,
     Magick::NoCompression},
    {IG_FORMAT_FPX, IG_COMPRESSION_NONE, nullptr, D8 | D24, false, DAll, Magick::NoCompression},
    {IG_FORMAT_FPX, IG_COMPRESSION_JPEG, nullptr, D8 | D24, false, DAll, Magick::NoCompression},
    {IG_FORMAT_FPX, IG_COMPRESSION_SINGLE_COLOUR, nullptr, D8 | D24, false, DAll,
     Magick::NoCompression},
    {IG_FORMAT_GIF, IG_COMPRESSION_LZW, "GIF", D1 | D4 | D8, false, DAll, Magick::LZWCompression},
    {IG_FORMAT_IOCA, IG_COMPRESSION_CCITT_G3, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_IOCA, IG_COMPRESSION_CCITT_G4, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_IFF, IG_COMPRESSION_NONE, nullptr, DAll, false, DAll, Magick::NoCompression},
    {IG_FORMAT_IMNET, IG_COMPRESSION_NONE, nullptr, D1, false, DAll, Magick::NoCompression},
    {IG_FORMAT_JPEG, IG_COMPRESSION_JPEG, "JPEG", D8 | D24, true, DAll, Magick::JPEGCompression},
    {IG_FORMAT_MODCA, IG_COMPRESSION_CCITT_G3, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_MODCA, IG_COMPRESSION_CCITT_G4, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_NCR, IG_COMPRESSION_NONE, nullptr, D1, false, DAll, Magick::NoCompression},
    {IG_FORMAT_NCR, IG_COMPRESSION_CCITT_G4, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_PBM, IG_COMPRESSION_NONE, "PBM", D1, false, DAll, Magick::NoCompression},
    {IG_FORMAT_PBM, IG_COMPRESSION_PACKED_BITS, "PBM", D1, false, DAll,
     Magick::UndefinedCompression},
    {IG_FORMAT_PICT, IG_COMPRESSION_JPEG, "PICT", D24, false, DAll, Magick::NoCompression},
    {IG_FORMAT_PCX, IG_COMPRESSION_RLE, "PCX", D1 | D8 | D24, false, DAll, Magick::RLECompression},
    {IG_FORMAT_PNG, IG_COMPRESSION_NONE, "PNG", DAll, false, DAll, Magick::ZipCompression},
    {IG_FORMAT_PSD, IG_COMPRESSION_NONE, "PSD", D8 | D24, true, DAll, Magick::NoCompression},
    {IG_FORMAT_RAS, IG_COMPRESSION_RLE, "SUN", D1 | D8 | D24, false, DAll, Magick::RLECompression},
    {IG_FORMAT_SGI, IG_COMPRESSION_NONE, "SGI", D8 | D24, true, DAll, Magick::NoCompression},
    {IG_FORMAT_TGA, IG_COMPRESSION_NONE, "TGA", D8 | D24, false, DAll, Magick::NoCompression},
    {IG_FORMAT_TIFF, IG_COMPRESSION_NONE, "TIFF", DAll, false, DAll, Magick::NoCompression},
    {IG_FORMAT_TIFF, IG_COMPRESSION_PACKED_BITS, "TIFF", DAll, false, DAll, Magick::RLECompression},
    {IG_FORMAT_TIFF, IG_COMPRESSION_HUFFMAN, nullptr, DAll, false, D1, Magick::NoCompression},
    {IG_FORMAT_TIFF, IG_COMPRESSION_CCITT_G3, "TIFF", DAll, false, D1, Magick::FaxCompression},
    {IG_FORMAT_TIFF, IG_COMPRESSION_CCITT_G3_2D, nullptr, DAll, false, D1, Magick::NoCompression},
    {IG_FORMAT_TIFF, IG_COMPRESSION_CCITT_G4, "TIFF", DAll, false, D1, Magick::Group4Compression},
    {IG_FORMAT_TIFF, IG_COMPRESSION_JPEG, "TIFF", DAll, false, D8 | D24, Magick::JPEGCompression},
    {IG_FORMAT_TIFF, IG_COMPRESSION_LZW, "TIFF", DAll, false, DAll, Magick::LZWCompression},
    {IG_FORMAT_WMF, IG_COMPRESSION_NONE, nullptr, DAll, false, DAll, Magick::NoCompression},
    {IG_FORMAT_XBM, IG_COMPRESSION_NONE, "XBM", D1, false, DAll, Magick::NoCompression},
    {IG_FORMAT_XPM, IG_COMPRESSION_NONE, "XPM", D1 | D4 | D8, false, DAll, Magick::NoCompression},
    {IG_FORMAT_XWD, IG_COMPRESSION_NONE, "XWD", DAll, false, DAll, Magick::NoCompression},
};

// Formats whose save format is the file type alone: their one compression is implied.
bool compressionImplied(AT_MODE fileType) {
    switch (fileType) {
    case IG_FORMAT_DCX:
    case IG_FORMAT_GIF:
    case IG_FORMAT_JPEG:
    case IG_FORMAT_PICT:
    case IG_FORMAT_PCX:
    case IG_FORMAT_RAS:
        return true;
    default:
        return false;
    }
}

unsigned depthBit(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return D1;
    case 4:
        return D4;
    case 8:
        return D8;
    default:
        return D24;
    }
}

// The row for a save format, or the error code that refuses it.
const SaveRow* findRow(AT_MODE saveFormat, AT_INT& refusal) {
    const AT_MODE fileType = saveFormat & 0xffff;
    const AT_MODE compression = (saveFormat >> 16) & 0xffff;
    const SaveRow* ofType = nullptr;
    for (const auto& row : saveRows) {
        if (row.fileType != fileType)
            continue;
        if (!ofType)
            ofType = &row;
        if (row.compression == compression)
            return &row;
    }
    if (ofType && compressionImplied(fileType) && compression == IG_COMPRESSION_NONE)
        return ofType;
    refusal = ofType ? IGE_COMPRESSION_NOT_IN_FORMAT : IGE_FORMAT_NOT_WRITABLE;
    return nullptr;
}

// Whether the image suits the row; 0 or the refusing error code.
AT_INT suitability(const SaveRow& row, const KitImage& image) {
    if (!row.magick)
        return IGE_FORMAT_NOT_WRITABLE;
    const unsigned depth = depthBit(image.bitsPerPixel);
    const bool jpegCompression = row.codecCompression == Magick::JPEGCompression;
    if (!(row.depths & depth))
        return IGE_BIT_DEPTH_NOT_SUPPORTED;
    if (jpegCompression && (!(row.compressionDepths & depth) && row.fileType != IG_FORMAT_JPEG))
        return IGE_JPEG_NEEDS_GRAY_OR_TRUE_COLOUR;
    if (!(row.compressionDepths & depth))
        return IGE_COMPRESSION_NEEDS_OTHER_DEPTH;
    if ((row.grayOnlyAt8 || jpegCompression) && depth == D8 && !paletteIsGray(image.raster))
        return jpegCompression ? IGE_JPEG_NEEDS_GRAY_OR_TRUE_COLOUR : IGE_BIT_DEPTH_NOT_SUPPORTED;
    return 0;
}

static_assert(MAGICKCORE_QUANTUM_DEPTH == 16, "the kit is built for 16-bit quanta");
MagickCore::Quantum quantumOf(int byte) {
    return MagickCore::Quantum(byte * 257);
}

// The raster as an image of the codec library. Palette rasters become palette images with
// the raster's own entries and indexes, padded to the full 2, 16 or 256 entries so that writers
// choose the raster's depth; grey 8-bit rasters become grey images for the formats that store
// grey rather than palettes.
Magick::Image magickFromRaster(const KitImage& image, bool grayAsGray) {
    const QImage& raster = image.raster;
    const int w = raster.width(), h = raster.height();
    Magick::Image out;
    const bool palette =
        raster.format() == QImage::Format_Mono || raster.format() == QImage::Format_Indexed8;
    if (!palette || (grayAsGray && paletteIsGray(raster))) {
        const QImage rgb = raster.convertToFormat(QImage::Format_RGB888);
        QByteArray packed(qsizetype(w) * h * 3, Qt::Uninitialized);
        for (int y = 0; y < h; ++y)
            std::memcpy(packed.data() + qsizetype(y) * w * 3, rgb.constScanLine(y), size_t(w) * 3);
        out = Magick::Image(size_t(w), size_t(h), "RGB", Magick::CharPixel, packed.constData());
        out.type(palette ? Magick::GrayscaleType : Magick::TrueColorType);
    } else {
        out = Magick::Image(Magick::Geometry(size_t(w), size_t(h)), Magick::Color("black"));
        out.modifyImage();
        MagickCore::Image* core = out.image();
        QVector<QRgb> table = raster.colorTable();
        const int entries = image.bitsPerPixel == 1 ? 2 : image.bitsPerPixel == 4 ? 16 : 256;
        while (table.size() < entries)
            table.push_back(qRgb(0, 0, 0));
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        MagickCore::AcquireImageColormap(core, size_t(table.size()));
        for (int i = 0; i < table.size(); ++i) {
            core->colormap[i].red = quantumOf(qRed(table[i]));
            core->colormap[i].green = quantumOf(qGreen(table[i]));
            core->colormap[i].blue = quantumOf(qBlue(table[i]));
            core->colormap[i].opacity = 0; // opaque
        }
        const bool mono = raster.format() == QImage::Format_Mono;
        for (int y = 0; y < h; ++y) {
            MagickCore::PixelPacket* pixels =
                MagickCore::GetAuthenticPixels(core, 0, y, size_t(w), 1, exception);
            MagickCore::IndexPacket* indexes = MagickCore::GetAuthenticIndexQueue(core);
            if (!pixels || !indexes)
                break;
            const uchar* src = raster.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                const int index = mono ? (src[x >> 3] >> (7 - (x & 7))) & 1 : src[x];
                indexes[x] = MagickCore::IndexPacket(index);
                pixels[x] = core->colormap[index];
            }
            MagickCore::SyncAuthenticPixels(core, exception);
        }
        MagickCore::DestroyExceptionInfo(exception);
        core->storage_class = MagickCore::PseudoClass;
        out.depth(8);
    }
    if (raster.dotsPerMeterX() > 0) {
        out.resolutionUnits(Magick::PixelsPerInchResolution);
        out.density(Magick::Geometry(size_t(std::lround(raster.dotsPerMeterX() * 0.0254)),
                                     size_t(std::lround(raster.dotsPerMeterY() * 0.0254))));
    }
    return out;
}

// Settings that make a writer keep the raster's depth.
void applyWriterSettings(const SaveRow& row, const KitImage& image, Magick::Image& out) {
    const bool palette =
        image.bitsPerPixel <= 8 && !(row.grayOnlyAt8 && paletteIsGray(image.raster));
    if (row.fileType == IG_FORMAT_PNG)
        out.magick(palette ? "PNG8" : "PNG24");
    if (row.fileType == IG_FORMAT_TIFF && image.bitsPerPixel == 1 && paletteIsGray(image.raster)) {
        out.type(Magick::BilevelType);
        out.depth(1);
    }
}

} // namespace

AT_ERRCOUNT savePages(const std::vector<KitImage*>& pages, const char* path, AT_MODE saveFormat,
                      const char* where) {
    if (pages.empty())
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: no pages").arg(where));
    AT_INT refusal = 0;
    const SaveRow* row = findRow(saveFormat, refusal);
    if (!row)
        return fail(refusal, QStringLiteral("%1: save format %2").arg(where).arg(saveFormat));
    const bool multiPage = row->fileType == IG_FORMAT_TIFF || row->fileType == IG_FORMAT_DCX;
    if (pages.size() > 1 && !multiPage)
        return fail(IGE_FORMAT_NOT_WRITABLE,
                    QStringLiteral("%1: save format %2 holds one page").arg(where).arg(saveFormat));
    for (KitImage* image : pages) {
        if (AT_INT code = realize(*image))
            return fail(code, QStringLiteral("%1: the image cannot be decoded").arg(where));
        if (AT_INT code = suitability(*row, *image))
            return fail(code, QStringLiteral("%1: the image (%2 bits per pixel) does not "
                                             "suit save format %3")
                                  .arg(where)
                                  .arg(image->bitsPerPixel)
                                  .arg(saveFormat));
    }
    initializeCodecs();
    Magick::Blob encoded;
    try {
        std::vector<Magick::Image> list;
        for (KitImage* image : pages) {
            Magick::Image out = magickFromRaster(
                *image, row->grayOnlyAt8 || row->codecCompression == Magick::JPEGCompression);
            out.magick(row->magick);
            if (row->codecCompression != Magick::UndefinedCompression)
                out.compressType(row->codecCompression);
            applyWriterSettings(*row, *image, out);
            if (row->fileType == IG_FORMAT_JPEG || row->codecCompression == Magick::JPEGCompression)
                out.quality(90);
            list.push_back(std::move(out));
        }
        if (list.size() == 1)
            list.front().write(&encoded);
        else
            Magick::writeImages(list.begin(), list.end(), &encoded, true);
    } catch (const Magick::Exception& e) {
        return fail(IGE_FORMAT_NOT_WRITABLE,
                    QStringLiteral("%1: %2").arg(where, QString::fromLocal8Bit(e.what())));
    }
    if (encoded.length() == 0)
        return fail(IGE_FORMAT_NOT_WRITABLE, QStringLiteral("%1: nothing encoded").arg(where));
    // The target is replaced only once the new file is complete.
    QSaveFile target(nativePath(path));
    if (!target.open(QIODevice::WriteOnly) ||
        target.write(static_cast<const char*>(encoded.data()), qint64(encoded.length())) !=
            qint64(encoded.length()) ||
        !target.commit())
        return fail(IGE_FILE_CANT_BE_WRITTEN,
                    QStringLiteral("%1: cannot write %2").arg(where, QString::fromLocal8Bit(path)));
    return 0;
}

} // namespace qvgear

using namespace qvgear;

extern "C" {

AT_ERRCOUNT IG_load_file(const char* path, HIGEAR* image){QVGEAR_GUARD({
    FileBytes file;
    if (image)
        *image = 0;
    if (AT_ERRCOUNT n = readPath(path, file, "IG_load_file"))
        return n;
    return loadBytes(std::move(file), 1, image, "IG_load_file");
})}

AT_ERRCOUNT IG_load_FD(AT_INT fd, int32_t offset, uint32_t page, uint32_t tile,
                       HIGEAR* image){QVGEAR_GUARD({
    FileBytes file;
    if (image)
        *image = 0;
    if (AT_ERRCOUNT n = readDescriptor(fd, offset, file, "IG_load_FD"))
        return n;
    return loadBytes(std::move(file), int(std::min<uint32_t>(page, 1u << 30)), image, "IG_load_FD");
})}

AT_ERRCOUNT IG_page_count_get(const char* path, AT_INT* pageCount){QVGEAR_GUARD({
    if (!pageCount)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_page_count_get: no count pointer"));
    *pageCount = 0;
    FileBytes file;
    if (AT_ERRCOUNT n = readPath(path, file, "IG_page_count_get", true))
        return n;
    initializeCodecs();
    const int pages = countPages(file, recognize(file.data, file.name), "IG_page_count_get");
    if (pages < 0)
        return 1;
    *pageCount = pages;
    return 0;
})}

AT_ERRCOUNT IG_info_get(const char* path, AT_MODE* fileType, AT_MODE* compression,
                        AT_INFO_RECORD* record){QVGEAR_GUARD({
    FileBytes file;
    if (AT_ERRCOUNT n = readPath(path, file, "IG_info_get", true))
        return n;
    initializeCodecs();
    const Coder coder = recognize(file.data, file.name);
    if (!*coder.magick)
        return fail(IGE_CANT_DECODE,
                    QStringLiteral("IG_info_get: unknown format of %1").arg(file.name));
    int width = 0, height = 0, depth = 24, colours = 0;
    double xDpi = 0, yDpi = 0;
    if (coder.fileType == IG_FORMAT_JPEG && jpegSize(file.data, width, height)) {
        // The component count follows the frame size: one component is greyscale.
        int at = 2;
        while (at + 10 < file.data.size()) {
            const uint8_t marker = uint8_t(file.data[at + 1]);
            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                marker != 0xcc) {
                depth = uint8_t(file.data[at + 9]) == 1 ? 8 : 24;
                break;
            }
            at += 2 + be16(file.data, at + 2);
        }
        colours = depth == 8 ? 256 : 0;
    } else {
        try {
            Magick::Image pinged;
            pinged.quiet(true);
            pinged.magick(coder.magick);
            BlobView view(file.data);
            pinged.ping(view.blob);
            width = int(pinged.columns());
            height = int(pinged.rows());
            depth = depthOfMagick(pinged);
            colours = depth <= 8 ? int(pinged.constImage()->colors) : 0;
            if (colours <= 0 || colours > 256)
                colours = 1 << std::min(depth, 8);
            const Magick::Geometry density = pinged.density();
            const double scale =
                pinged.resolutionUnits() == Magick::PixelsPerCentimeterResolution ? 2.54 : 1.0;
            xDpi = density.width() * scale;
            yDpi = (density.height() ? density.height() : density.width()) * scale;
        } catch (const Magick::Exception& e) {
            return fail(IGE_CANT_DECODE,
                        QStringLiteral("IG_info_get: cannot decode %1").arg(file.name));
        }
        if (width <= 0 || height <= 0)
            return fail(IGE_CANT_DECODE,
                        QStringLiteral("IG_info_get: cannot decode %1").arg(file.name));
    }
    const AT_MODE comp = compressionOf(file.data, coder.fileType);
    if (fileType)
        *fileType = coder.fileType;
    if (compression)
        *compression = comp;
    if (record)
        *record = describe(width, height, depth, comp, colours, xDpi, yDpi);
    return 0;
})}

AT_ERRCOUNT IG_save_file(HIGEAR handle, const char* path, AT_MODE saveFormat) {
    QVGEAR_GUARD({
        KitImage* image = findImage(handle);
        if (!image)
            return fail(IGE_INVALID_IMAGE, QStringLiteral("IG_save_file: no such image"));
        if (!path || !*path)
            return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_save_file: no path"));
        return savePages({image}, path, saveFormat, "IG_save_file");
    })
}

} // extern "C"
