#pragma once
// Where report pages are drawn: every call is in device pixels measured from the physical
// page's top-left corner, text at its baseline. PainterCanvas draws through a QPainter;
// RecordingCanvas (recordingcanvas.h) keeps the calls.

#include "platform/report/printerdevice.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPaintDevice;

namespace qv::report {

class PaintRecording;

struct TextStyle {
    QString family = QStringLiteral("Arial");
    double pointSize = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor color = Qt::black;
    // Degrees counter-clockwise about the text's baseline start.
    double rotation = 0.0;
    bool operator==(const TextStyle&) const = default;
};

struct PenStyle {
    QColor color = Qt::black;
    // Device pixels; 0 draws the thinnest line the device has.
    double width = 0.0;
    Qt::PenStyle style = Qt::SolidLine;
    bool operator==(const PenStyle&) const = default;
};

struct BrushStyle {
    QColor color = Qt::white;
    Qt::BrushStyle style = Qt::NoBrush;
    bool operator==(const BrushStyle&) const = default;
};

class Canvas {
public:
    virtual ~Canvas();
    // Pages are numbered from 1; every page is begun and ended once.
    virtual void beginPage(int number, const PageMetrics& metrics) = 0;
    virtual void endPage() = 0;
    virtual void drawText(QPointF baseline, const QString& text, const TextStyle& style) = 0;
    virtual void drawLine(QPointF from, QPointF to, const PenStyle& pen) = 0;
    virtual void drawRect(const QRectF& rect, const PenStyle& pen, const BrushStyle& brush) = 0;
    virtual void drawImage(const QRectF& target, const QImage& image) = 0;
    // The painter of the page being drawn, for callers that paint on it themselves (the
    // imaging kit prints its images this way), in device pixels; nullptr where there is none.
    // It stays valid until the next call on the canvas.
    virtual QPainter* painter() { return nullptr; }
    // What such a caller painted, played back on this canvas's painter.
    virtual void drawPainting(const std::shared_ptr<PaintRecording>& painting);
};

// Draws on a QPainter that is already active on its device. dpi is the resolution the page
// is laid out at; fonts are sized for it whatever the device's own resolution, so a painter
// with a scale transform (the preview) shows the page at any size. newPage is called with the
// page's metrics before every page but the first (QPagedPaintDevice::newPage for printers and
// PDF writers).
class PainterCanvas : public Canvas {
public:
    using NewPage = std::function<void(const PageMetrics&)>;
    PainterCanvas(QPainter* painter, int dpi, NewPage newPage = {});

    void beginPage(int number, const PageMetrics& metrics) override;
    void endPage() override {}
    void drawText(QPointF baseline, const QString& text, const TextStyle& style) override;
    void drawLine(QPointF from, QPointF to, const PenStyle& pen) override;
    void drawRect(const QRectF& rect, const PenStyle& pen, const BrushStyle& brush) override;
    void drawImage(const QRectF& target, const QImage& image) override;
    QPainter* painter() override { return painter_; }

private:
    QPainter* painter_;
    int dpi_;
    NewPage newPage_;
    int pagesBegun_ = 0;
};

// The QFont of a text style for a page laid out at layoutDpi and drawn on device: its point
// size is scaled so that the text has its true size on the page.
QFont fontFor(const TextStyle& style, int layoutDpi, const QPaintDevice* device);

// Arial, Times New Roman and Courier New resolve to the metric-compatible Liberation fonts.
// Called by the engine before any text is measured; calling it again does nothing.
void installFontSubstitutes();

// Colours as the stored settings keep them: the platform's colour number, 0x00BBGGRR, or
// with the top bit set the index of a system colour (window text, window, button face ...).
QColor colourFromNumber(qint32 number);
qint32 colourNumber(const QColor& colour);

// Thrown when bytes that should hold a bitmap do not.
class InvalidGraphic : public std::runtime_error {
public:
    InvalidGraphic();
};

// A Windows bitmap file (BMP) held in memory; throws InvalidGraphic when it is not one.
QImage loadBitmap(const QByteArray& bytes);

} // namespace qv::report
