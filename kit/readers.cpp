// The kit's own readers: PNG through libpng and TIFF through libtiff, straight into the kit's
// raster a row (a strip, a tile) at a time, at every size the kit accepts. Each page comes out
// as the codec library decodes it, so that the road a file takes does not change the picture:
// the codec library holds every sample as a 16-bit quantum and gives it back at 8 bits with its
// own rounding, lays transparency on white in doubles, keeps a palette's entries as they stand
// (a pixel takes the first entry of its colour) and a grey picture of up to 8 bits a sample as
// a palette of its levels; the kit's readers do each the same way.
//
// libpng reports a failure by a jump out of its call: each call into it stands in a function of
// its own that holds no object with a destructor across the jump. libtiff returns its failures,
// and its messages go to handlers of the file being read, never to the terminal.
#include "kit/kitcore.h"
#include "kit/reading.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <png.h>
#include <tiffio.h>
#include <vector>

namespace qvgear {

namespace {

// Set by a test hook: PNG and TIFF are then read by the codec library, as every other format is.
std::atomic<bool> codecLibraryReadsAll{false};

// ---------------------------------------------------------------------------------------------
// Samples as the codec library keeps them

// A 16-bit quantum at 8 bits, rounded as the codec library rounds it (about q / 257).
inline uint8_t byteOfQuantum(uint32_t quantum) {
    return uint8_t(((quantum + 128u) - ((quantum + 128u) >> 8)) >> 8);
}

// A sample of 1, 2, 4, 8 or 16 bits as a 16-bit quantum: its levels spread evenly from 0 to
// 65535, which the codec library's scaling gives exactly for these depths.
inline uint32_t quantumOfSample(uint32_t value, int bits) {
    return value * (65535u / ((1u << bits) - 1u));
}

// A colour of the given opacity (0 opaque, 65535 transparent) laid over white, as the codec
// library composes a picture over a white canvas: in doubles, in this order, rounded to a
// quantum.
inline uint32_t overWhite(uint32_t colour, uint32_t opacity) {
    constexpr double scale = 1.0 / 65535.0;
    const double white = 65535.0;
    const double blended = (1.0 - scale * opacity) * colour + white * scale * opacity;
    if (blended <= 0)
        return 0;
    if (blended >= 65535.0)
        return 65535;
    return uint32_t(blended + 0.5);
}

// One sample of a row: the samples of 1, 2 and 4 bits packed with the first in the high bits,
// those of 16 bits in the given byte order.
inline uint32_t sampleAt(const uchar* row, qsizetype index, int bits, bool bigEndian) {
    switch (bits) {
    case 8:
        return row[index];
    case 16: {
        const uchar* at = row + 2 * index;
        return bigEndian ? uint32_t(at[0]) << 8 | at[1] : uint32_t(at[1]) << 8 | at[0];
    }
    default: {
        const qsizetype bit = index * bits;
        return uint32_t(row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1u);
    }
    }
}

// A buffer of so many bytes, left as allocated: its pages cost nothing until a decode writes
// them, so a file that claims large strips and fails at its first read takes no memory.
using Buffer = std::unique_ptr<uchar[]>;
Buffer buffer(size_t bytes) {
    return Buffer(new uchar[std::max<size_t>(bytes, 1)]);
}

// The longest side the own readers take. The kit's pixel bound lets a side be far longer when
// the other is short, but the codecs' buffers of one row grow with the side (eight bytes a
// pixel at 16-bit RGBA, several times over), so a file claiming a side of a hundred million
// pixels and a height of one would take gigabytes before its first row.
constexpr qint64 LargestSide = 1'000'000;

// Whether a page of this size may be read: within the kit's pixel bound and the readers' longest
// side; false with the failure recorded.
bool sizeTaken(qint64 width, qint64 height, const FileBytes& file, const QString& where) {
    if (!IG_pixels_allowed(width, height)) {
        failTooLarge(where, width, height);
        return false;
    }
    if (width > LargestSide || height > LargestSide) {
        fail(IGE_CANT_DECODE, QStringLiteral("%1: %2 (%3 x %4 pixels) is too large for this format")
                                  .arg(where, file.name)
                                  .arg(width)
                                  .arg(height));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// How a page's samples become the raster's pixels

enum class Kind {
    Indexed, // palette indexes (a palette, or the levels of a grey picture of up to 8 bits)
    Grey,    // 8-bit grey (a grey TIFF of 2 bits and more, a 16-bit grey PNG): level is index
    Colour,  // 24-bit RGB, transparency laid on white
};

struct Plan {
    Kind kind = Kind::Colour;
    int bits = 8;          // 1, 2, 4, 8 or 16 a sample
    int channels = 1;      // samples a pixel has
    bool planar = false;   // each sample in a row of its own (a TIFF of separate planes)
    bool bigEndian = true; // PNG's 16-bit samples; libtiff gives the host's order
    int bitsPerPixel = 24; // the raster's depth: 1, 4, 8 or 24

    // Indexed: the raster's table, the raster index of each file index (an index past the
    // palette shows the first entry's colour, as the codec library shows it).
    QVector<QRgb> table;
    std::array<uint8_t, 256> rasterIndex{};

    // Grey and Colour: min-is-white grey samples count down from white.
    bool inverted = false;
    // Colour: grey (1) or red, green and blue (3) samples, then alpha at this channel (-1:
    // none), or a palette's entries with their opacities.
    int colourChannels = 3;
    int alpha = -1;
    bool premultiplied = false;
    bool fromPalette = false;
    std::array<std::array<uint16_t, 4>, 256> entries{}; // red, green, blue, opacity quanta
    // The one colour of a PNG without an alpha channel that stands for transparent.
    bool keyed = false;
    std::array<uint32_t, 3> key{};
    // 8-bit samples over white by their 8-bit alpha, worked out once for the page.
    std::vector<uint8_t> overWhite8;
};

int depthOfPalette(int entries) {
    return entries <= 2 ? 1 : entries <= 16 ? 4 : 8;
}

// A palette of these colours (16-bit quanta). Each index shows the first entry of its colour,
// as the codec library's palette images give their pixels back.
void usePalette(Plan& plan, const std::vector<std::array<uint32_t, 3>>& colours) {
    plan.kind = Kind::Indexed;
    plan.table.clear();
    for (const auto& c : colours)
        plan.table.push_back(qRgb(byteOfQuantum(c[0]), byteOfQuantum(c[1]), byteOfQuantum(c[2])));
    if (plan.table.isEmpty()) // no file reaches here without a palette; no index goes astray
        plan.table.push_back(qRgb(0, 0, 0));
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = plan.table[i < plan.table.size() ? i : 0];
        plan.rasterIndex[size_t(i)] = uint8_t(plan.table.indexOf(colour));
    }
    plan.bitsPerPixel = depthOfPalette(int(plan.table.size()));
}

// The levels of a grey picture of so many bits as its palette.
void useGreyLevels(Plan& plan, int bits) {
    std::vector<std::array<uint32_t, 3>> levels;
    for (uint32_t i = 0; i < (1u << bits); ++i) {
        const uint32_t q = quantumOfSample(i, bits);
        levels.push_back({q, q, q});
    }
    usePalette(plan, levels);
}

void useGrey(Plan& plan) {
    plan.kind = Kind::Grey;
    plan.table = grayTable();
    plan.bitsPerPixel = 8;
}

void useColour(Plan& plan, int colourChannels, int alpha) {
    plan.kind = Kind::Colour;
    plan.colourChannels = colourChannels;
    plan.alpha = alpha;
    plan.bitsPerPixel = 24;
    if (plan.bits == 8 && alpha >= 0) {
        plan.overWhite8.resize(256 * 256);
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c)
                plan.overWhite8[a * 256 + c] = byteOfQuantum(overWhite(c * 257, 65535 - a * 257));
    }
}

QImage emptyRaster(const Plan& plan, qint64 width, qint64 height) {
    const QImage::Format format = plan.bitsPerPixel == 1   ? QImage::Format_Mono
                                  : plan.bitsPerPixel <= 8 ? QImage::Format_Indexed8
                                                           : QImage::Format_RGB888;
    QImage raster(int(width), int(height), format);
    if (raster.isNull())
        throw std::bad_alloc();
    if (plan.bitsPerPixel <= 8)
        raster.setColorTable(plan.table);
    return raster;
}

// The samples of one pixel's channel, from one row or from the channel's own row.
inline uint32_t channelAt(const Plan& plan, const uchar* const* rows, int x, int channel) {
    return plan.planar ? sampleAt(rows[channel], x, plan.bits, plan.bigEndian)
                       : sampleAt(rows[0], qsizetype(x) * plan.channels + channel, plan.bits,
                                  plan.bigEndian);
}

void indexedRow(const Plan& plan, const uchar* const* rows, uchar* out, int width) {
    if (plan.bitsPerPixel == 1) {
        std::memset(out, 0, size_t((width + 7) / 8));
        for (int x = 0; x < width; ++x)
            if (plan.rasterIndex[channelAt(plan, rows, x, 0) & 0xff])
                out[x >> 3] = uchar(out[x >> 3] | (0x80 >> (x & 7)));
        return;
    }
    if (plan.bits == 8 && !plan.planar && plan.channels == 1) {
        const uchar* in = rows[0];
        for (int x = 0; x < width; ++x)
            out[x] = plan.rasterIndex[in[x]];
        return;
    }
    for (int x = 0; x < width; ++x)
        out[x] = plan.rasterIndex[channelAt(plan, rows, x, 0) & 0xff];
}

void greyRow(const Plan& plan, const uchar* const* rows, uchar* out, int width) {
    for (int x = 0; x < width; ++x) {
        const uint32_t q = quantumOfSample(channelAt(plan, rows, x, 0), plan.bits);
        out[x] = byteOfQuantum(plan.inverted ? 65535 - q : q);
    }
}

// A pixel's colour quanta and opacity.
struct Quanta {
    std::array<uint32_t, 3> colour;
    uint32_t opacity;
};

Quanta pixelQuanta(const Plan& plan, const uchar* const* rows, int x) {
    Quanta p{};
    if (plan.fromPalette) {
        const uint32_t index = channelAt(plan, rows, x, 0) & 0xff;
        const auto& e = plan.entries[index < uint32_t(plan.table.size()) ? index : 0];
        return {{e[0], e[1], e[2]}, e[3]};
    }
    std::array<uint32_t, 3> raw{};
    for (int c = 0; c < plan.colourChannels; ++c)
        raw[size_t(c)] = channelAt(plan, rows, x, c);
    for (int c = 0; c < 3; ++c) {
        const uint32_t q =
            quantumOfSample(raw[size_t(plan.colourChannels == 1 ? 0 : c)], plan.bits);
        p.colour[size_t(c)] = plan.inverted ? 65535 - q : q;
    }
    if (plan.alpha >= 0) {
        const uint32_t alpha = quantumOfSample(channelAt(plan, rows, x, plan.alpha), plan.bits);
        p.opacity = 65535 - alpha;
        // Colours that hold their alpha already are divided by it first.
        if (plan.premultiplied && alpha > 0 && alpha < 65535)
            for (auto& c : p.colour)
                c = std::min<uint32_t>(65535, uint32_t(double(c) * 65535.0 / alpha + 0.5));
    }
    if (plan.keyed && raw == plan.key)
        p.opacity = 65535;
    return p;
}

void colourRow(const Plan& plan, const uchar* const* rows, uchar* out, int width) {
    if (plan.bits == 8 && !plan.planar && plan.colourChannels == 3 && plan.alpha < 0 &&
        !plan.fromPalette && !plan.keyed && !plan.inverted && plan.channels == 3) {
        std::memcpy(out, rows[0], size_t(width) * 3);
        return;
    }
    if (plan.bits == 8 && !plan.planar && plan.colourChannels == 3 && plan.alpha == 3 &&
        plan.channels == 4 && !plan.premultiplied) {
        const uchar* in = rows[0];
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            const uint8_t* over = plan.overWhite8.data() + size_t(in[3]) * 256;
            out[0] = over[in[0]];
            out[1] = over[in[1]];
            out[2] = over[in[2]];
        }
        return;
    }
    for (int x = 0; x < width; ++x, out += 3) {
        const Quanta p = pixelQuanta(plan, rows, x);
        for (int c = 0; c < 3; ++c)
            out[c] = byteOfQuantum(p.opacity ? overWhite(p.colour[size_t(c)], p.opacity)
                                             : p.colour[size_t(c)]);
    }
}

// One row of samples into the raster's row y.
void putRow(const Plan& plan, const uchar* const* rows, QImage& raster, int y) {
    uchar* out = raster.scanLine(y);
    switch (plan.kind) {
    case Kind::Indexed:
        indexedRow(plan, rows, out, raster.width());
        break;
    case Kind::Grey:
        greyRow(plan, rows, out, raster.width());
        break;
    case Kind::Colour:
        colourRow(plan, rows, out, raster.width());
        break;
    }
}

void putRow(const Plan& plan, const uchar* row, QImage& raster, int y) {
    const uchar* rows[1] = {row};
    putRow(plan, rows, raster, y);
}

// ---------------------------------------------------------------------------------------------
// PNG

struct PngSource {
    const uchar* data;
    size_t size;
    size_t at;
};

// One read of a PNG: libpng's structures and the reason it gave up. Plain data only, for it
// lives across libpng's jumps.
struct PngRun {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source{};
    char failure[160] = "";
};

// What the page's chunks before its image data say.
struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    png_colorp palette = nullptr;
    int paletteEntries = 0;
    png_bytep trans = nullptr;
    int transEntries = 0;
    png_color_16p transColour = nullptr;
    bool hasTrans = false;
    png_uint_32 xPerUnit = 0;
    png_uint_32 yPerUnit = 0;
    int unit = -1; // -1: no pHYs chunk
    size_t rowBytes = 0;
};

