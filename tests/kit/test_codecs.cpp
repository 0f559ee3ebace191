// Reading and writing through the kit: every save row of the catalogue's format table at every
// depth, information records, page counts, loading by descriptor, failures.
#include "claimedsizes.h"
#include "kit_fixtures.h"
#include "support/drivesandbox.h"
#include "support/peakmemory.h"

#include <Magick++.h>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <atomic>
#include <fcntl.h>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kittest;

namespace {

// What a save gives at each depth: 0 for a file that reads back with the same size and depth,
// else the kit's error code.
struct SaveCase {
    // Only labels the trace and names the written file, so two rows that share an extension still
    // write distinct files.
    int row;
    // Judged by the rows, the low 16 bits give the file type and the bits above give the
    // compression. Row 2's 458754 is 2 + 7 × 65536 and reads back as type 2 with compression 7. A
    // plain type may still read back a compression of its own, as row 14's GIF reads back 8.
    int saveFormat;
    const char* extension;
    // Own (-1) here skips the read-back and only checks that the written file is not empty.
    int fileType;    // as the written file reads back
    int compression; // as the written file reads back
    // Expected results in the order Bits1, Bits4, Bits8, Gray8, Bits24. The test indexes them
    // alongside its depths array, so the two orders must match.
    int bits1, bits4, bits8, gray8, bits24;
};

// Short aliases keep the table's columns aligned; each one is the kit error code expected as the
// first error of a refused save.
constexpr int NC = IGE_FORMAT_HAS_NO_WRITER, BD = IGE_BIT_DEPTH_NOT_SUPPORTED,
              CD = IGE_COMPRESSION_NEEDS_OTHER_DEPTH, JG = IGE_JPEG_NEEDS_GRAY_OR_TRUE_COLOUR;
// A file type of a format written by the kit's own encoder and not read back by it (the
// codec library reads no PostScript here, and renders a metafile): its file is checked by
// outside tools in the test of the kit's own writers.
constexpr int Own = -1;

// Rows whose five entries are all NC have no writer at any depth, so for them the test only checks
// the refusal and never expects a file.
const SaveCase saveCases[] = {
    {1, 2, "bmp", 2, 0, 0, 0, 0, 0, 0},
    {2, 458754, "bmp", 2, 7, CD, CD, 0, 0, CD},
    {3, 196611, "301", 0, 0, NC, NC, NC, NC, NC},
    {4, 327683, "301", 0, 0, NC, NC, NC, NC, NC},
    {5, 262147, "301", 0, 0, NC, NC, NC, NC, NC},
    {6, 4, "cal", 4, 4, 0, BD, BD, BD, BD},
    {7, 5, "clp", 0, 0, NC, NC, NC, NC, NC},
    {8, 8, "dcx", 8, 7, 0, BD, 0, 0, 0},
    {9, 10, "eps", Own, 0, 0, 0, 0, 0, 0},
    {10, 852018, "fpx", 0, 0, NC, NC, NC, NC, NC},
    {11, 50, "fpx", 0, 0, NC, NC, NC, NC, NC},
    {12, 393266, "fpx", 0, 0, NC, NC, NC, NC, NC},
    {13, 786482, "fpx", 0, 0, NC, NC, NC, NC, NC},
    {14, 14, "gif", 14, 8, 0, 0, 0, 0, BD},
    {15, 196624, "ica", 0, 0, NC, NC, NC, NC, NC},
    {16, 262160, "ica", 0, 0, NC, NC, NC, NC, NC},
    {17, 18, "iff", 0, 0, NC, NC, NC, NC, NC},
    {18, 20, "imt", 0, 0, NC, NC, NC, NC, NC},
    {19, 21, "jpg", 21, 6, BD, BD, JG, 0, 0},
    {20, 196634, "mod", 0, 0, NC, NC, NC, NC, NC},
    {21, 262170, "mod", 0, 0, NC, NC, NC, NC, NC},
    {22, 27, "ncr", 0, 0, NC, NC, NC, NC, NC},
    {23, 262171, "ncr", 0, 0, NC, NC, NC, NC, NC},
    {24, 28, "pbm", 28, 0, 0, BD, BD, BD, BD},
    {25, 65564, "pbm", 28, 1, 0, BD, BD, BD, BD},
    {26, 30, "pct", 30, 0, BD, BD, BD, BD, 0},
    {27, 31, "pcx", 31, 7, 0, BD, 0, 0, 0},
    {28, 33, "png", 33, 14, 0, 0, 0, 0, 0},
    {29, 36, "psd", 36, 0, BD, BD, BD, 0, 0},
    {30, 37, "ras", 37, 0, 0, BD, 0, 0, 0},
    {31, 38, "sgi", 38, 0, BD, BD, BD, 0, 0},
    {32, 39, "tga", 39, 0, BD, BD, 0, 0, 0},
    {33, 40, "tif", 40, 0, 0, 0, 0, 0, 0},
    {34, 65576, "tif", 40, 1, 0, 0, 0, 0, 0},
    {35, 131112, "tif", 40, 2, 0, CD, CD, CD, CD},
    {36, 196648, "tif", 40, 3, 0, CD, CD, CD, CD},
    {37, 327720, "tif", 40, 5, 0, CD, CD, CD, CD},
    {38, 262184, "tif", 40, 4, 0, CD, CD, CD, CD},
    {39, 393256, "tif", 40, 6, JG, JG, JG, 0, 0},
    {40, 524328, "tif", 40, 8, 0, 0, 0, 0, 0},
    {41, 44, "wmf", Own, 0, 0, 0, 0, 0, 0},
    {42, 43, "xbm", 43, 0, 0, BD, BD, BD, BD},
    {43, 45, "xpm", 45, 0, 0, 0, 0, 0, BD},
    {44, 47, "xwd", 47, 0, 0, 0, 0, 0, 0},
};

class Codecs : public KitTest {};

// Gives an empty array both for a missing file and for an empty one; the callers only compare
// contents, so the two cases need not be told apart.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 3-page TIFF whose page k is 10*k pixels wide.
QString writeMultiPage(const QTemporaryDir& dir) {
    // Magick::writeImages puts the three images in one file as successive pages, 10, 20 and 30
    // pixels wide and 8 high, which the page tests compare against 10 * page.
    std::vector<Magick::Image> pages;
    for (int k = 1; k <= 3; ++k)
        pages.emplace_back(Magick::Geometry(size_t(10 * k), 8), Magick::Color("blue"));
    const QString path = dir.filePath("pages.tif");
    Magick::writeImages(pages.begin(), pages.end(), path.toStdString());
    return path;
}

} // namespace

