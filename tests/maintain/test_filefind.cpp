// Finding a moved album picture table or image file on the drives of a drive map over
// temporary directories, and storing where it was found.
#include "support_listsfixture.h"

#include "core/catalogtables.h"
#include "maintain/filefind.h"
#include "maintain/saberlin.h"
#include "platform/db/tables.h"
#include "platform/win/drivemap.h"

#include "support/unitfaults.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using liststest::ListsCatalogue;
using qv::test::DriveSandbox;
using qv::ui::MessageRequest;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

// The shipped tables, reached through the alias: the album list, the image info, and the register
// of volume labels with their media and drive.
const QString Albums = ListsCatalogue::shipped(LkAlbumTableName);
const QString Images = ListsCatalogue::shipped(FotoInfoTableName);
const QString Register = ListsCatalogue::shipped(VolLabelTableName);

// The confirmation the search shows on each hit: Yes stops the search, No goes on.
QString foundQuestion(const QString& path) {
    return QStringLiteral("FOUND: ") + path +
           QStringLiteral(". Stop searching? (Select \"No\" to keep searching).");
}

class FindFileTest : public ::testing::Test {
protected:
    // QV_PROGRAM_DIR is set to the build's test program directory only when the environment leaves
    // it empty, so a value given from outside wins.
    FindFileTest() {
        if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
            qputenv("QV_PROGRAM_DIR", QByteArray(QV_TEST_PROGRAM_DIR));
    }
    ListsCatalogue cat;
    qv::ui::ScriptedUi ui;

    // Table Name is set to the id. Passing created as false marks an album whose table was never
    // made.
    static void addAlbum(const QString& id, const QString& name, const QString& location,
                         const QString& label, bool created = true) {
        ListsCatalogue::addRow(Albums, {{"Album ID", id},
                                        {"Album", name},
                                        {"Location", location},
                                        {"Table Name", id},
                                        {"Table Created", created},
                                        {"Volume Label", label}});
    }
    // Returns Location, Table Created and Volume Label of the album. An id with no row gives an
    // empty list, so a comparison against three values fails.
    static QVariantList album(const QString& id) {
        qv::db::Cursor albums(Albums);
        if (!albums.findKey({id}))
            return {};
        return {albums.value("Location"), albums.value("Table Created"),
                albums.value("Volume Label")};
    }
    // Returns Media Description and Drive of the register row with that label, or an empty list
    // when the label is not registered.
    static QVariantList registerRow(const QString& label) {
        qv::db::Cursor reg(Register);
        if (!reg.findKey({label}))
            return {};
        return {reg.value("Media Description"), reg.value("Drive")};
    }
    static void registerVolume(const QString& label, const QString& media, const QString& drive) {
        ListsCatalogue::addRow(
            Register, {{"Volume Label", label}, {"Media Description", media}, {"Drive", drive}});
    }
    // Album Harbour's table found at the root of disk DISK1 on F:, where album Lake and a
    // referenced image already are.
    void addFoundDiskWithReferences() {
        // F's root gets Harbour's table, while Harbour still points at D with label DISK0. Lake
        // and image 1 of AAAAAABA already name DISK1, so relabelling F must carry them along.
        const QString f = cat.drives().addDrive('F', "DISK1");
        DriveSandbox::writeFile(f + "/AAAAAACA.DB");
        addAlbum("AAAAAACA", "Harbour", "D:\\", "DISK0");
        addAlbum("AAAAAADA", "Lake", "F:\\LAKE\\", "DISK1");
        ListsCatalogue::addRow(Images, {{"Album ID", "AAAAAABA"},
                                        {"Picture Number", 1},
                                        {"Image Reference", true},
                                        {"Reference Volume Label", "DISK1"}});
    }
};

