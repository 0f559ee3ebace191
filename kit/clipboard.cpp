// The desktop clipboard: copying an area or the whole image, cutting with a fill colour,
// and pasting an image as a new one.
#include "kit/kitcore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

namespace qvgear {
namespace {

// Returns null unless the application is a QGuiApplication, since only a GUI application has a
// clipboard; the callers then fail with IGE_CLIPBOARD_UNAVAILABLE instead of touching a clipboard
// that does not exist.
QClipboard* desktopClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

// The part of the image a rectangle names (the whole image without one); empty when the
// rectangle is degenerate or lies outside the image.
QRect areaOf(const KitImage& image, const AT_RECT* rect) {
    if (!rect)
        return image.raster.rect();
    // Right and bottom are exclusive edges: a rectangle with left 10 and right 10 has no width, so
    // it gives an empty area rather than a one-pixel column.
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return QRect();
    // Turns the exclusive edges into QRect's inclusive corners, then clips to the raster. For
    // example, {0, 0, 50, 40} on a 30 x 30 image gives 30 x 30 at the origin, and a rectangle
    // wholly outside the image gives an empty area.
    return QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1))
        .intersected(image.raster.rect());
}

AT_ERRCOUNT copyArea(HIGEAR handle, const AT_RECT* rect, const char* where, KitImage** used,
                     QRect* copied) {
    KitImage* image = findImage(handle);
    if (!image)
        return fail(IGE_INVALID_IMAGE, QStringLiteral("%1: no such image").arg(where));
    // A pending JPEG is decoded in full before its pixels are copied; a failed decode returns here
    // with nothing put on the clipboard.
    if (AT_INT code = realize(*image))
        return fail(code, cannotDecodeText(where));
    QClipboard* clipboard = desktopClipboard();
    if (!clipboard)
        return fail(IGE_CLIPBOARD_UNAVAILABLE,
                    QStringLiteral("%1: no desktop clipboard").arg(where));
    const QRect area = areaOf(*image, rect);
    if (area.isEmpty())
        return fail(IGE_INVALID_RECTANGLE, QStringLiteral("%1: empty rectangle").arg(where));
    // The outputs are set only on success, so a cut fills exactly the area that reached the
    // clipboard.
    clipboard->setImage(image->raster.copy(area));
    *used = image;
    *copied = area;
    return 0;
}

// The palette entry nearest to a colour.
int nearestIndex(const QImage& raster, QRgb colour) {
    // Uses squared RGB distance. Only a strictly smaller distance replaces best, so a tie keeps
    // the earlier entry, and an empty table gives index 0.
    int best = 0;
    int bestDistance = INT_MAX;
    const auto table = raster.colorTable();
    for (int i = 0; i < table.size(); ++i) {
        const int dr = qRed(table[i]) - qRed(colour), dg = qGreen(table[i]) - qGreen(colour),
                  db = qBlue(table[i]) - qBlue(colour);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void fillArea(KitImage& image, const QRect& area, QRgb colour) {
    QImage& r = image.raster;
    // A 24-bit raster is painted directly. Any other format is taken as palette-indexed, so the
    // fill becomes the palette entry nearest the colour, which may differ from the colour asked
    // for.
    if (r.format() == QImage::Format_RGB888) {
        QPainter painter(&r);
        painter.fillRect(area, QColor(colour));
        return;
    }
    const int index = nearestIndex(r, colour);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            r.setPixel(x, y, uint(index));
}

} // namespace
} // namespace qvgear

using namespace qvgear;

extern "C" {

AT_ERRCOUNT IG_clipboard_copy(HIGEAR handle, const AT_RECT* rect){QVGEAR_GUARD({
    KitImage* image = nullptr;
    QRect area;
    return copyArea(handle, rect, "IG_clipboard_copy", &image, &area);
})}

// The copy runs first, and any failure returns before the image is changed; without a fill colour
// the area is cut to white.
AT_ERRCOUNT IG_clipboard_cut(HIGEAR handle, const AT_RECT* rect, const AT_RGB* fill){QVGEAR_GUARD({
    KitImage* image = nullptr;
    QRect area;
    if (AT_ERRCOUNT n = copyArea(handle, rect, "IG_clipboard_cut", &image, &area))
        return n;
    const QRgb colour = fill ? qRgb(fill->red, fill->green, fill->blue) : qRgb(255, 255, 255);
    fillArea(*image, area, colour);
    return 0;
})}

// The flag is cleared before the clipboard is checked, so it stays 0 even when the call fails.
AT_ERRCOUNT IG_clipboard_paste_available(AT_BOOL* available){QVGEAR_GUARD({
    if (!available)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_clipboard_paste_available: no flag"));
    *available = 0;
    QClipboard* clipboard = desktopClipboard();
    if (!clipboard)
        return fail(IGE_CLIPBOARD_UNAVAILABLE,
                    QStringLiteral("IG_clipboard_paste_available: no desktop clipboard"));
    const QMimeData* data = clipboard->mimeData();
    *available = data && data->hasImage() ? 1 : 0;
    return 0;
})}

// The handle is zeroed first, so every failure leaves it 0; a pasted image is recorded as a BMP.
AT_ERRCOUNT IG_clipboard_paste(HIGEAR* handle) {
    QVGEAR_GUARD({
        if (!handle)
            return fail(IGE_INVALID_PARAMETER,
                        QStringLiteral("IG_clipboard_paste: no image pointer"));
        *handle = 0;
        QClipboard* clipboard = desktopClipboard();
        if (!clipboard)
            return fail(IGE_CLIPBOARD_UNAVAILABLE,
                        QStringLiteral("IG_clipboard_paste: no desktop clipboard"));
        QImage pasted = clipboard->image();
        if (pasted.isNull())
            return fail(IGE_CLIPBOARD_EMPTY,
                        QStringLiteral("IG_clipboard_paste: no image on the clipboard"));
        int depth = 24;
        if (pasted.format() == QImage::Format_Mono) {
            depth = 1;
        } else if (pasted.format() == QImage::Format_Indexed8) {
            // An indexed image of up to 16 colours is kept at 4 bits a pixel; one of, say, 200
            // colours is kept at 8.
            depth = pasted.colorCount() <= 16 ? 4 : 8;
        } else {
            // Transparent parts come out white, as on a white page.
            QImage flat(pasted.size(), QImage::Format_RGB888);
            // Filling with white before drawing lays any alpha over white. The RGB888 target has
            // no alpha channel, so this matches the depth of 24 given to imageFromRaster.
            flat.fill(Qt::white);
            QPainter painter(&flat);
            painter.drawImage(0, 0, pasted);
            painter.end();
            pasted = flat;
        }
        auto image = imageFromRaster(pasted, depth);
        image->fileType = IG_FORMAT_BMP;
        *handle = addImage(std::move(image));
        return 0;
    })
}

} // extern "C"
