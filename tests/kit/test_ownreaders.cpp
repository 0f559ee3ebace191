// PNG and TIFF are read by the kit's own readers (libpng, libtiff) at every size the kit
// accepts, and give what the codec library's decode of the same page gave: the same depth,
// palette and pixels, byte for byte. Where the codec library was wrong (a min-is-white grey of 2
// or 4 bits shown inverted, the resolution of a picture with transparency), the file itself
// decides, as libtiff's and exiftool's own tools read it. A damaged or cut-off file fails with
// the kit's error, quietly and within bounded memory.
#include "kit_fixtures.h"
#include "support/peakmemory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryFile>
#include <QtEndian>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace kittest;

namespace {

class OwnReaders : public KitTest {
protected:
    void TearDown() override {
        qvgear_codec_library_reads_all(0);
        KitTest::TearDown();
    }
};

QString firstErrorText() {
    AT_INT code = 0;
    char text[512];
    IG_error_get(0, text, sizeof text, &code);
    return QString::fromUtf8(text);
}

// What the kit made of one page: its record and its raster, as the kit writes it to a PNG
// (palette, indexes and colours as they stand in the raster).
struct Reading {
    bool ok = false;
    AT_INT error = 0;
    QString failure;
    AT_INFO_RECORD record{};
    QImage raster;
    int codecReads = 0; // the codec library's reads the load made
};

Reading readPage(const QTemporaryDir& dir, const QString& path, int page, bool codecLibrary) {
    static int serial = 0;
    qvgear_codec_library_reads_all(codecLibrary ? 1 : 0);
    Reading out;
    HIGEAR image = 0;
    IG_error_clear();
    const int readsBefore = qvgear_codec_reads();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path.toStdString();
    const AT_ERRCOUNT failed = IG_load_FD(fd, 0, uint32_t(page), 1, &image);
    ::close(fd);
    out.codecReads = qvgear_codec_reads() - readsBefore;
    qvgear_codec_library_reads_all(0);
    if (failed) {
        out.error = firstErrorCode();
        out.failure = firstErrorText();
        return out;
    }
    const AT_INFO_RECORD* header = nullptr;
    EXPECT_EQ(IG_image_DIB_pntr_get(image, &header), 0);
    out.record = *header;
    const QString saved = dir.filePath(QStringLiteral("raster-%1.png").arg(++serial));
    EXPECT_EQ(IG_save_file(image, saved.toLocal8Bit().constData(), IG_FORMAT_PNG), 0);
    IG_image_delete(image);
    out.raster = QImage(saved);
    out.ok = !out.raster.isNull();
    return out;
}

// The first pixel where two rasters differ, or empty.
QString firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return QStringLiteral("size");
    const bool indexed = a.format() == QImage::Format_Indexed8 || a.format() == QImage::Format_Mono;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool same =
                indexed ? a.pixelIndex(x, y) == b.pixelIndex(x, y) : a.pixel(x, y) == b.pixel(x, y);
            if (!same)
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(b.pixel(x, y) & 0xffffff, 6, 16, QLatin1Char('0'));
        }
    return {};
}

bool tool(const QString& program, const QStringList& arguments) {
    QString errors;
    const bool ran = runTool(program, arguments, &errors);
    EXPECT_TRUE(ran) << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                     << errors.toStdString();
    return ran;
}

// The fixtures' pictures: a photograph, the same with a soft alpha (opaque at the top, clear at
// the bottom) and with a hole cut out (binary transparency), metadata stripped.
struct Pictures {
    QString photo, soft, cut;
};

Pictures pictures(const QTemporaryDir& dir, const QString& wallpaper, const QString& stem) {
    Pictures p{dir.filePath(stem + "-photo.png"), dir.filePath(stem + "-soft.png"),
               dir.filePath(stem + "-cut.png")};
    tool("convert", {wallpaper, "-strip", "-resize", "161x103!", "-density", "300", "-units",
                     "PixelsPerInch", "PNG24:" + p.photo});
    tool("convert", {p.photo, "(", "-size", "161x103", "gradient:white-black", ")", "-alpha", "off",
                     "-compose", "CopyOpacity", "-composite", "PNG32:" + p.soft});
    tool("convert", {p.photo, "(", "-size", "161x103", "xc:white", "-fill", "black", "-draw",
                     "circle 80,50 80,20", ")", "-alpha", "off", "-compose", "CopyOpacity",
                     "-composite", "PNG32:" + p.cut});
    return p;
}

// The TIFFs the variants start from, and one of five pages, each of another kind.
struct TiffSources {
    QString bilevel, rgb, rgba, rgb16, palette, pages;
};

