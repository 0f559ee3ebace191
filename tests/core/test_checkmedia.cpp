// The media check: every box it shows, in order, with its exact text, for each situation.
#include "albumrows.h"

#include "core/catalogtables.h"
#include "core/catalogueunits.h"
#include "core/tools.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/startup/startup.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"
#include "support/drivesandbox.h"
#include "support/uiprint.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace qv::ui;
using qv::test::DriveSandbox;

namespace {

// Each test gets its own sandbox with a program folder on C holding the volume register, three
// register rows, and drives D, E and G. F and H stay absent so that the cases can add them.
class CheckMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The table store takes only drive paths, as the program names its directory.
        QDir().mkpath(box.path("drive-C/PROGRAM"));
        program = "C:\\PROGRAM\\";
        qv::db::Session::instance().addAlias("QUORVELLA", program);
        qv::attachDriveMap();
        qv::db::createTable(program + "VOLLABEL.DB",
                            FindCatalogTable(VolLabelTableName)->definition);
        // A register row ties a volume label to the media description quoted in the boxes:
        // PHOTOS_02 gives "Second CD". UNREG has no row, which selects the shorter texts without a
        // Media Label.
        addMedium("PHOTOS_01", "Holiday CD", "D");
        addMedium("PHOTOS_02", "Second CD", "D");
        addMedium("ALBUMS", "Albums disk", "E");
        // D starts labelled PHOTOS_01, the label the loop below restores before each case. E
        // carries UNREG. G has no label at all, so an empty recorded label matches it.
        d = box.addDrive(QLatin1Char('D'), "PHOTOS_01");
        e = box.addDrive(QLatin1Char('E'), "UNREG");
        g = box.addDrive(QLatin1Char('G'));
        DriveSandbox::writeFile(d + "/PICS/IMG1.JPG");
        DriveSandbox::writeFile(g + "/IMG2.JPG");
    }
    void TearDown() override {
        qv::db::setPathTranslator({});
        qv::db::Session::instance().removeAlias("QUORVELLA");
    }

    // Appends one register row through the QUORVELLA alias, so it needs the alias and the
    // VOLLABEL.DB table from SetUp.
    void addMedium(const QString& volume, const QString& media, const QString& drive) {
        qv::db::Cursor labels(":QUORVELLA:VOLLABEL.DB");
        labels.append();
        labels.setValue("Volume Label", volume);
        labels.setValue("Media Description", media);
        labels.setValue("Drive", drive);
        labels.post();
    }

    DriveSandbox box;
    QString program, d, e, g;
};

// One answer of the user, optionally after doing something (inserting a disk).
struct Step {
    MsgResult answer;
    // Runs inside the answer callback while the box is up, so CheckMedia's next attempt after
    // Retry sees its effect. It is empty for a bare answer.
    std::function<void(DriveSandbox&)> act = {};
};

// The box every retrying situation shows: a Confirmation with Retry and Cancel under the program's
// caption. Only the beep flag differs between kinds.
MessageRequest retryBox(const QString& text, bool beep) {
    return {MsgKind::Confirmation, text, RetryCancel, beep, "Quorvella"};
}

// Tail of the missing file and missing album texts, which end with no beep. kTryAgain ends the
// drive and label texts, which beep. Every \r\n pair is compared exactly.
const QString kRetryHint =
    "\r\n\r\nInsert the correct media and select Retry or use Cancel to abort.";
const QString kTryAgain = "\r\n\r\nDo you wish to try again?";

