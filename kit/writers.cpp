// The kit's own encoders: JPEG through the JPEG library, PNG through libpng, TIFF of every
// scheme the catalogue saves through libtiff, Windows bitmaps, Encapsulated PostScript and
// placeable Windows metafiles. Each writes the raster a row at a time; the JPEG and PNG
// libraries report a failure by a jump out of their call, so each call into them stands in a
// function of its own that holds no object with a destructor across the jump.
#include "kit/writers.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <memory>
#include <png.h>
#include <tiffio.h>

namespace qvgear {

namespace {

// ---------------------------------------------------------------------------------------------
// Rows

// The palette written for a raster of 1, 4 or 8 bits a pixel: its own entries, padded with
// black to the 2, 16 or 256 entries of its depth, so that a reader finds the raster's depth.
QVector<QRgb> paddedTable(const QImage& raster, int bitsPerPixel) {
    QVector<QRgb> table = raster.colorTable();
    const int entries = 1 << bitsPerPixel;
    table.resize(entries, qRgb(0, 0, 0));
    return table;
}

// The raster in the format its depth is kept in; a raster already in it is shared, not copied.
QImage inKitFormat(const QImage& raster, int bitsPerPixel) {
    const QImage::Format format = bitsPerPixel == 1   ? QImage::Format_Mono
                                  : bitsPerPixel <= 8 ? QImage::Format_Indexed8
                                                      : QImage::Format_RGB888;
    return raster.format() == format ? raster : raster.convertToFormat(format);
}

// Bytes of one row of packed samples, the leftmost pixel in the high bits.
qsizetype packedRowBytes(int width, int bitsPerPixel) {
    return (qsizetype(width) * bitsPerPixel + 7) / 8;
}

// One row of palette indexes packed at 1, 4 or 8 bits a pixel, the leftmost pixel in the high
// bits; a row of a one-bit raster is packed already.
const uchar* packedIndexes(const QImage& raster, int y, int bitsPerPixel, uchar* buffer) {
    const uchar* line = raster.constScanLine(y);
    if (bitsPerPixel != 4)
        return line;
    const int width = raster.width();
    std::memset(buffer, 0, size_t(packedRowBytes(width, 4)));
    for (int x = 0; x < width; ++x)
        buffer[x / 2] = uchar(buffer[x / 2] | ((line[x] & 0x0f) << (x % 2 ? 0 : 4)));
    return buffer;
}

// A resolution in dots per metre as dots per inch: a whole number when it stands for one (a
// raster keeps 300 dots per inch as 11811 dots per metre, 96 as 3780; a whole number of dots
// per metre is within 0.0127 of the dots per inch it was rounded from).
double dotsPerInch(int dotsPerMeter) {
    const double dpi = dotsPerMeter * 0.0254;
    return std::abs(dpi - std::round(dpi)) <= 0.013 ? std::round(dpi) : dpi;
}

bool hasResolution(const QImage& raster) {
    return raster.dotsPerMeterX() > 0 && raster.dotsPerMeterY() > 0;
}

// Whether a two-entry palette is black and white, in either order: a bilevel image holds it
// exactly.
bool blackAndWhite(const QVector<QRgb>& table) {
    auto pure = [](QRgb c, int v) { return qRed(c) == v && qGreen(c) == v && qBlue(c) == v; };
    return table.size() == 2 && ((pure(table[0], 0) && pure(table[1], 255)) ||
                                 (pure(table[0], 255) && pure(table[1], 0)));
}

// Whether index 1 of a one-bit raster is the lighter colour.
bool oneIsLighter(const QVector<QRgb>& table) {
    return qGray(table[1]) >= qGray(table[0]);
}

// ---------------------------------------------------------------------------------------------
// JPEG

struct JpegEncoderJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegEncoderJumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegEncoderJump*>(info->err)->jump, 1);
}
void jpegEncoderQuiet(j_common_ptr, int) {}
void jpegEncoderNoOutput(j_common_ptr) {}

// The compressed bytes go through a buffer into the device; a failed write stops the encoder.
struct JpegSink {
    jpeg_destination_mgr manager;
    QIODevice* device;
    JOCTET* buffer;
    size_t size;
};