TEST_F(FindFileTest, MovedAlbumIsFoundOnAnotherDriveAndItsLocationStored) {
    cat.drives().addDrive('D', "DISK1");
    const QString f = cat.drives().addDrive('F', "DISK7");
    DriveSandbox::writeFile(f + "/moved/Sub/AAAAAACA.DB");
    addAlbum("AAAAAACA", "Harbour", "D:\\ALBUMS\\", "DISK1");
    // DISK7 is registered with drive E, so after the save its Drive column must follow the disk to
    // F.
    registerVolume("DISK7", "Blue Case", "E");

    // The last argument 0 gives album mode, as albumMode() confirms. A picture number such as 5
    // gives image mode.
    TFindFileForm form("AAAAAACA", "AAAAAACA.DB", "Harbour", 0);
    ASSERT_TRUE(form.setUpOk());
    EXPECT_TRUE(form.albumMode());
    // Yes to the FOUND question stops the search at the first hit.
    ui.answer(MsgResult::Yes);
    form.SearchAll();
    ASSERT_EQ(ui.texts(), QStringList({foundQuestion("F:\\moved\\Sub\\AAAAAACA.DB")}));
    EXPECT_EQ(form.FileFound->text(), "F:\\moved\\Sub\\AAAAAACA.DB");
    EXPECT_EQ(form.VolLabel->text(), "DISK7");
    EXPECT_EQ(form.MediaLabel->text(), "Blue Case");

    form.SaveLocn();
    // Only the FOUND question was shown: saving an unchanged label asks nothing more.
    EXPECT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The directory as found, letter case kept.
    EXPECT_EQ(album("AAAAAACA"), (QVariantList{"F:\\moved\\Sub\\", true, "DISK7"}));
    // The register row keeps its media but now names drive F.
    EXPECT_EQ(registerRow("DISK7"), (QVariantList{"Blue Case", "F"}));
}

// A search through deep folders with long names keeps the dialog its size: the path being
// searched and the file found are shown in the room there is, and the buttons and the title stay
// on the screen.
TEST_F(FindFileTest, ADeepSearchKeepsTheDialogItsSizeOnTheScreen) {
    const QString f = cat.drives().addDrive('F', "DISK7");
    QString deep = "F:";
    QString native = f;
    // Six levels of a 49-character name make a path of 302 characters, far wider than the dialog.
    for (int level = 0; level < 6; ++level) {
        const QString name =
            QString("Holiday photographs of the northern coast, part %1").arg(level);
        deep += "\\" + name;
        native += "/" + name;
    }
    DriveSandbox::writeFile(native + "/AAAAAACA.DB");
    addAlbum("AAAAAACA", "Harbour", "D:\\ALBUMS\\", "DISK1");

    TFindFileForm form("AAAAAACA", "AAAAAACA.DB", "Harbour", 0);
    ASSERT_TRUE(form.setUpOk());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QSize before = form.size();
    const QRect screen = form.screen()->availableGeometry();
    QSize during;
    QString searched;
    // Each question arrives mid-search. Pending events are processed so that the size and path
    // read here are what a user would see at that moment.
    ui.answerWith([&](const MessageRequest&) {
        QCoreApplication::processEvents();
        during = form.size();
        searched = form.CurrentPath->text();
        return MsgResult::Yes;
    });
    // Only F is searched, chosen through the drive box and the search button as a user would.
    form.DriveComboBox1->setCurrentIndex(form.DriveComboBox1->findText("F:"));
    QTest::mouseClick(form.SeachSelectButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.texts(), QStringList{foundQuestion(deep + "\\AAAAAACA.DB")});
    EXPECT_EQ(searched, deep);
    // Neither the long path shown during the search nor the found file may grow the dialog.
    EXPECT_EQ(during, before);
    EXPECT_EQ(form.size(), before);
    EXPECT_EQ(form.FileFound->text(), deep + "\\AAAAAACA.DB");
    EXPECT_LE(form.frameGeometry().width(), screen.width());
    // Each of these widgets must lie wholly inside the screen's available area.
    for (QWidget* w : std::initializer_list<QWidget*>{form.ResyncButton, form.CancelButton,
                                                      form.StopButton, form.FileFound}) {
        const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(screen.contains(onScreen)) << w->objectName().toStdString();
    }
}

