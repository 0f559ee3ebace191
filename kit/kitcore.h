// Inside the kit: the image records behind the handles, the error list, and the conversions
// between the codec library's images and the kit's rasters.
#pragma once

#define QVGEAR_DECLARE_FUNCTIONS
#include "kit/igear.h"

#include <QByteArray>
#include <QImage>
#include <memory>
#include <vector>

namespace Magick {
class Image;
}
namespace MagickCore {
struct _Image;
typedef struct _Image Image;
} // namespace MagickCore

namespace qvgear {

class JpegRows;
struct ShrunkView;

// One image behind a handle. The raster is Format_Mono for 1 bit per pixel, Format_Indexed8
// for 4 and 8 (a palette of at most 16 or 256 entries) and Format_RGB888 for 24.
struct KitImage {
    QImage raster;
    int bitsPerPixel = 24;
    AT_MODE fileType = IG_FORMAT_UNKNOWN;
    AT_MODE compression = IG_COMPRESSION_NONE;
    AT_RECT deviceRect{0, 0, 0, 0};
    AT_DESKTOP_PATTERN pattern{};
    AT_INFO_RECORD header{};
    // A large JPEG is decoded only as far as it is needed: loading reads its headers, a
    // thumbnail or a view smaller than the image decodes it at a reduced scale (the raster then
    // holds that reduced image), and a view at full size decodes the rows it shows first
    // (fullRows), the rest when they come into view or a command needs the whole image. Until
    // then these hold the file's bytes (a copy of the image's own, taken when it was loaded:
    // the file may since have been rewritten, cut short or removed), its full size and its
    // resolution.
    std::shared_ptr<const QByteArray> pendingJpeg;
    int fullWidth = 0;
    int fullHeight = 0;
    int reducedScale = 1;         // the denominator of the reduced decode
    bool reducedRough = false;    // the reduced raster is a thumbnail's picture, not a view's
    int pendingDotsPerMeterX = 0; // 0: the file gives none
    int pendingDotsPerMeterY = 0;
    std::shared_ptr<JpegRows> fullRows; // the full decode under way; never shared by two images
    // What the display last drew of a raster shrunk by averaging (display.cpp); replaced, never
    // changed, so an image and its duplicate may share it.
    std::shared_ptr<const ShrunkView> shrunkView;

    int width() const { return pendingJpeg ? fullWidth : raster.width(); }
    int height() const { return pendingJpeg ? fullHeight : raster.height(); }
    QSize reducedSize() const {
        return {(fullWidth + reducedScale - 1) / reducedScale,
                (fullHeight + reducedScale - 1) / reducedScale};
    }
};

// Error list. fail() records one error and returns 1, the error count of the failing call.
AT_ERRCOUNT fail(AT_INT code, const QString& text);
// Records that a raster of this size would pass IG_MAX_PIXELS.
AT_ERRCOUNT failTooLarge(const QString& where, qint64 width, qint64 height);

// Handle table.
HIGEAR addImage(std::unique_ptr<KitImage> image);
KitImage* findImage(HIGEAR handle);
std::unique_ptr<KitImage> takeImage(HIGEAR handle);
// Makes a new image from a raster with the depth the raster's format and palette imply.
std::unique_ptr<KitImage> imageFromRaster(QImage raster, int bitsPerPixel);

// Decodes a pending JPEG at full size. Returns 0 or an error code.
AT_INT realize(KitImage& image);
// Decodes a pending JPEG's reduced image into the raster, unless it is there. 0 or an error code.
AT_INT decodeReduced(KitImage& image);
// Decodes a pending JPEG at full size as far as the given number of rows (fullRows holds them,
// or the raster once every row is in). 0 or an error code.
AT_INT decodeRows(KitImage& image, int rows);

// The kit's record of an image (its header, as read by callers).
AT_INFO_RECORD describe(int width, int height, int bitsPerPixel, AT_MODE compression,
                        int colourCount, double xDpi, double yDpi);
void refreshHeader(KitImage& image);

// A resolution as the kit keeps it, in the dots per metre of its 32-bit records: a value that is
// no positive finite number, or does not fit, is none (0), so that no file's absurd value reaches
// a header or a saved file.
int32_t boundedDotsPerMeter(double dotsPerMeter);
// Gives the raster a resolution in dots per inch; a resolution that is none leaves the raster's
// own.
void setResolution(QImage& raster, double xDpi, double yDpi);

// Encodes the images as the pages of one file in the save format and writes it; more than one
// page needs a format that holds pages. Returns 0 or the error count.
AT_ERRCOUNT savePages(const std::vector<KitImage*>& pages, const char* path, AT_MODE saveFormat,
                      const char* where);

// Whether the codec library's resource limits, as it reports them at run time (its policy may
// cap a side, an area and its memory), let it hold an image of this size. Every call that would
// make an image of the library is checked first: past its limits it may end the process instead
// of failing.
bool codecLibraryTakes(qint64 width, qint64 height);

// Codec library images. The first call sets the codec library up for callers on several
// threads: its own threads are limited to one per call, since the kit's callers run their
// files side by side (a thread team per caller would put cores times cores threads on the
// cores without making any one image faster).
void initializeCodecs();

// Decodes in flight share a budget of pixels, so that callers on several threads together stay
// within the memory the codec library is allowed: past it, the library would move a raster to
// disk or refuse it where the same decode alone succeeds. A claim larger than the whole budget
// waits until it can run alone. Claims last for the scope of the object.
class PixelClaim {
public:
    explicit PixelClaim(qint64 pixels);
    ~PixelClaim();
    PixelClaim(const PixelClaim&) = delete;
    PixelClaim& operator=(const PixelClaim&) = delete;

private:
    qint64 pixels_;
};
// Converts a decoded image to a raster; bitsPerPixel receives 1, 4, 8 or 24.
QImage rasterFromMagick(Magick::Image& decoded, int& bitsPerPixel);
// Depth that a decoded or pinged image has: 1, 4, 8 or 24.
int depthOfMagick(const MagickCore::Image* decoded);
int depthOfMagick(Magick::Image& decoded);

// Palette helpers.
QVector<QRgb> grayTable();
bool paletteIsGray(const QImage& raster);
QImage withDepth(const QImage& source, int bitsPerPixel);

// A painter's target in a rectangle: draws the raster stretched into it, only as much of it as
// the painter's clip lets show.
void drawRaster(const KitImage& image, const QImage& raster, QPainter& painter,
                const AT_RECT& rect);

// A caller's path (a drive path, or a native one from a worker thread) as a path of this host;
// empty when the drive map refuses it.
QString nativePath(const char* path);

// Text copied into a caller's buffer, always zero-terminated.
void copyText(const QByteArray& text, char* buffer, uint32_t size);

// The error text of an image the codec library could not decode.
inline QString cannotDecodeText(const QString& where) {
    return QStringLiteral("%1: the image cannot be decoded").arg(where);
}

} // namespace qvgear

// Entry points are wrapped so that no exception crosses the kit's boundary.
#define QVGEAR_GUARD(...)                                                                          \
    try {                                                                                          \
        __VA_ARGS__                                                                                \
    } catch (const std::bad_alloc&) {                                                              \
        return qvgear::fail(IGE_OUT_OF_MEMORY, QStringLiteral("out of memory"));                   \
    } catch (const std::exception& e) {                                                            \
        return qvgear::fail(IGE_INVALID_PARAMETER, QString::fromLocal8Bit(e.what()));              \
    }
