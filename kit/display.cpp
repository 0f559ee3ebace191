// Drawing an image into a device rectangle through a painter, on screen and on paper. A view
// smaller than the image is filtered down to its size: each of its pixels weighs the pixels
// around it by a windowed sinc (Lanczos, three lobes, the filter ImageMagick's resize shrinks
// with), from a large JPEG decoded first at the scale nearest above twice the view. Fine detail
// then blends rather than breaking into a pattern, and stays as sharp as the view can hold.
#include "kit/jpeg.h"
#include "kit/kitcore.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace qvgear {

// What the display last drew of a raster filtered down to a view: the raster's key, the view's
// size, and the part of the view held.
struct ShrunkView {
    qint64 rasterKey = 0;
    QSize size;
    QRect part;
    QImage pixels; // RGB888, the part's size
};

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

void fillPattern(const KitImage& image, QPainter& painter) {
    if (image.pattern.enabled) {
        const AT_RGB& bg = image.pattern.background;
        painter.fillRect(painter.window(), QColor(bg.red, bg.green, bg.blue));
    }
}

// ---------------------------------------------------------------------------------------------
// Filtering down

// Lobes of the windowed sinc on either side of its centre.
constexpr double Lobes = 3.0;

double lanczos(double x) {
    x = std::abs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= Lobes)
        return 0.0;
    const double px = M_PI * x;
    return Lobes * std::sin(px) * std::sin(px / Lobes) / (px * px);
}

// The source pixels that each of a run of target pixels weighs, and their weights: target pixel
// t of a side of n, centred on the source's (t + 1/2) * m / n, weighs the source pixels within
// the filter's lobes stretched by m / n (at least 1).
struct Taps {
    std::vector<int> first;     // per target pixel: its first source pixel
    std::vector<int> count;     // and how many it weighs
    std::vector<int> offset;    // where its weights start in weights
    std::vector<float> weights; // a target pixel's weights sum to 1
};

Taps tapsFor(int source, int target, int from, int to) {
    Taps taps;
    const double scale = std::max(1.0, double(source) / target);
    const double support = Lobes * scale;
    for (int t = from; t < to; ++t) {
        const double centre = (t + 0.5) * source / target;
        const int first = std::clamp(int(std::floor(centre - support + 0.5)), 0, source - 1);
        const int end = std::clamp(int(std::floor(centre + support + 0.5)), first + 1, source);
        taps.first.push_back(first);
        taps.count.push_back(end - first);
        taps.offset.push_back(int(taps.weights.size()));
        const size_t at = taps.weights.size();
        double sum = 0;
        for (int i = first; i < end; ++i) {
            const double w = lanczos((i + 0.5 - centre) / scale);
            taps.weights.push_back(float(w));
            sum += w;
        }
        for (size_t i = at; i < taps.weights.size(); ++i)
            taps.weights[i] = sum != 0 ? float(taps.weights[i] / sum) : 1.0f / float(end - first);
    }
    return taps;
}

// The source rows (from the top) that the filter reads for the view's rows up to bottom.
int sourceRowsFor(int source, int target, int bottom) {
    const Taps down = tapsFor(source, target, std::max(0, bottom - 1), bottom);
    return down.first.back() + down.count.back();
}

bool filteredFormat(const QImage& raster) {
    return raster.format() == QImage::Format_RGB888 || raster.format() == QImage::Format_Indexed8 ||
           raster.format() == QImage::Format_Mono;
}

// The samples of a run of the raster's columns, row by row, as floats, four to a pixel (red,
// green, blue and a fourth left 0): each source row is converted once for all the view's rows
// that weigh it. Weighing runs over whole blocks and whole pixels of four, which the compiler
// turns into vector arithmetic.
class SourceRows {
public:
    static constexpr size_t Block = 16;

    SourceRows(const QImage& raster, int from, int to, int rowsHeld)
        : raster_(raster), from_(from), to_(to),
          width_((size_t(to - from) * 4 + Block - 1) / Block * Block),
          held_(size_t(std::max(rowsHeld, 1))), rows_(held_ * width_, 0.0f), which_(held_, -1) {
        if (raster.format() != QImage::Format_RGB888) {
            const QVector<QRgb> table = raster.colorTable();
            for (int i = 0; i < 256; ++i)
                palette_[i] = i < table.size() ? table[i] : qRgb(0, 0, 0);
        }
    }

    size_t width() const { return width_; }

