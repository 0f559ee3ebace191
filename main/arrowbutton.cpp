/*
 * Draws a triangular push button and handles its presses. Paint recomputes the outer corners from
 * the widget's current size, stores the press region built from them, frames that region in black,
 * then moves the corners inwards, fills the face with ButtonColor and draws a bevel whose light
 * and dark edges swap with the pressed state. mousePressEvent tests presses against the region
 * kept by the last paint, so nothing presses the button before the first paint. Releasing clears
 * the pressed state and emits OnClick only when the pointer is still over the widget.
 */
#include "main/arrowbutton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {

QPolygon polygonOf(const std::array<QPoint, 3>& points) {
    return QPolygon({points[0], points[1], points[2]});
}

// The band of the region that lies within width pixels horizontally and height pixels
// vertically of its edge: what framing a region with a brush of that size covers.
QRegion frameOf(const QRegion& region, int width, int height) {
    // Intersecting the region with copies shifted by width left and right and by height up and
    // down keeps only pixels at least that far inside every edge; with 2 and 2, a pixel one pixel
    // in from the left edge drops out of inner, so it stays in the band.
    const QRegion inner = region & region.translated(width, 0) & region.translated(-width, 0) &
                          region.translated(0, height) & region.translated(0, -height);
    return region - inner;
}

} // namespace

TArrowButton::TArrowButton(QWidget* owner) : QWidget(owner) {
    // Default 33 by 33 size; the corners below scale with whatever size the widget has at paint
    // time.
    resize(33, 33);
    // Not opaque: the areas outside the triangle are left unpainted, so the parent shows through
    // them.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TArrowButton::~TArrowButton() = default;

void TArrowButton::setDirection(TButtonDirection value) {
    // An equal value returns without a repaint.
    if (value == FDirection)
        return;
    FDirection = value;
    update();
}

void TArrowButton::setButtonColor(const QColor& value) {
    if (value == FButtonColor)
        return;
    FButtonColor = value;
    update();
}

std::array<QPoint, 3> TArrowButton::OuterCorners(TButtonDirection direction, int width,
                                                 int height) {
    const int w = width, h = height;
    switch (direction) {
    case arwUP:
        // Each corner keeps a margin of 3 pixels; at 33 by 33 the up triangle is (16,3), (30,30),
        // (3,30).
        return {QPoint(w / 2, 3), QPoint(w - 3, h - 3), QPoint(3, h - 3)};
    case arwRIGHT:
        return {QPoint(3, 3), QPoint(w - 3, h / 2), QPoint(3, h - 3)};
    case arwLEFT:
        return {QPoint(w - 3, 3), QPoint(w - 3, h - 3), QPoint(3, h / 2)};
    case arwDOWN:
        return {QPoint(w - 3, 3), QPoint(w / 2, h - 3), QPoint(3, 3)};
    }
    // Reached only for a value outside the four directions; gives three points at (0,0).
    return {};
}

std::array<QPoint, 3> TArrowButton::InnerCorners(TButtonDirection direction,
                                                 const std::array<QPoint, 3>& outer) {
    // Each direction moves every corner towards the triangle's interior; the up triangle at 33 by
    // 33 becomes (16,6), (26,28), (6,28).
    auto p = outer;
    switch (direction) {
    case arwUP:
        p[0] += QPoint(0, 3);
        p[1] += QPoint(-4, -2);
        p[2] += QPoint(3, -2);
        break;
    case arwRIGHT:
        p[0] += QPoint(2, 3);
        p[1] += QPoint(-3, 0);
        p[2] += QPoint(2, -3);
        break;
    case arwLEFT:
        p[0] += QPoint(-2, 3);
        p[1] += QPoint(-2, -2);
        p[2] += QPoint(3, 0);
        break;
    case arwDOWN:
        p[0] += QPoint(-3, 2);
        p[1] += QPoint(0, -3);
        p[2] += QPoint(2, 2);
        break;
    }
    return p;
}

void TArrowButton::paintEvent(QPaintEvent*) {
    QPainter canvas(this);
    Paint(canvas);
}

void TArrowButton::Paint(QPainter& canvas) {
    canvas.setRenderHint(QPainter::Antialiasing, false);
    FPoints = OuterCorners(FDirection, width(), height());
    // The region is built from the outer corners, before FPoints is replaced by the inner ones, so
    // presses are tested against the full outline.
    FRegion = QRegion(polygonOf(FPoints), Qt::OddEvenFill);

    // save and restore confine the clip region to the frame fill, so the face below is drawn
    // unclipped.
    canvas.save();
    // Filling the whole rectangle black under the clip of the 2-pixel band paints only the
    // triangle's outline.
    canvas.setClipRegion(frameOf(*FRegion, 2, 2));
    canvas.fillRect(rect(), Qt::black);
    canvas.restore();

    FPoints = InnerCorners(FDirection, FPoints);
    // A pen width of 0 draws cosmetic one-pixel lines.
    canvas.setPen(QPen(Qt::black, 0));
    canvas.setBrush(FButtonColor);
    canvas.drawPolygon(polygonOf(FPoints));
    DrawBevel(canvas);
}

void TArrowButton::DrawBevel(QPainter& canvas) {
    const auto& p = FPoints;
    // Raised, edges 0-1 and 1-2 are dark and edge 0-2 light; pressed, edge 0-2 turns dark and the
    // other two take the face colour, which hides them.
    if (!FPressed) {
        canvas.setPen(QPen(Qt::black, 0));
        canvas.drawLine(p[0], p[1]);
        canvas.drawLine(p[1], p[2]);
        canvas.setPen(QPen(Qt::white, 0));
        canvas.drawLine(p[0], p[2]);
    } else {
        canvas.setPen(QPen(Qt::black, 0));
        canvas.drawLine(p[0], p[2]);
        canvas.setPen(QPen(FButtonColor, 0));
        canvas.drawLine(p[0], p[1]);
        canvas.drawLine(p[1], p[2]);
    }
}

void TArrowButton::mousePressEvent(QMouseEvent* event) {
    // Presses outside the triangle (or before the first paint) are swallowed without effect.
    event->accept();
    if (event->button() != Qt::LeftButton || !FRegion ||
        !FRegion->contains(event->position().toPoint()))
        return;
    // Set only by a left press inside the stored region.
    FPressed = true;
    update();
}

void TArrowButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A release without a press that began inside the triangle is ignored.
    if (event->button() != Qt::LeftButton || !FPressed)
        return;
    FPressed = false;
    update();
    // The release is tested against the whole rectangle, not the triangle; releasing outside still
    // unpresses the button but raises no click.
    if (rect().contains(event->position().toPoint()))
        emit OnClick();
}
