// Copying an image to a file or the clipboard and exporting an album, over small catalogues
// with scripted answers.
#include "opsfixture.h"

#include "core/modgear.h"
#include "core/status.h"
#include "main/copyexport.h"
#include "main/imageops.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

using namespace opstest;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

const QString Album = QStringLiteral("AAAAAACA");
// The export target on drive D. Every export test gives it as the window's directory answer, and
// completion() spells it out literally.
const QString ExportDir = QStringLiteral("D:\\EXPORT\\");

// A file dialog result as if the user accepted this single name. filterIndex selects the dialog's
// filter; the conversion tests below mark 1 as Windows bitmap, 28 as PNG and 38 as TIFF CCITT G4.
qv::ui::FileDialogResult saveAs(const QString& name, int filterIndex = 1) {
    return {true, {name}, filterIndex};
}

// The export list uses CRLF line ends, so a final CRLF leaves an empty last piece, which is
// dropped. Empty lines in the middle stay, which is how a missing image keeps its place in the
// list.
QStringList lines(const QByteArray& text) {
    QStringList out = QString::fromLocal8Bit(text).split(QStringLiteral("\r\n"));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The list file's heading line. It ends with today's date in the current locale's short format, so
// the expectation follows the machine the test runs on.
QString firstLine(const QString& album) {
    return QStringLiteral("Images exported from '") + album + QStringLiteral("' to the '") +
           ExportDir + QStringLiteral("' directory. ") +
           QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
}

// The completion box text names the list file and ends with the report line of the window that ran
// the export.
QString completion(const QString& listFile, const QString& report) {
    return QStringLiteral("Export of images to D:\\EXPORT\\\r\nis complete.\r\n\r\nThe text file "
                          "\"") +
           listFile + QStringLiteral("\" contains information\r\n") + report;
}

// The browser and the sub-set window end the completion text with different reports, and
// ExportSpace checks both.
const QString BrowserReport =
    QStringLiteral("which can be cross-referenced to an Image Information Report.");
const QString SubSetReport = QStringLiteral("which can be cross-referenced to the Detail Report.");

} // namespace

// --- names
// -----------------------------------------------------------------------------------------

TEST(CopyNames, AnExtensionOfOneToThreeCharactersIsRemoved) {
    // Only a final dot followed by one to three characters is removed. A four-character .JPEG
    // stays, a trailing bare dot stays, and a dot inside a directory name does not count.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("C:\\OUT\\PHOTO.JPG"), QStringLiteral("C:\\OUT\\PHOTO")},
        {QStringLiteral("C:\\OUT\\PHOTO.JPEG"), QStringLiteral("C:\\OUT\\PHOTO.JPEG")},
        {QStringLiteral("C:\\OUT\\PHOTO"), QStringLiteral("C:\\OUT\\PHOTO")},
        {QStringLiteral("C:\\OUT\\PHOTO.X"), QStringLiteral("C:\\OUT\\PHOTO")},
        {QStringLiteral("C:\\OUT\\PHOTO."), QStringLiteral("C:\\OUT\\PHOTO.")},
        {QStringLiteral("C:\\A.BC\\PHOTO"), QStringLiteral("C:\\A.BC\\PHOTO")},
    };
    for (const auto& [chosen, stem] : cases)
        EXPECT_EQ(RemoveFileExtension(chosen), stem) << chosen.toStdString();
}

TEST(CopyNames, ExportNamesAreEightCharactersWithTheirPrefix) {
    EXPECT_EQ(ExportImageName(1, 3, QStringLiteral("BMP")), QStringLiteral("IMG00001.BMP"));
    EXPECT_EQ(ExportImageName(42, 9999, QStringLiteral("JPG")), QStringLiteral("IMG00042.JPG"));
    EXPECT_EQ(ExportImageName(1, 10000, QStringLiteral("TIF")), QStringLiteral("I0000001.TIF"));
    EXPECT_EQ(ExportImageName(123456, 50, QStringLiteral("BMP")), QStringLiteral("IMG123456.BMP"));
}

