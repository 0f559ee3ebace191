// The kit's own encoders: CCITT Huffman and two-dimensional Group 3 TIFF (through libtiff's
// fax codec), Encapsulated PostScript and placeable Windows metafiles.
#include "kit/writers.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tiffio.h>

namespace qvgear {

namespace {

// ---------------------------------------------------------------------------------------------
// TIFF in memory: libtiff writes through these procedures into a growing buffer.

struct MemoryFile {
    QByteArray data;
    qint64 position = 0;
};

tsize_t memoryRead(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const qint64 n = std::clamp<qint64>(file->data.size() - file->position, 0, size);
    std::memcpy(buffer, file->data.constData() + file->position, size_t(n));
    file->position += n;
    return tsize_t(n);
}

tsize_t memoryWrite(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const qint64 end = file->position + size;
    if (end > file->data.size())
        file->data.resize(qsizetype(end), '\0');
    std::memcpy(file->data.data() + file->position, buffer, size_t(size));
    file->position = end;
    return size;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    qint64 to = qint64(offset);
    if (whence == SEEK_CUR)
        to += file->position;
    else if (whence == SEEK_END)
        to += file->data.size();
    if (to < 0)
        return toff_t(-1);
    file->position = to;
    return toff_t(to);
}

int memoryClose(thandle_t) {
    return 0;
}

toff_t memorySize(thandle_t handle) {
    return toff_t(static_cast<MemoryFile*>(handle)->data.size());
}

int noMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}

void noUnmap(thandle_t, tdata_t, toff_t) {}

// Whether index 1 of a one-bit raster is the lighter colour.
bool oneIsLighter(const QImage& raster) {
    const QVector<QRgb> table = raster.colorTable();
    if (table.size() < 2)
        return true;
    return qGray(table[1]) >= qGray(table[0]);
}

// ---------------------------------------------------------------------------------------------
// Text and little-endian words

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

// A device-independent bitmap of the raster (header, palette, rows bottom up), at its depth.
QByteArray dib(const QImage& raster, int bitsPerPixel) {
    const int bits =
        bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 ? bitsPerPixel : 24;
    const int w = raster.width(), h = raster.height();
    const qsizetype stride = ((qsizetype(w) * bits + 31) / 32) * 4;
    const QVector<QRgb> table = bits <= 8 ? raster.colorTable() : QVector<QRgb>();
    const int entries = bits <= 8 ? 1 << bits : 0;
    QByteArray out;
    putDword(out, 40);
    putDword(out, uint32_t(w));
    putDword(out, uint32_t(h));
    putWord(out, 1);
    putWord(out, uint16_t(bits));
    putDword(out, 0); // uncompressed
    putDword(out, uint32_t(stride * h));
    putDword(out, uint32_t(std::max(0, raster.dotsPerMeterX())));
    putDword(out, uint32_t(std::max(0, raster.dotsPerMeterY())));
    putDword(out, uint32_t(entries));
    putDword(out, 0);
    for (int i = 0; i < entries; ++i) {
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append(char(0));
    }
    const QImage rgb = bits == 24 ? raster.convertToFormat(QImage::Format_RGB888) : QImage();
    QByteArray row(stride, '\0');
    for (int y = h - 1; y >= 0; --y) {
        row.fill('\0');
        char* to = row.data();
        if (bits == 24) {
            const uchar* from = rgb.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                to[3 * x] = char(from[3 * x + 2]);
                to[3 * x + 1] = char(from[3 * x + 1]);
                to[3 * x + 2] = char(from[3 * x]);
            }
        } else if (bits == 1) {
            std::memcpy(to, raster.constScanLine(y), size_t((w + 7) / 8));
        } else if (bits == 4) {
            const uchar* from = raster.constScanLine(y);
            for (int x = 0; x < w; ++x)
                to[x / 2] = char(to[x / 2] | ((from[x] & 0x0f) << (x % 2 ? 0 : 4)));
        } else {
            std::memcpy(to, raster.constScanLine(y), size_t(w));
        }
        out += row;
    }
    return out;
}

} // namespace

QByteArray writeFaxTiff(const std::vector<const QImage*>& pages, bool twoDimensional,
                        QString& failure) {
    MemoryFile file;
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFF* tiff = TIFFClientOpen("fax", "w", &file, memoryRead, memoryWrite, memorySeek, memoryClose,
                                memorySize, noMap, noUnmap);
    if (!tiff) {
        failure = QStringLiteral("the TIFF encoder cannot start");
        return {};
    }
    bool written = true;
    for (const QImage* page : pages) {
        const QImage& raster = *page;
        const int w = raster.width(), h = raster.height();
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(w));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(h));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        // The codec's own convention is 0 for white; the raster's bits are kept and the
        // photometric interpretation says which of its two colours is the lighter.
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     oneIsLighter(raster) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
        if (twoDimensional) {
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
            TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, uint32_t(GROUP3OPT_2DENCODING));
        } else {
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
        }
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
        if (raster.dotsPerMeterX() > 0 && raster.dotsPerMeterY() > 0) {
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(raster.dotsPerMeterX() * 0.0254));
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(raster.dotsPerMeterY() * 0.0254));
        }
        if (pages.size() > 1) {
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(&page - pages.data()),
                         uint16_t(pages.size()));
        }
        QByteArray line((w + 7) / 8, '\0');
        for (int y = 0; y < h && written; ++y) {
            std::memcpy(line.data(), raster.constScanLine(y), size_t(line.size()));
            written = TIFFWriteScanline(tiff, line.data(), uint32_t(y), 0) == 1;
        }
        written = written && TIFFWriteDirectory(tiff) == 1;
        if (!written)
            break;
    }
    TIFFClose(tiff);
    if (!written) {
        failure = QStringLiteral("the TIFF encoder failed");
        return {};
    }
    return file.data;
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
    const QByteArray bitmap = dib(raster, bitsPerPixel);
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
