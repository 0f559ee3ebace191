// Image processing: duplicates, dimensions and headers, thumbnails, colour reduction and
// promotion, flips, quarter turns, resizing and cropping.
#include "kit/kitcore.h"

#include <Magick++.h>
#include <QTransform>
#include <cstring>

namespace qvgear {
namespace {

KitImage* imageFor(HIGEAR handle, const char* where, AT_ERRCOUNT& errors) {
    KitImage* image = findImage(handle);
    errors = image ? 0 : fail(IGE_INVALID_IMAGE, QStringLiteral("%1: no such image").arg(where));
    return image;
}

// The image with its full raster, decoding a reduced JPEG first.
KitImage* fullImageFor(HIGEAR handle, const char* where, AT_ERRCOUNT& errors) {
    KitImage* image = imageFor(handle, where, errors);
    if (image) {
        if (AT_INT code = realize(*image)) {
            errors = fail(code, QStringLiteral("%1: the image cannot be decoded").arg(where));
            return nullptr;
        }
    }
    return image;
}

// A new raster took the place of the old one: the image's own rectangle follows it.
void replaceRaster(KitImage& image, QImage raster, int bitsPerPixel) {
    raster.setDotsPerMeterX(image.raster.dotsPerMeterX());
    raster.setDotsPerMeterY(image.raster.dotsPerMeterY());
    image.raster = std::move(raster);
    image.bitsPerPixel = bitsPerPixel;
    image.deviceRect = {0, 0, image.raster.width(), image.raster.height()};
}

// Scales keeping the depth (the editor's resize): palette images take the nearest pixel, true
// colour is filtered.
QImage scaledRaster(const QImage& source, int width, int height) {
    if (source.format() == QImage::Format_RGB888)
        return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(width, height, source.format());
    if (out.isNull())
        return out;
    out.setColorTable(source.colorTable());
    const bool mono = source.format() == QImage::Format_Mono;
    if (mono)
        out.fill(0);
    for (int y = 0; y < height; ++y) {
        const int sy = int((int64_t(y) * source.height()) / height);
        const uchar* src = source.constScanLine(sy);
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int sx = int((int64_t(x) * source.width()) / width);
            if (mono) {
                if (src[sx >> 3] & (0x80 >> (sx & 7)))
                    dst[x >> 3] |= uchar(0x80 >> (x & 7));
            } else {
                dst[x] = src[sx];
            }
        }
    }
    return out;
}

// Quarter turns of a one-bit raster, pixel by pixel.
QImage rotatedMono(const QImage& source, int quarterTurns) {
    const int w = source.width(), h = source.height();
    const bool swap = quarterTurns % 2 == 1;
    QImage out(swap ? h : w, swap ? w : h, QImage::Format_Mono);
    out.setColorTable(source.colorTable());
    out.fill(0);
    for (int y = 0; y < h; ++y) {
        const uchar* src = source.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (!(src[x >> 3] & (0x80 >> (x & 7))))
                continue;
            int nx = x, ny = y;
            if (quarterTurns == 1) {
                nx = h - 1 - y;
                ny = x;
            } else if (quarterTurns == 2) {
                nx = w - 1 - x;
                ny = h - 1 - y;
            } else {
                nx = y;
                ny = w - 1 - x;
            }
            out.scanLine(ny)[nx >> 3] |= uchar(0x80 >> (nx & 7));
        }
    }
    return out;
}

int depthForColours(int colours) {
    if (colours <= 2)
        return 1;
    return colours <= 16 ? 4 : 8;
}

