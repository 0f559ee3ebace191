// Datasets: master-detail chains, edit/post/cancel, auto-edit, validation, post errors, the
// unchanged new record, hooks, calculated fields, frozen controls.
#include "support_tables.h"

#include "platform/data/dataset.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace qv::data;
namespace db = qv::db;
using namespace qv::data::test;

namespace {

// Walks every record from the first and then goes back to the bookmark, so the caller stays on the
// record it was on; an empty dataset returns at once without moving.
QStringList column(Dataset& ds, const QString& field) {
    QStringList out;
    if (ds.isEmpty())
        return out;
    const db::Bookmark home = ds.bookmark();
    ds.first();
    do
        out << ds.text(field);
    while (ds.next());
    ds.gotoBookmark(home);
    return out;
}

// Albums "Beach" (B1) with images at positions 2, 1, 3; "Alps" (A1) with one image; "Empty" (E1)
// with none. Categories on Beach's picture 10 and Alps' picture 1.
struct ChainTest : ::testing::Test {
    // The chain opens on albums in name order, so Alps, not Beach, is the first current album.
    CatalogueFixture fx;
    Dataset albums, images, cats;
    void SetUp() override {
        fx.addAlbum("B1", "Beach");
        fx.addAlbum("A1", "Alps");
        fx.addAlbum("E1", "Empty");
        fx.addImage("B1", 10, 2, "sand");
        fx.addImage("B1", 11, 1, "waves");
        fx.addImage("B1", 12, 3, "sunset");
        fx.addImage("A1", 1, 1, "peak");
        fx.addCategory("B1", 10, "Nature");
        fx.addCategory("B1", 10, "Holiday");
        fx.addCategory("B1", 11, "Sea");
        fx.addCategory("A1", 1, "Mountains");
        for (const char* c : {"Holiday", "Mountains", "Nature", "Sea"})
            fx.addListCategory(c);
        fx.openChain(albums, images, cats);
    }
};

} // namespace

TEST_F(ChainTest, ThreeTablesFollowTheirMasters) {
    EXPECT_EQ(albums.text("Album"), "Alps");
    EXPECT_EQ(column(images, "Caption"), QStringList({"peak"}));
    EXPECT_EQ(column(cats, "Category"), QStringList({"Mountains"}));

    ASSERT_TRUE(albums.next());
    EXPECT_EQ(albums.text("Album"), "Beach");
    // Position order: waves is at 1, sand at 2 and sunset at 3, although the pictures are numbered
    // 11, 10 and 12.
    EXPECT_EQ(column(images, "Caption"), QStringList({"waves", "sand", "sunset"}))
        << "position order";
    EXPECT_EQ(images.text("Caption"), "waves");
    EXPECT_EQ(column(cats, "Category"), QStringList({"Sea"}));

    ASSERT_TRUE(images.next());
    // The second image is picture 10, whose two categories come in key order.
    EXPECT_EQ(column(cats, "Category"), QStringList({"Holiday", "Nature"}));
    ASSERT_TRUE(images.next());
    // Sunset, picture 12, has no categories.
    EXPECT_TRUE(cats.isEmpty());

    ASSERT_TRUE(albums.findKey({"Empty"}));
    EXPECT_TRUE(images.isEmpty());
    EXPECT_TRUE(cats.isEmpty());
    EXPECT_EQ(images.recordCount(), 0);

    albums.first();
    EXPECT_EQ(column(cats, "Category"), QStringList({"Mountains"}));
}

TEST_F(ChainTest, DetailAppendFillsTheLinkFieldsAndPostsWithTheMasterKey) {
    albums.findKey({"Beach"});
    // In position order the last image is sunset, picture 12.
    images.last(); // picture 12, no categories yet
    cats.append();
    EXPECT_EQ(cats.value("Album ID").toString(), "B1");
    EXPECT_EQ(cats.value("Picture Number").toInt(), 12);
    ASSERT_TRUE(cats.setValue("Category", "Sunsets"));
    ASSERT_TRUE(cats.post());
    EXPECT_EQ(cats.state(), State::Browse);
    EXPECT_EQ(column(cats, "Category"), QStringList({"Sunsets"}));
    EXPECT_TRUE(fx.rows("CATS.DB", {"Album ID", "Picture Number", "Category"})
                    .contains(QVariantList({"B1", 12, "Sunsets"})));
}