// Walks every row at all five depths, 220 saves in all. Each refused case must report exactly one
// error with the table's code and leave no file. Each accepted case must read back at 40 by 24
// with the source depth, checked both through the information record and through a full load.
TEST_F(Codecs, EverySaveRowAtEveryDepthWritesFaithfullyOrRefuses) {
    const Depth depths[] = {Depth::Bits1, Depth::Bits4, Depth::Bits8, Depth::Gray8, Depth::Bits24};
    for (const SaveCase& c : saveCases) {
        // Gathered in the order of depths, so index d picks both the depth and its expected
        // result.
        const int expected[] = {c.bits1, c.bits4, c.bits8, c.gray8, c.bits24};
        for (int d = 0; d < 5; ++d) {
            SCOPED_TRACE(
                QStringLiteral("row %1, %2").arg(c.row).arg(nameOf(depths[d])).toStdString());
            // Clears the list before each save, so firstErrorCode reports this save's error and
            // not one left over from an earlier case.
            IG_error_clear();
            const HIGEAR image = loadFixture(dir, depths[d], 40, 24);
            const QString path =
                dir.filePath(QStringLiteral("row%1-%2.%3").arg(c.row).arg(d).arg(c.extension));
            const AT_ERRCOUNT errors =
                IG_save_file(image, path.toLocal8Bit().constData(), c.saveFormat);
            // The source is freed right after saving, because the read-back below loads its own
            // image.
            IG_image_delete(image);
            if (expected[d] != 0) {
                EXPECT_EQ(errors, 1);
                EXPECT_EQ(firstErrorCode(), expected[d]);
                EXPECT_FALSE(QFile::exists(path)) << "a refused save leaves no file";
                continue;
            }
            // Stops at the first unexpected failure, since the read-back would only add noise; the
            // streamed code names the kit's reason.
            ASSERT_EQ(errors, 0) << firstErrorCode();
            // Files from the kit's own encoders are only checked to be non-empty here. Their
            // contents are checked by outside tools in OwnEncodersWriteFilesThatOutsideToolsRead.
            if (c.fileType == Own) {
                EXPECT_GT(QFileInfo(path).size(), 0);
                continue;
            }
            // Both start at -1, so a call that succeeds without writing them fails the comparison
            // instead of matching a row value of 0.
            AT_MODE type = -1, compression = -1;
            AT_INFO_RECORD record{};
            ASSERT_EQ(IG_info_get(path.toLocal8Bit().constData(), &type, &compression, &record), 0);
            EXPECT_EQ(type, c.fileType);
            EXPECT_EQ(compression, c.compression);
            EXPECT_EQ(record.width, 40);
            EXPECT_EQ(record.height, 24);
            // The information is the file's header's: an X window dump keeps a palette of up
            // to 256 entries in 8-bit pixels.
            const bool dumpPalette = c.fileType == IG_FORMAT_XWD && bitsOf(depths[d]) < 8;
            // For example, a 1-bit image saved as XWD reports 8 bits in its record, yet the full
            // load below must still give back 1 bit.
            EXPECT_EQ(int(record.bitsPerPixel), dumpPalette ? 8 : bitsOf(depths[d]));
            HIGEAR back = 0;
            // The full load must give the source depth even where the record does not, so the two
            // checks differ only for X window dumps.
            ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &back), 0);
            AT_INT w = 0, h = 0, bits = 0;
            EXPECT_EQ(IG_image_dimensions_get(back, &w, &h, &bits), 0);
            EXPECT_EQ(w, 40);
            EXPECT_EQ(h, 24);
            EXPECT_EQ(bits, bitsOf(depths[d]));
            IG_image_delete(back);
        }
    }
}

// Round-trips a 24-bit raster through six lossless formats. Each result is saved again by the kit
// as a BMP (format 2) and read by Qt, so the pixels are judged by Qt's decoder rather than by the
// kit's loader alone.
TEST_F(Codecs, LosslessFormatsKeepThePixels) {
    const QImage source = makeRaster(Depth::Bits24, 40, 24);
    const HIGEAR image = loadRaster(dir, source);
    for (int format : {2, 33, 40, 524328, 65576, 47}) {
        // The path has no extension, so the load below has to recognise the format from the file's
        // contents.
        const QString path = dir.filePath(QStringLiteral("pixels-%1").arg(format));
        ASSERT_EQ(IG_save_file(image, path.toLocal8Bit().constData(), format), 0);
        HIGEAR back = 0;
        ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &back), 0);
        const QByteArray bmp = pathOf(dir, QStringLiteral("check-%1.bmp").arg(format));
        ASSERT_EQ(IG_save_file(back, bmp.constData(), 2), 0);
        // Converting to RGB888 gives Qt's reading a fixed 24-bit format to compare against the
        // source raster.
        EXPECT_EQ(QImage(QString::fromLocal8Bit(bmp)).convertToFormat(QImage::Format_RGB888),
                  source)
            << format;
        IG_image_delete(back);
    }
    IG_image_delete(image);
}

// Formats 99 and 0 name no writable file type. The other three pair a writable type with a
// compression in the high bits that the type does not offer: 9 for TIFF, 3 for JPEG, 4 for BMP.
TEST_F(Codecs, UnknownSaveFormatsAndCompressionsAreRefused) {
    const HIGEAR image = loadFixture(dir, Depth::Bits24);
    struct {
        int format;
        int code;
    } cases[] = {
        {99, IGE_FORMAT_NOT_WRITABLE},
        {0, IGE_FORMAT_NOT_WRITABLE},
        {40 + 9 * 65536, IGE_COMPRESSION_NOT_IN_FORMAT},
        {21 + 3 * 65536, IGE_COMPRESSION_NOT_IN_FORMAT},
        {2 + 4 * 65536, IGE_COMPRESSION_NOT_IN_FORMAT},
    };
    for (const auto& c : cases) {
        IG_error_clear();
        // A return of 1 is the count of errors recorded for this one call.
        EXPECT_EQ(IG_save_file(image, pathOf(dir, "x.out").constData(), c.format), 1);
        EXPECT_EQ(firstErrorCode(), c.code) << c.format;
    }
    IG_image_delete(image);
}

TEST_F(Codecs, AFailedSaveKeepsTheOldFileAndASuccessfulOneReplacesIt) {
    const QString target = dir.filePath("photo.jpg");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents");
    f.close();
    const HIGEAR mono = loadFixture(dir, Depth::Bits1);
    // A 1-bit image saved as JPEG (21) is refused for its depth, as row 19 of the table expects;
    // the earlier contents must survive byte for byte.
    EXPECT_EQ(IG_save_file(mono, target.toLocal8Bit().constData(), 21), 1);
    EXPECT_EQ(firstErrorCode(), IGE_BIT_DEPTH_NOT_SUPPORTED);
    EXPECT_EQ(readAll(target), "old contents");
    const HIGEAR colour = loadFixture(dir, Depth::Bits24);
    EXPECT_EQ(IG_save_file(colour, target.toLocal8Bit().constData(), 21), 0);
    // The JPEG start-of-image marker, followed by the 0xff of the next marker, shows that the old
    // text was replaced by a real JPEG.
    EXPECT_TRUE(readAll(target).startsWith("\xff\xd8\xff"));
    // Nothing is left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList({"photo*"}, QDir::Files), QStringList{"photo.jpg"});
    IG_image_delete(mono);
    IG_image_delete(colour);
}

