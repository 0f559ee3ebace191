// The common formats as the kit writes them: JPEG, PNG, TIFF and bitmaps through their own codec
// libraries at every size the kit accepts (panoramas wider than the codec library's policy
// allows, pictures resized past it), judged by outside decoders; the formats only the codec
// library writes refuse such a picture in the kit's words instead of ending the process; a save
// takes no copy of the picture, and one that fails half-way leaves the file that was there.
#include "kit_fixtures.h"
#include "support/faultshim.h"
#include "support/peakmemory.h"

#include <Magick++.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <malloc.h>
#include <tiffio.h>

using namespace kittest;

namespace {

class SavedFiles : public KitTest {};

// The colour of a panorama's block: one every thousand columns, darker in the lower half, so
// that a JPEG keeps it within a few levels.
QRgb blockColour(int x, int y, int height) {
    const int block = x / 1000;
    const int shade = y < height / 2 ? 0 : 60;
    return qRgb((block * 53) % 200 + 40 - shade / 2, (block * 97 + 80) % 200 + 40 - shade / 2,
                (block * 31 + 150) % 200 + 40 - shade / 2);
}

QImage panoramaRaster(int width, int height) {
    QImage raster(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* line = raster.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb c = blockColour(x, y, height);
            line[3 * x] = uchar(qRed(c));
            line[3 * x + 1] = uchar(qGreen(c));
            line[3 * x + 2] = uchar(qBlue(c));
        }
    }
    raster.setDotsPerMeterX(11811); // 300 dots per inch
    raster.setDotsPerMeterY(11811);
    return raster;
}

// A panorama as a camera writes one: a JPEG, in colour or in grey.
QString panoramaJpeg(const QTemporaryDir& dir, int width, int height, bool grey = false) {
    const QString path = dir.filePath(
        QStringLiteral("panorama-%1x%2%3.jpg").arg(width).arg(height).arg(grey ? "-grey" : ""));
    const QImage raster = panoramaRaster(width, height);
    EXPECT_TRUE(
        (grey ? raster.convertToFormat(QImage::Format_Grayscale8) : raster).save(path, "JPEG", 95));
    return path;
}

// A picture as an outside decoder gives it: djpeg for JPEG, libtiff for TIFF, Qt's readers for
// PNG and bitmaps (the codec library's policy keeps its own tools from reading a panorama).
QImage decodedOutside(const QString& path) {
    const QByteArray head = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
    }();
    if (head.startsWith("\xff\xd8")) {
        // djpeg writes "P6" (colour) or "P5" (grey), the size and 255 on lines of their own,
        // then the samples.
        const QByteArray pnm = outsideTool(QStringLiteral("djpeg"), {"-pnm", path});
        const QList<QByteArray> lines = pnm.left(64).split('\n');
        if (lines.size() < 4 || (lines[0] != "P6" && lines[0] != "P5") || lines[2] != "255")
            return {};
        const QList<QByteArray> size = lines[1].split(' ');
        const bool grey = lines[0] == "P5";
        QImage decoded(size.value(0).toInt(), size.value(1).toInt(),
                       grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        const qsizetype start = lines[0].size() + lines[1].size() + lines[2].size() + 3;
        const qsizetype row = qsizetype(decoded.width()) * (grey ? 1 : 3);
        if (decoded.isNull() || pnm.size() != start + row * decoded.height())
            return {};
        for (int y = 0; y < decoded.height(); ++y)
            std::memcpy(decoded.scanLine(y), pnm.constData() + start + row * y, size_t(row));
        return decoded.convertToFormat(QImage::Format_RGB888);
    }
    if (head.startsWith("II") || head.startsWith("MM")) {
        TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
        if (!tiff)
            return {};
        uint32_t w = 0, h = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
        QImage rgba(int(w), int(h), QImage::Format_RGBA8888);
        const bool read =
            TIFFReadRGBAImageOriented(tiff, w, h, reinterpret_cast<uint32_t*>(rgba.bits()),
                                      ORIENTATION_TOPLEFT, 0) == 1;
        TIFFClose(tiff);
        return read ? rgba.convertToFormat(QImage::Format_RGB888) : QImage();
    }
    QImageReader reader(path);
    return reader.read().convertToFormat(QImage::Format_RGB888);
}