TEST_F(ChainTest, DetailPostsItsPendingEditBeforeFollowingTheMaster) {
    albums.findKey({"Beach"});
    images.edit();
    images.setValue("Caption", "big waves");
    // Moving the master posts the detail's edit before the detail follows it to the new album.
    albums.first(); // to Alps: the edit of Beach's image is stored first
    EXPECT_EQ(images.state(), State::Browse);
    EXPECT_EQ(images.text("Caption"), "peak");
    EXPECT_TRUE(fx.rows("IMAGES.DB", {"Caption"}).contains(QVariantList({"big waves"})));
}

// A detail row that cannot be stored keeps every master where it is, whichever of them the
// user moves, and the row stays as typed until it can be; refresh alone leaves it pending.
TEST_F(ChainTest, ARefusedDetailRowKeepsItsMastersWhereTheyAre) {
    // Abort on "Bogus" makes every post of that row fail, so each move below that needs a post is
    // refused.
    cats.setBeforePost([&] {
        return cats.text("Category") == "Bogus" ? BeforePostAction::Abort : BeforePostAction::Post;
    });
    ASSERT_TRUE(albums.findKey({"Beach"}));
    // The key here is Album ID and Position: position 2 is picture 10.
    ASSERT_TRUE(images.findKey({"B1", 2})); // picture 10
    const struct {
        const char* move;
        std::function<bool()> run;
    } moves[] = {
        {"next image", [&] { return images.next(); }},
        {"first image",
         [&] {
             images.first();
             return images.value("Position").toInt() == 1;
         }},
        {"image found",
         [&] {
             return images.findKey({"B1", 3});
         }},
        {"image by number", [&] { return images.moveToRecord(0); }},
        {"next album", [&] { return albums.next(); }},
        {"album found", [&] { return albums.findKey({"Alps"}); }},
    };
    cats.append();
    ASSERT_TRUE(cats.setValue("Category", "Bogus"));
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        // Each move returns false and leaves albums on Beach, images on picture 10 and the row
        // still being inserted with its text.
        EXPECT_FALSE(m.run());
        EXPECT_EQ(albums.text("Album"), "Beach");
        EXPECT_EQ(images.value("Picture Number").toInt(), 10);
        EXPECT_EQ(cats.state(), State::Insert);
        EXPECT_EQ(cats.text("Category"), "Bogus");
    }
    // refresh neither stores nor drops the pending row.
    images.refresh();
    EXPECT_EQ(cats.state(), State::Insert);

    // Mended, the row is stored by the next move, which then goes through.
    ASSERT_TRUE(cats.setValue("Category", "Sea"));
    // With a category that can be stored, the pending row is posted and the move goes on from
    // position 2 to position 3, picture 12.
    EXPECT_TRUE(images.next());
    EXPECT_EQ(images.value("Picture Number").toInt(), 12);
    EXPECT_TRUE(fx.rows("CATS.DB", {"Album ID", "Picture Number", "Category"})
                    .contains(QVariantList({"B1", 10, "Sea"})));
}

TEST_F(ChainTest, EditPostAndCancel) {
    // Counts edit, cancel, edit and post, one change each, which makes four.
    QSignalSpy states(&albums, &Dataset::stateChanged);
    albums.edit();
    EXPECT_EQ(albums.state(), State::Edit);
    ASSERT_TRUE(albums.setValue("Album", "Alpine"));
    EXPECT_TRUE(albums.isModified());
    EXPECT_EQ(albums.text("Album"), "Alpine") << "the edit buffer shows";
    albums.cancel();
    EXPECT_EQ(albums.state(), State::Browse);
    EXPECT_EQ(albums.text("Album"), "Alps");

    albums.edit();
    albums.setValue("Album", "Zermatt");
    ASSERT_TRUE(albums.post());
    EXPECT_EQ(albums.text("Album"), "Zermatt") << "the cursor stays on the posted record";
    // After the rename the names in order are Beach, Empty and Zermatt, so the posted record is at
    // index 2.
    EXPECT_EQ(albums.recordNumber(), 2) << "now last in name order";
    EXPECT_EQ(column(albums, "Album"), QStringList({"Beach", "Empty", "Zermatt"}));
    EXPECT_EQ(states.size(), 4);
}

