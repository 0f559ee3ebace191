// Handles, the error list and the extensions of the imaging kit.
#include "kit/kitcore.h"

#include "platform/win/drivemap.h"

#include <Magick++.h>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace qvgear {
namespace {

// An entry of the error list: the code and its text, held in UTF-8 as IG_error_get copies it out.
struct KitError {
    AT_INT code;
    QByteArray text;
};

// The list keeps the first errors; later ones are dropped once it is full, so that the first
// error (the one callers read) is never lost.
constexpr size_t MaxErrors = 64;

// Guards the error list, the handle table, lastHandle and the extension flags; every function here
// that touches them takes it first.
std::mutex stateLock;
std::vector<KitError> errors;
// The handle table owns each image record until takeImage moves it out.
std::map<HIGEAR, std::unique_ptr<KitImage>> images;
// The last handle given; addImage counts up from it.
HIGEAR lastHandle = 0;

struct Extension {
    const char* name;
    bool loaded;
};
// The only names IG_ext_load and IG_ext_unload accept; loaded records nothing but their state.
Extension extensions[] = {{IG_EXTENSION_FLASHPIX, false}, {IG_EXTENSION_LZW, false}};

// Names are compared without regard to case, so a name differing from an entry only in case finds
// that entry; null finds none.
Extension* findExtension(const char* name) {
    if (!name)
        return nullptr;
    for (auto& e : extensions)
        if (qstricmp(e.name, name) == 0)
            return &e;
    return nullptr;
}

} // namespace

// Returns 1 whether or not the error was kept, so a caller's error count stays right even when the
// list already holds 64 entries.
AT_ERRCOUNT fail(AT_INT code, const QString& text) {
    std::lock_guard lock(stateLock);
    if (errors.size() < MaxErrors)
        errors.push_back({code, text.toUtf8()});
    return 1;
}

// The limit is given in whole megapixels: IG_MAX_PIXELS divided by a million with integer
// division, any remainder dropped.
AT_ERRCOUNT failTooLarge(const QString& where, qint64 width, qint64 height) {
    return fail(IGE_IMAGE_TOO_LARGE,
                QStringLiteral("%1: the image is too large (%2 x %3 pixels; at most %4 megapixels)")
                    .arg(where)
                    .arg(width)
                    .arg(height)
                    .arg(IG_MAX_PIXELS / 1'000'000));
}

// Counting up skips 0, which no handle takes, and any handle still in the table, so even once the
// count wraps a live image is never given a second handle.
HIGEAR addImage(std::unique_ptr<KitImage> image) {
    std::lock_guard lock(stateLock);
    do {
        ++lastHandle;
    } while (lastHandle == 0 || images.count(lastHandle));
    images[lastHandle] = std::move(image);
    return lastHandle;
}

// The pointer is used after the lock is released; it stays valid only until takeImage or
// IG_image_delete removes that handle.
KitImage* findImage(HIGEAR handle) {
    std::lock_guard lock(stateLock);
    auto it = images.find(handle);
    return it == images.end() ? nullptr : it->second.get();
}

// The entry is erased as the record moves out, so the handle is invalid at once and the caller
// owns the image; an unknown handle gives null.
std::unique_ptr<KitImage> takeImage(HIGEAR handle) {
    std::lock_guard lock(stateLock);
    auto it = images.find(handle);
    if (it == images.end())
        return nullptr;
    auto image = std::move(it->second);
    images.erase(it);
    return image;
}

void initializeCodecs() {
    static std::once_flag once;
    // call_once sets the library up exactly once when several threads make their first call
    // together, and makes the later callers wait until it has.
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        // The allocation limit below is rounded up to whole MiB: for 1,000,000 pixels, 4,000,000
        // bytes, and (4,000,000 + 1,048,575) >> 20 gives 4.
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
        // Qt's readers may make any raster the kit allows (its pixel bound is checked from the
        // header first), at four bytes a pixel, rather than stopping at Qt's own 128 MB.
        QImageReader::setAllocationLimit(int((IG_MAX_PIXELS * 4 + (1 << 20) - 1) >> 20));
    });
}

