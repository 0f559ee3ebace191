// Which files the kit reads and how: only regular files, never blocking; paths only as full
// drive paths, never from a case twin; one page decoded alone, whatever the file's page count;
// information from the file's own header, checked against exiftool; codec warnings that are
// no failures; files larger than the kit reads, refused by their size.
#include "claimedsizes.h"
#include "kit_fixtures.h"
#include "support/drivesandbox.h"

#include <Magick++.h>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kittest;

namespace {

class Files : public KitTest {};

QString firstErrorText() {
    char text[512] = {};
    AT_INT code = 0;
    IG_error_get(0, text, sizeof text, &code);
    return QString::fromUtf8(text);
}

// The three ways of reading a file by name, each asked in turn; every one must fail with the
// code given.
void expectRefusedByName(const QByteArray& path, AT_INT code) {
    IG_error_clear();
    HIGEAR image = 5;
    EXPECT_EQ(IG_load_file(path.constData(), &image), 1) << path.constData();
    EXPECT_EQ(image, 0u);
    EXPECT_EQ(firstErrorCode(), code) << path.constData() << ": " << firstErrorText().toStdString();
    IG_error_clear();
    AT_INT pages = 9;
    EXPECT_EQ(IG_page_count_get(path.constData(), &pages), 1) << path.constData();
    EXPECT_EQ(firstErrorCode(), code) << path.constData();
    IG_error_clear();
    AT_INT type = 0;
    EXPECT_EQ(IG_info_get(path.constData(), &type, nullptr, nullptr), 1) << path.constData();
    EXPECT_EQ(firstErrorCode(), code) << path.constData();
}

} // namespace

// A pipe with no writer, an endless device, a folder and a socket are refused by what they are,
// before they are opened: nothing waits for a writer, nothing reads without end.
TEST_F(Files, OnlyRegularFilesAreOpened) {
    const QString fifo = dir.filePath("pipe.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("folder.bmp");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString socketPath = dir.filePath("socket.png");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(socketPath).constData(), sizeof address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), folder, socketPath})
        expectRefusedByName(path.toLocal8Bit(), IGE_NOT_A_FILE);
    EXPECT_TRUE(firstErrorText().contains("socket")) << firstErrorText().toStdString();
    ::close(sock);

    // By descriptor too: the endless device and the pipe are never read.
    for (const char* path : {"/dev/zero", "pipe"}) {
        const QByteArray name =
            QString::fromLatin1(path) == "pipe" ? fifo.toLocal8Bit() : QByteArray(path);
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << path;
        IG_error_clear();
        HIGEAR image = 0;
        EXPECT_EQ(IG_load_FD(fd, 0, 1, 1, &image), 1) << path;
        EXPECT_EQ(firstErrorCode(), IGE_NOT_A_FILE) << path;
        ::close(fd);
    }
}

// Larger files than the kit reads are refused by their size before a byte of them is read (a
// sparse file takes no room on the disk).
TEST_F(Files, AFileLargerThanTheKitReadsIsRefusedByItsSize) {
    const QString path = dir.filePath("huge.tif");
    writeFile(path, tiffClaiming({QSize(4, 4)}));
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), IG_MAX_FILE_BYTES + 1), 0);
    expectRefusedByName(path.toLocal8Bit(), IGE_FILE_TOO_LARGE);
    EXPECT_TRUE(firstErrorText().contains("4096 MB")) << firstErrorText().toStdString();
}

