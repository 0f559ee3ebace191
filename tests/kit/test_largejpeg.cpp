// Large JPEGs are decoded only as far as they are needed: a view at full size decodes the rows it
// shows first and the rest as they come into view, with the pixels a full decode gives (judged
// by djpeg, which nobody here wrote); a smaller view decodes at the JPEG scale nearest above it
// and averages; a progressive file's scans are read once; the file's resolution holds before
// any decode; a copy kept for undoing edits shares the pixels until an edit changes them.
#include "kit_fixtures.h"
#include "support/magickcompare.h"
#include "support/peakmemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <functional>

using namespace kittest;

namespace {

class LargeJpeg : public KitTest {};

} // namespace

// A view at full size of a picture several times its size decodes rows as it is scrolled down
// and shows, at every place, exactly djpeg's pixels; the whole image then saves as djpeg decodes
// it. A view smaller than the reduced decode draws from that.
TEST_F(LargeJpeg, AViewShowsDjpegsPixelsWhereverItIsScrolled) {
    const QString file = detailedJpeg(dir.filePath("detail.jpg"), 2400, 1800);
    const QImage reference = djpegPixels(file, dir.filePath("detail.ppm"));
    const AT_RECT full{0, 0, 2400, 1800};
    HIGEAR image = loadInto(file, full);
    const QSize size(640, 480);
    for (QPoint at :
         {QPoint(0, 0), QPoint(1700, 0), QPoint(300, 700), QPoint(1760, 1320), QPoint(0, 200)}) {
        SCOPED_TRACE(QStringLiteral("at %1, %2").arg(at.x()).arg(at.y()).toStdString());
        EXPECT_EQ(drawnView(image, size, at), reference.copy(QRect(at, size)));
    }
    EXPECT_EQ(rasterOf(dir, image).convertToFormat(QImage::Format_RGB32), reference);
    // A small view of a freshly loaded image draws the reduced decode, which is no copy of the
    // full one's corner.
    const AT_RECT small{0, 0, 300, 225};
    HIGEAR again = loadInto(file, small);
    const QImage shrunk = drawnView(again, QSize(300, 225));
    EXPECT_NE(shrunk.pixel(299, 224), QColor(Qt::magenta).rgb());
    const QImage expected =
        reference.scaled(300, 225, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_NEAR(qRed(shrunk.pixel(150, 112)), qRed(expected.pixel(150, 112)), 24);
    EXPECT_NEAR(qGreen(shrunk.pixel(150, 112)), qGreen(expected.pixel(150, 112)), 24);
    IG_image_delete(again);
    IG_image_delete(image);
}

// The viewer's paint box: the whole picture at 100% in a scroll box, drawn by the kit.
class PaintBox : public QWidget {
public:
    explicit PaintBox(HIGEAR image) : image_(image) {}
    int paints = 0;
    AT_ERRCOUNT errors = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        errors += IG_display_image(image_, &painter);
        ++paints;
    }

private:
    HIGEAR image_;
};

