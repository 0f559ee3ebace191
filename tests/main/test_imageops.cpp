// The image and album operations over small catalogues with scripted answers.
#include "opsfixture.h"

#include "main/imageops.h"

using namespace opstest;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

// The album most tests act on; its id is the first part of every "album/number/…" string the tag,
// category and set checks compare.
const QString Album = QStringLiteral("AAAAAACA");
// A second album whose images, tags, categories, sets and criteria rows must outlast the deletion
// of Album.
const QString Other = QStringLiteral("AAAAAADA");
// The image pool album; its picture table is read from the program directory, not from albumDir(),
// in the tests below.
const QString Pool = ImagePoolAlbumId;

// Every message text the scripted UI showed, in order, so it can be compared with a QStringList
// literal.
QStringList texts(const qv::ui::ScriptedUi& ui) {
    return ui.texts();
}

} // namespace

// Each test gets a fresh catalogue and scripted UI; answers queued with ui.answer stand for the
// user's replies to the questions the operations ask.
class ImageOps : public ::testing::Test {
protected:
    // Declared before ui, so by member order it is built first and destroyed last.
    Catalogue cat;
    qv::ui::ScriptedUi ui;
};

// --- deleting an image -------------------------------------------------------------------------

TEST_F(ImageOps, DeletingTheThirdOfFiveClosesUpPositionsAndTagsAndRemovesItsRows) {
    // Five embedded images with number equal to position, each with its own bytes, so the
    // surviving picture rows can be told apart.
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    for (int n = 1; n <= 5; ++n)
        cat.addEmbedded(Album, n, n, QByteArray("bytes") + QByteArray::number(n));
    // Tag rows hold (number, position): the row of 3 must go, and those of 4 and 5 must have their
    // positions lowered.
    Catalogue::tag(Album, 3, 3);
    Catalogue::tag(Album, 4, 4);
    Catalogue::tag(Album, 5, 5);
    Catalogue::addCategory(Album, 3, QStringLiteral("SEA"));
    Catalogue::addCategory(Album, 4, QStringLiteral("SEA"));
    // Image 3 sits in two sets and image 4 in one, so every set row of 3 must go while the row of
    // 4 stays.
    Catalogue::addSetMember(1, Album, 3);
    Catalogue::addSetMember(2, Album, 3);
    Catalogue::addSetMember(1, Album, 4);
    // A substitute picture row for image 3 beside its image row; both rows numbered 3 must vanish
    // with the image.
    Catalogue::addPictureRow(Catalogue::pictureTable(Album), 3, PictureTypeSubst, "sub3");

    // The second argument is the picture number of the current image, here 3.
    RecordingWindow window(Album, 3);
    ui.answer(MsgResult::Ok);
    // The last argument asks for confirmation, which the queued Ok answers.
    ImageOperation(window, OpDeleteImage, true);

    // The question is shown once, as Ok/Cancel and without a beep.
    EXPECT_EQ(texts(ui), QStringList{QStringLiteral("Delete this image from the album?")});
    EXPECT_EQ(ui.messages().first().buttons, qv::ui::OkCancel);
    EXPECT_FALSE(ui.messages().first().beep);
    // Worked: removing position 3 from 1..5 leaves numbers 1, 2, 4, 5 at positions 1, 2, 3, 4;
    // numbers are never renumbered, only the positions after the gap drop by one.
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{1, 1}, {2, 2}, {4, 3}, {5, 4}}));
    // Tag positions follow the images: 4/4 becomes 4/3 and 5/5 becomes 5/4, while the tag of 3 is
    // gone.
    EXPECT_EQ(Catalogue::tags(), (QStringList{"AAAAAACA/4/3", "AAAAAACA/5/4"}));
    EXPECT_EQ(Catalogue::categories(), QStringList{"AAAAAACA/4/SEA"});
    EXPECT_EQ(Catalogue::setMembers(), QStringList{"1/AAAAAACA/4"});
    EXPECT_EQ(
        Catalogue::pictureRows(Catalogue::pictureTable(Album)),
        (QStringList{"1:IMAGE=bytes1", "2:IMAGE=bytes2", "4:IMAGE=bytes4", "5:IMAGE=bytes5"}));
    // The window is frozen and unfrozen exactly once around the whole deletion, and 3 is made
    // current once.
    EXPECT_EQ(window.madeCurrent, QList<int>{3});
    EXPECT_EQ(window.freezes, 1);
    EXPECT_EQ(window.unfreezes, 1);
}

TEST_F(ImageOps, DeletingAnImageIsNotDoneWhenTheQuestionIsCancelled) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    RecordingWindow window(Album, 1);
    // A Cancel reply must leave the image in place; freezes staying 0 shows that the question
    // comes before the window is frozen.
    ui.answer(MsgResult::Cancel);
    ImageOperation(window, OpDeleteImage, true);
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{1, 1}}));
    EXPECT_EQ(window.freezes, 0);
}

