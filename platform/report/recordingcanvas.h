#pragma once
// A canvas that keeps every drawing call with its geometry in device pixels: the pages of a
// preview, and what tests of the reports look at. It can pass each call on to another canvas
// as it records it.

#include "platform/report/canvas.h"
#include "platform/report/paintrecording.h"

#include <memory>
#include <vector>

namespace qv::report {

struct DrawCall {
    // Picture: what a caller painted on the canvas's painter (painter()) between two calls.
    enum class Kind { BeginPage, EndPage, Text, Line, Rect, Image, Picture };
    Kind kind = Kind::Text;
    int page = 0;
    // Text: the baseline start in `from`. Line: its two ends. Rect, Image and Picture: the
    // corners, top-left in `from` and bottom-right in `to` (of what a picture covers).
    QPointF from;
    QPointF to;
    QString text;
    TextStyle textStyle;
    PenStyle pen;
    BrushStyle brush;
    QImage image;
    std::shared_ptr<PaintRecording> painting;
    PageMetrics metrics; // BeginPage only

    QRectF rect() const;
};

class RecordingCanvas : public Canvas {
public:
    explicit RecordingCanvas(Canvas* forward = nullptr);
    ~RecordingCanvas() override;

    void beginPage(int number, const PageMetrics& metrics) override;
    void endPage() override;
    void drawText(QPointF baseline, const QString& text, const TextStyle& style) override;
    void drawLine(QPointF from, QPointF to, const PenStyle& pen) override;
    void drawRect(const QRectF& rect, const PenStyle& pen, const BrushStyle& brush) override;
    void drawImage(const QRectF& target, const QImage& image) override;
    // Without a canvas to pass calls on to, a painter over a recording that is kept as the
    // page's next call.
    QPainter* painter() override;
    void drawPainting(const std::shared_ptr<PaintRecording>& painting) override;

    const std::vector<DrawCall>& calls() const { return calls_; }
    void clear();
    int pageCount() const { return pages_; }
    PageMetrics pageMetrics(int page) const;
    // The drawing calls of one page (no BeginPage or EndPage), in the order they came.
    std::vector<DrawCall> page(int number) const;
    // The drawing calls of one kind, on every page.
    std::vector<DrawCall> ofKind(DrawCall::Kind kind) const;
    // The texts in the order drawn, on one page or (0) on every page.
    QStringList texts(int page = 0) const;
    // Draws one recorded page again on another canvas, as that canvas's page asPage.
    void replayPage(int number, Canvas& target, int asPage = 1) const;

private:
    void add(DrawCall call);
    void closePicture();

    Canvas* forward_;
    std::vector<DrawCall> calls_;
    int pages_ = 0;
    int currentPage_ = 0;
    PageMetrics currentMetrics_;
    std::unique_ptr<QPainter> picturePainter_;
};

} // namespace qv::report
