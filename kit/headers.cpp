// What files say of themselves in their headers: the format, the compression, the pages and
// the size of each, the image information, and single pages cut out of multi-page files.
// Nothing here decodes a pixel, and every walk over a file is bounded by the file's length.
#include "kit/reading.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <functional>

namespace qvgear {

namespace {

// ---------------------------------------------------------------------------------------------
// Bytes: every read is checked against the data's end and gives 0 beyond it.

bool has(const QByteArray& d, qsizetype at, qsizetype n) {
    return at >= 0 && n >= 0 && at <= d.size() - n;
}
uint8_t u8(const QByteArray& d, qsizetype at) {
    return has(d, at, 1) ? uint8_t(d[at]) : 0;
}
uint16_t le16(const QByteArray& d, qsizetype at) {
    return has(d, at, 2) ? uint16_t(u8(d, at) | u8(d, at + 1) << 8) : 0;
}
uint32_t le32(const QByteArray& d, qsizetype at) {
    return has(d, at, 4) ? uint32_t(le16(d, at)) | uint32_t(le16(d, at + 2)) << 16 : 0;
}
uint16_t be16(const QByteArray& d, qsizetype at) {
    return has(d, at, 2) ? uint16_t(u8(d, at) << 8 | u8(d, at + 1)) : 0;
}
uint32_t be32(const QByteArray& d, qsizetype at) {
    return has(d, at, 4) ? uint32_t(be16(d, at)) << 16 | be16(d, at + 2) : 0;
}

bool startsWith(const QByteArray& data, const char* prefix, qsizetype offset = 0) {
    const qsizetype n = qsizetype(qstrlen(prefix));
    return has(data, offset, n) && std::memcmp(data.constData() + offset, prefix, size_t(n)) == 0;
}

bool startsWithBytes(const QByteArray& data, std::initializer_list<uint8_t> bytes) {
    if (data.size() < qsizetype(bytes.size()))
        return false;
    qsizetype i = 0;
    for (uint8_t b : bytes)
        if (uint8_t(data[i++]) != b)
            return false;
    return true;
}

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

// ---------------------------------------------------------------------------------------------
// TIFF

// One directory of a TIFF, as far as the kit reads it.
struct TiffDirectory {
    qint64 width = 0;
    qint64 height = 0;
    int bitsPerSample = 1;
    int samplesPerPixel = 1;
    int photometric = -1;
    int planar = 1;
    uint32_t compression = 1;
    uint32_t t4Options = 0;
    double xResolution = 0;
    double yResolution = 0;
    int resolutionUnit = 2;
};

class TiffReader {
public:
    explicit TiffReader(const QByteArray& d) : d_(d), little_(u8(d, 0) == 'I') {}

    uint16_t u16(qsizetype at) const { return little_ ? le16(d_, at) : be16(d_, at); }
    uint32_t u32(qsizetype at) const { return little_ ? le32(d_, at) : be32(d_, at); }

    // Visits the directories in file order until visit returns false. The walk ends at a
    // directory outside the file, at one seen before (a chain that loops back), and once it has
    // read four times the file's length in entries: a crafted chain of overlapping directories
    // cannot make it read more. Returns the number of directories visited.
    int walk(const std::function<bool(int index, qsizetype at)>& visit) const {
        if (d_.size() < 8)
            return 0;
        qint64 budget = qint64(d_.size()) * 4 + 65536;
        QSet<qsizetype> seen;
        qsizetype ifd = u32(4);
        int index = 0;
        while (ifd >= 8 && has(d_, ifd, 2) && !seen.contains(ifd)) {
            seen.insert(ifd);
            const qsizetype count = u16(ifd);
            budget -= 6 + 12 * count;
            if (budget < 0)
                break;
            if (!visit(index++, ifd))
                break;
            const qsizetype next = ifd + 2 + 12 * count;
            if (!has(d_, next, 4))
                break;
            ifd = qsizetype(u32(next));
        }
        return index;
    }