TEST_F(ChainTest, SettingAValueOutsideEditIsAnError) {
    try {
        albums.setValue("Album", "X");
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.code(), db::NotEditing);
    }
    // Reading an unknown field throws even in browse state.
    EXPECT_THROW(albums.value("No Such Field"), db::DbError);
}

TEST_F(ChainTest, AutoEditDecidesWhetherTypingStartsAnEdit) {
    // Without auto-edit, a user's edit is refused and nothing changes.
    EXPECT_FALSE(albums.beginUserEdit());
    EXPECT_EQ(albums.state(), State::Browse);
    albums.setAutoEdit(true);
    EXPECT_TRUE(albums.beginUserEdit());
    EXPECT_EQ(albums.state(), State::Edit);
    albums.setAutoEdit(false);
    // Turning auto-edit off does not stop an edit already started.
    EXPECT_TRUE(albums.beginUserEdit()) << "an edit under way goes on";
}

TEST_F(ChainTest, EditOnAnEmptyDatasetInserts) {
    // Empty has no images, so edit begins an insert with the link field taken from the master.
    albums.findKey({"Empty"});
    images.edit();
    EXPECT_EQ(images.state(), State::Insert);
    EXPECT_EQ(images.value("Album ID").toString(), "E1");
}

TEST_F(ChainTest, RefusedValueLeavesTheFieldAndTheEditWithoutAMessage) {
    QStringList seen;
    // The validator sees every value set; a refused one leaves the old value, the Edit state and
    // no modification.
    cats.setValidator("Category", [&](const QVariant& v) {
        seen << v.toString();
        return v.toString() == "Mountains" || v.toString() == "Sea";
    });
    cats.edit();
    // The current category is Mountains, Alps' only one.
    EXPECT_FALSE(cats.setValue("Category", "Nonsense"));
    EXPECT_EQ(cats.text("Category"), "Mountains");
    EXPECT_EQ(cats.state(), State::Edit);
    EXPECT_FALSE(cats.isModified());
    EXPECT_TRUE(cats.setValue("Category", "Sea"));
    EXPECT_EQ(seen, QStringList({"Nonsense", "Sea"}));
    ASSERT_TRUE(cats.post());
    EXPECT_EQ(cats.text("Category"), "Sea");
}

TEST_F(ChainTest, ValidatorMayFillAnotherFieldOfTheRecord) {
    Dataset list;
    list.setTableName(fx.path("ALBUMS.DB"));
    list.setIndexName("AlbumIndex");
    list.open();
    // Looks the caption up as an album name and, when found, copies that album's id into the same
    // record.
    images.setValidator("Caption", [&](const QVariant& v) {
        if (!list.findKey({v}))
            return false;
        images.setValue("Album ID", list.value("Album ID"));
        return true;
    });
    images.append();
    images.setValue("Picture Number", 99);
    EXPECT_TRUE(images.setValue("Caption", "Beach"));
    EXPECT_EQ(images.value("Album ID").toString(), "B1");
}

TEST_F(ChainTest, KeyViolationSeenByTheHandlerKeepsTheRowInInsert) {
    albums.findKey({"Beach"});
    images.first();
    std::vector<int> codes;
    // Keeps each error code seen; a key violation is answered with Abort, which keeps the row.
    cats.setPostErrorHandler([&](const db::DbError& e) {
        codes.push_back(e.code());
        return e.code() == db::KeyViolation ? PostErrorAction::Abort : PostErrorAction::Fail;
    });
    cats.append();
    // The first image is picture 11, which already has Sea, so the key repeats.
    cats.setValue("Category", "Sea"); // the image has it already
    EXPECT_FALSE(cats.post());
    EXPECT_EQ(codes, std::vector<int>({db::KeyViolation}));
    EXPECT_EQ(cats.state(), State::Insert);
    EXPECT_EQ(cats.text("Category"), "Sea");
    cats.setValue("Category", "Holiday");
    EXPECT_TRUE(cats.post());
    // Picture 11 now has Holiday and Sea, in key order.
    EXPECT_EQ(column(cats, "Category"), QStringList({"Holiday", "Sea"}));
}