TEST_F(Codecs, AnUnwritableTargetIsAWriteError) {
    const HIGEAR image = loadFixture(dir, Depth::Bits24);
    // The parent folders do not exist and are not created, which gives the write error.
    EXPECT_EQ(IG_save_file(image, pathOf(dir, "missing/dir/x.bmp").constData(), 2), 1);
    EXPECT_EQ(firstErrorCode(), IGE_FILE_CANT_BE_WRITTEN);
    // Cleared so the three calls below start from an empty list; only their counts are checked,
    // not their codes.
    IG_error_clear();
    // An empty path, a null path and the null image handle 0 must each be counted as one error.
    EXPECT_EQ(IG_save_file(image, "", 2), 1);
    EXPECT_EQ(IG_save_file(image, nullptr, 2), 1);
    EXPECT_EQ(IG_save_file(0, pathOf(dir, "x.bmp").constData(), 2), 1);
    IG_image_delete(image);
}

TEST_F(Codecs, FilesThatCannotBeDecodedFailToLoad) {
    // Writes the bytes under the given name and returns the local 8-bit path the kit calls take.
    // The QFile closes when the lambda returns, so the bytes are on disk before any read.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name).toLocal8Bit();
    };
    // A large JPEG cut off before its image data.
    QImage big(2000, 1500, QImage::Format_RGB888);
    big.fill(Qt::darkGreen);
    ASSERT_TRUE(big.save(dir.filePath("big.jpg")));
    const QByteArray whole = readAll(dir.filePath("big.jpg"));
    // Offset of the start-of-scan marker. Cutting there keeps every header, the frame header
    // included, but drops every byte of image data.
    const int scan = whole.indexOf("\xff\xda");
    ASSERT_GT(scan, 0);
    // Unreadable contents give IGE_CANT_DECODE whatever the extension, an invented one or an empty
    // file included; only a missing path gives IGE_FILE_NOT_FOUND.
    struct {
        QByteArray path;
        int code;
    } cases[] = {
        {pathOf(dir, "absent.bmp"), IGE_FILE_NOT_FOUND},
        {write("noise.jpg", QByteArray(500, 'z')), IGE_CANT_DECODE},
        {write("noise.xyz", QByteArray(500, 'z')), IGE_CANT_DECODE},
        {write("empty.bmp", QByteArray()), IGE_CANT_DECODE},
        {write("header.jpg", whole.left(scan)), IGE_CANT_DECODE},
        {write("bad.bmp", QByteArray("BM") + QByteArray(60, '\x7f')), IGE_CANT_DECODE},
    };
    for (const auto& c : cases) {
        IG_error_clear();
        // Starts non-zero, so the check below proves that a failed load writes 0 back instead of
        // leaving the handle untouched.
        HIGEAR image = 77;
        EXPECT_EQ(IG_load_file(c.path.constData(), &image), 1) << c.path.constData();
        EXPECT_EQ(image, 0u);
        EXPECT_EQ(firstErrorCode(), c.code) << c.path.constData();
        // A JPEG whose frame header is intact has its page and its information; only its
        // image cannot be loaded.
        if (c.path.endsWith("header.jpg"))
            continue;
        AT_INT pages = 5;
        // A file that cannot be decoded must also fail the page count and the information call, so
        // nothing reports a page for a file that will not load.
        EXPECT_NE(IG_page_count_get(c.path.constData(), &pages), 0) << c.path.constData();
        AT_MODE type = 0, compression = 0;
        AT_INFO_RECORD record{};
        EXPECT_NE(IG_info_get(c.path.constData(), &type, &compression, &record), 0)
            << c.path.constData();
    }
    // A null path together with a null result pointer must give a non-zero error count.
    EXPECT_NE(IG_load_file(nullptr, nullptr), 0);
}

TEST_F(Codecs, InformationRecordHasTheCallersLayout) {
    struct {
        Depth depth;
        uint16_t planes;
        uint32_t bits;
        uint32_t colours;
    } cases[] = {
        {Depth::Bits1, 1, 1, 2},
        {Depth::Bits4, 1, 4, 16},
        {Depth::Bits8, 1, 8, 256},
        {Depth::Bits24, 1, 24, 16777216},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("info-%1.bmp").arg(nameOf(c.depth)));
        // 33 by 17 makes width and height distinct, so fields read at swapped offsets would show.
        QImage raster = makeRaster(c.depth, 33, 17);
        raster.setDotsPerMeterX(3780); // 96 dpi
        raster.setDotsPerMeterY(3780);
        ASSERT_TRUE(raster.save(path));
        AT_MODE type = 0, compression = -1;
        // The record is read as 40 raw bytes, so each field is checked at its byte offset. Filling
        // it with 0xee first makes any field the kit leaves unwritten fail its check instead of
        // passing as zero.
        unsigned char record[40];
        std::memset(record, 0xee, sizeof record);
        ASSERT_EQ(IG_info_get(path.toLocal8Bit().constData(), &type, &compression,
                              reinterpret_cast<AT_INFO_RECORD*>(record)),
                  0);
        EXPECT_EQ(type, IG_FORMAT_BMP);
        EXPECT_EQ(compression, IG_COMPRESSION_NONE);
        // Reads a little-endian 32-bit value at a byte offset. The top byte is widened before its
        // shift, so a byte of 0x80 or more cannot overflow a signed int.
        auto u32 = [&](int at) {
            return uint32_t(record[at] | record[at + 1] << 8 | record[at + 2] << 16 |
                            uint32_t(record[at + 3]) << 24);
        };
        // Width sits at offset 4, height at 8, planes as 16 bits at 12, bits per pixel at 16 and
        // the colour count at 36. The count is 2 to the power of the bits, e.g. 16 for 4 bits and
        // 16777216 for 24.
        EXPECT_EQ(u32(4), 33u);
        EXPECT_EQ(u32(8), 17u);
        EXPECT_EQ(uint16_t(record[12] | record[13] << 8), c.planes);
        EXPECT_EQ(u32(16), c.bits);
        EXPECT_EQ(u32(36), c.colours);
        // The loaded image's header agrees at the offsets callers read.
        HIGEAR image = 0;
        ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 0);
        const AT_INFO_RECORD* header = nullptr;
        // IG_image_DIB_pntr_get gives a pointer to the loaded image's header, which is compared
        // byte by byte with the file's record for the planes and the colour count.
        ASSERT_EQ(IG_image_DIB_pntr_get(image, &header), 0);
        const auto* bytes = reinterpret_cast<const unsigned char*>(header);
        EXPECT_EQ(std::memcmp(bytes + 12, record + 12, 2), 0);
        EXPECT_EQ(std::memcmp(bytes + 36, record + 36, 4), 0);
        AT_MODE loadedCompression = -1;
        EXPECT_EQ(IG_image_compression_type_get(image, &loadedCompression), 0);
        EXPECT_EQ(loadedCompression, IG_COMPRESSION_NONE);
        IG_image_delete(image);
    }
}