void jpegSinkStart(j_compress_ptr info) {
    auto* sink = reinterpret_cast<JpegSink*>(info->dest);
    sink->manager.next_output_byte = sink->buffer;
    sink->manager.free_in_buffer = sink->size;
}

boolean jpegSinkFlush(j_compress_ptr info) {
    auto* sink = reinterpret_cast<JpegSink*>(info->dest);
    if (sink->device->write(reinterpret_cast<const char*>(sink->buffer), qint64(sink->size)) !=
        qint64(sink->size))
        jpegEncoderJumpOut(reinterpret_cast<j_common_ptr>(info));
    jpegSinkStart(info);
    return TRUE;
}

void jpegSinkEnd(j_compress_ptr info) {
    auto* sink = reinterpret_cast<JpegSink*>(info->dest);
    const qint64 used = qint64(sink->size - sink->manager.free_in_buffer);
    if (sink->device->write(reinterpret_cast<const char*>(sink->buffer), used) != used)
        jpegEncoderJumpOut(reinterpret_cast<j_common_ptr>(info));
}

struct JpegEncoder {
    jpeg_compress_struct info{};
    JpegEncoderJump error{};
    JpegSink sink{};
    bool created = false;

    JpegEncoder() = default;
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;
    ~JpegEncoder() {
        if (created)
            jpeg_destroy_compress(&info);
    }