// Each test gets a fresh catalogue, and a scripted UI that answers message boxes and file dialogs
// and records them.
class CopyExport : public ::testing::Test {
protected:
    Catalogue cat;
    qv::ui::ScriptedUi ui;

    // The album HOLIDAY holds three embedded images, with picture number and position both running
    // 1 to 3, and the bytes "one", "two" and "three".
    void addAlbumOfThree() {
        cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(),
                     QStringLiteral("PHOTOS"), true);
        cat.addEmbedded(Album, 1, 1, "one");
        cat.addEmbedded(Album, 2, 2, "two");
        cat.addEmbedded(Album, 3, 3, "three");
    }
};

// --- export
// ---------------------------------------------------------------------------------------

TEST_F(CopyExport, ExportSkipsTakenNamesAndListsEachImageWithItsPosition) {
    addAlbumOfThree();
    // Files already present under the target names are never overwritten. The list goes to
    // IMAGE2.TXT, and the second image is written as IMG00003.BMP because IMG00002.BMP is taken.
    // The list line, not the file name, ties each file to its image number.
    cat.writeDriveFile(ExportDir + QStringLiteral("IMAGE1.TXT"), "old list");
    cat.writeDriveFile(ExportDir + QStringLiteral("IMG00002.BMP"), "someone else's");
    // The window starts on image 2, and madeCurrent shows that the export makes position 2 current
    // once, and only that.
    RecordingWindow window(Album, 2);
    window.exportAnswer = ExportDir;
    ImageOperation(window, OpExportAlbum, true);

    EXPECT_EQ(cat.readDriveFile(ExportDir + QStringLiteral("IMG00001.BMP")), QByteArray("one"));
    EXPECT_EQ(cat.readDriveFile(ExportDir + QStringLiteral("IMG00002.BMP")),
              QByteArray("someone else's"));
    EXPECT_EQ(cat.readDriveFile(ExportDir + QStringLiteral("IMG00003.BMP")), QByteArray("two"));
    EXPECT_EQ(cat.readDriveFile(ExportDir + QStringLiteral("IMG00004.BMP")), QByteArray("three"));
    EXPECT_EQ(cat.readDriveFile(ExportDir + QStringLiteral("IMAGE1.TXT")), QByteArray("old list"));
    EXPECT_EQ(lines(cat.readDriveFile(ExportDir + QStringLiteral("IMAGE2.TXT"))),
              (QStringList{firstLine(QStringLiteral("HOLIDAY")),
                           QStringLiteral("IMG00001.BMP - Image Number: 1"),
                           QStringLiteral("IMG00003.BMP - Image Number: 2"),
                           QStringLiteral("IMG00004.BMP - Image Number: 3")}));
    EXPECT_EQ(ui.texts(),
              QStringList{completion(ExportDir + QStringLiteral("IMAGE2.TXT"), BrowserReport)});
    EXPECT_EQ(window.madeCurrent, QList<int>{2});
}

