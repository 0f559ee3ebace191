// Processing through the kit: thumbnails, colour depth, flips, quarter turns, resizing,
// cropping, duplicates, and what every entry point does with a handle that names no image.
#include "kit_fixtures.h"

#include <QSet>
#include <cstdlib>
#include <functional>

using namespace kittest;

namespace {

// Every test here relies on the `dir` and `liveAtStart` members of KitTest. Each handle a test
// loads or creates stays the test's to release with IG_image_delete.
class Processing : public KitTest {
protected:
    // A 24-bit image with a distinct colour in each corner.
    HIGEAR cornered(int w = 40, int h = 24) {
        // The four corners sit at x 0 and w - 1 and at y 0 and h - 1, so with the default 40 x 24
        // the flip and duplicate tests read (39, 0), (0, 23) and (39, 23). Changing the defaults
        // means changing those coordinates.
        QImage img(w, h, QImage::Format_RGB888);
        img.fill(Qt::white);
        img.setPixel(0, 0, qRgb(255, 0, 0));
        img.setPixel(w - 1, 0, qRgb(0, 255, 0));
        img.setPixel(0, h - 1, qRgb(0, 0, 255));
        img.setPixel(w - 1, h - 1, qRgb(0, 0, 0));
        // The raster reaches the kit through loadRaster under the name cornered.bmp in `dir`, and
        // the caller owns the returned handle.
        return loadRaster(dir, img, "cornered.bmp");
    }
};

// Counts distinct colours by visiting every pixel and keeping each QRgb once. For a 64 x 48 raster
// that is 3,072 inserts. In opaque formats pixel() always reports alpha 255, so only the colour
// channels tell pixels apart.
int distinctColours(const QImage& img) {
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            colours.insert(img.pixel(x, y));
    return colours.size();
}

} // namespace

// A thumbnail keeps a true-colour source's depth; any palette source gives an 8-bit thumbnail
// of averaged pixels (grey for black and white and grey sources), never more than 8 bits.
TEST_F(Processing, ThumbnailIsAScaledCopyOfTrueColourOrEightBits) {
    // tw and th are both the size asked for and the size expected. The 256 x 5 source asked for
    // 128 x 2 must come back at exactly 128 x 2, so the kit keeps the requested size rather than
    // the source's proportions. 300 x 300 and 10 x 10 sources are enlarged to 128 x 128.
    struct {
        Depth depth;
        int w, h, tw, th;
        int bits;
        bool grey;
    } cases[] = {
        {Depth::Bits24, 1024, 768, 128, 96, 24, false},
        {Depth::Bits24, 768, 1024, 96, 128, 24, false},
        {Depth::Bits8, 300, 300, 128, 128, 8, false},
        {Depth::Bits4, 256, 5, 128, 2, 8, false},
        {Depth::Bits1, 64, 20, 128, 40, 8, true},
        {Depth::Gray8, 10, 10, 128, 128, 8, true},
    };
    for (const auto& c : cases) {
        const HIGEAR image = loadFixture(dir, c.depth, c.w, c.h);
        HIGEAR thumb = 0;
        // The last argument is 0 in every thumbnail call in this file. The thumbnail arrives
        // through the out pointer as a new handle.
        ASSERT_EQ(IG_IP_thumbnail_create(image, &thumb, c.tw, c.th, 0), 0);
        EXPECT_EQ(sizeOf(thumb), QSize(c.tw, c.th));
        EXPECT_EQ(bitsOf(thumb), c.bits) << nameOf(c.depth);
        // Only the middle row is checked. For the 64 x 20 one-bit source, scaled to 128 x 40, that
        // is row 20.
        if (c.grey) {
            const QImage pixels = rasterOf(dir, thumb);
            for (int x = 0; x < pixels.width(); ++x)
                EXPECT_TRUE(qIsGray(pixels.pixel(x, pixels.height() / 2))) << nameOf(c.depth);
        }
        EXPECT_EQ(sizeOf(image), QSize(c.w, c.h)) << "the source is unchanged";
        IG_image_delete(thumb);
        IG_image_delete(image);
    }
}

