// Inside the kit: the encoders of its own, for save formats that the codec library does not
// write (it has no CCITT Huffman or two-dimensional G3 TIFF writer, and its PostScript writers
// are closed by the system's policy). Each returns the encoded file, or an empty array with the
// reason in failure.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

namespace qvgear {

// A TIFF of one-bit pages, one directory a page, in CCITT modified Huffman (compression 2) or
// two-dimensional CCITT Group 3 (compression 3 with the 2-D option). Rasters are Format_Mono.
QByteArray writeFaxTiff(const std::vector<const QImage*>& pages, bool twoDimensional,
                        QString& failure);

// Encapsulated PostScript of one raster: a bounding box of its size in points at its
// resolution (72 dots per inch when it has none), and its pixels as a PostScript image.
QByteArray writeEps(const QImage& raster, QString& failure);

// A placeable Windows metafile of one raster: one device-independent bitmap stretched over the
// picture's frame.
QByteArray writeWmf(const QImage& raster, int bitsPerPixel, QString& failure);

} // namespace qvgear