TEST_F(ImageOps, DeletingWithoutConfirmationAsksNothing) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    cat.addEmbedded(Album, 2, 2);
    RecordingWindow window(Album, 1);
    // With false no question is asked and no message of any kind appears; image 2 closes up to
    // position 1.
    ImageOperation(window, OpDeleteImage, false);
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{2, 1}}));
}

// The last image of an album: the picture table goes only when that image was stored in it.
TEST(ImageOpsLastImage, DeletingItDropsThePictureTableOnlyForAStoredImage) {
    // reference picks an image that points at a drive file rather than one stored in the picture
    // table; tableKept is the expected outcome.
    struct Case {
        bool reference;
        bool tableKept;
    };
    // Embedded: the deleted image held the table's only row, so the table is dropped and Table
    // Created cleared; reference: the table held nothing of it and stays.
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.reference ? "reference" : "embedded");
        // A plain TEST, so each case builds its own catalogue and UI, and no state carries from
        // one case to the next.
        Catalogue fresh;
        qv::ui::ScriptedUi answers;
        fresh.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(),
                       QStringLiteral("PHOTOS"), true);
        if (c.reference) {
            // The file is written first, so the reference has a file behind it.
            fresh.writeDriveFile(QStringLiteral("D:\\OTHER\\A.BMP"), "file");
            fresh.addReference(Album, 1, 1, QStringLiteral("D:\\OTHER\\A.BMP"));
        } else {
            fresh.addEmbedded(Album, 1, 1);
        }
        RecordingWindow window(Album, 1);
        answers.answer(MsgResult::Ok);
        ImageOperation(window, OpDeleteImage, true);
        EXPECT_TRUE(Catalogue::images(Album).isEmpty());
        // The table file and the album's Table Created flag must agree, both true or both false.
        EXPECT_EQ(qv::db::tableExists(Catalogue::pictureTable(Album)), c.tableKept);
        EXPECT_EQ(Catalogue::albumField(Album, QStringLiteral("Table Created")).toBool(),
                  c.tableKept);
    }
}

TEST_F(ImageOps, DeletingAReferenceTakesItsSubstituteRowAlong) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.writeDriveFile(QStringLiteral("D:\\OTHER\\A.CRW"), "raw");
    cat.addEmbedded(Album, 1, 1);
    // The reference to the raw file gets a substitute picture row of its own under number 2.
    cat.addReference(Album, 2, 2, QStringLiteral("D:\\OTHER\\A.CRW"), "subst", true);
    RecordingWindow window(Album, 2);
    ImageOperation(window, OpDeleteImage, false);
    // Only the embedded image's row remains: deleting the reference also removed its substitute
    // row.
    EXPECT_EQ(Catalogue::pictureRows(Catalogue::pictureTable(Album)),
              QStringList{"1:IMAGE=stored"});
    // The next image added gets number 2 again and must not find a left-over substitute.
}

// --- deleting, emptying and moving an album ------------------------------------------------------

TEST_F(ImageOps, DeletingAnAlbumRemovesItsTableImagesSetsAndCriteriaRows) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addAlbum(Other, QStringLiteral("WORK"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    cat.addEmbedded(Album, 2, 2);
    cat.addEmbedded(Other, 1, 1);
    Catalogue::tag(Album, 2, 2);
    Catalogue::tag(Other, 1, 1);
    Catalogue::addCategory(Album, 1, QStringLiteral("SEA"));
    Catalogue::addCategory(Other, 1, QStringLiteral("SEA"));
    Catalogue::addSetMember(1, Album, 1);
    Catalogue::addSetMember(1, Other, 1);
    // Criteria rows name albums by id: one per album in the aliased criteria table, and one for
    // Album in the work directory's table; only rows naming Album may go.
    Catalogue::addCriteriaAlbum(alias(CAlbumTableName), 1, Album, QStringLiteral("HOLIDAY"));
    Catalogue::addCriteriaAlbum(alias(CAlbumTableName), 1, Other, QStringLiteral("WORK"));
    Catalogue::addCriteriaAlbum(Catalogue::workDir() + QAlbumTableName, 0, Album,
                                QStringLiteral("HOLIDAY"));

    RecordingWindow window(Album, 1);
    // Deleting an album asks Yes/No rather than Ok/Cancel, so Yes is queued.
    ui.answer(MsgResult::Yes);
    ImageOperation(window, OpDeleteAlbum, true);

    EXPECT_EQ(ui.messages().first().buttons, qv::ui::YesNo);
    EXPECT_FALSE(Catalogue::albumExists(Album));
    EXPECT_FALSE(qv::db::tableExists(Catalogue::pictureTable(Album)));
    EXPECT_TRUE(Catalogue::images(Album).isEmpty());
    // Only Other's tag, category and set rows survive; each of Album's is gone.
    EXPECT_EQ(Catalogue::tags(), QStringList{"AAAAAADA/1/1"});
    EXPECT_EQ(Catalogue::categories(), QStringList{"AAAAAADA/1/SEA"});
    EXPECT_EQ(Catalogue::setMembers(), QStringList{"1/AAAAAADA/1"});
    // The aliased criteria table keeps Other's row, while the work directory's table loses its
    // only row.
    EXPECT_EQ(Catalogue::rows(alias(CAlbumTableName), {QStringLiteral("Album ID")}),
              QStringList{Other});
    EXPECT_TRUE(
        Catalogue::rows(Catalogue::workDir() + QAlbumTableName, {QStringLiteral("Album ID")})
            .isEmpty());
    // Other's image and picture table are untouched by the deletion.
    EXPECT_EQ(Catalogue::images(Other), (QList<Key>{{1, 1}}));
    EXPECT_TRUE(qv::db::tableExists(Catalogue::pictureTable(Other)));
}

TEST_F(ImageOps, DeletingAnAlbumAnsweredNoChangesNothing) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    RecordingWindow window(Album, 1);
    // A No reply leaves the album row, its table and its image as they were.
    ui.answer(MsgResult::No);
    ImageOperation(window, OpDeleteAlbum, true);
    EXPECT_TRUE(Catalogue::albumExists(Album));
    EXPECT_TRUE(qv::db::tableExists(Catalogue::pictureTable(Album)));
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{1, 1}}));
}