    const float* row(int y) {
        const size_t slot = size_t(y) % held_;
        float* out = rows_.data() + slot * width_;
        if (which_[slot] == y)
            return out;
        which_[slot] = y;
        const uchar* line = raster_.constScanLine(y);
        const bool rgb = raster_.format() == QImage::Format_RGB888;
        const bool mono = raster_.format() == QImage::Format_Mono;
        for (int x = from_; x < to_; ++x, out += 4) {
            if (rgb) {
                const uchar* in = line + qsizetype(x) * 3;
                out[0] = float(in[0]), out[1] = float(in[1]), out[2] = float(in[2]);
                continue;
            }
            const QRgb c = palette_[mono ? (line[x >> 3] >> (7 - (x & 7))) & 1 : line[x]];
            out[0] = float(qRed(c)), out[1] = float(qGreen(c)), out[2] = float(qBlue(c));
        }
        return rows_.data() + slot * width_;
    }

private:
    const QImage& raster_;
    int from_, to_;
    size_t width_, held_;
    std::vector<float> rows_;
    std::vector<int> which_;
    QRgb palette_[256]{};
};

// The part (in the view's pixels) of the raster filtered down to the view's size: each row of
// the part from the source rows it weighs, then each pixel from that row's columns.
QImage filteredPart(const QImage& raster, QSize view, const QRect& part) {
    const Taps across = tapsFor(raster.width(), view.width(), part.left(), part.right() + 1);
    const Taps down = tapsFor(raster.height(), view.height(), part.top(), part.bottom() + 1);
    const int from = across.first.front();
    const int to = across.first.back() + across.count.back();
    QImage out(part.size(), QImage::Format_RGB888);
    if (out.isNull())
        throw std::bad_alloc();
    SourceRows source(raster, from, to, *std::max_element(down.count.begin(), down.count.end()));
    std::vector<float> sums(source.width());
    for (int row = 0; row < part.height(); ++row) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int k = 0; k < down.count[row]; ++k) {
            const float w = down.weights[size_t(down.offset[row] + k)];
            const float* src = source.row(down.first[row] + k);
            float* sum = sums.data();
            for (size_t i = 0; i < sums.size(); i += SourceRows::Block)
                for (size_t j = 0; j < SourceRows::Block; ++j)
                    sum[i + j] += w * src[i + j];
        }
        // The lobes overshoot at edges; the row is kept to what a pixel can hold before the
        // second pass, as a picture of whole samples would be.
        for (float& v : sums)
            v = std::clamp(v, 0.0f, 255.0f);
        uchar* dst = out.scanLine(row);
        for (int col = 0; col < part.width(); ++col, dst += 3) {
            float pixel[4] = {0, 0, 0, 0};
            const float* weights = across.weights.data() + across.offset[col];
            const float* at = sums.data() + size_t(across.first[col] - from) * 4;
            for (int k = 0; k < across.count[col]; ++k, at += 4)
                for (int c = 0; c < 4; ++c)
                    pixel[c] += weights[k] * at[c];
            for (int c = 0; c < 3; ++c)
                dst[c] = uchar(std::clamp(int(pixel[c] + 0.5f), 0, 255));
        }
    }
    return out;
}

// Whether a view of the raster is drawn filtered down: a view smaller than the raster, at the
// painter's own scale (a painter that scales or turns, as a printer's may, stretches instead).
bool filteredDown(const QImage& raster, const QPainter& painter, QSize view) {
    return filteredFormat(raster) && view.width() <= raster.width() &&
           view.height() <= raster.height() && view != raster.size() &&
           painter.deviceTransform().type() <= QTransform::TxTranslate;
}

// Draws the raster filtered down into the view's rectangle, as far as the painter shows it. The
// part drawn is kept: a repaint of it (an outline dragged over it, a window uncovering it) costs
// no filtering.
void drawFiltered(KitImage& image, const QImage& raster, QPainter& painter, const QRect& view) {
    fillPattern(image, painter);
    const QRect part = visiblePart(painter, QRectF(view))
                           .translated(-view.topLeft())
                           .toAlignedRect()
                           .intersected(QRect(QPoint(0, 0), view.size()));
    if (part.isEmpty())
        return;
    const std::shared_ptr<const ShrunkView>& held = image.shrunkView;
    if (!held || held->rasterKey != raster.cacheKey() || held->size != view.size() ||
        !held->part.contains(part)) {
        auto shrunk = std::make_shared<ShrunkView>();
        shrunk->rasterKey = raster.cacheKey();
        shrunk->size = view.size();
        shrunk->part = part;
        shrunk->pixels = filteredPart(raster, view.size(), part);
        image.shrunkView = std::move(shrunk);
    }
    const ShrunkView& shrunk = *image.shrunkView;
    painter.drawImage(view.topLeft() + part.topLeft(), shrunk.pixels,
                      part.translated(-shrunk.part.topLeft()));
}

} // namespace

