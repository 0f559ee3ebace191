// Image files damaged past their pixels: the kit loads what they hold without taking what
// their damaged parts claim.
#include "kit_fixtures.h"
#include "support/peakmemory.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>

using namespace kittest;

namespace {

class DamagedFiles : public KitTest {};

// A PNG whose text chunk after the image claims 1.7 GB of a file that ends a few bytes later,
// as a cut-off or overwritten file may: its decoder allocated and cleared all that the chunk
// claimed before it found the file short (half a minute and 1.7 GB for a 300-byte file, eight
// times over when the adding workers met it at once), and then gave no image, as it gives none
// for a PNG without its end. Now it fails at once, taking no more memory than the picture; its
// header still tells its size.
TEST_F(DamagedFiles, APngChunkClaimingMoreThanTheFileTakesNoMoreMemoryThanThePicture) {
    const QImage raster = makeRaster(Depth::Bits24, 12, 8);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(raster.save(&buffer, "PNG"));
    ASSERT_TRUE(png.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)));
    png.chop(12); // the image's end chunk
    uchar length[4];
    qToBigEndian<quint32>(0x67716f79, length);
    png += QByteArray(reinterpret_cast<const char*>(length), 4) + "tEXtComment";
    const QString path = dir.filePath("cut.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();
    const QByteArray name = path.toLocal8Bit();

    qvtest::resetPeakMemory();
    const double before = qvtest::peakMemoryMb();
    ASSERT_GE(before, 0);
    HIGEAR image = 0;
    EXPECT_EQ(IG_load_file(name.constData(), &image), 1);
    EXPECT_EQ(image, 0u);
    EXPECT_EQ(firstErrorCode(), IGE_CANT_DECODE);
    EXPECT_LT(qvtest::peakMemoryMb() - before, 100);

    AT_MODE type = 0, compression = 0;
    AT_INFO_RECORD record{};
    ASSERT_EQ(IG_info_get(name.constData(), &type, &compression, &record), 0);
    EXPECT_EQ(type, IG_FORMAT_PNG);
    EXPECT_EQ(record.width, 12);
    EXPECT_EQ(record.height, 8);
}

} // namespace

namespace {

// An X window dump whose header claims 1.8 GB a row for its 8 rows: the codec library's reader
// allocated all of it (14 GB) to count the file's pages, before it read a row. Such a dump now
// fails at once in every call, taking no more memory than its picture; the same dump with its
// header whole loads.
TEST_F(DamagedFiles, AnXWindowDumpClaimingMoreRowBytesThanItHasTakesNoMemory) {
    const QString whole = dir.filePath("whole.xwd");
    ASSERT_TRUE(runTool("convert", {"-size", "12x8", "gradient:red-blue", "-depth", "8", whole}));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    ASSERT_GT(bytes.size(), 100);
    qToBigEndian<quint32>(1'795'162'148, bytes.data() + 48); // bytes per line
    const QString claiming = dir.filePath("claiming.xwd");
    QFile out(claiming);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    HIGEAR image = 0;
    ASSERT_EQ(IG_load_file(whole.toLocal8Bit().constData(), &image), 0);
    EXPECT_EQ(sizeOf(image), QSize(12, 8));
    IG_image_delete(image);

    const QByteArray name = claiming.toLocal8Bit();
    qvtest::resetPeakMemory();
    const double before = qvtest::peakMemoryMb();
    // An allocation the reader never touches costs no resident memory here, but address space
    // (and the whole of it where memory is not overcommitted).
    const double addressSpaceBefore = qvtest::statusMemoryMb("VmPeak:");
    AT_INT pages = 0;
    EXPECT_EQ(IG_page_count_get(name.constData(), &pages), 1);
    EXPECT_EQ(firstErrorCode(), IGE_CANT_DECODE);
    IG_error_clear();
    EXPECT_EQ(IG_load_file(name.constData(), &image), 1);
    EXPECT_EQ(firstErrorCode(), IGE_CANT_DECODE);
    EXPECT_EQ(image, 0u);
    EXPECT_LT(qvtest::peakMemoryMb() - before, 100);
    EXPECT_LT(qvtest::statusMemoryMb("VmPeak:") - addressSpaceBefore, 1000);
}

} // namespace