TEST_F(Processing, ThumbnailOfZeroOrNegativeSizeFails) {
    const HIGEAR image = loadFixture(dir, Depth::Bits24, 256, 1);
    // Each pair has a side of zero or less. thumb starts at 99, so the check below shows that a
    // failing call writes 0 to the out handle rather than leaving it alone. No IG_error_clear runs
    // inside the loop, so firstErrorCode keeps reporting the first iteration's error.
    for (auto [w, h] : {std::pair{128, 0}, {0, 128}, {-5, 10}, {0, 0}}) {
        HIGEAR thumb = 99;
        EXPECT_EQ(IG_IP_thumbnail_create(image, &thumb, w, h, 0), 1);
        EXPECT_EQ(thumb, 0u);
        EXPECT_EQ(firstErrorCode(), IGE_INVALID_PARAMETER);
    }
    // A null out pointer is only required to fail with a nonzero count; its error code is not
    // checked.
    EXPECT_NE(IG_IP_thumbnail_create(image, nullptr, 10, 10, 0), 0);
    IG_image_delete(image);
}

TEST_F(Processing, ColourReductionReachesTheAskedDepth) {
    struct {
        const char* what;
        // Wrapping each reduction in a std::function lets one set of checks serve all three
        // methods. bits is log2 of the colour count asked for (256 to 8, 16 to 4, 2 to 1), and
        // maxColours is the upper bound on what may remain.
        std::function<AT_ERRCOUNT(HIGEAR)> reduce;
        int bits, maxColours;
    } cases[] = {
        {"median cut 256", [](HIGEAR i) { return IG_IP_color_reduce_median_cut(i, 0, 256); }, 8,
         256},
        {"octree 16", [](HIGEAR i) { return IG_IP_color_reduce_octree(i, 0, 16, 0, 0); }, 4, 16},
        {"bitonal", [](HIGEAR i) { return IG_IP_color_reduce_to_bitonal(i, 1, 128, 0, 0, 0); }, 1,
         2},
    };
    for (const auto& c : cases) {
        const HIGEAR image = loadFixture(dir, Depth::Bits24, 64, 48);
        ASSERT_EQ(c.reduce(image), 0) << c.what;
        EXPECT_EQ(bitsOf(image), c.bits) << c.what;
        EXPECT_EQ(sizeOf(image), QSize(64, 48));
        const QImage pixels = rasterOf(dir, image);
        EXPECT_LE(distinctColours(pixels), c.maxColours) << c.what;
        // A floor of two colours rules out a reduction that collapses the fixture to a single flat
        // colour.
        EXPECT_GT(distinctColours(pixels), 1) << c.what;
        IG_image_delete(image);
    }
}