// The raster quantized to at most the given number of colours by the codec library: a palette
// raster of the depth the colours need (Format_Mono only when the target is two colours); a
// null image when quantizing failed. May throw the codec library's exceptions.
QImage quantized(const QImage& source, int colours, bool dither) {
    initializeCodecs();
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    QByteArray packed(qsizetype(rgb.width()) * rgb.height() * 3, Qt::Uninitialized);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(packed.data() + qsizetype(y) * rgb.width() * 3, rgb.constScanLine(y),
                    size_t(rgb.width()) * 3);
    Magick::Image work(size_t(rgb.width()), size_t(rgb.height()), "RGB", Magick::CharPixel,
                       packed.constData());
    work.quantizeDither(dither);
    work.quantizeColors(size_t(colours));
    work.quantize();
    int depth = 24;
    QImage reduced = rasterFromMagick(work, depth);
    if (reduced.format() == QImage::Format_RGB888)
        return QImage();
    if (depthForColours(colours) > 1 && reduced.format() == QImage::Format_Mono)
        reduced = reduced.convertToFormat(QImage::Format_Indexed8);
    return reduced;
}

// Reduces to at most the given number of colours through the codec library's quantizer.
AT_ERRCOUNT reduceColours(HIGEAR handle, int colours, bool dither, const char* where) {
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, where, errors);
    if (!image)
        return errors;
    if (colours < 2 || colours > 256)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("%1: %2 colours").arg(where).arg(colours));
    try {
        const QImage reduced = quantized(image->raster, colours, dither);
        if (reduced.isNull())
            return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: quantizing failed").arg(where));
        replaceRaster(*image, reduced,
                      reduced.format() == QImage::Format_Mono ? 1 : depthForColours(colours));
    } catch (const Magick::Exception& e) {
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("%1: %2").arg(where, QString::fromLocal8Bit(e.what())));
    }
    return 0;
}

// A thumbnail of a raster, every pixel the average of the source pixels it covers, so that thin
// lines of line art, text and black-and-white scans stay visible. A true-colour source gives a
// true-colour thumbnail; a grey one (a grey palette, one bit black and white included) an 8-bit
// grey one; any other palette an 8-bit palette of the averaged colours. bitsPerPixel receives
// the thumbnail's depth.
QImage averagedThumbnail(const QImage& source, int width, int height, int& bitsPerPixel) {
    if (source.format() == QImage::Format_RGB888) {
        bitsPerPixel = 24;
        return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (paletteIsGray(source)) {
        const QImage grey =
            source.convertToFormat(QImage::Format_Grayscale8)
                .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (grey.isNull())
            return grey;
        QImage out(width, height, QImage::Format_Indexed8);
        if (out.isNull())
            return out;
        out.setColorTable(grayTable());
        for (int y = 0; y < height; ++y)
            std::memcpy(out.scanLine(y), grey.constScanLine(y), size_t(width));
        bitsPerPixel = 8;
        return out;
    }
    const QImage averaged =
        source.convertToFormat(QImage::Format_RGB888)
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (averaged.isNull())
        return averaged;
    QImage out = quantized(averaged, 256, false);
    if (!out.isNull() && out.format() == QImage::Format_Mono)
        out = out.convertToFormat(QImage::Format_Indexed8);
    bitsPerPixel = 8;
    return out;
}

} // namespace
} // namespace qvgear

using namespace qvgear;

