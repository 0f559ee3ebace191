// Album picture tables and the clean-up of work files.
#include "core/catalogtables.h"
#include "core/tools.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/startup/startup.h"
#include "platform/ui/scriptedui.h"
#include "support/drivesandbox.h"
#include "support/uiprint.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qv::ui;
using qv::test::DriveSandbox;

namespace {

class PictureTableTest : public ::testing::Test {
protected:
    void SetUp() override { qv::attachDriveMap(); }
    void TearDown() override { qv::db::setPathTranslator({}); }

    DriveSandbox box;
};

// The one box that both a drive that is not ready and a table that cannot be opened are expected
// to raise: an information box with Yes and No, compared whole, text and all, against what
// ScriptedUi records.
const MessageRequest kNotReady{MsgKind::Information,
                               "Cannot create the Album table.\r\nPlease check that the "
                               "destination drive/volume \r\nis ready.\r\n\r\nDo you wish to "
                               "try again?",
                               YesNo, true, "Quorvella"};

// A table of another layout that holds a record is replaced by an empty album table without a
// message.
TEST_F(PictureTableTest, CreatesAnEmptyTableReplacingAnyThere) {
    const QString d = box.addDrive(QLatin1Char('D'));
    QDir().mkpath(d + "/ALBUMS");
    // A different table with a record stands where the album's table goes.
    qv::db::createTable("D:\\ALBUMS\\AAAAAABA.DB", {{qv::db::field("Other", "A10")}, {}});
    {
        qv::db::Cursor old("D:\\ALBUMS\\AAAAAABA.DB");
        old.append();
        old.setValue("Other", "x");
        old.post();
    }
    ScriptedUi ui;
    // The lower-case directory name still reaches the ALBUMS directory made above.
    EXPECT_TRUE(CreatePictureTable("D:\\albums\\AAAAAABA.DB"));
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_TRUE(QFile::exists(d + "/ALBUMS/AAAAAABA.DB"));
    qv::db::Cursor table("D:\\ALBUMS\\AAAAAABA.DB");
    EXPECT_EQ(table.recordCount(), 0);
    EXPECT_EQ(table.definition().fields, AlbumPictureTableLayout("AAAAAABA").definition.fields);
    // The key is Picture Number, then Picture Type.
    EXPECT_EQ(table.indexFields(), (QStringList{"Picture Number", "Picture Type"}));
    // A record with a two-byte Picture is posted, so the new table takes the album's fields.
    table.append();
    table.setValue("Picture Number", 1);
    table.setValue("Picture Type", "IMAGE");
    table.setValue("Picture", QByteArray("\x01\x02", 2));
    table.post();
}

// Drive Q maps nowhere at first. With Yes, then No, the creation is tried twice and then given up,
// so two boxes are shown and the result is false.
TEST_F(PictureTableTest, AsksAgainWhileTheDriveIsNotReady) {
    {
        ScriptedUi ui;
        ui.answer({MsgResult::Yes, MsgResult::No});
        EXPECT_FALSE(CreatePictureTable("Q:\\ALBUMS\\AAAAAABB.DB"));
        EXPECT_EQ(ui.messages(), (QList<MessageRequest>{kNotReady, kNotReady}));
    }
    ScriptedUi ui;
    // The answer makes drive Q and its ALBUMS directory while the box is up, so the retry after
    // Yes succeeds and only one box is shown.
    ui.answerWith([this](const MessageRequest&) {
        QDir().mkpath(box.addDrive(QLatin1Char('Q')) + "/ALBUMS");
        return MsgResult::Yes;
    });
    EXPECT_TRUE(CreatePictureTable("Q:\\ALBUMS\\AAAAAABB.DB"));
    EXPECT_EQ(ui.messages(), QList<MessageRequest>{kNotReady});
    EXPECT_TRUE(QFile::exists(box.path("drive-Q/ALBUMS/AAAAAABB.DB")));
}

// An album list restored from an older copy says the table was never made while it holds the
// album's pictures: the table is kept. An empty table, a table of another layout or none at all
// is made anew; one that cannot be read now is asked about and never replaced.
TEST_F(PictureTableTest, PreparingKeepsATableThatHoldsPictures) {
    const QString d = box.addDrive(QLatin1Char('D'));
    QDir().mkpath(d + "/ALBUMS");
    const QString path = "D:\\ALBUMS\\AAAAAABA.DB";
    ScriptedUi ui;
    ASSERT_TRUE(CreatePictureTable(path));
    {
        qv::db::Cursor pictures(path);
        pictures.append();
        pictures.setValue("Picture Number", 1);
        pictures.setValue("Picture Type", "IMAGE");
        pictures.setValue("Picture", QByteArray("kept"));
        pictures.post();
    }
    // A table that already holds a picture is prepared without being made anew, so its one record
    // survives.
    EXPECT_TRUE(PreparePictureTable(path));
    EXPECT_EQ(qv::db::Cursor(path).recordCount(), 1);

    {
        // While this cursor holds the table exclusively, preparing cannot read it. The box is
        // shown, No gives false, and after the hold ends the record is still there.
        qv::db::Cursor held(path, QString(), qv::db::OpenMode::Exclusive);
        ui.answer(MsgResult::No);
        EXPECT_FALSE(PreparePictureTable(path));
        EXPECT_EQ(ui.messages(), QList<MessageRequest>{kNotReady});
    }
    EXPECT_EQ(qv::db::Cursor(path).recordCount(), 1);

    // A table of another layout, with a record of its own, is made anew in the album layout.
    qv::db::createTable(path, {{qv::db::field("Other", "A10")}, {}});
    {
        qv::db::Cursor other(path);
        other.append();
        other.setValue("Other", "x");
        other.post();
    }
    EXPECT_TRUE(PreparePictureTable(path));
    EXPECT_EQ(qv::db::Cursor(path).definition().fields,
              AlbumPictureTableLayout("AAAAAABA").definition.fields);
    // A table that is not there at all is created.
    EXPECT_TRUE(PreparePictureTable("D:\\ALBUMS\\AAAAAABC.DB"));
    EXPECT_TRUE(qv::db::tableExists("D:\\ALBUMS\\AAAAAABC.DB"));
}

// Only the listed work tables and the fixed left-over patterns go. Names close to a pattern stay:
// a longer base name, a .tiff extension or a leading letter. The patterns match in any letter
// case.
TEST_F(PictureTableTest, DeleteWorkFilesRemovesTheLeftOversOnly) {
    const QString c = box.path("drive-C");
    const QString work = c + "/QVTEMP";
    const QString prog = box.addDrive(QLatin1Char('P'));
    QDir().mkpath(work);
    const qv::db::TableDef def{{qv::db::field("N", "I")}, {}};
    const QStringList gone{"ANSWER.DB",  "ANS2.DB",     "ANS3.DB",    "QRYALBUM.DB",
                           "QRYFOTO.DB", "PRVALBUM.DB", "PRVFOTO.DB", "PACKER.DB"};
    const QStringList kept{"TAGGED.DB", "STORAGE.DB", "SCANSTOR.DB", "QALBUM.DB", "LKIMGTYP.DB"};
    for (const QString& t : gone + kept)
        qv::db::createTable("C:\\QVTEMP\\" + t, def);
    for (const QString& t : {"INSERTED.DB", "EXISTS.DB", "FOTOINFO.DB"})
        qv::db::createTable("P:\\" + QString(t), def);
    const QStringList goneFiles{"~~__rft.JPG", "~~__rft.bmp", "~~__RFT.Tif",
                                "mlt1.tif",    "MLT22.TIF",   "ERRORS.TXT"};
    const QStringList keptFiles{"~~__rftx.jpg", "mlt1.tiff", "notes.txt", "xmlt1.tif"};
    for (const QString& f : goneFiles + keptFiles)
        DriveSandbox::writeFile(work + "/" + f);

    ScriptedUi ui;
    DeleteWorkFiles("P:\\", "C:\\QVTEMP\\");
    EXPECT_TRUE(ui.messages().isEmpty());
    QStringList remaining = QDir(work).entryList(QDir::Files);
    remaining.sort();
    QStringList expected = keptFiles;
    for (const QString& t : kept)
        expected += qv::db::tableFamily("C:\\QVTEMP\\" + t).replaceInStrings(work + "/", "");
    expected.sort();
    EXPECT_EQ(remaining, expected);
    // Of the three tables in the program directory, only FOTOINFO's files remain.
    EXPECT_EQ(QDir(prog).entryList(QDir::Files),
              qv::db::tableFamily("P:\\FOTOINFO.DB").replaceInStrings(prog + "/", ""));

    // Nothing left to delete, and a work directory that is not there: still no message.
    DeleteWorkFiles("P:\\", "C:\\QVTEMP\\");
    // A missing work directory and an unmapped drive pass without a box.
    DeleteWorkFiles("P:\\", "C:\\MISSING\\");
    DeleteWorkFiles("Q:\\", "Q:\\QVTEMP\\");
    EXPECT_TRUE(ui.messages().isEmpty());
}

} // namespace
