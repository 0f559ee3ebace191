// The store pipeline: numbering, the album picture table and its rows, thumbnails.
#include "acquire/storepipeline.h"
#include "core/catalogtables.h"
#include "core/modgear.h"
#include "platform/db/tables.h"
#include "support/peakmemory.h"
#include "support_catalogue.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <gtest/gtest.h>

using acquiretest::Catalogue;
using qv::ui::MsgResult;

namespace {

TEST(ThumbnailSize, BoxOf128KeepsAspectAndAtLeastOnePixel) {
    struct Case {
        int width, height, thumbWidth, thumbHeight;
    } cases[] = {
        {1024, 768, 128, 96}, {768, 1024, 96, 128}, {500, 500, 128, 128},
        {256, 5, 128, 2},                                              // 2.5 rounds to the even 2
        {256, 3, 128, 2},                                              // 1.5 rounds to the even 2
        {256, 7, 128, 4},                                              // 3.5 rounds to the even 4
        {256, 1, 128, 1},                                              // 0.5 would round to nothing
        {1, 256, 1, 128},     {4000, 3, 128, 1},    {64, 32, 128, 64}, // small images grow
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbnailSize(c.width, c.height), QSize(c.thumbWidth, c.thumbHeight))
            << c.width << "x" << c.height;
}

TEST(AlbumNumbers, HighestPictureAndPositionOfTheAlbumOnly) {
    Catalogue cat;
    // Album B has gaps in both numbers and positions out of order; A and C surround it.
    cat.addImageRecord("AAAAAAAA", 40, 40);
    cat.addImageRecord("BBBBBBBA", 1, 12);
    cat.addImageRecord("BBBBBBBA", 3, 5);
    cat.addImageRecord("BBBBBBBA", 7, 9);
    cat.addImageRecord("CCCCCCCA", 9, 30);
    struct Case {
        const char* album;
        int picture, position;
    } cases[] = {
        {"BBBBBBBA", 7, 12},  {"CCCCCCCA", 9, 30}, // the last album of the table
        {"AAAAAAAA", 40, 40}, {"DDDDDDDA", 0, 0},  // empty album
        {"BBBBBBB", 0, 0},                         // a prefix of an album id is another album
    };
    qv::ui::ScriptedUi ui;
    for (const Case& c : cases) {
        AlbumNumbers numbers{99, 99};
        EXPECT_TRUE(ReadAlbumNumbers(c.album, AcquirePath::Files, numbers));
        EXPECT_EQ(numbers.highestPicture, c.picture) << c.album;
        EXPECT_EQ(numbers.highestPosition, c.position) << c.album;
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST(AlbumNumbers, UnreadableImageTableReportsThePathsText) {
    Catalogue cat;
    qv::db::deleteTable(":QUORVELLA:FOTOINFO.DB");
    struct Case {
        AcquirePath path;
        const char* text;
    } cases[] = {
        {AcquirePath::Files, "Cannot initalise the Image Info table."},
        {AcquirePath::Scan, "Cannot initalise information to save."},
        {AcquirePath::Clipboard, "Cannot initalize information to save."},
    };
    for (const Case& c : cases) {
        qv::ui::ScriptedUi ui;
        AlbumNumbers numbers;
        EXPECT_FALSE(ReadAlbumNumbers("AAAAAAAA", c.path, numbers));
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0].text, c.text);
        EXPECT_EQ(ui.messages()[0].kind, qv::ui::MsgKind::Error);
        EXPECT_TRUE(ui.messages()[0].beep);
    }
}

class PictureStore : public ::testing::Test {
protected:
    void SetUp() override {
        cat.drives().addDrive(QLatin1Char('D'), "PHOTOS1");
        cat.addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, cat.programDir(), "SOMEDISK");
        cat.addAlbum("BBBBBBBA", "HOLIDAYS", "D:\\ALBUMS\\", "PHOTOS2");
        QDir(cat.native("D:\\")).mkpath("ALBUMS");
        file1 = writeBytes("C:\\QVTEMP\\ONE.BIN", "first picture");
        file2 = writeBytes("C:\\QVTEMP\\TWO.BIN", "second picture, longer");
    }
    QString writeBytes(const QString& drivePath, const QByteArray& bytes) {
        qv::test::DriveSandbox::writeFile(
            QDir(cat.native("C:\\QVTEMP")).filePath(drivePath.mid(10)), bytes);
        return drivePath;
    }
    // (type, bytes) of each row of the picture table, in key order.
    QList<std::tuple<int, QString, QByteArray>> rows(const QString& table) {
        QList<std::tuple<int, QString, QByteArray>> out;
        qv::db::Cursor c(table);
        for (c.first(); !c.eof() && c.hasRecord(); c.next())
            out.append({c.value("Picture Number").toInt(), c.value("Picture Type").toString(),
                        c.value("Picture").toByteArray()});
        return out;
    }
    Catalogue cat;
    QString file1, file2;
};