TEST_F(FindFileTest, AnsweringNoGoesOnToTheNextDrive) {
    const QString d = cat.drives().addDrive('D', "DISK1");
    const QString f = cat.drives().addDrive('F', "DISK7");
    DriveSandbox::writeFile(d + "/old/AAAAAACA.DB");
    DriveSandbox::writeFile(f + "/AAAAAACA.DB");
    addAlbum("AAAAAACA", "Harbour", "E:\\", "DISK1");
    TFindFileForm form("AAAAAACA", "AAAAAACA.DB", "Harbour", 0);
    // The answers are used in turn: No to the hit on D, Yes to the one on F.
    ui.answer({MsgResult::No, MsgResult::Yes});
    // Drives are numbered from A as 1: 4 is D, 6 is F, 16 is P and 18 is R. So 3 to 26 covers C to
    // Z.
    EXPECT_TRUE(form.FileFind(3, 26));
    EXPECT_EQ(ui.texts(), QStringList({foundQuestion("D:\\old\\AAAAAACA.DB"),
                                       foundQuestion("F:\\AAAAAACA.DB")}));
    // The label shown is that of the disk where the search stopped.
    EXPECT_EQ(form.VolLabel->text(), "DISK7");
}

TEST_F(FindFileTest, HiddenDirectoriesAndLinksAreNotSearched) {
    const QString d = cat.drives().addDrive('D', "DISK1");
    DriveSandbox::writeFile(d + "/.hidden/AAAAAACA.DB");
    DriveSandbox::writeFile(d + "/real/elsewhere.txt");
    // Following this link back to the drive root would walk the tree forever.
    ASSERT_TRUE(QFile::link(d, d + "/real/loop"));          // a cycle
    ASSERT_TRUE(QFile::link(d + "/.hidden", d + "/shown")); // a way into the hidden one
    addAlbum("AAAAAACA", "Harbour", "E:\\", "DISK1");
    TFindFileForm form("AAAAAACA", "AAAAAACA.DB", "Harbour", 0);
    // Only D, drive 4, is searched. The table lies only inside the hidden directory and behind the
    // link to it, so nothing is found.
    EXPECT_FALSE(form.FileFind(4, 4));
    EXPECT_EQ(ui.texts(), QStringList({"File not found."}));
    // "File not found." is an error box without a beep.
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Error);
    EXPECT_FALSE(ui.messages()[0].beep);
}