TEST_F(Codecs, PagesCountAndLoadByDescriptor) {
    const QString path = writeMultiPage(dir);
    AT_INT pages = 0;
    ASSERT_EQ(IG_page_count_get(path.toLocal8Bit().constData(), &pages), 0);
    EXPECT_EQ(pages, 3);
    // A raw POSIX descriptor, opened once and reused for all three pages and for the two
    // out-of-range requests.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (int page = 1; page <= 3; ++page) {
        HIGEAR image = 0;
        // On failure the lambda copies the first error's text into a 300-byte buffer, so the
        // message names the kit's reason; gtest only evaluates the streamed part when the
        // assertion fails.
        ASSERT_EQ(IG_load_FD(fd, 0, uint32_t(page), 1, &image), 0) << page << " " << [] {
            char t[300];
            IG_error_get(0, t, sizeof t, nullptr);
            return std::string(t);
        }();
        AT_INT w = 0, h = 0;
        IG_image_dimensions_get(image, &w, &h, nullptr);
        EXPECT_EQ(w, 10 * page);
        EXPECT_EQ(h, 8);
        IG_image_delete(image);
    }
    // Pages count from 1. Both 0 and 4 lie outside 1..3 and must give IGE_PAGE_NOT_PRESENT with a
    // zeroed handle.
    for (uint32_t page : {0u, 4u}) {
        IG_error_clear();
        HIGEAR image = 0;
        EXPECT_EQ(IG_load_FD(fd, 0, page, 1, &image), 1);
        EXPECT_EQ(image, 0u);
        EXPECT_EQ(firstErrorCode(), IGE_PAGE_NOT_PRESENT);
    }
    ::close(fd);
    HIGEAR image = 0;
    // Both the invalid descriptor -1 and the descriptor just closed must fail.
    EXPECT_NE(IG_load_FD(-1, 0, 1, 1, &image), 0);
    EXPECT_NE(IG_load_FD(fd, 0, 1, 1, &image), 0); // closed
    // A single-page file by name is its first page.
    ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 0);
    AT_INT w = 0;
    IG_image_dimensions_get(image, &w, nullptr, nullptr);
    // Loading the three-page file by name gives page 1, hence a width of 10.
    EXPECT_EQ(w, 10);
    IG_image_delete(image);
    const QString single = dir.filePath("single.bmp");
    makeRaster(Depth::Bits8).save(single);
    // A BMP written by Qt counts as exactly one page.
    EXPECT_EQ(IG_page_count_get(single.toLocal8Bit().constData(), &pages), 0);
    EXPECT_EQ(pages, 1);
}

// A progressive JPEG holds the coefficients of its whole image while it is decoded, at any
// scale: its reduced loads on many threads share the decoding budget as full ones do, so that
// together they take no more memory than the budget allows.
TEST_F(Codecs, ReducedLoadsOfProgressiveJpegsOnManyThreadsStayWithinTheBudget) {
    const QString path = dir.filePath("progressive.jpg");
    QProcess convert;
    // ImageMagick's convert writes a 4000 by 3000 gradient, 12 million pixels; -interlace JPEG
    // makes the file progressive.
    convert.start(QStringLiteral("convert"), {"-size", "4000x3000", "gradient:red-blue",
                                              "-interlace", "JPEG", "-quality", "85", path});
    // Waits up to 60 seconds; a missing convert or a failed run stops the test here.
    ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0);
    const QByteArray name = path.toLocal8Bit();
    // The peak is reset just before the loads, so what is measured is the eight decodes' rise over
    // this baseline.
    qvtest::resetPeakMemory();
    const double before = qvtest::peakMemoryMb();
    ASSERT_GE(before, 0);
    std::vector<std::thread> loaders;
    // Atomic because the eight threads increment it concurrently.
    std::atomic<int> loaded{0};
    // Large blocks go straight back to the system when freed, so that the peak shows the
    // decodes' memory rather than what the allocator keeps for each thread.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    for (int t = 0; t < 8; ++t)
        loaders.emplace_back([&] {
            HIGEAR image = 0;
            // Only successful loads are counted; a failed one leaves image at 0, and that 0 is
            // still passed to IG_image_delete.
            if (IG_load_file(name.constData(), &image) == 0)
                ++loaded;
            IG_image_delete(image);
        });
    for (std::thread& loader : loaders)
        loader.join();
    EXPECT_EQ(loaded, 8);
    // Each decode holds some 36 MB of coefficients: eight at once would take about 290 MB.
    EXPECT_LT(qvtest::peakMemoryMb() - before, 150);
}

TEST_F(Codecs, LargeJpegLoadsReducedAndDecodesInFullWhenNeeded) {
    QImage photo(2000, 1500, QImage::Format_RGB888);
    photo.fill(Qt::white);
    // Rows and columns 0 to 99 turn red and everything else stays white, so a point's colour tells
    // which area it came from after scaling or mirroring.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            photo.setPixel(x, y, qRgb(200, 0, 0)); // a red block in the top left corner
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(photo.save(path, nullptr, 95));
    HIGEAR image = 0;
    // Whatever the load keeps internally, the image must report the file's own size, 2000 by 1500,
    // at 24 bits.
    ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 0);
    AT_INT w = 0, h = 0, bits = 0;
    IG_image_dimensions_get(image, &w, &h, &bits);
    EXPECT_EQ(w, 2000);
    EXPECT_EQ(h, 1500);
    EXPECT_EQ(bits, 24);
    HIGEAR copy = 0;
    // The copy is taken before any thumbnail; its later flip and save must still work at full
    // size.
    ASSERT_EQ(IG_image_duplicate(image, &copy), 0);
    HIGEAR thumb = 0;
    // 128 by 96 keeps the 4:3 ratio of 2000 by 1500.
    ASSERT_EQ(IG_IP_thumbnail_create(image, &thumb, 128, 96, 0), 0);
    IG_image_dimensions_get(thumb, &w, &h, &bits);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 96);
    // A thumbnail larger than the reduced decode comes from the full image.
    HIGEAR large = 0;
    // At 1200 by 900 the scale is 0.6, so the red block covers roughly 0 to 59 on each axis. Pixel
    // (20, 20) is inside it and (100, 100) is outside, hence the red and the green checks.
    ASSERT_EQ(IG_IP_thumbnail_create(image, &large, 1200, 900, 0), 0);
    IG_image_dimensions_get(large, &w, &h, &bits);
    EXPECT_EQ(w, 1200);
    EXPECT_EQ(h, 900);
    const QImage largePixels = rasterOf(dir, large);
    EXPECT_GT(qRed(largePixels.pixel(20, 20)), 150);
    EXPECT_GT(qGreen(largePixels.pixel(100, 100)), 200);
    IG_image_delete(large);
    // The copy saves at full size, and the full decode keeps the image's pixels in place.
    ASSERT_EQ(IG_IP_flip(copy, 0), 0);
    const QByteArray out = pathOf(dir, "mirrored.bmp");
    ASSERT_EQ(IG_save_file(copy, out.constData(), 2), 0);
    const QImage mirrored(QString::fromLocal8Bit(out));
    EXPECT_EQ(mirrored.size(), QSize(2000, 1500));
    EXPECT_GT(qRed(mirrored.pixel(1950, 50)), 150);
    EXPECT_LT(qGreen(mirrored.pixel(1950, 50)), 60);
    EXPECT_GT(qGreen(mirrored.pixel(50, 50)), 200);
    // Each of the three remaining handles must delete without error; large was already freed
    // above.
    for (HIGEAR h : {image, copy, thumb})
        EXPECT_EQ(IG_image_delete(h), 0);
}

