/*
 * Helpers for the kit's tests: Qt builds rasters and writes them as files in the test's temporary
 * folder, and the kit loads them through its IG_ calls. What the kit holds comes back by saving it
 * as a bitmap that Qt then reads. Comparisons run outside tools: ImageMagick through qvtest's
 * helpers, jpegtran and djpeg. Failures are reported with EXPECT checks, so a test goes on with a
 * zero handle or an empty image rather than stopping. KitTest clears the kit's error list and
 * records the live image count before each test, and checks that count again afterwards.
 */
#include "kit_fixtures.h"
#include "support/magickcompare.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>

namespace kittest {

// Gray8 shares 8 bits with Bits8; the only other depth, Bits24, falls to the default of 24.
int bitsOf(Depth d) {
    switch (d) {
    case Depth::Bits1:
        return 1;
    case Depth::Bits4:
        return 4;
    case Depth::Bits8:
    case Depth::Gray8:
        return 8;
    default:
        return 24;
    }
}

const char* nameOf(Depth d) {
    switch (d) {
    case Depth::Bits1:
        return "1bit";
    case Depth::Bits4:
        return "4bit";
    case Depth::Bits8:
        return "8bit";
    case Depth::Gray8:
        return "gray8";
    default:
        return "24bit";
    }
}

QImage makeRaster(Depth depth, int width, int height) {
    switch (depth) {
    case Depth::Bits1: {
        QImage img(width, height, QImage::Format_Mono);
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, uint((x / 3 + y / 2) % 2));
        return img;
    }
    case Depth::Bits4:
    case Depth::Bits8:
    case Depth::Gray8: {
        // Bits4 still uses an 8-bit indexed image, with a table of only 16 entries; Gray8's table
        // is a grey ramp, while the others spread their colours apart, e.g. entry 1 is (37, 131,
        // 242).
        const int n = depth == Depth::Bits4 ? 16 : 256;
        QImage img(width, height, QImage::Format_Indexed8);
        QVector<QRgb> table;
        for (int i = 0; i < n; ++i)
            table.push_back(depth == Depth::Gray8
                                ? qRgb(i, i, i)
                                : qRgb((i * 37) % 256, (i * 91 + 40) % 256, (255 - i * 13 % 256)));
        img.setColorTable(table);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, uint((x + y * width) % n));
        return img;
    }
    default: {
        QImage img(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                img.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x * y) % 256));
        return img;
    }
    }
}

QByteArray pathOf(const QTemporaryDir& dir, const QString& name) {
    return dir.filePath(name).toLocal8Bit();
}

HIGEAR loadRaster(const QTemporaryDir& dir, const QImage& raster, const QString& name) {
    const QString path = dir.filePath(name);
    // The file name's suffix picks the format Qt writes, which is a bitmap for the default name.
    EXPECT_TRUE(raster.save(path));
    // Starts at 0, so the handle returned is 0 unless the load writes one.
    HIGEAR image = 0;
    EXPECT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 0) << path.toStdString();
    return image;
}

HIGEAR loadFixture(const QTemporaryDir& dir, Depth depth, int width, int height) {
    // One file per depth, so fixtures of different depths in one folder don't overwrite each
    // other.
    return loadRaster(dir, makeRaster(depth, width, height),
                      QStringLiteral("fixture-%1.bmp").arg(nameOf(depth)));
}

QImage rasterOf(const QTemporaryDir& dir, HIGEAR image) {
    // The counter lasts for the whole process, so each call writes a new file and an image read
    // earlier is never overwritten by a later call.
    static int serial = 0;
    const QString path = dir.filePath(QStringLiteral("raster-%1.bmp").arg(++serial));
    EXPECT_EQ(IG_save_file(image, path.toLocal8Bit().constData(), IG_FORMAT_BMP), 0);
    return QImage(path);
}

bool runTool(const QString& program, const QStringList& arguments, QString* errors) {
    return qvtest::runTool(program, arguments, errors);
}

double rmse(const QString& a, const QString& b) {
    QString report;
    const double value = qvtest::magickRmse(a, b, &report);
    EXPECT_GE(value, 0) << report.toStdString();
    // A negative value means the comparison failed; 1.0, the worst on the 0 to 1 scale, makes any
    // closeness check fail as well.
    return value < 0 ? 1.0 : value;
}

QByteArray outsideTool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    // Waits up to 120 seconds; a timeout, a crash or a nonzero exit all give an empty result.
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return {};
    return tool.readAllStandardOutput();
}