// walkEntersDirectory(directory, root) decides whether the walk goes into a directory. Directories
// under /proc, /sys and /dev are skipped unless the walk began inside them. The match is by whole
// path component, so /process, /devices/x and a proc folder under a home directory are entered.
TEST(FindFileWalk, KernelTreesAreEnteredOnlyByAWalkThatStartsInsideThem) {
    struct Case {
        const char* directory;
        const char* walkRoot;
        bool entered;
    } cases[] = {
        {"/proc", "/", false},
        {"/sys/block", "/", false},
        {"/dev", "/", false},
        {"/dev/shm/photos", "/", false},
        {"/dev/shm/photos", "/dev/shm", true},
        {"/dev/shm/photos/2024", "/dev/shm/photos", true},
        {"/proc", "/proc", true},
        {"/sys/block/sda", "/sys", true},
        {"/home/ann/proc", "/home/ann", true},
        {"/devices/x", "/", true},
        {"/process", "/", true},
        {"/home/ann/photos", "/", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walkEntersDirectory(c.directory, c.walkRoot), c.entered)
            << c.directory << " from " << c.walkRoot;
}

TEST_F(FindFileTest, ADriveInsideAKernelTreeIsSearched) {
    // /proc holds "self" at its root.
    qv::win::setDriveRoot('P', "/proc");
    addAlbum("AAAAAACA", "Harbour", "E:\\", "DISK1");
    // Picture 1 and an empty title put the form in image mode, searching for "self" on drive P,
    // number 16.
    TFindFileForm procForm("AAAAAACA", "self", "", 1);
    ui.answer(MsgResult::Yes);
    EXPECT_TRUE(procForm.FileFind(16, 16));
    EXPECT_EQ(ui.texts(), QStringList({foundQuestion("P:\\self")}));
}

TEST_F(FindFileTest, ARamDiskUnderDevShmIsSearched) {
    // A temporary directory under /dev/shm. Where it cannot be made, the test is skipped rather
    // than failed.
    QTemporaryDir ram(QStringLiteral("/dev/shm/qv-findfile-XXXXXX"));
    if (!ram.isValid())
        GTEST_SKIP() << "/dev/shm cannot be written here";
    DriveSandbox::writeFile(ram.path() + "/moved/AAAAAACA.DB");
    // R is mapped to the RAM disk, so the walk starts inside /dev/shm and enters it.
    qv::win::setDriveRoot('R', ram.path());
    addAlbum("AAAAAACA", "Harbour", "E:\\", "DISK1");
    TFindFileForm form("AAAAAACA", "AAAAAACA.DB", "Harbour", 0);
    ui.answer(MsgResult::Yes);
    EXPECT_TRUE(form.FileFind(18, 18));
    EXPECT_EQ(ui.texts(), QStringList({foundQuestion("R:\\moved\\AAAAAACA.DB")}));
}

TEST_F(FindFileTest, StopEndsTheSearchWithoutANotFoundBox) {
    const QString d = cat.drives().addDrive('D', "DISK1");
    const QString f = cat.drives().addDrive('F', "DISK7");
    DriveSandbox::writeFile(d + "/AAAAAACA.DB");
    DriveSandbox::writeFile(f + "/AAAAAACA.DB");
    addAlbum("AAAAAACA", "Harbour", "E:\\", "DISK1");
    TFindFileForm form("AAAAAACA", "AAAAAACA.DB", "Harbour", 0);
    // Stop is pressed while the first FOUND question is open, then No is answered. The search must
    // end there and not go on to F.
    ui.answerWith([&](const MessageRequest&) {
        form.StopButton->click();
        return MsgResult::No;
    });
    // FileFind returns false without a not-found box, and Search All is enabled again.
    EXPECT_FALSE(form.FileFind(3, 26));
    EXPECT_EQ(ui.texts(), QStringList({foundQuestion("D:\\AAAAAACA.DB")}));
    EXPECT_TRUE(form.SearchAllButton->isEnabled());
}

TEST_F(FindFileTest, RelabellingAnUnlabelledDiskRegistersTheNewLabel) {
    // addDrive without a label leaves F unlabelled, so the label box shows empty after the hit.
    const QString f = cat.drives().addDrive('F');
    DriveSandbox::writeFile(f + "/AAAAAACA.DB");
    addAlbum("AAAAAACA", "Harbour", "D:\\", "DISK1");
    addAlbum("AAAAAADA", "Lake", "F:\\LAKE\\", ""); // names no label: stays as it is
    TFindFileForm form("AAAAAACA", "AAAAAACA.DB", "Harbour", 0);
    ui.answer(MsgResult::Yes);
    ASSERT_TRUE(form.FileFind(6, 6));
    EXPECT_EQ(form.VolLabel->text(), "");
    form.VolLabel->setText("disk9");
    // The label box upper-cases what is set in it.
    EXPECT_EQ(form.VolLabel->text(), "DISK9");
    form.MediaLabel->setText("Green Box");
    ui.answer(MsgResult::Yes); // commit the label change
    form.SaveLocn();
    EXPECT_EQ(ui.texts().last(), "Do you wish to commit the Volume Label change?");
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(qv::win::volumeLabel('F'), "DISK9");
    EXPECT_EQ(registerRow("DISK9"), (QVariantList{"Green Box", "F"}));
    EXPECT_EQ(album("AAAAAACA"), (QVariantList{"F:\\", true, "DISK9"}));
    // Lake names no label, so it keeps a null label while F is labelled DISK9.
    EXPECT_EQ(album("AAAAAADA"), (QVariantList{"F:\\LAKE\\", true, QVariant()}));
    // Only DISK9 is registered: the blank label never had a row.
    EXPECT_EQ(ListsCatalogue::count(Register), 1);
}

TEST_F(FindFileTest, RelabellingCarriesTheOldLabelsReferences) {
    addFoundDiskWithReferences();
    // Picture 2 is not a reference and has no label, so its label stays empty while picture 1
    // follows DISK1 to DISK2.
    ListsCatalogue::addRow(
        Images, {{"Album ID", "AAAAAABA"}, {"Picture Number", 2}, {"Image Reference", false}});
    // DISK1 is registered on F with media Red Case. After the relabel the same row is found under
    // DISK2.
    registerVolume("DISK1", "Red Case", "F");
    TFindFileForm form("AAAAAACA", "AAAAAACA.DB", "Harbour", 0);
    ui.answer(MsgResult::Yes);
    ASSERT_TRUE(form.FileFind(6, 6));
    form.VolLabel->setText("DISK2");
    ui.answer(MsgResult::Yes);
    form.SaveLocn();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(album("AAAAAADA").at(2), "DISK2");
    EXPECT_EQ(album("AAAAAACA"), (QVariantList{"F:\\", true, "DISK2"}));
    EXPECT_EQ(ListsCatalogue::column(Images, "Reference Volume Label"), QStringList({"DISK2", ""}));
    EXPECT_EQ(registerRow("DISK2"), (QVariantList{"Red Case", "F"}));
    // The old label's row is replaced, not copied.
    EXPECT_TRUE(registerRow("DISK1").isEmpty());
}

// Relabelling the found disk, its references, the register row and the album's location are one
// unit: a store failure at any step shows one message and leaves every table and the disk's
// label as they were.
TEST_F(FindFileTest, AFailureAtAnyStepOfRelabellingLeavesEverythingAsItWas) {
    addFoundDiskWithReferences();
    registerVolume("DISK1", "Red Case", "F");
    // Together these are all the album rows, image labels, register rows and F's disk label:
    // everything a relabel may touch.
    const auto state = [] {
        return std::make_tuple(
            ListsCatalogue::rows(Albums, {"Album ID", "Location", "Table Created", "Volume Label"}),
            ListsCatalogue::rows(Images, {"Reference Volume Label"}),
            ListsCatalogue::rows(Register, {"Volume Label", "Media Description", "Drive"}),
            qv::win::volumeLabel('F'));
    };
    const auto before = state();
    // Each run builds a fresh form, finds the table on F, types DISK2 and clicks Resync.
    // forEachFault fails one store step per run.
    const int steps = qv::test::forEachFault(
        [&] {
            ui.clear();
            TFindFileForm form("AAAAAACA", "AAAAAACA.DB", "Harbour", 0);
            // If setup itself failed, its message is the one the check below counts.
            if (!form.setUpOk())
                return;
            ui.answer(MsgResult::Yes);
            form.FileFind(6, 6);
            form.VolLabel->setText("DISK2");
            ui.answer(MsgResult::Yes);
            QTest::mouseClick(form.ResyncButton, Qt::LeftButton);
        },
        [&](int step) {
            // A failed run must leave the tables and the disk label unchanged.
            EXPECT_TRUE(state() == before) << "step " << step;
            QStringList failures;
            for (const MessageRequest& m : ui.messages())
                if (m.kind != MsgKind::Confirmation)
                    failures << m.text;
            EXPECT_EQ(failures.size(), 1)
                << "step " << step << ": " << failures.join(" | ").toStdString();
        });
    // More than three steps must be tried, so failures land between the writes and not only before
    // the first.
    EXPECT_GT(steps, 3);
    // The final run applies every change: the disk label, both albums that name it, and the
    // register row.
    EXPECT_EQ(qv::win::volumeLabel('F'), "DISK2");
    EXPECT_EQ(album("AAAAAACA"), (QVariantList{"F:\\", true, "DISK2"}));
    EXPECT_EQ(album("AAAAAADA").at(2), "DISK2");
    EXPECT_EQ(registerRow("DISK2"), (QVariantList{"Red Case", "F"}));
}

TEST_F(FindFileTest, LabelRefusalsKeepTheDialogOpen) {
    const QString f = cat.drives().addDrive('F', "DISK7");
    DriveSandbox::writeFile(f + "/AAAAAACA.DB");
    addAlbum("AAAAAACA", "Harbour", "D:\\", "DISK1");
    registerVolume("DISK1", "Red Case", "D");
    registerVolume("DISK7", "Blue Case", "F");
    TFindFileForm form("AAAAAACA", "AAAAAACA.DB", "Harbour", 0);
    // Saving before any search has found the file is refused with a message.
    form.SaveLocn();
    EXPECT_EQ(ui.texts().last(), "The file has not been located. Either a search has not been "
                                 "started or the file was not found at the location(s) "
                                 "searched.");
    ui.answer(MsgResult::Yes);
    ASSERT_TRUE(form.FileFind(6, 6));

    struct Case {
        QString volume, media;
        QList<MsgResult> answers;
        QString lastText;
        QString volumeAfter;
    };
    // Four refusals on one form: DISK1 is already registered for drive D; the new label DISK8 is
    // declined with No; blanking the media is declined; and Red Case is already used by DISK1.
    // Each ends with the last message shown, the label box at DISK7, and the dialog not accepted.
    const Case cases[] = {
        {"DISK1",
         "Blue Case",
         {},
         "A Volume with the specified Volume Label aready exists for drive D\r\n\r\n"
         "Resetting Volume Label to original value.",
         "DISK7"},
        {"DISK8",
         "Blue Case",
         {MsgResult::No},
         "Resetting Volume Label to original value.",
         "DISK7"},
        {"DISK7",
         "",
         {MsgResult::No},
         "The original Media Label was \"Blue Case. Do you really want to blank out this Media "
         "Label?",
         "DISK7"},
        {"DISK7",
         "Red Case",
         {},
         "The Media Label Red Case has already been used for Volume DISK1.",
         "DISK7"},
    };
    for (const Case& c : cases) {
        ui.clear();
        // The same form is reused, so each case starts from what the one before left.
        form.VolLabel->setText(c.volume);
        form.MediaLabel->setText(c.media);
        for (MsgResult a : c.answers)
            ui.answer(a);
        form.SaveLocn();
        ASSERT_FALSE(ui.texts().isEmpty());
        EXPECT_EQ(ui.texts().last(), c.lastText);
        EXPECT_EQ(form.VolLabel->text(), c.volumeAfter);
        EXPECT_NE(form.result(), QDialog::Accepted);
    }
    // After every refusal nothing was stored: Harbour still points at D, and F keeps its label.
    EXPECT_EQ(album("AAAAAACA"), (QVariantList{"D:\\", true, "DISK1"}));
    EXPECT_EQ(qv::win::volumeLabel('F'), "DISK7");
}

class FindImageTest : public FindFileTest {
protected:
    QString f;
    qint64 size = 0;
    // F holds a real 40 by 30 BMP under pics. Its byte size, read after saving, is what the size
    // check compares against.
    void SetUp() override {
        cat.drives().addDrive('D', "DISK1");
        f = cat.drives().addDrive('F', "DISK7");
        QDir().mkpath(f + "/pics");
        QImage image(40, 30, QImage::Format_RGB888);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(f + "/pics/IMG0005.BMP", "BMP"));
        size = QFileInfo(f + "/pics/IMG0005.BMP").size();
        // DEMO ALBUM is added with its table not created.
        addAlbum("AAAAAABA", "DEMO ALBUM", "C:\\PROG\\", "", false);
    }
    void addImage(qint64 imageSize, int width, int height, bool noImage) {
        // Emptied first, so each case holds exactly one image row: picture 5 of AAAAAABA, last
        // seen on D as a reference to DISK1.
        qv::db::emptyTable(Images);
        ListsCatalogue::addRow(Images, {{"Album ID", "AAAAAABA"},
                                        {"Picture Number", 5},
                                        {"Image Reference", true},
                                        {"Actual File Name", "D:\\OLD\\IMG0005.BMP"},
                                        {"Reference Volume Label", "DISK1"},
                                        {"Image Size", imageSize},
                                        {"Image Width", width},
                                        {"Image Height", height},
                                        {"No Image", noImage}});
    }
};

