/*
 * Draws report content with a QPainter and converts colour numbers and bitmap bytes for it.
 * PainterCanvas turns each text, line and rectangle request into painter calls between save and
 * restore, so one call's pen, font or transform never carries into the next. fontFor scales point
 * sizes so text laid out at one resolution keeps its pixel size on a device of another. A colour
 * number holds red in its low byte, then green, then blue, while a set top bit picks a fixed
 * system colour instead. loadBitmap accepts only BMP bytes and throws InvalidGraphic for anything
 * else.
 */
#include "platform/report/canvas.h"

#include "platform/report/paintrecording.h"

#include <QBuffer>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>

namespace qv::report {

Canvas::~Canvas() = default;

void Canvas::drawPainting(const std::shared_ptr<PaintRecording>& painting) {
    // With no painter the recording is not played and nothing is drawn.
    if (QPainter* p = painter())
        painting->play(*p);
}

QFont fontFor(const TextStyle& style, int layoutDpi, const QPaintDevice* device) {
    QFont font(style.family);
    // A null device, or one that reports no positive resolution, falls back to layoutDpi, which
    // makes the scale factor 1.
    int deviceDpi = device ? device->logicalDpiY() : layoutDpi;
    if (deviceDpi <= 0)
        deviceDpi = layoutDpi;
    // Example: 12 pt laid out at 96 dpi is 16 px; on a 300 dpi device this sets 12 × 96 / 300 =
    // 3.84 pt, which is again 16 px there.
    font.setPointSizeF(style.pointSize * double(layoutDpi) / double(deviceDpi));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strikeOut);
    // Measured widths must not depend on the pixel grid of the device they are measured on.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

void installFontSubstitutes() {
    // The static initializer runs once per process, so later calls do not insert the substitutions
    // again.
    static const bool installed = [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                                  QStringLiteral("Liberation Serif"));
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        return true;
    }();
    (void)installed;
}

PainterCanvas::PainterCanvas(QPainter* painter, int dpi, NewPage newPage)
    : painter_(painter), dpi_(dpi), newPage_(std::move(newPage)) {
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void PainterCanvas::beginPage(int, const PageMetrics& metrics) {
    // The first page draws on the painter's current page; newPage_ runs from the second call on,
    // and the counter advances even when no callback is set.
    if (pagesBegun_++ > 0 && newPage_)
        newPage_(metrics);
}

void PainterCanvas::drawText(QPointF baseline, const QString& text, const TextStyle& style) {
    painter_->save();
    painter_->setFont(fontFor(style, dpi_, painter_->device()));
    painter_->setPen(style.color);
    painter_->translate(baseline);
    if (style.rotation != 0.0)
        painter_->rotate(-style.rotation);
    painter_->drawText(QPointF(0, 0), text);
    painter_->restore();
}

namespace {
QPen qpen(const PenStyle& pen) {
    QPen p(pen.color);
    p.setWidthF(pen.width);
    // A width of zero or less gives a cosmetic pen, one device pixel wide whatever the transform.
    p.setCosmetic(pen.width <= 0.0);
    p.setStyle(pen.style);
    p.setCapStyle(Qt::FlatCap);
    p.setJoinStyle(Qt::MiterJoin);
    return p;
}
} // namespace

void PainterCanvas::drawLine(QPointF from, QPointF to, const PenStyle& pen) {
    painter_->save();
    painter_->setPen(qpen(pen));
    painter_->drawLine(from, to);
    painter_->restore();
}

void PainterCanvas::drawRect(const QRectF& rect, const PenStyle& pen, const BrushStyle& brush) {
    painter_->save();
    painter_->setPen(qpen(pen));
    painter_->setBrush(QBrush(brush.color, brush.style));
    painter_->drawRect(rect);
    painter_->restore();
}

void PainterCanvas::drawImage(const QRectF& target, const QImage& image) {
    painter_->drawImage(target, image);
}

QColor colourFromNumber(qint32 number) {
    const quint32 bits = static_cast<quint32>(number);
    // Example: 0x8000000D sets the top bit, and its low byte 13 selects the highlight colour.
    if (bits & 0x80000000u) {
        // The system colours of a plain light desktop scheme; text colours are black.
        switch (bits & 0xFFu) {
        case 1: // desktop
        case 3: // inactive caption
            return QColor(0x80, 0x80, 0x80);
        case 2: // active caption
            return QColor(0x00, 0x00, 0x80);
        case 4:  // menu
        case 5:  // window
        case 14: // highlighted text
            return Qt::white;
        case 13: // highlight
            return QColor(0x00, 0x78, 0xD7);
        case 15: // button face
            return QColor(0xF0, 0xF0, 0xF0);
        case 16: // button shadow
        case 17: // grey text
            return QColor(0xA0, 0xA0, 0xA0);
        default:
            return Qt::black;
        }
    }
    // Example: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

qint32 colourNumber(const QColor& colour) {
    QColor c = colour.toRgb();
    // The top bit always stays clear, so a system colour comes back as its plain RGB number.
    return qint32(quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16));
}

InvalidGraphic::InvalidGraphic() : std::runtime_error("Bitmap image is not valid") {}

QImage loadBitmap(const QByteArray& bytes) {
    // Data shorter than two bytes, or not starting with "BM", is rejected before any decoding.
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        throw InvalidGraphic();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    QImage image = reader.read();
    // Bytes that start with "BM" but do not decode also throw.
    if (image.isNull())
        throw InvalidGraphic();
    return image;
}

} // namespace qv::report