// Emptying differs from deleting: the album row stays, Table Created stays true, and the picture
// table remains but with no rows.
TEST_F(ImageOps, EmptyingAnAlbumKeepsItsRowAndAnEmptyPictureTable) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    cat.addEmbedded(Album, 2, 2);
    Catalogue::tag(Album, 1, 1);
    Catalogue::addCategory(Album, 2, QStringLiteral("SEA"));
    Catalogue::addSetMember(4, Album, 2);
    RecordingWindow window(Album, 1);
    ui.answer(MsgResult::Yes);
    ImageOperation(window, OpEmptyAlbum, true);

    // The question names the album by its name, not its id.
    EXPECT_EQ(texts(ui),
              QStringList{QStringLiteral("Are you sure you want to empty the \"HOLIDAY\" Album.")});
    EXPECT_TRUE(Catalogue::albumExists(Album));
    EXPECT_TRUE(Catalogue::albumField(Album, QStringLiteral("Table Created")).toBool());
    EXPECT_TRUE(qv::db::tableExists(Catalogue::pictureTable(Album)));
    EXPECT_TRUE(Catalogue::pictureRows(Catalogue::pictureTable(Album)).isEmpty());
    EXPECT_TRUE(Catalogue::images(Album).isEmpty());
    // The tag, category and set rows of both images are removed, even though each image had only
    // some of them.
    EXPECT_TRUE(Catalogue::tags().isEmpty());
    EXPECT_TRUE(Catalogue::categories().isEmpty());
    EXPECT_TRUE(Catalogue::setMembers().isEmpty());
}

TEST_F(ImageOps, MovingAnAlbumMovesItsPictureTableAndRecordsTheNewPlace) {
    // Drive E, labelled BACKUP, with a NEW directory serves as the destination.
    cat.drives().addDrive(QLatin1Char('E'), QStringLiteral("BACKUP"));
    QDir(qv::win::driveRoot(QLatin1Char('E'))).mkpath(QStringLiteral("NEW"));
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1, "kept");
    RecordingWindow window(Album, 1);
    // The scripted directory dialog returns E:\NEW and the label lookup returns BACKUP.
    window.directoryAnswer = QStringLiteral("E:\\NEW");
    window.labelAnswer = QStringLiteral("BACKUP");
    ui.answer(MsgResult::Yes);
    ImageOperation(window, OpMoveAlbum, true);

    // The directory dialog opens at the album's present location, since that directory exists.
    EXPECT_EQ(window.startDirectory, Catalogue::albumDir());
    EXPECT_EQ(texts(ui),
              QStringList{QStringLiteral(
                  "Do you wish to move the \"HOLIDAY\" Album to \r\nE:\\NEW directory?")});
    // The status line shows the destination with a trailing backslash and is then cleared with an
    // empty string.
    EXPECT_EQ(window.statusTexts,
              (QStringList{QStringLiteral("Moving the Album to E:\\NEW\\"), QString()}));
    // The table leaves albumDir and reappears as the new directory plus the album id plus .DB,
    // with its row intact.
    EXPECT_FALSE(qv::db::tableExists(Catalogue::pictureTable(Album)));
    EXPECT_EQ(Catalogue::pictureRows(QStringLiteral("E:\\NEW\\AAAAAACA.DB")),
              QStringList{"1:IMAGE=kept"});
    // Location is stored with a trailing backslash, and Volume Label comes from the label answer.
    EXPECT_EQ(Catalogue::albumField(Album, QStringLiteral("Location")).toString(),
              QStringLiteral("E:\\NEW\\"));
    EXPECT_EQ(Catalogue::albumField(Album, QStringLiteral("Volume Label")).toString(),
              QStringLiteral("BACKUP"));
}