// The first view at full size of a large picture, in a scroll box as the viewer shows it,
// decodes about the rows it shows, not the whole picture: the process's peak memory grows by
// little more than those rows and the window.
TEST_F(LargeJpeg, TheFirstViewDecodesTheRowsItShows) {
    const QString file = detailedJpeg(dir.filePath("tall.jpg"), 2000, 6000);
    const AT_RECT full{0, 0, 2000, 6000};
    HIGEAR image = loadInto(file, full);
    qvtest::resetPeakMemory();
    const double start = qvtest::peakMemoryMb();
    {
        QScrollArea box;
        box.setFrameShape(QFrame::NoFrame);
        box.resize(640, 480);
        auto* paintBox = new PaintBox(image);
        paintBox->setGeometry(0, 0, 2000, 6000);
        box.setWidget(paintBox);
        box.show();
        QDeadlineTimer deadline(30000);
        while (paintBox->paints == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_GE(paintBox->paints, 1);
        EXPECT_EQ(paintBox->errors, 0);
    }
    // The whole raster is 36 MB; the rows shown about 3 MB.
    EXPECT_LT(qvtest::peakMemoryMb() - start, 16.0);
    IG_image_delete(image);
}

// The resolution of a large JPEG, read before any pixel is decoded, is the one its full decode
// and a small JPEG with the same headers get: from the JFIF header in inches or centimetres,
// from EXIF over JFIF, none for an aspect ratio alone.
TEST_F(LargeJpeg, TheResolutionHoldsBeforeAnyDecode) {
    const struct {
        const char* what;
        QStringList tags;
    } cases[] = {
        {"no resolution", {}},
        {"JFIF, 300 dots per inch",
         {"-JFIF:ResolutionUnit=inches", "-JFIF:XResolution=300", "-JFIF:YResolution=300"}},
        {"JFIF, 118 by 59 dots per cm",
         {"-JFIF:ResolutionUnit=cm", "-JFIF:XResolution=118", "-JFIF:YResolution=59"}},
        {"JFIF, an aspect ratio of 2 to 1",
         {"-JFIF:ResolutionUnit=none", "-JFIF:XResolution=2", "-JFIF:YResolution=1"}},
        {"EXIF 240 by 200 dpi over JFIF 300",
         {"-JFIF:ResolutionUnit=inches", "-JFIF:XResolution=300", "-JFIF:YResolution=300",
          "-EXIF:XResolution=240", "-EXIF:YResolution=200", "-EXIF:ResolutionUnit=inches"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t pending = 0, decoded = 0, small = 0;
        int32_t pendingY = 0, decodedY = 0, smallY = 0;
        for (QSize size : {QSize(1200, 800), QSize(300, 200)}) {
            const QString file = dir.filePath(QStringLiteral("res%1.jpg").arg(size.width()));
            QImage img(size, QImage::Format_RGB888);
            img.fill(Qt::darkCyan);
            ASSERT_TRUE(img.save(file, "JPEG", 90));
            QStringList args{"-q", "-overwrite_original", "-all="};
            ASSERT_TRUE(runTool(QStringLiteral("exiftool"), args << file));
            if (!c.tags.isEmpty()) {
                ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                                    QStringList{"-q", "-overwrite_original"} << c.tags << file));
            }
            HIGEAR image = 0;
            ASSERT_EQ(IG_load_file(file.toLocal8Bit().constData(), &image), 0);
            const AT_INFO_RECORD* header = nullptr;
            ASSERT_EQ(IG_image_DIB_pntr_get(image, &header), 0);
            if (size.width() == 1200) {
                pending = header->xPelsPerMeter;
                pendingY = header->yPelsPerMeter;
                ASSERT_EQ(IG_IP_flip(image, 0), 0); // decodes it whole
                ASSERT_EQ(IG_image_DIB_pntr_get(image, &header), 0);
                decoded = header->xPelsPerMeter;
                decodedY = header->yPelsPerMeter;
            } else {
                small = header->xPelsPerMeter;
                smallY = header->yPelsPerMeter;
            }
            IG_image_delete(image);
        }
        EXPECT_EQ(pending, small);
        EXPECT_EQ(pendingY, smallY);
        EXPECT_EQ(decoded, small);
        EXPECT_EQ(decodedY, smallY);
    }
}

// A JPEG whose data ends early still shows: what is missing is a warning of the decoder, grey.
TEST_F(LargeJpeg, ATruncatedFileShows) {
    const QString file = detailedJpeg(dir.filePath("cut.jpg"), 1600, 1200);
    const QString cut = dir.filePath("half.jpg");
    const QByteArray bytes = fileBytes(file);
    writeFile(cut, bytes.left(bytes.size() / 2));
    const AT_RECT full{0, 0, 1600, 1200};
    HIGEAR image = loadInto(cut, full);
    const QImage bottom = drawnView(image, QSize(200, 100), QPoint(1400, 1100));
    EXPECT_NE(bottom.pixel(100, 50), QColor(Qt::magenta).rgb());
    IG_image_delete(image);
}

// A large JPEG whose tables its decoder refuses (here, without its quantization tables) fails to
// load, as its decode would, though its header names a size: nothing is left to fail later.
TEST_F(LargeJpeg, AJpegTheDecoderRefusesFailsToLoad) {
    const QString file = detailedJpeg(dir.filePath("tables.jpg"), 1200, 800);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // Drops every DQT segment (FF DB, its length) before the scan.
    for (qsizetype at = 2; at + 4 < bytes.size() && uchar(bytes[at]) == 0xff;) {
        const uchar marker = uchar(bytes[at + 1]);
        const int length = (uchar(bytes[at + 2]) << 8) | uchar(bytes[at + 3]);
        if (marker == 0xda)
            break;
        if (marker == 0xdb)
            bytes.remove(at, 2 + length);
        else
            at += 2 + length;
    }
    const QString broken = dir.filePath("notables.jpg");
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    HIGEAR image = 0;
    EXPECT_EQ(IG_load_file(broken.toLocal8Bit().constData(), &image), 1);
    EXPECT_EQ(firstErrorCode(), IGE_CANT_DECODE);
    IG_error_clear();
}

// The copy kept for undoing edits takes no memory of its own until an edit writes into the
// image, and keeps the loaded pixels through the edits.
TEST_F(LargeJpeg, AnUndoCopySharesThePixelsUntilAnEdit) {
    const QString file = detailedJpeg(dir.filePath("undo.jpg"), 3000, 2000);
    HIGEAR image = 0, undo = 0;
    ASSERT_EQ(IG_load_file(file.toLocal8Bit().constData(), &image), 0);
    const QImage loaded = rasterOf(dir, image); // decodes it whole
    qvtest::resetPeakMemory();
    const double start = qvtest::peakMemoryMb();
    ASSERT_EQ(IG_image_duplicate(image, &undo), 0);
    EXPECT_LT(qvtest::peakMemoryMb() - start, 4.0); // the raster is 18 MB
    const AT_RECT area{100, 100, 900, 700};
    const AT_RGB white{255, 255, 255};
    ASSERT_EQ(IG_clipboard_cut(image, &area, &white), 0);
    ASSERT_EQ(IG_IP_flip(image, 0), 0);
    EXPECT_EQ(rasterOf(dir, undo), loaded);
    EXPECT_NE(rasterOf(dir, image), loaded);
    IG_image_delete(undo);
    IG_image_delete(image);
}

// ---------------------------------------------------------------------------------------------
// Progressive JPEGs and views smaller than the picture

namespace {

// Whether a view of the picture is ImageMagick's resize of the whole decode (to the eye: within
// an RMSE of 0.008).
void expectResizedAlike(HIGEAR image, const QString& file, QSize size, const QTemporaryDir& dir) {
    SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
    const AT_RECT rect{0, 0, size.width(), size.height()};
    ASSERT_EQ(IG_device_rect_set(image, &rect), 0);
    const QString ours = dir.filePath(QStringLiteral("view.png"));
    ASSERT_TRUE(drawnView(image, size).save(ours));
    const double rmse =
        qvtest::rmseAgainstResize(ours, file, dir.filePath(QStringLiteral("resized.png")));
    EXPECT_GE(rmse, 0);
    EXPECT_LE(rmse, 0.008);
}

} // namespace

// A progressive JPEG makes its thumbnail and views as the sequential JPEG of the same
// coefficients: its scans, read once for all of them, give the pixels of its own decode. So for
// grey and for each sampling: the thumbnail, then views as a user zooms in, those smaller than
// the picture each filtered down from the JPEG scale nearest above twice its size (the filter is
// ImageMagick's Lanczos), and the view at full size, djpeg's decode pixel for pixel.
TEST_F(LargeJpeg, AProgressiveJpegViewsAsItsSequentialTwin) {
    const QString drawn = dir.filePath("drawn.jpg");
    {
        QImage picture(2400, 1800, QImage::Format_RGB888);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 2400, 1800);
        sky.setColorAt(0, QColor(30, 80, 160));
        sky.setColorAt(1, QColor(230, 190, 90));
        painter.fillRect(picture.rect(), sky);
        QRandomGenerator rng(3);
        for (int i = 0; i < 300; ++i) {
            painter.setPen(QPen(QColor::fromHsv(rng.bounded(360), 200, rng.bounded(60, 255)),
                                rng.bounded(1, 6)));
            painter.drawLine(rng.bounded(2400), rng.bounded(1800), rng.bounded(2400),
                             rng.bounded(1800));
        }
        painter.end();
        ASSERT_TRUE(picture.save(drawn, "JPEG", 92));
    }
    djpegPixels(drawn, dir.filePath("drawn.ppm"));
    ASSERT_TRUE(
        runTool(QStringLiteral("cjpeg"), {"-quality", "92", "-sample", "1x1", "-outfile",
                                          dir.filePath("s444.jpg"), dir.filePath("drawn.ppm")}));
    ASSERT_TRUE(
        runTool(QStringLiteral("cjpeg"), {"-quality", "92", "-sample", "2x1", "-outfile",
                                          dir.filePath("s422.jpg"), dir.filePath("drawn.ppm")}));
    ASSERT_TRUE(runTool(QStringLiteral("jpegtran"),
                        {"-grayscale", "-outfile", dir.filePath("sgrey.jpg"), drawn}));
    const struct {
        const char* what;
        QString sequential;
        bool rough; // its thumbnail's colour is unshaded within blocks
    } kinds[] = {
        {"4:2:0", drawn, true},
        {"4:4:4", dir.filePath("s444.jpg"), false},
        {"4:2:2", dir.filePath("s422.jpg"), false},
        {"grey", dir.filePath("sgrey.jpg"), false},
    };
    const AT_RECT full{0, 0, 2400, 1800};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        const QString progressive = progressiveJpeg(k.sequential, dir.filePath("progressive.jpg"));
        HIGEAR twin = loadInto(k.sequential, full);
        HIGEAR image = loadInto(progressive, full);
        // The thumbnail comes of the first reading of the scans: the JPEG library's 1/8 decode,
        // but for 4:2:0, whose colour it takes unshaded within each block of 16 by 16 pixels.
        HIGEAR thumbnails[2] = {0, 0};
        ASSERT_EQ(IG_IP_thumbnail_create(image, &thumbnails[0], 128, 96, 0), 0);
        ASSERT_EQ(IG_IP_thumbnail_create(twin, &thumbnails[1], 128, 96, 0), 0);
        const QImage thumbnail = rasterOf(dir, thumbnails[0]);
        const QImage twinThumbnail = rasterOf(dir, thumbnails[1]);
        if (k.rough) {
            ASSERT_TRUE(thumbnail.save(dir.filePath("thumbnail.png")));
            ASSERT_TRUE(twinThumbnail.save(dir.filePath("twin.png")));
            // Thin lines of saturated colour are the worst for it (photographs' thumbnails stay
            // within 0.004 of the library's).
            EXPECT_LE(rmse(dir.filePath("thumbnail.png"), dir.filePath("twin.png")), 0.015);
        } else {
            EXPECT_EQ(thumbnail, twinThumbnail);
        }
        IG_image_delete(thumbnails[0]);
        IG_image_delete(thumbnails[1]);
        const struct {
            QSize size;
            int denom; // the scale it is filtered down from
        } views[] = {{{120, 90}, 8}, {{240, 180}, 4}, {{500, 375}, 2}};
        for (const auto& v : views) {
            SCOPED_TRACE(v.denom);
            const AT_RECT rect{0, 0, v.size.width(), v.size.height()};
            ASSERT_EQ(IG_device_rect_set(image, &rect), 0);
            ASSERT_EQ(IG_device_rect_set(twin, &rect), 0);
            const QImage shown = drawnView(image, v.size);
            EXPECT_EQ(shown, drawnView(twin, v.size));
            const QString ours = dir.filePath("view.png");
            const QString lanczos = dir.filePath("lanczos.png");
            ASSERT_TRUE(shown.save(ours));
            djpegPixels(progressive, dir.filePath("scaled.ppm"), v.denom);
            ASSERT_TRUE(runTool(QStringLiteral("convert"),
                                {dir.filePath("scaled.ppm"), QStringLiteral("-filter"),
                                 QStringLiteral("Lanczos"), QStringLiteral("-resize"),
                                 QStringLiteral("%1x%2!").arg(v.size.width()).arg(v.size.height()),
                                 lanczos}));
            // ImageMagick's samples come out rounded down, ours to the nearest: half of them
            // differ by one, an RMSE of 0.0028 for a filter that is the same.
            EXPECT_LE(rmse(ours, lanczos), 0.004);
        }
        ASSERT_EQ(IG_device_rect_set(image, &full), 0);
        EXPECT_EQ(drawnView(image, QSize(2400, 1800)),
                  djpegPixels(progressive, dir.filePath("whole.ppm")));
        IG_image_delete(image);
        IG_image_delete(twin);
    }
}