namespace {

// Twice a 12-megapixel camera picture at the library's 16-bit quanta is about 200 MB, within
// the 256 MiB that the library's default policy allows in memory.
constexpr qint64 DecodePixelBudget = 24'000'000;

// budgetLock guards pixelsInFlight; budgetFreed wakes the waiting claims when one ends.
std::mutex budgetLock;
std::condition_variable budgetFreed;
qint64 pixelsInFlight = 0;

} // namespace

// A negative claim counts as 0. The wait ends when the claim fits beside those in flight or none
// is in flight: with 20,000,000 in flight, a claim of 5,000,000 waits (25M passes 24M), and a
// claim of 30,000,000 waits until the count is 0.
PixelClaim::PixelClaim(qint64 pixels) : pixels_(std::max<qint64>(pixels, 0)) {
    std::unique_lock lock(budgetLock);
    budgetFreed.wait(lock, [this] {
        return pixelsInFlight == 0 || pixelsInFlight + pixels_ <= DecodePixelBudget;
    });
    pixelsInFlight += pixels_;
}

PixelClaim::~PixelClaim() {
    {
        std::lock_guard lock(budgetLock);
        pixelsInFlight -= pixels_;
    }
    // Every waiter is woken outside the lock, since one release may let several smaller claims
    // through; each re-checks the condition.
    budgetFreed.notify_all();
}

std::unique_ptr<KitImage> imageFromRaster(QImage raster, int bitsPerPixel) {
    auto image = std::make_unique<KitImage>();
    image->raster = std::move(raster);
    image->bitsPerPixel = bitsPerPixel;
    // The device rectangle spans the whole raster; the header is left zeroed, and refreshHeader is
    // what fills it.
    image->deviceRect = {0, 0, image->raster.width(), image->raster.height()};
    return image;
}

AT_INFO_RECORD describe(int width, int height, int bitsPerPixel, AT_MODE compression,
                        int colourCount, double xDpi, double yDpi) {
    AT_INFO_RECORD r{};
    r.recordSize = sizeof(AT_INFO_RECORD);
    r.width = width;
    r.height = height;
    r.planes = 1;
    r.bitsPerPixel = uint32_t(bitsPerPixel);
    r.compression = uint32_t(compression);
    // Rows are padded to 32 bits: a width of 10 at 24 bits is 240 bits, (240 + 31) / 32 = 8 words,
    // 32 bytes a row.
    const uint64_t stride = ((uint64_t(width) * uint64_t(bitsPerPixel) + 31) / 32) * 4;
    // A size past 32 bits is clamped to 0xffffffff rather than wrapping.
    r.imageSize = uint32_t(std::min<uint64_t>(stride * uint64_t(height), 0xffffffffu));
    r.xPelsPerMeter = boundedDotsPerMeter(xDpi / 0.0254);
    r.yPelsPerMeter = boundedDotsPerMeter(yDpi / 0.0254);
    // Above 8 bits the count reported is 2^24, whatever colourCount says.
    r.colourCount = bitsPerPixel > 8 ? 16777216u : uint32_t(colourCount);
    return r;
}

int32_t boundedDotsPerMeter(double dotsPerMeter) {
    // The negated test also turns away NaN, since every comparison with NaN is false. Adding 0.5
    // rounds to the nearest dot: 72 dpi is 2834.6 dots per metre, kept as 2835.
    if (!(dotsPerMeter >= 0.5 && dotsPerMeter < double(INT32_MAX)))
        return 0;
    return int32_t(dotsPerMeter + 0.5);
}

void setResolution(QImage& raster, double xDpi, double yDpi) {
    const int32_t x = boundedDotsPerMeter(xDpi / 0.0254);
    const int32_t y = boundedDotsPerMeter(yDpi / 0.0254);
    // Both values are set only when both are positive, so a raster with one axis missing keeps its
    // own pair.
    if (x > 0 && y > 0) {
        raster.setDotsPerMeterX(x);
        raster.setDotsPerMeterY(y);
    }
}