    // Compresses the raster's rows; grey rows are mapped through the palette into the buffer.
    bool encode(const QImage& raster, bool grey, const uchar* greyOf, uchar* buffer, int xDpi,
                int yDpi) {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = jpegEncoderJumpOut;
        error.manager.emit_message = jpegEncoderQuiet;
        error.manager.output_message = jpegEncoderNoOutput;
        if (setjmp(error.jump))
            return false;
        jpeg_create_compress(&info);
        created = true;
        sink.manager.init_destination = jpegSinkStart;
        sink.manager.empty_output_buffer = jpegSinkFlush;
        sink.manager.term_destination = jpegSinkEnd;
        info.dest = &sink.manager;
        info.image_width = JDIMENSION(raster.width());
        info.image_height = JDIMENSION(raster.height());
        info.input_components = grey ? 1 : 3;
        info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        // At this quality the colour keeps its full resolution.
        for (int c = 0; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
        info.dct_method = JDCT_ISLOW;
        info.write_JFIF_header = TRUE;
        if (xDpi > 0 && yDpi > 0) {
            info.density_unit = 1;
            info.X_density = UINT16(xDpi);
            info.Y_density = UINT16(yDpi);
        }
        jpeg_start_compress(&info, TRUE);
        const int width = raster.width();
        while (info.next_scanline < info.image_height) {
            const uchar* line = raster.constScanLine(int(info.next_scanline));
            JSAMPROW row = const_cast<JSAMPROW>(line);
            if (grey) {
                for (int x = 0; x < width; ++x)
                    buffer[x] = greyOf[line[x]];
                row = buffer;
            }
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        return true;
    }
};

// A resolution that fits the JFIF header's 16-bit density, else none.
int jfifDensity(int dotsPerMeter) {
    const long dpi = std::lround(dotsPerMeter * 0.0254);
    return dpi >= 1 && dpi <= 65535 ? int(dpi) : 0;
}

// ---------------------------------------------------------------------------------------------
// PNG

void pngQuiet(png_structp, png_const_charp) {}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
        png_error(png, "the file cannot be written");
}

void pngFlush(png_structp) {}

// Writes the rows with libpng; its failures jump back here.
bool encodePng(png_structp png, png_infop info, const QImage& raster, int bitsPerPixel,
               const png_color* palette, int entries, uchar* buffer) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    const bool indexed = bitsPerPixel <= 8;
    png_set_IHDR(png, info, png_uint_32(raster.width()), png_uint_32(raster.height()),
                 indexed ? bitsPerPixel : 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed)
        png_set_PLTE(png, info, palette, entries);
    if (hasResolution(raster))
        png_set_pHYs(png, info, png_uint_32(raster.dotsPerMeterX()),
                     png_uint_32(raster.dotsPerMeterY()), PNG_RESOLUTION_METER);
    png_set_compression_buffer_size(png, 1 << 18);
    // A photograph's rows, each as its difference from the row above, deflated at level 3: near
    // the smallest file the usual settings give, at a fifth of the default's time. Palette rows
    // stay unfiltered, as libpng leaves them.
    if (!indexed) {
        png_set_compression_level(png, 3);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    }
    png_write_info(png, info);
    for (int y = 0; y < raster.height(); ++y)
        png_write_row(png, indexed ? packedIndexes(raster, y, bitsPerPixel, buffer)
                                   : raster.constScanLine(y));
    png_write_end(png, info);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TIFF: libtiff writes through these procedures into the device (and reads back a directory it
// wrote, to link the next page's to it), its messages kept with the file rather than printed.

struct TiffTarget {
    QIODevice* device;
    QString message;
    bool failed = false; // a write or a seek of the device failed, wherever libtiff was
};

tsize_t tiffRead(thandle_t handle, tdata_t buffer, tsize_t size) {
    return tsize_t(
        static_cast<TiffTarget*>(handle)->device->read(static_cast<char*>(buffer), qint64(size)));
}

tsize_t tiffWrite(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* target = static_cast<TiffTarget*>(handle);
    const qint64 written = target->device->write(static_cast<const char*>(buffer), qint64(size));
    target->failed = target->failed || written != qint64(size);
    return tsize_t(written);
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* target = static_cast<TiffTarget*>(handle);
    QIODevice* device = target->device;
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR)
        to += device->pos();
    else if (whence == SEEK_END)
        to += device->size();
    if (to < 0 || !device->seek(to)) {
        target->failed = true;
        return toff_t(-1);
    }
    return toff_t(to);
}

int tiffClose(thandle_t) {
    return 0;
}

toff_t tiffSize(thandle_t handle) {
    return toff_t(static_cast<TiffTarget*>(handle)->device->size());
}

int tiffNoMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void tiffNoUnmap(thandle_t, tdata_t, toff_t) {}

int tiffMessage(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    auto* target = static_cast<TiffTarget*>(user);
    if (target->message.isEmpty())
        target->message = QString::fromLocal8Bit(text);
    return 1;
}

int tiffIgnore(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

uint16_t tiffCompression(TiffScheme scheme) {
    switch (scheme) {
    case TiffScheme::None:
        return COMPRESSION_NONE;
    case TiffScheme::PackBits:
        return COMPRESSION_PACKBITS;
    case TiffScheme::Lzw:
        return COMPRESSION_LZW;
    case TiffScheme::Jpeg:
        return COMPRESSION_JPEG;
    case TiffScheme::Huffman:
        return COMPRESSION_CCITTRLE;
    case TiffScheme::Group3:
    case TiffScheme::Group3TwoD:
        return COMPRESSION_CCITTFAX3;
    case TiffScheme::Group4:
        return COMPRESSION_CCITTFAX4;
    }
    return COMPRESSION_NONE;
}

bool faxScheme(TiffScheme scheme) {
    return scheme == TiffScheme::Huffman || scheme == TiffScheme::Group3 ||
           scheme == TiffScheme::Group3TwoD || scheme == TiffScheme::Group4;
}

// Writes one page as the current directory.
bool writeTiffPage(TIFF* tiff, const RasterPage& page, TiffScheme scheme, int number, int pages) {
    const QImage raster = inKitFormat(*page.raster, page.bitsPerPixel);
    const int bits = page.bitsPerPixel == 1 || page.bitsPerPixel == 4 || page.bitsPerPixel == 8
                         ? page.bitsPerPixel
                         : 24;
    const int w = raster.width(), h = raster.height();
    const QVector<QRgb> table = bits <= 8 ? paddedTable(raster, bits) : QVector<QRgb>();
    const bool greyJpeg = scheme == TiffScheme::Jpeg && bits == 8;
    const bool bilevel = bits == 1 && (faxScheme(scheme) || blackAndWhite(table));
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits == 24 ? 8 : bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bits == 24 ? 3 : 1));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    std::vector<uint16_t> colourMap;
    if (bits == 24) {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    } else if (greyJpeg) {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else if (bilevel) {
        // The raster's bits are kept; the interpretation says which of its colours is white.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     oneIsLighter(table) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    } else {
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        const int entries = int(table.size());
        colourMap.resize(size_t(entries) * 3);
        for (int i = 0; i < entries; ++i) {
            colourMap[size_t(i)] = uint16_t(qRed(table[i]) * 257);
            colourMap[size_t(entries + i)] = uint16_t(qGreen(table[i]) * 257);
            colourMap[size_t(2 * entries + i)] = uint16_t(qBlue(table[i]) * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, colourMap.data(), colourMap.data() + entries,
                     colourMap.data() + 2 * entries);
    }
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, tiffCompression(scheme));
    if (scheme == TiffScheme::Group3)
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_FILLBITS));
    else if (scheme == TiffScheme::Group3TwoD)
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_2DENCODING));
    else if (scheme == TiffScheme::Jpeg)
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
    else if (scheme == TiffScheme::Lzw && bits == 24)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // Strips of about 64 KB; a JPEG strip is a whole number of the codec's blocks of 8 rows.
    const qsizetype rowBytes = packedRowBytes(w, bits);
    int rowsPerStrip = int(std::clamp<qsizetype>(65536 / std::max<qsizetype>(rowBytes, 1), 1, h));
    if (scheme == TiffScheme::Jpeg)
        rowsPerStrip = std::max(8, rowsPerStrip / 8 * 8);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
    if (hasResolution(raster)) {
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dotsPerInch(raster.dotsPerMeterX())));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dotsPerInch(raster.dotsPerMeterY())));
    }
    if (pages > 1) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(number), uint16_t(pages));
    }
    // The encoder may change the row it is given (a predictor works in place): it gets a copy.
    std::vector<uchar> row(size_t(rowBytes) + 16);
    std::vector<uchar> packed(size_t(rowBytes) + 16);
    for (int y = 0; y < h; ++y) {
        const uchar* from = bits == 24 ? raster.constScanLine(y)
                            : greyJpeg ? raster.constScanLine(y)
                                       : packedIndexes(raster, y, bits, packed.data());
        if (greyJpeg)
            for (int x = 0; x < w; ++x)
                row[size_t(x)] = uchar(qGray(table[from[x]]));
        else
            std::memcpy(row.data(), from, size_t(rowBytes));
        if (TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) != 1)
            return false;
    }
    return TIFFWriteDirectory(tiff) == 1;
}