extern "C" {

AT_ERRCOUNT IG_image_duplicate(HIGEAR handle, HIGEAR* copy){QVGEAR_GUARD({
    if (copy)
        *copy = 0;
    AT_ERRCOUNT errors = 0;
    KitImage* image = imageFor(handle, "IG_image_duplicate", errors);
    if (!image)
        return errors;
    if (!copy)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_image_duplicate: no copy pointer"));
    auto twin = std::make_unique<KitImage>(*image);
    twin->raster.detach();
    *copy = addImage(std::move(twin));
    return 0;
})}

AT_ERRCOUNT
    IG_image_dimensions_get(HIGEAR handle, AT_INT* width, AT_INT* height, AT_INT* bitsPerPixel) {
    AT_ERRCOUNT errors = 0;
    KitImage* image = imageFor(handle, "IG_image_dimensions_get", errors);
    if (!image)
        return errors;
    if (width)
        *width = image->width();
    if (height)
        *height = image->height();
    if (bitsPerPixel)
        *bitsPerPixel = image->bitsPerPixel;
    return 0;
}

AT_ERRCOUNT IG_image_DIB_pntr_get(HIGEAR handle, const AT_INFO_RECORD** header) {
    AT_ERRCOUNT errors = 0;
    KitImage* image = imageFor(handle, "IG_image_DIB_pntr_get", errors);
    if (!image)
        return errors;
    if (!header)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_image_DIB_pntr_get: no pointer"));
    refreshHeader(*image);
    *header = &image->header;
    return 0;
}

AT_ERRCOUNT IG_image_compression_type_get(HIGEAR handle, AT_MODE* compression) {
    AT_ERRCOUNT errors = 0;
    KitImage* image = imageFor(handle, "IG_image_compression_type_get", errors);
    if (!image)
        return errors;
    if (!compression)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_image_compression_type_get: no pointer"));
    *compression = image->compression;
    return 0;
}

AT_ERRCOUNT IG_IP_thumbnail_create(HIGEAR handle, HIGEAR* thumbnail, AT_INT width, AT_INT height,
                                   AT_MODE mode){QVGEAR_GUARD({
    if (thumbnail)
        *thumbnail = 0;
    AT_ERRCOUNT errors = 0;
    KitImage* image = imageFor(handle, "IG_IP_thumbnail_create", errors);
    if (!image)
        return errors;
    if (!thumbnail || width <= 0 || height <= 0)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_IP_thumbnail_create: size %1 by %2").arg(width).arg(height));
    if (!IG_pixels_allowed(width, height))
        return failTooLarge(QStringLiteral("IG_IP_thumbnail_create"), width, height);
    // A reduced decode serves as long as it is at least as large as the thumbnail.
    if (image->pendingJpeg && (image->raster.width() < width || image->raster.height() < height)) {
        if (AT_INT code = realize(*image))
            return fail(code, QStringLiteral("IG_IP_thumbnail_create: cannot decode"));
    }
    int depth = image->bitsPerPixel;
    QImage scaled = averagedThumbnail(image->raster, width, height, depth);
    if (scaled.isNull())
        return fail(IGE_OUT_OF_MEMORY, QStringLiteral("IG_IP_thumbnail_create: out of memory"));
    auto result = imageFromRaster(std::move(scaled), depth);
    result->fileType = image->fileType;
    result->compression = image->compression;
    *thumbnail = addImage(std::move(result));
    return 0;
})}

AT_ERRCOUNT
    IG_IP_color_reduce_median_cut(HIGEAR handle, AT_MODE mode, AT_INT colours){QVGEAR_GUARD({
        return reduceColours(handle, colours, false, "IG_IP_color_reduce_median_cut");
    })}

AT_ERRCOUNT IG_IP_color_reduce_octree(HIGEAR handle, AT_MODE mode, AT_INT colours, AT_MODE dither,
                                      AT_INT reserved){QVGEAR_GUARD({
    return reduceColours(handle, colours, dither != 0, "IG_IP_color_reduce_octree");
})}

AT_ERRCOUNT IG_IP_color_reduce_to_bitonal(HIGEAR handle, AT_MODE method, AT_INT threshold, AT_INT,
                                          AT_INT, AT_INT){QVGEAR_GUARD({
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, "IG_IP_color_reduce_to_bitonal", errors);
    if (!image)
        return errors;
    if (threshold < 0 || threshold > 255)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_IP_color_reduce_to_bitonal: threshold %1").arg(threshold));
    const QImage rgb = image->raster.convertToFormat(QImage::Format_RGB888);
    QImage out(rgb.size(), QImage::Format_Mono);
    if (out.isNull())
        return fail(IGE_OUT_OF_MEMORY,
                    QStringLiteral("IG_IP_color_reduce_to_bitonal: out of memory"));
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    out.fill(0);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* src = rgb.constScanLine(y);
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const int luma =
                (src[3 * x] * 299 + src[3 * x + 1] * 587 + src[3 * x + 2] * 114) / 1000;
            if (luma >= threshold)
                dst[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    replaceRaster(*image, out, 1);
    return 0;
})}

AT_ERRCOUNT IG_IP_color_promote(HIGEAR handle, AT_MODE mode){QVGEAR_GUARD({
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, "IG_IP_color_promote", errors);
    if (!image)
        return errors;
    const int target = mode == 1 ? 4 : mode == 2 ? 8 : mode == 3 ? 24 : 0;
    if (!target || target < image->bitsPerPixel)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_IP_color_promote: mode %1 from %2 bits per pixel")
                        .arg(mode)
                        .arg(image->bitsPerPixel));
    QImage promoted = withDepth(image->raster, target);
    if (promoted.isNull())
        return fail(IGE_OUT_OF_MEMORY, QStringLiteral("IG_IP_color_promote: out of memory"));
    replaceRaster(*image, promoted, target);
    return 0;
})}

