// Grids over datasets: the current record followed both ways, lazy reads, the new row left
// unchanged, editing through the model, the delegates and the lookup search.
#include "support_tables.h"

#include "platform/data/datasetmodel.h"
#include "platform/data/delegates.h"
#include "platform/data/lookupcombo.h"

#include "platform/db/cursor.h"
#include "platform/db/tables.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace qv::data;
namespace db = qv::db;
using namespace qv::data::test;

namespace {

// Three albums: Alps, Beach and Caves. Beach has five images numbered 101 to 105 at positions 1 to
// 5, captioned "beach 1" to "beach 5". Alps has one image, and image 101 has a "Sea" category.
// openChain links the three datasets master to detail. The grids are shown so that painting, focus
// and key handling behave as in a window.
struct GridTest : ::testing::Test {
    CatalogueFixture fx;
    Dataset albums, images, cats;
    DataGrid albumGrid, thumbGrid, catGrid;
    void SetUp() override {
        fx.addAlbum("B1", "Beach");
        fx.addAlbum("A1", "Alps");
        fx.addAlbum("C1", "Caves");
        for (int i = 1; i <= 5; ++i)
            fx.addImage("B1", 100 + i, i, QString("beach %1").arg(i));
        fx.addImage("A1", 1, 1, "peak");
        fx.addCategory("B1", 101, "Sea");
        fx.openChain(albums, images, cats);
        albumGrid.setDataset(&albums, {Column{"Album", "Albums", 29}});
        thumbGrid.setDataset(&images, {Column{"Caption", "Caption"}, Column{"Position"}});
        catGrid.setDataset(&cats, {Column{"Category", "Categories"}});
        for (DataGrid* g : {&albumGrid, &thumbGrid, &catGrid}) {
            g->resize(300, 300);
            g->show();
        }
    }
    // Reads the display text through the grid's model, as a view would see it.
    static QString cell(DataGrid& g, int row, int col = 0) {
        return g.model()->index(row, col).data().toString();
    }
};

} // namespace

// Grids sort by their index, so row 0 is "Alps" and row 1 is "Beach".
TEST_F(GridTest, GridAndDatasetFollowEachOther) {
    EXPECT_EQ(albumGrid.model()->rowCount(), 3);
    EXPECT_EQ(cell(albumGrid, 1), "Beach");
    EXPECT_EQ(albumGrid.currentIndex().row(), 0);
    EXPECT_EQ(albumGrid.model()->headerData(0, Qt::Horizontal).toString(), "Albums");

    // The user picks a row: the dataset and its details follow.
    albumGrid.setCurrentIndex(albumGrid.model()->index(1, 0));
    EXPECT_EQ(albums.text("Album"), "Beach");
    EXPECT_EQ(thumbGrid.model()->rowCount(), 5);
    EXPECT_EQ(cell(thumbGrid, 4), "beach 5");
    EXPECT_EQ(thumbGrid.currentIndex().row(), 0);
    EXPECT_EQ(catGrid.model()->rowCount(), 1);

    // The code moves the dataset: the grid follows.
    ASSERT_TRUE(images.findKey({"B1", 4}));
    EXPECT_EQ(thumbGrid.currentIndex().row(), 3);
    EXPECT_EQ(catGrid.model()->rowCount(), 0);
    // "Caves" is the last album, at row 2, and has no images, so the image grid empties.
    albums.last();
    EXPECT_EQ(albumGrid.currentIndex().row(), 2);
    EXPECT_EQ(thumbGrid.model()->rowCount(), 0);
}

