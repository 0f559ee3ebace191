// Drawing an image into a device rectangle through a painter, on screen and on paper.
#include "kit/kitcore.h"

#include <QPainter>

namespace qvgear {

void drawRaster(const KitImage& image, QPainter& painter, const AT_RECT& rect) {
    const QRect target(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (image.pattern.enabled) {
        const AT_RGB& bg = image.pattern.background;
        painter.fillRect(painter.window(), QColor(bg.red, bg.green, bg.blue));
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image.raster);
    painter.restore();
}

namespace {

AT_ERRCOUNT drawInto(HIGEAR handle, QPainter* painter, bool mayUseReduced, const char* where) {
    KitImage* image = findImage(handle);
    if (!image)
        return fail(IGE_INVALID_IMAGE, QStringLiteral("%1: no such image").arg(where));
    if (!painter || !painter->isActive())
        return fail(IGE_DEVICE_INVALID, QStringLiteral("%1: no active painter").arg(where));
    const AT_RECT& r = image->deviceRect;
    if (r.right <= r.left || r.bottom <= r.top)
        return fail(IGE_INVALID_RECTANGLE, QStringLiteral("%1: empty device rectangle").arg(where));
    // A reduced JPEG is enough while the rectangle is no larger than it.
    const bool reducedEnough = mayUseReduced && image->raster.width() >= r.right - r.left &&
                               image->raster.height() >= r.bottom - r.top;
    if (image->pendingJpeg && !reducedEnough) {
        if (AT_INT code = realize(*image))
            return fail(code, QStringLiteral("%1: the image cannot be decoded").arg(where));
    }
    drawRaster(*image, *painter, r);
    return 0;
}

} // namespace
} // namespace qvgear

using namespace qvgear;

extern "C" {

AT_ERRCOUNT IG_device_rect_set(HIGEAR handle, const AT_RECT* rect) {
    KitImage* image = findImage(handle);
    if (!image)
        return fail(IGE_INVALID_IMAGE, QStringLiteral("IG_device_rect_set: no such image"));
    if (!rect || rect->right < rect->left || rect->bottom < rect->top)
        return fail(IGE_INVALID_RECTANGLE, QStringLiteral("IG_device_rect_set: invalid rectangle"));
    image->deviceRect = *rect;
    return 0;
}

AT_ERRCOUNT IG_device_rect_get(HIGEAR handle, AT_RECT* rect) {
    KitImage* image = findImage(handle);
    if (!image)
        return fail(IGE_INVALID_IMAGE, QStringLiteral("IG_device_rect_get: no such image"));
    if (!rect)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_device_rect_get: no rectangle"));
    *rect = image->deviceRect;
    return 0;
}

AT_ERRCOUNT IG_display_desktop_pattern_set(HIGEAR handle, const AT_DESKTOP_PATTERN* pattern) {
    KitImage* image = findImage(handle);
    if (!image)
        return fail(IGE_INVALID_IMAGE,
                    QStringLiteral("IG_display_desktop_pattern_set: no such image"));
    image->pattern = pattern ? *pattern : AT_DESKTOP_PATTERN{};
    return 0;
}

AT_ERRCOUNT IG_display_image(HIGEAR handle, QPainter* painter){
    QVGEAR_GUARD({ return drawInto(handle, painter, true, "IG_display_image"); })}

AT_ERRCOUNT IG_print_image(HIGEAR handle, QPainter* painter, AT_MODE mode) {
    QVGEAR_GUARD({ return drawInto(handle, painter, false, "IG_print_image"); })
}

} // extern "C"
