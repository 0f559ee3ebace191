// Files that are odd but readable: CMYK TIFFs with an alpha channel, bitmaps whose header claims
// more bytes than the file has, resolutions too large for the kit's records. What the kit makes
// of them is judged by ImageMagick, which nobody here wrote.
#include "kit_fixtures.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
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

namespace {

// The file's bytes with the 32-bit little-endian value at the offset replaced.
QByteArray patched(QByteArray bytes, int offset, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the kit makes of a file: its depth, its pixels as a 24-bit picture, and its resolution
// in the loaded image's header and in the file information. Empty when it does not load.
struct Loaded {
    bool ok = false;
    AT_INT bits = 0;
    QImage pixels;
    int32_t headerX = 0, headerY = 0;
    int32_t infoX = 0, infoY = 0;
};

Loaded loadAndDescribe(const QTemporaryDir& dir, const QString& path) {
    Loaded out;
    HIGEAR image = 0;
    if (IG_load_file(path.toLocal8Bit().constData(), &image) != 0)
        return out;
    out.ok = true;
    out.bits = bitsOf(image);
    out.pixels = rasterOf(dir, image).convertToFormat(QImage::Format_RGB32);
    const AT_INFO_RECORD* header = nullptr;
    EXPECT_EQ(IG_image_DIB_pntr_get(image, &header), 0);
    if (header) {
        out.headerX = header->xPelsPerMeter;
        out.headerY = header->yPelsPerMeter;
    }
    IG_image_delete(image);
    AT_INFO_RECORD info{};
    EXPECT_EQ(IG_info_get(path.toLocal8Bit().constData(), nullptr, nullptr, &info), 0);
    out.infoX = info.xPelsPerMeter;
    out.infoY = info.yPelsPerMeter;
    return out;
}

} // namespace

// A bitmap whose header claims more bytes than the file holds (by one, by a hundred, or by four
// with two bytes added) has all its pixels: it loads at its depth with the pixels of the same
// bitmap with an honest header, so an embedded add keeps them.
TEST_F(OddFiles, BitmapsClaimingMoreBytesThanTheyHaveLoad) {
    const struct {
        const char* name;
        int extra;        // what the size field claims beyond the file's own length
        QByteArray added; // bytes put after the pixel data
    } variants[] = {
        {"one byte", 1, {}},
        {"a hundred bytes", 100, {}},
        {"four bytes, two added", 4, QByteArray(2, '\0')},
    };
    for (Depth depth : {Depth::Bits1, Depth::Bits4, Depth::Bits8, Depth::Gray8, Depth::Bits24}) {
        SCOPED_TRACE(nameOf(depth));
        const QString honest = dir.filePath(QStringLiteral("honest-%1.bmp").arg(nameOf(depth)));
        ASSERT_TRUE(makeRaster(depth, 61, 37).save(honest, "BMP"));
        const Loaded expected = loadAndDescribe(dir, honest);
        ASSERT_TRUE(expected.ok);
        ASSERT_EQ(expected.bits, bitsOf(depth));
        const QByteArray bytes = bytesOf(honest);
        for (const auto& v : variants) {
            SCOPED_TRACE(v.name);
            const QString path = writeBytes(
                dir.filePath(QStringLiteral("long-%1-%2.bmp").arg(nameOf(depth)).arg(v.extra)),
                patched(bytes, 2, quint32(bytes.size() + v.extra)) + v.added);
            const Loaded got = loadAndDescribe(dir, path);
            ASSERT_TRUE(got.ok) << firstErrorCode();
            EXPECT_EQ(got.bits, expected.bits);
            EXPECT_EQ(got.pixels, expected.pixels);
            EXPECT_EQ(got.headerX, expected.headerX);
            AT_INT pages = 0;
            EXPECT_EQ(IG_page_count_get(path.toLocal8Bit().constData(), &pages), 0);
            EXPECT_EQ(pages, 1);
        }
        // Rows missing at the end are no pixels to honour: the bitmap still fails.
        const QString cut =
            writeBytes(dir.filePath(QStringLiteral("cut-%1.bmp").arg(nameOf(depth))),
                       bytes.left(bytes.size() - 8));
        HIGEAR image = 0;
        IG_error_clear();
        EXPECT_EQ(IG_load_file(cut.toLocal8Bit().constData(), &image), 1);
        EXPECT_EQ(firstErrorCode(), IGE_CANT_DECODE);
    }
    IG_error_clear();
}

// A resolution too large for the kit's records (a bitmap's pixels per metre read as unsigned or
// signed, a TIFF's dots per inch) counts as none: the loaded image's header, the file information
// and the files saved from it have the resolution of the same picture without one, never a
// wrapped or negative value.
TEST_F(OddFiles, ResolutionsTooLargeForTheRecordsCountAsNone) {
    const QString plain = dir.filePath("plain.bmp");
    QImage picture = makeRaster(Depth::Bits24, 50, 30);
    picture.setDotsPerMeterX(0); // Qt leaves the resolution it has
    ASSERT_TRUE(picture.save(plain, "BMP"));
    const QByteArray bytes = patched(patched(bytesOf(plain), 38, 0), 42, 0);
    const QString none = writeBytes(dir.filePath("none.bmp"), bytes);
    const Loaded reference = loadAndDescribe(dir, none);
    ASSERT_TRUE(reference.ok);

    const QString tiff = dir.filePath("huge.tif");
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {none, tiff}));
    ASSERT_TRUE(runTool(QStringLiteral("tiffset"), {QStringLiteral("-s"), QStringLiteral("282"),
                                                    QStringLiteral("1e12"), tiff}));
    ASSERT_TRUE(runTool(QStringLiteral("tiffset"), {QStringLiteral("-s"), QStringLiteral("283"),
                                                    QStringLiteral("3e9"), tiff}));
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"bitmap, 4.0e9 and 2.4e9 pixels per metre",
         writeBytes(dir.filePath("unsigned.bmp"),
                    patched(patched(bytes, 38, 0xF0000000u), 42, 0x90000000u))},
        {"bitmap, the most negative pixels per metre",
         writeBytes(dir.filePath("negative.bmp"),
                    patched(patched(bytes, 38, 0x80000000u), 42, 0xFFFFFFFFu))},
        {"bitmap claiming more bytes, 4.3e9 pixels per metre",
         writeBytes(dir.filePath("long.bmp"),
                    patched(patched(patched(bytes, 38, 0xFFFFFFF0u), 42, 0xFFFFFFF0u), 2,
                            quint32(bytes.size() + 100)))},
        {"TIFF, 1e12 by 3e9 dots per inch", tiff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded got = loadAndDescribe(dir, c.path);
        ASSERT_TRUE(got.ok) << firstErrorCode();
        EXPECT_EQ(got.pixels, reference.pixels);
        EXPECT_EQ(got.headerX, reference.headerX);
        EXPECT_EQ(got.headerY, reference.headerY);
        EXPECT_EQ(got.infoX, 0);
        EXPECT_EQ(got.infoY, 0);
        // Saved files say what the header says, as ImageMagick reads them.
        HIGEAR image = 0;
        ASSERT_EQ(IG_load_file(c.path.toLocal8Bit().constData(), &image), 0);
        for (AT_MODE format : {IG_FORMAT_BMP, IG_FORMAT_PNG, IG_FORMAT_TIFF}) {
            const QString saved = c.path + QStringLiteral(".saved.%1").arg(format);
            ASSERT_EQ(IG_save_file(image, saved.toLocal8Bit().constData(), format), 0);
            QProcess identify;
            identify.start(QStringLiteral("identify"),
                           {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"),
                            QStringLiteral("-format"), QStringLiteral("%x %y"), saved});
            ASSERT_TRUE(identify.waitForFinished(60000));
            const QStringList dpi = QString::fromUtf8(identify.readAllStandardOutput()).split(' ');
            ASSERT_EQ(dpi.size(), 2);
            EXPECT_NEAR(dpi[0].toDouble(), reference.headerX * 0.0254, 1.0) << format;
            EXPECT_NEAR(dpi[1].toDouble(), reference.headerY * 0.0254, 1.0) << format;
        }
        IG_image_delete(image);
    }
}