TiffSources tiffSources(const QTemporaryDir& dir, const Pictures& p, const QString& stem) {
    TiffSources t;
    for (auto [file, name] : {std::pair{&t.bilevel, "bilevel"},
                              {&t.rgb, "rgb"},
                              {&t.rgba, "rgba"},
                              {&t.rgb16, "rgb16"},
                              {&t.palette, "palette"},
                              {&t.pages, "pages"}})
        *file = dir.filePath(stem + "-" + name + ".tif");
    tool("convert", {p.photo, "-monochrome", "-depth", "1", "-compress", "None", t.bilevel});
    tool("convert", {p.photo, "-compress", "None", t.rgb});
    tool("convert", {p.soft, "-compress", "None", t.rgba});
    tool("convert", {p.photo, "-depth", "16", "-compress", "Zip", t.rgb16});
    tool("convert", {p.photo, "-colors", "200", "-type", "Palette", t.palette});
    const QString ycbcr = t.pages + ".ycbcr.tif";
    tool("tiffcp", {"-c", "jpeg", "-r", "16", t.rgb, ycbcr});
    tool("tiffcp", {t.bilevel, t.palette, t.rgb16, ycbcr, t.rgba, t.pages});
    return t;
}

// What exiftool reads of each file's header, in the files' order.
QJsonArray exiftoolHeaders(const QStringList& paths) {
    return QJsonDocument::fromJson(
               outsideTool("exiftool",
                           QStringList{"-j", "-n", "-ColorType", "-BitDepth", "-Interlace",
                                       "-Transparency", "-BitsPerSample", "-Compression",
                                       "-PhotometricInterpretation", "-PlanarConfiguration",
                                       "-TileWidth", "-ExtraSamples", "-T4Options", "-Predictor",
                                       "-Orientation"} +
                               paths))
        .array();
}

struct Variant {
    QString name;
    std::function<QString(const QString& out)> make; // makes the file, returns its path
    QString header; // what exiftool reads of it: "Tag=value ..." (values 8,8,8; "*": any)
    int page = 1;
    bool transparent = false; // the file's picture has transparency
    bool ownRoad = true;      // read by the kit's own readers (else by the codec library)
};