TEST_F(Codecs, LargeGreyJpegStaysEightBitsThroughTheFullDecode) {
    // A uniform grey of 90 at 1600 by 1200; both the load and the rotation below must keep it at 8
    // bits rather than widen it to 24.
    QImage grey(1600, 1200, QImage::Format_Grayscale8);
    grey.fill(90);
    const QString path = dir.filePath("grey.jpg");
    ASSERT_TRUE(grey.save(path));
    HIGEAR image = 0;
    ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 0);
    EXPECT_EQ(bitsOf(image), 8);
    // One quarter turn swaps the sides to 1200 by 1600. The pixel sampled at the centre, (600,
    // 800), must still be the fill value 90, within 3.
    ASSERT_EQ(IG_IP_rotate_multiple_90(image, 1), 0);
    EXPECT_EQ(bitsOf(image), 8);
    EXPECT_EQ(sizeOf(image), QSize(1200, 1600));
    EXPECT_NEAR(qGray(rasterOf(dir, image).pixel(600, 800)), 90, 3);
    IG_image_delete(image);
}

// Pages and information of a JPEG come from its header, wherever the application segments
// in front of it leave the frame header: within the first bytes of the file or far behind.
TEST_F(Codecs, JpegHeaderIsFoundBehindLargeApplicationSegments) {
    struct Case {
        const char* name;
        int segments; // APP15 segments of 65000 bytes between the start and the frame
        bool grey;
    } cases[] = {{"plain.jpg", 0, false}, {"grey.jpg", 0, true}, {"tagged.jpg", 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(700, 300, c.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        picture.fill(Qt::gray);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPEG"));
        QByteArray segments;
        for (int i = 0; i < c.segments; ++i)
            segments += QByteArray("\xff\xef\xfd\xe8", 4) + QByteArray(65000 - 2, 'x');
        // Inserted at offset 2, right after the two-byte start-of-image marker, so the segments
        // come before every segment Qt wrote.
        bytes.insert(2, segments);
        const QString path = dir.filePath(c.name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        AT_INT pages = 0;
        EXPECT_EQ(IG_page_count_get(path.toLocal8Bit().constData(), &pages), 0);
        EXPECT_EQ(pages, 1);
        AT_MODE type = 0, compression = 0;
        AT_INFO_RECORD record{};
        ASSERT_EQ(IG_info_get(path.toLocal8Bit().constData(), &type, &compression, &record), 0);
        EXPECT_EQ(type, IG_FORMAT_JPEG);
        EXPECT_EQ(compression, IG_COMPRESSION_JPEG);
        EXPECT_EQ(record.width, 700);
        EXPECT_EQ(record.height, 300);
        // A grey picture must report 8 bits and a colour one 24, even when the frame header sits
        // behind the added segments.
        EXPECT_EQ(record.bitsPerPixel, c.grey ? 8u : 24u);
        HIGEAR image = 0;
        ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 0);
        EXPECT_EQ(sizeOf(image), QSize(700, 300));
        IG_image_delete(image);
    }
}

TEST_F(Codecs, ReadOnlyAndAliasFormatsLoadWithTheirTypes) {
    struct {
        const char* name;
        const char* magick;
        Magick::CompressionType compression;
        int fileType;
        // These are the kit's codes as IG_info_get reports them. The two PNM rows expect 1, and
        // the RLE BMP expects 7, the same code that row 2 of the save table reads back for BMP.
        int compressionCode;
    } cases[] = {
        {"icon.ico", "ICO", Magick::UndefinedCompression, IG_FORMAT_ICO, 0},
        {"grey.pgm", "PGM", Magick::UndefinedCompression, IG_FORMAT_PGM, 1},
        {"colour.ppm", "PPM", Magick::UndefinedCompression, IG_FORMAT_PPM, 1},
        {"bitmap.dib", "BMP3", Magick::UndefinedCompression, IG_FORMAT_BMP, 0},
        {"runs.rle", "BMP3", Magick::RLECompression, IG_FORMAT_BMP, 7},
        {"layers.psd", "PSD", Magick::UndefinedCompression, IG_FORMAT_PSD, 0},
        {"photo.pcd", "PCD", Magick::UndefinedCompression, IG_FORMAT_PHOTOCD, 0},
        {"named.tif", "BMP3", Magick::UndefinedCompression, IG_FORMAT_BMP, 0}, // contents win
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        Magick::Image sample(Magick::Geometry(64, 48), Magick::Color("orange"));
        // BMP run-length compression applies to palette images, so that row is made a palette
        // image before its compression is set.
        if (c.compression != Magick::UndefinedCompression) {
            sample.type(Magick::PaletteType);
            sample.compressType(c.compression);
        }
        sample.magick(c.magick);
        sample.write(path.toStdString());
        AT_MODE type = 0, compression = -1;
        ASSERT_EQ(IG_info_get(path.toLocal8Bit().constData(), &type, &compression, nullptr), 0)
            << c.name;
        EXPECT_EQ(type, c.fileType) << c.name;
        EXPECT_EQ(compression, c.compressionCode) << c.name;
        AT_INT pages = 0;
        EXPECT_EQ(IG_page_count_get(path.toLocal8Bit().constData(), &pages), 0) << c.name;
        EXPECT_EQ(pages, 1) << c.name;
        HIGEAR image = 0;
        ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 0) << c.name;
        // Only a lower bound on the width is checked, so a format that gives a picture larger than
        // the 64 by 48 sample still passes.
        EXPECT_GE(sizeOf(image).width(), 64) << c.name;
        IG_image_delete(image);
    }
    // A Photo CD's resolutions are asked for as pages; each gives the image.
    const int fd = ::open(dir.filePath("photo.pcd").toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    HIGEAR image = 0;
    // The page count above gave 1 for this file, yet page 5 must load, because this format's pages
    // select resolutions.
    EXPECT_EQ(IG_load_FD(fd, 0, 5, 1, &image), 0);
    ::close(fd);
    IG_image_delete(image);
}

namespace {

// Appends the low 16 bits little-endian, low byte first, as the metafile and Halo layouts below
// need; any higher bits are dropped.
void put16(QByteArray& out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}
// Low half first, giving a little-endian 32-bit value; e.g. 0x00030001 appends the bytes 01 00 03
// 00.
void put32(QByteArray& out, uint32_t value) {
    put16(out, int(value & 0xffff));
    put16(out, int(value >> 16));
}

// A placeable metafile of 100 by 100 units holding one rectangle.
QByteArray tinyMetafile() {
    QByteArray records;
    // Each record is its size in 16-bit words as 32 bits, then its function, then its parameters.
    // Its size is therefore 3 plus the parameter count: the rectangle's 4 parameters make a record
    // of 7 words.
    auto record = [&](int function, std::initializer_list<int> params) {
        put32(records, uint32_t(3 + params.size()));
        put16(records, function);
        for (int p : params)
            put16(records, p);
    };
    record(0x020C, {100, 100}); // window extent
    record(0x020B, {0, 0});     // window origin
    record(0x041B, {80, 80, 10, 10});
    // Function 0 with no parameters is the record that ends the metafile.
    record(0x0000, {});
    QByteArray placeable;
    put32(placeable, 0x9AC6CDD7u);
    // After the 32-bit key come the handle, the bounding box (left 0, top 0, right 100, bottom
    // 100) and 1440 units per inch, each as a 16-bit word.
    for (int word : {0, 0, 0, 100, 100, 1440})
        put16(placeable, word);
    // The 32-bit reserved field, always written as 0.
    put32(placeable, 0);
    uint16_t checksum = 0;
    // The checksum XORs the first ten 16-bit words, the 20 bytes written so far, as the placeable
    // header requires.
    for (int i = 0; i < 20; i += 2)
        checksum ^= uint16_t(uint8_t(placeable[i]) | uint8_t(placeable[i + 1]) << 8);
    put16(placeable, checksum);
    QByteArray header;
    // Type 1, a header of 9 words and version 0x300.
    for (int word : {1, 9, 0x300})
        put16(header, word);
    // Then the file size in words, header plus records, followed by no objects, the largest record
    // at 7 words (the rectangle) and no parameters.
    put32(header, uint32_t(9 + records.size() / 2));
    put16(header, 0);
    put32(header, 7);
    put16(header, 0);
    return placeable + header + records;
}

// A MacPaint page: a 512-byte header and 720 packed lines of 72 white bytes.
QByteArray tinyMacPaint() {
    // The 512-byte header is all zero bytes; only the 720 lines after it carry the picture.
    QByteArray out(512, '\0');
    // Each line appends the same two bytes; the test expects the page to load as 576 by 720 at 1
    // bit.
    for (int line = 0; line < 720; ++line)
        out.append("\xb9\x00", 2);
    return out;
}

// A Halo picture of 8 by 2 pixels, each line one run of colour 5.
QByteArray tinyHalo() {
    QByteArray out;
    // Width 8 and height 2, followed by a third word of 0.
    for (int word : {8, 2, 0})
        put16(out, word);
    for (int line = 0; line < 2; ++line) {
        // Each line starts with its byte count as a 16-bit word, 3, matching the three bytes
        // appended after it.
        put16(out, 3);
        out.append("\x88\x05\x00", 3);
    }
    return out;
}

} // namespace

TEST_F(Codecs, ReadOnlyFormatsWithoutAWriterLoad) {
    struct {
        const char* name;
        QByteArray bytes;
        int fileType;
        QSize size;
        int bits;
    } cases[] = {
        {"drawing.wmf", tinyMetafile(), IG_FORMAT_WMF, QSize(5, 5), 24},
        {"page.mac", tinyMacPaint(), IG_FORMAT_MACPAINT, QSize(576, 720), 1},
        {"halo.cut", tinyHalo(), IG_FORMAT_CUT, QSize(8, 2), 8},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        AT_MODE type = 0;
        // Compression and record are passed as null, so the information call must accept a request
        // for the type alone.
        ASSERT_EQ(IG_info_get(path.toLocal8Bit().constData(), &type, nullptr, nullptr), 0)
            << c.name;
        EXPECT_EQ(type, c.fileType);
        HIGEAR image = 0;
        ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 0) << c.name;
        EXPECT_EQ(sizeOf(image), c.size) << c.name;
        EXPECT_EQ(bitsOf(image), c.bits) << c.name;
        IG_image_delete(image);
    }
}

TEST_F(Codecs, DrivePathsGoThroughTheDriveMap) {
    qv::test::DriveSandbox sandbox;
    // The sandbox maps drive letter Q to the folder it returns, where the Photos folder is then
    // created.
    const QString root = sandbox.addDrive(QLatin1Char('Q'));
    QDir(root).mkpath("Photos");
    const HIGEAR image = loadFixture(dir, Depth::Bits8);
    ASSERT_EQ(IG_save_file(image, "Q:\\Photos\\Out.bmp", 2), 0);
    EXPECT_TRUE(QFile::exists(root + "/Photos/Out.bmp"));
    HIGEAR back = 0;
    // The load uses upper case and the information call lower case for the file saved as
    // Q:\Photos\Out.bmp. Drive letters and path parts must therefore match case-insensitively,
    // while the file stays stored as Photos/Out.bmp.
    ASSERT_EQ(IG_load_file("Q:\\PHOTOS\\OUT.BMP", &back), 0);
    AT_MODE type = 0;
    EXPECT_EQ(IG_info_get("q:\\photos\\out.bmp", &type, nullptr, nullptr), 0);
    EXPECT_EQ(type, IG_FORMAT_BMP);
    AT_INT pages = 0;
    EXPECT_EQ(IG_page_count_get("Q:\\Photos\\Out.bmp", &pages), 0);
    EXPECT_EQ(pages, 1);
    IG_image_delete(image);
    IG_image_delete(back);
}

TEST_F(Codecs, ErrorListKeepsTheFirstErrorsUntilCleared) {
    // The list starts empty: index 0 holds no error, so IG_error_get returns 1 and sets the code
    // to 0.
    EXPECT_EQ(IG_error_check(), 0);
    char text[8];
    AT_INT code = 1;
    EXPECT_EQ(IG_error_get(0, text, sizeof text, &code), 1);
    EXPECT_EQ(code, 0);
    HIGEAR image = 0;
    // One missing-file error is followed by 100 invalid-image errors from deleting a handle that
    // was never made. That is 101 errors, of which the list keeps the first 64.
    IG_load_file(pathOf(dir, "absent.bmp").constData(), &image);
    for (int i = 0; i < 100; ++i)
        IG_image_delete(12345);
    EXPECT_EQ(IG_error_check(), 64);
    EXPECT_EQ(IG_error_get(0, text, sizeof text, &code), 0);
    EXPECT_EQ(code, IGE_FILE_NOT_FOUND);
    // An 8-byte buffer keeps 7 characters and the terminating zero.
    EXPECT_EQ(qstrlen(text), sizeof text - 1); // cut to the buffer, terminated
    // Null text with length 0 is accepted when only the code is wanted; entry 1 is the first of
    // the invalid-image errors.
    EXPECT_EQ(IG_error_get(1, nullptr, 0, &code), 0);
    EXPECT_EQ(code, IGE_INVALID_IMAGE);
    // A negative index is refused with a return of 1.
    EXPECT_EQ(IG_error_get(-1, text, sizeof text, &code), 1);
    EXPECT_EQ(IG_error_clear(), 0);
    EXPECT_EQ(IG_error_check(), 0);
}

TEST_F(Codecs, ExtensionsAreKnownByName) {
    // The two known names load and unload whatever their letter case. An unknown name gives 1 and
    // IGE_EXTENSION_UNKNOWN, and a null name gives 1.
    EXPECT_EQ(IG_ext_load("igfpx32s.dll"), 0);
    EXPECT_EQ(IG_ext_load("IGLZW32S.DLL"), 0);
    EXPECT_EQ(IG_ext_unload("igfpx32s.dll"), 0);
    EXPECT_EQ(IG_ext_unload("iglzw32s.dll"), 0);
    EXPECT_EQ(IG_ext_load("igjpg32s.dll"), 1);
    EXPECT_EQ(firstErrorCode(), IGE_EXTENSION_UNKNOWN);
    EXPECT_EQ(IG_ext_load(nullptr), 1);
}

// A small file whose header claims a huge size is refused from that header, quickly and with
// the kit's own error, whether or not the codec library's policy would have stopped it.
TEST_F(Codecs, FilesClaimingTooManyPixelsAreRefusedFromTheirHeaders) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"huge.jpg", jpegClaiming(60000, 60000)},
        {"huge.png", pngClaiming(60000, 60000)},
        // Within the codec library's usual side limits, past the kit's pixel count.
        {"square.png", pngClaiming(15000, 15000)},
        {"wide.png", pngClaiming(200'000'001, 1)},
        {"sides.png", pngClaiming(0xffffffffu, 0xffffffffu)},
        {"screen.gif", gifClaiming(60000, 60000, 1, 1)},
        {"frame.gif", gifClaiming(1, 1, 60000, 60000)},
        {"huge.bmp", bmpClaiming(60000, 60000)},
        {"topdown.bmp", bmpClaiming(60000, -60000)},
        {"huge.tif", tiffClaiming({QSize(60000, 60000)})},
        {"square.tga", tgaClaiming(15000, 15000)},
    };
    // These cases put the bound below 200,000,001 pixels (wide.png) and below 15000 × 15000 =
    // 225,000,000 (square.png, square.tga). In sides.png the product of the sides exceeds what a
    // signed 64-bit count holds.
    for (const auto& c : cases) {
        // An empty array would mean the generator refused to build the file, and the case would
        // then test nothing.
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        IG_error_clear();
        QElapsedTimer clock;
        clock.start();
        // A non-zero start, so the check below shows that the refusal writes 0 to the handle.
        HIGEAR image = 7;
        EXPECT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 1) << c.name;
        EXPECT_EQ(image, 0u) << c.name;
        // The file claims up to 60000 × 60000 = 3.6 billion pixels, so a refusal within 3 seconds
        // has to come from the header.
        EXPECT_LT(clock.elapsed(), 3000) << c.name;
        char text[300] = {};
        AT_INT code = 0;
        IG_error_get(0, text, sizeof text, &code);
        EXPECT_EQ(code, IGE_IMAGE_TOO_LARGE) << c.name << ": " << text;
        // Besides the code, the error's text must contain "too large".
        EXPECT_NE(std::string(text).find("too large"), std::string::npos) << text;
        // The same refusal by descriptor, at any page.
        IG_error_clear();
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // The descriptor is opened for this case only and closed after the check, so the next case
        // starts with none open.
        EXPECT_EQ(IG_load_FD(fd, 0, 1, 1, &image), 1) << c.name;
        EXPECT_EQ(firstErrorCode(), IGE_IMAGE_TOO_LARGE) << c.name;
        ::close(fd);
    }
}

