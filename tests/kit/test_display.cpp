// Drawing into a device rectangle, printing, and the desktop clipboard (offscreen platform).
#include "kit_fixtures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

using namespace kittest;

namespace {

// Fixture whose tests share the desktop clipboard; each test starts from an empty one, and solid
// gives a one-colour picture of a known size.
class KitDisplay : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // Without this clear, an image copied by an earlier test would still be on the clipboard,
        // and the checks that nothing is available to paste would fail.
        QGuiApplication::clipboard()->clear();
    }
    // Saves a w×h 24-bit raster filled with one colour as solid.bmp and loads it through the kit.
    // The caller owns the returned handle and deletes it. The default 40×24 is the size the
    // device-rectangle checks expect.
    HIGEAR solid(QRgb colour, int w = 40, int h = 24) {
        QImage img(w, h, QImage::Format_RGB888);
        img.fill(colour);
        return loadRaster(dir, img, "solid.bmp");
    }
};

const QRgb Red = qRgb(255, 0, 0);
const QRgb White = qRgb(255, 255, 255);

} // namespace

TEST_F(KitDisplay, DeviceRectangleStartsAsTheImageAndCanBeSet) {
    const HIGEAR image = solid(Red);
    AT_RECT r{};
    ASSERT_EQ(IG_device_rect_get(image, &r), 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 24);
    // Twice the image's 40×24, as a zoomed view would set it.
    const AT_RECT zoomed{0, 0, 80, 48};
    ASSERT_EQ(IG_device_rect_set(image, &zoomed), 0);
    ASSERT_EQ(IG_device_rect_get(image, &r), 0);
    EXPECT_EQ(r.right, 80);
    EXPECT_EQ(r.bottom, 48);
    // Right 5 lies left of left 10, so the rectangle is refused with 1, as are the null pointers
    // after it.
    const AT_RECT inverted{10, 10, 5, 20};
    EXPECT_EQ(IG_device_rect_set(image, &inverted), 1);
    EXPECT_EQ(IG_device_rect_set(image, nullptr), 1);
    EXPECT_EQ(IG_device_rect_get(image, nullptr), 1);
    IG_image_delete(image);
}

TEST_F(KitDisplay, DisplayAndPrintStretchTheImageIntoTheDeviceRectangle) {
    const HIGEAR image = solid(Red);
    // Spans x 10 to 90 and y 5 to 53, which is 80×48. Right and bottom are exclusive, so (89,52)
    // is the last drawn pixel and (90,52) and (50,53) stay white.
    const AT_RECT area{10, 5, 90, 53}; // twice the image's size
    ASSERT_EQ(IG_device_rect_set(image, &area), 0);
    // Display and print must stretch the image into the same rectangle.
    for (bool print : {false, true}) {
        QImage canvas(120, 80, QImage::Format_RGB32);
        canvas.fill(White);
        QPainter painter(&canvas);
        ASSERT_EQ(print ? IG_print_image(image, &painter, 1) : IG_display_image(image, &painter),
                  0);
        painter.end();
        EXPECT_EQ(canvas.pixel(10, 5), Red);
        EXPECT_EQ(canvas.pixel(89, 52), Red);
        EXPECT_EQ(canvas.pixel(9, 5), White);
        EXPECT_EQ(canvas.pixel(90, 52), White);
        EXPECT_EQ(canvas.pixel(50, 53), White);
    }
    IG_image_delete(image);
}

TEST_F(KitDisplay, DrawingNeedsAnActivePainterAndARectangle) {
    const HIGEAR image = solid(Red);
    QImage canvas(10, 10, QImage::Format_RGB32);
    // Never begun on a device, so printing through it is refused like a null painter.
    QPainter idle;
    EXPECT_EQ(IG_display_image(image, nullptr), 1);
    EXPECT_EQ(firstErrorCode(), IGE_DEVICE_INVALID);
    EXPECT_EQ(IG_print_image(image, &idle, 1), 1);
    IG_error_clear();
    // Accepted by set although left equals right; the zero width is only refused when drawing.
    const AT_RECT empty{5, 5, 5, 9};
    ASSERT_EQ(IG_device_rect_set(image, &empty), 0);
    QPainter painter(&canvas);
    EXPECT_EQ(IG_display_image(image, &painter), 1);
    EXPECT_EQ(firstErrorCode(), IGE_INVALID_RECTANGLE);
    EXPECT_EQ(IG_display_desktop_pattern_set(image, nullptr), 0);
    IG_image_delete(image);
}

TEST_F(KitDisplay, LargeJpegDrawsSharpAtFullSize) {
    QImage photo(1600, 1200, QImage::Format_RGB888);
    photo.fill(White);
    for (int x = 0; x < 1600; x += 2)
        for (int y = 0; y < 1200; ++y)
            photo.setPixel(x, y, qRgb(0, 0, 0)); // one-pixel stripes vanish at a reduced scale
    const QString path = dir.filePath("stripes.jpg");
    ASSERT_TRUE(photo.save(path, nullptr, 100));
    HIGEAR image = 0;
    ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 0);
    QImage canvas(1600, 1200, QImage::Format_RGB32);
    QPainter painter(&canvas);
    ASSERT_EQ(IG_display_image(image, &painter), 0);
    painter.end();
    // Column 800 is even and so black, and 801 is white. Both stay near pure only if the image is
    // drawn at 1:1 without smoothing.
    EXPECT_LT(qGray(canvas.pixel(800, 600)), 64);
    EXPECT_GT(qGray(canvas.pixel(801, 600)), 192);
    IG_image_delete(image);
}