void pngSourceRead(png_structp png, png_bytep out, size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->at)
        png_error(png, "the file ends before the image does");
    std::memcpy(out, source->data + source->at, length);
    source->at += length;
}

void pngSourceFailed(png_structp png, png_const_charp message) {
    auto* run = static_cast<PngRun*>(png_get_error_ptr(png));
    std::snprintf(run->failure, sizeof run->failure, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void pngSourceWarned(png_structp, png_const_charp) {}

bool pngReadHeader(PngRun& run, PngHeader& header) {
    if (setjmp(png_jmpbuf(run.png)))
        return false;
    png_set_read_fn(run.png, &run.source, pngSourceRead);
    // What libpng calls benign (a palette index past the palette, a chunk's text) is a
    // warning, as the codec library takes it. The sides were bounded from the header.
    png_set_benign_errors(run.png, 1);
    png_set_user_limits(run.png, png_uint_32(LargestSide), png_uint_32(LargestSide));
    png_read_info(run.png, run.info);
    png_get_IHDR(run.png, run.info, &header.width, &header.height, &header.bitDepth,
                 &header.colourType, &header.interlace, nullptr, nullptr);
    if (png_get_valid(run.png, run.info, PNG_INFO_PLTE))
        png_get_PLTE(run.png, run.info, &header.palette, &header.paletteEntries);
    if (png_get_valid(run.png, run.info, PNG_INFO_tRNS)) {
        png_get_tRNS(run.png, run.info, &header.trans, &header.transEntries, &header.transColour);
        header.hasTrans = true;
    }
    if (png_get_valid(run.png, run.info, PNG_INFO_pHYs))
        png_get_pHYs(run.png, run.info, &header.xPerUnit, &header.yPerUnit, &header.unit);
    png_set_interlace_handling(run.png);
    png_read_update_info(run.png, run.info);
    header.rowBytes = png_get_rowbytes(run.png, run.info);
    return true;
}

// Reads the rows one by one into the raster, or, for an interlaced page, all of them into
// rows first (the raster's own, where the samples are its pixels already); then the chunks
// after the image, to its end.
bool pngReadRows(PngRun& run, const Plan& plan, QImage& raster, uchar* row, png_bytepp rows,
                 bool direct) {
    if (setjmp(png_jmpbuf(run.png)))
        return false;
    const int height = raster.height();
    if (rows) {
        png_read_image(run.png, rows);
        if (!direct)
            for (int y = 0; y < height; ++y)
                putRow(plan, rows[y], raster, y);
    } else {
        for (int y = 0; y < height; ++y) {
            if (direct) {
                png_read_row(run.png, raster.scanLine(y), nullptr);
            } else {
                png_read_row(run.png, row, nullptr);
                putRow(plan, row, raster, y);
            }
        }
    }
    png_read_end(run.png, nullptr);
    return true;
}

Plan pngPlan(const PngHeader& header) {
    Plan plan;
    plan.bits = header.bitDepth;
    plan.bigEndian = true;
    switch (header.colourType) {
    case PNG_COLOR_TYPE_PALETTE: {
        plan.channels = 1;
        const int entries = std::clamp(header.paletteEntries, 0, 256);
        std::vector<std::array<uint32_t, 3>> colours;
        for (int i = 0; i < entries; ++i)
            colours.push_back({header.palette[i].red * 257u, header.palette[i].green * 257u,
                               header.palette[i].blue * 257u});
        usePalette(plan, colours);
        if (header.hasTrans && header.trans) {
            // A palette with opacities is laid on white: a colour picture.
            for (int i = 0; i < entries; ++i) {
                const uint32_t alpha = i < header.transEntries ? header.trans[i] : 255;
                plan.entries[size_t(i)] = {
                    uint16_t(colours[size_t(i)][0]), uint16_t(colours[size_t(i)][1]),
                    uint16_t(colours[size_t(i)][2]), uint16_t(65535 - alpha * 257)};
            }
            plan.fromPalette = true;
            useColour(plan, 1, -1);
        }
        break;
    }
    case PNG_COLOR_TYPE_GRAY:
        plan.channels = 1;
        if (header.hasTrans && header.transColour) {
            plan.keyed = true;
            plan.key = {header.transColour->gray, 0, 0};
            useColour(plan, 1, -1);
        } else if (plan.bits <= 8) {
            useGreyLevels(plan, plan.bits);
        } else {
            useGrey(plan);
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        plan.channels = 2;
        useColour(plan, 1, 1);
        break;
    case PNG_COLOR_TYPE_RGB:
        plan.channels = 3;
        if (header.hasTrans && header.transColour) {
            plan.keyed = true;
            plan.key = {header.transColour->red, header.transColour->green,
                        header.transColour->blue};
        }
        useColour(plan, 3, -1);
        break;
    default: // RGB with alpha
        plan.channels = 4;
        useColour(plan, 3, 3);
        break;
    }
    return plan;
}

// The resolution of a pHYs chunk in dots per metre; one of unknown unit gives only the pixels'
// shape, no resolution.
void pngResolution(const PngHeader& header, QImage& raster) {
    if (header.unit != PNG_RESOLUTION_METER)
        return;
    setResolution(raster, header.xPerUnit / 100.0 * 2.54, header.yPerUnit / 100.0 * 2.54);
}

QString pngFailure(const PngRun& run) {
    return run.failure[0] ? QString::fromLocal8Bit(run.failure)
                          : QStringLiteral("the image cannot be decoded");
}

// Destroys libpng's structures at the end of a read.
struct PngStructs {
    PngRun& run;
    ~PngStructs() { png_destroy_read_struct(&run.png, run.info ? &run.info : nullptr, nullptr); }
};

OwnPage readPng(const FileBytes& file, const QString& where) {
    OwnPage page;
    const QString cannotDecode = QStringLiteral("%1: cannot decode %2: %3").arg(where, file.name);
    PngRun run;
    run.source = {reinterpret_cast<const uchar*>(file.data.constData()), size_t(file.data.size()),
                  0};
    run.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &run, pngSourceFailed, pngSourceWarned);
    if (!run.png)
        throw std::bad_alloc();
    const PngStructs structs{run};
    run.info = png_create_info_struct(run.png);
    if (!run.info)
        throw std::bad_alloc();
    // libpng makes its buffers of a row as it reads the header.
    qint64 claimedWidth = 0, claimedHeight = 0;
    if (headerPageSize(file, {"PNG", IG_FORMAT_PNG}, 1, claimedWidth, claimedHeight) &&
        !sizeTaken(claimedWidth, claimedHeight, file, where)) {
        page.outcome = OwnPage::Outcome::Failed;
        return page;
    }
    PngHeader header;
    if (!pngReadHeader(run, header)) {
        fail(IGE_CANT_DECODE, cannotDecode.arg(pngFailure(run)));
        page.outcome = OwnPage::Outcome::Failed;
        return page;
    }
    if (!sizeTaken(header.width, header.height, file, where)) {
        page.outcome = OwnPage::Outcome::Failed;
        return page;
    }
    const PixelClaim claim(qint64(header.width) * header.height);
    const Plan plan = pngPlan(header);
    QImage raster = emptyRaster(plan, header.width, header.height);
    // 8-bit RGB and 8-bit grey are the raster's own pixels: libpng writes them in place.
    const bool direct =
        (header.colourType == PNG_COLOR_TYPE_RGB && plan.bits == 8 && !plan.keyed) ||
        (header.colourType == PNG_COLOR_TYPE_GRAY && plan.bits == 8 && plan.kind == Kind::Indexed);
    Buffer row, image;
    std::vector<png_bytep> rows;
    if (header.interlace != PNG_INTERLACE_NONE) {
        if (!direct)
            image = buffer(header.rowBytes * header.height);
        for (png_uint_32 y = 0; y < header.height; ++y)
            rows.push_back(direct ? raster.scanLine(int(y)) : image.get() + header.rowBytes * y);
    } else if (!direct) {
        row = buffer(header.rowBytes);
    }
    if (!pngReadRows(run, plan, raster, row.get(), rows.empty() ? nullptr : rows.data(), direct)) {
        fail(IGE_CANT_DECODE, cannotDecode.arg(pngFailure(run)));
        page.outcome = OwnPage::Outcome::Failed;
        return page;
    }
    pngResolution(header, raster);
    page.outcome = OwnPage::Outcome::Read;
    page.raster = std::move(raster);
    page.bitsPerPixel = plan.bitsPerPixel;
    return page;
}

// ---------------------------------------------------------------------------------------------
// TIFF

// The file's bytes as libtiff reads them: mapped as they lie, never copied whole.
struct TiffSource {
    const uchar* data = nullptr;
    toff_t size = 0;
    toff_t at = 0;
    QString failure;
};

tmsize_t tiffSourceRead(thandle_t handle, void* out, tmsize_t length) {
    auto* source = static_cast<TiffSource*>(handle);
    if (length <= 0 || source->at >= source->size)
        return 0;
    const toff_t n = std::min<toff_t>(toff_t(length), source->size - source->at);
    std::memcpy(out, source->data + source->at, size_t(n));
    source->at += n;
    return tmsize_t(n);
}

tmsize_t tiffSourceWrite(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t tiffSourceSeek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = source->at;
    else if (whence == SEEK_END)
        base = source->size;
    if (offset > std::numeric_limits<toff_t>::max() - base)
        return toff_t(-1);
    source->at = base + offset;
    return source->at;
}

int tiffSourceClose(thandle_t) {
    return 0;
}

toff_t tiffSourceSize(thandle_t handle) {
    return static_cast<TiffSource*>(handle)->size;
}

int tiffSourceMap(thandle_t handle, void** base, toff_t* size) {
    auto* source = static_cast<TiffSource*>(handle);
    *base = const_cast<uchar*>(source->data);
    *size = source->size;
    return 1;
}

void tiffSourceUnmap(thandle_t, void*, toff_t) {}

int tiffSourceError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto* source = static_cast<TiffSource*>(user);
    if (source->failure.isEmpty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        source->failure = QString::fromLocal8Bit(text);
    }
    return 1;
}

int tiffSourceWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// The largest buffer libtiff may allocate at once while it reads: far more than any strip or
// table of a real file, and a bound on what a damaged one can claim.
constexpr tmsize_t TiffLargestAllocation = tmsize_t(256) << 20;

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffClose>;

// What a page's tags say, as far as its decode needs them.
struct TiffPage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t extraCount = 0;
    uint16_t extraKind = EXTRASAMPLE_UNSPECIFIED;
};