// A cell edit is refused while auto-edit is off. Once auto-edit is on, a validator refusal still
// makes the edited row current. An accepted value stays pending until the row is left.
TEST_F(GridTest, EditingACellGoesThroughTheDatasetAndItsAutoEdit) {
    QAbstractItemModel* m = thumbGrid.model();
    albums.findKey({"Beach"});
    EXPECT_FALSE(m->setData(m->index(2, 0), "x", Qt::EditRole)) << "auto-edit is off";
    EXPECT_EQ(images.state(), State::Browse);
    images.setAutoEdit(true);
    images.setValidator("Caption", [](const QVariant& v) { return v.toString() != "bad"; });
    EXPECT_FALSE(m->setData(m->index(2, 0), "bad", Qt::EditRole));
    EXPECT_EQ(images.recordNumber(), 2) << "the edited row became current";
    EXPECT_TRUE(m->setData(m->index(2, 0), "shells", Qt::EditRole));
    EXPECT_EQ(cell(thumbGrid, 2), "shells") << "the row shows the pending edit";
    EXPECT_FALSE(m->flags(m->index(2, 0)) & Qt::ItemIsUserCheckable);

    // Moving to another row stores the edit.
    thumbGrid.setCurrentIndex(m->index(4, 0));
    EXPECT_EQ(images.state(), State::Browse);
    EXPECT_EQ(images.text("Caption"), "beach 5");
    EXPECT_TRUE(fx.rows("IMAGES.DB", {"Caption"}).contains(QVariantList({"shells"})));
    EXPECT_EQ(cell(thumbGrid, 2), "shells");
}

// Without auto-edit no cell opens an editor, whatever opens one otherwise: an editor there could
// only swallow what is typed. A key typed finds the row whose text it begins instead.
TEST_F(GridTest, WithoutAutoEditNoEditorOpensAndTypingFindsARow) {
    // Each case starts on "Alps" at row 0. Typing 'c' jumps to "Caves". F2 and a double click
    // leave "Alps" current with no editor open (indexWidget stays null) and the dataset in Browse.
    const QModelIndex first = albumGrid.model()->index(0, 0);
    const struct {
        const char* name;
        std::function<void()> act;
        QString current; // the album current afterwards
    } cases[] = {
        {"a letter", [&] { QTest::keyClick(&albumGrid, 'c'); }, "Caves"},
        {"F2", [&] { QTest::keyClick(&albumGrid, Qt::Key_F2); }, "Alps"},
        {"a double click",
         [&] {
             QTest::mouseDClick(albumGrid.viewport(), Qt::LeftButton, {},
                                albumGrid.visualRect(first).center());
         },
         "Alps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        albumGrid.setCurrentIndex(first);
        c.act();
        EXPECT_EQ(albumGrid.indexWidget(albumGrid.currentIndex()), nullptr);
        EXPECT_EQ(albums.state(), State::Browse);
        EXPECT_EQ(albums.text("Album"), c.current);
    }

    // With auto-edit the letter opens the editor and stays in it.
    albums.setAutoEdit(true);
    QTest::keyClick(&albumGrid, 'X');
    auto* editor = qobject_cast<QLineEdit*>(albumGrid.indexWidget(albumGrid.currentIndex()));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "X");
}

// Inserting at record 2 shows a blank row at grid row 2 and moves "beach 3" down to row 3.
TEST_F(GridTest, NewRowShowsWhereItIsInsertedAndGoesWhenLeftUnchanged) {
    albums.findKey({"Beach"});
    images.moveToRecord(2);
    images.insert();
    QAbstractItemModel* m = thumbGrid.model();
    ASSERT_EQ(m->rowCount(), 6);
    EXPECT_EQ(thumbGrid.currentIndex().row(), 2);
    EXPECT_EQ(cell(thumbGrid, 2), "");
    EXPECT_EQ(cell(thumbGrid, 3), "beach 3");

    // The user clicks the fifth row: the new row goes and the clicked record is current.
    thumbGrid.setCurrentIndex(m->index(4, 0));
    EXPECT_EQ(images.state(), State::Browse);
    EXPECT_EQ(m->rowCount(), 5);
    EXPECT_EQ(images.text("Caption"), "beach 4");
    EXPECT_EQ(thumbGrid.currentIndex().row(), 3);
    EXPECT_EQ(fx.rows("IMAGES.DB", {"Caption"}).size(), 6);

    // Leaving the grid drops an unchanged new row too.
    QLineEdit elsewhere;
    elsewhere.show();
    thumbGrid.activateWindow();
    thumbGrid.setFocus();
    images.append();
    EXPECT_EQ(m->rowCount(), 6);
    EXPECT_EQ(thumbGrid.currentIndex().row(), 5);
    // The FocusOut event is sent directly instead of waiting for the window system to move the
    // focus.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&thumbGrid, &out);
    EXPECT_EQ(images.state(), State::Browse);
    EXPECT_EQ(m->rowCount(), 5);
    EXPECT_EQ(fx.rows("IMAGES.DB", {"Caption"}).size(), 6);
}

