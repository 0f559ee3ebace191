// A loaded picture owns its bytes: whatever becomes of its file after the load (rewritten in
// place, cut short, removed), every later view, thumbnail, save and print gives the picture
// that was loaded, and no mapping of a file outlives the call that read it.
#include "kit_fixtures.h"
#include "support/filefate.h"

#include <QFile>
#include <QPainter>
#include <fcntl.h>
#include <unistd.h>

using namespace kittest;
using qvtest::Fate;

namespace {

class OwnedBytes : public KitTest {};

// The image printed at full size into a page of its own size.
QImage printed(HIGEAR image, QSize size) {
    const AT_RECT rect{0, 0, size.width(), size.height()};
    EXPECT_EQ(IG_device_rect_set(image, &rect), 0);
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::magenta);
    QPainter painter(&page);
    EXPECT_EQ(IG_print_image(image, &painter, 1), 0);
    return page;
}

// The lines of this process's memory map that name the file.
QStringList mappingsOf(const QString& file) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    QStringList lines;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains(QFile::encodeName(file)))
            lines << QString::fromLocal8Bit(line);
    return lines;
}

} // namespace

// A large JPEG, sequential or progressive, loaded by its path or through a descriptor closed
// at once, and seen or not before its file changes: after the change, a view of rows not yet
// decoded, a thumbnail, a print and a save give djpeg's pixels of the file as it was loaded.
TEST_F(OwnedBytes, ALoadedJpegKeepsItsPixelsWhateverBecomesOfItsFile) {
    const QString sequential = detailedJpeg(dir.filePath("photo.jpg"), 1600, 1200);
    const QString progressive = progressiveJpeg(sequential, dir.filePath("photop.jpg"));
    const QByteArray other = fileBytes(detailedJpeg(dir.filePath("other.jpg"), 900, 700));
    const struct {
        Fate fate;
        bool progressive;
        bool byDescriptor;
        bool seenFirst; // the top of the picture was viewed at full size before the change
    } cases[] = {
        {Fate::RewrittenInPlace, false, false, true}, {Fate::RewrittenInPlace, true, true, false},
        {Fate::CutShort, false, true, false},         {Fate::CutShort, true, false, true},
        {Fate::Removed, false, false, false},         {Fate::Removed, true, true, true},
    };
    const QSize size(1600, 1200);
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, %2, %3%4")
                         .arg(c.progressive ? "progressive" : "sequential")
                         .arg(c.byDescriptor ? "through a descriptor" : "by its path")
                         .arg(c.seenFirst ? "seen first, " : "")
                         .arg(qvtest::nameOf(c.fate))
                         .toStdString());
        const QString file = dir.filePath(QStringLiteral("loaded.jpg"));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(c.progressive ? progressive : sequential, file));
        const QImage loaded = djpegPixels(file, dir.filePath("loaded.ppm"));
        HIGEAR image = 0;
        if (c.byDescriptor) {
            const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(IG_load_FD(fd, 0, 1, 1, &image), 0);
            ::close(fd);
        } else {
            ASSERT_EQ(IG_load_file(file.toLocal8Bit().constData(), &image), 0);
        }
        const AT_RECT full{0, 0, size.width(), size.height()};
        ASSERT_EQ(IG_device_rect_set(image, &full), 0);
        if (c.seenFirst)
            EXPECT_EQ(drawnView(image, QSize(400, 300)), loaded.copy(0, 0, 400, 300));
        ASSERT_TRUE(qvtest::befall(file, c.fate, other));
        EXPECT_EQ(drawnView(image, QSize(500, 400), QPoint(1100, 800)),
                  loaded.copy(1100, 800, 500, 400));
        HIGEAR thumbnail = 0;
        EXPECT_EQ(IG_IP_thumbnail_create(image, &thumbnail, 128, 96, 0), 0);
        IG_image_delete(thumbnail);
        HIGEAR twin = 0;
        ASSERT_EQ(IG_image_duplicate(image, &twin), 0);
        EXPECT_EQ(printed(image, size), loaded);
        EXPECT_EQ(rasterOf(dir, twin).convertToFormat(QImage::Format_RGB32), loaded); // saved
        EXPECT_EQ(IG_error_check(), 0);
        IG_error_clear();
        IG_image_delete(twin);
        IG_image_delete(image);
    }
}

// Whatever the kit reads (the page count, the information, a page loaded by its path or
// through a descriptor), no mapping of the file is left once the call returns: a file cut short
// under a mapping ends the process at the next read of it.
TEST_F(OwnedBytes, NoMappingOfAFileOutlivesTheCallThatReadsIt) {
    const QString large = detailedJpeg(dir.filePath("large.jpg"), 1600, 1200);
    const QString progressive = progressiveJpeg(large, dir.filePath("progressive.jpg"));
    const QString small = detailedJpeg(dir.filePath("small.jpg"), 200, 150);
    const QString png = dir.filePath("picture.png");
    ASSERT_TRUE(makeRaster(Depth::Bits24, 300, 200).save(png));
    const QString gif = dir.filePath("pages.gif");
    ASSERT_TRUE(runTool(QStringLiteral("convert"),
                        {png, QStringLiteral("-colors"), QStringLiteral("64"), png, gif}));
    for (const QString& file : {large, progressive, small, png, gif}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray path = file.toLocal8Bit();
        AT_INT pages = 0;
        AT_INFO_RECORD record{};
        HIGEAR byPath = 0, byDescriptor = 0;
        ASSERT_EQ(IG_page_count_get(path.constData(), &pages), 0);
        ASSERT_EQ(IG_info_get(path.constData(), nullptr, nullptr, &record), 0);
        ASSERT_EQ(IG_load_file(path.constData(), &byPath), 0);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(IG_load_FD(fd, 0, uint32_t(pages), 1, &byDescriptor), 0);
        ::close(fd);
        EXPECT_EQ(mappingsOf(file), QStringList());
        IG_image_delete(byDescriptor);
        IG_image_delete(byPath);
    }
}