TEST_F(ImageOps, MovingAnAlbumWhoseDirectoryIsGoneStartsAtTheProgramDirectory) {
    // The recorded location does not exist and Table Created is false.
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), QStringLiteral("D:\\GONE\\"),
                 QStringLiteral("PHOTOS"), false);
    // No image is current.
    RecordingWindow window(Album, std::nullopt);
    ImageOperation(window, OpMoveAlbum, true);
    EXPECT_EQ(window.startDirectory, Catalogue::programDir());
    // With no directory answer set, the location is left as it was.
    EXPECT_EQ(Catalogue::albumField(Album, QStringLiteral("Location")).toString(),
              QStringLiteral("D:\\GONE\\"));
}

// --- moving images
// ---------------------------------------------------------------------------------

TEST_F(ImageOps, MovingAnImageNumbersItAfterTheDestinationsHighestNumber) {
    // Album holds numbers 1, 2 and 7 at positions 1 to 3, so its highest number (7) is not at its
    // highest position.
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    cat.addEmbedded(Album, 2, 2);
    cat.addEmbedded(Album, 7, 3);
    cat.addEmbedded(Pool, 5, 1, "pooled");
    cat.addEmbedded(Pool, 6, 2, "second");
    // A substitute row for pool image 5 in the pool's picture table, which must travel with it.
    Catalogue::addPictureRow(Catalogue::programDir() + QStringLiteral("AAAAAAAA.DB"), 5,
                             PictureTypeSubst, "sub");
    Catalogue::tag(Pool, 5, 1);
    Catalogue::tag(Pool, 6, 2);
    Catalogue::addCategory(Pool, 5, QStringLiteral("SEA"));
    Catalogue::addCategory(Pool, 5, QStringLiteral("SKY"));
    Catalogue::addSetMember(3, Pool, 5);

    // Pool image 5 is current, and the album dialog will answer Album.
    RecordingWindow window(Pool, 5);
    window.albumAnswer = Album;
    ImageOperation(window, OpMoveToAlbum, true);

    // On failure the texts of any messages shown are joined with | into the failure output.
    EXPECT_TRUE(ui.messages().isEmpty()) << texts(ui).join(QLatin1Char('|')).toStdString();
    // Worked: highest number 7 plus one gives 8 and highest position 3 plus one gives 4, so the
    // moved image is (8, 4).
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{1, 1}, {2, 2}, {7, 3}, {8, 4}}));
    // The caption is carried over unchanged, so it still reads as pool image 5's.
    EXPECT_EQ(Catalogue::caption(Album, 8), QStringLiteral("AAAAAAAA/5"));
    // The pool closes up: image 6 moves from position 2 to 1.
    EXPECT_EQ(Catalogue::images(Pool), (QList<Key>{{6, 1}}));
    // mid(3) skips Album's three earlier rows; both the image row and the substitute row now carry
    // number 8.
    EXPECT_EQ(Catalogue::pictureRows(Catalogue::pictureTable(Album)).mid(3),
              (QStringList{"8:IMAGE=pooled", "8:SUBST=sub"}));
    EXPECT_EQ(Catalogue::pictureRows(Catalogue::programDir() + QStringLiteral("AAAAAAAA.DB")),
              QStringList{"6:IMAGE=second"});
    // The moved image's tag becomes 8/4, and the pool's remaining tag follows image 6 to position
    // 1.
    EXPECT_EQ(Catalogue::tags(), (QStringList{"AAAAAAAA/6/1", "AAAAAACA/8/4"}));
    // Both categories of image 5 move with it, as does its set row.
    EXPECT_EQ(Catalogue::categories(), (QStringList{"AAAAAACA/8/SEA", "AAAAAACA/8/SKY"}));
    EXPECT_EQ(Catalogue::setMembers(), QStringList{"3/AAAAAACA/8"});
    EXPECT_EQ(window.madeCurrent, QList<int>{1});
}

