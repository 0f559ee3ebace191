// Drawing an image into a device rectangle through a painter, on screen and on paper.
#include "kit/jpeg.h"
#include "kit/kitcore.h"

#include <QPaintEngine>
#include <QPainter>
#include <cmath>

namespace qvgear {

namespace {

// The part of the rectangle (in the painter's coordinates) that the painter can reach: its own
// clip, and the system's (what a widget's paint event repaints, within what shows of it).
QRectF visiblePart(const QPainter& painter, const QRectF& rect) {
    QRectF shown = rect;
    if (painter.hasClipping())
        shown = shown.intersected(painter.clipBoundingRect());
    if (const QPaintEngine* engine = painter.paintEngine()) {
        const QRegion system = engine->systemClip();
        if (!system.isEmpty())
            shown = shown.intersected(
                painter.deviceTransform().inverted().mapRect(QRectF(system.boundingRect())));
    }
    return shown;
}

} // namespace

void drawRaster(const KitImage& image, const QImage& raster, QPainter& painter,
                const AT_RECT& rect) {
    const QRect target(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (image.pattern.enabled) {
        const AT_RGB& bg = image.pattern.background;
        painter.fillRect(painter.window(), QColor(bg.red, bg.green, bg.blue));
    }
    // Only the part of the raster that the painter's clip lets show is drawn, with a margin of
    // a pixel for the smoothing filter: a view of a large picture costs the view's pixels.
    const double scaleX = double(raster.width()) / target.width();
    const double scaleY = double(raster.height()) / target.height();
    const QRectF shown = visiblePart(painter, target);
    if (shown.isEmpty())
        return;
    const QRectF source =
        QRectF((shown.left() - target.left()) * scaleX, (shown.top() - target.top()) * scaleY,
               shown.width() * scaleX, shown.height() * scaleY)
            .adjusted(-1, -1, 1, 1)
            .intersected(QRectF(raster.rect()));
    const QRectF drawn((source.left() / scaleX) + target.left(),
                       (source.top() / scaleY) + target.top(), source.width() / scaleX,
                       source.height() / scaleY);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(drawn, raster, source);
    painter.restore();
}

namespace {

// The rows of the image (at full size) that the painter can reach in the rectangle.
int rowsInView(const KitImage& image, const QPainter& painter, const QRect& target) {
    const QRectF shown = visiblePart(painter, target);
    if (shown.isEmpty())
        return 0;
    const double scale = double(image.height()) / target.height();
    // A row beyond the last one shown, for the smoothing filter.
    return int(std::ceil((shown.bottom() - target.top()) * scale)) + 1;
}

AT_ERRCOUNT drawInto(HIGEAR handle, QPainter* painter, bool mayUseReduced, const char* where) {
    KitImage* image = findImage(handle);
    if (!image)
        return fail(IGE_INVALID_IMAGE, QStringLiteral("%1: no such image").arg(where));
    if (!painter || !painter->isActive())
        return fail(IGE_DEVICE_INVALID, QStringLiteral("%1: no active painter").arg(where));
    const AT_RECT& r = image->deviceRect;
    if (r.right <= r.left || r.bottom <= r.top)
        return fail(IGE_INVALID_RECTANGLE, QStringLiteral("%1: empty device rectangle").arg(where));
    if (image->pendingJpeg) {
        // A reduced JPEG is enough while the rectangle is no larger than it.
        const QSize reduced = image->reducedSize();
        AT_INT code = 0;
        if (mayUseReduced && reduced.width() >= r.right - r.left &&
            reduced.height() >= r.bottom - r.top)
            code = decodeReduced(*image);
        else
            code = decodeRows(*image,
                              rowsInView(*image, *painter,
                                         QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)));
        if (code)
            return fail(code, cannotDecodeText(where));
        if (image->fullRows) {
            drawRaster(*image, image->fullRows->raster(), *painter, r);
            return 0;
        }
    }
    drawRaster(*image, image->raster, *painter, r);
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
