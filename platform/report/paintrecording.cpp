/*
 * Records painting in memory as a list of items and plays it back later on another painter. A
 * QPainter opened on a PaintRecording talks to its Engine. Qt reports the painter's transform,
 * hints, opacity, composition, pen and brush to the engine as they change, and the engine copies
 * them into its own fields. Each image, pixmap, path or polygon that reaches the engine then
 * becomes one Item carrying that state. play walks the items in order and composes each recorded
 * transform with the target painter's own. boundingRect unions what every item covers, and metric
 * reports the size and resolution the painting code lays out against.
 */
#include "platform/report/paintrecording.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>
#include <vector>

namespace qv::report {

namespace {

// The painter's state an item is played back with.
struct ItemState {
    QTransform transform;
    QPainter::RenderHints hints;
    double opacity = 1.0;
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
};

// One recorded drawing call with the state it was drawn in; isImage, which tests whether image is
// null, decides how play and boundingRect treat it.
struct Item {
    ItemState state;
    // An image item draws `image` (its part `source`) into `target`; any other fills and
    // strokes `path`.
    QImage image;
    QRectF target;
    QRectF source;
    Qt::ImageConversionFlags flags;
    QPainterPath path;
    QPen pen;
    QBrush brush;
    QPointF brushOrigin;
    bool isImage() const { return !image.isNull(); }
};

} // namespace

// Owned by the recording and handed to its engine by reference; the engine appends to list as
// painting goes on.
struct PaintRecording::Items {
    std::vector<Item> list;
};

class PaintRecording::Engine : public QPaintEngine {
public:
    // AllFeatures makes QPainter pass transforms, opacity and composition through updateState
    // instead of applying them to the coordinates, which is what lets play compose each item's
    // transform with the target's.
    explicit Engine(Items& items) : QPaintEngine(QPaintEngine::AllFeatures), items_(items) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Only flagged parts change; the rest keep their earlier values, so the fields always hold the
    // painter's state as of its latest change.
    void updateState(const QPaintEngineState& s) override {
        const DirtyFlags dirty = s.state();
        if (dirty & DirtyTransform)
            current_.transform = s.transform();
        if (dirty & DirtyHints)
            current_.hints = s.renderHints();
        if (dirty & DirtyOpacity)
            current_.opacity = s.opacity();
        if (dirty & DirtyCompositionMode)
            current_.composition = s.compositionMode();
        if (dirty & DirtyPen)
            pen_ = s.pen();
        if (dirty & DirtyBrush)
            brush_ = s.brush();
        if (dirty & DirtyBrushOrigin)
            brushOrigin_ = s.brushOrigin();
    }

    // QImage is implicitly shared, so keeping it here copies no pixels unless the painter's image
    // is changed later.
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags flags) override {
        Item item;
        item.state = current_;
        item.image = image;
        item.target = r;
        item.source = sr;
        item.flags = flags;
        items_.list.push_back(std::move(item));
    }

    // Pixmaps are kept as images so that play and boundingRect have a single image case.
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawPath(const QPainterPath& path) override {
        Item item;
        item.state = current_;
        item.path = path;
        item.pen = pen_;
        item.brush = brush_;
        item.brushOrigin = brushOrigin_;
        items_.list.push_back(std::move(item));
    }

    // A count of zero or less records nothing. PolylineMode leaves the path open and is stroked
    // only, so the brush is cleared for that one item and then put back for later calls.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        if (count <= 0)
            return;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        if (mode != PolylineMode)
            path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        const QBrush kept = brush_;
        if (mode == PolylineMode)
            brush_ = Qt::NoBrush;
        drawPath(path);
        brush_ = kept;
    }

private:
    Items& items_;
    ItemState current_;
    QPen pen_;
    QBrush brush_;
    QPointF brushOrigin_;
};

// A dpi of 0 or less falls back to 96 so the millimetre sizes in metric never divide by zero.
// items_ is declared before engine_, so it exists when the engine takes its reference.
PaintRecording::PaintRecording(QSize size, int dpi)
    : size_(size), dpi_(dpi > 0 ? dpi : 96), items_(std::make_unique<Items>()),
      engine_(std::make_unique<Engine>(*items_)) {}

PaintRecording::~PaintRecording() = default;

QPaintEngine* PaintRecording::paintEngine() const {
    return engine_.get();
}

// Example: a 4961 x 7016 page at 600 dpi reports qRound(4961 * 25.4 / 600) = 210 mm by qRound(7016
// * 25.4 / 600) = 297 mm.
int PaintRecording::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return size_.width();
    case PdmHeight:
        return size_.height();
    case PdmWidthMM:
        return qRound(size_.width() * 25.4 / dpi_);
    case PdmHeightMM:
        return qRound(size_.height() * 25.4 / dpi_);
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return dpi_;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    default:
        return QPaintDevice::metric(metric);
    }
}

// Each item is painted between save and restore so its state never leaks into the next item or
// into the caller's painter.
void PaintRecording::play(QPainter& painter) const {
    const QTransform base = painter.worldTransform();
    for (const Item& item : items_->list) {
        painter.save();
        // The item's transform maps into the recording's pixels and base maps those onto the
        // target, so the item's transform is applied first.
        painter.setWorldTransform(item.state.transform * base);
        // setRenderHints only switches the hints it is given, so all are cleared first and then
        // exactly the recorded ones set.
        painter.setRenderHints(painter.renderHints(), false);
        painter.setRenderHints(item.state.hints, true);
        painter.setOpacity(item.state.opacity);
        painter.setCompositionMode(item.state.composition);
        if (item.isImage()) {
            painter.drawImage(item.target, item.image, item.source, item.flags);
        } else {
            painter.setPen(item.pen);
            painter.setBrush(item.brush);
            painter.setBrushOrigin(item.brushOrigin);
            painter.drawPath(item.path);
        }
        painter.restore();
    }
}

// A stroked path grows by half the pen width on each side, so a 10 x 10 square with a 2-pixel pen
// covers 12 x 12. The union is then rounded outwards to whole pixels.
QRect PaintRecording::boundingRect() const {
    QRectF covered;
    for (const Item& item : items_->list) {
        QRectF r = item.isImage() ? item.target : item.path.boundingRect();
        if (!item.isImage() && item.pen.style() != Qt::NoPen) {
            const double half = item.pen.widthF() / 2;
            r.adjust(-half, -half, half, half);
        }
        covered |= item.state.transform.mapRect(r);
    }
    return covered.toAlignedRect();
}

bool PaintRecording::isEmpty() const {
    return items_->list.empty();
}

} // namespace qv::report