// Median cut: a raster of few colours keeps them exactly; a smooth one of many colours comes
// close with 256 (and still near with 16); a small bright detail in a large smooth area keeps a
// colour of its own.
TEST_F(Processing, MedianCutKeepsFewColoursAndApproachesMany) {
    // x % 5 gives red 0, 40, 80, 120 and 160, each with its own green, and y % 3 gives blue 0, 17
    // and 34. That makes 15 colours, fewer than the 16 asked for below, so every pixel must come
    // back unchanged.
    QImage few(30, 20, QImage::Format_RGB888);
    for (int y = 0; y < few.height(); ++y)
        for (int x = 0; x < few.width(); ++x)
            few.setPixel(x, y, qRgb(40 * (x % 5), 255 - 40 * (x % 5), 17 * (y % 3)));
    const HIGEAR exact = loadRaster(dir, few, "few.bmp");
    ASSERT_EQ(IG_IP_color_reduce_median_cut(exact, 0, 16), 0);
    EXPECT_EQ(bitsOf(exact), 4);
    const QImage kept = rasterOf(dir, exact);
    for (int y = 0; y < few.height(); ++y)
        for (int x = 0; x < few.width(); ++x)
            ASSERT_EQ(kept.pixel(x, y), few.pixel(x, y)) << x << "," << y;
    IG_image_delete(exact);

    // Two colours are the two of the raster, not black and white, even where each half varies.
    QImage halves(20, 10, QImage::Format_RGB888);
    // The left half has red 200 to 209 and the right half green 40 to 49, varying by row. That is
    // 20 colours to be reduced to two, so each half must collapse to one colour near its own mean.
    for (int y = 0; y < halves.height(); ++y)
        for (int x = 0; x < halves.width(); ++x)
            halves.setPixel(x, y, x < 10 ? qRgb(200 + y, 30, 20) : qRgb(20, 40 + y, 180));
    const HIGEAR two = loadRaster(dir, halves, "halves.bmp");
    ASSERT_EQ(IG_IP_color_reduce_median_cut(two, 0, 2), 0);
    EXPECT_EQ(bitsOf(two), 1);
    const QImage twoColours = rasterOf(dir, two);
    // (0, 0) and (9, 9) both lie in the left half, whose ten shades must share one palette entry.
    EXPECT_EQ(twoColours.pixel(0, 0), twoColours.pixel(9, 9));
    EXPECT_GT(qRed(twoColours.pixel(0, 0)), 190);
    EXPECT_GT(qBlue(twoColours.pixel(19, 0)), 170);
    EXPECT_LT(qRed(twoColours.pixel(19, 0)), 30);
    IG_image_delete(two);

    // A smooth field of some 40,000 colours, with a 3 x 3 red detail in its middle.
    QImage smooth(200, 200, QImage::Format_RGB888);
    // Red and green run 0 to 255 across the 200 columns and rows. Blue is (x + y) * 255 / 398 / 3
    // + 60, which spans 60 to 145 in integer arithmetic: at x + y = 398 it is 255 / 3 + 60 = 145.
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < smooth.width(); ++x)
            smooth.setPixel(x, y, qRgb(x * 255 / 199, y * 255 / 199, (x + y) * 255 / 398 / 3 + 60));
    // The 3 x 3 patch covers (100, 100), the pixel read after reduction. It is 9 of the 40,000
    // pixels.
    for (int y = 99; y < 102; ++y)
        for (int x = 99; x < 102; ++x)
            smooth.setPixel(x, y, qRgb(250, 10, 200));
    // The mean distance of a reduced raster from the smooth one, over the three channels.
    auto meanError = [&](const QImage& reduced) {
        double error = 0;
        for (int y = 0; y < smooth.height(); ++y)
            for (int x = 0; x < smooth.width(); ++x) {
                const QRgb a = smooth.pixel(x, y), b = reduced.pixel(x, y);
                error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                         std::abs(qBlue(a) - qBlue(b));
            }
        // The per-pixel sum over three channels ranges from 0 to 765 before dividing by 40,000.
        // The bounds of 10 and 40 below apply to that sum, not to a per-channel mean.
        return error / (smooth.width() * smooth.height());
    };
    // Each pass pairs a colour count with the depth it must produce.
    for (auto [colours, bits] : {std::pair{256, 8}, {16, 4}}) {
        const HIGEAR image = loadRaster(dir, smooth, "smooth.bmp");
        ASSERT_EQ(IG_IP_color_reduce_median_cut(image, 0, colours), 0);
        EXPECT_EQ(bitsOf(image), bits);
        const QImage reduced = rasterOf(dir, image);
        EXPECT_LE(distinctColours(reduced), colours);
        // No farther from the source than the codec library's own quantizer comes.
        const HIGEAR octree = loadRaster(dir, smooth, "octree.bmp");
        ASSERT_EQ(IG_IP_color_reduce_octree(octree, 0, colours, 0, 0), 0);
        EXPECT_LT(meanError(reduced), meanError(rasterOf(dir, octree))) << colours;
        EXPECT_LT(meanError(reduced), colours == 256 ? 10 : 40) << colours;
        const QRgb detail = reduced.pixel(100, 100);
        // Only at 256 colours must the 9-pixel patch keep a colour near (250, 10, 200). At 16 it
        // is not checked.
        if (colours == 256) {
            EXPECT_GT(qRed(detail), 230);
            EXPECT_LT(qGreen(detail), 30);
            EXPECT_GT(qBlue(detail), 180);
        }
        IG_image_delete(octree);
        IG_image_delete(image);
    }
}

TEST_F(Processing, BitonalFollowsTheThreshold) {
    QImage img(4, 1, QImage::Format_RGB888);
    img.setPixel(0, 0, qRgb(0, 0, 0));
    img.setPixel(1, 0, qRgb(127, 127, 127));
    img.setPixel(2, 0, qRgb(128, 128, 128));
    img.setPixel(3, 0, qRgb(255, 255, 255));
    const HIGEAR image = loadRaster(dir, img);
    // With threshold 128, grey 127 becomes black and grey 128 becomes white, so a value equal to
    // the threshold falls on the white side.
    ASSERT_EQ(IG_IP_color_reduce_to_bitonal(image, 1, 128, 0, 0, 0), 0);
    const QImage out = rasterOf(dir, image);
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(2, 0), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(3, 0), qRgb(255, 255, 255));
    IG_image_delete(image);
}