void refreshHeader(KitImage& image) {
    // With no palette, 2 to the depth, capped at 256; for 24 bits describe replaces this 256
    // anyway.
    const int colours = image.raster.colorCount() ? image.raster.colorCount()
                                                  : 1 << std::min(image.bitsPerPixel, 8);
    // A JPEG not decoded yet has the file's resolution, or that of a raster without one.
    QImage resolution = image.raster;
    // The raster of a pending JPEG is at most a reduced decode, so its resolution is not read; a
    // new 1-by-1 image has QImage's default dots per metre, which the file's pair replaces only
    // when both are given.
    if (image.pendingJpeg) {
        resolution = QImage(1, 1, QImage::Format_Mono);
        if (image.pendingDotsPerMeterX > 0 && image.pendingDotsPerMeterY > 0) {
            resolution.setDotsPerMeterX(image.pendingDotsPerMeterX);
            resolution.setDotsPerMeterY(image.pendingDotsPerMeterY);
        }
    }
    // Dots per metre go back to dots per inch here, and describe converts them to dots per metre
    // again.
    image.header =
        describe(image.width(), image.height(), image.bitsPerPixel, image.compression, colours,
                 resolution.dotsPerMeterX() * 0.0254, resolution.dotsPerMeterY() * 0.0254);
}

// Entry i is grey level i, so an 8-bit index equals its brightness.
QVector<QRgb> grayTable() {
    QVector<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.push_back(qRgb(i, i, i));
    return table;
}

// Only Mono and Indexed8 rasters qualify; one of them with an empty colour table counts as grey.
bool paletteIsGray(const QImage& raster) {
    if (raster.format() != QImage::Format_Indexed8 && raster.format() != QImage::Format_Mono)
        return false;
    for (QRgb c : raster.colorTable())
        if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
            return false;
    return true;
}

int depthOfMagick(Magick::Image& decoded) {
    return depthOfMagick(decoded.constImage());
}

// A palette of up to 256 colours gets the smallest depth that holds it (2 colours give 1, 3 to 16
// give 4, 17 to 256 give 8). Grey gives 1 only at the library's depth 1, else 8; anything else
// gives 24.
int depthOfMagick(const MagickCore::Image* core) {
    if (core->storage_class == MagickCore::PseudoClass && core->colors > 0 && core->colors <= 256) {
        if (core->colors <= 2)
            return 1;
        return core->colors <= 16 ? 4 : 8;
    }
    if (core->colorspace == MagickCore::GRAYColorspace ||
        core->colorspace == MagickCore::LinearGRAYColorspace)
        return core->depth == 1 ? 1 : 8;
    return 24;
}