TiffPage tiffPage(TIFF* tiff) {
    TiffPage page;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &page.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &page.compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &page.sampleFormat);
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric))
        page.photometric = page.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &page.extraCount, &kinds) && page.extraCount &&
        kinds)
        page.extraKind = kinds[0];
    return page;
}

// The palette of a TIFF: 16-bit entries, or 8-bit ones in 16-bit fields as old writers left
// them (no entry past 255), which count as 8-bit.
std::vector<std::array<uint32_t, 3>> tiffPalette(TIFF* tiff, int bits) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    std::vector<std::array<uint32_t, 3>> colours;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return colours;
    const int entries = 1 << bits;
    bool eightBit = true;
    for (int i = 0; i < entries; ++i)
        eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    const uint32_t scale = eightBit ? 257 : 1;
    for (int i = 0; i < entries; ++i)
        colours.push_back({red[i] * scale, green[i] * scale, blue[i] * scale});
    return colours;
}

// The plan of a page, or none for a variant the codec library reads instead.
std::optional<Plan> tiffPlan(TIFF* tiff, const TiffPage& page) {
    const int bits = page.bits;
    // Old-style JPEG strips are left to the codec library too.
    if (page.sampleFormat != SAMPLEFORMAT_UINT || page.samples < 1 ||
        page.compression == COMPRESSION_OJPEG ||
        !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) ||
        !TIFFIsCODECConfigured(page.compression))
        return std::nullopt;
    Plan plan;
    plan.bits = bits;
    plan.channels = page.samples;
    plan.planar = page.planar == PLANARCONFIG_SEPARATE && page.samples > 1;
    plan.bigEndian = Q_BYTE_ORDER == Q_BIG_ENDIAN;
    const int extra = page.extraCount;
    switch (page.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        plan.inverted = page.photometric == PHOTOMETRIC_MINISWHITE;
        if (page.samples == 1 && bits == 1) {
            // Black and white, as black and white whichever the file calls 0.
            usePalette(plan, {{0, 0, 0}, {65535, 65535, 65535}});
            for (int i = 0; i < 256; ++i)
                plan.rasterIndex[size_t(i)] = uint8_t((i & 1) != int(plan.inverted));
        } else if (page.samples == 1) {
            useGrey(plan);
        } else if (page.samples == 2 && extra == 1) {
            useColour(plan, 1, 1);
        } else {
            return std::nullopt;
        }
        break;
    case PHOTOMETRIC_PALETTE: {
        if (page.samples != 1 || bits > 8)
            return std::nullopt;
        const auto colours = tiffPalette(tiff, bits);
        if (colours.empty())
            return std::nullopt;
        usePalette(plan, colours);
        break;
    }
    case PHOTOMETRIC_YCBCR:
        // JPEG strips decode to RGB; other YCbCr pictures are left to the codec library.
        if (page.compression != COMPRESSION_JPEG || page.samples != 3 || bits != 8 || plan.planar)
            return std::nullopt;
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        useColour(plan, 3, -1);
        break;
    case PHOTOMETRIC_RGB:
        if (page.samples == 3)
            useColour(plan, 3, -1);
        else if (page.samples == 4 && extra == 1)
            useColour(plan, 3, 3);
        else
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    plan.premultiplied = plan.alpha >= 0 && page.extraKind == EXTRASAMPLE_ASSOCALPHA;
    return plan;
}