// Whether the decoded panorama has the reference's colour in the middle of each block, within
// the tolerance, in both halves.
void expectBlocks(const QImage& decoded, const QImage& reference, int tolerance,
                  const QString& what) {
    SCOPED_TRACE(what.toStdString());
    const int h = decoded.height();
    for (int x = 500; x < decoded.width(); x += 1000)
        for (int y : {h / 4, h * 3 / 4}) {
            const QRgb want = reference.pixel(x, y), got = decoded.pixel(x, y);
            ASSERT_NEAR(qRed(got), qRed(want), tolerance) << x << "," << y;
            ASSERT_NEAR(qGreen(got), qGreen(want), tolerance) << x << "," << y;
            ASSERT_NEAR(qBlue(got), qBlue(want), tolerance) << x << "," << y;
        }
}

struct CommonFormat {
    int saveFormat;
    const char* extension;
    const char* scheme; // as tiffinfo names it; empty for the other formats
    int tolerance;      // 0 for the lossless ones
};

const CommonFormat commonFormats[] = {
    {21, "jpg", "", 8},        {33, "png", "", 0},
    {40, "tif", "None", 0},    {65576, "tif", "PackBits", 0},
    {524328, "tif", "LZW", 0}, {393256, "tif", "JPEG", 8},
    {2, "bmp", "", 0},
};

QString errorText() {
    char text[300] = {};
    AT_INT code = 0;
    IG_error_get(0, text, sizeof text, &code);
    return QString::fromLocal8Bit(text);
}

} // namespace

// A panorama past the codec library's side (17000 pixels wide, in colour and in grey) and one
// as wide as a JPEG can be are added as a camera's pictures are: counted, described, loaded
// with a thumbnail, and saved in every common format, each file as wide as the picture with its
// colours in place.
TEST_F(SavedFiles, PanoramasAreReadAndSavedInEveryCommonFormat) {
    const struct {
        QSize size;
        bool grey;
    } panoramas[] = {{{17000, 600}, false}, {{17000, 600}, true}, {{65500, 160}, false}};
    for (const auto& [size, grey] : panoramas) {
        SCOPED_TRACE(QStringLiteral("%1 x %2%3")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(grey ? " grey" : "")
                         .toStdString());
        const QByteArray source =
            panoramaJpeg(dir, size.width(), size.height(), grey).toLocal8Bit();
        AT_INT pages = 0;
        ASSERT_EQ(IG_page_count_get(source.constData(), &pages), 0) << errorText().toStdString();
        EXPECT_EQ(pages, 1);
        AT_MODE type = 0, compression = 0;
        AT_INFO_RECORD record{};
        ASSERT_EQ(IG_info_get(source.constData(), &type, &compression, &record), 0);
        EXPECT_EQ(record.width, size.width());
        EXPECT_EQ(record.height, size.height());
        HIGEAR image = 0;
        ASSERT_EQ(IG_load_file(source.constData(), &image), 0) << errorText().toStdString();
        EXPECT_EQ(sizeOf(image), size);
        HIGEAR thumbnail = 0;
        ASSERT_EQ(IG_IP_thumbnail_create(image, &thumbnail, 128, 4, 0), 0);
        IG_image_delete(thumbnail);
        // The lossless formats hold the picture as djpeg decodes the panorama, every pixel.
        const QImage reference = decodedOutside(QString::fromLocal8Bit(source));
        ASSERT_EQ(reference.size(), size);
        for (const CommonFormat& format : commonFormats) {
            SCOPED_TRACE(format.saveFormat);
            const QString path = dir.filePath(
                QStringLiteral("saved-%1.%2").arg(format.saveFormat).arg(format.extension));
            ASSERT_EQ(IG_save_file(image, path.toLocal8Bit().constData(), format.saveFormat), 0)
                << errorText().toStdString();
            if (*format.scheme) {
                const QByteArray info = outsideTool(QStringLiteral("tiffinfo"), {path});
                EXPECT_TRUE(info.contains(QStringLiteral("Image Width: %1 Image Length: %2")
                                              .arg(size.width())
                                              .arg(size.height())
                                              .toLatin1()))
                    << info.left(400).constData();
                EXPECT_TRUE(info.contains(QByteArray("Compression Scheme: ") + format.scheme))
                    << info.left(400).constData();
            }
            const QImage decoded = decodedOutside(path);
            ASSERT_EQ(decoded.size(), size);
            if (format.tolerance == 0)
                EXPECT_TRUE(decoded == reference) << "the pixels differ";
            else
                expectBlocks(decoded, reference, format.tolerance, path);
            QFile::remove(path);
        }
        IG_image_delete(image);
    }
}