TEST_F(FindImageTest, FoundFileMustBeTheSameImage) {
    struct Case {
        const char* name;
        qint64 sizeDelta;
        int width, height;
        bool noImage;
        QString refusal; // empty: stored
    };
    // A hit is stored only if its size and dimensions match the row. When No Image is set only the
    // size is compared, so 99 by 99 still passes.
    const Case cases[] = {
        {"same image", 0, 40, 30, false, {}},
        {"other size", 1, 40, 30, false,
         "The file found is not the same size as the one sought.\r\n\r\nYou should choose "
         "\"Update\" rather than \"Find\" from the Image Options to reference a different "
         "file."},
        {"other dimensions", 0, 41, 30, false,
         "The file found has a different image size to the one sought.\r\n\r\nYou should "
         "choose \"Update\" rather than \"Find\" from the Image Options to reference a "
         "different file."},
        {"no image: size only", 0, 99, 99, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addImage(size + c.sizeDelta, c.width, c.height, c.noImage);
        ui.clear();
        // The name is sought in lower case though the file on disk is IMG0005.BMP. The stored name
        // ends with the name as sought.
        TFindFileForm form("AAAAAABA", "img0005.bmp", "", 5);
        ASSERT_TRUE(form.setUpOk());
        EXPECT_FALSE(form.albumMode());
        ui.answer(MsgResult::Yes);
        ASSERT_TRUE(form.FileFind(3, 26));
        form.SaveLocn();
        qv::db::Cursor info(Images);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(ui.messages().size(), 1);
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(info.value("Actual File Name").toString(), "F:\\pics\\img0005.bmp");
            EXPECT_EQ(info.value("Reference Volume Label").toString(), "DISK7");
            // The register gains a DISK7 row for drive F with no media.
            EXPECT_EQ(registerRow("DISK7"), (QVariantList{QVariant(), "F"}));
        } else {
            EXPECT_EQ(ui.texts().last(), c.refusal);
            EXPECT_EQ(info.value("Actual File Name").toString(), "D:\\OLD\\IMG0005.BMP");
        }
    }
}