// Every kind of PNG and TIFF the kit reads, made by ImageMagick and libtiff's tools from real
// photographs.
std::vector<Variant> variants(const QTemporaryDir& dir, const Pictures& p, const QString& stem) {
    // ImageMagick's convert, writing the format the prefix names (PNG8:, PNG48:, ...).
    auto magick = [&](const QString& source, const QStringList& arguments,
                      const QString& prefix = QString()) {
        return [=](const QString& out) {
            tool("convert", QStringList{source} + arguments + QStringList{prefix + out});
            return out;
        };
    };
    auto tiffcp = [&](const QString& source, const QStringList& arguments) {
        return [=](const QString& out) {
            tool("tiffcp", arguments + QStringList{source, out});
            return out;
        };
    };
    // A grey TIFF of so many bits whose photometric tag says min-is-white.
    auto minIsWhite = [&](int bits) {
        return [=, &dir](const QString& out) {
            const QString grey = dir.filePath(stem + QStringLiteral("-grey%1.tif").arg(bits));
            tool("convert",
                 {p.photo, "-colorspace", "gray", "-depth", QString::number(bits), grey});
            tool("tiffcp", {grey, out});
            tool("tiffset", {"-s", "262", "0", out});
            return out;
        };
    };
    // A palette PNG whose entries have opacities between clear and opaque, as Qt writes it.
    auto partialPalette = [&](const QString& out) {
        QImage picture(p.photo);
        QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        QVector<QRgb> table = indexed.colorTable();
        for (int i = 0; i < table.size(); ++i)
            table[i] = qRgba(qRed(table[i]), qGreen(table[i]), qBlue(table[i]), (i * 37) % 256);
        indexed.setColorTable(table);
        EXPECT_TRUE(indexed.save(out, "PNG"));
        return out;
    };
    const TiffSources t = tiffSources(dir, p, stem);
    // What exiftool reads of each file's header (ColorType 0 grey, 2 RGB, 3 palette, 4 grey and
    // alpha, 6 RGBA; Compression 1 none, 3 and 4 fax, 5 LZW, 7 JPEG, 8 deflate, 32773
    // PackBits; Photometric 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette, 5 CMYK, 6 YCbCr),
    // so that each variant is what its name says.
    const QString grey = "ColorType=0 Interlace=0 BitDepth=";
    const QString palette = "ColorType=3 Interlace=0 BitDepth=";
    std::vector<Variant> list = {
        // PNG: every colour type at every depth, transparency of each kind, interlacing.
        {"png grey 1",
         magick(p.photo, {"-monochrome", "-define", "png:color-type=0", "-define", "png:bit-depth=1"}),
         grey + "1"},
        {"png grey 2",
         magick(p.photo, {"-colorspace", "gray", "-define", "png:color-type=0", "-define",
                          "png:bit-depth=2"}),
         grey + "2"},
        {"png grey 4",
         magick(p.photo, {"-colorspace", "gray", "-define", "png:color-type=0", "-define",
                          "png:bit-depth=4"}),
         grey + "4"},
        {"png grey 8", magick(p.photo, {"-colorspace", "gray", "-define", "png:color-type=0"}),
         grey + "8"},
        {"png grey 16",
         magick(p.photo, {"-colorspace", "gray", "-depth", "16", "-define", "png:color-type=0"}),
         grey + "16"},
        {"png grey and alpha 8",
         magick(p.soft, {"-colorspace", "gray", "-depth", "8", "-define", "png:color-type=4"}),
         "ColorType=4 BitDepth=8", 1, true},
        {"png grey and alpha 16",
         magick(p.soft, {"-colorspace", "gray", "-depth", "16", "-define", "png:color-type=4"}),
         "ColorType=4 BitDepth=16", 1, true},
        {"png grey, one colour clear",
         magick(p.cut, {"-colorspace", "gray", "-define", "png:color-type=0"}),
         grey + "8 Transparency=*", 1, true},
        {"png rgb 8", magick(p.photo, {"-define", "png:color-type=2"}), "ColorType=2 BitDepth=8"},
        {"png rgb 16", magick(p.photo, {}, "PNG48:"), "ColorType=2 BitDepth=16"},
        {"png rgb, one colour clear", magick(p.cut, {"-define", "png:color-type=2"}),
         "ColorType=2 BitDepth=8 Transparency=*", 1, true},
        {"png rgba 8", magick(p.soft, {"-define", "png:color-type=6"}), "ColorType=6 BitDepth=8",
         1, true},
        {"png rgba 16", magick(p.soft, {}, "PNG64:"), "ColorType=6 BitDepth=16", 1, true},
        {"png palette 1",
         magick(p.photo, {"-dither", "None", "-colors", "2", "-define", "png:bit-depth=1"}, "PNG8:"),
         palette + "1"},
        {"png palette 2", magick(p.photo, {"-colors", "4", "-define", "png:bit-depth=2"}, "PNG8:"),
         palette + "2"},
        {"png palette 4", magick(p.photo, {"-colors", "16", "-define", "png:bit-depth=4"}, "PNG8:"),
         palette + "4"},
        {"png palette 8", magick(p.photo, {"-colors", "200"}, "PNG8:"), palette + "8"},
        {"png palette, one entry clear", magick(p.cut, {"-colors", "64", "-type", "PaletteAlpha"}),
         palette + "8 Transparency=*", 1, true},
        {"png palette, entries of every opacity", partialPalette, palette + "8 Transparency=*", 1,
         true},
        {"png interlaced rgb", magick(p.photo, {"-interlace", "PNG", "-define", "png:color-type=2"}),
         "ColorType=2 BitDepth=8 Interlace=1"},
        {"png interlaced palette",
         magick(p.photo, {"-interlace", "PNG", "-colors", "100", "-type", "Palette"}),
         "ColorType=3 BitDepth=8 Interlace=1"},
        {"png interlaced rgba 16", magick(p.soft, {"-interlace", "PNG"}, "PNG64:"),
         "ColorType=6 BitDepth=16 Interlace=1", 1, true},
        // TIFF: bilevel in every scheme, grey, palettes, colour, alpha, tiles, planes, pages.
        {"tiff bilevel", [=](const QString&) { return t.bilevel; },
         "BitsPerSample=1 Compression=1 PhotometricInterpretation=1"},
        {"tiff bilevel lzw", tiffcp(t.bilevel, {"-c", "lzw"}), "BitsPerSample=1 Compression=5"},
        {"tiff bilevel group 3", tiffcp(t.bilevel, {"-c", "g3"}),
         "BitsPerSample=1 Compression=3"},
        {"tiff bilevel group 3 2-d", tiffcp(t.bilevel, {"-c", "g3:2d"}),
         "BitsPerSample=1 Compression=3 T4Options=1"},
        {"tiff bilevel group 4", tiffcp(t.bilevel, {"-c", "g4"}), "BitsPerSample=1 Compression=4"},
        {"tiff bilevel tiles", tiffcp(t.bilevel, {"-t", "-w", "48", "-l", "16"}),
         "BitsPerSample=1 TileWidth=48"},
        {"tiff grey 2", magick(p.photo, {"-colorspace", "gray", "-depth", "2"}),
         "BitsPerSample=2 PhotometricInterpretation=1"},
        {"tiff grey 4", magick(p.photo, {"-colorspace", "gray", "-depth", "4"}),
         "BitsPerSample=4 PhotometricInterpretation=1"},
        {"tiff grey 8", magick(p.photo, {"-colorspace", "gray", "-compress", "Zip"}),
         "BitsPerSample=8 PhotometricInterpretation=1 Compression=8"},
        {"tiff grey 16", magick(p.photo, {"-colorspace", "gray", "-depth", "16"}),
         "BitsPerSample=16 PhotometricInterpretation=1"},
        {"tiff grey 8 min-is-white", minIsWhite(8), "BitsPerSample=8 PhotometricInterpretation=0"},
        {"tiff grey 16 min-is-white", minIsWhite(16),
         "BitsPerSample=16 PhotometricInterpretation=0"},
        {"tiff palette 1", magick(p.photo, {"-colors", "2", "-type", "Palette"}),
         "BitsPerSample=1 PhotometricInterpretation=3"},
        {"tiff palette 4", magick(p.photo, {"-colors", "16", "-type", "Palette", "-depth", "4"}),
         "BitsPerSample=4 PhotometricInterpretation=3"},
        {"tiff palette 8", [=](const QString&) { return t.palette; },
         "BitsPerSample=8 PhotometricInterpretation=3"},
        {"tiff palette 8 tiles", tiffcp(t.palette, {"-t", "-w", "32", "-l", "32"}),
         "BitsPerSample=8 PhotometricInterpretation=3 TileWidth=32"},
        {"tiff rgb", [=](const QString&) { return t.rgb; },
         "BitsPerSample=8,8,8 PhotometricInterpretation=2 Compression=1"},
        {"tiff rgb lzw", tiffcp(t.rgb, {"-c", "lzw"}), "Compression=5"},
        {"tiff rgb lzw with predictor", tiffcp(t.rgb, {"-c", "lzw:2"}), "Compression=5 Predictor=2"},
        {"tiff rgb deflate", tiffcp(t.rgb, {"-c", "zip"}), "Compression=8"},
        {"tiff rgb packbits", tiffcp(t.rgb, {"-c", "packbits"}), "Compression=32773"},
        {"tiff rgb jpeg", tiffcp(t.rgb, {"-c", "jpeg:r", "-r", "16"}),
         "Compression=7 PhotometricInterpretation=2"},
        {"tiff ycbcr jpeg", tiffcp(t.rgb, {"-c", "jpeg", "-r", "16"}),
         "Compression=7 PhotometricInterpretation=6"},
        {"tiff ycbcr jpeg tiles", tiffcp(t.rgb, {"-c", "jpeg", "-t", "-w", "64", "-l", "64"}),
         "Compression=7 PhotometricInterpretation=6 TileWidth=64"},
        {"tiff rgb tiles", tiffcp(t.rgb, {"-c", "lzw", "-t", "-w", "32", "-l", "48"}),
         "Compression=5 TileWidth=32"},
        {"tiff rgb planes", tiffcp(t.rgb, {"-c", "lzw", "-p", "separate"}),
         "Compression=5 PlanarConfiguration=2"},
        {"tiff rgb 16", [=](const QString&) { return t.rgb16; }, "BitsPerSample=16,16,16"},
        {"tiff rgb 16 tiles", tiffcp(t.rgb16, {"-t", "-w", "32", "-l", "32"}),
         "BitsPerSample=16,16,16 TileWidth=32"},
        {"tiff rgb 16 planes", magick(p.photo, {"-depth", "16", "-interlace", "Plane"}),
         "BitsPerSample=16,16,16 PlanarConfiguration=2"},
        {"tiff rgb turned (orientation 6)",
         [=](const QString& out) {
             tool("tiffcp", {t.rgb, out});
             tool("tiffset", {"-s", "274", "6", out});
             return out;
         },
         "Orientation=6"},
        {"tiff rgba", [=](const QString&) { return t.rgba; }, "BitsPerSample=8,8,8,8 ExtraSamples=2",
         1, true},
        {"tiff rgba associated", magick(p.soft, {"-define", "tiff:alpha=associated"}),
         "BitsPerSample=8,8,8,8 ExtraSamples=1", 1, true},
        {"tiff rgba planes", tiffcp(t.rgba, {"-p", "separate"}),
         "ExtraSamples=2 PlanarConfiguration=2", 1, true},
        {"tiff rgba 16", magick(p.soft, {"-depth", "16"}),
         "BitsPerSample=16,16,16,16 ExtraSamples=2", 1, true},
        {"tiff grey and alpha", magick(p.soft, {"-colorspace", "gray", "-type", "GrayscaleAlpha"}),
         "BitsPerSample=8,8 PhotometricInterpretation=1 ExtraSamples=2", 1, true},
        {"tiff cmyk (the codec library's)", magick(p.photo, {"-colorspace", "CMYK"}),
         "PhotometricInterpretation=5", 1, false, false},
    };
    // The pages of one file, each decoded alone; exiftool reads the first page's header.
    const char* pageNames[] = {"bilevel", "palette", "rgb 16", "ycbcr jpeg", "rgba"};
    for (int page = 1; page <= 5; ++page)
        list.push_back({QStringLiteral("tiff page %1 of 5 (%2)").arg(page).arg(pageNames[page - 1]),
                        [=](const QString&) { return t.pages; }, page == 1 ? "BitsPerSample=1" : "",
                        page, page == 5});
    return list;
}

} // namespace

