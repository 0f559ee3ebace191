// Scanning from SANE's test device: pages listed as batch rows, stored as TIFF images with
// their records, the row order, replace mode, and the commands held while a scan waits.
#include "acquire/acquirecall.h"
#include "acquire/scan.h"
#include "core/catalogtables.h"
#include "support_catalogue.h"
#include "support_sane.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

using acquiretest::Catalogue;

namespace {

// The test backend alone, two devices that scan a colour pattern of 80 by 100 millimetres at
// 50 dots per inch.
QString saneConfigDir() {
    return acquiretest::saneTestConfigDir(
        "number_of_devices 2\nmode Color\ndepth 8\nresolution 50\n"
        "test-picture \"Color pattern\"\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n");
}

// One scan table row as rows() reads it back; hasPreview is true when the Thumbnail field holds
// any bytes, and the defaulted == lets ASSERT_EQ compare whole lists of rows at once.
struct Row {
    QString name;
    QString file;
    int page;
    bool hasPreview;
    bool operator==(const Row&) const = default;
};

class Scanning : public ::testing::Test {
protected:
    // QV_PROGRAM_DIR is set only when empty, so a value from outside wins; SANE_CONFIG_DIR must be
    // in place before any TScanForm is built in a test body, and the album is added before
    // SetAcquireCall names it. The replace test calls SetAcquireCall again with false and an image
    // number.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
            qputenv("QV_PROGRAM_DIR", QByteArray(QV_TEST_PROGRAM_DIR));
        qputenv("SANE_CONFIG_DIR", saneConfigDir().toLocal8Bit());
        cat.addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, cat.programDir());
        SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, "C:\\PROG",
                       "C:\\QVTEMP\\");
    }
    // Only SANE_CONFIG_DIR is removed; QV_PROGRAM_DIR stays set for the tests that follow.
    void TearDown() override { qunsetenv("SANE_CONFIG_DIR"); }

    // Walks the form's own cursor from the first record to the end, so it leaves ScanTable at eof;
    // tests that read one row afterwards first place the cursor again with findKey.
    static QList<Row> rows(TScanForm& form) {
        QList<Row> out;
        qv::db::Cursor& s = form.ScanTable;
        for (s.first(); s.hasRecord() && !s.eof(); s.next())
            out.append({s.value("Image Name").toString(), s.value("File Name").toString(),
                        s.value("Page Number").toInt(),
                        !s.value("Thumbnail").toByteArray().isEmpty()});
        return out;
    }
    // Looks the picture up by number and PictureTypeImage; a missing record gives an empty array,
    // so isTiff then fails the check instead of reading a bad record.
    static QByteArray picture(int number) {
        qv::db::Cursor pictures("C:\\PROG\\AAAAAAAA.DB");
        return pictures.findKey({number, PictureTypeImage})
                   ? pictures.value("Picture").toByteArray()
                   : QByteArray();
    }

    Catalogue cat;
};

// The four-byte TIFF header in either byte order, little-endian "II*\0" or big-endian "MM\0*".
bool isTiff(const QByteArray& bytes) {
    return bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4));
}