TEST_F(ImageOps, MovingIntoAnEmptyAlbumCreatesItsPictureTable) {
    // Album starts with Table Created false and no picture table.
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 false);
    // Pool image number 3 sits at position 1 and is the pool's only stored image.
    cat.addEmbedded(Pool, 3, 1, "only");
    RecordingWindow window(Pool, 3);
    window.albumAnswer = Album;
    ImageOperation(window, OpMoveToAlbum, true);
    // Into an empty album the image becomes (1, 1), whatever its number was in the pool.
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{1, 1}}));
    // The move creates the destination's picture table and sets its flag.
    EXPECT_TRUE(Catalogue::albumField(Album, QStringLiteral("Table Created")).toBool());
    EXPECT_EQ(Catalogue::pictureRows(Catalogue::pictureTable(Album)), QStringList{"1:IMAGE=only"});
    // The image pool's last stored image left, so its picture table goes too.
    EXPECT_FALSE(Catalogue::albumField(Pool, QStringLiteral("Table Created")).toBool());
}

// After a move out of the album the positions close up only when the next one is taken.
TEST(ImageOpsMoveOut, ClosesUpOnlyWhenTheNextPositionIsTaken) {
    struct Case {
        // Album images as (number, position) in position order before and after image 2 leaves.
        QList<Key> before;
        QList<Key> after;
    };
    // Case one: position 3 is empty (image 3 is at 4), so nothing moves up. Case two: 9 at 3 and 3
    // at 4 both drop one, giving (9, 2) and (3, 3).
    for (const Case& c : {Case{{{1, 1}, {2, 2}, {3, 4}}, {{1, 1}, {3, 4}}},
                          Case{{{1, 1}, {2, 2}, {9, 3}, {3, 4}}, {{1, 1}, {9, 2}, {3, 3}}}}) {
        Catalogue cat;
        qv::ui::ScriptedUi ui;
        cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(),
                     QStringLiteral("PHOTOS"), true);
        cat.writeDriveFile(QStringLiteral("D:\\OTHER\\A.BMP"), "a");
        for (const auto& [n, p] : c.before)
            cat.addReference(Album, n, p, QStringLiteral("D:\\OTHER\\A.BMP"));
        // Image number 2, at position 2 in both cases, is the one moved out.
        RecordingWindow window(Album, 2);
        ImageOperation(window, OpMoveToImagePool, true);
        // Moving to the pool asks nothing and shows no message.
        EXPECT_TRUE(ui.messages().isEmpty());
        EXPECT_EQ(Catalogue::images(Album), c.after);
        // It arrives in the empty pool as (1, 1).
        EXPECT_EQ(Catalogue::images(Pool), (QList<Key>{{1, 1}}));
        // References leave the picture table alone.
        EXPECT_TRUE(qv::db::tableExists(Catalogue::pictureTable(Album)));
    }
}

// A moved image takes the destination's highest picture number plus one and its highest
// position plus one, wherever in the album those lie.
TEST(ImageOpsMoveIn, TakesTheHighestNumberAndTheHighestPositionPlusOne) {
    struct Case {
        // Destination images as (number, position), in position order; moved is the expected key
        // of the arriving image.
        QList<Key> destination; // (number, position), in position order
        Key moved;
    };
    // Worked: empty gives (1, 1); {(2,3),(1,5)} gives 2+1 and 5+1 = (3, 6); {(9,0),(4,1),(7,2)}
    // gives (10, 3); {(2,0)} gives (3, 1), so position 0 counts as a real position.
    for (const Case& c : {Case{{}, {1, 1}}, Case{{{2, 3}, {1, 5}}, {3, 6}},
                          Case{{{9, 0}, {4, 1}, {7, 2}}, {10, 3}}, Case{{{2, 0}}, {3, 1}}}) {
        Catalogue cat;
        qv::ui::ScriptedUi ui;
        cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(),
                     QStringLiteral("PHOTOS"), true);
        // Another album's images around the destination's in both indexes.
        cat.addAlbum(Other, QStringLiteral("TRAVEL"), Catalogue::albumDir(),
                     QStringLiteral("PHOTOS"), true);
        cat.writeDriveFile(QStringLiteral("D:\\OTHER\\A.BMP"), "a");
        // Other's image 50 at 80 is higher than any destination key and must not be counted.
        cat.addReference(Other, 50, 80, QStringLiteral("D:\\OTHER\\A.BMP"));
        for (const auto& [n, p] : c.destination)
            cat.addReference(Album, n, p, QStringLiteral("D:\\OTHER\\A.BMP"));
        // The pool's image 1 is the one moved.
        cat.addReference(Pool, 1, 1, QStringLiteral("D:\\OTHER\\A.BMP"));
        RecordingWindow window(Pool, 1);
        window.albumAnswer = Album;
        ImageOperation(window, OpMoveToAlbum, true);
        EXPECT_TRUE(ui.messages().isEmpty()) << texts(ui).join(QLatin1Char('|')).toStdString();
        // images() lists by position, so the moved image is expected last.
        QList<Key> expected = c.destination;
        expected << c.moved;
        EXPECT_EQ(Catalogue::images(Album), expected);
    }
}

