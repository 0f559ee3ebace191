// Files that are odd but readable: CMYK TIFFs with an alpha channel, bitmaps whose header claims
// more bytes than the file has, resolutions too large for the kit's records. What the kit makes
// of them is judged by ImageMagick, which nobody here wrote.
#include "kit_fixtures.h"

#include <QFile>
#include <QPainter>
#include <cstdio>
#include <functional>

using namespace kittest;

namespace {

class OddFiles : public KitTest {};

// ImageMagick's rendering of a file on white at the given size. Its colours are converted
// before its transparency is removed: the other way round, ImageMagick itself lays the inks
// on a white of its own colour space and every picture comes out white.
QString imageMagicksRendering(const QString& source, QSize size, const QString& target) {
    EXPECT_TRUE(
        runTool(QStringLiteral("convert"),
                {source, QStringLiteral("-colorspace"), QStringLiteral("sRGB"),
                 QStringLiteral("-background"), QStringLiteral("white"), QStringLiteral("-alpha"),
                 QStringLiteral("remove"), QStringLiteral("-resize"),
                 QStringLiteral("%1x%2!").arg(size.width()).arg(size.height()), target}));
    return target;
}

// A photograph's smooth colours and edges, drawn by Qt and written as PNG.
QString colourfulPicture(const QString& path, int width, int height) {
    QImage img(width, height, QImage::Format_RGB888);
    QPainter p(&img);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(230, 120, 30));
    sky.setColorAt(0.5, QColor(40, 160, 90));
    sky.setColorAt(1, QColor(20, 40, 160));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor(200, 30, 60));
    p.setPen(QPen(Qt::black, 3));
    p.drawEllipse(width / 5, height / 5, width / 2, height / 2);
    p.setBrush(QColor(250, 230, 40));
    p.drawRect(width / 2, height / 3, width / 3, height / 2);
    p.end();
    EXPECT_TRUE(img.save(path));
    return path;
}

// Thin black lines on white: what a decode that mistakes the inks turns black.
QString lineArt(const QString& path, int width, int height) {
    QImage img(width, height, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 2));
    for (int i = 0; i < 12; ++i)
        p.drawLine(0, i * height / 12, width - 1, height - 1 - i * height / 12);
    p.drawEllipse(width / 4, height / 4, width / 2, height / 2);
    p.end();
    EXPECT_TRUE(img.save(path));
    return path;
}

// The picture as a CMYK TIFF (ImageMagick), with an alpha channel taken from a gradient
// (opaque at the top to a third opaque at the bottom) or fully opaque, at 8 or 16 bits a sample.
QString cmykTiff(const QString& picture, const QString& path, bool gradientAlpha, int depth) {
    QStringList args{picture};
    if (gradientAlpha) {
        const QSize size = QImage(picture).size();
        args << QStringLiteral("(") << QStringLiteral("-size")
             << QStringLiteral("%1x%2").arg(size.width()).arg(size.height())
             << QStringLiteral("gradient:white-gray33") << QStringLiteral(")")
             << QStringLiteral("-alpha") << QStringLiteral("off") << QStringLiteral("-compose")
             << QStringLiteral("CopyOpacity") << QStringLiteral("-composite");
    } else {
        args << QStringLiteral("-alpha") << QStringLiteral("set");
    }
    args << QStringLiteral("-colorspace") << QStringLiteral("CMYK") << QStringLiteral("-depth")
         << QString::number(depth) << path;
    EXPECT_TRUE(runTool(QStringLiteral("convert"), args));
    return path;
}

// The same TIFF rewritten by tiffcp with LZW and strips of 16 rows, as other programs write it.
QString rewrittenByTiffcp(const QString& source, const QString& path) {
    EXPECT_TRUE(runTool(QStringLiteral("tiffcp"),
                        {QStringLiteral("-c"), QStringLiteral("lzw"), QStringLiteral("-r"),
                         QStringLiteral("16"), source, path}));
    return path;
}

} // namespace