TEST_F(ChainTest, KeyViolationWithoutAHandlerReachesTheCaller) {
    // B1 is already Beach's key; with no handler set, the post throws and the row stays in Insert.
    albums.append();
    albums.setValue("Album ID", "B1");
    albums.setValue("Album", "Copy");
    try {
        albums.post();
        FAIL() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.code(), db::KeyViolation);
    }
    EXPECT_EQ(albums.state(), State::Insert);
}

TEST_F(ChainTest, NewRecordLeftUnchangedIsNeverPosted) {
    struct Case {
        const char* name;
        std::function<void(Dataset&)> leave;
    };
    // Each case leaves an untouched insert a different way; none may add a row to CATS.DB.
    const std::vector<Case> cases = {
        {"post", [](Dataset& d) { EXPECT_TRUE(d.post()); }},
        {"move", [](Dataset& d) { d.first(); }},
        {"check", [](Dataset& d) { EXPECT_TRUE(d.checkBrowseMode()); }},
        {"master moves", [this](Dataset&) { images.next(); }},
    };
    albums.findKey({"Beach"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        images.first();
        const qint64 before = fx.rows("CATS.DB", {"Category"}).size();
        cats.insert(); // the link fields are filled, nothing typed
        c.leave(cats);
        EXPECT_EQ(cats.state(), State::Browse);
        EXPECT_EQ(fx.rows("CATS.DB", {"Category"}).size(), before);
    }
    // The same insert once typed into is stored.
    images.first();
    cats.insert();
    cats.setValue("Category", "Waves");
    cats.first();
    EXPECT_EQ(column(cats, "Category"), QStringList({"Sea", "Waves"}));
}

TEST_F(ChainTest, BeforePostCanRefuseOrDiscardTheRow) {
    albums.findKey({"Beach"});
    images.first();
    // An empty category discards the row, "Bogus" aborts the post and any other value is posted.
    cats.setBeforePost([&] {
        const QString c = cats.text("Category");
        if (c.isEmpty())
            return BeforePostAction::Discard;
        return c == "Bogus" ? BeforePostAction::Abort : BeforePostAction::Post;
    });
    cats.append();
    cats.setValue("Category", "Bogus");
    EXPECT_FALSE(cats.post());
    EXPECT_EQ(cats.state(), State::Insert);
    // A null category makes the text empty, so the post discards the row: post returns true and
    // only Sea remains.
    cats.setValue("Category", QVariant());
    EXPECT_TRUE(cats.post());
    EXPECT_EQ(cats.state(), State::Browse);
    EXPECT_EQ(column(cats, "Category"), QStringList({"Sea"}));

    // An existing row emptied is deleted instead of stored.
    cats.edit();
    cats.setValue("Category", QVariant());
    EXPECT_TRUE(cats.post());
    EXPECT_TRUE(cats.isEmpty());
    EXPECT_FALSE(fx.rows("CATS.DB", {"Category"}).contains(QVariantList({"Sea"})));
}

TEST_F(ChainTest, DisplayTextHookFormatAndCalculatedField) {
    albums.findKey({"Beach"});
    QStringList shown;
    // The hook changes only displayText; text still gives the stored value.
    images.setDisplayText("Caption", [&](const QVariant& v) {
        shown << v.toString();
        return v.toString().toUpper();
    });
    images.setDisplayFormat("Image Size", "###,###,###,###");
    // The calculated field is built from Position and Caption, so the first image gives "1:
    // waves".
    images.addCalculatedField("Label", {"Position", "Caption"}, [](const RecordView& r) {
        return QString("%1: %2")
            .arg(r.value("Position").toInt())
            .arg(r.value("Caption").toString());
    });
    EXPECT_EQ(images.displayText("Caption"), "WAVES");
    EXPECT_EQ(shown, QStringList({"waves"}));
    EXPECT_EQ(images.text("Caption"), "waves");
    images.edit();
    images.setValue("Image Size", 1234567);
    EXPECT_EQ(images.displayText("Image Size"), "1,234,567");
    EXPECT_EQ(images.value("Label").toString(), "1: waves");
    EXPECT_TRUE(images.fieldNames().contains("Label"));
    images.cancel();
}

TEST(FormatNumber, Pictures) {
    struct Case {
        double value;
        const char* picture;
        const char* text;
    };
    // With only # placeholders 0 gives an empty text, while a 0 placeholder always gives a digit,
    // as 7 with "000" gives "007".
    const Case cases[] = {
        {1234567, "###,###,###,###", "1,234,567"},
        {999, "###,###,###,###", "999"},
        {1000, "###,###,###,###", "1,000"},
        {0, "###,###,###,###", ""},
        {-12345, "#,##0", "-12,345"},
        {0, "#,##0", "0"},
        {3.14159, "0.00", "3.14"},
        {2.5, "0.##", "2.5"},
        {2, "0.##", "2"},
        {7, "000", "007"},
        {1536, "#,##0 KB", "1,536 KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.picture), QString(c.text)) << c.picture << " " << c.value;
}

TEST_F(ChainTest, FrozenControlsAndDetailsCatchUpWhenEnabled) {
    QSignalSpy changes(&albums, &Dataset::recordChanged);
    // The calls nest: two disables need two enables before any change is signalled.
    albums.disableControls();
    albums.disableControls();
    albums.findKey({"Beach"});
    albums.next();
    EXPECT_EQ(changes.size(), 0);
    // While frozen, images still shows Alps' image.
    EXPECT_EQ(images.text("Caption"), "peak") << "the detail waits";
    albums.enableControls();
    EXPECT_EQ(changes.size(), 0) << "calls nest";
    albums.enableControls();
    EXPECT_GE(changes.size(), 1);
    // Beach found, then next, leaves Empty as the current album, which has no images.
    EXPECT_EQ(albums.text("Album"), "Empty");
    EXPECT_TRUE(images.isEmpty());
}

TEST_F(ChainTest, RecordNumberFollowsMovesAndSearches) {
    albums.findKey({"Beach"});
    // Beach's first image in position order is waves, record 0.
    EXPECT_EQ(images.recordNumber(), 0);
    images.last();
    EXPECT_EQ(images.recordNumber(), 2);
    images.prior();
    EXPECT_EQ(images.recordNumber(), 1);
    // Album B1 at position 3 is sunset, the third record, index 2.
    ASSERT_TRUE(images.findKey({"B1", 3}));
    EXPECT_EQ(images.recordNumber(), 2);
    ASSERT_TRUE(images.moveToRecord(0));
    EXPECT_EQ(images.text("Caption"), "waves");
    // Beach has three images, so index 3 is past the end.
    EXPECT_FALSE(images.moveToRecord(3));
    EXPECT_EQ(albums.recordNumber(), 1);

    // Asks for up to five rows from record 1; only records 1 and 2 exist.
    const QList<Dataset::Row> rows = images.readRows(1, 5, {"Caption", "Position"});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].values, QVariantList({"sand", 2}));
    EXPECT_EQ(rows[1].values, QVariantList({"sunset", 3}));
    EXPECT_EQ(images.text("Caption"), "waves") << "reading rows leaves the record";
}

TEST_F(ChainTest, RefreshShowsChangesOfOtherCursors) {
    // The row is added through a separate cursor; refresh makes the open dataset read it.
    fx.addAlbum("C1", "Caves");
    albums.refresh();
    EXPECT_EQ(column(albums, "Album"), QStringList({"Alps", "Beach", "Caves", "Empty"}));
}

TEST(Dataset, OpenFailureLeavesItClosed) {
    CatalogueFixture fx;
    Dataset missing;
    missing.setTableName(fx.path("MISSING.DB"));
    // A missing table throws and leaves the dataset closed, empty and giving invalid values.
    EXPECT_THROW(missing.open(), db::DbError);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_FALSE(missing.value("Anything").isValid());

    // A detail whose index does not lead with the link fields cannot show a key range.
    Dataset albums, images;
    albums.setTableName(fx.path("ALBUMS.DB"));
    albums.open();
    images.setTableName(fx.path("IMAGES.DB"));
    images.setMasterLink(&albums, "Album ID", "Caption");
    try {
        images.open();
        FAIL() << "opened";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.code(), db::IndexNotFound);
    }
    EXPECT_FALSE(images.isOpen());
}