// ---------------------------------------------------------------------------------------------
// Windows bitmaps

void putWord(QByteArray& out, uint16_t value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void putDword(QByteArray& out, uint32_t value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

int dibBits(int bitsPerPixel) {
    return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 ? bitsPerPixel : 24;
}

qsizetype dibStride(int width, int bits) {
    return ((qsizetype(width) * bits + 31) / 32) * 4;
}

// A device-independent bitmap's information header and palette.
QByteArray dibHeader(const QImage& raster, int bits, uint32_t compression, uint32_t imageBytes) {
    const int entries = bits <= 8 ? 1 << bits : 0;
    const QVector<QRgb> table = bits <= 8 ? paddedTable(raster, bits) : QVector<QRgb>();
    QByteArray out;
    putDword(out, 40);
    putDword(out, uint32_t(raster.width()));
    putDword(out, uint32_t(raster.height()));
    putWord(out, 1);
    putWord(out, uint16_t(bits));
    putDword(out, compression);
    putDword(out, imageBytes);
    putDword(out, uint32_t(std::max(0, raster.dotsPerMeterX())));
    putDword(out, uint32_t(std::max(0, raster.dotsPerMeterY())));
    putDword(out, uint32_t(entries));
    putDword(out, 0);
    for (int i = 0; i < entries; ++i) {
        out.append(char(qBlue(table[i])));
        out.append(char(qGreen(table[i])));
        out.append(char(qRed(table[i])));
        out.append(char(0));
    }
    return out;
}

// One row of a bitmap at its depth (blue, green, red for 24 bits), padded to 4 bytes.
void dibRow(const QImage& raster, int y, int bits, uchar* out) {
    const int w = raster.width();
    const qsizetype stride = dibStride(w, bits);
    std::memset(out, 0, size_t(stride));
    const uchar* from = raster.constScanLine(y);
    if (bits == 24) {
        for (int x = 0; x < w; ++x) {
            out[3 * x] = from[3 * x + 2];
            out[3 * x + 1] = from[3 * x + 1];
            out[3 * x + 2] = from[3 * x];
        }
    } else {
        const uchar* packed = packedIndexes(raster, y, bits, out);
        if (packed != out)
            std::memcpy(out, packed, size_t(packedRowBytes(w, bits)));
    }
}

// One row of 8-bit indexes in run lengths: runs of one index, and stretches of three or more
// that do not repeat written as they are; the row's end marker follows.
void runLengthRow(const uchar* row, int width, QByteArray& out) {
    int i = 0;
    while (i < width) {
        int run = 1;
        while (i + run < width && run < 255 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            out.append(char(run)).append(char(row[i]));
            i += run;
            continue;
        }
        int end = i;
        while (end < width && end - i < 255 && !(end + 1 < width && row[end + 1] == row[end]))
            ++end;
        const int literal = std::max(1, end - i);
        if (literal >= 3) {
            out.append(char(0)).append(char(literal));
            out.append(reinterpret_cast<const char*>(row + i), literal);
            if (literal % 2)
                out.append(char(0));
        } else {
            for (int k = 0; k < literal; ++k)
                out.append(char(1)).append(char(row[i + k]));
        }
        i += literal;
    }
}

bool writeAll(QIODevice& out, const QByteArray& bytes) {
    return out.write(bytes) == qint64(bytes.size());
}

} // namespace

bool writeJpeg(const RasterPage& page, QIODevice& out, QString& failure) {
    const QImage& raster = *page.raster;
    if (raster.width() > JpegLargestSide || raster.height() > JpegLargestSide) {
        failure = QStringLiteral("a JPEG holds at most %1 pixels a side").arg(JpegLargestSide);
        return false;
    }
    const bool grey = page.bitsPerPixel == 8;
    const QImage rows = inKitFormat(raster, grey ? 8 : 24);
    uchar greyOf[256] = {};
    if (grey) {
        const QVector<QRgb> table = paddedTable(rows, 8);
        for (int i = 0; i < 256; ++i)
            greyOf[i] = uchar(qGray(table[i]));
    }
    std::vector<uchar> buffer(size_t(rows.width()) + 16);
    std::vector<JOCTET> compressed(size_t(1) << 18);
    auto encoder = std::make_unique<JpegEncoder>();
    encoder->sink.device = &out;
    encoder->sink.buffer = compressed.data();
    encoder->sink.size = compressed.size();
    if (!encoder->encode(rows, grey, greyOf, buffer.data(), jfifDensity(rows.dotsPerMeterX()),
                         jfifDensity(rows.dotsPerMeterY()))) {
        failure = QStringLiteral("the JPEG encoder failed");
        return false;
    }
    return true;
}

bool writePng(const RasterPage& page, QIODevice& out, QString& failure) {
    const int bits = page.bitsPerPixel == 1 || page.bitsPerPixel == 4 || page.bitsPerPixel == 8
                         ? page.bitsPerPixel
                         : 24;
    const QImage rows = inKitFormat(*page.raster, bits);
    std::vector<png_color> palette;
    if (bits <= 8)
        for (QRgb c : paddedTable(rows, bits))
            palette.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
    std::vector<uchar> buffer(size_t(packedRowBytes(rows.width(), bits)) + 16);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, pngQuiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        failure = QStringLiteral("out of memory");
        return false;
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    const bool written =
        encodePng(png, info, rows, bits, palette.data(), int(palette.size()), buffer.data());
    png_destroy_write_struct(&png, &info);
    if (!written)
        failure = QStringLiteral("the PNG encoder failed");
    return written;
}

bool writeTiff(const std::vector<RasterPage>& pages, TiffScheme scheme, QIODevice& out,
               QString& failure) {
    TiffTarget target{&out, QString()};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffMessage, &target);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffIgnore, nullptr);
    TIFF* tiff = TIFFClientOpenExt("image", "w", &target, tiffRead, tiffWrite, tiffSeek, tiffClose,
                                   tiffSize, tiffNoMap, tiffNoUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        failure = QStringLiteral("the TIFF encoder cannot start");
        return false;
    }
    bool written = true;
    for (size_t i = 0; i < pages.size() && written; ++i)
        written = writeTiffPage(tiff, pages[i], scheme, int(i), int(pages.size()));
    TIFFClose(tiff);
    written = written && !target.failed;
    if (!written)
        failure = target.message.isEmpty()
                      ? QStringLiteral("the TIFF encoder failed")
                      : QStringLiteral("the TIFF encoder failed: %1").arg(target.message);
    return written;
}