TEST_F(CopyExport, ExportWritesReferencesOnlyWhenAskedAndKeepsAMissingRowsPlace) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.writeDriveFile(QStringLiteral("D:\\OTHER\\R.JPG"), "referenced");
    cat.addEmbedded(Album, 1, 1, "one");
    cat.addReference(Album, 2, 2, QStringLiteral("D:\\OTHER\\R.JPG"), {}, false,
                     QStringLiteral("JPG"));
    // Position 3 has an information record but no row in the picture table.
    cat.addRecord(Album, 3, 3, false, QString(), QStringLiteral("BMP"), 5); // no picture row
    cat.addEmbedded(Album, 4, 4, "four");

    // Each pass exports to its own directory, so files from the first pass cannot satisfy the
    // checks of the second.
    for (bool include : {true, false}) {
        SCOPED_TRACE(include ? "with references" : "without references");
        const QString dir = include ? ExportDir : QStringLiteral("D:\\OTHER\\NOREFS\\");
        QDir().mkpath(cat.native(QStringLiteral("D:\\OTHER\\")) + QStringLiteral("/NOREFS"));
        ui.clear();
        RecordingWindow window(Album, 1);
        window.exportAnswer = dir;
        window.includeReferences = include;
        ImageOperation(window, OpExportAlbum, true);
        QStringList expected{QStringLiteral("IMG00001.BMP - Image Number: 1")};
        if (include)
            expected.append(QStringLiteral("IMG00002.JPG - Image Number: 2"));
        // The empty line holds the missing image's place. File numbers follow image order even
        // when a reference is left out: picture 4 is written as IMG00004.BMP in both passes.
        expected.append(QString());
        expected.append(QStringLiteral("IMG00004.BMP - Image Number: 4"));
        // mid(1) drops the dated heading line.
        EXPECT_EQ(lines(cat.readDriveFile(dir + QStringLiteral("IMAGE1.TXT"))).mid(1), expected);
        EXPECT_EQ(cat.readDriveFile(dir + QStringLiteral("IMG00002.JPG")),
                  include ? QByteArray("referenced") : QByteArray());
        EXPECT_EQ(cat.readDriveFile(dir + QStringLiteral("IMG00004.BMP")), QByteArray("four"));
        // The missing picture is reported, never replaced by another image's bytes.
        EXPECT_TRUE(ui.texts().contains(QStringLiteral("Cannot locate the image to copy.")));
        EXPECT_FALSE(QFileInfo::exists(cat.native(dir) + QStringLiteral("/IMG00003.BMP")));
    }
}

TEST_F(CopyExport, CancelInTheStatusBoxStopsAfterTheCurrentImage) {
    addAlbumOfThree();
    RecordingWindow window(Album, 2);
    window.exportAnswer = ExportDir;
    // Press Cancel once the box announces the second image.
    QTimer presser;
    // The timer clicks Cancel on a visible status box whose label starts with "Exporting Image 2
    // of 3". It fires only when the export lets the event loop run.
    QObject::connect(&presser, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<TStatusForm*>(w))
                if (box->isVisible() &&
                    box->InfoLabel->text().startsWith(QStringLiteral("Exporting Image 2 of 3")))
                    box->CancelButn->click();
    });
    // A zero interval fires on every pass of the event loop while ImageOperation runs, and the
    // timer is stopped right after.
    presser.start(0);
    ImageOperation(window, OpExportAlbum, true);
    presser.stop();

    EXPECT_EQ(cat.readDriveFile(ExportDir + QStringLiteral("IMG00001.BMP")), QByteArray("one"));
    // Only image 1 is written. The list holds its heading and image 1's line, two lines in all,
    // and the completion box still appears.
    EXPECT_FALSE(QFileInfo::exists(cat.native(ExportDir) + QStringLiteral("/IMG00002.BMP")));
    EXPECT_EQ(lines(cat.readDriveFile(ExportDir + QStringLiteral("IMAGE1.TXT"))).size(), 2);
    EXPECT_EQ(ui.texts(),
              QStringList{completion(ExportDir + QStringLiteral("IMAGE1.TXT"), BrowserReport)});
}