double blurredRmse(const QString& a, const QString& b) {
    // The colours are converted before the transparency goes: the other way round, ImageMagick
    // lays a CMYK picture's inks on a white of their own and every such picture comes out white.
    for (const QString& file : {a, b})
        EXPECT_TRUE(
            runTool(QStringLiteral("convert"),
                    {file, QStringLiteral("-colorspace"), QStringLiteral("sRGB"),
                     QStringLiteral("-background"), QStringLiteral("white"),
                     QStringLiteral("-alpha"), QStringLiteral("remove"), QStringLiteral("-blur"),
                     QStringLiteral("0x1"), file + QStringLiteral(".blurred.png")}));
    // Compares the blurred copies written beside each input.
    return rmse(a + QStringLiteral(".blurred.png"), b + QStringLiteral(".blurred.png"));
}

QString detailedJpeg(const QString& path, int width, int height) {
    QImage img(width, height, QImage::Format_RGB888);
    // A fixed seed, so the noise, and with it the file, is the same on every run.
    QRandomGenerator rng(7);
    for (int y = 0; y < height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = uchar((x * 255) / width);
            line[3 * x + 1] = uchar((y * 255) / height);
            // Blue alternates between 0 and 200 in cells 7 wide and 5 tall, plus noise below 40,
            // giving sharp edges that a lost row would break.
            line[3 * x + 2] = uchar(((x / 7 + y / 5) % 2) * 200 + rng.bounded(40));
        }
    }
    EXPECT_TRUE(img.save(path, "JPEG", 92));
    return path;
}

QString progressiveJpeg(const QString& jpeg, const QString& path, const QStringList& extra) {
    // Any extra arguments go before -outfile, and the input file goes last.
    EXPECT_TRUE(runTool(QStringLiteral("jpegtran"), QStringList{QStringLiteral("-progressive")}
                                                        << extra << QStringLiteral("-outfile")
                                                        << path << jpeg));
    return path;
}

QImage djpegPixels(const QString& jpeg, const QString& ppm, int denom) {
    EXPECT_TRUE(runTool(QStringLiteral("djpeg"),
                        {QStringLiteral("-scale"), QStringLiteral("1/%1").arg(denom),
                         QStringLiteral("-outfile"), ppm, jpeg}));
    // Brought to RGB32, the format drawnView's canvas has, so the two compare pixel for pixel.
    return QImage(ppm).convertToFormat(QImage::Format_RGB32);
}

HIGEAR loadInto(const QString& file, const AT_RECT& rect) {
    HIGEAR image = 0;
    EXPECT_EQ(IG_load_file(file.toLocal8Bit().constData(), &image), 0);
    EXPECT_EQ(IG_device_rect_set(image, &rect), 0);
    return image;
}

QImage drawnView(HIGEAR image, QSize size, QPoint at) {
    QImage canvas(size, QImage::Format_RGB32);
    // Magenta marks every pixel the kit leaves unpainted.
    canvas.fill(Qt::magenta);
    QPainter painter(&canvas);
    painter.translate(-at);
    // The clip is set after the translation, so it is in image coordinates: with at = (100, 50),
    // the image's point (100, 50) lands at the canvas's top left and nothing is drawn outside the
    // view.
    painter.setClipRect(QRect(at, size));
    EXPECT_EQ(IG_display_image(image, &painter), 0);
    return canvas;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Truncate drops any tail left by a longer earlier file.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    EXPECT_EQ(f.write(bytes), bytes.size());
}

AT_INT bitsOf(HIGEAR image) {
    AT_INT bits = 0;
    // Null width and height ask for the depth alone.
    EXPECT_EQ(IG_image_dimensions_get(image, nullptr, nullptr, &bits), 0);
    return bits;
}

QSize sizeOf(HIGEAR image) {
    AT_INT w = 0, h = 0;
    EXPECT_EQ(IG_image_dimensions_get(image, &w, &h, nullptr), 0);
    return QSize(w, h);
}

AT_INT firstErrorCode() {
    AT_INT code = 0;
    char text[256];
    // Reads entry 0 only and ignores the call's return, so the code stays 0 when the call sets
    // nothing.
    IG_error_get(0, text, sizeof text, &code);
    return code;
}

void KitTest::SetUp() {
    // Errors left by an earlier test would otherwise show up in this test's firstErrorCode.
    IG_error_clear();
    // Counted before the test makes any image, for TearDown to compare against.
    liveAtStart = qvgear_live_images();
    ASSERT_TRUE(dir.isValid());
}

void KitTest::TearDown() {
    // Every test releases every image it made, exactly once.
    EXPECT_EQ(qvgear_live_images(), liveAtStart);
}

} // namespace kittest
