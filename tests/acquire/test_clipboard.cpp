// Clipboard import: the clipboard's image stored as a Windows bitmap with its record, and the
// refusals that store nothing.
#include "acquire/acquirecall.h"
#include "acquire/clpboard.h"
#include "core/catalogtables.h"
#include "support_catalogue.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

using acquiretest::Catalogue;

namespace {

// Each test gets a fresh catalogue with the image pool album, and the clipboard is cleared before
// and after it, so no test sees an image that another one left behind.
class ClipboardImport : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable is set only when it is empty, so a program directory given from outside the
        // test is kept.
        if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
            qputenv("QV_PROGRAM_DIR", QByteArray(QV_TEST_PROGRAM_DIR));
        cat.addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, cat.programDir());
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    // With newImages true the import appends a new record; with false it replaces the record
    // numbered pictureNumber, as call(false, 1) does below.
    static void call(bool newImages, int pictureNumber) {
        SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), newImages, pictureNumber,
                       "C:\\PROG", "C:\\QVTEMP\\");
    }
    // Looks up the picture row keyed by (number, type) and returns its bytes; when there is no row
    // it returns an empty array, so a check such as startsWith("BM") fails without a crash.
    static QByteArray picture(int number, const QString& type = PictureTypeImage) {
        qv::db::Cursor pictures("C:\\PROG\\AAAAAAAA.DB");
        return pictures.findKey({number, type}) ? pictures.value("Picture").toByteArray()
                                                : QByteArray();
    }

    Catalogue cat;
};

TEST_F(ClipboardImport, ImageBecomesABitmapInTheAlbumsNewTable) {
    QGuiApplication::clipboard()->setImage(acquiretest::makeGradient(200, 100));
    call(true, 0);
    qv::ui::ScriptedUi ui;
    ASSERT_TRUE(RunClipboardImport());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();

    qv::db::Cursor album = cat.albumCursor(ImagePoolAlbumId);
    EXPECT_TRUE(album.value("Table Created").toBool());
    qv::db::Cursor info(":QUORVELLA:FOTOINFO.DB");
    ASSERT_TRUE(info.findKey({ImagePoolAlbumId, 1}));
    EXPECT_EQ(info.value("Position").toInt(), 1);
    EXPECT_EQ(info.value("Image Type").toString(), "BMP");
    EXPECT_EQ(info.value("Image Pages").toInt(), 1);
    EXPECT_EQ(info.value("Image Width").toInt(), 200);
    EXPECT_EQ(info.value("Image Height").toInt(), 100);
    EXPECT_EQ(info.value("Image Bits per pixel").toInt(), 24);
    EXPECT_FALSE(info.value("Image Reference").toBool());
    EXPECT_EQ(info.value("Date Entered").toDate(), QDate::currentDate());

    const QByteArray bytes = picture(1);
    ASSERT_TRUE(bytes.startsWith("BM"));
    // The recorded size is the byte length of the stored bitmap, not of the image on the
    // clipboard.
    EXPECT_EQ(info.value("Image Size").toLongLong(), bytes.size());
    const QImage stored = QImage::fromData(bytes, "BMP");
    ASSERT_EQ(stored.size(), QSize(200, 100));
    // One sampled pixel is checked against a fresh gradient, so the test proves that the content
    // survived and not only the dimensions.
    EXPECT_EQ(stored.pixel(150, 50), acquiretest::makeGradient(200, 100).pixel(150, 50));
    const QImage thumbnail =
        QImage::fromData(ThumbnailBitmapBytes(info.value("Thumbnail").toByteArray()));
    // The 200x100 image is scaled to 128 pixels wide and keeps its 2:1 ratio, which gives a height
    // of 64.
    EXPECT_EQ(thumbnail.size(), QSize(128, 64));
    // The temporary bitmap written during the import must be removed afterwards.
    EXPECT_FALSE(QFile::exists(cat.native("C:\\QVTEMP\\~~__rft.bmp")));

    // A second import follows the first.
    ASSERT_TRUE(RunClipboardImport());
    // The acquire call from the start of the test still holds, so this import appends picture 2 at
    // position 2.
    EXPECT_TRUE(info.findKey({ImagePoolAlbumId, 2}));
    EXPECT_EQ(info.value("Position").toInt(), 2);
}