TEST_F(Processing, ReductionRejectsImpossibleColourCounts) {
    const HIGEAR image = loadFixture(dir, Depth::Bits24);
    // 0, 1, 257 and -16 all lie outside 2 to 256, the counts median cut accepts elsewhere in this
    // file. After each IG_error_clear, firstErrorCode reports the median-cut call's error, not the
    // octree's.
    for (int colours : {0, 1, 257, -16}) {
        IG_error_clear();
        EXPECT_EQ(IG_IP_color_reduce_median_cut(image, 0, colours), 1);
        EXPECT_EQ(IG_IP_color_reduce_octree(image, 0, colours, 0, 0), 1);
        EXPECT_EQ(firstErrorCode(), IGE_INVALID_PARAMETER);
    }
    // bitsOf still reading 24 shows that none of the refused calls in this test reduced the image.
    EXPECT_EQ(IG_IP_color_reduce_to_bitonal(image, 1, 300, 0, 0, 0), 1);
    EXPECT_EQ(bitsOf(image), 24);
    IG_image_delete(image);
}

// Mode 1 gives 4 bits, 2 gives 8 and 3 gives 24, per the table. Both rasters are converted to
// RGB888 before comparing, so palette versus direct storage does not matter, only the colours.
TEST_F(Processing, PromotionKeepsThePixels) {
    struct {
        Depth from;
        AT_MODE mode;
        int bits;
    } cases[] = {
        {Depth::Bits1, 1, 4}, {Depth::Bits1, 2, 8},  {Depth::Bits1, 3, 24},
        {Depth::Bits4, 2, 8}, {Depth::Bits4, 3, 24}, {Depth::Bits8, 3, 24},
    };
    for (const auto& c : cases) {
        const QImage source = makeRaster(c.from);
        const HIGEAR image = loadRaster(dir, source);
        ASSERT_EQ(IG_IP_color_promote(image, c.mode), 0);
        EXPECT_EQ(bitsOf(image), c.bits);
        EXPECT_EQ(rasterOf(dir, image).convertToFormat(QImage::Format_RGB888),
                  source.convertToFormat(QImage::Format_RGB888));
        IG_image_delete(image);
    }
    // Downwards, or an unknown mode, is refused and changes nothing.
    const HIGEAR image = loadFixture(dir, Depth::Bits24);
    // On a 24-bit image, modes 1 and 2 would lower the depth and 0 and 4 are not promotion modes.
    // All four must fail and leave 24 bits.
    for (AT_MODE mode : {1, 2, 0, 4}) {
        EXPECT_EQ(IG_IP_color_promote(image, mode), 1) << mode;
        EXPECT_EQ(bitsOf(image), 24);
    }
    IG_image_delete(image);
}

TEST_F(Processing, FlipAndMirrorMoveTheCorners) {
    const HIGEAR flipped = cornered();
    // Mode 1 moves rows top to bottom and mode 0 moves columns left to right. Mode 2 is refused
    // below.
    ASSERT_EQ(IG_IP_flip(flipped, 1), 0);
    QImage out = rasterOf(dir, flipped);
    EXPECT_EQ(out.pixel(0, 23), qRgb(255, 0, 0)); // top left went to bottom left
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 255));
    const HIGEAR mirrored = cornered();
    ASSERT_EQ(IG_IP_flip(mirrored, 0), 0);
    out = rasterOf(dir, mirrored);
    EXPECT_EQ(out.pixel(39, 0), qRgb(255, 0, 0)); // top left went to top right
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(IG_IP_flip(mirrored, 2), 1);
    IG_image_delete(flipped);
    IG_image_delete(mirrored);
}

