/*
 * Records each drawing call as a DrawCall stamped with the page that was current when it came,
 * then passes it on to the forward canvas if there is one. Free painting through painter() goes
 * into a PaintRecording that is kept as a Picture call. That recording stays open until the next
 * call is added, the page ends, the canvas is cleared or destroyed; closePicture then fills in the
 * corners it covers. The queries pageMetrics, page, ofKind and texts scan the whole call list in
 * order, and replayPage builds on them to draw one page again on another canvas.
 */
#include "platform/report/recordingcanvas.h"

#include <QPainter>
#include <QStringList>

namespace qv::report {

RecordingCanvas::RecordingCanvas(Canvas* forward) : forward_(forward) {}

// Ends any open picture painter before the recording it paints on is dropped along with calls_.
RecordingCanvas::~RecordingCanvas() {
    closePicture();
}

// Rect, Image and Picture keep their top-left and bottom-right corners, so the two points give the
// rectangle back; for a Line it is the box between its two ends.
QRectF DrawCall::rect() const {
    return QRectF(from, to);
}

// An open picture is always the last call, because add closes it before pushing anything else. The
// corners come from the painting's bounding rect: covering (10,20) with size 30x40 gives from
// (10,20) and to (40,60), one past QRect's own bottomRight of (39,59).
void RecordingCanvas::closePicture() {
    if (!picturePainter_)
        return;
    picturePainter_->end();
    picturePainter_.reset();
    DrawCall& call = calls_.back();
    QRect covered = call.painting->boundingRect();
    call.from = covered.topLeft();
    call.to = QPointF(covered.x() + covered.width(), covered.y() + covered.height());
}

// With a forward canvas, callers paint straight on its painter and nothing is recorded. Otherwise
// the first call opens a Picture sized to the current page in physical pixels at dpiY, and later
// calls return the same painter until another call closes it.
QPainter* RecordingCanvas::painter() {
    if (forward_)
        return forward_->painter();
    if (!picturePainter_) {
        DrawCall call;
        call.kind = DrawCall::Kind::Picture;
        call.painting = std::make_shared<PaintRecording>(
            QSize(currentMetrics_.physicalWidth, currentMetrics_.physicalHeight),
            currentMetrics_.dpiY);
        add(call);
        // The painter goes on the copy stored in calls_; that copy shares the same PaintRecording
        // through the shared_ptr.
        picturePainter_ = std::make_unique<QPainter>(calls_.back().painting.get());
    }
    return picturePainter_.get();
}

void RecordingCanvas::drawPainting(const std::shared_ptr<PaintRecording>& painting) {
    DrawCall call;
    call.kind = DrawCall::Kind::Picture;
    call.painting = painting;
    // The corners are taken now, because the caller hands over a painting it has already finished.
    const QRect covered = painting->boundingRect();
    call.from = covered.topLeft();
    call.to = QPointF(covered.x() + covered.width(), covered.y() + covered.height());
    add(std::move(call));
    if (forward_)
        forward_->drawPainting(painting);
}

// Every recorded call goes through here. Closing the open picture first finishes it, and fixes its
// corners, before any later call is stored behind it.
void RecordingCanvas::add(DrawCall call) {
    closePicture();
    call.page = currentPage_;
    calls_.push_back(std::move(call));
}

void RecordingCanvas::beginPage(int number, const PageMetrics& metrics) {
    // The page number and metrics are set before add, so the BeginPage call carries the new number
    // and pictures on this page get its size. pages_ counts BeginPage calls, not distinct numbers.
    currentPage_ = number;
    currentMetrics_ = metrics;
    ++pages_;
    DrawCall call;
    call.kind = DrawCall::Kind::BeginPage;
    call.metrics = metrics;
    add(std::move(call));
    if (forward_)
        forward_->beginPage(number, metrics);
}

void RecordingCanvas::endPage() {
    closePicture();
    DrawCall call;
    call.kind = DrawCall::Kind::EndPage;
    add(std::move(call));
    if (forward_)
        forward_->endPage();
}

void RecordingCanvas::drawText(QPointF baseline, const QString& text, const TextStyle& style) {
    DrawCall call;
    call.kind = DrawCall::Kind::Text;
    call.from = baseline;
    call.text = text;
    call.textStyle = style;
    add(std::move(call));
    if (forward_)
        forward_->drawText(baseline, text, style);
}

void RecordingCanvas::drawLine(QPointF from, QPointF to, const PenStyle& pen) {
    DrawCall call;
    call.kind = DrawCall::Kind::Line;
    call.from = from;
    call.to = to;
    call.pen = pen;
    add(std::move(call));
    if (forward_)
        forward_->drawLine(from, to, pen);
}

void RecordingCanvas::drawRect(const QRectF& rect, const PenStyle& pen, const BrushStyle& brush) {
    DrawCall call;
    call.kind = DrawCall::Kind::Rect;
    call.from = rect.topLeft();
    call.to = rect.bottomRight();
    call.pen = pen;
    call.brush = brush;
    add(std::move(call));
    if (forward_)
        forward_->drawRect(rect, pen, brush);
}

void RecordingCanvas::drawImage(const QRectF& target, const QImage& image) {
    DrawCall call;
    call.kind = DrawCall::Kind::Image;
    call.from = target.topLeft();
    call.to = target.bottomRight();
    call.image = image;
    add(std::move(call));
    if (forward_)
        forward_->drawImage(target, image);
}

void RecordingCanvas::clear() {
    // Ends the painter before the recordings it could still paint on are dropped with the calls.
    closePicture();
    calls_.clear();
    pages_ = 0;
    currentPage_ = 0;
}

// The first BeginPage with that number wins; a page never begun gives default metrics (zero size,
// 600 dpi).
PageMetrics RecordingCanvas::pageMetrics(int page) const {
    for (const auto& call : calls_) {
        if (call.kind == DrawCall::Kind::BeginPage && call.page == page)
            return call.metrics;
    }
    return {};
}

std::vector<DrawCall> RecordingCanvas::page(int number) const {
    std::vector<DrawCall> result;
    for (const auto& call : calls_) {
        if (call.page == number && call.kind != DrawCall::Kind::BeginPage &&
            call.kind != DrawCall::Kind::EndPage)
            result.push_back(call);
    }
    return result;
}

std::vector<DrawCall> RecordingCanvas::ofKind(DrawCall::Kind kind) const {
    std::vector<DrawCall> result;
    for (const auto& call : calls_) {
        if (call.kind == kind)
            result.push_back(call);
    }
    return result;
}

// Page 0 collects the texts of every page.
QStringList RecordingCanvas::texts(int page) const {
    QStringList result;
    for (const auto& call : calls_) {
        if (call.kind == DrawCall::Kind::Text && (page == 0 || call.page == page))
            result << call.text;
    }
    return result;
}

// The page is replayed under the metrics of its own BeginPage. BeginPage and EndPage are issued
// here rather than copied, so the page can take the number asPage on the target.
void RecordingCanvas::replayPage(int number, Canvas& target, int asPage) const {
    target.beginPage(asPage, pageMetrics(number));
    for (const auto& call : page(number)) {
        switch (call.kind) {
        case DrawCall::Kind::Text:
            target.drawText(call.from, call.text, call.textStyle);
            break;
        case DrawCall::Kind::Line:
            target.drawLine(call.from, call.to, call.pen);
            break;
        case DrawCall::Kind::Rect:
            target.drawRect(call.rect(), call.pen, call.brush);
            break;
        case DrawCall::Kind::Image:
            target.drawImage(call.rect(), call.image);
            break;
        case DrawCall::Kind::Picture:
            target.drawPainting(call.painting);
            break;
        default:
            break;
        }
    }
    target.endPage();
}

} // namespace qv::report
