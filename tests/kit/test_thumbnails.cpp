// Thumbnails of line art, text and black-and-white scans are averaged, not point-sampled: over a
// table of bilevel, 4-bit and 8-bit files, the kit's thumbnail (made as the store pipeline makes
// it) against ImageMagick's -thumbnail of the same size, both blurred by one pixel, differs by
// an RMSE of at most 0.06 (of the full range), as a photograph's does; and it keeps at most 8
// bits per pixel.
#include "kit_fixtures.h"

#include <QFile>
#include <QPainter>
#include <cmath>
#include <cstdio>

using namespace kittest;

namespace {

class Thumbnails : public KitTest {};

// Thin lines, circles and small text in black on white: what point sampling breaks up.
QImage drawing(int width, int height, bool withText) {
    QImage canvas(width, height, QImage::Format_RGB888);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.setPen(QPen(Qt::black, 1));
    for (int x = 0; x < width; x += 23)
        p.drawLine(x, 0, width - 1 - x / 2, height - 1);
    for (int r = 10; r < std::min(width, height) / 2; r += 17)
        p.drawEllipse(QPoint(width / 2, height / 2), r, r * 2 / 3);
    if (withText) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        p.setFont(font);
        for (int y = 14; y < height; y += 16)
            p.drawText(6, y,
                       QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789"));
    }
    return canvas;
}

// The drawing in colours of a palette: each line's colour from the table in turn.
QImage colouredDrawing(int width, int height, int colours) {
    QImage canvas(width, height, QImage::Format_RGB888);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    for (int i = 0, x = 0; x < width; x += 19, ++i) {
        p.setPen(QPen(QColor::fromHsv((i * 360 / (colours - 1)) % 360, 255, 160), 1));
        p.drawLine(x, 0, width / 3 + x / 2, height - 1);
        p.drawRect(x / 2, x / 3 % height, 30, 20);
    }
    return canvas;
}

// Quantizes to an exact palette through ImageMagick and writes the file.
QString writePalette(const QString& path, const QImage& rgb, int colours, const char* format,
                     const char* compression = nullptr) {
    const QString source = path + QStringLiteral(".source.png");
    rgb.save(source);
    QStringList args{source, QStringLiteral("+dither"), QStringLiteral("-colors"),
                     QString::number(colours)};
    if (colours == 2)
        args << QStringLiteral("-monochrome");
    if (compression)
        args << QStringLiteral("-compress") << QString::fromLatin1(compression);
    args << QString::fromLatin1(format) + QLatin1Char(':') + path;
    EXPECT_TRUE(runTool(QStringLiteral("convert"), args)) << path.toStdString();
    return path;
}

// The kit's thumbnail as the store pipeline makes it: the 128 box with the aspect ratio kept,
// colours reduced when the source has more than 8 bits, written as a Windows bitmap.
QSize thumbnailOf(const QString& source, const QString& target, AT_INT* bits) {
    HIGEAR image = 0;
    EXPECT_EQ(IG_load_file(source.toLocal8Bit().constData(), &image), 0) << source.toStdString();
    AT_INT w = 0, h = 0, sourceBits = 0;
    IG_image_dimensions_get(image, &w, &h, &sourceBits);
    const QSize size = w > h ? QSize(128, int(std::nearbyint(double(h) / w * 128)))
                             : QSize(int(std::nearbyint(double(w) / h * 128)), 128);
    HIGEAR thumb = 0;
    EXPECT_EQ(IG_IP_thumbnail_create(image, &thumb, size.width(), size.height(), 0), 0);
    if (sourceBits > 8)
        EXPECT_EQ(IG_IP_color_reduce_median_cut(thumb, 0, 256), 0);
    IG_image_dimensions_get(thumb, nullptr, nullptr, bits);
    EXPECT_EQ(IG_save_file(thumb, target.toLocal8Bit().constData(), IG_FORMAT_BMP), 0);
    IG_image_delete(thumb);
    IG_image_delete(image);
    return size;
}

} // namespace

TEST_F(Thumbnails, LineArtTextAndScansAreAveragedLikeImageMagicksThumbnail) {
    const struct {
        const char* name;
        const char* what;
        std::function<QString(const QString&)> write;
    } cases[] = {
        {"lines.pbm", "bilevel line art (PBM)",
         [](const QString& p) { return writePalette(p, drawing(900, 640, false), 2, "PBM"); }},
        {"scan.tif", "bilevel text page (TIFF G4)",
         [](const QString& p) {
             return writePalette(p, drawing(1200, 1600, true), 2, "TIFF", "Group4");
         }},
        {"text.xbm", "bilevel text (XBM)",
         [](const QString& p) { return writePalette(p, drawing(700, 300, true), 2, "XBM"); }},
        {"diagram.gif", "4-bit line art (GIF, 16 colours)",
         [](const QString& p) {
             return writePalette(p, colouredDrawing(800, 600, 16), 16, "GIF");
         }},
        {"chart.bmp", "4-bit line art (BMP, 16 colours)",
         [](const QString& p) {
             return writePalette(p, colouredDrawing(640, 900, 16), 16, "BMP3");
         }},
        {"page.png", "8-bit grey text (PNG)",
         [](const QString& p) {
             const QString path = p;
             drawing(1000, 700, true).convertToFormat(QImage::Format_Grayscale8).save(path);
             return path;
         }},
        {"plan.gif", "8-bit palette line art (GIF, 256 colours)",
         [](const QString& p) {
             return writePalette(p, colouredDrawing(1024, 768, 256), 256, "GIF");
         }},
    };
    std::printf("%-44s %8s %6s\n", "fixture", "RMSE", "bits");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = c.write(dir.filePath(c.name));
        const QString ours = dir.filePath(QStringLiteral("%1.kit.bmp").arg(c.name));
        AT_INT bits = 0;
        const QSize size = thumbnailOf(source, ours, &bits);
        const QString theirs = dir.filePath(QStringLiteral("%1.im.png").arg(c.name));
        ASSERT_TRUE(
            runTool(QStringLiteral("convert"),
                    {source, QStringLiteral("-thumbnail"),
                     QStringLiteral("%1x%2!").arg(size.width()).arg(size.height()), theirs}));
        const double rmse = blurredRmse(ours, theirs);
        std::printf("%-44s %8.4f %6d\n", c.what, rmse, bits);
        EXPECT_LE(rmse, 0.06);
        EXPECT_LE(bits, 8);
        EXPECT_EQ(QImage(ours).size(), size);
    }
}