    TiffDirectory directory(qsizetype ifd) const {
        TiffDirectory dir;
        const qsizetype count = u16(ifd);
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype at = ifd + 2 + 12 * i;
            if (!has(d_, at, 12))
                break;
            const uint16_t tag = u16(at);
            const uint16_t type = u16(at + 2);
            const uint32_t n = u32(at + 4);
            // A short fits the value field; more values than fit lie at an offset.
            const uint32_t value = type == 3 ? u16(at + 8) : u32(at + 8);
            switch (tag) {
            case 256:
                dir.width = value;
                break;
            case 257:
                dir.height = value;
                break;
            case 258:
                dir.bitsPerSample = int(type == 3 && n > 2 ? u16(u32(at + 8)) : value);
                break;
            case 259:
                dir.compression = value;
                break;
            case 262:
                dir.photometric = int(value);
                break;
            case 277:
                dir.samplesPerPixel = int(value);
                break;
            case 282:
                dir.xResolution = rational(u32(at + 8));
                break;
            case 283:
                dir.yResolution = rational(u32(at + 8));
                break;
            case 284:
                dir.planar = int(value);
                break;
            case 292:
                dir.t4Options = value;
                break;
            case 296:
                dir.resolutionUnit = int(value);
                break;
            default:
                break;
            }
        }
        return dir;
    }

    // The directory of a page (1-based); false when the file has no such page.
    bool page(int number, TiffDirectory& out) const {
        bool found = false;
        walk([&](int index, qsizetype at) {
            if (index + 1 < number)
                return true;
            out = directory(at);
            found = true;
            return false;
        });
        return found;
    }

private:
    double rational(qsizetype at) const {
        const uint32_t denominator = u32(at + 4);
        return denominator ? double(u32(at)) / denominator : 0;
    }