// The copy of a picture row is posted before the source row goes: a destination that refuses
// the copy leaves the image's bytes where they were.
TEST_F(ImageOps, AFailedCopyOfAPictureRowKeepsTheSourceBytes) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    // A row left under the number the moved image will get.
    Catalogue::addPictureRow(Catalogue::pictureTable(Album), 2, PictureTypeImage, "stale");
    // The pool's image 4 and its bytes must survive the refused copy.
    cat.addEmbedded(Pool, 4, 1, "precious");
    RecordingWindow window(Pool, 4);
    window.albumAnswer = Album;
    ImageOperation(window, OpMoveToAlbum, true);

    // Exactly one message, an error; the pool keeps both its picture row and its image at position
    // 1.
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages().first().kind, MsgKind::Error);
    EXPECT_EQ(Catalogue::pictureRows(Catalogue::programDir() + QStringLiteral("AAAAAAAA.DB")),
              QStringList{"4:IMAGE=precious"});
    EXPECT_EQ(Catalogue::images(Pool), (QList<Key>{{4, 1}}));
}

// Album starts with one image, so the moved images get numbers and positions 2, 3 and 4.
TEST_F(ImageOps, TaggedImagesMoveLowestPositionFirstAndAreFoundByTheirKeys) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    for (int n = 1; n <= 5; ++n)
        cat.addEmbedded(Pool, n, n, QByteArray("p") + QByteArray::number(n));
    // Tagged: images 4, 2 and 5; the row of image 5 holds a stale position.
    Catalogue::tag(Pool, 4, 4);
    Catalogue::tag(Pool, 2, 2);
    // Image 5 really sits at position 5 while its tag row says 7, so the move must find the image
    // by album and number, not by the tag's position.
    Catalogue::tag(Pool, 5, 7);
    // Image 1 is tagged here and then untagged directly through the tag table below.
    Catalogue::tag(Pool, 1, 1);
    Catalogue::addCategory(Pool, 4, QStringLiteral("SEA"));
    Catalogue::addSetMember(1, Pool, 2);

    RecordingWindow window(Pool, 1);
    window.albumAnswer = Album;
    // Untag image 1 so that 2, 4 and 5 are the tagged ones.
    {
        // The cursor is scoped to this block, so it is gone before the operation runs; findKey
        // locates the row by (album, number).
        qv::db::Cursor tags(Catalogue::workDir() + QStringLiteral("TAGGED.DB"));
        ASSERT_TRUE(tags.findKey({Pool, 1}));
        tags.deleteRecord();
    }
    ImageOperation(window, OpMoveTaggedToAlbum, true);

    EXPECT_TRUE(ui.messages().isEmpty()) << texts(ui).join(QLatin1Char('|')).toStdString();
    // Worked: taken lowest tag position first (2, 4, then the stale 7 of image 5), the images
    // become 2, 3 and 4 in both number and position.
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    // The captions show the order: 2 came from pool image 2, 3 from pool 4, and 4 from pool 5.
    EXPECT_EQ(Catalogue::caption(Album, 2), QStringLiteral("AAAAAAAA/2"));
    EXPECT_EQ(Catalogue::caption(Album, 3), QStringLiteral("AAAAAAAA/4"));
    EXPECT_EQ(Catalogue::caption(Album, 4), QStringLiteral("AAAAAAAA/5"));
    // The pool closes up around the gaps: image 3 drops from position 3 to 2.
    EXPECT_EQ(Catalogue::images(Pool), (QList<Key>{{1, 1}, {3, 2}}));
    EXPECT_EQ(Catalogue::pictureRows(Catalogue::pictureTable(Album)),
              (QStringList{"1:IMAGE=stored", "2:IMAGE=p2", "3:IMAGE=p4", "4:IMAGE=p5"}));
    // Each moved tag takes the image's new number and position, including the one whose old
    // position was stale.
    EXPECT_EQ(Catalogue::tags(), (QStringList{"AAAAAACA/2/2", "AAAAAACA/3/3", "AAAAAACA/4/4"}));
    // The category of pool image 4 follows it to number 3, and the set row of pool image 2 follows
    // it to number 2.
    EXPECT_EQ(Catalogue::categories(), QStringList{"AAAAAACA/3/SEA"});
    EXPECT_EQ(Catalogue::setMembers(), QStringList{"1/AAAAAACA/2"});
}

// --- refusals ------------------------------------------------------------------------------------

struct Refusal {
    const char* name;
    QString album; // the current album
    // The operation code passed to ImageOperation.
    int code;
    QString chosen; // the album the dialog returns
    // The exact expected message text, with \r\n line breaks.
    QString text;
};

class ImageOpsRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ImageOpsRefusal, RefusesWithItsTextAndChangesNothing) {
    const Refusal& r = GetParam();
    Catalogue cat;
    qv::ui::ScriptedUi ui;
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    // A third album with blank location, name and volume, and no table; it serves as a current
    // album or a chosen destination.
    cat.addAlbum(QStringLiteral("AAAAAAEA"), QStringLiteral("BLANK"), QString(), QString(), false);
    cat.addEmbedded(Album, 1, 1);
    cat.addEmbedded(Pool, 1, 1);
    // The current album gets a tag on image 1 so tagged commands have something to act on; the
    // blank album has no images to tag.
    if (r.album != QStringLiteral("AAAAAAEA"))
        Catalogue::tag(r.album, 1, 1);
    RecordingWindow window(r.album, 1);
    window.albumAnswer = r.chosen;
    ImageOperation(window, r.code, true);

    // Each refusal shows exactly one beeping message and changes no images; the current album
    // still exists.
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages().first().text, r.text);
    EXPECT_TRUE(ui.messages().first().beep);
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{1, 1}}));
    EXPECT_EQ(Catalogue::images(Pool), (QList<Key>{{1, 1}}));
    EXPECT_TRUE(Catalogue::albumExists(r.album));
}

// The blank-location texts differ by command: emptying uses one \r\n, moving one image uses two,
// and moving tagged images words it differently. The name field becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Texts, ImageOpsRefusal,
    ::testing::Values(
        Refusal{"IntoItsOwnAlbum", Pool, OpMoveToAlbum, Pool,
                QStringLiteral("The image is already located in this album.")},
        Refusal{"PoolToPool",
                Pool,
                OpMoveToImagePool,
                {},
                QStringLiteral("The image is already located in the IMAGE POOL.")},
        Refusal{"TaggedIntoItsOwnAlbum", Pool, OpMoveTaggedToAlbum, Pool,
                QStringLiteral("Please select an Album other than IMAGE POOL.")},
        Refusal{"TaggedPoolToPool",
                Pool,
                OpMoveTaggedToImagePool,
                {},
                QStringLiteral("The images are already located in the IMAGE POOL.")},
        Refusal{"DeleteThePool",
                Pool,
                OpDeleteAlbum,
                {},
                QStringLiteral("Cannot delete the Image Pool Album.")},
        Refusal{"BlankLocation",
                QStringLiteral("AAAAAAEA"),
                OpEmptyAlbum,
                {},
                QStringLiteral("Error with the album location.\r\nThe location is blank.")},
        Refusal{"IntoABlankLocation", Pool, OpMoveToAlbum, QStringLiteral("AAAAAAEA"),
                QStringLiteral("Error with the album location.\r\n\r\nThe location is blank.")},
        Refusal{"TaggedIntoABlankLocation", Pool, OpMoveTaggedToAlbum, QStringLiteral("AAAAAAEA"),
                QStringLiteral("Destination Album location has not been recorded.")}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(ImageOps, MovingTaggedImagesOfAnAlbumWithoutTagsSaysSo) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    RecordingWindow window(Album, 1);
    // An album with no tag rows gets this notice and keeps its image.
    ImageOperation(window, OpMoveTaggedToImagePool, true);
    EXPECT_EQ(texts(ui), QStringList{QStringLiteral("No tagged images in this Album.")});
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{1, 1}}));
}

// --- view and edit -------------------------------------------------------------------------------

TEST_F(ImageOps, ViewAndEditHandOverWithThePictureTable) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 4, 1);
    // Image number 4 at position 1 is current.
    RecordingWindow window(Album, 4);
    ImageOperation(window, OpViewImage, true);
    ImageOperation(window, OpEditImage, true);
    // Each open records kind, picture table path, album id and picture number joined by |; the
    // number is 4, not the position 1.
    EXPECT_EQ(window.opened, (QStringList{"view|D:\\ALBUMS\\AAAAAACA.DB|AAAAAACA|4",
                                          "edit|D:\\ALBUMS\\AAAAAACA.DB|AAAAAACA|4"}));
}

TEST_F(ImageOps, AReferenceTheKitCannotShowIsNeitherViewedNorEdited) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.writeDriveFile(QStringLiteral("D:\\OTHER\\A.CRW"), "raw");
    // A reference to a raw file.
    cat.addReference(Album, 1, 1, QStringLiteral("D:\\OTHER\\A.CRW"), {}, true);
    RecordingWindow window(Album, 1);
    ImageOperation(window, OpViewImage, true);
    ImageOperation(window, OpEditImage, true);
    // Each message puts the file path after a blank line, and nothing is opened.
    EXPECT_EQ(texts(ui),
              (QStringList{QStringLiteral("File cannot be viewed.\r\n\r\nD:\\OTHER\\A.CRW"),
                           QStringLiteral("File cannot be edited.\r\n\r\nD:\\OTHER\\A.CRW")}));
    EXPECT_TRUE(window.opened.isEmpty());
}