bool writeBmp(const RasterPage& page, bool runLengths, QIODevice& out, QString& failure) {
    const int bits = dibBits(page.bitsPerPixel);
    const QImage rows = inKitFormat(*page.raster, bits);
    const int w = rows.width(), h = rows.height();
    const qsizetype stride = dibStride(w, bits);
    const quint64 pixelBytes = quint64(stride) * quint64(h);
    const QByteArray header =
        dibHeader(rows, bits, runLengths ? 1 : 0, runLengths ? 0 : uint32_t(pixelBytes));
    const quint64 offset = 14 + quint64(header.size());
    if (!runLengths && offset + pixelBytes > 0xffffffffu) {
        failure = QStringLiteral("a bitmap holds at most 4 GB");
        return false;
    }
    auto fileHeader = [&](quint64 fileBytes) {
        QByteArray bytes("BM");
        putDword(bytes, uint32_t(fileBytes));
        putDword(bytes, 0);
        putDword(bytes, uint32_t(offset));
        return bytes;
    };
    failure = QStringLiteral("the bitmap cannot be written");
    const qint64 start = out.pos();
    // The rows go out in pieces of a few hundred kilobytes: a thumbnail in one write, a
    // panorama without a copy of itself.
    QByteArray pending = fileHeader(offset + pixelBytes) + header;
    auto flushed = [&](qsizetype below) {
        if (pending.size() < below)
            return true;
        const bool written = writeAll(out, pending);
        pending.clear();
        return written;
    };
    QByteArray row(stride, '\0');
    quint64 encoded = 0;
    for (int y = h - 1; y >= 0; --y) {
        if (!runLengths) {
            dibRow(rows, y, bits, reinterpret_cast<uchar*>(row.data()));
            pending += row;
        } else {
            const qsizetype before = pending.size();
            runLengthRow(rows.constScanLine(y), w, pending);
            // The end of a row, or of the bitmap.
            pending.append(char(0)).append(char(y == 0 ? 1 : 0));
            encoded += quint64(pending.size() - before);
            if (encoded + offset > 0xffffffffu)
                return false;
        }
        if (!flushed(1 << 18))
            return false;
    }
    if (!flushed(0))
        return false;
    if (runLengths) {
        // The sizes are known once the runs are written.
        QByteArray imageBytes;
        putDword(imageBytes, uint32_t(encoded));
        if (!out.seek(start) || !writeAll(out, fileHeader(offset + encoded)) ||
            !out.seek(start + 14 + 20) || !writeAll(out, imageBytes) ||
            !out.seek(start + qint64(offset + encoded)))
            return false;
    }
    failure.clear();
    return true;
}