TEST_F(FindImageTest, AFileThatIsNoImageIsRefused) {
    // Sixty-four bytes of 'z' under a .BMP name: the size matches the row, but the file holds no
    // image.
    DriveSandbox::writeFile(f + "/pics/IMG0006.BMP", QByteArray(64, 'z'));
    addImage(64, 40, 30, false);
    TFindFileForm form("AAAAAABA", "IMG0006.BMP", "", 5);
    ui.answer(MsgResult::Yes);
    ASSERT_TRUE(form.FileFind(6, 6));
    form.SaveLocn();
    EXPECT_EQ(ui.texts().last(), "The file should contain a recognisable image but does not. It "
                                 "is not the right file.");
}

// ResyncFile refuses before any search in two cases: an album whose table was never made gets an
// information box, and an unknown id gets an error box. Neither beeps.
TEST_F(FindFileTest, ExportRefusesAlbumsThatCannotBeSought) {
    addAlbum("AAAAAACA", "Harbour", "D:\\", "DISK1", false);
    struct Case {
        const char* id;
        const char* title;
        QString text;
        MsgKind kind;
    };
    const Case cases[] = {
        {"AAAAAACA", "Harbour",
         "The Album table has not been created yet.\r\n\r\nThere is no need to locate it.",
         MsgKind::Information},
        {"AAAAAAZA", "Nowhere", "Could not locate album in Album table.", MsgKind::Error},
    };
    for (const Case& c : cases) {
        ui.clear();
        EXPECT_FALSE(ResyncFile(c.id, "X.DB", c.title, 0));
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0].text, c.text);
        EXPECT_EQ(ui.messages()[0].kind, c.kind);
        EXPECT_FALSE(ui.messages()[0].beep);
    }
    // In image mode an album whose table was never created is fine.
    TFindFileForm form("AAAAAACA", "IMG1.JPG", "", 1);
    EXPECT_TRUE(form.setUpOk());
}

} // namespace
