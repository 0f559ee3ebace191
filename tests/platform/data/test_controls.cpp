// Data-aware controls: showing the current record, typing under auto-edit, handing typed text
// over when a post runs, refused values taken back, check boxes, radio groups, labels.
#include "support_tables.h"

#include "platform/data/controls.h"
#include "platform/db/tables.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace qv::data;
namespace db = qv::db;
using namespace qv::data::test;

namespace {

struct ControlsTest : ::testing::Test {
    CatalogueFixture fx;
    Dataset albums, images, cats;
    void SetUp() override {
        fx.addAlbum("B1", "Beach");
        fx.addImage("B1", 1, 1, "sand");
        fx.addImage("B1", 2, 2, "waves");
        fx.openChain(albums, images, cats);
    }
};

} // namespace

TEST_F(ControlsTest, LineEditTypesOnlyUnderAutoEditAndHandsOverAtThePost) {
    DbLineEdit caption;
    caption.setField(&images, "Caption");
    caption.show();
    caption.setFocus();
    EXPECT_EQ(caption.text(), "sand");
    EXPECT_EQ(caption.maxLength(), 60);

    QTest::keyClicks(&caption, "xyz");
    EXPECT_EQ(caption.text(), "sand") << "view mode: keys do nothing";
    EXPECT_EQ(images.state(), State::Browse);

    images.setAutoEdit(true);
    caption.selectAll();
    QTest::keyClicks(&caption, "dunes");
    EXPECT_EQ(images.state(), State::Edit);
    EXPECT_EQ(caption.text(), "dunes");
    // A command posts while the control still has the focus: the text is stored.
    ASSERT_TRUE(images.post());
    EXPECT_EQ(images.text("Caption"), "dunes");
    EXPECT_TRUE(fx.rows("IMAGES.DB", {"Caption"}).contains(QVariantList({"dunes"})));

    images.next();
    EXPECT_EQ(caption.text(), "waves") << "follows the record";
}

TEST_F(ControlsTest, RefusedValueIsTakenBack) {
    images.setAutoEdit(true);
    images.setValidator("Caption", [](const QVariant& v) { return v.toString() != "nope"; });
    DbLineEdit caption;
    caption.setField(&images, "Caption");
    caption.show();
    caption.setFocus();
    caption.selectAll();
    QTest::keyClicks(&caption, "nope");
    EXPECT_FALSE(caption.commit());
    EXPECT_EQ(caption.text(), "sand");
    EXPECT_EQ(images.text("Caption"), "sand");
}

TEST_F(ControlsTest, CheckBoxWithOwnValuesAndRadioGroup) {
    db::TableDef def;
    def.fields = {db::field("Id", "I"), db::field("Image Reference", "A1"),
                  db::field("Copyright Restricted", "L")};
    def.indexes = {db::primaryKey("Id")};
    db::createTable(fx.path("QFOTOINF.DB"), def);
    Dataset crit;
    crit.setTableName(fx.path("QFOTOINF.DB"));
    crit.open();
    crit.setAutoEdit(true);

    DbRadioGroup refs("&Image Files");
    refs.setField(&crit, "Image Reference");
    refs.setItems({"", "", ""}, {"Y", "N", "E"});
    DbCheckBox restricted("Copyright Restricted");
    restricted.setField(&crit, "Copyright Restricted");
    DbCheckBox yes("Y or N");
    yes.setField(&crit, "Image Reference");
    yes.setValues("Y", "N");
    EXPECT_EQ(refs.itemIndex(), -1) << "a blank field selects nothing";

    EXPECT_TRUE(refs.selectItem(2)); // as a click on the "Either" label
    EXPECT_EQ(crit.state(), State::Insert) << "an empty table takes a new row";
    EXPECT_EQ(crit.value("Image Reference").toString(), "E");
    EXPECT_FALSE(yes.isChecked());
    yes.click();
    EXPECT_EQ(crit.value("Image Reference").toString(), "Y");
    EXPECT_EQ(refs.itemIndex(), 0);
    restricted.click();
    EXPECT_TRUE(crit.value("Copyright Restricted").toBool());
    crit.setValue("Id", 1);
    ASSERT_TRUE(crit.post());
    EXPECT_EQ(fx.rows("QFOTOINF.DB", {"Image Reference", "Copyright Restricted"}),
              QList<QVariantList>({{"Y", true}}));

    crit.setAutoEdit(false);
    restricted.click();
    EXPECT_TRUE(restricted.isChecked()) << "view mode takes the click back";
    EXPECT_FALSE(refs.selectItem(1));
    EXPECT_EQ(refs.itemIndex(), 0);
}

TEST_F(ControlsTest, LabelMemoAndImage) {
    images.setDisplayFormat("Image Size", "###,###,###,###");
    images.edit();
    images.setValue("Image Size", 2500000);
    images.setValue("Thumbnail", thumbnailBlob(12, 9));
    DbLabel size;
    size.setField(&images, "Image Size");
    EXPECT_EQ(size.text(), "2,500,000");
    DbImage thumb;
    thumb.setField(&images, "Thumbnail");
    EXPECT_EQ(thumb.pixmap().size(), QSize(12, 9));
    images.cancel();
    EXPECT_EQ(size.text(), "");
    EXPECT_TRUE(thumb.pixmap().isNull());

    images.setAutoEdit(true);
    DbMemo memo;
    memo.setField(&images, "Caption");
    memo.show();
    memo.setFocus();
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, "!");
    EXPECT_EQ(images.state(), State::Edit);
    ASSERT_TRUE(images.post());
    EXPECT_EQ(images.text("Caption"), "sand!");
}

TEST_F(ControlsTest, LookupComboStoresTheCompletedText) {
    for (const char* c : {"Holiday", "Home", "Sea"})
        fx.addListCategory(c);
    Dataset list;
    list.setTableName(fx.path("LKCATS.DB"));
    list.open();
    DbLookupCombo combo;
    combo.setLookup(&list, "Category", 16);
    combo.setField(&images, "Caption");
    combo.show();
    combo.setFocus();
    EXPECT_EQ(combo.text(), "sand");

    QTest::keyClicks(combo.lineEdit(), "x");
    EXPECT_EQ(combo.text(), "sand") << "view mode";
    EXPECT_EQ(images.state(), State::Browse);

    images.setAutoEdit(true);
    combo.lineEdit()->selectAll();
    QTest::keyClicks(combo.lineEdit(), "Hol");
    EXPECT_EQ(combo.text(), "Holiday");
    EXPECT_EQ(images.state(), State::Edit);
    ASSERT_TRUE(images.post()); // a command posts: the text is handed over first
    EXPECT_EQ(images.text("Caption"), "Holiday");
    images.next();
    EXPECT_EQ(combo.text(), "waves");
}