AT_ERRCOUNT IG_IP_flip(HIGEAR handle, AT_MODE vertical){QVGEAR_GUARD({
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, "IG_IP_flip", errors);
    if (!image)
        return errors;
    if (vertical != 0 && vertical != 1)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_IP_flip: mode %1").arg(vertical));
    QImage flipped = image->raster.mirrored(vertical == 0, vertical == 1);
    replaceRaster(*image, flipped, image->bitsPerPixel);
    return 0;
})}

AT_ERRCOUNT IG_IP_rotate_multiple_90(HIGEAR handle, AT_MODE quarterTurns){QVGEAR_GUARD({
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, "IG_IP_rotate_multiple_90", errors);
    if (!image)
        return errors;
    if (quarterTurns < 1 || quarterTurns > 3)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_IP_rotate_multiple_90: %1 quarter turns").arg(quarterTurns));
    QImage turned;
    if (image->raster.format() == QImage::Format_Mono) {
        turned = rotatedMono(image->raster, quarterTurns);
    } else {
        turned = image->raster.transformed(QTransform().rotate(90.0 * quarterTurns));
        if (turned.format() != image->raster.format())
            turned = turned.convertToFormat(image->raster.format(), image->raster.colorTable());
    }
    replaceRaster(*image, turned, image->bitsPerPixel);
    return 0;
})}

AT_ERRCOUNT IG_IP_resize(HIGEAR handle, AT_INT width, AT_INT height, AT_MODE mode){QVGEAR_GUARD({
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, "IG_IP_resize", errors);
    if (!image)
        return errors;
    if (width <= 0 || height <= 0)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_IP_resize: size %1 by %2").arg(width).arg(height));
    if (!IG_pixels_allowed(width, height))
        return failTooLarge(QStringLiteral("IG_IP_resize"), width, height);
    QImage scaled = scaledRaster(image->raster, width, height);
    if (scaled.isNull())
        return fail(IGE_OUT_OF_MEMORY, QStringLiteral("IG_IP_resize: out of memory"));
    replaceRaster(*image, scaled, image->bitsPerPixel);
    return 0;
})}

AT_ERRCOUNT IG_IP_crop(HIGEAR handle, const AT_RECT* rect) {
    QVGEAR_GUARD({
        AT_ERRCOUNT errors = 0;
        KitImage* image = fullImageFor(handle, "IG_IP_crop", errors);
        if (!image)
            return errors;
        if (!rect)
            return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_IP_crop: no rectangle"));
        // The rectangle's own order is checked first: only then is right - 1 meaningful.
        const bool ordered = rect->right > rect->left && rect->bottom > rect->top;
        const QRect inside = ordered ? QRect(QPoint(rect->left, rect->top),
                                             QPoint(rect->right - 1, rect->bottom - 1))
                                           .intersected(image->raster.rect())
                                     : QRect();
        if (inside.isEmpty())
            return fail(IGE_INVALID_RECTANGLE,
                        QStringLiteral("IG_IP_crop: rectangle (%1, %2, %3, %4)")
                            .arg(rect->left)
                            .arg(rect->top)
                            .arg(rect->right)
                            .arg(rect->bottom));
        replaceRaster(*image, image->raster.copy(inside), image->bitsPerPixel);
        return 0;
    })
}

} // extern "C"