TEST_F(PictureStore, ImagePoolTableIsCreatedOnceWithoutMediaCheck) {
    qv::ui::ScriptedUi ui;
    qv::db::Cursor album = cat.albumCursor(ImagePoolAlbumId);
    AlbumPictureStore store(AcquirePath::Files);
    ASSERT_TRUE(store.storePicture(album, 1, PictureTypeImage, file1));
    EXPECT_TRUE(cat.albumCursor(ImagePoolAlbumId).value("Table Created").toBool());
    // The pool's volume label matches no drive, yet nothing was asked.
    EXPECT_TRUE(ui.messages().isEmpty());

    // A second store must not create the table again (which would drop the first row).
    qv::db::Cursor again = cat.albumCursor(ImagePoolAlbumId);
    ASSERT_TRUE(store.open(again));
    store.close();
    ASSERT_TRUE(store.storePicture(again, 2, PictureTypeImage, file2));
    store.close();
    const auto stored = rows("C:\\PROG\\AAAAAAAA.DB");
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0], std::make_tuple(1, PictureTypeImage, QByteArray("first picture")));
    EXPECT_EQ(std::get<2>(stored[1]), QByteArray("second picture, longer"));
}

TEST_F(PictureStore, OtherAlbumsPassTheMediaCheckFirst) {
    qv::db::Cursor album = cat.albumCursor("BBBBBBBA");
    {
        // The drive holds PHOTOS1, the album wants PHOTOS2: the user gives up.
        qv::ui::ScriptedUi ui;
        ui.answer(MsgResult::Cancel);
        AlbumPictureStore store(AcquirePath::Scan);
        EXPECT_FALSE(store.storePicture(album, 1, PictureTypeImage, file1));
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_TRUE(ui.messages()[0].text.contains("PHOTOS2"));
        EXPECT_TRUE(rows("D:\\ALBUMS\\BBBBBBBA.DB").isEmpty());
    }
    // The right disk is in: the row is stored.
    qv::win::setVolumeLabel(QLatin1Char('D'), "PHOTOS2");
    qv::ui::ScriptedUi ui;
    AlbumPictureStore store(AcquirePath::Scan);
    qv::db::Cursor current = cat.albumCursor("BBBBBBBA");
    ASSERT_TRUE(store.storePicture(current, 1, PictureTypeImage, file1));
    store.close();
    EXPECT_EQ(rows("D:\\ALBUMS\\BBBBBBBA.DB").size(), 1);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(PictureStore, ReplacingKeepsOneRowPerPicture) {
    qv::ui::ScriptedUi ui;
    qv::db::Cursor album = cat.albumCursor(ImagePoolAlbumId);
    AlbumPictureStore store(AcquirePath::Files);
    struct Step {
        QString type;
        QString file;
        QByteArray bytes;
    } steps[] = {
        {PictureTypeImage, file1, "first picture"},
        {PictureTypeSubst, file2, "second picture, longer"}, // embedded becomes substitute
        {PictureTypeSubst, file1, "first picture"},          // substitute by substitute
        {PictureTypeImage, file2, "second picture, longer"}, // and back to embedded
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(store.storePicture(album, 5, s.type, s.file)) << s.type.toStdString();
        const auto stored = rows("C:\\PROG\\AAAAAAAA.DB");
        ASSERT_EQ(stored.size(), 1) << s.type.toStdString();
        EXPECT_EQ(stored[0], std::make_tuple(5, s.type, s.bytes));
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(PictureStore, BlankLocationAndUnopenableTable) {
    cat.addAlbum("EEEEEEEA", "NOWHERE", QString(), {}, true);
    // Created, but its file is not a table any more.
    cat.addAlbum("FFFFFFFA", "BROKEN", "C:\\PROG\\", {}, true);
    qv::test::DriveSandbox::writeFile(QDir(cat.native("C:\\PROG")).filePath("FFFFFFFA.DB"),
                                      "not a table");
    struct Case {
        const char* album;
        AcquirePath path;
        const char* text;
    } cases[] = {
        {"EEEEEEEA", AcquirePath::Files,
         "Error with the album location.\r\nThe location is blank."},
        {"FFFFFFFA", AcquirePath::Files, "Cannot initalise the Album FFFFFFFA.DB."},
        {"FFFFFFFA", AcquirePath::Scan, "Cannot initalise the Album."},
        {"FFFFFFFA", AcquirePath::Clipboard,
         "Cannot initalise the table C:\\PROG\\   FFFFFFFA.DB."},
    };
    for (const Case& c : cases) {
        qv::ui::ScriptedUi ui;
        qv::db::Cursor album = cat.albumCursor(c.album);
        AlbumPictureStore store(c.path);
        EXPECT_FALSE(store.open(album));
        ASSERT_EQ(ui.messages().size(), 1) << c.text;
        EXPECT_EQ(ui.messages()[0].text, c.text);
        EXPECT_TRUE(ui.messages()[0].beep);
    }
}

// The pipeline holds no picture in memory whole: a file of 96 MB is stored byte for byte while
// the process's peak memory grows by a small part of it, and a file larger than a picture row
// holds is refused before anything is read, with the store's text and no row.
TEST_F(PictureStore, PicturesAreStoredWithoutReadingTheFileIntoMemory) {
    constexpr qint64 Size = 96 << 20;
    const QString large = "C:\\QVTEMP\\LARGE.BIN";
    {
        QFile f(cat.native(large));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 at = 0; at < Size; at += block.size()) {
            for (qsizetype i = 0; i < block.size(); i += 4096)
                block[i] = char((at + i) >> 12);
            ASSERT_EQ(f.write(block), block.size());
        }
    }
    const QString huge = "C:\\QVTEMP\\HUGE.BIN";
    {
        QFile f(cat.native(huge));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qv::db::kMaxBlobBytes + 1)); // sparse: takes no disk
    }
    qv::ui::ScriptedUi ui;
    qv::db::Cursor album = cat.albumCursor(ImagePoolAlbumId);
    AlbumPictureStore store(AcquirePath::Files);
    ASSERT_TRUE(store.open(album));
    qvtest::resetPeakMemory();
    const double start = qvtest::peakMemoryMb();
    ASSERT_TRUE(store.storePicture(album, 1, PictureTypeImage, large));
    EXPECT_FALSE(store.storePicture(album, 2, PictureTypeImage, huge));
    EXPECT_LT(qvtest::peakMemoryMb() - start, 32.0);
    store.close();
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].text,
              "The file C:\\QVTEMP\\HUGE.BIN is larger than a blob field holds.");
    qv::db::Cursor table("C:\\PROG\\AAAAAAAA.DB");
    EXPECT_EQ(table.recordCount(), 1);
    ASSERT_TRUE(table.findKey({1, PictureTypeImage}));
    QFile f(cat.native(large));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(table.value("Picture").toByteArray() == f.readAll());
}