TEST(ExportSpace, TooLittleSpaceStopsTheExportWithTheWindowsText) {
    struct Case {
        TOperationVariant variant;
        QString warning;
        QString report;
    };
    for (const Case& c :
         {Case{TOperationVariant::Browser,
               QStringLiteral("There is not enough disk space to export file."), BrowserReport},
          Case{TOperationVariant::SubSet,
               QStringLiteral("There is not enough disk space to export."), SubSetReport}}) {
        // Each case builds its own catalogue and scripted UI, so the two variants' message counts
        // start from zero.
        Catalogue fresh;
        qv::ui::ScriptedUi answers;
        fresh.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(),
                       QStringLiteral("PHOTOS"), true);
        fresh.addEmbedded(Album, 1, 1, "one");
        // The second image is 100 bytes against 50 free. The 3-byte first image fits, so the space
        // check fails only before the second image.
        fresh.addEmbedded(Album, 2, 2, QByteArray(100, 'x'));
        RecordingWindow window(Album, 1);
        window.exportAnswer = ExportDir;
        window.diskFree = 50;
        if (c.variant == TOperationVariant::Browser)
            ImageOperation(window, OpExportAlbum, true);
        else
            SubSetOperation(window, SubSetExportAlbum);
        // There are exactly two boxes: the variant's own warning, then the completion text that
        // still names IMAGE1.TXT.
        ASSERT_EQ(answers.messages().size(), 2);
        EXPECT_EQ(answers.messages()[0].text, c.warning);
        EXPECT_EQ(answers.messages()[0].kind, MsgKind::Warning);
        EXPECT_EQ(answers.messages()[1].text,
                  completion(ExportDir + QStringLiteral("IMAGE1.TXT"), c.report));
        EXPECT_EQ(fresh.readDriveFile(ExportDir + QStringLiteral("IMG00001.BMP")),
                  QByteArray("one"));
        EXPECT_FALSE(QFileInfo::exists(fresh.native(ExportDir) + QStringLiteral("/IMG00002.BMP")));
    }
}

TEST_F(CopyExport, AnEmptyAlbumHasNothingToExport) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 false);
    RecordingWindow window(Album, std::nullopt);
    window.exportAnswer = ExportDir;
    ImageOperation(window, OpExportAlbum, true);
    SubSetOperation(window, SubSetExportAlbum);
    EXPECT_EQ(ui.texts(), (QStringList{QStringLiteral("No images to export."),
                                       QStringLiteral("No Images to export.")}));
    // No list file is written when there is nothing to export.
    EXPECT_FALSE(QFileInfo::exists(cat.native(ExportDir) + QStringLiteral("/IMAGE1.TXT")));
}

TEST_F(CopyExport, AReferenceThatCannotBeCopiedStopsTheExportAndIsNotListed) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    // The media check finds the referenced file, but its bytes cannot be read.
    qv::win::setDriveRoot(QLatin1Char('F'), QStringLiteral("/proc/self"));
    cat.addEmbedded(Album, 1, 1, "one");
    cat.addRecord(Album, 2, 2, true, QStringLiteral("F:\\MEM"), QStringLiteral("JPG"), 10);
    {
        // The reference volume label is set to an empty string before the export.
        qv::db::Cursor info(alias(FotoInfoTableName));
        ASSERT_TRUE(info.findKey({Album, 2}));
        info.edit();
        info.setValue(QStringLiteral("Reference Volume Label"), QString());
        info.post();
    }
    cat.addEmbedded(Album, 3, 3, "three");
    RecordingWindow window(Album, 1);
    window.exportAnswer = ExportDir;
    ImageOperation(window, OpExportAlbum, true);

    // The write failure is the first box. The list ends after image 1, and image 3 is never
    // written, so the failed reference ends the export there.
    ASSERT_GE(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("File cannot be written to disk."));
    EXPECT_EQ(lines(cat.readDriveFile(ExportDir + QStringLiteral("IMAGE1.TXT"))).mid(1),
              QStringList{QStringLiteral("IMG00001.BMP - Image Number: 1")});
    EXPECT_FALSE(QFileInfo::exists(cat.native(ExportDir) + QStringLiteral("/IMG00003.BMP")));
}

// --- copy to file
// -----------------------------------------------------------------------------------