// A picture turned or resized past the codec library's side is saved like any other.
TEST_F(SavedFiles, PicturesTurnedOrResizedPastTheLibrarysSideAreSaved) {
    const QByteArray source = panoramaJpeg(dir, 17000, 300).toLocal8Bit();
    HIGEAR turned = 0;
    ASSERT_EQ(IG_load_file(source.constData(), &turned), 0);
    ASSERT_EQ(IG_IP_rotate_multiple_90(turned, 1), 0);
    const QString tall = dir.filePath("turned.png");
    ASSERT_EQ(IG_save_file(turned, tall.toLocal8Bit().constData(), 33), 0)
        << errorText().toStdString();
    EXPECT_EQ(QImageReader(tall).size(), QSize(300, 17000));
    IG_image_delete(turned);

    const HIGEAR small = loadRaster(dir, panoramaRaster(1700, 60), "small.bmp");
    ASSERT_EQ(IG_IP_resize(small, 17000, 600, 0), 0);
    for (const CommonFormat& format : commonFormats) {
        const QString path = dir.filePath(QStringLiteral("resized.%1").arg(format.extension));
        ASSERT_EQ(IG_save_file(small, path.toLocal8Bit().constData(), format.saveFormat), 0)
            << format.saveFormat << ": " << errorText().toStdString();
        EXPECT_EQ(decodedOutside(path).size(), QSize(17000, 600)) << format.saveFormat;
    }
    IG_image_delete(small);
}

// The formats that only the codec library writes refuse a picture past its limits with the
// kit's own error, leaving no file, where the library itself would end the process; within the
// limits they write as ever. Reducing such a picture's colours, which the library does too,
// takes its palette from a sample the library can hold.
TEST_F(SavedFiles, FormatsOnlyTheCodecLibraryWritesRefuseWhatPassesItsLimits) {
    const HIGEAR wide = loadRaster(dir, panoramaRaster(17000, 40), "wide.bmp");
    ASSERT_NE(wide, 0u);
    const struct {
        int saveFormat;
        const char* extension;
    } onlyTheLibrary[] = {{8, "dcx"},  {31, "pcx"}, {36, "psd"}, {37, "ras"},
                          {38, "sgi"}, {39, "tga"}, {47, "xwd"}, {30, "pct"}};
    for (const auto& format : onlyTheLibrary) {
        IG_error_clear();
        const QString path = dir.filePath(QStringLiteral("wide.%1").arg(format.extension));
        EXPECT_EQ(IG_save_file(wide, path.toLocal8Bit().constData(), format.saveFormat), 1);
        EXPECT_EQ(firstErrorCode(), IGE_FORMAT_NOT_WRITABLE) << format.extension;
        EXPECT_TRUE(errorText().contains(QStringLiteral("too large for this format")))
            << errorText().toStdString();
        EXPECT_FALSE(QFile::exists(path)) << format.extension;
    }
    // Sixteen colours of the picture's own, each pixel the nearest of them.
    ASSERT_EQ(IG_IP_color_reduce_octree(wide, 0, 16, 0, 0), 0) << errorText().toStdString();
    EXPECT_EQ(bitsOf(wide), 4);
    const QString gif = dir.filePath("wide.gif");
    EXPECT_EQ(IG_save_file(wide, gif.toLocal8Bit().constData(), 14), 1);
    EXPECT_EQ(firstErrorCode(), IGE_FORMAT_NOT_WRITABLE);
    IG_error_clear();
    const QString bmp = dir.filePath("wide16.bmp");
    ASSERT_EQ(IG_save_file(wide, bmp.toLocal8Bit().constData(), 2), 0);
    const QImage reduced = QImage(bmp);
    ASSERT_EQ(reduced.size(), QSize(17000, 40));
    EXPECT_LE(reduced.colorCount(), 16);
    // The picture's 34 colours become 16 of their own: each pixel keeps a colour near its own.
    const QImage reducedRgb = reduced.convertToFormat(QImage::Format_RGB888);
    double error = 0;
    int samples = 0;
    for (int x = 0; x < 17000; x += 97)
        for (int y = 0; y < 40; y += 7, ++samples) {
            const QRgb want = blockColour(x, y, 40), got = reducedRgb.pixel(x, y);
            error += std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) +
                     std::abs(qBlue(got) - qBlue(want));
        }
    EXPECT_LT(error / samples / 3, 20);
    IG_image_delete(wide);

    const HIGEAR within = loadRaster(dir, panoramaRaster(1600, 40), "within.bmp");
    for (const auto& format : onlyTheLibrary) {
        const QString path = dir.filePath(QStringLiteral("within.%1").arg(format.extension));
        EXPECT_EQ(IG_save_file(within, path.toLocal8Bit().constData(), format.saveFormat), 0)
            << format.extension << ": " << errorText().toStdString();
    }
    IG_image_delete(within);
}