// The resolution of the page's tags: both sides or none, in dots per centimetre where the unit
// says so, else in dots per inch.
void tiffResolution(TIFF* tiff, QImage& raster) {
    float x = 0, y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) ||
        !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y))
        return;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    setResolution(raster, double(x) * scale, double(y) * scale);
}

// The rows of a page of interleaved strips, one by one.
bool tiffScanlines(TIFF* tiff, const Plan& plan, QImage& raster) {
    const Buffer row = buffer(size_t(TIFFScanlineSize64(tiff)) + 8);
    for (int y = 0; y < raster.height(); ++y) {
        if (TIFFReadScanline(tiff, row.get(), uint32_t(y), 0) < 0)
            return false;
        putRow(plan, row.get(), raster, y);
    }
    return true;
}

// The rows of a page of separate planes, a strip of each plane at a time.
bool tiffPlanarStrips(TIFF* tiff, const Plan& plan, QImage& raster) {
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const uint32_t height = uint32_t(raster.height());
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    const tmsize_t stripBytes = TIFFStripSize(tiff);
    const tmsize_t rowBytes = TIFFScanlineSize(tiff);
    if (stripBytes <= 0 || rowBytes <= 0 || stripBytes > TiffLargestAllocation)
        return false;
    const uint32_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
    std::vector<Buffer> planes;
    for (int c = 0; c < plan.channels; ++c)
        planes.push_back(buffer(size_t(stripBytes)));
    std::vector<const uchar*> rows(size_t(plan.channels));
    for (uint32_t strip = 0; strip < stripsPerPlane; ++strip) {
        for (int c = 0; c < plan.channels; ++c)
            if (TIFFReadEncodedStrip(tiff, uint32_t(c) * stripsPerPlane + strip,
                                     planes[size_t(c)].get(), stripBytes) < 0)
                return false;
        const uint32_t first = strip * rowsPerStrip;
        for (uint32_t y = first; y < std::min(height, first + rowsPerStrip); ++y) {
            for (int c = 0; c < plan.channels; ++c)
                rows[size_t(c)] = planes[size_t(c)].get() + tmsize_t(y - first) * rowBytes;
            putRow(plan, rows.data(), raster, int(y));
        }
    }
    return true;
}