// A Check column toggles the field on a single click, with no editor opened first, as long as
// auto-edit is on.
TEST_F(GridTest, CheckBoxColumnTogglesWithOneClick) {
    DataGrid grid;
    grid.setDataset(&images, {Column{"Copyright Restricted", "", 0, ColumnKind::Check}});
    grid.resize(200, 200);
    grid.show();
    images.setAutoEdit(true);
    QAbstractItemModel* m = grid.model();
    const QModelIndex first = m->index(0, 0);
    EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    const QPoint centre = grid.visualRect(first).center();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(first.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(images.value("Copyright Restricted").toBool());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_FALSE(images.value("Copyright Restricted").toBool());
}

// The blob is written straight to the table through db::Cursor, outside the datasets, so
// albums.refresh is needed before the datasets read it again.
TEST_F(GridTest, ThumbnailsAreDrawnAtTheirOwnSize) {
    {
        db::Cursor c(fx.path("IMAGES.DB"));
        c.first();
        c.edit();
        c.setValue("Thumbnail", thumbnailBlob(40, 30));
        c.post();
    }
    albums.refresh();
    // thumbnailImage decodes the blob's size. An 8-byte blob, or one with its first byte cut off,
    // gives a null image.
    EXPECT_EQ(thumbnailImage(thumbnailBlob(40, 30)).size(), QSize(40, 30));
    EXPECT_TRUE(thumbnailImage(QByteArray(8, '\1')).isNull());
    EXPECT_TRUE(thumbnailImage(thumbnailBlob(4, 4).mid(1)).isNull()) << "the header is 8 bytes";

    DataGrid grid;
    grid.setDataset(&images, {Column{"Thumbnail", "Thumbnails", 0, ColumnKind::Thumbnail}});
    grid.setRowHeightFactor(8);
    grid.resize(200, 400);
    grid.show();
    images.first();
    const QModelIndex cell = grid.model()->index(images.recordNumber(), 0);
    ASSERT_TRUE(cell.data(DatasetModel::ValueRole).toByteArray().size() > 8);
    // The row height is the font height times the factor, rounded to the nearest pixel.
    EXPECT_EQ(grid.rowHeight(0), int(grid.fontMetrics().height() * 8 + 0.5));

    QImage canvas(200, 400, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    QStyleOptionViewItem option;
    option.rect = QRect(10, 10, 100, 100);
    ThumbnailDelegate delegate;
    delegate.paint(&painter, option, cell);
    painter.end();
    // Painted into a rect at (10,10), the 40x30 image starts one pixel in, so its last pixel lands
    // at (50,40) and the next column is not red. The size hint adds one pixel on each side, giving
    // 42x32.
    EXPECT_EQ(canvas.pixelColor(11 + 39, 11 + 29), QColor(Qt::red));
    EXPECT_NE(canvas.pixelColor(11 + 40, 11 + 29), QColor(Qt::red)) << "not stretched";
    EXPECT_EQ(delegate.sizeHint(option, cell), QSize(42, 32));
}

// After more images are added, Beach has 1500. rowsRead counts the records the model has fetched.
// The first paint reads between 1 and 128 of them, and scrolling to the bottom keeps the total at
// 256 or less, yet the last row and a row picked deep in the list still give the right record.
TEST_F(GridTest, OnlyTheRowsShownAreRead) {
    fx.addImages("B1", 6, 1500);
    albums.findKey({"Beach"});
    auto* model = static_cast<DatasetModel*>(thumbGrid.model());
    ASSERT_EQ(model->rowCount(), 1500);
    QApplication::processEvents();
    thumbGrid.viewport()->repaint();
    EXPECT_GT(model->rowsRead(), 0);
    EXPECT_LE(model->rowsRead(), 128);
    thumbGrid.scrollToBottom();
    thumbGrid.viewport()->repaint();
    EXPECT_EQ(cell(thumbGrid, 1499), "beach 1500");
    EXPECT_LE(model->rowsRead(), 4 * 64);
    thumbGrid.setCurrentIndex(model->index(1400, 0));
    EXPECT_EQ(images.text("Caption"), "beach 1401");
}

// The combo completes to the first list entry that begins with the typed text, matching case, and
// selects the completed part so that further typing replaces it. "B" gives "Beach", "b" gives
// "beach house", and "Beach h" matches nothing, so it stays as typed with nothing selected, as "X"
// does.
TEST(LookupSearch, IncrementalAndCaseSensitive) {
    CatalogueFixture fx;
    for (const char* c : {"Animals", "Beach", "beach house", "Birds", "Boats"})
        fx.addListCategory(c);
    Dataset list;
    list.setTableName(fx.path("LKCATS.DB"));
    list.open();
    LookupComboBox combo;
    combo.setLookup(&list, "Category", 16);
    combo.setMaxLength(30);
    combo.show();
    EXPECT_EQ(combo.maxVisibleItems(), 16);
    EXPECT_EQ(combo.count(), 5);

    struct Case {
        const char* typed;
        const char* text;
        const char* selected;
    };
    const Case cases[] = {
        {"B", "Beach", "each"},     {"Bi", "Birds", "rds"},     {"b", "beach house", "each house"},
        {"Bo", "Boats", "ats"},     {"Boats", "Boats", ""},     {"X", "X", ""},
        {"An", "Animals", "imals"}, {"Beach h", "Beach h", ""},
    };
    for (const Case& c : cases) {
        combo.setText({});
        combo.setFocus();
        QTest::keyClicks(combo.lineEdit(), c.typed);
        EXPECT_EQ(combo.text(), QString(c.text)) << c.typed;
        EXPECT_EQ(combo.lineEdit()->selectedText(), QString(c.selected)) << c.typed;
    }
    // Typing on replaces the completed part.
    combo.setText({});
    QTest::keyClicks(combo.lineEdit(), "Bir");
    EXPECT_EQ(combo.text(), "Birds");

    // A list that cannot be emptied with a key.
    combo.setClearable(false);
    combo.setText("Boats");
    combo.lineEdit()->selectAll();
    QTest::keyClick(combo.lineEdit(), Qt::Key_Delete);
    EXPECT_EQ(combo.text(), "Boats");
}

// Editing a lookup cell opens a LookupComboBox holding the cell's text. Return hands "Sand" to the
// dataset, but the record stays in Edit because handing over does not post it.
TEST_F(GridTest, LookupColumnEditsThroughTheComboBox) {
    fx.addListCategory("Sea");
    fx.addListCategory("Sand");
    Dataset list;
    list.setTableName(fx.path("LKCATS.DB"));
    list.open();
    Column c{"Category", "Categories", 0, ColumnKind::Lookup};
    c.lookup = &list;
    c.lookupRows = 16;
    catGrid.setDataset(&cats, {c});
    albums.findKey({"Beach"});
    cats.setAutoEdit(true);
    const QModelIndex first = catGrid.model()->index(0, 0);
    catGrid.setCurrentIndex(first);
    catGrid.edit(first);
    auto* combo = catGrid.findChild<LookupComboBox*>();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->text(), "Sea");
    combo->setText({});
    QTest::keyClicks(combo->lineEdit(), "Sa");
    EXPECT_EQ(combo->text(), "Sand");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate ends an edit from the event loop
    EXPECT_EQ(cats.text("Category"), "Sand");
    EXPECT_EQ(cats.state(), State::Edit);
}

// The callback is asked before a stored row is deleted, and its answer decides whether the row
// goes.
TEST_F(GridTest, RowsAddedAndDeletedFromTheKeyboard) {
    int asked = 0;
    bool answer = false;
    catGrid.setRowEditing(true, [&] {
        ++asked;
        return answer;
    });
    albums.findKey({"Beach"});
    cats.setAutoEdit(true);
    catGrid.setFocus();
    QAbstractItemModel* m = catGrid.model();
    ASSERT_EQ(m->rowCount(), 1);

    // Down from the last row appends, but a second Down on the still unchanged new row adds
    // nothing. Ctrl+Del drops that unsaved row without asking.
    QTest::keyClick(&catGrid, Qt::Key_Down); // from the last row: a new row
    EXPECT_EQ(cats.state(), State::Insert);
    EXPECT_EQ(m->rowCount(), 2);
    QTest::keyClick(&catGrid, Qt::Key_Down); // an unchanged new row gets no second one
    EXPECT_EQ(m->rowCount(), 2);
    QTest::keyClick(&catGrid, Qt::Key_Delete, Qt::ControlModifier); // drops it, no question
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(m->rowCount(), 1);

    // Insert starts a new row at the current row 0. Setting "Rocks" and pressing Down stores it,
    // leaving "Rocks" and "Sea" with "Sea" current at row 1. Ctrl+Del on "Sea" asks first: No
    // keeps it, and Yes removes it, leaving only "Rocks".
    QTest::keyClick(&catGrid, Qt::Key_Insert);
    EXPECT_EQ(catGrid.currentIndex().row(), 0);
    m->setData(m->index(0, 0), "Rocks", Qt::EditRole);
    QTest::keyClick(&catGrid, Qt::Key_Down); // leaves the new row: stored
    EXPECT_EQ(cats.state(), State::Browse);
    EXPECT_EQ(m->rowCount(), 2);

    QTest::keyClick(&catGrid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m->rowCount(), 2) << "the question was answered No";
    answer = true;
    QTest::keyClick(&catGrid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_EQ(fx.rows("CATS.DB", {"Category"}), QList<QVariantList>({{"Rocks"}}));
}

// The row keys act from a cell's open editor too: the typed text is handed over before a row
// is added, and goes with a row that is dropped. A new row left unchanged goes when the focus
// leaves the grid from its editor.
TEST_F(GridTest, RowKeysActFromAnOpenEditor) {
    // The callback counts the questions and always answers yes. editorOf makes a row current and
    // opens its line editor.
    int asked = 0;
    catGrid.setRowEditing(true, [&] { return ++asked > 0; });
    albums.findKey({"Beach"});
    cats.setAutoEdit(true);
    catGrid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&catGrid));
    QAbstractItemModel* m = catGrid.model();
    auto editorOf = [&](int row) {
        catGrid.setCurrentIndex(m->index(row, 0));
        catGrid.edit(m->index(row, 0));
        auto* editor = qobject_cast<QLineEdit*>(catGrid.indexWidget(m->index(row, 0)));
        EXPECT_NE(editor, nullptr);
        return editor;
    };

    QLineEdit* editor = editorOf(0);
    ASSERT_NE(editor, nullptr);
    editor->setText("Surf");
    // "Surf" replaces "Sea" in row 0 and is handed over before Down appends a new row, so the
    // replacement reaches CATS.DB when the new row starts.
    QTest::keyClick(editor, Qt::Key_Down); // from the last row: handed over, then a new row
    EXPECT_EQ(cats.state(), State::Insert);
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(cell(catGrid, 0), "Surf");

    editor = editorOf(1);
    ASSERT_NE(editor, nullptr);
    editor->setText("Rocks");
    // The unchanged new row is dropped unasked, and the "Rocks" typed in its editor goes with it.
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier); // the new row goes, unasked
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(m->rowCount(), 1);
    EXPECT_EQ(fx.rows("CATS.DB", {"Category"}), QList<QVariantList>({{"Surf"}}));

    editor = editorOf(0);
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m->rowCount(), 0);

    // An unchanged appended row is dropped when the focus moves from its open editor to another
    // window, so CATS.DB stays empty.
    cats.append();
    editor = editorOf(0);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->hasFocus());
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    elsewhere.setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(cats.state(), State::Browse);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_TRUE(fx.rows("CATS.DB", {"Category"}).isEmpty());
}