// The same crafted files at an honest size, and sizes up to the bound, are no concern of it.
TEST_F(Codecs, FilesWithinThePixelBoundLoadAsBefore) {
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"small.jpg", jpegClaiming(16, 16), QSize(16, 16)},
        {"small.png", pngClaiming(16, 16), QSize(16, 16)},
        {"small.bmp", bmpClaiming(16, 16), QSize(16, 16)},
        {"small.gif", gifClaiming(1, 1, 1, 1), QSize(1, 1)},
        {"pages.tif", tiffClaiming({QSize(4, 4), QSize(2, 8)}), QSize(4, 4)},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        HIGEAR image = 0;
        ASSERT_EQ(IG_load_file(path.toLocal8Bit().constData(), &image), 0) << c.name;
        EXPECT_EQ(sizeOf(image), c.size) << c.name;
        IG_image_delete(image);
    }
}

namespace {

// The raster as 24-bit pixels, for comparing with what an outside tool renders.
QImage rgbOf(const QImage& image) {
    // Converting both sides to one format lets QImage equality and pixel reads compare colours
    // alone.
    return image.convertToFormat(QImage::Format_RGB888);
}

} // namespace

// The encoders of the kit's own write files that tools nobody here wrote read back: TIFF
// Huffman and two-dimensional G3 (tiffinfo names the compression, ImageMagick gives every
// pixel back), Encapsulated PostScript (ghostscript renders every pixel at the file's
// resolution) and the placeable metafile (ImageMagick reads a metafile of the image's size and
// colours).
TEST_F(Codecs, OwnEncodersWriteFilesThatOutsideToolsRead) {
    auto fixture = [&](Depth depth) {
        QImage raster = makeRaster(depth, 40, 24);
        // The resolution written into the fixture equals the -r100 and -density 100 given to the
        // tools below, so renderings come back at 40 by 24.
        raster.setDotsPerMeterX(3937); // 100 dots per inch
        raster.setDotsPerMeterY(3937);
        return raster;
    };
    const QImage bilevel = fixture(Depth::Bits1);
    const HIGEAR mono = loadRaster(dir, bilevel, "mono.bmp");
    for (const auto& [format, scheme] :
         {std::pair{131112, "CCITT RLE"}, std::pair{327720, "2-d encoding"}}) {
        const QString path = dir.filePath(QStringLiteral("fax-%1.tif").arg(format));
        ASSERT_EQ(IG_save_file(mono, path.toLocal8Bit().constData(), format), 0);
        EXPECT_TRUE(outsideTool("tiffinfo", {path}).contains(scheme)) << scheme;
        const QString png = path + QStringLiteral(".png");
        // convert's output text is ignored; its result is checked only through the PNG it leaves.
        outsideTool("convert", {path, png});
        ASSERT_TRUE(QFile::exists(png)) << png.toStdString();
        const QImage back = rgbOf(QImage(png));
        ASSERT_EQ(back.size(), bilevel.size());
        int differing = 0;
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x)
                differing += back.pixel(x, y) != bilevel.pixel(x, y);
        EXPECT_EQ(differing, 0) << format;
    }
    IG_image_delete(mono);

    for (Depth depth : {Depth::Bits1, Depth::Bits4, Depth::Gray8, Depth::Bits24}) {
        SCOPED_TRACE(nameOf(depth));
        const QImage source = fixture(depth);
        const HIGEAR image =
            loadRaster(dir, source, QStringLiteral("own-%1.bmp").arg(nameOf(depth)));
        const QString eps = dir.filePath(QStringLiteral("own-%1.eps").arg(nameOf(depth)));
        // Format 10 is EPS, as in row 9 of the table.
        ASSERT_EQ(IG_save_file(image, eps.toLocal8Bit().constData(), 10), 0);
        const QString rendered = eps + QStringLiteral(".ppm");
        // -r100 matches the image's resolution and -dEPSCrop crops to the bounding box, so a
        // faithful file renders to 40 by 24 and must equal the source pixel for pixel.
        outsideTool("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r100",
                           "-dEPSCrop", "-sOutputFile=" + rendered, eps});
        EXPECT_EQ(rgbOf(QImage(rendered)), rgbOf(source));

        const QString wmf = dir.filePath(QStringLiteral("own-%1.wmf").arg(nameOf(depth)));
        ASSERT_EQ(IG_save_file(image, wmf.toLocal8Bit().constData(), 44), 0);
        const QList<QByteArray> size =
            outsideTool("identify", {"-density", "100", "-format", "%m %w %h", wmf}).split(' ');
        ASSERT_EQ(size.size(), 3) << wmf.toStdString();
        EXPECT_EQ(size[0], "WMF");
        EXPECT_NEAR(size[1].toInt(), 40, 1);
        EXPECT_NEAR(size[2].toInt(), 24, 1);
        // The metafile's renderer places the bitmap to within a pixel: its average colour is
        // the image's.
        const QString png = wmf + QStringLiteral(".png");
        outsideTool("convert", {"-density", "100", wmf, png});
        // Smooth scaling to a single pixel averages each picture's colours; every channel must
        // agree within 20 of the 0 to 255 range.
        const QColor drawn = rgbOf(QImage(png))
                                 .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .pixelColor(0, 0);
        const QColor meant = rgbOf(source)
                                 .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .pixelColor(0, 0);
        EXPECT_NEAR(drawn.red(), meant.red(), 20);
        EXPECT_NEAR(drawn.green(), meant.green(), 20);
        EXPECT_NEAR(drawn.blue(), meant.blue(), 20);
        IG_image_delete(image);
    }
}