namespace {

// Brings other colour spaces to sRGB and flattens transparency onto white, so that every
// decoded image exports as plain RGB. The colours are converted first: laid over a white RGB
// canvas, a CMYK image's inks would be taken for red, green and blue.
void normalize(Magick::Image& decoded) {
    // Colour spaces other than sRGB, RGB, grey and transparent are converted to sRGB.
    const auto cs = decoded.colorSpace();
    if (cs != Magick::sRGBColorspace && cs != Magick::RGBColorspace &&
        cs != Magick::GRAYColorspace && cs != Magick::TransparentColorspace)
        decoded.colorSpace(Magick::sRGBColorspace);
    if (decoded.matte()) {
        Magick::Image canvas(Magick::Geometry(decoded.columns(), decoded.rows()),
                             Magick::Color("white"));
        canvas.composite(decoded, 0, 0, Magick::OverCompositeOp);
        // The resolution exactly as the file gives it, its unit with it: a density geometry
        // would cut it to whole dots and read it as dots per inch, and a file without one would
        // take the canvas's default.
        canvas.modifyImage();
        // The modifyImage call just before makes the canvas's image its own, so writing its fields
        // through image() touches no other reference to it.
        MagickCore::Image* laid = canvas.image();
        const MagickCore::Image* file = decoded.constImage();
        laid->x_resolution = file->x_resolution;
        laid->y_resolution = file->y_resolution;
        laid->units = file->units;
        decoded = canvas;
    }
}

QImage indexedFromRgb(const QImage& rgb, const QVector<QRgb>& table, int bitsPerPixel) {
    QHash<QRgb, int> index;
    // The index is built from the end, so a colour listed twice maps to its lowest index. Entries
    // are forced opaque to match qRgb, which always sets alpha to 255.
    for (int i = table.size() - 1; i >= 0; --i)
        index[table[i] | 0xff000000u] = i;
    QImage out(rgb.size(), bitsPerPixel == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
    out.setColorTable(table);
    const int w = rgb.width();
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* src = rgb.constScanLine(y);
        uchar* dst = out.scanLine(y);
        if (bitsPerPixel == 1)
            std::memset(dst, 0, size_t(out.bytesPerLine()));
        for (int x = 0; x < w; ++x) {
            const QRgb c = qRgb(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
            const auto it = index.constFind(c);
            // A colour missing from the table gives a null image, and the caller then keeps the
            // RGB raster.
            if (it == index.constEnd())
                return QImage();
            if (bitsPerPixel == 1) {
                if (*it)
                    dst[x >> 3] |= uchar(0x80 >> (x & 7));
            } else {
                dst[x] = uchar(*it);
            }
        }
    }
    return out;
}

} // namespace

// The pixels are written out as 8-bit RGB first; a palette or grey table is then tried on them,
// and the result falls back to 24 bits when any pixel is missing from it.
QImage rasterFromMagick(Magick::Image& decoded, int& bitsPerPixel) {
    normalize(decoded);
    const int w = int(decoded.columns());
    const int h = int(decoded.rows());
    const bool gray = decoded.colorSpace() == Magick::GRAYColorspace;
    int depth = depthOfMagick(decoded);
    QImage rgb(w, h, QImage::Format_RGB888);
    // A null raster means the allocation failed; it is thrown as bad_alloc, which QVGEAR_GUARD
    // reports as out of memory.
    if (rgb.isNull())
        throw std::bad_alloc();
    // One write is enough when rows are packed; otherwise rows go one at a time, since Qt pads
    // each to 4 bytes (a width of 5 gives 15 bytes, stored as 16).
    if (rgb.bytesPerLine() == qsizetype(w) * 3)
        decoded.write(0, 0, size_t(w), size_t(h), "RGB", Magick::CharPixel, rgb.bits());
    else
        for (int y = 0; y < h; ++y)
            decoded.write(0, y, size_t(w), 1, "RGB", Magick::CharPixel, rgb.scanLine(y));
    // The resolution as the file has it, fractions kept (a density geometry would cut 39.37
    // dots per centimetre to 39).
    const double unitScale =
        decoded.resolutionUnits() == Magick::PixelsPerCentimeterResolution ? 2.54 : 1.0;
    // A y resolution of 0 takes x's. Pixels per centimetre times 2.54 are dots per inch: 39.37
    // becomes 100.
    const double xResolution = decoded.constImage()->x_resolution;
    const double yResolution =
        decoded.constImage()->y_resolution > 0 ? decoded.constImage()->y_resolution : xResolution;
    auto finish = [&](QImage out) {
        setResolution(out, xResolution * unitScale, yResolution * unitScale);
        return out;
    };
    QVector<QRgb> table;
    // Colour map components run from 0 to 1 and are scaled to 0 to 255, rounded.
    if (decoded.classType() == Magick::PseudoClass && depth <= 8) {
        for (size_t i = 0; i < decoded.colorMapSize(); ++i) {
            const Magick::ColorRGB c = decoded.colorMap(i);
            table.push_back(qRgb(int(c.red() * 255 + 0.5), int(c.green() * 255 + 0.5),
                                 int(c.blue() * 255 + 0.5)));
        }
    } else if (gray && depth == 1) {
        table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (gray) {
        table = grayTable();
    }
    // bitsPerPixel changes only once indexing succeeds.
    if (!table.isEmpty()) {
        QImage indexed = indexedFromRgb(rgb, table, depth);
        if (!indexed.isNull()) {
            bitsPerPixel = depth;
            return finish(std::move(indexed));
        }
    }
    bitsPerPixel = 24;
    return finish(std::move(rgb));
}

QImage withDepth(const QImage& source, int bitsPerPixel) {
    switch (bitsPerPixel) {
    // A 1-bit depth passes only a Mono raster through; anything else gives a null image.
    case 1:
        return source.format() == QImage::Format_Mono ? source : QImage();
    case 4:
    case 8:
        return source.convertToFormat(QImage::Format_Indexed8);
    default:
        return source.convertToFormat(QImage::Format_RGB888);
    }
}

QString nativePath(const char* path) {
    return qv::win::toNativePath(QString::fromLocal8Bit(path));
}

// A null buffer or a size of 0 writes nothing; otherwise at most size - 1 bytes are copied:
// "hello" into 4 bytes is "hel" and its zero.
void copyText(const QByteArray& text, char* buffer, uint32_t size) {
    if (!buffer || size == 0)
        return;
    const uint32_t n = std::min<uint32_t>(uint32_t(text.size()), size - 1);
    std::memcpy(buffer, text.constData(), n);
    buffer[n] = '\0';
}

} // namespace qvgear

using namespace qvgear;

extern "C" {

AT_INT IG_error_check() {
    std::lock_guard lock(stateLock);
    // At most 64, since later errors are dropped.
    return AT_INT(errors.size());
}

AT_ERRCOUNT IG_error_clear() {
    std::lock_guard lock(stateLock);
    errors.clear();
    return 0;
}

AT_ERRCOUNT IG_error_get(AT_INT index, char* text, uint32_t textSize, AT_INT* code) {
    std::lock_guard lock(stateLock);
    // An index out of range gives empty text and code 0, and returns 1.
    if (index < 0 || size_t(index) >= errors.size()) {
        copyText(QByteArray(), text, textSize);
        if (code)
            *code = 0;
        return 1;
    }
    copyText(errors[size_t(index)].text, text, textSize);
    if (code)
        *code = errors[size_t(index)].code;
    return 0;
}

AT_ERRCOUNT IG_image_delete(HIGEAR image) {
    // An unknown handle only records an error; no other image changes.
    if (!takeImage(image))
        return fail(IGE_INVALID_IMAGE, QStringLiteral("IG_image_delete: no such image"));
    return 0;
}

AT_BOOL IG_image_is_valid(HIGEAR image) {
    return findImage(image) ? 1 : 0;
}

int32_t qvgear_live_images() {
    std::lock_guard lock(stateLock);
    return int32_t(images.size());
}

// The two extensions name capabilities built into this kit; loading one marks it in use.
AT_ERRCOUNT IG_ext_load(const char* name) {
    // The error is pushed directly rather than through fail(), which would lock stateLock a second
    // time while this call holds it.
    std::lock_guard lock(stateLock);
    Extension* e = findExtension(name);
    if (!e) {
        if (errors.size() < MaxErrors)
            errors.push_back({IGE_EXTENSION_UNKNOWN,
                              QByteArray("IG_ext_load: unknown extension ") + (name ? name : "")});
        return 1;
    }
    e->loaded = true;
    return 0;
}

AT_ERRCOUNT IG_ext_unload(const char* name) {
    std::lock_guard lock(stateLock);
    Extension* e = findExtension(name);
    if (!e) {
        if (errors.size() < MaxErrors)
            errors.push_back(
                {IGE_EXTENSION_UNKNOWN,
                 QByteArray("IG_ext_unload: unknown extension ") + (name ? name : "")});
        return 1;
    }
    e->loaded = false;
    return 0;
}

} // extern "C"