// --- the browser's commands ----------------------------------------------------------------------

TEST_F(ImageOps, DeletingTaggedImagesAsksOnceAndDeletesEachTaggedImage) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    // Images 1 to 5 with their own number as bytes, so surviving picture rows can be told apart.
    for (int n = 1; n <= 5; ++n)
        cat.addEmbedded(Album, n, n, QByteArray::number(n));
    Catalogue::tag(Album, 2, 2);
    Catalogue::tag(Album, 3, 3);
    Catalogue::tag(Album, 5, 5);
    RecordingWindow window(Album, 1);
    ui.answer(MsgResult::Ok);
    // DeleteTaggedImages asks once for all tagged images, not once per image.
    DeleteTaggedImages(window);
    EXPECT_EQ(texts(ui), QStringList{QStringLiteral("Delete tagged images from the album?")});
    // Worked: removing tagged 2, 3 and 5 from 1..5 leaves 1 at position 1 and 4 at position 2.
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{1, 1}, {4, 2}}));
    // The tag rows of the deleted images go with them, leaving none.
    EXPECT_TRUE(Catalogue::tags().isEmpty());
    EXPECT_EQ(Catalogue::pictureRows(Catalogue::pictureTable(Album)),
              (QStringList{"1:IMAGE=1", "4:IMAGE=4"}));
}

TEST_F(ImageOps, DeletingTaggedImagesWhenNoneIsTaggedDeletesNothing) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    RecordingWindow window(Album, 1);
    ui.answer(MsgResult::Ok);
    DeleteTaggedImages(window);
    // Exactly one message appears even with nothing tagged, and the image stays.
    EXPECT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(Catalogue::images(Album), (QList<Key>{{1, 1}}));
}

TEST_F(ImageOps, AnUnavailableAlbumWhoseTableIsPresentIsRefused) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addEmbedded(Album, 1, 1);
    RecordingWindow window(Album, 1);
    ui.answer(MsgResult::Yes);
    // The queued Yes answers the first question; the second message is a warning sent because the
    // album's table is still present.
    RemoveUnavailableAlbum(window);
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[1].text,
              QStringLiteral("The Album Table is still available. Please use the \"Delete "
                             "Existing\" menu choice."));
    // After the warning the album still exists.
    EXPECT_EQ(ui.messages()[1].kind, MsgKind::Warning);
    EXPECT_TRUE(Catalogue::albumExists(Album));
}

TEST_F(ImageOps, AnUnavailableAlbumIsRemovedWithItsRowsAndNoFileIsTouched) {
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), QStringLiteral("D:\\LOST\\"),
                 QStringLiteral("PHOTOS"), false);
    Catalogue::setAlbumField(Album, QStringLiteral("Table Created"), true);
    cat.writeDriveFile(QStringLiteral("D:\\OTHER\\A.BMP"), "a");
    cat.addReference(Album, 1, 1, QStringLiteral("D:\\OTHER\\A.BMP"));
    // A second image record beside the reference, which gets the tag and the set row.
    cat.addRecord(Album, 2, 2, false, QString(), QStringLiteral("BMP"), 5);
    Catalogue::tag(Album, 2, 2);
    Catalogue::addCategory(Album, 1, QStringLiteral("SEA"));
    Catalogue::addSetMember(1, Album, 2);
    // A criteria row naming the album, which must also be removed.
    Catalogue::addCriteriaAlbum(alias(CAlbumTableName), 3, Album, QStringLiteral("HOLIDAY"));
    RecordingWindow window(Album, 1);
    // Yes to the first question and No to the second, which asks whether to cancel, so No lets the
    // removal go on.
    ui.answer({MsgResult::Yes, MsgResult::No});
    RemoveUnavailableAlbum(window);
    EXPECT_EQ(ui.messages()[1].text,
              QStringLiteral("Do you wish to cancel the removal of this Album."));
    EXPECT_FALSE(Catalogue::albumExists(Album));
    EXPECT_TRUE(Catalogue::images(Album).isEmpty());
    EXPECT_TRUE(Catalogue::tags().isEmpty());
    EXPECT_TRUE(Catalogue::categories().isEmpty());
    EXPECT_TRUE(Catalogue::setMembers().isEmpty());
    EXPECT_TRUE(Catalogue::rows(alias(CAlbumTableName), {QStringLiteral("Album ID")}).isEmpty());
    // The referenced file on D keeps its content: only rows are removed.
    EXPECT_EQ(cat.readDriveFile(QStringLiteral("D:\\OTHER\\A.BMP")), QByteArray("a"));
}