// Every kind of PNG and TIFF, from two real photographs: the kit's own readers give the depth,
// palette and pixels the codec library's decode gives, byte for byte, and its resolution where
// the picture has no transparency. Only the CMYK TIFF goes to the codec library.
TEST_F(OwnReaders, EveryVariantReadsAsTheCodecLibraryReadIt) {
    const QString wallpapers = QStringLiteral("/usr/share/wallpapers");
    const QStringList photos = {wallpapers + "/FallenLeaf/contents/images/640x480.jpg",
                                wallpapers + "/Altai/contents/images/1080x1920.png"};
    for (int which = 0; which < photos.size(); ++which) {
        ASSERT_TRUE(QFile::exists(photos[which]))
            << photos[which].toStdString() << " (scripts/setup installs it)";
        const QString stem = QStringLiteral("photo%1").arg(which);
        const Pictures p = pictures(dir, photos[which], stem);
        const Reading plain = readPage(dir, p.photo, 1, false);
        ASSERT_TRUE(plain.ok);
        const std::vector<Variant> list = variants(dir, p, stem);
        QStringList paths;
        for (const Variant& v : list) {
            const QString ext = v.name.startsWith("png") ? "png" : "tif";
            paths << v.make(
                dir.filePath(QStringLiteral("%1-%2.%3").arg(stem).arg(paths.size()).arg(ext)));
        }
        const QJsonArray headers = exiftoolHeaders(paths);
        ASSERT_EQ(headers.size(), paths.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const Variant& v = list[i];
            const QString& path = paths[qsizetype(i)];
            SCOPED_TRACE(QStringLiteral("%1: %2").arg(stem, v.name).toStdString());
            const QJsonObject header = headers[qsizetype(i)].toObject();
            for (const QString& field : v.header.split(' ', Qt::SkipEmptyParts)) {
                const QString tag = field.section('=', 0, 0), value = field.section('=', 1);
                ASSERT_TRUE(header.contains(tag)) << tag.toStdString();
                if (value != "*") {
                    EXPECT_EQ(header[tag].toVariant().toString().replace(' ', ',').toStdString(),
                              value.toStdString())
                        << tag.toStdString();
                }
            }
            const Reading own = readPage(dir, path, v.page, false);
            const Reading codec = readPage(dir, path, v.page, true);
            ASSERT_TRUE(own.ok) << own.failure.toStdString();
            ASSERT_TRUE(codec.ok) << codec.failure.toStdString();
            // The own readers never call on the codec library; what they leave to it is read
            // by it.
            EXPECT_EQ(own.codecReads > 0, !v.ownRoad);
            EXPECT_GT(codec.codecReads, 0);
            EXPECT_EQ(own.record.width, codec.record.width);
            EXPECT_EQ(own.record.height, codec.record.height);
            EXPECT_EQ(own.record.bitsPerPixel, codec.record.bitsPerPixel);
            EXPECT_EQ(own.record.colourCount, codec.record.colourCount);
            EXPECT_EQ(own.record.compression, codec.record.compression);
            EXPECT_EQ(own.raster.format(), codec.raster.format());
            EXPECT_EQ(own.raster.colorTable(), codec.raster.colorTable());
            EXPECT_EQ(firstDifference(own.raster, codec.raster).toStdString(), "");
            // The codec library gave a picture with transparency a resolution of its own (72
            // dots per inch, or the file's rounded to whole dots and read as inches); the own
            // readers keep the file's, as they do for the picture without transparency.
            const Reading& resolution = v.transparent ? plain : codec;
            EXPECT_EQ(own.record.xPelsPerMeter, resolution.record.xPelsPerMeter);
            EXPECT_EQ(own.record.yPelsPerMeter, resolution.record.yPelsPerMeter);
        }
    }
}

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    return path;
}