TEST_F(KitDisplay, CopyAndPasteTheWholeImageOrAnArea) {
    const QImage source = makeRaster(Depth::Bits24, 40, 30);
    const HIGEAR image = loadRaster(dir, source);
    // Starts at 1 so that reading 0 proves the call wrote the flag.
    AT_BOOL available = 1;
    ASSERT_EQ(IG_clipboard_paste_available(&available), 0);
    EXPECT_EQ(available, 0);
    ASSERT_EQ(IG_clipboard_copy(image, nullptr), 0);
    ASSERT_EQ(IG_clipboard_paste_available(&available), 0);
    EXPECT_EQ(available, 1);
    HIGEAR pasted = 0;
    ASSERT_EQ(IG_clipboard_paste(&pasted), 0);
    EXPECT_EQ(sizeOf(pasted), QSize(40, 30));
    EXPECT_EQ(bitsOf(pasted), 24);
    EXPECT_EQ(rasterOf(dir, pasted).convertToFormat(QImage::Format_RGB888), source);
    IG_image_delete(pasted);
    // A 10×20 area at (5,5), hence source.copy(5, 5, 10, 20) below.
    const AT_RECT area{5, 5, 15, 25};
    ASSERT_EQ(IG_clipboard_copy(image, &area), 0);
    ASSERT_EQ(IG_clipboard_paste(&pasted), 0);
    EXPECT_EQ(rasterOf(dir, pasted).convertToFormat(QImage::Format_RGB888),
              source.copy(5, 5, 10, 20));
    IG_image_delete(pasted);
    IG_image_delete(image);
}

TEST_F(KitDisplay, CutCopiesTheAreaAndFillsIt) {
    // An 8-bit image must keep its palette depth after the cut.
    for (Depth depth : {Depth::Bits24, Depth::Bits8}) {
        const QImage source = makeRaster(depth, 40, 30);
        const HIGEAR image = loadRaster(dir, source);
        const AT_RECT area{0, 0, 10, 10};
        const AT_RGB white{255, 255, 255};
        ASSERT_EQ(IG_clipboard_cut(image, &area, &white), 0);
        EXPECT_EQ(bitsOf(image), bitsOf(depth));
        const QImage after = rasterOf(dir, image);
        // The source before the cut. Its top-left 10×10 is what the paste must return, and its
        // pixels outside the area must be unchanged.
        QImage expectedAfter = source.convertToFormat(QImage::Format_RGB888);
        HIGEAR pasted = 0;
        ASSERT_EQ(IG_clipboard_paste(&pasted), 0);
        EXPECT_EQ(rasterOf(dir, pasted).convertToFormat(QImage::Format_RGB888),
                  expectedAfter.copy(0, 0, 10, 10));
        // The filled area takes the colour nearest to white the image can hold.
        const QRgb fill = after.pixel(0, 0);
        EXPECT_GT(qGray(fill), 200) << nameOf(depth);
        EXPECT_EQ(after.pixel(9, 9), fill);
        // (10,10) is the first pixel outside the exclusive area, so it keeps the source colour.
        EXPECT_EQ(after.pixel(10, 10), expectedAfter.pixel(10, 10));
        IG_image_delete(pasted);
        IG_image_delete(image);
    }
}

TEST_F(KitDisplay, DegenerateAreasAndAnEmptyClipboardAreRefused) {
    const HIGEAR image = solid(Red);
    // Zero width, right before left, and wholly outside the 40×24 image. Each is refused by both
    // copy and cut.
    const AT_RECT bad[] = {{4, 4, 4, 9}, {9, 4, 2, 8}, {100, 100, 120, 120}};
    for (const AT_RECT& r : bad) {
        IG_error_clear();
        EXPECT_EQ(IG_clipboard_copy(image, &r), 1);
        EXPECT_EQ(firstErrorCode(), IGE_INVALID_RECTANGLE);
        EXPECT_EQ(IG_clipboard_cut(image, &r, nullptr), 1);
    }
    AT_BOOL available = 1;
    EXPECT_EQ(IG_clipboard_paste_available(&available), 0);
    EXPECT_EQ(available, 0);
    // Non-zero so the check below shows that a failed paste clears the handle.
    HIGEAR pasted = 5;
    IG_error_clear();
    EXPECT_EQ(IG_clipboard_paste(&pasted), 1);
    EXPECT_EQ(pasted, 0u);
    EXPECT_EQ(firstErrorCode(), IGE_CLIPBOARD_EMPTY);
    // Text on the clipboard is not an image: nothing is available and paste fails.
    QGuiApplication::clipboard()->setText("not an image");
    EXPECT_EQ(IG_clipboard_paste_available(&available), 0);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(IG_clipboard_paste(&pasted), 1);
    EXPECT_EQ(IG_clipboard_paste_available(nullptr), 1);
    EXPECT_EQ(IG_clipboard_paste(nullptr), 1);
    IG_image_delete(image);
}

// Transparent pixels are flattened onto white, and the opaque blue pixel keeps its colour in a
// 24-bit image.
TEST_F(KitDisplay, PastedTransparencyBecomesWhite) {
    QImage transparent(6, 4, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    transparent.setPixel(1, 1, qRgba(0, 0, 255, 255));
    QGuiApplication::clipboard()->setImage(transparent);
    HIGEAR pasted = 0;
    ASSERT_EQ(IG_clipboard_paste(&pasted), 0);
    EXPECT_EQ(bitsOf(pasted), 24);
    const QImage out = rasterOf(dir, pasted);
    EXPECT_EQ(out.pixel(0, 0), White);
    EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 255));
    IG_image_delete(pasted);
}