TEST_F(Processing, QuarterTurnsAreClockwiseAtEveryDepth) {
    // Where the top left pixel goes after n quarter turns of a w by h image.
    struct {
        // With a clockwise turn of a 40 x 24 image, (0, 0) goes to (h - 1, 0) = (23, 0) and the
        // size becomes 24 x 40. Two turns send it to (39, 23), and three to (0, 39).
        AT_MODE turns;
        QSize size;
        QPoint topLeftGoesTo;
    } cases[] = {
        {1, {24, 40}, {23, 0}},
        {2, {40, 24}, {39, 23}},
        {3, {24, 40}, {0, 39}},
    };
    for (Depth depth : {Depth::Bits1, Depth::Bits8, Depth::Bits24}) {
        QImage source = makeRaster(depth, 40, 24);
        for (const auto& c : cases) {
            const HIGEAR image = loadRaster(dir, source);
            ASSERT_EQ(IG_IP_rotate_multiple_90(image, c.turns), 0);
            EXPECT_EQ(sizeOf(image), c.size);
            EXPECT_EQ(bitsOf(image), bitsOf(depth));
            const QImage out = rasterOf(dir, image);
            EXPECT_EQ(out.pixel(c.topLeftGoesTo), source.pixel(0, 0)) << nameOf(depth) << c.turns;
            // Qt's rotate by 90 * n on a y-down image is the clockwise reference that the whole
            // raster is compared with.
            const QTransform turn = QTransform().rotate(90.0 * c.turns);
            EXPECT_EQ(out.convertToFormat(QImage::Format_RGB888),
                      source.transformed(turn).convertToFormat(QImage::Format_RGB888))
                << nameOf(depth) << c.turns;
            IG_image_delete(image);
        }
    }
    // A camera-sized picture of odd sides is turned in bands and tiles that end mid-way: every
    // pixel lands where Qt's own turn puts it.
    for (Depth depth : {Depth::Bits8, Depth::Bits24}) {
        // 2501 x 1703 has odd sides, so neither dimension divides evenly into bands or tiles.
        const QImage source = makeRaster(depth, 2501, 1703);
        const HIGEAR large = loadRaster(dir, source, QStringLiteral("large.bmp"));
        for (AT_MODE turns : {1, 2, 3}) {
            ASSERT_EQ(IG_IP_rotate_multiple_90(large, turns), 0);
            const QImage out = rasterOf(dir, large);
            const QImage turned = source.transformed(QTransform().rotate(90.0 * turns));
            // Comparing with == inside EXPECT_TRUE makes a mismatch report only false, without
            // gtest printing two images of about four million pixels.
            EXPECT_TRUE(out.convertToFormat(QImage::Format_RGB888) ==
                        turned.convertToFormat(QImage::Format_RGB888))
                << nameOf(depth) << turns;
            // Turning back by 4 - turns restores the original before the next pass, which is
            // required because each pass compares against the untouched source.
            ASSERT_EQ(IG_IP_rotate_multiple_90(large, 4 - turns), 0);
        }
        IG_image_delete(large);
    }
    const HIGEAR image = cornered();
    // Only 1 to 3 turns are accepted. The size check after shows that the refused calls changed
    // nothing.
    EXPECT_EQ(IG_IP_rotate_multiple_90(image, 0), 1);
    EXPECT_EQ(IG_IP_rotate_multiple_90(image, 4), 1);
    EXPECT_EQ(sizeOf(image), QSize(40, 24));
    IG_image_delete(image);
}

TEST_F(Processing, ResizeChangesTheSizeAndRefusesEmptySizes) {
    for (Depth depth : {Depth::Bits1, Depth::Bits4, Depth::Bits24}) {
        const HIGEAR image = loadFixture(dir, depth);
        // Resizing keeps the fixture's depth; bitsOf(depth) gives the bits expected for that
        // fixture.
        ASSERT_EQ(IG_IP_resize(image, 100, 7, 0), 0);
        EXPECT_EQ(sizeOf(image), QSize(100, 7));
        EXPECT_EQ(bitsOf(image), bitsOf(depth));
        for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-3, 5}}) {
            EXPECT_EQ(IG_IP_resize(image, w, h, 0), 1);
            // No IG_error_clear runs inside this loop, so later iterations read the error left by
            // the first refused size.
            EXPECT_EQ(firstErrorCode(), IGE_INVALID_PARAMETER);
            EXPECT_EQ(sizeOf(image), QSize(100, 7));
        }
        IG_error_clear();
        IG_image_delete(image);
    }
}