// The CRC of a PNG chunk (its type and data), as the format computes it.
quint32 chunkCrc(const QByteArray& typeAndData) {
    quint32 crc = 0xffffffffu;
    for (const char byte : typeAndData) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// The PNG with one chunk's data replaced by what edit makes of it, its length and checksum made
// right again (or the old checksum left in place).
QByteArray withChunk(QByteArray png, const char* type, const std::function<void(QByteArray&)>& edit,
                     bool fixCrc = true) {
    const qsizetype at = png.indexOf(type) - 4;
    EXPECT_GE(at, 8) << type;
    const qsizetype length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
    QByteArray data = png.mid(at + 8, length);
    const QByteArray oldCrc = png.mid(at + 8 + length, 4);
    edit(data);
    const QByteArray typeAndData = QByteArray(type) + data;
    QByteArray chunk(4, 0), crc(4, 0);
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    qToBigEndian<quint32>(chunkCrc(typeAndData), crc.data());
    chunk += typeAndData + (fixCrc ? crc : oldCrc);
    png.replace(at, 12 + length, chunk);
    return png;
}

// A little-endian TIFF with the one value of a tag in its first directory set.
QByteArray withTiffTag(QByteArray tiff, quint16 tag, quint32 value) {
    const quint32 ifd = qFromLittleEndian<quint32>(tiff.constData() + 4);
    const quint16 count = qFromLittleEndian<quint16>(tiff.constData() + ifd);
    for (quint16 i = 0; i < count; ++i) {
        char* entry = tiff.data() + ifd + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) != tag)
            continue;
        if (qFromLittleEndian<quint16>(entry + 2) == 3) // a short
            qToLittleEndian<quint16>(quint16(value), entry + 8);
        else
            qToLittleEndian<quint32>(value, entry + 8);
        return tiff;
    }
    ADD_FAILURE() << "no tag " << tag;
    return tiff;
}

// A grey value of the kit's raster and of an outside tool's picture at a point.
int greyAt(const QImage& image, int x, int y) {
    return qRed(image.pixel(x, y));
}

// The picture libtiff's own tiff2rgba makes of a TIFF, as a PNG.
QImage tiff2rgba(const QString& tiff) {
    const QString rgba = tiff + ".rgba.tif";
    tool("tiff2rgba", {tiff, rgba});
    tool("convert", {rgba, "-alpha", "off", rgba + ".png"});
    return QImage(rgba + ".png");
}

// The picture's detail everywhere, so that a wrong or missing row or column shows.
QImage detailed(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uchar(x * 255 / width);
            row[3 * x + 1] = uchar(y * 255 / height);
            row[3 * x + 2] = uchar(((x / 9 + y / 5) % 2) * 180 + (x * 7 + y * 3) % 60);
        }
    }
    return image;
}