// The rows of a tiled page, a row of tiles (of each plane) at a time.
bool tiffTiles(TIFF* tiff, const Plan& plan, QImage& raster) {
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    const tmsize_t tileBytes = TIFFTileSize(tiff);
    const tmsize_t tileRowBytes = TIFFTileRowSize(tiff);
    if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 || tileRowBytes <= 0 ||
        tileBytes > TiffLargestAllocation)
        return false;
    const uint32_t width = uint32_t(raster.width()), height = uint32_t(raster.height());
    const int planes = plan.planar ? plan.channels : 1;
    const int samplesInRow = plan.planar ? 1 : plan.channels;
    const qint64 bandRowBytes = (qint64(width) * samplesInRow * plan.bits + 7) / 8;
    const qint64 bandBytes = bandRowBytes * std::min(tileHeight, height);
    if (bandBytes * planes > qint64(TiffLargestAllocation) * 4)
        return false;
    const Buffer tile = buffer(size_t(tileBytes));
    std::vector<Buffer> bands;
    for (int p = 0; p < planes; ++p)
        bands.push_back(buffer(size_t(bandBytes)));
    std::vector<const uchar*> rows(static_cast<size_t>(planes));
    for (uint32_t top = 0; top < height; top += tileHeight) {
        const uint32_t bandRows = std::min(tileHeight, height - top);
        for (int p = 0; p < planes; ++p) {
            for (uint32_t left = 0; left < width; left += tileWidth) {
                if (TIFFReadTile(tiff, tile.get(), left, top, 0, uint16_t(p)) < 0)
                    return false;
                // Tiles are multiples of 16 pixels wide: each starts at a whole byte.
                const qint64 offset = (qint64(left) * samplesInRow * plan.bits) / 8;
                const qint64 bytes = std::min<qint64>(tileRowBytes, bandRowBytes - offset);
                for (uint32_t r = 0; r < bandRows; ++r)
                    std::memcpy(bands[size_t(p)].get() + qint64(r) * bandRowBytes + offset,
                                tile.get() + qint64(r) * tileRowBytes, size_t(bytes));
            }
        }
        for (uint32_t r = 0; r < bandRows; ++r) {
            for (int p = 0; p < planes; ++p)
                rows[size_t(p)] = bands[size_t(p)].get() + qint64(r) * bandRowBytes;
            putRow(plan, rows.data(), raster, int(top + r));
        }
    }
    return true;
}