QByteArray writeEps(const QImage& raster, QString& failure) {
    const int w = raster.width(), h = raster.height();
    if (w <= 0 || h <= 0) {
        failure = QStringLiteral("an empty image");
        return {};
    }
    const bool grey = raster.format() != QImage::Format_RGB888 && [&] {
        for (QRgb c : raster.colorTable())
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
                return false;
        return true;
    }();
    const QImage pixels =
        raster.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // A resolution kept in dots per metre stands for a whole number of dots per inch.
    const double xDpi = raster.dotsPerMeterX() > 0
                            ? std::max(1.0, std::round(raster.dotsPerMeterX() * 0.0254))
                            : 72;
    const double yDpi = raster.dotsPerMeterY() > 0
                            ? std::max(1.0, std::round(raster.dotsPerMeterY() * 0.0254))
                            : 72;
    const double width = w * 72.0 / xDpi, height = h * 72.0 / yDpi;
    const int samples = grey ? 1 : 3;
    QByteArray out;
    out += "%!PS-Adobe-3.0 EPSF-3.0\n";
    out += "%%Creator: Quorvella\n";
    out += QStringLiteral("%%BoundingBox: 0 0 %1 %2\n")
               .arg(int(std::ceil(width)))
               .arg(int(std::ceil(height)))
               .toLatin1();
    out += QStringLiteral("%%HiResBoundingBox: 0 0 %1 %2\n").arg(width).arg(height).toLatin1();
    out += "%%LanguageLevel: 2\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n";
    out += "gsave\n";
    out += QStringLiteral("%1 %2 scale\n").arg(width).arg(height).toLatin1();
    out += QStringLiteral("/line %1 string def\n").arg(w * samples).toLatin1();
    out += QStringLiteral("%1 %2 8 [%1 0 0 -%2 0 %2]\n").arg(w).arg(h).toLatin1();
    out += grey ? "{currentfile line readhexstring pop} image\n"
                : "{currentfile line readhexstring pop} false 3 colorimage\n";
    const qsizetype rowBytes = qsizetype(w) * samples;
    for (int y = 0; y < h; ++y) {
        const QByteArray hex = QByteArray::fromRawData(
                                   reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes)
                                   .toHex();
        // Lines of at most 72 characters, as the document structuring rules ask.
        for (qsizetype at = 0; at < hex.size(); at += 72) {
            out += hex.mid(at, 72);
            out += '\n';
        }
    }
    out += "grestore\nshowpage\n%%Trailer\n%%EOF\n";
    return out;
}