namespace {

// Lowers one of the codec library's limits for the scope of the object, as a stricter policy
// would set it.
class LoweredLimit {
public:
    LoweredLimit(MagickCore::ResourceType kind, MagickCore::MagickSizeType value)
        : kind_(kind), before_(MagickCore::GetMagickResourceLimit(kind)) {
        MagickCore::SetMagickResourceLimit(kind_, value);
    }
    ~LoweredLimit() { MagickCore::SetMagickResourceLimit(kind_, before_); }

private:
    MagickCore::ResourceType kind_;
    MagickCore::MagickSizeType before_;
};

} // namespace

// The codec library's limits are the ones it reports when it is called, whatever policy set
// them: a side, an area or a memory lowered below a picture refuses it, and raised again lets it
// through.
TEST_F(SavedFiles, TheCodecLibrarysLimitsAreTheOnesItReportsWhenCalled) {
    const HIGEAR image = loadRaster(dir, panoramaRaster(1200, 30), "limits.bmp");
    const QString pcxWithin = dir.filePath("before.pcx");
    ASSERT_EQ(IG_save_file(image, pcxWithin.toLocal8Bit().constData(), 31), 0);
    const struct {
        MagickCore::ResourceType kind;
        MagickCore::MagickSizeType value;
    } limits[] = {
        {MagickCore::WidthResource, 1000},
        {MagickCore::AreaResource, 30000},
        // A picture that the memory, a map and the disk together cannot hold.
        {MagickCore::MemoryResource, 100000},
    };
    for (const auto& limit : limits) {
        SCOPED_TRACE(int(limit.kind));
        {
            const LoweredLimit lowered(limit.kind, limit.value);
            const LoweredLimit noMap(MagickCore::MapResource, 0);
            const LoweredLimit noDisk(MagickCore::DiskResource, 0);
            IG_error_clear();
            const QString path = dir.filePath("refused.pcx");
            EXPECT_EQ(IG_save_file(image, path.toLocal8Bit().constData(), 31), 1);
            EXPECT_EQ(firstErrorCode(), IGE_FORMAT_NOT_WRITABLE);
            EXPECT_FALSE(QFile::exists(path));
            // Reading it is refused in the same words; a bitmap is read by Qt's reader.
            IG_error_clear();
            HIGEAR back = 0;
            EXPECT_EQ(IG_load_file(pcxWithin.toLocal8Bit().constData(), &back), 1);
            EXPECT_TRUE(errorText().contains(QStringLiteral("too large for this format")))
                << errorText().toStdString();
            IG_error_clear();
            ASSERT_EQ(IG_load_file(pathOf(dir, "limits.bmp").constData(), &back), 0);
            EXPECT_EQ(sizeOf(back), QSize(1200, 30));
            // Colours are reduced from a sample the library holds.
            ASSERT_EQ(IG_IP_color_reduce_octree(back, 0, 16, 0, 0), 0) << errorText().toStdString();
            EXPECT_EQ(bitsOf(back), 4);
            IG_image_delete(back);
        }
        EXPECT_EQ(IG_save_file(image, pathOf(dir, "again.pcx").constData(), 31), 0);
    }
    IG_image_delete(image);
}