// A raw RGB or grey picture made a TIFF by libtiff's raw2tiff, with further options.
QString rawToTiff(const QImage& picture, const QString& path, const QStringList& options) {
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    QByteArray raw;
    for (int y = 0; y < picture.height(); ++y)
        raw.append(reinterpret_cast<const char*>(picture.constScanLine(y)),
                   qsizetype(picture.width()) * (grey ? 1 : 3));
    writeBytes(path + ".raw", raw);
    tool("raw2tiff", QStringList{"-w", QString::number(picture.width()), "-l",
                                 QString::number(picture.height()), "-b", grey ? "1" : "3", "-p",
                                 grey ? "minisblack" : "rgb"} +
                         options + QStringList{path + ".raw", path});
    return path;
}

// The mean difference of two pictures' samples.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    if (x.size() != y.size())
        return 255;
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (qsizetype i = 0; i < qsizetype(x.width()) * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return double(sum) / (double(x.width()) * x.height() * 3);
}

} // namespace

// Where the codec library was wrong, the file decides, as tools nobody here wrote read it: a
// min-is-white grey of 2 or 4 bits counts down from white as libtiff's tiff2rgba shows it (the
// codec library showed it inverted); a picture with transparency keeps the resolution its file
// states, as exiftool reads it (the codec library gave it 72 dots per inch, or the file's rounded
// to whole dots and read as inches); a PNG resolution of unknown unit gives only the pixels'
// shape, so the picture has none, as one without the chunk.
TEST_F(OwnReaders, MinIsWhiteGreysAndResolutionsAreTheFilesOwn) {
    const QString photo = dir.filePath("photo.png");
    ASSERT_TRUE(detailed(97, 61).save(photo));
    for (const int bits : {2, 4, 8}) {
        SCOPED_TRACE(bits);
        const QString grey = dir.filePath(QStringLiteral("grey%1.tif").arg(bits));
        tool("convert", {photo, "-colorspace", "gray", "-depth", QString::number(bits), grey});
        tool("tiffset", {"-s", "262", "0", grey}); // the same samples, now min-is-white
        const Reading own = readPage(dir, grey, 1, false);
        ASSERT_TRUE(own.ok) << own.failure.toStdString();
        EXPECT_EQ(own.record.bitsPerPixel, 8u);
        const QImage outside = tiff2rgba(grey);
        ASSERT_EQ(outside.size(), own.raster.size());
        for (int y = 0; y < outside.height(); ++y)
            for (int x = 0; x < outside.width(); ++x)
                ASSERT_EQ(greyAt(own.raster, x, y), greyAt(outside, x, y)) << x << ", " << y;
    }

    QImage soft = detailed(97, 61).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < soft.height(); ++y)
        for (int x = 0; x < soft.width(); ++x)
            soft.setPixel(x, y, (soft.pixel(x, y) & 0xffffff) | uint(255 - y * 4) << 24);
    soft.setDotsPerMeterX(2834); // 72 dots per inch across
    soft.setDotsPerMeterY(3780); // 96 down
    const QString softPng = dir.filePath("soft.png");
    ASSERT_TRUE(soft.save(softPng));
    const QString softTiff = dir.filePath("soft.tif");
    tool("convert",
         {softPng, "-units", "PixelsPerCentimeter", "-density", "118.11x47.24", softTiff});
    auto exif = [](const QString& path, const char* tag) {
        return outsideTool("exiftool", {"-s3", "-n", QStringLiteral("-%1").arg(tag), path})
            .trimmed()
            .toDouble();
    };
    // A picture with transparency is laid on white; its resolution stays the file's, on the
    // codec library's road as on the own readers'.
    ASSERT_EQ(exif(softPng, "PixelUnits"), 1);      // metres
    ASSERT_EQ(exif(softTiff, "ResolutionUnit"), 3); // centimetres
    for (const bool codecLibrary : {false, true}) {
        SCOPED_TRACE(codecLibrary ? "the codec library" : "the own readers");
        const Reading png = readPage(dir, softPng, 1, codecLibrary);
        ASSERT_TRUE(png.ok) << png.failure.toStdString();
        EXPECT_EQ(png.record.xPelsPerMeter, qRound(exif(softPng, "PixelsPerUnitX")));
        EXPECT_EQ(png.record.yPelsPerMeter, qRound(exif(softPng, "PixelsPerUnitY")));
        const Reading tiff = readPage(dir, softTiff, 1, codecLibrary);
        ASSERT_TRUE(tiff.ok) << tiff.failure.toStdString();
        EXPECT_EQ(tiff.record.xPelsPerMeter, qRound(exif(softTiff, "XResolution") * 100));
        EXPECT_EQ(tiff.record.yPelsPerMeter, qRound(exif(softTiff, "YResolution") * 100));
    }

    QByteArray withoutChunk = bytesOf(softPng);
    const qsizetype phys = withoutChunk.indexOf("pHYs") - 4;
    withoutChunk.remove(phys, 4 + 4 + 9 + 4);
    ASSERT_FALSE(withoutChunk.contains("pHYs"));
    const QString none = writeBytes(dir.filePath("none.png"), withoutChunk);
    const QString shape = dir.filePath("shape.png");
    writeBytes(shape, withChunk(bytesOf(softPng), "pHYs", [](QByteArray& body) {
                   body[8] = 0; // the unit: unknown
               }));
    ASSERT_EQ(exif(shape, "PixelUnits"), 0);
    const Reading noResolution = readPage(dir, none, 1, false);
    const Reading shapeOnly = readPage(dir, shape, 1, false);
    ASSERT_TRUE(noResolution.ok && shapeOnly.ok);
    EXPECT_EQ(shapeOnly.record.xPelsPerMeter, noResolution.record.xPelsPerMeter);
    EXPECT_EQ(shapeOnly.record.yPelsPerMeter, noResolution.record.yPelsPerMeter);
}