void drawRaster(const KitImage& image, const QImage& raster, QPainter& painter,
                const AT_RECT& rect) {
    const QRect target(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    fillPattern(image, painter);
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

// The rows of the image (at full size) that drawing the painter's part of the rectangle reads.
int rowsInView(const KitImage& image, const QPainter& painter, const QRect& target) {
    const QRectF shown = visiblePart(painter, target);
    if (shown.isEmpty())
        return 0;
    const int bottom =
        std::clamp(int(std::ceil(shown.bottom() - target.top())), 1, target.height());
    if (target.height() < image.height())
        return sourceRowsFor(image.height(), target.height(), bottom);
    // A row beyond the last one shown, for the smoothing filter of a stretch.
    return int(std::ceil(bottom * double(image.height()) / target.height())) + 1;
}

// The denominator of the JPEG scale (8, 4, 2, or 1 for full size) that a view of the size is
// filtered down from: the coarsest with at least two pixels for each of the view's. A reduced
// decode is itself a filter (at 1/8, the mean of each block of 8 by 8): the view's own filter
// must be the wider one, or the view comes out softer than the picture it shows.
int scaleFor(const KitImage& image, QSize view) {
    for (int denom : {8, 4, 2})
        if ((image.fullWidth + denom - 1) / denom >= 2 * view.width() &&
            (image.fullHeight + denom - 1) / denom >= 2 * view.height())
            return denom;
    return 1;
}

// Makes the raster of a pending JPEG a reduced decode at 1/denom or finer, as a view is drawn
// from (no rough thumbnail's picture). 0 or an error code.
AT_INT decodeAtScale(KitImage& image, int denom) {
    if (!image.raster.isNull() && image.reducedScale <= denom && !image.reducedRough)
        return 0;
    QImage held = std::move(image.raster);
    const int heldScale = image.reducedScale;
    const bool heldRough = image.reducedRough;
    image.raster = QImage();
    image.reducedScale = denom;
    AT_INT code = decodeReduced(image);
    if (!code && image.reducedRough) { // the first reading of a progressive JPEG gives one
        image.raster = QImage();
        code = decodeReduced(image);
    }
    if (code) {
        image.raster = std::move(held);
        image.reducedScale = heldScale;
        image.reducedRough = heldRough;
    }
    return code;
}

// Draws the raster into the rectangle: filtered down where a view is smaller, else stretched.
void drawImage(KitImage& image, const QImage& raster, QPainter& painter, const AT_RECT& rect,
               bool view) {
    const QRect target(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    if (view && filteredDown(raster, painter, target.size()))
        drawFiltered(image, raster, painter, target);
    else
        drawRaster(image, raster, painter, rect);
}

AT_ERRCOUNT drawInto(HIGEAR handle, QPainter* painter, bool view, const char* where) {
    KitImage* image = findImage(handle);
    if (!image)
        return fail(IGE_INVALID_IMAGE, QStringLiteral("%1: no such image").arg(where));
    if (!painter || !painter->isActive())
        return fail(IGE_DEVICE_INVALID, QStringLiteral("%1: no active painter").arg(where));
    const AT_RECT& r = image->deviceRect;
    if (r.right <= r.left || r.bottom <= r.top)
        return fail(IGE_INVALID_RECTANGLE, QStringLiteral("%1: empty device rectangle").arg(where));
    if (image->pendingJpeg) {
        const QRect target(r.left, r.top, r.right - r.left, r.bottom - r.top);
        const int denom = view ? scaleFor(*image, target.size()) : 1;
        const AT_INT code = denom > 1 ? decodeAtScale(*image, denom)
                                      : decodeRows(*image, rowsInView(*image, *painter, target));
        if (code)
            return fail(code, cannotDecodeText(where));
        if (denom == 1 && image->fullRows) {
            drawImage(*image, image->fullRows->raster(), *painter, r, view);
            return 0;
        }
    }
    drawImage(*image, image->raster, *painter, r, view);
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