// A target past the kit's pixel bound is refused before anything is allocated, and the image
// keeps its raster; a target at the bound is made.
TEST_F(Processing, ResizeAndThumbnailPastThePixelBoundAreRefused) {
    // The one-bit fixture is 40 x 24, which the size checks below rely on. The bound is
    // 200,000,000 pixels: 20000 x 10000 is exactly that and is made, while 20001 x 10000 is
    // 200,010,000. 46341 squared is 2,147,488,281, just past 2^31.
    const HIGEAR image = loadFixture(dir, Depth::Bits1);
    const struct {
        AT_INT width, height;
    } refused[] = {
        {46341, 46341},           // the product passes 2^31
        {20001, 10000},           // just past the bound
        {200'000'001, 1},         // one side alone
        {0x7fffffff, 0x7fffffff}, // sides whose product overflows 32 bits
    };
    for (const auto& c : refused) {
        for (bool thumbnail : {false, true}) {
            IG_error_clear();
            HIGEAR thumb = 0;
            const AT_ERRCOUNT n = thumbnail
                                      ? IG_IP_thumbnail_create(image, &thumb, c.width, c.height, 0)
                                      : IG_IP_resize(image, c.width, c.height, 0);
            EXPECT_EQ(n, 1) << c.width << " x " << c.height;
            EXPECT_EQ(thumb, 0u);
            char text[300] = {};
            AT_INT code = 0;
            // Index 0 reads the first recorded error, which the IG_error_clear at the top of each
            // pass makes this call's. The 300-byte buffer receives its text.
            IG_error_get(0, text, sizeof text, &code);
            EXPECT_EQ(code, IGE_IMAGE_TOO_LARGE) << c.width << " x " << c.height;
            EXPECT_NE(std::string(text).find("too large"), std::string::npos) << text;
            EXPECT_EQ(sizeOf(image), QSize(40, 24));
        }
    }
    IG_error_clear();
    // At 1 bit per pixel this raster is about 20000 / 8 x 10000 = 25,000,000 bytes before any row
    // padding.
    ASSERT_EQ(IG_IP_resize(image, 20000, 10000, 0), 0);
    EXPECT_EQ(sizeOf(image), QSize(20000, 10000));
    EXPECT_EQ(bitsOf(image), 1);
    IG_image_delete(image);
}

TEST_F(Processing, CropKeepsTheRectangleAndRefusesDegenerateOnes) {
    const QImage source = makeRaster(Depth::Bits24, 40, 30);
    const HIGEAR image = loadRaster(dir, source);
    // The fields run left, top, right, bottom, with right and bottom excluded: {5, 5, 15, 25}
    // gives 10 x 20, matching source.copy(5, 5, 10, 20).
    const AT_RECT area{5, 5, 15, 25};
    ASSERT_EQ(IG_IP_crop(image, &area), 0);
    EXPECT_EQ(sizeOf(image), QSize(10, 20));
    EXPECT_EQ(rasterOf(dir, image).convertToFormat(QImage::Format_RGB888),
              source.copy(5, 5, 10, 20));
    // Each of these leaves no area after clipping to the image, or has an edge past its opposite
    // one. All must fail with IGE_INVALID_RECTANGLE and leave the 10 x 20 image as it is.
    const AT_RECT bad[] = {
        {3, 3, 3, 8},     // no width
        {3, 3, 8, 3},     // no height
        {8, 3, 2, 9},     // right of its right edge
        {50, 50, 60, 60}, // outside the image
        {-9, -9, -1, -1}, // outside, above and left
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
    };
    for (const AT_RECT& r : bad) {
        IG_error_clear();
        EXPECT_EQ(IG_IP_crop(image, &r), 1);
        EXPECT_EQ(firstErrorCode(), IGE_INVALID_RECTANGLE);
        EXPECT_EQ(sizeOf(image), QSize(10, 20));
    }
    // A null rectangle is only required to fail; its error code is not checked.
    EXPECT_EQ(IG_IP_crop(image, nullptr), 1);
    // A rectangle reaching beyond the image keeps the part inside it.
    const AT_RECT beyond{-4, 2, 100, 100};
    // On the 10 x 20 image, {-4, 2, 100, 100} clips to left 0, top 2, right 10 and bottom 20,
    // which is 10 x 18.
    ASSERT_EQ(IG_IP_crop(image, &beyond), 0);
    EXPECT_EQ(sizeOf(image), QSize(10, 18));
    IG_image_delete(image);
}