// "Image Colours" is what the file's samples hold, judged by identify: a grey picture has as
// many colours as its grey sample has levels, whatever its depth or its alpha, and only colour
// pictures count as true colour. The bits per pixel are all the samples of a pixel, alpha
// included.
TEST_F(Codecs, ImageColoursFollowTheFilesSamples) {
    const QStringList gradient = {"-size", "4x600", "gradient:"};
    // Adds an alpha channel filled with 0.5 everywhere, giving each picture one more sample per
    // pixel.
    const QStringList halfAlpha = {"-alpha", "set", "-channel", "A", "-fx", "0.5", "+channel"};
    const struct {
        const char* name;
        QStringList arguments; // convert's, before the file's name
        uint32_t bits;
        uint32_t colours;
    } cases[] = {
        {"grey16.png", gradient + QStringList{"-depth", "16", "-define", "png:bit-depth=16"}, 16,
         65536},
        {"grey8.png", gradient + QStringList{"-depth", "8"}, 8, 256},
        {"greyalpha8.png",
         gradient + halfAlpha + QStringList{"-depth", "8", "-define", "png:color-type=4"}, 16, 256},
        {"greyalpha16.png",
         gradient + halfAlpha +
             QStringList{"-depth", "16", "-define", "png:color-type=4", "-define",
                         "png:bit-depth=16"},
         32, 65536},
        {"grey16.tif", gradient + QStringList{"-depth", "16", "-type", "Grayscale"}, 16, 65536},
        {"greyalpha8.tif", gradient + halfAlpha + QStringList{"-depth", "8"}, 16, 256},
        {"grey16.pgm", gradient + QStringList{"-depth", "16"}, 16, 65536},
        {"grey16.psd", gradient + QStringList{"-depth", "16", "-type", "Grayscale"}, 16, 65536},
        {"colour16.png", {"-size", "4x600", "gradient:red-blue", "-depth", "16"}, 48, 16777216},
        {"colouralpha.png",
         QStringList{"-size", "4x600", "gradient:red-blue", "-depth", "8"} + halfAlpha, 32,
         16777216},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        // runTool must succeed; its arguments end with the target path.
        ASSERT_TRUE(runTool("convert", c.arguments + QStringList{path}));
        // identify's colour space and depth of a sample, and its channels.
        const QList<QByteArray> seen =
            outsideTool("identify", {"-format", "%[colorspace] %z %[channels]", path + "[0]"})
                .split(' ');
        ASSERT_EQ(seen.size(), 3);
        const bool grey = seen[0] == "Gray";
        const uint32_t depth = seen[1].toUInt();
        // Maps identify's channel names to sample counts; any other name counts as 4, as for the
        // colour picture with alpha: 4 × 8 = 32 bits.
        const uint32_t channels = seen[2] == "gray"    ? 1
                                  : seen[2] == "graya" ? 2
                                  : seen[2] == "srgb"  ? 3
                                                       : 4;
        AT_INFO_RECORD record{};
        ASSERT_EQ(IG_info_get(path.toLocal8Bit().constData(), nullptr, nullptr, &record), 0);
        // Checked first against what identify saw, then against the table's fixed numbers. For
        // greyalpha8.png, identify's Gray, 8 and graya give 8 × 2 = 16 bits and 2^8 = 256 colours.
        EXPECT_EQ(record.bitsPerPixel, depth * channels);
        // For a 16-bit grey file 1u << 16 is 65536; colour files report 16777216 whatever their
        // depth.
        EXPECT_EQ(record.colourCount, grey ? 1u << depth : 16777216u);
        EXPECT_EQ(record.bitsPerPixel, c.bits);
        EXPECT_EQ(record.colourCount, c.colours);
    }
}