// A save writes the picture a row at a time from the raster the kit holds: it takes no copy of
// it, at the codec library's 16 bits a channel or at any other depth.
TEST_F(SavedFiles, SavingTakesNoCopyOfThePicture) {
    const HIGEAR image = loadRaster(dir, panoramaRaster(4000, 3000), "large.bmp");
    // Large blocks go straight back to the system when freed, so that the peak shows what the
    // save holds rather than what the allocator keeps.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    const double raster = 4000.0 * 3000 * 3 / 1048576;
    for (const CommonFormat& format : commonFormats) {
        const QString path = dir.filePath(QStringLiteral("large.%1").arg(format.extension));
        qvtest::resetPeakMemory();
        const double before = qvtest::residentMemoryMb();
        ASSERT_EQ(IG_save_file(image, path.toLocal8Bit().constData(), format.saveFormat), 0);
        EXPECT_LT(qvtest::peakMemoryMb() - before, raster / 4) << format.saveFormat;
        QFile::remove(path);
    }
    IG_image_delete(image);
}

// A write that fails at any call of the save (no room left on the disk) fails the save with the
// kit's write error, and leaves the file that was there untouched and nothing beside it.
TEST_F(SavedFiles, ASaveThatFailsAtAnyWriteLeavesTheOldFile) {
    const HIGEAR image = loadRaster(dir, panoramaRaster(900, 700), "source.bmp");
    const HIGEAR grey = loadFixture(dir, Depth::Gray8, 300, 200);
    const QString folder = dir.filePath("target");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray root = folder.toLocal8Bit();
    const char* roots[] = {root.constData(), nullptr};
    const struct {
        int saveFormat;
        HIGEAR image;
    } saves[] = {{21, image},    {33, image}, {524328, image},
                 {393256, grey}, {2, image},  {458754, grey}};
    for (const auto& save : saves) {
        SCOPED_TRACE(save.saveFormat);
        const QString target = folder + QStringLiteral("/picture.out");
        QFile::remove(target);
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the old picture");
        }
        qv_fault_arm(roots, 0, QV_FAULT_COUNT);
        ASSERT_EQ(IG_save_file(save.image, target.toLocal8Bit().constData(), save.saveFormat), 0);
        const long calls = qv_fault_calls();
        qv_fault_disarm();
        ASSERT_GT(calls, 1);
        const QByteArray saved = [&] {
            QFile f(target);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        int failed = 0;
        for (long n = 1; n <= calls; ++n) {
            {
                QFile old(target);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
                old.write("the old picture");
            }
            IG_error_clear();
            qv_fault_arm(roots, n, QV_FAULT_NO_SPACE);
            const AT_ERRCOUNT errors =
                IG_save_file(save.image, target.toLocal8Bit().constData(), save.saveFormat);
            const std::string struck = qv_fault_struck_call();
            qv_fault_disarm();
            QFile result(target);
            ASSERT_TRUE(result.open(QIODevice::ReadOnly));
            // A save that reports success wrote the whole new file (Qt finds another way past
            // a failed link or sync); one that fails left the old one.
            if (errors == 0) {
                EXPECT_EQ(result.readAll(), saved) << "call " << n << ": " << struck;
            } else {
                ++failed;
                EXPECT_EQ(firstErrorCode(), IGE_FILE_CANT_BE_WRITTEN)
                    << "call " << n << ": " << struck << ": " << errorText().toStdString();
                EXPECT_EQ(result.readAll(), QByteArray("the old picture"))
                    << "call " << n << ": " << struck;
            }
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"picture.out"})
                << "call " << n << ": " << struck;
        }
        // The encoder's own writes are among the calls that fail it.
        EXPECT_GT(failed, 1);
    }
    IG_image_delete(image);
    IG_image_delete(grey);
}