TEST_F(CopyExport, CopyWithoutConversionWritesTheStoredBytesUnderTheImagesType) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    // A real 6×4 PNG is stored with type PNG. Answering No to the format question copies exactly
    // these bytes.
    const QByteArray png = pictureBytes(6, 4, "PNG", qRgb(200, 10, 10));
    cat.addEmbedded(Album, 1, 1, png, QStringLiteral("PNG"));
    RecordingWindow window(Album, 1);
    ui.answer(MsgResult::No);
    // The user names COPY.JPG, but the unconverted file is written as COPY.PNG, under the stored
    // type's extension.
    ui.fileAnswer(saveAs(QStringLiteral("D:\\OTHER\\COPY.JPG")));
    ImageOperation(window, OpCopyToFile, true);

    EXPECT_EQ(ui.texts(),
              QStringList{QStringLiteral("Do you wish to change the format of the image?")});
    ASSERT_EQ(ui.fileRequests().size(), 1);
    EXPECT_EQ(ui.fileRequests()[0].title, QStringLiteral("Save Image As..."));
    // The copy relies on the save dialog's own overwrite prompt for the confirmed name.
    EXPECT_TRUE(ui.fileRequests()[0].overwritePrompt);
    EXPECT_EQ(cat.readDriveFile(QStringLiteral("D:\\OTHER\\COPY.PNG")), png);
    EXPECT_EQ(window.KitImage, HIGEAR(0));
}

TEST_F(CopyExport, CopyWithConversionSavesInTheChosenFormat) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1, pictureBytes(6, 4, "PNG", qRgb(10, 200, 10)),
                    QStringLiteral("PNG"));
    RecordingWindow window(Album, 1);
    ui.answer(MsgResult::Yes);
    ui.fileAnswer(saveAs(QStringLiteral("D:\\OTHER\\PHOTO.JPEG"), 1)); // Windows bitmap
    ImageOperation(window, OpCopyToFile, true);

    EXPECT_EQ(ui.texts().size(), 1) << ui.texts().join(QLatin1Char('|')).toStdString();
    // Filter 1 appends .BMP to the whole chosen name, giving PHOTO.JPEG.BMP. RemoveFileExtension
    // keeps the four-character .JPEG, as the names test shows.
    const QImage saved(cat.native(QStringLiteral("D:\\OTHER\\PHOTO.JPEG.BMP")), "BMP");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(6, 4));
    EXPECT_EQ(saved.pixel(2, 2), qRgb(10, 200, 10));
}

// A converted copy never removes the file that is there before the new one is written, and a
// name other than the one the dialog confirmed is asked about.
TEST_F(CopyExport, AConvertedCopyAsksBeforeReplacingAnotherNameAndKeepsItOnFailure) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1, pictureBytes(6, 4, "PNG", qRgb(10, 200, 10)),
                    QStringLiteral("PNG"));
    cat.writeDriveFile(QStringLiteral("D:\\OTHER\\PHOTO.TIF"), "earlier work");
    RecordingWindow window(Album, 1);

    // Declined: nothing is written.
    ui.answer({MsgResult::Yes, MsgResult::No});
    // Filter 38 turns the chosen PHOTO.JPG into PHOTO.TIF, a name the dialog never confirmed, so
    // the program asks before replacing it. The second answer, No, declines.
    ui.fileAnswer(saveAs(QStringLiteral("D:\\OTHER\\PHOTO.JPG"), 38)); // Tiff CCITT G4
    ImageOperation(window, OpCopyToFile, true);
    ASSERT_EQ(ui.texts().size(), 2);
    EXPECT_EQ(ui.texts()[1],
              QStringLiteral("D:\\OTHER\\PHOTO.TIF already exists.\r\n\r\nOverwrite existing "
                             "file?"));
    EXPECT_EQ(cat.readDriveFile(QStringLiteral("D:\\OTHER\\PHOTO.TIF")),
              QByteArray("earlier work"));

    // Accepted, but the colour image does not suit a two-colour format: the old file stays.
    ui.clear();
    // The answers are Yes to conversion, Yes to overwriting PHOTO.TIF, and Ok to the format error
    // box.
    ui.answer({MsgResult::Yes, MsgResult::Yes, MsgResult::Ok});
    ui.fileAnswer(saveAs(QStringLiteral("D:\\OTHER\\PHOTO.JPG"), 38));
    ImageOperation(window, OpCopyToFile, true);
    ASSERT_EQ(ui.texts().size(), 3);
    EXPECT_EQ(ui.texts()[2],
              QStringLiteral("The image to be saved does not have a bit count, bit depth, or "
                             "compression suitable for saving in the specified format."));
    EXPECT_EQ(cat.readDriveFile(QStringLiteral("D:\\OTHER\\PHOTO.TIF")),
              QByteArray("earlier work"));
}