QByteArray writeWmf(const QImage& raster, int bitsPerPixel, QString& failure) {
    const int w = raster.width(), h = raster.height();
    // Metafile coordinates are 16-bit.
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) {
        failure = QStringLiteral("a metafile holds at most 32767 pixels a side");
        return {};
    }
    const int bits = dibBits(bitsPerPixel);
    const QImage rows = inKitFormat(raster, bits);
    const qsizetype stride = dibStride(w, bits);
    QByteArray bitmap = dibHeader(rows, bits, 0, uint32_t(stride * h));
    QByteArray row(stride, '\0');
    for (int y = h - 1; y >= 0; --y) {
        dibRow(rows, y, bits, reinterpret_cast<uchar*>(row.data()));
        bitmap += row;
    }
    QByteArray records;
    auto record = [&](uint16_t function, const QByteArray& parameters) {
        putDword(records, uint32_t(3 + parameters.size() / 2));
        putWord(records, function);
        records += parameters;
    };
    QByteArray p;
    putWord(p, 0);     // y
    putWord(p, 0);     // x
    record(0x020B, p); // SETWINDOWORG
    p.clear();
    putWord(p, uint16_t(h));
    putWord(p, uint16_t(w));
    record(0x020C, p); // SETWINDOWEXT
    p.clear();
    putDword(p, 0x00CC0020);                   // SRCCOPY
    putWord(p, 0);                             // colours are RGB entries
    for (int value : {h, w, 0, 0, h, w, 0, 0}) // source h, w, y, x; destination h, w, y, x
        putWord(p, uint16_t(value));
    p += bitmap;
    if (p.size() % 2)
        p += '\0';
    const qsizetype largest = 3 + p.size() / 2;
    record(0x0F43, p);            // STRETCHDIB
    record(0x0000, QByteArray()); // EOF
    if (largest > 0xffffffffLL) {
        failure = QStringLiteral("the image is too large for a metafile");
        return {};
    }
    // The placeable header: the frame in units of 1/inch, inch being the raster's resolution.
    const int inch = raster.dotsPerMeterX() > 0
                         ? std::clamp(int(raster.dotsPerMeterX() * 0.0254 + 0.5), 1, 32767)
                         : 96;
    QByteArray placeable;
    putDword(placeable, 0x9AC6CDD7u);
    for (int word : {0, 0, 0, w, h, inch})
        putWord(placeable, uint16_t(word));
    putDword(placeable, 0);
    uint16_t checksum = 0;
    for (int i = 0; i < 20; i += 2)
        checksum ^= qFromLittleEndian<uint16_t>(placeable.constData() + i);
    putWord(placeable, checksum);
    QByteArray header;
    putWord(header, 1);      // in a file
    putWord(header, 9);      // header words
    putWord(header, 0x0300); // version
    putDword(header, uint32_t(9 + records.size() / 2));
    putWord(header, 0); // objects
    putDword(header, uint32_t(largest));
    putWord(header, 0);
    return placeable + header + records;
}

} // namespace qvgear