TEST_F(Scanning, PagesOfTheTestDeviceAreListedAndStoredAsTiffImages) {
    qv::ui::ScriptedUi ui;
    TScanForm form;
    ASSERT_TRUE(form.setUpOk);
    // Each click scans one page into its own file, mlt1.tif and then mlt2.tif, each listed as page
    // 1.
    form.MultipleButnClick();
    form.MultipleButnClick();
    ASSERT_EQ(rows(form), (QList<Row>{{"Image 1", "C:\\QVTEMP\\mlt1.tif", 1, true},
                                      {"Image 2", "C:\\QVTEMP\\mlt2.tif", 1, true}}));
    EXPECT_TRUE(QFile::exists(cat.native("C:\\QVTEMP\\mlt1.tif")));
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();

    // An image already in the album: the scans follow it.
    cat.addImageRecord(ImagePoolAlbumId, 7, 12);
    // A successful save empties the scan table.
    ASSERT_TRUE(form.SaveScannedImages());
    EXPECT_TRUE(form.ScanTable.isEmpty());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();

    qv::db::Cursor info(":QUORVELLA:FOTOINFO.DB");
    for (int number : {8, 9}) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(info.findKey({ImagePoolAlbumId, number}));
        // The record added above is number 7 at position 12, so the two scans get numbers 8 and 9
        // at positions 13 and 14, that is number + 5.
        EXPECT_EQ(info.value("Position").toInt(), number + 5);
        EXPECT_EQ(info.value("Image Type").toString(), "TIF");
        EXPECT_EQ(info.value("Image Pages").toInt(), 1);
        EXPECT_FALSE(info.value("Image Reference").toBool());
        EXPECT_FALSE(info.value("No Image").toBool());
        EXPECT_EQ(info.value("Date Entered").toDate(), QDate::currentDate());
        const QByteArray bytes = picture(number);
        EXPECT_TRUE(isTiff(bytes));
        // The recorded size is the byte count of the stored picture.
        EXPECT_EQ(info.value("Image Size").toLongLong(), bytes.size());
        // 80 by 100 millimetres at 50 dots per inch, in colour.
        EXPECT_EQ(info.value("Image Width").toInt(), 157);
        // 80 / 25.4 × 50 = 157.48 and 100 / 25.4 × 50 = 196.85, both cut down to whole pixels; 24
        // bits is depth 8 times three colour channels.
        EXPECT_EQ(info.value("Image Height").toInt(), 196);
        EXPECT_EQ(info.value("Image Bits per pixel").toInt(), 24);
        const QImage thumbnail =
            QImage::fromData(ThumbnailBitmapBytes(info.value("Thumbnail").toByteArray()));
        // This matches 157 by 196 scaled to a height of 128: 157 × 128 / 196 = 102.5, rounded to
        // 103.
        EXPECT_EQ(thumbnail.size(), QSize(103, 128));
    }
    // The work directory keeps no temporary picture.
    EXPECT_FALSE(QFile::exists(cat.native("C:\\QVTEMP\\~~__rft.tif")));
}

TEST_F(Scanning, FeederPagesAndTheOrderOfTheSave) {
    qv::ui::ScriptedUi ui;
    TScanForm form;
    ASSERT_TRUE(form.setUpOk);
    // With autoPreview off, the feeder rows below get no thumbnail.
    form.autoPreview = false;
    form.MultipleButnClick();
    form.AllButnClick();
    const QList<Row> listed = rows(form);
    // The test device's feeder holds ten pages.
    ASSERT_EQ(listed.size(), 11) << ui.texts().join("|").toStdString();
    // Row 0 is the single scan; the ten feeder pages all share mlt2.tif, so row i is named Image
    // i+1 and holds page i.
    for (int i = 1; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].name, QString("Image %1").arg(i + 1));
        EXPECT_EQ(listed[i].file, "C:\\QVTEMP\\mlt2.tif");
        EXPECT_EQ(listed[i].page, i);
        EXPECT_FALSE(listed[i].hasPreview);
    }
    // Image 3 moves up: the numbers swap, the names stay, and the save follows the numbers.
    ASSERT_TRUE(form.ScanTable.findKey({3}));
    // The key is the Image Number; Image 3 takes number 2 and Image 2 takes 3, and rows() lists by
    // number, giving Image 1, Image 3, Image 2.
    form.MoveRow(true);
    EXPECT_EQ(form.ScanTable.value("Image Name").toString(), "Image 3");
    EXPECT_EQ(form.ScanTable.value("Image Number").toInt(), 2);
    QStringList order;
    for (const Row& r : rows(form))
        order << r.name;
    EXPECT_EQ(order.mid(0, 3), (QStringList{"Image 1", "Image 3", "Image 2"}));

    // Stop pressed as the save begins: nothing is stored, every row stays.
    QTimer::singleShot(0, &form, [&] { form.StopButnClick(); });
    EXPECT_FALSE(form.SaveScannedImages());
    EXPECT_EQ(rows(form).size(), listed.size());
    qv::db::Cursor info(":QUORVELLA:FOTOINFO.DB");
    EXPECT_EQ(info.recordCount(), 0);

    // stopRequest is reset by hand before the second save.
    form.stopRequest = false;
    ASSERT_TRUE(form.SaveScannedImages());
    info.refresh();
    // All eleven rows are stored.
    EXPECT_EQ(info.recordCount(), listed.size());
    EXPECT_TRUE(isTiff(picture(2)));
    EXPECT_TRUE(isTiff(picture(3)));
}

TEST_F(Scanning, MissingAcquisitionFileStoresNothingMore) {
    qv::ui::ScriptedUi ui;
    TScanForm form;
    ASSERT_TRUE(form.setUpOk);
    form.MultipleButnClick();
    ASSERT_EQ(rows(form).size(), 1);
    // Removing the acquired file before the save makes it fail with one message, leaving the row
    // and the info table as they were.
    QFile::remove(cat.native("C:\\QVTEMP\\mlt1.tif"));
    EXPECT_FALSE(form.SaveScannedImages());
    EXPECT_EQ(ui.texts(), QStringList{"No images scanned."});
    EXPECT_EQ(rows(form).size(), 1);
    qv::db::Cursor info(":QUORVELLA:FOTOINFO.DB");
    EXPECT_EQ(info.recordCount(), 0);
}