// Each case runs CheckMedia against a scripted user. It compares the result, every box in order,
// and whether any scripted answer was left over.
TEST_F(CheckMediaTest, AsksUntilTheMediumAndFileAreThereOrTheUserCancels) {
    struct Case {
        const char* name;
        QString file, label, album;
        QList<Step> steps;
        QList<MessageRequest> boxes;
        bool result;
    } cases[] = {
        {"image pool: the drive answering is enough",
         "C:\\PROGRAM\\AAAAAAAA.DB",
         "ANYTHING",
         "IMAGE POOL",
         {},
         {},
         true},
        {"lower-case recorded label", "D:\\PICS\\IMG1.JPG", "photos_01", "", {}, {}, true},
        {"empty label matches a drive without one", "G:\\IMG2.JPG", "", "", {}, {}, true},
        {"file found case-insensitively", "d:\\pics\\img1.jpg", "PHOTOS_01", "", {}, {}, true},
        {"wrong medium, with a register row",
         "D:\\PICS\\IMG1.JPG",
         "ALBUMS",
         "",
         {{MsgResult::Cancel}},
         {retryBox("Volume \"ALBUMS\" with Media Label \"Albums disk\" is not available on "
                   "drive D." +
                       kTryAgain,
                   true)},
         false},
        {"wrong medium, no register row: the shorter text",
         "D:\\PICS\\IMG1.JPG",
         "noreg",
         "",
         {{MsgResult::Cancel}},
         {retryBox("Volume \"NOREG\" is not availableon drive D." + kTryAgain, true)},
         false},
        {"wrong medium, then the right one",
         "D:\\PICS\\IMG1.JPG",
         "PHOTOS_02",
         "",
         {{MsgResult::Retry,
           [](DriveSandbox& b) {
               // Rewrites D's label file so that the drive now carries PHOTOS_02 and the attempt
               // after Retry passes without another box.
               DriveSandbox::writeFile(b.path("drive-D/.volume-label"), "PHOTOS_02");
           }}},
         {retryBox("Volume \"PHOTOS_02\" with Media Label \"Second CD\" is not available on "
                   "drive D." +
                       kTryAgain,
                   true)},
         true},
        {"drive not ready, then ready after Retry",
         "F:\\PICS\\IMG3.JPG",
         "CD_2",
         "",
         {{MsgResult::Retry,
           [](DriveSandbox& b) {
               // F appears only once Retry is chosen, already holding the file, so the second
               // attempt passes.
               const QString f = b.addDrive(QLatin1Char('F'), "CD_2");
               DriveSandbox::writeFile(f + "/PICS/IMG3.JPG");
           }}},
         {retryBox("The drive (F:\\) cannot be initialised.", true)},
         true},
        {"drive not ready, Cancel",
         "f:\\PICS\\IMG3.JPG",
         "CD_2",
         "",
         {{MsgResult::Retry}, {MsgResult::Cancel}},
         {retryBox("The drive (f:\\) cannot be initialised.", true),
          retryBox("The drive (f:\\) cannot be initialised.", true)},
         false},
        {"missing file, with a media label",
         "D:\\PICS\\NONE.JPG",
         "PHOTOS_01",
         "",
         {{MsgResult::Cancel}},
         {retryBox("The file cannot be located.\r\n\r\nThis file is on Volume \"PHOTOS_01\" "
                   "with Media Label \"Holiday CD\" and is recorded as being accessedon drive D "
                   "with the path D:\\PICS\\." +
                       kRetryHint,
                   false)},
         false},
        {"missing file, no media label, found after Retry",
         "E:\\X\\Y.JPG",
         "UNREG",
         "",
         {{MsgResult::Retry,
           [](DriveSandbox& b) { DriveSandbox::writeFile(b.path("drive-E/X/Y.JPG")); }}},
         {retryBox("The file cannot be located.\r\n\r\nThis file is on Volume \"UNREG\" and "
                   "is recorded as being accessedon drive E with the path E:\\X\\." +
                       kRetryHint,
                   false)},
         true},
        {"album whose volume has no register row",
         "E:\\ALB\\AAAAAABA.DB",
         "unreg",
         "TRAVEL",
         {{MsgResult::Cancel}},
         {retryBox("The Album cannot be located.\r\n\r\nThe TRAVEL Album is on Volume "
                   "\"UNREG\" with Media Label \"\" accessed on drive E with the path E:\\ALB\\." +
                       kRetryHint,
                   false)},
         false},
        {"album with a media label",
         "D:\\ALB\\AAAAAABA.DB",
         "PHOTOS_01",
         "TRAVEL",
         {{MsgResult::Cancel}},
         {retryBox("The Album cannot be located.\r\n\r\nThe TRAVEL Album is on Volume "
                   "\"PHOTOS_01\" with Media Label \"Holiday CD\" accessed on drive D with the "
                   "path D:\\ALB\\." +
                       kRetryHint,
                   false)},
         false},
        {"every question in one run: drive, label, file",
         "H:\\P\\IMG.JPG",
         "PHOTOS_02",
         "",
         {{MsgResult::Retry, [](DriveSandbox& b) { b.addDrive(QLatin1Char('H'), "WRONG"); }},
          {MsgResult::Retry,
           [](DriveSandbox& b) {
               // The label is written in lower case and still matches the recorded PHOTOS_02, so
               // only the missing file is left to ask about.
               DriveSandbox::writeFile(b.path("drive-H/.volume-label"), "photos_02");
           }},
          {MsgResult::Cancel}},
         {retryBox("The drive (H:\\) cannot be initialised.", true),
          retryBox("Volume \"PHOTOS_02\" with Media Label \"Second CD\" is not available on "
                   "drive H." +
                       kTryAgain,
                   true),
          retryBox("The file cannot be located.\r\n\r\nThis file is on Volume \"PHOTOS_02\" "
                   "with Media Label \"Second CD\" and is recorded as being accessedon drive H "
                   "with the path H:\\P\\." +
                       kRetryHint,
                   false)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases add F and H and one rewrites D's label. Resetting them here starts each case
        // from SetUp's drives whatever the previous case did.
        qv::win::resetDrive(QLatin1Char('F'));
        qv::win::resetDrive(QLatin1Char('H'));
        DriveSandbox::writeFile(d + "/.volume-label", "PHOTOS_01");
        // A fresh ScriptedUi per case keeps messages() to this case's boxes.
        ScriptedUi ui;
        for (const Step& step : c.steps) {
            // Answers are queued in step order and each box consumes the next one, so the Nth box
            // gets the Nth step's act and answer.
            ui.answerWith([this, step](const MessageRequest&) {
                if (step.act)
                    step.act(box);
                return step.answer;
            });
        }
        EXPECT_EQ(CheckMedia(c.file, c.label, c.album), c.result);
        EXPECT_EQ(ui.messages(), c.boxes);
        // Zero leftover answers together with the equal box list proves that CheckMedia asked
        // exactly as often as the case scripted.
        EXPECT_EQ(ui.pendingAnswers(), 0);
    }
}

TEST_F(CheckMediaTest, WithoutTheRegisterItSaysSoOnceAndGoesOn) {
    // With the register gone, one Error box with OK is shown. The check then goes on without media
    // descriptions, so the label box uses the shorter text.
    qv::db::deleteTable(":QUORVELLA:VOLLABEL.DB");
    ScriptedUi ui;
    // Ok answers the Error box and Cancel answers the retry box. A second Error box would take the
    // Cancel and the expected list would not match.
    ui.answer({MsgResult::Ok, MsgResult::Cancel});
    EXPECT_FALSE(CheckMedia("D:\\PICS\\IMG1.JPG", "PHOTOS_02", ""));
    const QList<MessageRequest> expected{
        {MsgKind::Error, "Cannot initialise the table VOLLABEL.DB.  Process will continue", OkOnly,
         true, "Quorvella"},
        retryBox("Volume \"PHOTOS_02\" is not availableon drive D." + kTryAgain, true),
    };
    EXPECT_EQ(ui.messages(), expected);
}

// A recorded path that is no full drive path is never looked for in the current directory,
// even when its first letter names a ready drive with the right label.
TEST_F(CheckMediaTest, APathWithoutADriveIsNeverFoundInTheCurrentDirectory) {
    const QString current = box.path("current");
    DriveSandbox::writeFile(current + "/DPICS\\IMG1.JPG"); // the name as a relative path reads
    // Changes the process's current directory to the folder holding that file. D is ready and
    // labelled PHOTOS_01, so only the file lookup can make the check ask.
    ASSERT_TRUE(QDir::setCurrent(current));
    ScriptedUi ui;
    ui.answer(MsgResult::Cancel);
    // The file exists relative to the current directory, yet the file box is still expected
    // because the path has no drive.
    EXPECT_FALSE(CheckMedia("DPICS\\IMG1.JPG", "PHOTOS_01", ""));
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(ui.texts()[0].startsWith("The file cannot be located."))
        << qPrintable(ui.texts()[0]);
}

// A command that was cut off moving the TRAVEL album's table from D:\ALB\ to E:\NEW\ (the WORK
// album's folder), and that the start could not undo because E:\NEW\ was away, waits. The check
// of TRAVEL's table asks for the medium the command needs, as it asks for an album's own; with
// the folder back, Retry finishes the command (the table is back at D:\ALB\) and the check
// passes. Cancelled, the check fails and the table stays refused, naming the folder.
TEST_F(CheckMediaTest, ACommandCutOffThatWaitsForAnotherMediumAsksForIt) {
    // The album list lets the check name the album whose folder a waiting command needs, which
    // here is WORK rather than the album whose table is checked.
    qv::db::createTable(program + LkAlbumTableName, FindCatalogTable(LkAlbumTableName)->definition);
    coretest::addAlbumRow("AAAAAABA", "TRAVEL", "D:\\ALB\\", "PHOTOS_01");
    coretest::addAlbumRow("AAAAAACA", "WORK", "E:\\NEW\\", "ALBUMS");
    // WORK's disk is the one in drive E: a folder on another disk is never taken for it.
    ASSERT_TRUE(qv::win::setVolumeLabel(QLatin1Char('E'), "ALBUMS"));
    // Turns on catalogue units for the program folder, so recoverUnits and the table store act on
    // the places read from the album list.
    UseCatalogueUnits(program);
    const QString units = box.path("drive-C/PROGRAM/QVUNITS");
    const QString table = "D:\\ALB\\AAAAAABA.DB";
    const QString moved = e + "/NEW/AAAAAABA.DB";
    // The same scenario runs twice: once the user brings the folder back and answers Retry, once
    // the user cancels.
    for (const bool bringBack : {true, false}) {
        SCOPED_TRACE(bringBack ? "the folder brought back" : "cancelled");
        // Each round rebuilds its folders, units directory, table and record, because the first
        // round's Retry moves the table and removes the record.
        QDir(e + "/NEW").removeRecursively();
        QDir(e + "/NEW.away").removeRecursively();
        QDir(units).removeRecursively();
        QDir().mkpath(d + "/ALB");
        QDir().mkpath(e + "/NEW");
        QDir().mkpath(units);
        // The table already sits at its destination, as if the move had happened before the
        // cut-off.
        qv::db::createTable("E:\\NEW\\AAAAAABA.DB", AlbumPictureTableLayout("AAAAAABA").definition);
        QFile record(units + "/unit-otherhost-99.rec");
        ASSERT_TRUE(record.open(QIODevice::WriteOnly));
        // One moved step: both paths as native file names, then both in drive form, each
        // percent-encoded and separated by spaces.
        record.write("unit 1\nmoved " +
                     QFile::encodeName(d + "/ALB/AAAAAABA.DB").toPercentEncoding() + ' ' +
                     QFile::encodeName(moved).toPercentEncoding() + ' ' +
                     table.toUtf8().toPercentEncoding() + ' ' +
                     QByteArray("E:\\NEW\\AAAAAABA.DB").toPercentEncoding() + "\n");
        record.close(); // no main file: the command never committed
        // Taking E:\NEW away before the start is what keeps the start from undoing the command, so
        // it waits instead.
        ASSERT_TRUE(QDir().rename(e + "/NEW", e + "/NEW.away"));
        qv::db::recoverUnits(); // the start: the command waits
        // The wait is recorded against the table in drive form, and this folder is what CheckMedia
        // then asks about.
        ASSERT_EQ(qv::db::unitsWaitFor(table), QStringList{"E:\\NEW\\"});

        ScriptedUi ui;
        // The folder comes back inside the answer, so the Retry that follows finds it and can
        // finish the command.
        ui.answerWith([&](const MessageRequest&) {
            if (!bringBack)
                return MsgResult::Cancel;
            QDir().rename(e + "/NEW.away", e + "/NEW");
            return MsgResult::Retry;
        });
        EXPECT_EQ(CheckMedia(table, "PHOTOS_01", "TRAVEL"), bringBack);
        // Both rounds show exactly one box. It names WORK and its medium ALBUMS rather than
        // TRAVEL's PHOTOS_01, and it does not beep, like an album box.
        EXPECT_EQ(ui.messages(),
                  QList<MessageRequest>{retryBox(
                      "The Album cannot be located.\r\n\r\nThe WORK Album is on Volume \"ALBUMS\" "
                      "with Media Label \"Albums disk\" accessed on drive E with the path "
                      "E:\\NEW\\." +
                          kRetryHint,
                      false)});
        // Retry finished the command: the table is back under D:\ALB, the moved copy is gone and
        // no record is left.
        if (bringBack) {
            EXPECT_TRUE(QFile::exists(d + "/ALB/AAAAAABA.DB"));
            EXPECT_FALSE(QFile::exists(moved));
            EXPECT_EQ(QDir(units).entryList(QDir::Files), QStringList());
        } else {
            // After Cancel the command still waits, so opening the table throws TableInUse with a
            // text naming both the folder and the table.
            try {
                qv::db::Cursor refused(table);
                ADD_FAILURE() << "the table the command waits on opened";
            } catch (const qv::db::DbError& error) {
                EXPECT_EQ(error.code(), qv::db::TableInUse);
                EXPECT_EQ(error.text(), "A command that was cut off waits for E:\\NEW\\ before the "
                                        "table can be used.\nTable: D:\\ALB\\AAAAAABA.DB");
            }
        }
    }
    // Unit state outlives the test, so it is cleared here so that later tests do not inherit these
    // places or this units directory.
    qv::db::closeUnitConnection();
    qv::db::setUnitPlaces({});
    qv::db::setUnitDirectory(QString());
}

} // namespace
