// The sub-set window's image commands on its current album and image: viewing hands over to
// the viewer and back, copying to a file and to the clipboard, exporting the album's sub-set
// images into the directory the maintenance library's dialog gives, and the active drive.
#include "support_catalogue.h"

#include "core/catalogtables.h"
#include "core/tools.h"
#include "main/editform.h"
#include "main/mainform.h"
#include "main/maintenancecalls.h"
#include "main/resultform.h"
#include "main/selection.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/drivemap.h"
#include "platform/win/settings.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

using qv::test::CatalogueWorld;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

// Beach and Alps are the album IDs. Each album's picture table is D:\ALBUMS\<ID>.DB, and the
// sub-set pairs below are written as "<ID>/<picture number>".
const QString Beach = QStringLiteral("AAAAAABB");
const QString Alps = QStringLiteral("AAAAAABC");
// The trailing backslash lets file names be appended straight on, as in ExportDir +
// "IMG00001.PNG".
const QString ExportDir = QStringLiteral("D:\\EXPORT\\");

// Each test compares a written file or clipboard image against a fresh call to this function
// through pictureOf, so every expected image comes from here. For example, png(5, 4, green) gives
// a 5x4 image with every pixel that colour.
QByteArray png(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The images of the catalogue: album, picture number (= position), size and colour.
struct Picture {
    QString album;
    int number;
    QSize size;
    QRgb colour;
};
// Beach has pictures 1 to 3 and Alps has picture 1, each of a different size and colour. The
// clipboard test, for example, expects Beach picture 2 to come back as a 5x4 image of qRgb(0, 250,
// 0).
const Picture Pictures[] = {
    {Beach, 1, {4, 3}, qRgb(250, 0, 0)},
    {Beach, 2, {5, 4}, qRgb(0, 250, 0)},
    {Beach, 3, {6, 5}, qRgb(0, 0, 250)},
    {Alps, 1, {7, 6}, qRgb(250, 250, 0)},
};

// Puts its function in the export directory dialog's place for its lifetime.
struct ExportDirAnswer {
    QString answer; // empty: Cancel
    // Holds the directory passed in on each call, so an empty list shows the dialog was never
    // reached. The export test expects one empty entry.
    QStringList asked;
    // The caller that was installed before this one; the destructor puts it back.
    ExportDirCaller previous;
    explicit ExportDirAnswer(const QString& dir) : answer(dir) {
        // The lambda captures this, so the answer and the asked list are read and filled on this
        // object for as long as it is installed.
        previous = setExportDirCaller([this](QString& exportDir, bool& includeReferences) {
            asked << exportDir;
            if (answer.isEmpty())
                return false;
            exportDir = answer;
            // Whenever a directory is given, the export is also told to include references.
            includeReferences = true;
            return true;
        });
    }
    // Restores the earlier caller, so later tests do not call a lambda whose object no longer
    // exists.
    ~ExportDirAnswer() { setExportDirCaller(std::move(previous)); }
};

struct SubSetOperationsTest : ::testing::Test {
    CatalogueWorld cat;
    qv::ui::ScriptedUi ui;
    QString albumsNative;

    void SetUp() override {
        // Stored before cat.start() runs.
        qv::win::writeSetting("Main", "WindowState", "0");
        const QString d = cat.world.drives.addDrive(QLatin1Char('D'), QStringLiteral("DISK1"));
        QDir(d).mkpath(QStringLiteral("ALBUMS"));
        QDir(d).mkpath(QStringLiteral("EXPORT"));
        cat.addAlbum(Beach, QStringLiteral("Beach"));
        cat.addAlbum(Alps, QStringLiteral("Alps"));
        // The picture tables must exist before the loop below appends image rows to them.
        for (const QString& id : {Beach, Alps})
            CreatePictureTable(pictureTable(id));
        for (const Picture& p : Pictures) {
            const QByteArray bytes = png(p.size.width(), p.size.height(), p.colour);
            // The picture number is used both as the number and as the position. Image Size is the
            // byte count of the encoded PNG, and the caption reads like "AAAAAABB/2".
            cat.addImage(p.album, p.number, p.number,
                         {{"Image Type", "PNG"},
                          {"Image Size", int(bytes.size())},
                          {"Caption", QStringLiteral("%1/%2").arg(p.album).arg(p.number)}});
            // The encoded bytes are stored in the album's own picture table, keyed by Picture
            // Number.
            cat.world.append(pictureTable(p.album), {{"Picture Number", p.number},
                                                     {"Picture Type", PictureTypeImage},
                                                     {"Picture", bytes}});
        }
        // Started only after every row is in place. An ASSERT failure here ends SetUp, so the test
        // body does not run.
        cat.start();
        ASSERT_TRUE(cat.form->StartupSucceeded());
        cat.form->show();
        // The image commands are driven on an exposed window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cat.form.get()));
    }

    // For example, Beach gives "D:\ALBUMS\AAAAAABB.DB".
    static QString pictureTable(const QString& albumId) {
        return QStringLiteral("D:\\ALBUMS\\") + albumId + QStringLiteral(".DB");
    }
    // An album and number that are not in Pictures give an empty array, and that never equals a
    // written PNG.
    static QByteArray pictureOf(const QString& albumId, int number) {
        for (const Picture& p : Pictures)
            if (p.album == albumId && p.number == number)
                return png(p.size.width(), p.size.height(), p.colour);
        return {};
    }

    // Pairs take the form "album/picture". In the last tests, the first list names albums put in
    // with none of their images, as Alps is there.
    void buildSubSet(const QStringList& albumsOnly, const QStringList& pairs) {
        cat.buildSubSet(albumsOnly, pairs);
    }

    // Returns null when the working window after opening is not a TResultForm; each test asserts
    // against that.
    TResultForm* open(const QString& id, const QString& name, int position) {
        cat.form->OpenSubSet(id, name, position);
        settle();
        return qobject_cast<TResultForm*>(cat.form->workingWindow());
    }

    // Four rounds of event processing, then posted deferred deletes are flushed, so that closed
    // windows are gone before workingWindow() is checked.
    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A file that cannot be opened reads as empty, so a missing export fails the byte comparison
    // instead of crashing.
    QByteArray readDriveFile(const QString& drivePath) const {
        QFile f(qv::win::toNativePath(drivePath));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lists files only, sorted by name, so IMAGE1.TXT comes before IMG00001.PNG ("IMA" sorts
    // before "IMG").
    QStringList exportedFiles() const {
        return QDir(qv::win::toNativePath(ExportDir)).entryList(QDir::Files, QDir::Name);
    }
};

} // namespace

// The same hand-over is checked once per trigger, from the menu action and from a double click.
// Each round opens a fresh window at position 2 and closes it again at the end.
TEST_F(SubSetOperationsTest, ViewingHandsOverToTheViewerWhoseCloseReopensTheSubSetThere) {
    buildSubSet({}, {"AAAAAABB/1", "AAAAAABB/2", "AAAAAABB/3", "AAAAAABC/1"});
    const std::pair<const char*, std::function<void(TResultForm*)>> triggers[] = {
        {"View Image", [](TResultForm* w) { w->ViewImage1->trigger(); }},
        {"double click",
         [](TResultForm* w) { emit w->ThumbGrid->doubleClicked(w->ThumbGrid->currentIndex()); }},
    };
    for (const auto& [how, trigger] : triggers) {
        SCOPED_TRACE(how);
        // Position 2 of Beach is picture 2, because numbers and positions are equal in SetUp.
        TResultForm* w = open(Beach, QStringLiteral("Beach"), 2);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->ViewImage1->isEnabled());
        trigger(w);
        settle();

        // After the hand-over, the viewer itself is the main form's working window.
        auto* viewer = qobject_cast<TEditForm*>(cat.form->workingWindow());
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->FromSubSet);
        EXPECT_EQ(viewer->AlbumID, Beach);
        EXPECT_EQ(viewer->PictureNumber, 2);
        EXPECT_EQ(viewer->PictureTablePath, pictureTable(Beach));
        EXPECT_TRUE(viewer->LoadOK);
        // While the viewer is up, the main panel stays hidden. The remembered context keeps the
        // album ID, album name and position, which are what the reopened sub-set window shows
        // below.
        EXPECT_FALSE(cat.form->panelShown());
        EXPECT_EQ(cat.form->RememberedContext().AlbumID, Beach);
        EXPECT_EQ(cat.form->RememberedContext().Album, QStringLiteral("Beach"));
        EXPECT_EQ(cat.form->RememberedContext().Position, 2);

        // Settled twice before looking for the reopened sub-set window.
        qv::ui::closeWindow(viewer);
        settle();
        settle();
        auto* back = qobject_cast<TResultForm*>(cat.form->workingWindow());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Table1.text("Album"), QStringLiteral("Beach"));
        EXPECT_EQ(back->Table2.value("Position").toInt(), 2);
        EXPECT_FALSE(cat.form->panelShown());
        // Closing the reopened window brings the main panel back, which leaves the next round
        // starting from the same state.
        back->Close1Click();
        settle();
        EXPECT_TRUE(cat.form->panelShown());
    }
    // Covers both rounds. The joined texts appear only in the failure output.
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
}