TEST_F(GridTest, DateColumnTakesShortDatesAndBlank) {
    // The current default locale is kept so that it can be restored after the en_US cases.
    const QLocale previous;
    QLocale::setDefault(QLocale("en_US")); // month, day, two-digit year
    DataGrid grid;
    grid.setDataset(&images, {Column{"Date Taken", "Date", 0, ColumnKind::Date}});
    grid.show();
    images.setAutoEdit(true);
    const QModelIndex first = grid.model()->index(0, 0);
    DateDelegate delegate;
    QLineEdit editor;
    const QDate day(2001, 7, 15);
    struct Case {
        QString typed;
        QVariant stored;
    };
    // The delegate is driven directly on a plain QLineEdit. It accepts the locale's short date and
    // ISO dates. Two-digit years map into 1930 to 2029, so "4/3/29" is 2029 and "4/3/30" is 1930.
    // Text it cannot read leaves the stored value unchanged, and blank text stores a null value.
    const Case cases[] = {
        {QLocale().toString(day, QLocale::ShortFormat), day},
        {"2003-02-01", QDate(2003, 2, 1)},
        {"4/3/29", QDate(2029, 4, 3)}, // two-digit years run from 1930 to 2029
        {"4/3/30", QDate(1930, 4, 3)},
        {"not a date", QDate(1930, 4, 3)}, // refused: the value stays
        {"", QVariant()},
    };
    for (const Case& c : cases) {
        editor.setText(c.typed);
        delegate.setModelData(&editor, grid.model(), first);
        EXPECT_EQ(images.value("Date Taken"), c.stored) << c.typed.toStdString();
    }
    images.setValue("Date Taken", day);
    delegate.setEditorData(&editor, first);
    EXPECT_EQ(editor.text(), "7/15/2001") << "shown with four digits";
    QLocale::setDefault(previous);
}

// Under an image that is not there, the category grid starts no row: Insert and Down from the
// keyboard leave it empty, since the new row's image would be blank.
TEST_F(GridTest, NoRowIsStartedUnderAMasterWithoutRecord) {
    // The row-editing call passes no question callback.
    catGrid.setRowEditing(true);
    // "Caves" has no images, so images has no current record. Insert and Down then start no
    // category row, and CATS.DB keeps only "Sea".
    ASSERT_TRUE(albums.findKey({"Caves"})); // no images
    ASSERT_FALSE(images.hasRecord());
    cats.setAutoEdit(true);
    catGrid.setFocus();
    QTest::keyClick(&catGrid, Qt::Key_Insert);
    QTest::keyClick(&catGrid, Qt::Key_Down);
    EXPECT_EQ(cats.state(), State::Browse);
    EXPECT_EQ(catGrid.model()->rowCount(), 0);
    EXPECT_EQ(fx.rows("CATS.DB", {"Category"}), QList<QVariantList>({{"Sea"}}));

    // An image there: the same keys start a row as before.
    ASSERT_TRUE(albums.findKey({"Beach"}));
    QTest::keyClick(&catGrid, Qt::Key_Insert);
    EXPECT_EQ(cats.state(), State::Insert);
}