// A panorama as wide as a JPEG can be, past the side the codec library's policy allows, is copied
// to a file of another format whole, as exiftool reads it.
TEST_F(CopyExport, APanoramaIsCopiedWithAChangeOfFormat) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    // The image is made of grey bands 1000 pixels wide, with the level rising by 3 per band and a
    // last band 500 pixels wide (65500 − 65000), so it encodes to a small JPEG.
    QImage wide(65500, 3000, QImage::Format_Grayscale8);
    for (int y = 0; y < wide.height(); ++y)
        for (int x = 0; x < wide.width(); x += 1000)
            std::memset(wide.scanLine(y) + x, (x / 1000) * 3, size_t(std::min(1000, 65500 - x)));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(wide.save(&buffer, "JPG"));
    // The source image is released before the copy, so only its encoded bytes stay in memory.
    wide = QImage();
    cat.addEmbedded(Album, 1, 1, jpeg, QStringLiteral("JPG"));
    RecordingWindow window(Album, 1);
    ui.answer(MsgResult::Yes);
    ui.fileAnswer(saveAs(QStringLiteral("D:\\OTHER\\WIDE.PNG"), 28)); // PNG
    ImageOperation(window, OpCopyToFile, true);

    EXPECT_EQ(ui.texts().size(), 1) << ui.texts().join(QLatin1Char('|')).toStdString();
    // An external exiftool process reads the saved PNG's size. -s3 prints bare values one per
    // line, width first, as requested.
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-s3"), QStringLiteral("-ImageWidth"),
                    QStringLiteral("-ImageHeight"),
                    cat.native(QStringLiteral("D:\\OTHER\\WIDE.PNG"))});
    // The external process is given up to 60 seconds to finish.
    ASSERT_TRUE(exiftool.waitForFinished(60000));
    EXPECT_EQ(exiftool.readAllStandardOutput().split('\n').mid(0, 2),
              (QList<QByteArray>{"65500", "3000"}));
    EXPECT_EQ(window.KitImage, HIGEAR(0));
}

TEST_F(CopyExport, AnUnreadableReferenceIsCopiedByteForByteWithItsOwnExtension) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.writeDriveFile(QStringLiteral("D:\\OTHER\\RAW.CRW"), "raw bytes");
    cat.addReference(Album, 1, 1, QStringLiteral("D:\\OTHER\\RAW.CRW"), {}, true);
    RecordingWindow window(Album, 1);
    // The chosen KEEP.JPG is saved as KEEP.CRW, because a byte copy keeps the referenced file's
    // own extension. The dialog opened at the reference's directory and name.
    ui.fileAnswer(saveAs(QStringLiteral("D:\\EXPORT\\KEEP.JPG")));
    ImageOperation(window, OpCopyToFile, true);
    ASSERT_EQ(ui.fileRequests().size(), 1);
    EXPECT_EQ(ui.fileRequests()[0].title, QStringLiteral("Save Reference File As..."));
    EXPECT_EQ(ui.fileRequests()[0].initialDir, QStringLiteral("D:\\OTHER\\"));
    EXPECT_EQ(ui.fileRequests()[0].fileName, QStringLiteral("D:\\OTHER\\RAW.CRW"));
    EXPECT_EQ(cat.readDriveFile(QStringLiteral("D:\\EXPORT\\KEEP.CRW")), QByteArray("raw bytes"));
    // No format question and no other box appear for this reference.
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(CopyExport, AMissingPictureRowIsReportedAndNothingIsWritten) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    // Picture 1 has no picture row, while picture 2 has one with other bytes. The copy must not
    // fall back on picture 2's row.
    cat.addRecord(Album, 1, 1, false, QString(), QStringLiteral("BMP"), 5);
    cat.addEmbedded(Album, 2, 2, "other image");
    RecordingWindow window(Album, 1);
    // The No answer covers the format question. Either way the search for picture 1's row fails
    // before any save dialog opens.
    ui.answer(MsgResult::No);
    ImageOperation(window, OpCopyToFile, true);
    EXPECT_EQ(ui.texts().last(), QStringLiteral("Cannot locate the image to copy."));
    EXPECT_TRUE(ui.fileRequests().isEmpty());
}