TEST_F(SubSetOperationsTest, ViewingAReferenceThatCannotBeShownKeepsTheWindowAndItsPanelRule) {
    // Picture 4 is a reference with no stored image. Its file D:\ALBUMS\RAW.CRW is never created
    // by SetUp, so the viewer cannot show it.
    cat.addImage(Beach, 4, 4,
                 {{"Image Reference", true},
                  {"No Image", true},
                  {"Actual File Name", "D:\\ALBUMS\\RAW.CRW"},
                  {"Reference Volume Label", "DISK1"}});
    buildSubSet({}, {"AAAAAABB/4"});
    TResultForm* w = open(Beach, QStringLiteral("Beach"), 4);
    ASSERT_NE(w, nullptr);
    w->ViewImage1->trigger();
    settle();
    // The message gives the actual file name after a blank line.
    EXPECT_EQ(ui.texts(), QStringList{"File cannot be viewed.\r\n\r\nD:\\ALBUMS\\RAW.CRW"});
    // The working window is unchanged, so no remembered context was set up for a return.
    ASSERT_EQ(cat.form->workingWindow(), w);
    // No hand-over happened: closing the window shows the main window's panel again.
    w->Close1Click();
    settle();
    EXPECT_TRUE(cat.form->panelShown());
}

TEST_F(SubSetOperationsTest, CopyToFileWritesTheCurrentImageUnderTheChosenName) {
    buildSubSet({}, {"AAAAAABB/1", "AAAAAABB/3"});
    TResultForm* w = open(Beach, QStringLiteral("Beach"), 3);
    ASSERT_NE(w, nullptr);
    // Both answers are queued before the command runs: No to the format question, then the file
    // dialog's name COPY.JPG with filter index 1.
    ui.answer(MsgResult::No); // no change of format
    ui.fileAnswer({true, {QStringLiteral("D:\\EXPORT\\COPY.JPG")}, 1});
    w->SavetoFile1->trigger();
    EXPECT_EQ(ui.texts(), QStringList{"Do you wish to change the format of the image?"});
    // The image keeps its own format, so the file is written as COPY.PNG even though COPY.JPG was
    // chosen. Its bytes are those of Beach picture 3, the current image.
    EXPECT_EQ(readDriveFile(QStringLiteral("D:\\EXPORT\\COPY.PNG")), pictureOf(Beach, 3));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // OperationKitImage is back to HIGEAR(0) once the copy is done.
    EXPECT_EQ(w->OperationKitImage, HIGEAR(0));
}