// The small files the pipeline reads whole (a thumbnail's bitmap, the placeholder) are read up to
// a bound: one byte more and the read fails rather than taking whatever the file holds.
TEST(SmallFiles, AreReadUpToTheirBound) {
    Catalogue cat;
    const QString path = "C:\\QVTEMP\\SMALL.BMP";
    for (qint64 size : {qint64(0), qint64(1000), MaxSmallFileBytes, MaxSmallFileBytes + 1}) {
        qv::test::DriveSandbox::writeFile(cat.native(path), QByteArray(size, 'x'));
        QByteArray bytes;
        EXPECT_EQ(ReadDriveFile(path, bytes), size <= MaxSmallFileBytes) << size;
        if (size <= MaxSmallFileBytes)
            EXPECT_EQ(bytes.size(), size);
    }
    QByteArray bytes;
    EXPECT_TRUE(ReadDriveFile(path, bytes, MaxSmallFileBytes + 1));
}

class Thumbnails : public ::testing::Test {
protected:
    Catalogue cat;
    acquiretest::KitSession kit;
};

TEST_F(Thumbnails, BlobIsHeaderAndPaletteBitmapOfTheBox) {
    ASSERT_TRUE(kit.loaded());
    qv::ui::ScriptedUi ui;
    struct Case {
        int width, height;
        QImage::Format format;
        QSize expected;
    } cases[] = {
        {1024, 768, QImage::Format_RGB888, {128, 96}},
        {300, 400, QImage::Format_RGB888, {96, 128}},
        {256, 1, QImage::Format_RGB888, {128, 1}},
        {256, 5, QImage::Format_Indexed8, {128, 2}},
    };
    for (const Case& c : cases) {
        const QString file = QStringLiteral("C:\\QVTEMP\\SRC.BMP");
        cat.writeImage(file, acquiretest::makeGradient(c.width, c.height, c.format), "BMP");
        HIGEAR image = 0;
        ASSERT_EQ(gear::IG_load_file(file.toLocal8Bit().constData(), &image), 0);
        QByteArray blob;
        ASSERT_TRUE(CreateThumbnailBlob(image, cat.workDir(), AcquirePath::Files, blob))
            << c.width << "x" << c.height;
        const auto header = ThumbnailBlobHeader::read(blob);
        ASSERT_TRUE(header.has_value());
        EXPECT_TRUE(header->describes(blob));
        const QByteArray bitmap = ThumbnailBitmapBytes(blob);
        ASSERT_TRUE(bitmap.startsWith("BM"));
        const QImage thumb = QImage::fromData(bitmap, "BMP");
        EXPECT_EQ(thumb.size(), c.expected) << c.width << "x" << c.height;
        // Bits per pixel of the bitmap header: true colour comes down to a palette.
        const int bits = quint8(bitmap[28]) | (quint8(bitmap[29]) << 8);
        EXPECT_LE(bits, 8) << c.width << "x" << c.height;
        // The source stays loaded, the temporary bitmap is gone.
        AT_INT w = 0, h = 0, b = 0;
        EXPECT_EQ(gear::IG_image_dimensions_get(image, &w, &h, &b), 0);
        EXPECT_FALSE(QFile::exists(cat.native("C:\\QVTEMP\\~~__rft.bmp")));
        gear::IG_image_delete(image);
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST(ThumbnailFailures, NoKitOrNoImage) {
    Catalogue cat;
    struct Case {
        HIGEAR image;
        AcquirePath path;
        const char* text; // nullptr: no box
    } cases[] = {
        {0, AcquirePath::Files, nullptr},
        {0, AcquirePath::Clipboard, nullptr},
        {0, AcquirePath::Scan, "Cannot create thumbnail."},
        {7, AcquirePath::Files, "Cannot create thumbnail."}, // the kit is not loaded
    };
    for (const Case& c : cases) {
        qv::ui::ScriptedUi ui;
        QByteArray blob;
        EXPECT_FALSE(CreateThumbnailBlob(c.image, cat.workDir(), c.path, blob));
        if (!c.text) {
            EXPECT_TRUE(ui.messages().isEmpty());
            continue;
        }
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0].text, c.text);
        EXPECT_TRUE(ui.messages()[0].beep);
    }
}

} // namespace