OwnPage readTiff(const FileBytes& file, int number, const QString& where) {
    OwnPage page;
    const QString cannotDecode = QStringLiteral("%1: cannot decode %2: %3").arg(where, file.name);
    TiffSource source;
    source.data = reinterpret_cast<const uchar*>(file.data.constData());
    source.size = toff_t(file.data.size());
    auto failed = [&](const QString& reason) {
        fail(IGE_CANT_DECODE, cannotDecode.arg(source.failure.isEmpty() ? reason : source.failure));
        page.outcome = OwnPage::Outcome::Failed;
        return page;
    };
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, TiffLargestAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffSourceError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffSourceWarning, &source);
    TiffHandle tiff(TIFFClientOpenExt("", "r", &source, tiffSourceRead, tiffSourceWrite,
                                      tiffSourceSeek, tiffSourceClose, tiffSourceSize,
                                      tiffSourceMap, tiffSourceUnmap, options));
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return failed(QStringLiteral("no TIFF directory"));
    if (number > 1 && !TIFFSetDirectory(tiff.get(), tdir_t(number - 1)))
        return failed(QStringLiteral("no page %1").arg(number));
    const TiffPage tags = tiffPage(tiff.get());
    if (tags.width == 0 || tags.height == 0)
        return failed(QStringLiteral("no size"));
    if (!sizeTaken(tags.width, tags.height, file, where)) {
        page.outcome = OwnPage::Outcome::Failed;
        return page;
    }
    const std::optional<Plan> plan = tiffPlan(tiff.get(), tags);
    if (!plan)
        return page; // not ours
    const PixelClaim claim(qint64(tags.width) * tags.height);
    QImage raster = emptyRaster(*plan, tags.width, tags.height);
    const bool read = TIFFIsTiled(tiff.get()) ? tiffTiles(tiff.get(), *plan, raster)
                      : plan->planar          ? tiffPlanarStrips(tiff.get(), *plan, raster)
                                              : tiffScanlines(tiff.get(), *plan, raster);
    if (!read)
        return failed(QStringLiteral("the image cannot be decoded"));
    tiffResolution(tiff.get(), raster);
    page.outcome = OwnPage::Outcome::Read;
    page.raster = std::move(raster);
    page.bitsPerPixel = plan->bitsPerPixel;
    return page;
}

} // namespace

bool ownReaderTakes(AT_MODE fileType) {
    return (fileType == IG_FORMAT_PNG || fileType == IG_FORMAT_TIFF) &&
           !codecLibraryReadsAll.load();
}

OwnPage readOwnPage(const FileBytes& file, AT_MODE fileType, int page, const QString& where) {
    if (fileType == IG_FORMAT_PNG) {
        if (page != 1) {
            fail(IGE_PAGE_NOT_PRESENT,
                 QStringLiteral("%1: %2 has no page %3").arg(where, file.name).arg(page));
            OwnPage none;
            none.outcome = OwnPage::Outcome::Failed;
            return none;
        }
        return readPng(file, where);
    }
    return readTiff(file, page, where);
}

} // namespace qvgear

extern "C" void qvgear_codec_library_reads_all(int32_t on) {
    qvgear::codecLibraryReadsAll = on != 0;
}