// A CMYK TIFF with an alpha channel is converted from its inks before its transparency is put on
// white: its thumbnail (made as the store pipeline makes it), its printed image and its
// converted save look as ImageMagick shows the same file, as the file without alpha does.
TEST_F(OddFiles, CmykTiffsWithAlphaKeepTheirColours) {
    const QString photo = colourfulPicture(dir.filePath("photo.png"), 480, 320);
    const QString lines = lineArt(dir.filePath("lines.png"), 400, 300);
    const struct {
        const char* what;
        std::function<QString()> make;
    } cases[] = {
        {"photograph, gradient alpha, 16 bits",
         [&] { return cmykTiff(photo, dir.filePath("photo16.tif"), true, 16); }},
        {"photograph, gradient alpha, 8 bits, LZW strips (tiffcp)",
         [&] {
             return rewrittenByTiffcp(cmykTiff(photo, dir.filePath("photo8.tif"), true, 8),
                                      dir.filePath("photo8lzw.tif"));
         }},
        {"line art, opaque alpha, 8 bits",
         [&] { return cmykTiff(lines, dir.filePath("lines8.tif"), false, 8); }},
        {"line art, opaque alpha, 16 bits",
         [&] { return cmykTiff(lines, dir.filePath("lines16.tif"), false, 16); }},
    };
    std::printf("%-58s %9s %9s %9s\n", "fixture", "thumbnail", "print", "save");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = c.make();
        HIGEAR image = 0;
        ASSERT_EQ(IG_load_file(source.toLocal8Bit().constData(), &image), 0);
        const QSize size = sizeOf(image);

        // The thumbnail as the store pipeline makes it: 128 on the long side, 256 colours.
        const QSize thumbSize = size.scaled(128, 128, Qt::KeepAspectRatio);
        HIGEAR thumb = 0;
        ASSERT_EQ(IG_IP_thumbnail_create(image, &thumb, thumbSize.width(), thumbSize.height(), 0),
                  0);
        ASSERT_EQ(IG_IP_color_reduce_median_cut(thumb, 0, 256), 0);
        const QString thumbFile = source + QStringLiteral(".thumb.bmp");
        ASSERT_EQ(IG_save_file(thumb, thumbFile.toLocal8Bit().constData(), IG_FORMAT_BMP), 0);
        IG_image_delete(thumb);

        // Printed at half size onto a page.
        const QSize printSize = size / 2;
        QImage page(printSize, QImage::Format_RGB32);
        page.fill(Qt::white);
        const AT_RECT rect{0, 0, printSize.width(), printSize.height()};
        ASSERT_EQ(IG_device_rect_set(image, &rect), 0);
        {
            QPainter painter(&page);
            ASSERT_EQ(IG_print_image(image, &painter, 0), 0);
        }
        const QString printFile = source + QStringLiteral(".print.png");
        ASSERT_TRUE(page.save(printFile));

        // Saved in another format.
        const QString saveFile = source + QStringLiteral(".save.png");
        ASSERT_EQ(IG_save_file(image, saveFile.toLocal8Bit().constData(), IG_FORMAT_PNG), 0);
        IG_image_delete(image);

        const double thumbRmse = blurredRmse(
            thumbFile, imageMagicksRendering(source, thumbSize, source + ".im-thumb.png"));
        const double printRmse = blurredRmse(
            printFile, imageMagicksRendering(source, printSize, source + ".im-print.png"));
        const double saveRmse =
            blurredRmse(saveFile, imageMagicksRendering(source, size, source + ".im-save.png"));
        std::printf("%-58s %9.4f %9.4f %9.4f\n", c.what, thumbRmse, printRmse, saveRmse);
        EXPECT_LE(thumbRmse, 0.05);
        EXPECT_LE(printRmse, 0.05);
        EXPECT_LE(saveRmse, 0.05);
    }
}