// A small progressive file that claims 14000 x 14000 pixels (its data ends after a few
// thousand bytes) loads from its headers alone; its thumbnail, a view fitted to a window and a
// view at full size then stay within 1.25 x 4 bytes a pixel and 100 MB.
TEST_F(LargeJpeg, AProgressiveBombLoadsFromItsHeadersAndStaysWithinItsBound) {
    QImage noise(64, 64, QImage::Format_RGB888);
    QRandomGenerator rng(11);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            noise.scanLine(y)[x] = uchar(rng.bounded(256));
    ASSERT_TRUE(noise.save(dir.filePath("noise.ppm")));
    const QString bomb = dir.filePath("bomb.jpg");
    ASSERT_TRUE(runTool(QStringLiteral("cjpeg"),
                        {"-progressive", "-outfile", bomb, dir.filePath("noise.ppm")}));
    QByteArray bytes = fileBytes(bomb);
    const qsizetype frame = bytes.indexOf("\xff\xc2");
    ASSERT_GT(frame, 0);
    for (int at : {5, 7}) { // height, then width
        bytes[frame + at] = char(14000 >> 8);
        bytes[frame + at + 1] = char(14000 & 0xff);
    }
    writeFile(bomb, bytes);
    ASSERT_LT(bytes.size(), 4096);

    qvtest::resetPeakMemory();
    const double start = qvtest::peakMemoryMb();
    const AT_RECT fitted{0, 0, 1280, 1280};
    HIGEAR image = loadInto(bomb, fitted);
    EXPECT_EQ(sizeOf(image), QSize(14000, 14000));
    EXPECT_LT(qvtest::peakMemoryMb() - start, 32.0); // nothing of the picture is decoded yet
    HIGEAR thumbnail = 0;
    EXPECT_EQ(IG_IP_thumbnail_create(image, &thumbnail, 128, 128, 0), 0);
    EXPECT_EQ(sizeOf(thumbnail), QSize(128, 128));
    drawnView(image, QSize(1280, 1280));
    const AT_RECT full{0, 0, 14000, 14000};
    ASSERT_EQ(IG_device_rect_set(image, &full), 0);
    drawnView(image, QSize(640, 480));
    EXPECT_LT(qvtest::peakMemoryMb() - start, 1.25 * 4 * 14000.0 * 14000 / 1048576 + 100);
    IG_image_delete(thumbnail);
    IG_image_delete(image);
}

// Views that fit photographs into windows of several sizes, between and at the JPEG scales, are
// ImageMagick's resize of the whole decode (the views a plain stretch of the whole decode
// draws are not: its sampling breaks fine detail into patterns).
TEST_F(LargeJpeg, AFittedViewOfAPhotographIsItsResize) {
    for (const char* theme : {"EveningGlow", "OneStandsOut"}) {
        const QString photograph =
            QStringLiteral("/usr/share/wallpapers/%1/contents/images/2560x1600.jpg").arg(theme);
        ASSERT_TRUE(QFile::exists(photograph)) << "plasma-workspace-wallpapers";
        SCOPED_TRACE(theme);
        for (int width : {1000, 640, 420, 200}) {
            const QSize size(width, width * 1600 / 2560);
            HIGEAR image = loadInto(photograph, AT_RECT{0, 0, size.width(), size.height()});
            expectResizedAlike(image, photograph, size, dir);
            IG_image_delete(image);
        }
    }
}
