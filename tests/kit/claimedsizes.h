// Small files whose headers claim another size than their pixels have, in the formats whose
// headers the imaging kit reads before it decodes: for the kit's tests of its pixel bound and
// for the benchmark of how it refuses them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <cstdint>

namespace kittest {

// A real small JPEG whose frame header claims another size.
QByteArray jpegClaiming(int width, int height);
// A real small PNG whose IHDR claims another size, with its checksum made right again.
QByteArray pngClaiming(uint32_t width, uint32_t height);
// A one-frame GIF: the logical screen and the frame's descriptor each have their own size.
QByteArray gifClaiming(int screenWidth, int screenHeight, int frameWidth, int frameHeight);
// A real small bitmap whose header claims another size (a negative height: top-down rows).
QByteArray bmpClaiming(int32_t width, int32_t height);
// An 8-bit grey TIFF of one or more pages, each given by its claimed size; the pixels of every
// page are the same few bytes.
QByteArray tiffClaiming(const QList<QSize>& pages);
// A run-length TGA header with a few pixels: the kit reads no TGA header itself, the codec
// library's header pass does.
QByteArray tgaClaiming(int width, int height);

} // namespace kittest
