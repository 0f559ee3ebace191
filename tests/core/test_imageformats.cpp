/*
 * Checks the 44-row image format table and the lookups built on it. Each row's save format is its
 * file type plus compression times 65536, except for the types saved by type alone. SaveFormatFor
 * and ExtensionFor find a row by type and compression, falling back on type alone. ImageFormatRow
 * takes a 1-based filter index. The filter string and the extension list are built from every row
 * in order.
 */
#include "core/imageformats.h"

#include <gtest/gtest.h>

TEST(ImageFormats, SaveFormatIsFileTypePlusCompressionExceptSingleCompressionTypes) {
    ASSERT_EQ(ImageFormats.size(), 44u);
    const QList<int> typeAlone = {8, 14, 21, 30, 31, 37}; // DCX, GIF, JPG, PCT, PCX, RAS
    for (const auto& row : ImageFormats) {
        // Worked through: file type 40 with compression 4 gives 40 + 4 * 65536 = 262184, the value
        // the next test expects.
        const int expected = typeAlone.contains(row.FileType)
                                 ? row.FileType
                                 : row.FileType + row.Compression * 65536;
        EXPECT_EQ(row.SaveFormat, expected) << row.Description;
        EXPECT_LE(qstrlen(row.Description), 40u);
        EXPECT_LE(qstrlen(row.Extension), 3u);
        EXPECT_EQ(QString::fromLatin1(row.Extension), QString::fromLatin1(row.Extension).toLower());
    }
}

// An unmatched compression falls back to the type's last row: 50/99 gives 786482 = 50 + 12 *
// 65536, so that row's compression is 12. An unknown type gives 0.
TEST(ImageFormats, SaveFormatForScansToFirstFullMatchElseLastRowOfType) {
    struct Case {
        int fileType, compression, expected;
    } cases[] = {
        {40, 4, 262184}, // TIFF CCITT G4
        {40, 9, 524328}, // no such TIFF compression: the last TIFF row
        {1, 0, 0},       // no such file type
        {21, 6, 21},      {2, 7, 458754}, {3, 4, 262147}, {2, 0, 2},
        {50, 99, 786482}, {47, 0, 47},    {28, 1, 65564},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaveFormatFor(c.fileType, c.compression), c.expected)
            << c.fileType << "/" << c.compression;
}

TEST(ImageFormats, ExtensionForFindsTheRowOrLeavesTheExtension) {
    QString ext = QStringLiteral("keep");
    // An unknown type leaves the caller's extension untouched. A known type with an unknown
    // compression still takes that type's row, as 40/77 gives tif.
    ExtensionFor(99, 0, ext);
    EXPECT_EQ(ext, "keep");
    ExtensionFor(21, 6, ext);
    EXPECT_EQ(ext, "jpg");
    ExtensionFor(40, 77, ext);
    EXPECT_EQ(ext, "tif");
    ExtensionFor(2, 7, ext);
    EXPECT_EQ(ext, "bmp");
}

TEST(ImageFormats, FilterIndexSelectsTheRow) {
    const TImageFormat* row = ImageFormatRow(19);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->Extension, "jpg");
    EXPECT_EQ(row->SaveFormat, 21);
    EXPECT_STREQ(ImageFormatRow(1)->Description, "BMP - Windows Bitmap (Uncompressed)");
    EXPECT_STREQ(ImageFormatRow(44)->Extension, "xwd");
    // The index runs from 1 to 44, so both 0 and 45 give null.
    EXPECT_EQ(ImageFormatRow(0), nullptr);
    EXPECT_EQ(ImageFormatRow(45), nullptr);
}

TEST(ImageFormats, CompressionNames) {
    const char* names[] = {"NONE",          "PACKED BITS",      "HUFFMAN",  "CCITT Group 3",
                           "CCITT Group 4", "CCITT Group 3 2D", "JPEG",     "RLE",
                           "LZW",           "IBM ABIC",         "IBM ABIC", "IBM JBIG",
                           "SINGLE COLOUR", "NO CHANGE",        "DEFLATE"};
    for (int code = 0; code < 15; ++code)
        EXPECT_EQ(CompressionName(code), QString::fromLatin1(names[code])) << code;
    // Any code outside 0 to 14, negative or large, names UNKNOWN.
    for (int code : {15, -1, 65536, INT_MIN})
        EXPECT_EQ(CompressionName(code), "UNKNOWN") << code;
}

TEST(ImageFormats, FilterListsEveryRowInOrder) {
    const QString filter = BuildImageFilter();
    EXPECT_TRUE(filter.startsWith("BMP - Windows Bitmap (Uncompressed)|*.bmp|BMP - Windows Bitmap "
                                  "(RLE)|*.bmp|301 - Brook Trout CCITT G3|*.301|"));
    EXPECT_TRUE(filter.endsWith("|XPM - X Pixmap|*.xpm|XWD - X Window Dump|*.xwd|"));
    const QStringList parts = filter.split('|');
    // Each row adds a description and a pattern, and the trailing | adds one empty part: 44 * 2 +
    // 1 = 89.
    ASSERT_EQ(parts.size(), 44 * 2 + 1);
    EXPECT_EQ(parts.last(), QString());
    for (int i = 0; i < 44; ++i) {
        EXPECT_EQ(parts[2 * i], QString::fromLatin1(ImageFormats[size_t(i)].Description));
        EXPECT_EQ(parts[2 * i + 1], "*." + QString::fromLatin1(ImageFormats[size_t(i)].Extension));
    }
}

TEST(ImageFormats, ExtensionListIsSortedUpperCaseAndUnique) {
    QStringList list = {"stale", "entries"};
    // The list is replaced rather than appended to. Upper-cased and deduplicated, the 44 rows give
    // 27 extensions.
    ListImageExtensions(list);
    ASSERT_EQ(list.size(), 27);
    EXPECT_EQ(list.first(), "301");
    EXPECT_EQ(list.last(), "XWD");
    EXPECT_EQ(list.count("TIF"), 1);
    EXPECT_FALSE(list.contains("stale"));
    QStringList sorted = list;
    sorted.sort();
    EXPECT_EQ(list, sorted);
}