// The kit takes full drive paths and native paths (its worker callers); a path without a drive
// letter would be read relative to the process's working directory and is refused. A drive path
// that two files answer to but for case is refused by name, and each twin read by its own
// name gives its own pixels. No text of the kit names a path of this machine.
TEST_F(Files, DrivePathsAreFullAndNeverReadFromACaseTwin) {
    qv::test::DriveSandbox sandbox;
    const QString root = sandbox.addDrive(QLatin1Char('Q'));
    QDir(root).mkpath("Pics");
    QImage white(12, 10, QImage::Format_RGB888), black(12, 10, QImage::Format_RGB888);
    white.fill(Qt::white);
    black.fill(Qt::black);
    ASSERT_TRUE(white.save(root + "/Pics/lower.bmp"));
    ASSERT_TRUE(black.save(root + "/Pics/LOWER.BMP"));
    // Relative to the working directory, a letterless path would find a file.
    QDir::setCurrent(root);
    expectRefusedByName("Pics\\lower.bmp", IGE_FILE_NOT_FOUND);
    EXPECT_TRUE(firstErrorText().contains("drive letter")) << firstErrorText().toStdString();
    expectRefusedByName("Q:\\PICS\\Lower.Bmp", IGE_PATH_AMBIGUOUS);
    const QString text = firstErrorText();
    EXPECT_TRUE(text.contains("LOWER.BMP") && text.contains("lower.bmp")) << text.toStdString();
    EXPECT_FALSE(text.contains(root)) << text.toStdString();
    for (const auto& [name, grey] :
         {std::pair{"Q:\\PICS\\lower.bmp", 255}, std::pair{"Q:\\PICS\\LOWER.BMP", 0}}) {
        HIGEAR image = 0;
        IG_error_clear();
        ASSERT_EQ(IG_load_file(name, &image), 0) << name << ": " << firstErrorText().toStdString();
        EXPECT_EQ(qGray(rasterOf(dir, image).pixel(5, 5)), grey) << name;
        IG_image_delete(image);
    }
    // A missing file is named as the caller named it.
    expectRefusedByName("Q:\\PICS\\ABSENT.BMP", IGE_FILE_NOT_FOUND);
    EXPECT_TRUE(firstErrorText().contains("Q:\\PICS\\ABSENT.BMP"))
        << firstErrorText().toStdString();
    EXPECT_FALSE(firstErrorText().contains(root)) << firstErrorText().toStdString();
}

namespace {

// A GIF of frames, frame k (1-based) of side 4 + k filled with palette entry k.
QByteArray framesGif(int frames) {
    QByteArray out("GIF89a");
    auto put16 = [&](int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    put16(8 + frames);
    put16(8 + frames);
    out.append(char(0xf7)).append(char(0)).append(char(0));
    for (int i = 0; i < 256; ++i)
        out.append(char(i)).append(char(i)).append(char(i));
    for (int k = 1; k <= frames; ++k) {
        const int side = 4 + k;
        out.append(char(0x2c));
        for (int v : {0, 0, side, side})
            put16(v);
        out.append(char(0)).append(char(8));
        // Every pixel its own 9-bit code, a clear code every 200 pixels.
        QByteArray codes;
        quint32 bits = 0;
        int count = 0;
        auto code = [&](int value) {
            bits |= quint32(value) << count;
            for (count += 9; count >= 8; count -= 8, bits >>= 8)
                codes.append(char(bits & 0xff));
        };
        code(256);
        for (int i = 0; i < side * side; ++i) {
            code(k & 0xff);
            if (i % 200 == 199)
                code(256);
        }
        code(257);
        if (count > 0)
            codes.append(char(bits & 0xff));
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            out.append(char(codes.mid(at, 255).size()));
            out.append(codes.mid(at, 255));
        }
        out.append(char(0));
    }
    out.append(char(0x3b));
    return out;
}

} // namespace