TEST(CopyLarge, TheLargeFileQuestionHasEachWindowsText) {
    struct Case {
        TOperationVariant variant;
        QString text;
    };
    for (const Case& c :
         {Case{TOperationVariant::Browser,
               QStringLiteral("The file is large and will take some time to load.\r\n\r\nDo you "
                              "still wish to continue?")},
          Case{TOperationVariant::SubSet,
               QStringLiteral("The file is large and will take\r\nsome time to load.Do you still "
                              "wish to copy image.")}}) {
        Catalogue fresh;
        qv::ui::ScriptedUi answers;
        fresh.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(),
                       QStringLiteral("PHOTOS"), true);
        // A recorded size one past LargeImageSize brings up the large-file question, although the
        // stored picture is only 2×2.
        fresh.addRecord(Album, 1, 1, false, QString(), QStringLiteral("PNG"), LargeImageSize + 1);
        Catalogue::addPictureRow(Catalogue::pictureTable(Album), 1, PictureTypeImage,
                                 pictureBytes(2, 2, "PNG", qRgb(1, 2, 3)));
        RecordingWindow window(Album, 1);
        // No declines the long load, so the question is the only box in either window.
        answers.answer(MsgResult::No);
        if (c.variant == TOperationVariant::Browser)
            ImageOperation(window, OpCopyToClipboard, true);
        else
            SubSetOperation(window, SubSetCopyToClipboard);
        ASSERT_EQ(answers.messages().size(), 1);
        EXPECT_EQ(answers.messages()[0].text, c.text);
        // The question also sounds a beep in both windows.
        EXPECT_TRUE(answers.messages()[0].beep);
    }
}

// --- clipboard
// --------------------------------------------------------------------------------------

TEST_F(CopyExport, TheClipboardHoldsTheStoredImage) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1, pictureBytes(7, 5, "PNG", qRgb(0, 0, 250)), QStringLiteral("PNG"));
    // Clearing the clipboard first ensures the image read back was placed by this copy.
    QGuiApplication::clipboard()->clear();
    RecordingWindow window(Album, 1);
    ImageOperation(window, OpCopyToClipboard, true);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    const QImage held = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(held.isNull());
    EXPECT_EQ(held.size(), QSize(7, 5));
    EXPECT_EQ(held.pixel(3, 3), qRgb(0, 0, 250));
    EXPECT_EQ(window.KitImage, HIGEAR(0));
}

TEST_F(CopyExport, TheSubSetWindowCopiesAReferencedFileToTheClipboard) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), QString(), QString(), false);
    const QByteArray bmp = pictureBytes(3, 3, "BMP", qRgb(250, 250, 0));
    cat.writeDriveFile(QStringLiteral("D:\\OTHER\\R.BMP"), bmp);
    cat.addReference(Album, 1, 1, QStringLiteral("D:\\OTHER\\R.BMP"));
    QGuiApplication::clipboard()->clear();
    RecordingWindow window(Album, 1);
    // A reference needs no album location in the sub-set window.
    SubSetOperation(window, SubSetCopyToClipboard);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(3, 3));
}
