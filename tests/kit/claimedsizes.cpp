/*
 * Builds small image files whose headers claim a size other than the pixels they hold. The JPEG,
 * PNG and bitmap start from a real 16×16 picture that Qt encodes, and then have their size fields
 * overwritten at the offsets their formats fix. The GIF, TIFF and TGA are put together byte by
 * byte. The little-endian writers fill GIF, bitmap, TIFF and TGA fields; the big-endian writer and
 * the CRC serve PNG, whose decoders check each chunk's checksum.
 */
#include "claimedsizes.h"

#include <QBuffer>
#include <QImage>
#include <array>

namespace kittest {

namespace {

// Writes the low 16 bits of v at at and at+1, low byte first; both indexes must already lie inside
// d, since nothing here grows it, and a negative int argument keeps only its low 16 bits.
void putLe16(QByteArray& d, int at, uint32_t v) {
    d[at] = char(v & 0xff);
    d[at + 1] = char((v >> 8) & 0xff);
}
void putLe32(QByteArray& d, int at, uint32_t v) {
    putLe16(d, at, v & 0xffff);
    putLe16(d, at + 2, v >> 16);
}
void putBe32(QByteArray& d, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (24 - 8 * i)) & 0xff);
}

// A small real picture with some detail, encoded in the format.
QByteArray encoded(const char* format) {
    QImage raster(16, 16, QImage::Format_RGB888);
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x)
            raster.setPixel(x, y, qRgb(x * 16, y * 16, (x ^ y) * 16));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    raster.save(&buffer, format);
    return bytes;
}

// Bitwise reflected CRC-32, as PNG chunks carry it, over length bytes starting at from; the mask
// 0u - (crc & 1) is all ones only when the low bit is set, so the polynomial is XORed in just
// then.
uint32_t crc32Of(const QByteArray& d, int from, int length) {
    uint32_t crc = 0xffffffffu;
    for (int i = from; i < from + length; ++i) {
        crc ^= uint8_t(d[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

} // namespace

QByteArray jpegClaiming(int width, int height) {
    QByteArray d = encoded("JPEG");
    // Finds the first baseline frame marker; its segment holds a 2-byte length and a 1-byte
    // precision, then the height at +5 and the width at +7, each big-endian. With no such marker
    // the result is empty.
    const int sof = int(d.indexOf("\xff\xc0"));
    if (sof < 0)
        return {};
    d[sof + 5] = char(height >> 8);
    d[sof + 6] = char(height);
    d[sof + 7] = char(width >> 8);
    d[sof + 8] = char(width);
    return d;
}

QByteArray pngClaiming(uint32_t width, uint32_t height) {
    QByteArray d = encoded("PNG");
    // After the 8-byte signature and IHDR's length and type, the width sits at 16 and the height
    // at 20; the CRC at 29 covers IHDR's type and its 13 data bytes, which is 17 bytes from 12.
    putBe32(d, 16, width);
    putBe32(d, 20, height);
    putBe32(d, 29, crc32Of(d, 12, 17));
    return d;
}

QByteArray gifClaiming(int screenWidth, int screenHeight, int frameWidth, int frameHeight) {
    QByteArray d("GIF89a");
    d.append(7, '\0');
    putLe16(d, 6, screenWidth);
    putLe16(d, 8, screenHeight);
    d[10] = char(0x80); // a global table of two entries
    d.append("\x00\x00\x00\xff\xff\xff", 6);
    // The image descriptor: the separator, then left and top left at zero, the width at 5, the
    // height at 7 and a zero flag byte, so the frame uses the global table.
    QByteArray frame(10, '\0');
    frame[0] = 0x2c;
    putLe16(frame, 5, frameWidth);
    putLe16(frame, 7, frameHeight);
    d.append(frame);
    d.append("\x02\x02\x4c\x01\x00\x3b", 6);
    return d;
}

QByteArray bmpClaiming(int32_t width, int32_t height) {
    QByteArray d = encoded("BMP");
    // In the info header after the 14-byte file header, the width sits at 18 and the height at 22;
    // the cast keeps a negative height's two's-complement bits.
    putLe32(d, 18, uint32_t(width));
    putLe32(d, 22, uint32_t(height));
    return d;
}

QByteArray tiffClaiming(const QList<QSize>& pages) {
    QByteArray d("II*\0\0\0\0\0", 8);
    d.append(16, '\x80'); // the pixel bytes every page points at
    // The first directory follows the 8-byte header and the 16 pixel bytes, so it starts at 24.
    putLe32(d, 4, uint32_t(d.size()));
    for (int p = 0; p < pages.size(); ++p) {
        const int at = int(d.size());
        // Each entry is a tag, a field type (3 short, 4 long) and a value; every page points its
        // single strip at offset 8 with 16 bytes and gives its claimed height as rows per strip.
        const QList<std::array<uint32_t, 3>> entries = {
            {256, 4, uint32_t(pages[p].width())},
            {257, 4, uint32_t(pages[p].height())},
            {258, 3, 8},
            {259, 3, 1},
            {262, 3, 1},
            {273, 4, 8},
            {277, 3, 1},
            {278, 4, uint32_t(pages[p].height())},
            {279, 4, 16},
        };
        // A count, then 12 bytes per entry, then the next directory's offset: 2 + 108 + 4 = 114
        // bytes for nine entries.
        QByteArray ifd(2 + 12 * entries.size() + 4, '\0');
        putLe16(ifd, 0, uint32_t(entries.size()));
        for (int i = 0; i < entries.size(); ++i) {
            putLe16(ifd, 2 + 12 * i, entries[i][0]);
            putLe16(ifd, 4 + 12 * i, entries[i][1]);
            putLe32(ifd, 6 + 12 * i, 1);
            // A count of 1 keeps each value inside its entry; a short written little-endian into
            // the 32-bit field lands in the field's first two bytes, where readers look for it.
            putLe32(ifd, 10 + 12 * i, entries[i][2]);
        }
        const bool last = p == pages.size() - 1;
        // Each directory links to the one appended right after it, and the last links to 0: the
        // first, at 24, points to 138.
        putLe32(ifd, int(ifd.size()) - 4, last ? 0 : uint32_t(at + ifd.size()));
        d.append(ifd);
    }
    return d;
}

QByteArray tgaClaiming(int width, int height) {
    QByteArray d(18, '\0');
    d[2] = 10; // run-length true colour
    putLe16(d, 12, width);
    putLe16(d, 14, height);
    // 24 bits per pixel.
    d[16] = 24;
    d.append(QByteArray("\xff\0\0\0", 4).repeated(64));
    return d;
}

} // namespace kittest