// Every multi-page format gives each page alone, its own size and pixels, by descriptor; page
// counts come from the headers and are not cut at any number of pages.
TEST_F(Files, EachPageOfAMultiPageFileLoadsAlone) {
    // A TIFF of 5,000 pages, each one pixel high, their widths from 1 to 16 in turn.
    std::vector<QSize> sizes;
    for (int k = 1; k <= 5000; ++k)
        sizes.push_back(QSize(k % 16 + 1, 1));
    writeFile(dir.filePath("many.tif"), tiffClaiming(QList<QSize>(sizes.begin(), sizes.end())));
    writeFile(dir.filePath("frames.gif"), framesGif(300));
    {
        std::vector<Magick::Image> pages;
        for (int k = 1; k <= 3; ++k)
            pages.emplace_back(Magick::Geometry(size_t(8 * k), 6), Magick::Color("gray50"));
        Magick::writeImages(pages.begin(), pages.end(),
                            ("DCX:" + dir.filePath("pages.dcx")).toStdString());
    }
    const struct {
        const char* name;
        int pages;
        std::vector<int> probe;
        std::function<QSize(int)> size;
    } cases[] = {
        {"many.tif", 5000, {1, 2, 4999, 5000}, [](int k) { return QSize(k % 16 + 1, 1); }},
        {"frames.gif", 300, {1, 2, 150, 300}, [](int k) { return QSize(4 + k, 4 + k); }},
        {"pages.dcx", 3, {1, 2, 3}, [](int k) { return QSize(8 * k, 6); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = pathOf(dir, c.name);
        AT_INT pages = 0;
        ASSERT_EQ(IG_page_count_get(path.constData(), &pages), 0) << firstErrorText().toStdString();
        EXPECT_EQ(pages, c.pages);
        const int fd = ::open(path.constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        for (int page : c.probe) {
            HIGEAR image = 0;
            ASSERT_EQ(IG_load_FD(fd, 0, uint32_t(page), 1, &image), 0)
                << page << ": " << firstErrorText().toStdString();
            EXPECT_EQ(sizeOf(image), c.size(page)) << page;
            if (QByteArray(c.name) == "frames.gif")
                EXPECT_EQ(qGray(rasterOf(dir, image).pixel(0, 0)), page & 0xff) << page;
            IG_image_delete(image);
        }
        HIGEAR past = 0;
        IG_error_clear();
        EXPECT_EQ(IG_load_FD(fd, 0, uint32_t(c.pages + 1), 1, &past), 1);
        EXPECT_EQ(firstErrorCode(), IGE_PAGE_NOT_PRESENT);
        ::close(fd);
    }
}

// The pixel bound is the page's own: a small first page loads although a later page claims
// too many pixels, which is refused when it is asked for.
TEST_F(Files, ThePixelBoundIsThePagesOwn) {
    const QByteArray path = pathOf(dir, "later.tif");
    writeFile(dir.filePath("later.tif"), tiffClaiming({QSize(4, 4), QSize(60000, 60000)}));
    HIGEAR image = 0;
    ASSERT_EQ(IG_load_file(path.constData(), &image), 0) << firstErrorText().toStdString();
    EXPECT_EQ(sizeOf(image), QSize(4, 4));
    IG_image_delete(image);
    const int fd = ::open(path.constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(IG_load_FD(fd, 0, 2, 1, &image), 1);
    EXPECT_EQ(firstErrorCode(), IGE_IMAGE_TOO_LARGE);
    ::close(fd);
}

namespace {

// A field of exiftool's for the file, as it prints it (-s -s -s); empty when it has none.
QString exiftool(const QString& path, const QString& tag) {
    QProcess tool;
    tool.start(QStringLiteral("exiftool"),
               {QStringLiteral("-s3"), QStringLiteral("-n"), QLatin1Char('-') + tag, path});
    if (!tool.waitForFinished(30000))
        return QStringLiteral("(exiftool did not answer)");
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QImage lineArt(int colours, int width = 60, int height = 40) {
    QImage img(width, height, QImage::Format_Indexed8);
    QVector<QRgb> table;
    for (int i = 0; i < colours; ++i)
        table << qRgb((i * 53) % 256, (i * 101 + 17) % 256, (i * 29 + 200) % 256);
    img.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, uint((x / 3 + y) % colours));
    return img;
}

} // namespace

// Bits per pixel, planes and colours are what the file's own header says, as exiftool reads it:
// a palette of few colours in an 8-bit file stays 8 bits, a transparent palette stays a palette,
// an X pixmap has the depth its colour table needs.
TEST_F(Files, InformationComesFromTheFilesOwnHeader) {
    auto magickFile = [&](const char* name, const QImage& raster, const char* format,
                          std::function<void(Magick::Image&)> adjust = nullptr) {
        const QString path = dir.filePath(name);
        QImage rgb = raster.convertToFormat(QImage::Format_RGB888);
        Magick::Image image(size_t(rgb.width()), size_t(rgb.height()), "RGB", Magick::CharPixel,
                            rgb.constBits());
        if (adjust)
            adjust(image);
        image.write(std::string(format) + ":" + path.toStdString());
        return path;
    };
    const struct {
        const char* name;
        QString path;
        int bits, planes, colours;
        const char* bitsTag; // exiftool's field for the depth, "" where it has none
        const char* coloursTag;
    } cases[] = {
        {"palette.png",
         [&] {
             const QString p = dir.filePath("palette.png");
             EXPECT_TRUE(lineArt(16).save(p)); // Qt writes 8-bit palette PNGs
             return p;
         }(),
         8, 1, 16, "BitDepth", ""},
        {"transparent.png",
         magickFile("transparent.png", lineArt(40), "PNG8",
                    [](Magick::Image& i) {
                        i.transparent(
                            Magick::Color(QColor(lineArt(40).color(0)).name().toStdString()));
                    }),
         8, 1, -1, "BitDepth", ""},
        {"colours.xpm", magickFile("colours.xpm", lineArt(5), "XPM"), 4, 1, 5, "", ""},
        {"four.bmp",
         [&] {
             const QString p = dir.filePath("four.bmp");
             EXPECT_TRUE(lineArt(16).save(p)); // Qt writes 4 bits for 16 colours
             return p;
         }(),
         4, 1, 16, "BitDepth", "NumColors"},
        {"grey.png",
         [&] {
             const QString p = dir.filePath("grey.png");
             EXPECT_TRUE(
                 makeRaster(Depth::Gray8).convertToFormat(QImage::Format_Grayscale8).save(p));
             return p;
         }(),
         8, 1, 256, "BitDepth", ""},
        {"planes.pcx", magickFile("planes.pcx", makeRaster(Depth::Bits24), "PCX"), 24, 3, 16777216,
         "BitsPerPixel", ""},
        {"sixteen.gif", magickFile("sixteen.gif", lineArt(16), "GIF"), 4, 1, 16, "BitsPerPixel",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AT_INFO_RECORD record{};
        ASSERT_EQ(IG_info_get(c.path.toLocal8Bit().constData(), nullptr, nullptr, &record), 0)
            << firstErrorText().toStdString();
        EXPECT_EQ(int(record.bitsPerPixel), c.bits);
        EXPECT_EQ(int(record.planes), c.planes);
        if (c.colours >= 0)
            EXPECT_EQ(int(record.colourCount), c.colours);
        if (*c.bitsTag) {
            // exiftool reads bits per sample for PNG and PCX; times the planes or channels.
            const int outside = exiftool(c.path, c.bitsTag).toInt();
            const int perPixel = QByteArray(c.name) == "planes.pcx"
                                     ? outside * exiftool(c.path, "ColorPlanes").toInt()
                                     : outside;
            EXPECT_EQ(perPixel, c.bits) << "exiftool " << c.bitsTag;
        }
        if (*c.coloursTag)
            EXPECT_EQ(exiftool(c.path, c.coloursTag).toInt(), c.colours) << c.coloursTag;
    }
}

// A file that the codec reads with a warning loads; one that it cannot read fails, with the
// file named as the caller named it.
TEST_F(Files, CodecWarningsAreNoFailures) {
    QImage picture = lineArt(200, 40, 30);
    const QString base = dir.filePath("base.bmp");
    ASSERT_TRUE(picture.save(base));
    QByteArray bytes = fileBytes(base);
    // The header's file size one short of the file: the codec warns and reads all of it.
    QByteArray shortSize = bytes;
    const quint32 length = quint32(bytes.size()) - 1;
    std::memcpy(shortSize.data() + 2, &length, 4);
    writeFile(dir.filePath("short.bmp"), shortSize);
    HIGEAR image = 0;
    ASSERT_EQ(IG_load_file(pathOf(dir, "short.bmp").constData(), &image), 0)
        << firstErrorText().toStdString();
    EXPECT_EQ(sizeOf(image), QSize(40, 30));
    EXPECT_EQ(rasterOf(dir, image).pixel(7, 9), QImage(base).pixel(7, 9));
    IG_image_delete(image);
    AT_INT pages = 0;
    EXPECT_EQ(IG_page_count_get(pathOf(dir, "short.bmp").constData(), &pages), 0);
    EXPECT_EQ(pages, 1);
    // Cut to two thirds: not an image the codec gives.
    writeFile(dir.filePath("cut.bmp"), bytes.left(bytes.size() * 2 / 3));
    IG_error_clear();
    EXPECT_EQ(IG_load_file(pathOf(dir, "cut.bmp").constData(), &image), 1);
    EXPECT_EQ(firstErrorCode(), IGE_CANT_DECODE);
    EXPECT_TRUE(firstErrorText().contains("cut.bmp")) << firstErrorText().toStdString();
    EXPECT_FALSE(firstErrorText().contains(dir.path())) << firstErrorText().toStdString();
}
