/*
 * Tests the triangular arrow button: its defaults, the corner geometry for each direction, the
 * painted frame, face and bevel, and which presses and releases set Pressed and emit OnClick. It
 * also checks that repaints follow only real property changes. Rig builds a square button of a
 * given size in aqua and counts OnClick. It sends synthetic mouse events straight to the widget.
 * renderButton paints the button into an image over a known background, so single pixels can be
 * compared. Several tests render once before pressing, because a press before the first paint is
 * ignored.
 */
#include "main/arrowbutton.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The face colour is chosen apart from the default teal and from the grey background, so face
// pixels can be told from both.
const QColor aqua(0, 255, 255);
const QColor background(200, 200, 200);

QImage renderButton(TArrowButton& button) {
    // Filling the image first makes every pixel the button leaves unpainted read as the background
    // colour.
    QImage image(button.size(), QImage::Format_RGB32);
    image.fill(background);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor at(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

struct Rig {
    TArrowButton button;
    int clicks = 0;
    Rig(TButtonDirection direction, int size) {
        button.resize(size, size);
        button.setDirection(direction);
        button.setButtonColor(aqua);
        QObject::connect(&button, &TArrowButton::OnClick, [this] { ++clicks; });
    }
    void press(QPoint p) { send(QEvent::MouseButtonPress, p, Qt::LeftButton); }
    void release(QPoint p) { send(QEvent::MouseButtonRelease, p, Qt::NoButton); }
    void send(QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        // The event's button is always the left one. The buttons mask is the state after the
        // event: LeftButton on a press and none on a release, as for a real click.
        QMouseEvent event(type, QPointF(p), button.mapToGlobal(QPointF(p)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &event);
    }
};

} // namespace

TEST(ArrowButton, NewButtonDefaults) {
    TArrowButton button;
    EXPECT_EQ(button.size(), QSize(33, 33));
    EXPECT_EQ(button.Direction(), arwUP);
    EXPECT_EQ(button.ButtonColor(), QColor(0, 128, 128));
    EXPECT_FALSE(button.Pressed());
    EXPECT_FALSE(button.Region().has_value());
}

TEST(ArrowButton, CornersForEachDirection) {
    using P = std::array<QPoint, 3>;
    struct Case {
        TButtonDirection direction;
        P outer, inner;
    };
    // Worked numbers for a 60×60 button. The outer corners sit 3 pixels in from each edge (60 − 3
    // = 57), with the tip at the middle, 60 / 2 = 30. The inner corners, where the face begins,
    // lie 2 to 4 pixels further in, by different amounts on each side, for example (3, 3) becoming
    // (5, 6) for arwRIGHT.
    const Case cases[] = {
        {arwUP,
         {QPoint(30, 3), QPoint(57, 57), QPoint(3, 57)},
         {QPoint(30, 6), QPoint(53, 55), QPoint(6, 55)}},
        {arwRIGHT,
         {QPoint(3, 3), QPoint(57, 30), QPoint(3, 57)},
         {QPoint(5, 6), QPoint(54, 30), QPoint(5, 54)}},
        {arwLEFT,
         {QPoint(57, 3), QPoint(57, 57), QPoint(3, 30)},
         {QPoint(55, 6), QPoint(55, 55), QPoint(6, 30)}},
        {arwDOWN,
         {QPoint(57, 3), QPoint(30, 57), QPoint(3, 3)},
         {QPoint(54, 5), QPoint(30, 54), QPoint(5, 5)}},
    };
    for (const auto& c : cases) {
        const P outer = TArrowButton::OuterCorners(c.direction, 60, 60);
        EXPECT_EQ(outer, c.outer) << int(c.direction);
        EXPECT_EQ(TArrowButton::InnerCorners(c.direction, outer), c.inner) << int(c.direction);
    }
    // Odd sizes halve by truncation.
    EXPECT_EQ(TArrowButton::OuterCorners(arwRIGHT, 33, 33)[1], QPoint(30, 16));
}

TEST(ArrowButton, PaintsFrameFaceAndRaisedBevel) {
    Rig rig(arwRIGHT, 60);
    const QImage image = renderButton(rig.button);
    EXPECT_EQ(at(image, 1, 1), background);         // outside the triangle
    EXPECT_EQ(at(image, 57, 5), background);        // beside the tip
    EXPECT_EQ(at(image, 3, 30), QColor(Qt::black)); // the frame on the left edge
    EXPECT_EQ(at(image, 4, 30), QColor(Qt::black));
    EXPECT_EQ(at(image, 20, 30), aqua);              // the face
    EXPECT_EQ(at(image, 5, 30), QColor(Qt::white));  // lit edge P0 to P2
    EXPECT_EQ(at(image, 30, 18), QColor(Qt::black)); // shaded edge P0 to P1
    // The region exists only after a paint; a new button has none, as NewButtonDefaults checks.
    EXPECT_TRUE(rig.button.Region().has_value());
    // Points holds the inner corners. For arwRIGHT at size 60 the tip is (54, 30), the same value
    // InnerCorners gave in the corner table.
    EXPECT_EQ(rig.button.Points()[1], QPoint(54, 30));
}

TEST(ArrowButton, PressInsideSinksTheBevelAndClicksOnRelease) {
    Rig rig(arwRIGHT, 60);
    // This first render gives the button the region that decides whether a press is inside the
    // triangle. Without it the press would be ignored, as PressBeforeFirstPaintIsIgnored shows.
    renderButton(rig.button);
    rig.press(QPoint(20, 30));
    EXPECT_TRUE(rig.button.Pressed());
    const QImage sunk = renderButton(rig.button);
    EXPECT_EQ(at(sunk, 5, 30), QColor(Qt::black)); // P0 to P2 now dark
    EXPECT_EQ(at(sunk, 30, 18), aqua);             // P0 to P1 in the button colour
    // The release lands one pixel off the press point but still inside the control, so it counts
    // as a click.
    rig.release(QPoint(21, 31));
    EXPECT_FALSE(rig.button.Pressed());
    EXPECT_EQ(rig.clicks, 1);
    EXPECT_EQ(at(renderButton(rig.button), 5, 30), QColor(Qt::white));
}

TEST(ArrowButton, PressOutsideTheTriangleIsIgnored) {
    Rig rig(arwRIGHT, 60);
    renderButton(rig.button);
    // Three points lie near the widget's corners, outside the triangle. (50, 10) is inside the
    // square but above the slanted edge from (3, 3) to (57, 30), which at x = 50 is at y ≈ 26.5.
    for (QPoint corner : {QPoint(1, 1), QPoint(58, 2), QPoint(58, 58), QPoint(50, 10)}) {
        rig.press(corner);
        EXPECT_FALSE(rig.button.Pressed()) << corner.x() << "," << corner.y();
        rig.release(corner);
    }
    EXPECT_EQ(rig.clicks, 0);
    EXPECT_EQ(at(renderButton(rig.button), 5, 30), QColor(Qt::white));
}

TEST(ArrowButton, ReleaseOutsideTheControlRestoresWithoutClick) {
    Rig rig(arwRIGHT, 60);
    renderButton(rig.button);
    rig.press(QPoint(10, 30));
    ASSERT_TRUE(rig.button.Pressed());
    // x = 80 is past the 60-pixel width, so the release is outside the control and only restores
    // the raised state.
    rig.release(QPoint(80, 30));
    EXPECT_FALSE(rig.button.Pressed());
    EXPECT_EQ(rig.clicks, 0);
}

TEST(ArrowButton, PressBeforeFirstPaintIsIgnored) {
    Rig rig(arwRIGHT, 60);
    rig.press(QPoint(20, 30));
    rig.release(QPoint(20, 30));
    EXPECT_FALSE(rig.button.Pressed());
    EXPECT_EQ(rig.clicks, 0);
}

namespace {
// The filter counts paint events and returns false, so the button still receives and handles each
// one.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

TEST(ArrowButton, RepaintsOnlyWhenAPropertyChanges) {
    TArrowButton button;
    button.show();
    // Waiting for exposure and draining events before installing the counter keeps the first
    // paints out of the count.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QCoreApplication::processEvents();
    PaintCounter counter;
    button.installEventFilter(&counter);

    // Setting each property to the value it already holds must cause no repaint at all.
    button.setButtonColor(button.ButtonColor());
    button.setDirection(button.Direction());
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    button.setButtonColor(aqua);
    QCoreApplication::processEvents();
    EXPECT_GE(counter.paints, 1);
    const int afterColour = counter.paints;
    button.setDirection(arwDOWN);
    QCoreApplication::processEvents();
    // A strict increase shows that the direction change caused its own repaint, separate from
    // those already counted after the colour change.
    EXPECT_GT(counter.paints, afterColour);
}