TEST_F(SubSetOperationsTest, CopyToClipboardHoldsTheCurrentImage) {
    buildSubSet({}, {"AAAAAABB/1", "AAAAAABB/2", "AAAAAABC/1"});
    TResultForm* w = open(Beach, QStringLiteral("Beach"), 2);
    ASSERT_NE(w, nullptr);
    // Cleared first, so a held image can only have come from the command.
    QGuiApplication::clipboard()->clear();
    w->CopytoClipboard1->trigger();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
    const QImage held = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(held.isNull());
    // The current image is Beach picture 2: a 5x4 image with every pixel qRgb(0, 250, 0).
    EXPECT_EQ(held.size(), QSize(5, 4));
    EXPECT_EQ(held.pixel(1, 1), qRgb(0, 250, 0));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SubSetOperationsTest, ExportWritesTheCurrentAlbumsSubSetImagesWithTheSubSetTexts) {
    // Picture 2 of Beach is not in the sub-set, and Alps is another album.
    buildSubSet({}, {"AAAAAABB/1", "AAAAAABB/3", "AAAAAABC/1"});
    TResultForm* w = open(Beach, QStringLiteral("Beach"), 3);
    ASSERT_NE(w, nullptr);
    // Installed before the trigger and restored when the test's scope ends.
    ExportDirAnswer dialog(ExportDir);
    w->ExporttoFiles1->trigger();

    // The dialog opens without a last directory.
    EXPECT_EQ(dialog.asked, QStringList{QString()});
    // Files are numbered in sub-set order, not by picture number. Picture 1 becomes IMG00001.PNG,
    // picture 3 becomes IMG00002.PNG, and Beach picture 2 and Alps picture 1 are left out.
    EXPECT_EQ(exportedFiles(), (QStringList{"IMAGE1.TXT", "IMG00001.PNG", "IMG00002.PNG"}));
    EXPECT_EQ(readDriveFile(ExportDir + "IMG00001.PNG"), pictureOf(Beach, 1));
    EXPECT_EQ(readDriveFile(ExportDir + "IMG00002.PNG"), pictureOf(Beach, 3));
    const QString listFile = ExportDir + QStringLiteral("IMAGE1.TXT");
    // The list file is read as Latin-1. It opens with a header naming the album, the directory and
    // today's date in the default locale's short format, followed by one CRLF-ended line per
    // exported file with its image number.
    EXPECT_EQ(QString::fromLatin1(readDriveFile(listFile)),
              QStringLiteral("Images exported from 'Beach' to the 'D:\\EXPORT\\' directory. ") +
                  QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) +
                  QStringLiteral("\r\nIMG00001.PNG - Image Number: 1\r\n"
                                 "IMG00002.PNG - Image Number: 3\r\n"));
    // A single Information box reports completion and names the list file.
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Information);
    EXPECT_EQ(ui.messages()[0].text,
              QStringLiteral("Export of images to D:\\EXPORT\\\r\nis complete.\r\n\r\nThe text "
                             "file \"D:\\EXPORT\\IMAGE1.TXT\" contains information\r\nwhich can "
                             "be cross-referenced to the Detail Report."));
    // The image that was current stays current.
    EXPECT_EQ(w->Table2.value("Position").toInt(), 3);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SubSetOperationsTest, CancellingTheExportDirectoryWritesNothing) {
    buildSubSet({}, {"AAAAAABB/1", "AAAAAABB/2"});
    TResultForm* w = open(Beach, QStringLiteral("Beach"), 1);
    ASSERT_NE(w, nullptr);
    // An empty answer makes the dialog act as Cancel.
    ExportDirAnswer dialog{QString()};
    w->ExporttoFiles1->trigger();
    // The dialog was reached once, yet nothing was written and no box was shown.
    EXPECT_EQ(dialog.asked.size(), 1);
    EXPECT_TRUE(exportedFiles().isEmpty());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SubSetOperationsTest, AnAlbumWhoseImagesWereAllRemovedKeepsOnlyItsAlbumCommands) {
    // Alps is in the sub-set with none of its images; its only image, Alps picture 1, is not among
    // the pairs.
    buildSubSet({Alps}, {"AAAAAABB/1"});
    TResultForm* w = open(Alps, QStringLiteral("Alps"), 1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Table1.text("Album"), QStringLiteral("Alps"));
    // With no current image, the three image commands are disabled.
    for (QAction* a : {w->ViewImage1, w->SavetoFile1, w->CopytoClipboard1})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    ASSERT_TRUE(w->ExporttoFiles1->isEnabled());
    ExportDirAnswer dialog(ExportDir);
    w->ExporttoFiles1->trigger();
    // Export stays enabled but stops with this message before the directory dialog is asked.
    EXPECT_EQ(ui.texts(), QStringList{"No Images to export."});
    EXPECT_TRUE(dialog.asked.isEmpty());
    EXPECT_TRUE(exportedFiles().isEmpty());
}

TEST_F(SubSetOperationsTest, ResetActiveDriveRunsTheLibrarysDialogAndTheWindowStays) {
    buildSubSet({}, {"AAAAAABB/1"});
    TResultForm* w = open(Beach, QStringLiteral("Beach"), 1);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->ResetActiveDrive1->isEnabled());
    int calls = 0;
    // The library's reset dialog is replaced by a counter for the duration of the trigger. It is
    // restored before settling, so later code gets the earlier caller back.
    ResetDriveCaller previous = setResetDriveCaller([&] {
        ++calls;
        return false; // its result is not used
    });
    w->ResetActiveDrive1->trigger();
    setResetDriveCaller(std::move(previous));
    settle();
    EXPECT_EQ(calls, 1);
    // The window is neither closed nor replaced, and no message was shown.
    EXPECT_EQ(cat.form->workingWindow(), w);
    EXPECT_TRUE(ui.messages().isEmpty());
}