TEST_F(ClipboardImport, RefusalsStoreNothing) {
    // The only record is a reference with no picture row. Every refusal below must leave exactly
    // this one record, with its Image Type still null.
    cat.addImageRecord(ImagePoolAlbumId, 3, 3); // a reference: no picture row
    struct Case {
        const char* what;
        bool image;
        bool newImages;
        int picture;
        const char* album;
        QString text;
    } cases[] = {
        {"empty clipboard", false, true, 0, "AAAAAAAA", "No Clipboard image available."},
        {"unknown album", true, true, 0, "ZZZZZZZZ", "Cannot locate the Album."},
        {"missing image", true, false, 9, "AAAAAAAA", "Cannot locate the image for updating."},
        {"reference", true, false, 3, "AAAAAAAA", "Cannot locate the picture for updating."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.image)
            QGuiApplication::clipboard()->setImage(acquiretest::makeGradient(20, 20));
        else
            QGuiApplication::clipboard()->clear();
        // Each case sets its own album, mode and picture number, so a case does not inherit the
        // settings of the one before it.
        SetAcquireCall(c.album, c.newImages, c.picture, "C:\\PROG", "C:\\QVTEMP\\");
        qv::ui::ScriptedUi ui;
        EXPECT_FALSE(RunClipboardImport());
        EXPECT_EQ(ui.texts(), QStringList{c.text});
        qv::db::Cursor info(":QUORVELLA:FOTOINFO.DB");
        EXPECT_EQ(info.recordCount(), 1);
        ASSERT_TRUE(info.findKey({ImagePoolAlbumId, 3}));
        EXPECT_TRUE(info.value("Image Type").isNull());
    }
}

TEST_F(ClipboardImport, ReplacingAnEmbeddedImageKeepsItsPlaceAndFields) {
    QGuiApplication::clipboard()->setImage(acquiretest::makeGradient(40, 30));
    call(true, 0);
    ASSERT_TRUE(RunClipboardImport());
    {
        qv::db::Cursor info(":QUORVELLA:FOTOINFO.DB");
        ASSERT_TRUE(info.findKey({ImagePoolAlbumId, 1}));
        // These fields are changed before the replacement so the test can tell which of them the
        // replacement keeps and which it resets.
        info.edit();
        info.setValue("Caption", "Old map");
        info.setValue("Position", 6);
        info.setValue("Actual File Name", "C:\\OLD\\MAP.BMP");
        info.post();
    }
    QGuiApplication::clipboard()->setImage(acquiretest::makeGradient(64, 80));
    // Replacing picture 1 must not append a second record. The count stays at 1.
    call(false, 1);
    qv::ui::ScriptedUi ui;
    ASSERT_TRUE(RunClipboardImport());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
    qv::db::Cursor info(":QUORVELLA:FOTOINFO.DB");
    EXPECT_EQ(info.recordCount(), 1);
    ASSERT_TRUE(info.findKey({ImagePoolAlbumId, 1}));
    // The position and caption set by hand survive the replacement, the actual file name is
    // cleared, and the image fields describe the new 64x80 picture.
    EXPECT_EQ(info.value("Position").toInt(), 6);
    EXPECT_EQ(info.value("Caption").toString(), "Old map");
    EXPECT_TRUE(info.value("Actual File Name").isNull());
    EXPECT_EQ(info.value("Image Width").toInt(), 64);
    EXPECT_EQ(QImage::fromData(picture(1), "BMP").size(), QSize(64, 80));
}

} // namespace