    const QByteArray& d_;
    bool little_;
};

AT_MODE tiffCompressionCode(const TiffDirectory& dir) {
    switch (dir.compression) {
    case 2:
        return IG_COMPRESSION_HUFFMAN;
    case 3:
        return (dir.t4Options & 1) ? IG_COMPRESSION_CCITT_G3_2D : IG_COMPRESSION_CCITT_G3;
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

// ---------------------------------------------------------------------------------------------
// GIF

// Where each frame of a GIF lies: its graphic control extension (when one precedes it), its
// image descriptor, and the end of its data.
struct GifFrame {
    qsizetype control = -1;
    qsizetype descriptor = 0;
    qsizetype end = 0;
};

qsizetype colourTableBytes(uint8_t flags) {
    return (flags & 0x80) ? qsizetype(3) << ((flags & 7) + 1) : 0;
}

// The end of a run of sub-blocks starting at at; every step moves on, so the walk is bounded by
// the file's length.
qsizetype skipSubBlocks(const QByteArray& d, qsizetype at) {
    while (has(d, at, 1) && u8(d, at) != 0)
        at += 1 + u8(d, at);
    return at + 1;
}

// Visits the frames in order until visit returns false; returns the number visited. With the
// file's mapping, the pages passed are let go every few megabytes.
int walkGif(const QByteArray& d, const std::function<bool(int, const GifFrame&)>& visit,
            const MappedFile* map = nullptr) {
    constexpr qsizetype LetGoEvery = 4 << 20;
    qsizetype letGo = 0;
    if (d.size() < 13)
        return 0;
    qsizetype at = 13 + colourTableBytes(u8(d, 10));
    qsizetype control = -1;
    int index = 0;
    while (has(d, at, 1)) {
        const uint8_t block = u8(d, at);
        if (block == 0x21) {
            if (u8(d, at + 1) == 0xf9)
                control = at;
            at = skipSubBlocks(d, at + 2);
        } else if (block == 0x2c && has(d, at, 10)) {
            GifFrame frame;
            frame.control = control;
            frame.descriptor = at;
            // Past the descriptor, its colours and the code size, then the image's data.
            frame.end =
                std::min(skipSubBlocks(d, at + 10 + colourTableBytes(u8(d, at + 9)) + 1), d.size());
            control = -1;
            if (!visit(index++, frame))
                break;
            at = frame.end;
            if (map && at - letGo > LetGoEvery) {
                map->passed(at);
                letGo = at;
            }
        } else {
            break;
        }
    }
    return index;
}

bool gifFrame(const QByteArray& d, int page, GifFrame& out) {
    bool found = false;
    walkGif(d, [&](int index, const GifFrame& frame) {
        if (index + 1 < page)
            return true;
        out = frame;
        found = true;
        return false;
    });
    return found;
}

// ---------------------------------------------------------------------------------------------
// DCX: a table of up to 1023 offsets of PCX pages, ended by a zero.

constexpr int MaxDcxPages = 1023;

QList<qsizetype> dcxPages(const QByteArray& d) {
    QList<qsizetype> offsets;
    for (int i = 0; i < MaxDcxPages; ++i) {
        const qsizetype offset = le32(d, 4 + 4 * i);
        if (offset == 0 || offset >= d.size())
            break;
        offsets << offset;
    }
    return offsets;
}

QByteArray dcxPage(const QByteArray& d, int page) {
    const QList<qsizetype> offsets = dcxPages(d);
    if (page < 1 || page > offsets.size())
        return {};
    const qsizetype from = offsets[page - 1];
    const qsizetype to = page < offsets.size() ? offsets[page] : d.size();
    return to > from ? d.mid(from, to - from) : QByteArray();
}

// ---------------------------------------------------------------------------------------------
// Image information

// The levels of a grey sample of so many bits: a grey picture has as many colours as its samples
// have values, whatever else (an alpha sample) its pixels hold; past 24 bits it counts as the
// record's true colour does.
int greyLevels(int bitsPerSample) {
    return 1 << std::clamp(bitsPerSample, 1, 24);
}

int depthForColours(qint64 colours) {
    if (colours <= 2)
        return 1;
    if (colours <= 16)
        return 4;
    return colours <= 256 ? 8 : 24;
}

std::optional<HeaderInfo> bmpInfo(const QByteArray& d) {
    const uint32_t version = le32(d, 14);
    HeaderInfo info;
    if (version == 12 && has(d, 14, 12)) {
        info.width = le16(d, 18);
        info.height = le16(d, 20);
        info.planes = le16(d, 22);
        info.bitsPerPixel = le16(d, 24);
    } else if (version >= 40 && version <= 124 && has(d, 14, 40)) {
        // A negative height stands for rows stored top down; the most negative value has no
        // positive twin in 32 bits.
        info.width = int(std::min<qint64>(std::abs(qint64(int32_t(le32(d, 18)))), INT32_MAX));
        info.height = int(std::min<qint64>(std::abs(qint64(int32_t(le32(d, 22)))), INT32_MAX));
        info.planes = le16(d, 26);
        info.bitsPerPixel = le16(d, 28);
        info.xDpi = int32_t(le32(d, 38)) * 0.0254;
        info.yDpi = int32_t(le32(d, 42)) * 0.0254;
        if (info.bitsPerPixel <= 8)
            info.colours = int(le32(d, 46));
    } else {
        return std::nullopt;
    }
    if (info.bitsPerPixel <= 8 && (info.colours <= 0 || info.colours > 1 << info.bitsPerPixel))
        info.colours = 1 << info.bitsPerPixel;
    return info;
}

std::optional<HeaderInfo> pngInfo(const QByteArray& d) {
    if (!startsWith(d, "IHDR", 12))
        return std::nullopt;
    HeaderInfo info;
    info.width = int(be32(d, 16));
    info.height = int(be32(d, 20));
    const int depth = u8(d, 24);
    const int type = u8(d, 25);
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    info.bitsPerPixel = depth * channels;
    if (type == 0 || type == 4) // grey, alone or with alpha
        info.colours = greyLevels(depth);
    // The palette's length and the pixels' size are chunks before the image data.
    for (qsizetype at = 8; has(d, at, 8);) {
        const qsizetype length = be32(d, at);
        const QByteArray chunk = d.mid(at + 4, 4);
        if (chunk == "IDAT" || chunk == "IEND")
            break;
        if (chunk == "PLTE" && type == 3)
            info.colours = int(length / 3);
        if (chunk == "pHYs" && has(d, at + 8, 9) && u8(d, at + 16) == 1) {
            info.xDpi = be32(d, at + 8) * 0.0254;
            info.yDpi = be32(d, at + 12) * 0.0254;
        }
        at += 12 + length;
    }
    return info;
}

std::optional<HeaderInfo> gifInfo(const QByteArray& d) {
    if (d.size() < 13)
        return std::nullopt;
    HeaderInfo info;
    GifFrame frame;
    uint8_t flags = u8(d, 10);
    if (gifFrame(d, 1, frame)) {
        info.width = le16(d, frame.descriptor + 5);
        info.height = le16(d, frame.descriptor + 7);
        // A frame's own colours are the ones it is drawn with.
        if (u8(d, frame.descriptor + 9) & 0x80)
            flags = u8(d, frame.descriptor + 9);
    } else {
        info.width = le16(d, 6);
        info.height = le16(d, 8);
    }
    info.bitsPerPixel = (flags & 0x80) ? (flags & 7) + 1 : 8;
    info.colours = 1 << info.bitsPerPixel;
    return info;
}

std::optional<HeaderInfo> tiffInfo(const QByteArray& d) {
    TiffReader tiff(d);
    TiffDirectory dir;
    if (!tiff.page(1, dir) || dir.width <= 0 || dir.height <= 0)
        return std::nullopt;
    HeaderInfo info;
    info.width = int(std::min<qint64>(dir.width, INT32_MAX));
    info.height = int(std::min<qint64>(dir.height, INT32_MAX));
    const int samples = std::clamp(dir.samplesPerPixel, 1, 16);
    const int bits = std::clamp(dir.bitsPerSample, 1, 64);
    info.bitsPerPixel = bits * samples;
    info.planes = dir.planar == 2 ? samples : 1;
    // Grey (with or without alpha) and palettes: as many colours as one sample has values.
    const bool grey =
        dir.photometric == 0 || dir.photometric == 1 || (dir.photometric == -1 && samples <= 2);
    if (grey || dir.photometric == 3)
        info.colours = greyLevels(bits);
    else if (info.bitsPerPixel <= 8)
        info.colours = 1 << info.bitsPerPixel;
    const double scale = dir.resolutionUnit == 3 ? 2.54 : 1.0;
    info.xDpi = dir.xResolution * scale;
    info.yDpi = (dir.yResolution ? dir.yResolution : dir.xResolution) * scale;
    return info;
}

std::optional<HeaderInfo> pcxInfo(const QByteArray& d) {
    if (d.size() < 128 || u8(d, 0) != 0x0a)
        return std::nullopt;
    HeaderInfo info;
    info.width = le16(d, 8) - le16(d, 4) + 1;
    info.height = le16(d, 10) - le16(d, 6) + 1;
    info.planes = std::max(1, int(u8(d, 65)));
    info.bitsPerPixel = std::max(1, int(u8(d, 3))) * info.planes;
    if (info.bitsPerPixel <= 8)
        info.colours = 1 << info.bitsPerPixel;
    info.xDpi = le16(d, 12);
    info.yDpi = le16(d, 14);
    return info;
}

// The values line of an X pixmap: width, height, colours and characters per pixel.
std::optional<HeaderInfo> xpmInfo(const QByteArray& d) {
    const qsizetype brace = d.indexOf('{');
    const qsizetype open = brace < 0 ? -1 : d.indexOf('"', brace);
    const qsizetype close = open < 0 ? -1 : d.indexOf('"', open + 1);
    if (close < 0 || close - open > 256)
        return std::nullopt;
    const QList<QByteArray> values = d.mid(open + 1, close - open - 1).simplified().split(' ');
    if (values.size() < 4)
        return std::nullopt;
    HeaderInfo info;
    info.width = values[0].toInt();
    info.height = values[1].toInt();
    const int colours = values[2].toInt();
    // The format keeps a table of colours and no depth: the depth is what the table needs.
    info.bitsPerPixel = depthForColours(colours);
    info.colours = info.bitsPerPixel <= 8 ? colours : 0;
    return info;
}

// The numbers of a portable anymap's header, comments skipped.
std::optional<HeaderInfo> pnmInfo(const QByteArray& d) {
    if (d.size() < 3 || d[0] != 'P')
        return std::nullopt;
    const char kind = d[1];
    const bool bitmap = kind == '1' || kind == '4';
    QList<qint64> numbers;
    qsizetype at = 2;
    while (numbers.size() < (bitmap ? 2 : 3) && at < std::min<qsizetype>(d.size(), 4096)) {
        const char c = d[at];
        if (c == '#') {
            while (at < d.size() && d[at] != '\n')
                ++at;
        } else if (c >= '0' && c <= '9') {
            qint64 n = 0;
            while (at < d.size() && d[at] >= '0' && d[at] <= '9' && n < INT32_MAX)
                n = n * 10 + (d[at++] - '0');
            numbers << n;
            continue;
        }
        ++at;
    }
    if (numbers.size() < (bitmap ? 2 : 3))
        return std::nullopt;
    HeaderInfo info;
    info.width = int(numbers[0]);
    info.height = int(numbers[1]);
    const int sample = bitmap ? 1 : numbers[2] > 255 ? 16 : 8;
    const bool colour = kind == '3' || kind == '6';
    info.bitsPerPixel = sample * (colour ? 3 : 1);
    if (!colour)
        info.colours = greyLevels(sample);
    return info;
}

std::optional<HeaderInfo> jpegInfo(const QByteArray& d) {
    HeaderInfo info;
    if (!jpegSize(d, info.width, info.height))
        return std::nullopt;
    for (qsizetype at = 2; has(d, at, 10);) {
        const uint8_t marker = u8(d, at + 1);
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) {
            info.bitsPerPixel = u8(d, at + 4) * std::max(1, int(u8(d, at + 9)));
            break;
        }
        if (marker == 0xe0 && startsWith(d, "JFIF", at + 4) && u8(d, at + 11) != 0) {
            const double scale = u8(d, at + 11) == 2 ? 2.54 : 1.0;
            info.xDpi = be16(d, at + 12) * scale;
            info.yDpi = be16(d, at + 14) * scale;
        }
        at += 2 + be16(d, at + 2);
    }
    if (info.bitsPerPixel == 8)
        info.colours = 256;
    return info;
}

std::optional<HeaderInfo> tgaInfo(const QByteArray& d) {
    if (d.size() < 18)
        return std::nullopt;
    HeaderInfo info;
    info.width = le16(d, 12);
    info.height = le16(d, 14);
    info.bitsPerPixel = u8(d, 16);
    const int type = u8(d, 2) & ~8;
    if (type == 1)
        info.colours = le16(d, 5);
    else if (type == 3) // grey of 8 bits, with alpha in the rest
        info.colours = greyLevels(std::min(info.bitsPerPixel, 8));
    return info;
}

std::optional<HeaderInfo> rasInfo(const QByteArray& d) {
    if (d.size() < 32)
        return std::nullopt;
    HeaderInfo info;
    info.width = int(be32(d, 4));
    info.height = int(be32(d, 8));
    info.bitsPerPixel = int(be32(d, 12));
    if (info.bitsPerPixel > 0 && info.bitsPerPixel <= 8)
        info.colours = be32(d, 28) ? int(be32(d, 28) / 3) : 1 << info.bitsPerPixel;
    return info;
}

std::optional<HeaderInfo> sgiInfo(const QByteArray& d) {
    if (d.size() < 12)
        return std::nullopt;
    HeaderInfo info;
    info.width = be16(d, 6);
    info.height = be16(d, 8);
    const int channels = be16(d, 4) < 3 ? 1 : std::max(1, int(be16(d, 10)));
    const int sample = 8 * std::max(1, int(u8(d, 3)));
    info.bitsPerPixel = sample * channels;
    if (channels <= 2) // grey, alone or with alpha
        info.colours = greyLevels(sample);
    return info;
}

std::optional<HeaderInfo> xwdInfo(const QByteArray& d) {
    if (d.size() < 100)
        return std::nullopt;
    HeaderInfo info;
    info.width = int(be32(d, 16));
    info.height = int(be32(d, 20));
    info.bitsPerPixel = int(be32(d, 12));
    if (info.bitsPerPixel > 0 && info.bitsPerPixel <= 8)
        info.colours = int(be32(d, 76)) > 0 ? int(be32(d, 76)) : 1 << info.bitsPerPixel;
    return info;
}

// Whether an X window dump holds all that its header claims: the header itself, its colours
// (12 bytes each) and its rows (bytes per line times the height, times the depth for the formats
// of bit planes). Counted in 64 bits from 32-bit fields, nothing overflows.
bool xwdBytesPresent(const QByteArray& d) {
    if (d.size() < 100)
        return false;
    const quint64 header = be32(d, 0), format = be32(d, 8), depth = be32(d, 12);
    const quint64 height = be32(d, 20), rowBytes = be32(d, 48), colours = be32(d, 76);
    const quint64 planes = format == 2 ? 1 : std::max<quint64>(depth, 1); // 2: ZPixmap
    const quint64 size = quint64(d.size());
    if (header > size || colours * 12 > size || height > size)
        return false;
    const quint64 rows = rowBytes * height; // both below 2^32: no overflow
    return rows <= size && rows * planes <= size && header + colours * 12 + rows * planes <= size;
}

std::optional<HeaderInfo> psdInfo(const QByteArray& d) {
    if (d.size() < 26)
        return std::nullopt;
    HeaderInfo info;
    info.height = int(be32(d, 14));
    info.width = int(be32(d, 18));
    const int depth = be16(d, 22);
    switch (be16(d, 24)) {
    case 0: // bitmap
        info.bitsPerPixel = 1;
        break;
    case 1: // greyscale
    case 8: // duotone
        info.bitsPerPixel = depth;
        info.colours = greyLevels(depth);
        break;
    case 2: // indexed
        info.bitsPerPixel = 8;
        break;
    case 4: // CMYK
        info.bitsPerPixel = 4 * depth;
        break;
    default:
        info.bitsPerPixel = 3 * depth;
        break;
    }
    if (info.bitsPerPixel <= 8)
        info.colours = 1 << info.bitsPerPixel;
    return info;
}

std::optional<HeaderInfo> icoInfo(const QByteArray& d) {
    if (d.size() < 22 || le16(d, 4) == 0)
        return std::nullopt;
    HeaderInfo info;
    info.width = u8(d, 6) ? u8(d, 6) : 256;
    info.height = u8(d, 7) ? u8(d, 7) : 256;
    info.planes = std::max(1, int(le16(d, 10)));
    info.bitsPerPixel = le16(d, 12) ? le16(d, 12) : depthForColours(u8(d, 8) ? u8(d, 8) : 256);
    if (info.bitsPerPixel <= 8)
        info.colours = u8(d, 8) ? u8(d, 8) : 1 << info.bitsPerPixel;
    return info;
}

} // namespace

// ---------------------------------------------------------------------------------------------

qsizetype codecLength(const QByteArray& data, AT_MODE fileType) {
    if (fileType == IG_FORMAT_XWD)
        return xwdBytesPresent(data) ? data.size() : 0;
    if (fileType != IG_FORMAT_PNG)
        return data.size();
    // Each chunk: its length, its type (lower case first for an ancillary one), its data and a
    // check sum.
    qsizetype at = 8;
    while (at + 8 <= data.size()) {
        const qint64 end = at + 12 + qint64(be32(data, at));
        if (end > data.size())
            return (u8(data, at + 4) & 0x20) ? at : data.size();
        at = qsizetype(end);
    }
    return data.size();
}

Coder recognize(const QByteArray& data, const QString& suffix) {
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
    if (data.size() > 3 && u8(data, 0) == 0x0a && u8(data, 1) <= 5 && u8(data, 2) == 1)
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
    const QString ext = suffix.toLower();
    for (const auto& e : byExtension)
        if (ext == QLatin1String(e.extension))
            return e.coder;
    return {"", IG_FORMAT_UNKNOWN};
}

AT_MODE compressionOf(const QByteArray& d, AT_MODE fileType) {
    switch (fileType) {
    case IG_FORMAT_BMP:
        if (le32(d, 14) >= 40) {
            const uint32_t c = le32(d, 30);
            return c == 1 || c == 2 ? IG_COMPRESSION_RLE : IG_COMPRESSION_NONE;
        }
        return IG_COMPRESSION_NONE;
    case IG_FORMAT_TIFF: {
        TiffDirectory dir;
        return TiffReader(d).page(1, dir) ? tiffCompressionCode(dir) : IG_COMPRESSION_NONE;
    }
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
        return be32(d, 20) == 2 ? IG_COMPRESSION_RLE : IG_COMPRESSION_NONE;
    case IG_FORMAT_TGA:
        return u8(d, 2) >= 9 ? IG_COMPRESSION_RLE : IG_COMPRESSION_NONE;
    case IG_FORMAT_SGI:
        return u8(d, 2) == 1 ? IG_COMPRESSION_RLE : IG_COMPRESSION_NONE;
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

bool jpegSize(const QByteArray& d, int& width, int& height, bool* progressive) {
    qsizetype at = 2;
    while (has(d, at, 9)) {
        if (u8(d, at) != 0xff)
            return false;
        const uint8_t marker = u8(d, at + 1);
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) {
            height = be16(d, at + 5);
            width = be16(d, at + 7);
            if (progressive) // progressive DCT, Huffman or arithmetic, alone or differential
                *progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            return width > 0 && height > 0;
        }
        at += 2 + be16(d, at + 2);
    }
    return false;
}

// Whether every byte of pixel data that a bitmap's header describes is in the file: an
// uncompressed bitmap's rows, or the data a run-length bitmap's header counts. What its
// file-size field says does not matter.
bool bitmapPixelsPresent(const QByteArray& d) {
    auto u16 = [&](qsizetype at) { return quint32(uchar(d[at])) | quint32(uchar(d[at + 1])) << 8; };
    auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    if (d.size() < 26)
        return false;
    const qint64 offset = u32(10);
    const quint32 version = u32(14);
    qint64 width = 0, height = 0, bits = 0, compression = 0, dataSize = 0;
    if (version == 12) {
        width = u16(18);
        height = u16(20);
        bits = u16(24);
    } else if (version >= 40 && d.size() >= 54) {
        width = std::abs(qint64(qint32(u32(18))));
        height = std::abs(qint64(qint32(u32(22))));
        bits = u16(28);
        compression = u32(30);
        dataSize = u32(34);
    } else {
        return false;
    }
    if (offset > d.size())
        return false;
    const qint64 present = d.size() - offset;
    if (compression == 0 || compression == 3 || compression == 6) { // rows, with or without masks
        // Row bytes fit easily (a 32-bit width by a 16-bit depth); the rows are counted against
        // the bytes present rather than multiplied out, which a header's height can overflow.
        const qint64 rowBytes = ((width * bits + 31) / 32) * 4;
        return rowBytes > 0 && height > 0 && height <= present / rowBytes;
    }
    if ((compression == 1 || compression == 2) && dataSize > 0) // run lengths
        return dataSize <= present;
    return false;
}

int headerPageCount(const FileBytes& file, const Coder& coder) {
    const QByteArray& d = file.data;
    switch (coder.fileType) {
    case IG_FORMAT_TIFF:
        return TiffReader(d).walk([](int, qsizetype) { return true; });
    case IG_FORMAT_GIF:
        return walkGif(
            d, [](int, const GifFrame&) { return true; }, file.map.get());
    case IG_FORMAT_DCX:
        return int(dcxPages(d).size());
    case IG_FORMAT_BMP: // one picture, whatever its header says of the file's length
        return bmpInfo(d) && bitmapPixelsPresent(d) ? 1 : 0;
    case IG_FORMAT_PNG: // one picture, whatever its size: the header alone tells
        return startsWith(d, "IHDR", 12) ? 1 : 0;
    default:
        return 0;
    }
}

bool headerPageSize(const FileBytes& file, const Coder& coder, int page, qint64& width,
                    qint64& height) {
    const QByteArray& d = file.data;
    std::optional<HeaderInfo> info;
    switch (coder.fileType) {
    case IG_FORMAT_TIFF: {
        TiffDirectory dir;
        if (!TiffReader(d).page(page, dir))
            return false;
        width = dir.width;
        height = dir.height;
        return true;
    }
    case IG_FORMAT_GIF: {
        GifFrame frame;
        if (d.size() < 13 || !gifFrame(d, page, frame))
            return false;
        // The logical screen counts too: a decoder may make a canvas of its size.
        width = std::max<qint64>(le16(d, 6), le16(d, frame.descriptor + 5));
        height = std::max<qint64>(le16(d, 8), le16(d, frame.descriptor + 7));
        return true;
    }
    case IG_FORMAT_DCX:
        info = pcxInfo(dcxPage(d, page));
        break;
    case IG_FORMAT_PNG:
        // Sides past what an int holds are sides all the same.
        if (page != 1 || !startsWith(d, "IHDR", 12))
            return false;
        width = be32(d, 16);
        height = be32(d, 20);
        return true;
    case IG_FORMAT_JPEG:
    case IG_FORMAT_BMP:
    case IG_FORMAT_PCX:
    // Formats of one picture whose header the kit reads: the codec library is not asked.
    case IG_FORMAT_PSD:
    case IG_FORMAT_TGA:
    case IG_FORMAT_RAS:
    case IG_FORMAT_SGI:
    case IG_FORMAT_XWD:
    case IG_FORMAT_PBM:
    case IG_FORMAT_PGM:
    case IG_FORMAT_PPM:
        if (page == 1)
            info = headerInfo(d, coder.fileType);
        break;
    default:
        break;
    }
    if (!info)
        return false;
    width = info->width;
    height = info->height;
    return true;
}

std::optional<HeaderInfo> headerInfo(const QByteArray& data, AT_MODE fileType) {
    std::optional<HeaderInfo> info;
    switch (fileType) {
    case IG_FORMAT_BMP:
        info = bmpInfo(data);
        break;
    case IG_FORMAT_PNG:
        info = pngInfo(data);
        break;
    case IG_FORMAT_GIF:
        info = gifInfo(data);
        break;
    case IG_FORMAT_TIFF:
        info = tiffInfo(data);
        break;
    case IG_FORMAT_PCX:
        info = pcxInfo(data);
        break;
    case IG_FORMAT_DCX:
        info = pcxInfo(dcxPage(data, 1));
        break;
    case IG_FORMAT_XPM:
        info = xpmInfo(data);
        break;
    case IG_FORMAT_PBM:
    case IG_FORMAT_PGM:
    case IG_FORMAT_PPM:
        info = pnmInfo(data);
        break;
    case IG_FORMAT_JPEG:
        info = jpegInfo(data);
        break;
    case IG_FORMAT_TGA:
        info = tgaInfo(data);
        break;
    case IG_FORMAT_RAS:
        info = rasInfo(data);
        break;
    case IG_FORMAT_SGI:
        info = sgiInfo(data);
        break;
    case IG_FORMAT_XWD:
        info = xwdInfo(data);
        break;
    case IG_FORMAT_PSD:
        info = psdInfo(data);
        break;
    case IG_FORMAT_ICO:
        info = icoInfo(data);
        break;
    default:
        break;
    }
    // A header that claims no size is no header the kit can use.
    if (info && (info->width <= 0 || info->height <= 0 || info->bitsPerPixel <= 0))
        return std::nullopt;
    return info;
}

QByteArray pageAsFile(const QByteArray& d, AT_MODE fileType, int page) {
    if (fileType == IG_FORMAT_DCX)
        return dcxPage(d, page);
    if (fileType != IG_FORMAT_GIF)
        return {};
    GifFrame frame;
    if (!gifFrame(d, page, frame))
        return {};
    // The file's header and screen with its colours, the frame's control and the frame.
    QByteArray out = d.left(13 + colourTableBytes(u8(d, 10)));
    if (frame.control >= 0)
        out += d.mid(frame.control, 8);
    out += d.mid(frame.descriptor, frame.end - frame.descriptor);
    out += char(0x3b);
    return out;
}

} // namespace qvgear
