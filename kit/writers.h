// Inside the kit: the encoders of its own. The common formats (JPEG, PNG, TIFF, BMP) are written
// through their own codec libraries straight from the kit's rasters, a row at a time, into the
// file being written: no copy of the picture is made at another depth, and no size the kit
// accepts is refused by another library's policy. The formats the codec library does not write
// (Encapsulated PostScript, whose writers the system's policy closes, and placeable metafiles)
// are encoded here too. Rasters are Format_Mono for 1 bit a pixel, Format_Indexed8 for 4 and 8
// (at most 16 or 256 entries) and Format_RGB888 for 24. Each returns false with the reason in
// failure.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

class QIODevice;

namespace qvgear {

// A raster with the depth it is written at.
struct RasterPage {
    const QImage* raster;
    int bitsPerPixel;
};

// The largest side a JPEG (and a JPEG-compressed TIFF strip) holds.
constexpr int JpegLargestSide = 65500;

// A baseline JFIF of quality 90 with full-resolution colour, grey for an 8-bit raster (whose
// palette is grey), YCbCr for 24; the raster's resolution in dots per inch.
bool writeJpeg(const RasterPage& page, QIODevice& out, QString& failure);

// A PNG at the raster's depth: a palette of 2, 16 or 256 entries at 1, 4 or 8 bits a pixel, or
// 8-bit RGB; the raster's resolution in dots per metre.
bool writePng(const RasterPage& page, QIODevice& out, QString& failure);

enum class TiffScheme { None, PackBits, Lzw, Jpeg, Huffman, Group3, Group3TwoD, Group4 };

// A TIFF of one directory a page. Palettes stay palettes; a one-bit raster of black and white
// is bilevel, and the fax schemes (Huffman, Group 3 one- and two-dimensional, Group 4) write
// every one-bit raster as bilevel, the lighter of its two colours as white. JPEG takes 8-bit
// grey and 24-bit RGB.
bool writeTiff(const std::vector<RasterPage>& pages, TiffScheme scheme, QIODevice& out,
               QString& failure);

// A Windows bitmap (a 40-byte information header) at the raster's depth, uncompressed, or in
// 8-bit run lengths when asked.
bool writeBmp(const RasterPage& page, bool runLengths, QIODevice& out, QString& failure);

// Encapsulated PostScript of one raster: a bounding box of its size in points at its
// resolution (72 dots per inch when it has none), and its pixels as a PostScript image.
QByteArray writeEps(const QImage& raster, QString& failure);

// A placeable Windows metafile of one raster: one device-independent bitmap stretched over the
// picture's frame.
QByteArray writeWmf(const QImage& raster, int bitsPerPixel, QString& failure);

} // namespace qvgear