TEST_F(Scanning, ReplaceStoresTheFirstRowInPlaceOfTheImage) {
    // Image 4 sits at position 9 and gets a caption; the replace keeps both and changes only the
    // picture and its type.
    cat.addImageRecord(ImagePoolAlbumId, 4, 9);
    {
        qv::db::Cursor info(":QUORVELLA:FOTOINFO.DB");
        ASSERT_TRUE(info.findKey({ImagePoolAlbumId, 4}));
        info.edit();
        info.setValue("Caption", "Harbour at dawn");
        info.post();
    }
    SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), false, 4, "C:\\PROG", "C:\\QVTEMP\\");
    {
        qv::ui::ScriptedUi ui;
        TScanForm form;
        ASSERT_TRUE(form.setUpOk);
        form.MultipleButnClick();
        form.MultipleButnClick();
        ASSERT_EQ(rows(form).size(), 2);
        ASSERT_TRUE(form.SaveScannedImages());
        qv::db::Cursor info(":QUORVELLA:FOTOINFO.DB");
        EXPECT_EQ(info.recordCount(), 1);
        ASSERT_TRUE(info.findKey({ImagePoolAlbumId, 4}));
        EXPECT_EQ(info.value("Position").toInt(), 9);
        EXPECT_EQ(info.value("Caption").toString(), "Harbour at dawn");
        EXPECT_EQ(info.value("Image Type").toString(), "TIF");
        EXPECT_TRUE(isTiff(picture(4)));
        EXPECT_EQ(rows(form).size(), 1); // the second row was not stored
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
    }

    // An image that is not there cannot be replaced.
    SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), false, 5, "C:\\PROG", "C:\\QVTEMP\\");
    qv::ui::ScriptedUi missing;
    TScanForm other;
    // With no image 5, construction already fails and reports it, so setUpOk is false.
    EXPECT_FALSE(other.setUpOk);
    EXPECT_EQ(missing.texts(), QStringList{"Cannot locate the image for updating."});
}

// (Cancel while a scan waits ends the scan and the dialog: test_scancancel.cpp.)
TEST_F(Scanning, WhileAScanWaitsNoOtherCommandRuns) {
    qv::ui::ScriptedUi ui;
    TScanForm form;
    ASSERT_TRUE(form.setUpOk);
    bool enabledWhileWaiting = true;
    bool checked = false;
    // The lambda runs from the event loop while MultipleButnClick waits for the scan; the ignored
    // clicks are shown by the single row and the empty message list afterwards.
    QTimer::singleShot(0, &form, [&] {
        checked = true;
        enabledWhileWaiting = form.commandsEnabled();
        form.AllButnClick(); // a second scan may not start
        form.OKBtnClick();   // nor a save
    });
    form.MultipleButnClick();
    ASSERT_TRUE(checked);
    EXPECT_FALSE(enabledWhileWaiting);
    EXPECT_TRUE(form.ScanTable.isOpen());
    EXPECT_EQ(rows(form).size(), 1);
    // Commands come back once the scan ends.
    EXPECT_TRUE(form.commandsEnabled());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
}

TEST_F(Scanning, SourceSelectionCancelledIsReported) {
    qv::ui::ScriptedUi ui;
    TScanForm form;
    ASSERT_TRUE(form.setUpOk);
    QStringList offered;
    QTimer::singleShot(0, &form, [&] {
        // The source dialog is found as the active modal widget or, failing that, as a visible
        // top-level widget named ScanSourceDialog; its list entries are copied and the dialog is
        // rejected.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "ScanSourceDialog" && w->isVisible())
                    dialog = qobject_cast<QDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QListWidget*>();
        for (int i = 0; list && i < list->count(); ++i)
            offered << list->item(i)->text();
        dialog->reject();
    });
    form.Button5Click();
    ASSERT_FALSE(offered.isEmpty());
    // Two test devices are configured, and the first entry offered names test:0.
    EXPECT_TRUE(offered[0].contains("test:0")) << offered[0].toStdString();
    EXPECT_EQ(ui.texts(), QStringList{"Scanner was not selected."});
    // The cancelled selection is reported with a beep.
    EXPECT_TRUE(ui.messages()[0].beep);
}

} // namespace