// Panoramas past the side the codec library's policy allows (16,000 pixels), and one as wide
// as a JPEG can be, are read whole by the own readers, their pixels as written (within the
// rounding of JPEG for its strips); their information and page count come from their headers,
// and nothing asks the codec library.
TEST_F(OwnReaders, PanoramasPastTheCodecLibrarysSideAreReadWhole) {
    const QImage wide = detailed(17000, 600);
    const QImage widest = detailed(65500, 40);
    QImage grey = detailed(17000, 300).convertToFormat(QImage::Format_Grayscale8);
    QImage palette = wide.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const struct {
        const char* name;
        QImage picture;
        std::function<QString(const QImage&, const QString&)> write;
        AT_INT bits;
        double tolerance; // mean difference of the samples
    } cases[] = {
        {"wide.png", wide, [](const QImage& p, const QString& f) { return p.save(f), f; }, 24, 0},
        {"widest.png", widest, [](const QImage& p, const QString& f) { return p.save(f), f; }, 24,
         0},
        {"grey.png", grey, [](const QImage& p, const QString& f) { return p.save(f), f; }, 8, 0},
        {"palette.png", palette, [](const QImage& p, const QString& f) { return p.save(f), f; }, 8,
         0},
        {"lzw.tif", wide,
         [](const QImage& p, const QString& f) {
             return rawToTiff(p, f, {"-c", "lzw"});
         },
         24, 0},
        {"widest.tif", widest,
         [](const QImage& p, const QString& f) {
             return rawToTiff(p, f, {"-c", "zip"});
         },
         24, 0},
        {"grey.tif", grey,
         [](const QImage& p, const QString& f) {
             return rawToTiff(p, f, {"-c", "packbits"});
         },
         8, 0},
        {"jpeg.tif", wide,
         [](const QImage& p, const QString& f) {
             rawToTiff(p, f + ".rgb.tif", {});
             tool("tiffcp", {"-c", "jpeg:r:95", "-r", "16", f + ".rgb.tif", f});
             return f;
         },
         24, 2.0},
        {"tiles.tif", wide,
         [](const QImage& p, const QString& f) {
             rawToTiff(p, f + ".rgb.tif", {});
             tool("tiffcp", {"-t", "-w", "256", "-l", "256", "-c", "lzw", f + ".rgb.tif", f});
             return f;
         },
         24, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = c.write(c.picture, dir.filePath(c.name));
        const QByteArray name = path.toLocal8Bit();
        const int readsBefore = qvgear_codec_reads();
        AT_INT pages = 0;
        ASSERT_EQ(IG_page_count_get(name.constData(), &pages), 0) << firstErrorText().toStdString();
        EXPECT_EQ(pages, 1);
        AT_INFO_RECORD info{};
        ASSERT_EQ(IG_info_get(name.constData(), nullptr, nullptr, &info), 0);
        EXPECT_EQ(QSize(info.width, info.height), c.picture.size());
        const Reading own = readPage(dir, path, 1, false);
        ASSERT_TRUE(own.ok) << own.failure.toStdString();
        EXPECT_EQ(qvgear_codec_reads(), readsBefore);
        EXPECT_EQ(AT_INT(own.record.bitsPerPixel), c.bits);
        EXPECT_EQ(own.raster.size(), c.picture.size());
        if (c.tolerance == 0)
            EXPECT_EQ(firstDifference(own.raster.convertToFormat(QImage::Format_RGB32),
                                      c.picture.convertToFormat(QImage::Format_RGB32))
                          .toStdString(),
                      "");
        else
            EXPECT_LE(meanDifference(own.raster, c.picture), c.tolerance);
    }
}

namespace {

// What the process writes to its standard error while it lives.
class StandardErrorCapture {
public:
    StandardErrorCapture() {
        EXPECT_TRUE(file_.open());
        std::fflush(stderr);
        saved_ = ::dup(2);
        ::dup2(file_.handle(), 2);
    }
    ~StandardErrorCapture() { restore(); }
    QByteArray text() {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};

} // namespace

// A damaged or cut-off PNG or TIFF fails with the kit's error, the file named as the caller
// named it, within a few megabytes however large its header claims the picture is (a side of a
// hundred million pixels, which the pixel bound lets pass with a height of two, included); what the
// codecs only warn of (a text chunk's checksum, a palette index past the palette, a JPEG strip
// that ends early) loads. Neither library writes a word to the terminal.
TEST_F(OwnReaders, DamagedFilesFailWithTheKitsErrorAndCodecWarningsDoNot) {
    const QImage picture = detailed(300, 200);
    const QString pngPath = dir.filePath("base.png");
    ASSERT_TRUE(picture.save(pngPath));
    const QByteArray png = bytesOf(pngPath);
    const QString palettePath = dir.filePath("palette.png");
    ASSERT_TRUE(picture.convertToFormat(QImage::Format_Indexed8).save(palettePath));
    const QByteArray palette = bytesOf(palettePath);
    const QByteArray strip = bytesOf(rawToTiff(picture, dir.filePath("strip.tif"), {"-r", "200"}));
    const QByteArray lzw = bytesOf(rawToTiff(picture, dir.filePath("lzw.tif"), {"-c", "lzw"}));
    const QString tilesPath = dir.filePath("tiles.tif");
    tool("tiffcp",
         {"-t", "-w", "64", "-l", "64", "-c", "lzw", dir.filePath("strip.tif"), tilesPath});
    const QByteArray tiles = bytesOf(tilesPath);
    const QByteArray jpeg =
        bytesOf(rawToTiff(picture, dir.filePath("jpeg.tif"), {"-c", "jpeg", "-r", "200"}));
    auto garbled = [](QByteArray bytes, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            bytes[i] = char((i * 131) ^ 0x5a);
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"cut at half.png", png.left(png.size() / 2), false},
        {"cut before its end.png", png.left(png.size() - 12), false},
        {"image data of a wrong checksum.png",
         withChunk(
             png, "IDAT", [](QByteArray& b) { b[36] = char(b[36] ^ 0x55); }, false),
         false},
        {"image data that does not inflate.png",
         withChunk(png, "IDAT", [](QByteArray& b) { b[36] = char(b[36] ^ 0x55); }), false},
        {"claiming 14000 x 14000.png",
         withChunk(png, "IHDR",
                   [](QByteArray& b) {
                       qToBigEndian<quint32>(14000, b.data());
                       qToBigEndian<quint32>(14000, b.data() + 4);
                   }),
         false},
        {"claiming 100,000,000 x 2.png",
         withChunk(png, "IHDR",
                   [](QByteArray& b) {
                       qToBigEndian<quint32>(100'000'000, b.data());
                       qToBigEndian<quint32>(2, b.data() + 4);
                   }),
         false},
        {"no PNG at all.png", QByteArray(4000, 'x'), false},
        {"empty.png", QByteArray(), false},
        {"text of a wrong checksum.png",
         [&] {
             QByteArray text = QByteArray("tEXtComment") + char(0) + "written by hand";
             QByteArray chunk(4, 0);
             qToBigEndian<quint32>(quint32(text.size() - 4), chunk.data());
             chunk += text + QByteArray(4, 'x');
             QByteArray out = png;
             out.insert(out.indexOf("IDAT") - 4, chunk);
             return out;
         }(),
         true},
        {"indexes past the palette.png",
         withChunk(palette, "PLTE", [](QByteArray& b) { b.truncate(3 * 10); }), true},
        {"cut at half (the directory gone).tif", strip.left(strip.size() / 2), false},
        {"its strip past the end.tif", withTiffTag(strip, 273, quint32(strip.size() - 10)), false},
        {"a strip of garbage.tif", garbled(lzw, 8, lzw.size() / 2), false},
        {"tiles of garbage.tif", garbled(tiles, 8, tiles.size() / 2), false},
        {"tiles of 60000 x 60000.tif",
         withTiffTag(withTiffTag(tiles, 322, 60000 / 16 * 16), 323, 60000 / 16 * 16), false},
        {"claiming 100,000,000 x 2.tif", withTiffTag(withTiffTag(strip, 256, 100'000'000), 257, 2),
         false},
        {"no TIFF at all.tif", QByteArray(4000, 'y'), false},
        {"a JPEG strip that ends early.tif", withTiffTag(jpeg, 279, quint32(jpeg.size() / 2)),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeBytes(dir.filePath(c.name), c.bytes);
        qvtest::resetPeakMemory();
        const double before = qvtest::peakMemoryMb();
        HIGEAR image = 0;
        IG_error_clear();
        StandardErrorCapture terminal;
        const AT_ERRCOUNT errors = IG_load_file(path.toLocal8Bit().constData(), &image);
        const QByteArray written = terminal.text();
        EXPECT_EQ(written, QByteArray());
        EXPECT_LT(qvtest::peakMemoryMb() - before, 100);
        if (c.loads) {
            // As the codec library reads it.
            EXPECT_EQ(errors, 0) << firstErrorText().toStdString();
            IG_image_delete(image);
            const Reading own = readPage(dir, path, 1, false);
            const Reading codec = readPage(dir, path, 1, true);
            ASSERT_TRUE(own.ok && codec.ok) << codec.failure.toStdString();
            EXPECT_EQ(own.raster.size(), picture.size());
            EXPECT_EQ(own.raster.colorTable(), codec.raster.colorTable());
            EXPECT_EQ(firstDifference(own.raster, codec.raster).toStdString(), "");
            continue;
        }
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(image, 0u);
        EXPECT_EQ(firstErrorCode(), IGE_CANT_DECODE) << firstErrorText().toStdString();
        EXPECT_TRUE(firstErrorText().contains(c.name)) << firstErrorText().toStdString();
        EXPECT_FALSE(firstErrorText().contains(dir.path())) << firstErrorText().toStdString();
    }
}
