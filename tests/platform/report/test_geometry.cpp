// Geometry of the drawing calls: report units to device pixels, text at its baseline with
// alignment and rotation, lines, rectangles, pens and bitmaps.
#include "report_fixture.h"

#include <QBuffer>
#include <QPainter>
#include <cmath>

using namespace qv::report;
using namespace qv::report::testing;
using Kind = DrawCall::Kind;

namespace {

// Encodes a solid red image of w by h pixels as BMP bytes in memory, so stretchDrawBitmap gets
// real bitmap data to decode; the bitmap test checks that the red survives decoding, and the
// invalid-graphic test cuts these bytes short.
QByteArray bmpBytes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Each axis is checked on its own, so a failure names x or y. The default 0.01 pixel suits plain
// unit conversions; placements that depend on measured text widths pass a looser 0.05.
void expectNear(QPointF actual, QPointF expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

} // namespace

// The empty subclass only groups these tests; report, canvas, printer and runOnePage all come from
// ReportFixture.
class Geometry : public ReportFixture {};

TEST_F(Geometry, CentimetresAndInchesBecomeDevicePixelsFromThePhysicalCorner) {
    // Each case gives two corners in the run's units and the device rectangle expected, in pixels
    // counted from the page's physical corner.
    struct Case {
        Units units;
        double x1, y1, x2, y2;
        QRectF pixels;
    };
    // The first case pins the scale: 2.54 cm becomes 600 pixels, so c = 600 / 2.54 ≈ 236.22. The
    // second case then expects left 236.22, top 472.44, width 2.5c ≈ 590.55 and height 2.25c ≈
    // 531.50.
    const double c = kPixelsPerCm;
    const Case cases[] = {
        {Units::Centimetres, 0, 0, 2.54, 2.54, QRectF(0, 0, 600, 600)},
        {Units::Centimetres, 1, 2, 3.5, 4.25, QRectF(c, 2 * c, 2.5 * c, 2.25 * c)},
        // Corners given the other way round still make the same rectangle.
        {Units::Centimetres, 3.5, 4.25, 1, 2, QRectF(c, 2 * c, 2.5 * c, 2.25 * c)},
        {Units::Inches, 1, 0.5, 2, 1.5, QRectF(600, 300, 600, 600)},
    };
    for (const auto& k : cases) {
        // Clearing between cases leaves only this case's rectangle, otherwise the size check of 1
        // fails from the second case on.
        canvas.clear();
        report.setUnits(k.units);
        runOnePage([&](ReportSystem& r) { r.rectangle(k.x1, k.y1, k.x2, k.y2); });
        auto rects = canvas.ofKind(Kind::Rect);
        ASSERT_EQ(rects.size(), 1u);
        // Corners are compared with a tolerance instead of QRectF equality; the swapped-corner
        // case passes only if the rectangle is normalised.
        expectNear(rects[0].rect().topLeft(), k.pixels.topLeft());
        expectNear(rects[0].rect().bottomRight(), k.pixels.bottomRight());
    }
}

TEST_F(Geometry, PageMeasurementsComeFromThePrinterOfTheRunsOrientation) {
    PageMetrics portrait = FixedPrinter::a4();
    PageMetrics landscape = portrait.turned();
    // Changing offsetX after turned() gives the landscape metrics a value the portrait set does
    // not hold, so the offset check shows which set the landscape run read.
    landscape.offsetX = 50; // this driver's landscape strip is narrower
    printer = std::make_shared<FixedPrinter>(portrait, landscape, QStringLiteral("Swapped"));
    setCurrentPrinter(printer);
    report.setOrientation(Orientation::Landscape);
    double width = 0, offset = 0, printable = 0;
    runOnePage([&](ReportSystem& r) {
        width = r.pageWidth();
        offset = r.offsetX();
        printable = r.printableHeight();
    });
    // Metrics are converted at 600 dpi: 7016 pixels × 2.54 / 600 ≈ 29.70 cm wide, and the 50-pixel
    // offset ≈ 0.212 cm.
    EXPECT_NEAR(width, 7016 * 2.54 / 600, 1e-9);
    EXPECT_NEAR(offset, 50 * 2.54 / 600, 1e-9);
    // (4961 − 198) pixels ≈ 20.17 cm, the landscape printable height.
    EXPECT_NEAR(printable, (4961 - 198) * 2.54 / 600, 1e-9);
    // canvas.pageMetrics(1) is the set page 1 was drawn with, so it must equal the landscape set
    // exactly.
    EXPECT_EQ(canvas.pageMetrics(1), landscape);
    EXPECT_EQ(printer->orientation(), Orientation::Portrait) << "the printer's own is restored";
}

// At 600 dpi: 4961 pixels ≈ 21.00 cm, 7016 ≈ 29.70 cm, the 99-pixel offset ≈ 0.419 cm and 6818 ≈
// 28.86 cm.
TEST_F(Geometry, PrinterPageMetricsInCentimetres) {
    EXPECT_NEAR(printer->PageWidthCm(), 4961 * 2.54 / 600, 1e-12);
    EXPECT_NEAR(printer->PageHeightCm(), 7016 * 2.54 / 600, 1e-12);
    EXPECT_NEAR(printer->PageOffsetXCm(), 99 * 2.54 / 600, 1e-12);
    EXPECT_NEAR(printer->PrintableHeightCm(), 6818 * 2.54 / 600, 1e-12);
    // After turning, the width reads the former height, 29.70 cm.
    printer->SetDeviceOrientation(1);
    EXPECT_EQ(printer->DeviceOrientation(), 1);
    EXPECT_NEAR(printer->PageWidthCm(), 7016 * 2.54 / 600, 1e-12);
}

TEST_F(Geometry, TextStandsOnItsBaselineWithItsFont) {
    runOnePage([](ReportSystem& r) {
        r.setFont(QStringLiteral("Times New Roman"), 12);
        r.setBold(true);
        r.setItalic(true);
        r.setFontColor(Qt::blue);
        r.printXY(2, 3, QStringLiteral("Album"));
    });
    auto texts = canvas.ofKind(Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    // The text's origin is exactly the printXY point, with no shift by the font's ascent, which is
    // what standing on the baseline means here.
    expectNear(texts[0].from, QPointF(2 * kPixelsPerCm, 3 * kPixelsPerCm));
    EXPECT_EQ(texts[0].text, "Album");
    EXPECT_EQ(texts[0].textStyle.family, "Times New Roman");
    EXPECT_DOUBLE_EQ(texts[0].textStyle.pointSize, 12);
    EXPECT_TRUE(texts[0].textStyle.bold);
    EXPECT_TRUE(texts[0].textStyle.italic);
    // Underline was never set, so only the bold and italic calls may have changed the style.
    EXPECT_FALSE(texts[0].textStyle.underline);
    EXPECT_EQ(texts[0].textStyle.color, QColor(Qt::blue));
}

// The width is measured in centimetres before anything is printed, and the expected starts are
// derived from it.
TEST_F(Geometry, AlignmentPlacesTheTextStartByItsWidth) {
    double width = 0;
    runOnePage([&](ReportSystem& r) {
        r.setFont(QStringLiteral("Arial"), 10);
        width = r.textWidth(QStringLiteral("Printed from Quorvella"));
        r.gotoXY(0, 5);
        // The x argument is the anchor: printLeft starts there, printCenter half a width before
        // it, printRight a whole width before it; gotoXY supplied y = 5 for all three.
        r.printLeft(QStringLiteral("Printed from Quorvella"), 4);
        r.printCenter(QStringLiteral("Printed from Quorvella"), 10);
        r.printRight(QStringLiteral("Printed from Quorvella"), 18);
    });
    // 22 characters of 10 pt Arial run well over 3 cm and under 4 cm.
    EXPECT_GT(width, 3.0);
    EXPECT_LT(width, 4.0);
    auto texts = canvas.ofKind(Kind::Text);
    ASSERT_EQ(texts.size(), 3u);
    // For example, with a width of 3.5 cm the starts are 4, 8.25 and 14.5 cm.
    const double starts[] = {4, 10 - width / 2, 18 - width};
    for (int i = 0; i < 3; ++i)
        expectNear(texts[i].from, QPointF(starts[i] * kPixelsPerCm, 5 * kPixelsPerCm), 0.05);
}

TEST_F(Geometry, RotatedTextIsCentredAlongItsOwnBaseline) {
    double width = 0;
    runOnePage([&](ReportSystem& r) {
        r.setFont(QStringLiteral("Arial"), 12);
        width = r.textWidth(QStringLiteral("MEDIA ONE"));
        r.setFontRotation(90);
        // At 90° the text reads upward, so centring it on y = 5.875 moves its start to a larger y;
        // at 270° the start moves to a smaller y.
        r.printAt(1, 5.875, QStringLiteral("MEDIA ONE"), Align::Centre);
        r.setFontRotation(270);
        r.printAt(14, 5.875, QStringLiteral("MEDIA ONE"), Align::Centre);
    });
    auto texts = canvas.ofKind(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    // Reading upward the text starts below the centre; reading downward, above it.
    expectNear(texts[0].from, QPointF(1 * kPixelsPerCm, (5.875 + width / 2) * kPixelsPerCm), 0.05);
    // The rotation travels with the text's style instead of turning its origin.
    EXPECT_DOUBLE_EQ(texts[0].textStyle.rotation, 90);
    expectNear(texts[1].from, QPointF(14 * kPixelsPerCm, (5.875 - width / 2) * kPixelsPerCm), 0.05);
    EXPECT_DOUBLE_EQ(texts[1].textStyle.rotation, 270);
}

TEST_F(Geometry, PrintMovesTheCursorToTheEndOfTheText) {
    double afterFirst = 0, width = 0;
    runOnePage([&](ReportSystem& r) {
        r.gotoXY(2, 4);
        // The two trailing blanks are part of the measured width, so the next print starts after
        // them.
        width = r.textWidth(QStringLiteral("Word  "));
        r.print(QStringLiteral("Word  "));
        afterFirst = r.currentX();
        r.print(QStringLiteral("next"));
    });
    // The cursor is kept in centimetres and advanced by exactly the measured width, hence the 1e-9
    // tolerance.
    EXPECT_NEAR(afterFirst, 2 + width, 1e-9);
    auto texts = canvas.ofKind(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NEAR(texts[1].from.x(), (2 + width) * kPixelsPerCm, 0.01);
}

TEST_F(Geometry, LinesFollowThePenAndPenWidthIsInReportUnits) {
    runOnePage([](ReportSystem& r) {
        r.moveTo(1, 1);
        // Each lineTo draws from the previous point, so the second line runs from (5, 1) to (5,
        // 3).
        r.lineTo(5, 1);
        r.lineTo(5, 3);
        r.setPen(Qt::red, 0.1, Qt::DashLine);
        r.drawLine(0, 10, 20, 10);
    });
    auto lines = canvas.ofKind(Kind::Line);
    ASSERT_EQ(lines.size(), 3u);
    expectNear(lines[1].from, QPointF(5 * kPixelsPerCm, kPixelsPerCm));
    expectNear(lines[1].to, QPointF(5 * kPixelsPerCm, 3 * kPixelsPerCm));
    // Lines drawn before any setPen carry a width of 0.
    EXPECT_DOUBLE_EQ(lines[0].pen.width, 0.0);
    // A 0.1 cm pen becomes 0.1 × 236.22 ≈ 23.62 pixels.
    EXPECT_NEAR(lines[2].pen.width, 0.1 * kPixelsPerCm, 1e-9);
    EXPECT_EQ(lines[2].pen.color, QColor(Qt::red));
    EXPECT_EQ(lines[2].pen.style, Qt::DashLine);
}

TEST_F(Geometry, RectanglesTakeThePenAndTheBrush) {
    runOnePage([](ReportSystem& r) {
        r.rectangle(1, 1, 2, 2);
        // setBrush affects only later rectangles; the first one stays unfilled.
        r.setBrush(Qt::yellow);
        r.rectangle(3, 1, 4, 2);
    });
    auto rects = canvas.ofKind(Kind::Rect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].brush.style, Qt::NoBrush);
    EXPECT_EQ(rects[1].brush.style, Qt::SolidPattern);
    EXPECT_EQ(rects[1].brush.color, QColor(Qt::yellow));
}

// The decoded image is recorded at its own 40 by 20 pixels, and only its target rectangle is
// scaled.
TEST_F(Geometry, BitmapsAreStretchedIntoTheirRectangle) {
    QByteArray bmp = bmpBytes(40, 20);
    runOnePage([&](ReportSystem& r) {
        r.stretchDrawBitmap(2, 2, 6, 4, bmp);
        // stretchDraw takes a QImage directly; its pixels are never filled, so only the rectangle
        // is checked.
        r.stretchDraw(1, 8, 2, 10, QImage(QSize(3, 3), QImage::Format_RGB32));
    });
    auto images = canvas.ofKind(Kind::Image);
    ASSERT_EQ(images.size(), 2u);
    expectNear(images[0].from, QPointF(2 * kPixelsPerCm, 2 * kPixelsPerCm));
    expectNear(images[0].to, QPointF(6 * kPixelsPerCm, 4 * kPixelsPerCm));
    EXPECT_EQ(images[0].image.size(), QSize(40, 20));
    EXPECT_EQ(images[0].image.pixelColor(0, 0), QColor(Qt::red));
    expectNear(images[1].to, QPointF(2 * kPixelsPerCm, 10 * kPixelsPerCm));
}

TEST_F(Geometry, BytesThatHoldNoBitmapAreAnInvalidGraphic) {
    // Thirty bytes of a BMP header with no pixel data behind it.
    QByteArray truncated = bmpBytes(8, 8).left(30);
    const QByteArray cases[] = {QByteArray(), QByteArray("not a bitmap at all"), truncated};
    for (const auto& bytes : cases) {
        report.onPrint = [&](ReportSystem& r) {
            // The throw is caught inside onPrint, so the run itself still finishes and execute
            // returns true for every case.
            EXPECT_THROW(r.stretchDrawBitmap(1, 1, 2, 2, bytes), InvalidGraphic);
        };
        EXPECT_TRUE(report.execute());
    }
    // No failed decode leaves an image behind.
    EXPECT_TRUE(canvas.ofKind(Kind::Image).empty());
}

// With the range 2 to 2, pages 1 and 3 still run their events and count, but draw nothing, so the
// report counts 3 pages while the canvas holds 1.
TEST_F(Geometry, PagesOutsideThePageRangeDrawNothing) {
    report.setPageRange(2, 2);
    int page = 0;
    std::vector<bool> suppressed;
    report.onPrintPage = [&](ReportSystem& r) {
        suppressed.push_back(r.outputSuppressed());
        r.printXY(1, 1, QStringLiteral("Page %1").arg(++page));
        // Returning true asks for another page; the third call returns false and ends the run.
        return page < 3;
    };
    ASSERT_TRUE(report.execute());
    EXPECT_EQ(suppressed, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(report.pageCount(), 3);
    EXPECT_EQ(canvas.pageCount(), 1);
    EXPECT_EQ(canvas.texts(), QStringList{"Page 2"});
}

// Paints an image into a device rectangle the way the imaging kit prints on a device context.
void paintAsTheKitDoes(ReportSystem& r, double x1, double y1, double x2, double y2) {
    // ASSERT_NE in a void helper returns only from the helper, not from the test.
    QPainter* dc = r.deviceContext();
    ASSERT_NE(dc, nullptr);
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // xDevice and yDevice round report units to whole device pixels, and a QRect built from two
    // points includes both, so its right and bottom edges sit one pixel beyond. The test therefore
    // allows 1 pixel on the left and top and 2 pixels on the right and bottom.
    dc->drawImage(QRect(QPoint(r.xDevice(x1), r.yDevice(y1)), QPoint(r.xDevice(x2), r.yDevice(y2))),
                  image);
}

// Painting straight onto the device context is recorded as one Picture call, in drawing order
// between the two texts.
TEST_F(Geometry, PaintingOnTheDeviceContextIsRecordedInItsPlace) {
    runOnePage([](ReportSystem& r) {
        r.printXY(1, 1, "before");
        paintAsTheKitDoes(r, 2, 3, 10, 7);
        r.printXY(1, 9, "after");
    });
    auto calls = canvas.page(1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].kind, Kind::Picture);
    EXPECT_NEAR(calls[1].rect().left(), 2 * kPixelsPerCm, 1.0);
    EXPECT_NEAR(calls[1].rect().top(), 3 * kPixelsPerCm, 1.0);
    EXPECT_NEAR(calls[1].rect().right(), 10 * kPixelsPerCm, 2.0);
    EXPECT_NEAR(calls[1].rect().bottom(), 7 * kPixelsPerCm, 2.0);
    EXPECT_EQ(calls[2].text, "after");
}

TEST_F(Geometry, NoDeviceContextOutsideAPageOrOnASuppressedPage) {
    EXPECT_EQ(report.deviceContext(), nullptr);
    // With the range starting at page 2, page 1 is suppressed and gets no context, while page 2
    // has one.
    report.setPageRange(2, 0);
    std::vector<bool> has;
    report.onPrintPage = [&](ReportSystem& r) {
        has.push_back(r.deviceContext() != nullptr);
        // Only page 1 returns true, so exactly two pages run.
        return r.currentPage() < 2;
    };
    ASSERT_TRUE(report.execute());
    EXPECT_EQ(has, (std::vector<bool>{false, true}));
}