// A Photoshop file's page and size come from its header: its reader, slow on a damaged file,
// runs once, for the decode; a damaged file fails there alone.
TEST_F(Codecs, PhotoshopReaderRunsOnceForCountDescriptionAndLoad) {
    const QString whole = dir.filePath("layers.psd");
    Magick::Image sample(Magick::Geometry(64, 48), Magick::Color("orange"));
    sample.magick("PSD");
    sample.write(whole.toStdString());
    const QByteArray bytes = readAll(whole);
    const QString damaged = dir.filePath("damaged.psd");
    QFile cut(damaged);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The first 40 bytes still hold the header the page count and the information call read (one
    // page, 64 by 48), while the rest of the file is gone, so only the decode can fail.
    cut.write(bytes.left(40));
    cut.close();
    for (const auto& [path, loads] : {std::pair{whole, true}, std::pair{damaged, false}}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray name = path.toLocal8Bit();
        // qvgear_codec_reads counts runs of the codec library's reader. The page count and the
        // information call must leave it unchanged, and the load must raise it by exactly one, for
        // the whole file and the damaged one alike.
        const int32_t before = qvgear_codec_reads();
        AT_INT pages = 0;
        EXPECT_EQ(IG_page_count_get(name.constData(), &pages), 0);
        EXPECT_EQ(pages, 1);
        AT_INFO_RECORD record{};
        EXPECT_EQ(IG_info_get(name.constData(), nullptr, nullptr, &record), 0);
        EXPECT_EQ(record.width, 64);
        EXPECT_EQ(record.height, 48);
        EXPECT_EQ(qvgear_codec_reads(), before);
        HIGEAR image = 0;
        // The damaged file fails here alone, with one error, after its page count and record
        // succeeded above.
        EXPECT_EQ(IG_load_file(name.constData(), &image), loads ? 0 : 1);
        EXPECT_EQ(qvgear_codec_reads(), before + 1);
        IG_image_delete(image);
    }
}