// What the written files hold, as exiftool reads them: the depth and palette of the raster, the
// compression asked for, colour at full resolution in a JPEG, and the resolution of the raster.
TEST_F(SavedFiles, WrittenFilesHoldWhatExiftoolReads) {
    const struct {
        int saveFormat;
        Depth depth;
        const char* extension;
        QStringList tags; // "tag=value", as exiftool -s3 prints the value
    } cases[] = {
        {21,
         Depth::Bits24,
         "jpg",
         {"ColorComponents=3", "YCbCrSubSampling=YCbCr4:4:4 (1 1)", "XResolution=300",
          "ResolutionUnit=inches"}},
        {21, Depth::Gray8, "jpg", {"ColorComponents=1", "XResolution=300"}},
        {33,
         Depth::Bits24,
         "png",
         {"BitDepth=8", "ColorType=RGB", "PixelsPerUnitX=11811", "PixelUnits=meters"}},
        {33, Depth::Bits8, "png", {"BitDepth=8", "ColorType=Palette"}},
        {33, Depth::Bits4, "png", {"BitDepth=4", "ColorType=Palette"}},
        {33, Depth::Bits1, "png", {"BitDepth=1", "ColorType=Palette"}},
        {40,
         Depth::Bits24,
         "tif",
         {"BitsPerSample=8 8 8", "PhotometricInterpretation=RGB", "Compression=Uncompressed",
          "XResolution=300", "ResolutionUnit=inches"}},
        {524328,
         Depth::Bits8,
         "tif",
         {"BitsPerSample=8", "PhotometricInterpretation=RGB Palette", "Compression=LZW"}},
        {65576,
         Depth::Bits4,
         "tif",
         {"BitsPerSample=4", "PhotometricInterpretation=RGB Palette", "Compression=PackBits"}},
        {65576,
         Depth::Bits1,
         "tif",
         {"BitsPerSample=1", "PhotometricInterpretation=BlackIsZero", "Compression=PackBits"}},
        {393256,
         Depth::Gray8,
         "tif",
         {"BitsPerSample=8", "PhotometricInterpretation=BlackIsZero", "Compression=JPEG"}},
        {393256,
         Depth::Bits24,
         "tif",
         {"BitsPerSample=8 8 8", "PhotometricInterpretation=RGB", "Compression=JPEG"}},
        {262184, Depth::Bits1, "tif", {"BitsPerSample=1", "Compression=T6/Group 4 Fax"}},
        {196648, Depth::Bits1, "tif", {"BitsPerSample=1", "Compression=T4/Group 3 Fax"}},
        {2, Depth::Bits24, "bmp", {"BitDepth=24", "Compression=None", "PixelsPerMeterX=11811"}},
        {2, Depth::Bits4, "bmp", {"BitDepth=4", "NumColors=16"}},
        {458754, Depth::Bits8, "bmp", {"BitDepth=8", "Compression=8-Bit RLE", "NumColors=256"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.saveFormat).arg(nameOf(c.depth)).toStdString());
        QImage raster = makeRaster(c.depth, 90, 60);
        raster.setDotsPerMeterX(11811); // 300 dots per inch
        raster.setDotsPerMeterY(11811);
        const HIGEAR image = loadRaster(dir, raster, QStringLiteral("source.bmp"));
        const QString path = dir.filePath(QStringLiteral("written.%1").arg(c.extension));
        ASSERT_EQ(IG_save_file(image, path.toLocal8Bit().constData(), c.saveFormat), 0)
            << errorText().toStdString();
        IG_image_delete(image);
        for (const QString& tag : c.tags) {
            const QString name = tag.section(QLatin1Char('='), 0, 0);
            const QByteArray value =
                outsideTool(QStringLiteral("exiftool"), {"-s3", "-" + name, path}).trimmed();
            EXPECT_EQ(QString::fromUtf8(value), tag.section(QLatin1Char('='), 1))
                << name.toStdString();
        }
        QFile::remove(path);
    }
}
