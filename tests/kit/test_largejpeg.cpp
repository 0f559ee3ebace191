// Large JPEGs are decoded only as far as they are needed: a view at full size decodes the rows it
// shows first and the rest as they come into view, with the pixels a full decode gives (judged
// by djpeg, which nobody here wrote); the file's resolution holds before any decode; a copy kept
// for undoing edits shares the pixels until an edit changes them.
#include "kit_fixtures.h"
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

// A picture with fine detail everywhere, so that a wrong or missing row shows.
QString detailedJpeg(const QString& path, int width, int height) {
    QImage img(width, height, QImage::Format_RGB888);
    QRandomGenerator rng(7);
    for (int y = 0; y < height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = uchar((x * 255) / width);
            line[3 * x + 1] = uchar((y * 255) / height);
            line[3 * x + 2] = uchar(((x / 7 + y / 5) % 2) * 200 + rng.bounded(40));
        }
    }
    EXPECT_TRUE(img.save(path, "JPEG", 92));
    return path;
}

// djpeg's full decode of the file.
QImage djpegPixels(const QString& jpeg, const QString& ppm) {
    EXPECT_TRUE(runTool(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), ppm, jpeg}));
    return QImage(ppm).convertToFormat(QImage::Format_RGB32);
}

// The file loaded, its display rectangle set.
HIGEAR loadInto(const QString& file, const AT_RECT& rect) {
    HIGEAR image = 0;
    EXPECT_EQ(IG_load_file(file.toLocal8Bit().constData(), &image), 0);
    EXPECT_EQ(IG_device_rect_set(image, &rect), 0);
    return image;
}

// What the kit draws of the image into a view of the given size whose top left shows the
// image's point (x, y), at 100%.
QImage view(HIGEAR image, QSize size, QPoint at) {
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::magenta);
    QPainter painter(&canvas);
    painter.translate(-at);
    painter.setClipRect(QRect(at, size));
    EXPECT_EQ(IG_display_image(image, &painter), 0);
    return canvas;
}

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
        EXPECT_EQ(view(image, size, at), reference.copy(QRect(at, size)));
    }
    EXPECT_EQ(rasterOf(dir, image).convertToFormat(QImage::Format_RGB32), reference);
    // A small view of a freshly loaded image draws the reduced decode, which is no copy of the
    // full one's corner.
    const AT_RECT small{0, 0, 300, 225};
    HIGEAR again = loadInto(file, small);
    const QImage shrunk = view(again, QSize(300, 225), QPoint(0, 0));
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
// A file changed after it was loaded is no longer the image loaded, and is not shown.
TEST_F(LargeJpeg, ATruncatedFileShowsAndAChangedOneFails) {
    const QString file = detailedJpeg(dir.filePath("cut.jpg"), 1600, 1200);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    const QString cut = dir.filePath("half.jpg");
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 2));
    out.close();
    const AT_RECT full{0, 0, 1600, 1200};
    HIGEAR image = loadInto(cut, full);
    const QImage bottom = view(image, QSize(200, 100), QPoint(1400, 1100));
    EXPECT_NE(bottom.pixel(100, 50), QColor(Qt::magenta).rgb());
    IG_image_delete(image);

    image = loadInto(file, full);
    view(image, QSize(200, 100), QPoint(0, 0)); // the top rows are decoded
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(bytes.size() - 100);
    f.write(QByteArray(98, '\0'));
    f.close();
    QImage canvas(200, 100, QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.translate(0, -1100);
    painter.setClipRect(QRect(0, 1100, 200, 100));
    EXPECT_EQ(IG_display_image(image, &painter), 1);
    EXPECT_EQ(firstErrorCode(), IGE_FILE_CANT_BE_READ);
    IG_error_clear();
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