TEST_F(Processing, DuplicateIsIndependent) {
    const HIGEAR image = cornered();
    HIGEAR copy = 0;
    ASSERT_EQ(IG_image_duplicate(image, &copy), 0);
    // The copy gets its own handle. Rotating and then deleting the original leaves it 40 x 24, red
    // at (0, 0), and still valid.
    EXPECT_NE(copy, image);
    ASSERT_EQ(IG_IP_rotate_multiple_90(image, 1), 0);
    EXPECT_EQ(sizeOf(copy), QSize(40, 24));
    EXPECT_EQ(rasterOf(dir, copy).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(IG_image_delete(image), 0);
    EXPECT_EQ(IG_image_is_valid(copy), 1);
    EXPECT_EQ(IG_image_delete(copy), 0);
}

TEST_F(Processing, HandlesAreReleasedExactlyOnce) {
    const HIGEAR image = loadFixture(dir, Depth::Bits8);
    // liveAtStart is the kit's count of live images taken when the fixture started, so loading one
    // image must raise it by exactly one.
    EXPECT_EQ(qvgear_live_images(), liveAtStart + 1);
    EXPECT_EQ(IG_image_delete(image), 0);
    EXPECT_EQ(IG_image_is_valid(image), 0);
    // A second delete of the same handle must fail with IGE_INVALID_IMAGE rather than free
    // anything again.
    EXPECT_EQ(IG_image_delete(image), 1);
    EXPECT_EQ(firstErrorCode(), IGE_INVALID_IMAGE);
    // A new image never reuses a released handle.
    const HIGEAR next = loadFixture(dir, Depth::Bits8);
    EXPECT_NE(next, image);
    IG_image_delete(next);
}

TEST_F(Processing, EveryEntryPointRefusesAHandleThatNamesNoImage) {
    HIGEAR released = loadFixture(dir, Depth::Bits8);
    IG_image_delete(released);
    const AT_RECT r{0, 0, 4, 4};
    const AT_RGB white{255, 255, 255};
    // The three bad handles are 0, a released handle, and a large value the tests never obtained
    // from the kit.
    for (HIGEAR bad : {HIGEAR(0), released, HIGEAR(0xfffffff)}) {
        HIGEAR out = 0;
        AT_INT i = 0;
        AT_MODE m = 0;
        AT_RECT rect{};
        const AT_INFO_RECORD* header = nullptr;
        // Several calls pass nullptr for other arguments and still must report IGE_INVALID_IMAGE,
        // so the handle has to be judged before those arguments. The single `i` receives all three
        // dimension outputs.
        const std::function<AT_ERRCOUNT()> calls[] = {
            [&] { return IG_image_duplicate(bad, &out); },
            [&] { return IG_image_dimensions_get(bad, &i, &i, &i); },
            [&] { return IG_image_DIB_pntr_get(bad, &header); },
            [&] { return IG_image_compression_type_get(bad, &m); },
            [&] { return IG_IP_thumbnail_create(bad, &out, 10, 10, 0); },
            [&] { return IG_IP_color_reduce_median_cut(bad, 0, 256); },
            [&] { return IG_IP_color_reduce_octree(bad, 0, 16, 0, 0); },
            [&] { return IG_IP_color_reduce_to_bitonal(bad, 1, 128, 0, 0, 0); },
            [&] { return IG_IP_color_promote(bad, 3); },
            [&] { return IG_IP_flip(bad, 1); },
            [&] { return IG_IP_rotate_multiple_90(bad, 1); },
            [&] { return IG_IP_resize(bad, 5, 5, 0); },
            [&] { return IG_IP_crop(bad, &r); },
            [&] { return IG_save_file(bad, pathOf(dir, "x.bmp").constData(), 2); },
            [&] { return IG_device_rect_set(bad, &r); },
            [&] { return IG_device_rect_get(bad, &rect); },
            [&] { return IG_display_desktop_pattern_set(bad, nullptr); },
            [&] { return IG_display_image(bad, nullptr); },
            [&] { return IG_print_image(bad, nullptr, 1); },
            [&] { return IG_clipboard_copy(bad, nullptr); },
            [&] { return IG_clipboard_cut(bad, &r, &white); },
            [&] { return IG_image_delete(bad); },
        };
        // n labels a failure by its index in calls; for example, call 4 is the thumbnail.
        int n = 0;
        for (const auto& call : calls) {
            IG_error_clear();
            EXPECT_EQ(call(), 1) << "call " << n;
            EXPECT_EQ(firstErrorCode(), IGE_INVALID_IMAGE) << "call " << n;
            ++n;
        }
        // out still being 0 shows that neither duplicate nor thumbnail wrote a handle for a bad
        // source.
        EXPECT_EQ(out, 0u);
    }
}
