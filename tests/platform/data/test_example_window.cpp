// A small working window built the way the catalogue's windows use the layer: a set-up that
// may fail, datasets linked master to detail, grids with a lookup column, data-aware controls,
// an edit mode that switches auto-edit, a category check before a row is stored, the
// duplicate-row handler, and its menus merged into the frame's.
#include "support_tables.h"

#include "platform/data/controls.h"
#include "platform/data/datasetmodel.h"
#include "platform/ui/cursor.h"
#include "platform/ui/frame.h"
#include "platform/ui/windowsetup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qv::data;
namespace db = qv::db;
using namespace qv::data::test;
using qv::ui::Frame;
using qv::ui::WindowSetup;

namespace {

class ExampleBrowser : public QWidget {
public:
    // Table1 holds albums, Table2 the images linked to the current album by "Album ID", and Table3
    // the categories linked to the current image by two key fields. LkCatTable is the category
    // list, which serves both as the lookup source of the grid column and as the check in
    // DataSource3UpdateData.
    Dataset Table1, Table2, Table3, LkCatTable;
    DataGrid AlbumGrid, ThumbGrid, CatGrid;
    DbLineEdit Caption;
    DbCheckBox CopyrightRestricted{"Copyright Restricted"};
    // InitBrowser calls begin() at its start and fail() when a table will not open;
    // FailedSetUpClosesAtTheFirstShow expects a window whose set-up failed to be closed and
    // deleted once the frame has shown it.
    WindowSetup setup{this};
    QMenu* EditMenu;
    QAction* Edit3;
    QStringList messages; // what the window would show in its message boxes
    Frame* frame;

    // Only menus and Table3's post hooks are wired here, and no table is opened, so InitBrowser
    // must still run; the tests call it before openWorkingWindow.
    explicit ExampleBrowser(Frame* mainWindow) : frame(mainWindow) {
        auto* layout = new QVBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{&AlbumGrid, &ThumbGrid, &Caption,
                                                          &CopyrightRestricted, &CatGrid})
            layout->addWidget(w);
        EditMenu = new QMenu("&Edit", this);
        Edit3 = EditMenu->addAction("&Edit", this, &ExampleBrowser::Edit3Click);
        Edit3->setShortcut(Qt::Key_F9);
        Edit3->setCheckable(true);
        // Each pair is a menu and its place. With the frame's &File at 0 and &Edit at 1, the test
        // expects the bar to read &File, &Edit, &Print with this window's &Edit at index 1, and to
        // return to &File, &Edit once the window closes.
        frame->setWindowMenus(this, {{EditMenu, 1}, {new QMenu("&Print", this), 4}});
        // Every post of Table3 asks DataSource3UpdateData first whether to store, drop or refuse
        // the row.
        Table3.setBeforePost([this] { return DataSource3UpdateData(); });
        Table3.setPostErrorHandler([this](const db::DbError& e) {
            if (e.code() != db::KeyViolation)
                return PostErrorAction::Fail;
            messages << "Duplicate Entry.  Use Ctrl+Del to clear the entry or make it unique.";
            return PostErrorAction::Abort;
        });
    }

    // Table names and master links are all set before anything opens, and the tables open in list
    // order, each master before its details.
    void InitBrowser(const CatalogueFixture& fx, const QString& albumName, bool editMode) {
        // The busy cursor is held for the whole call, including the early return; the first test
        // expects no hourglass once the call is over.
        qv::ui::HourglassCursor busy;
        setup.begin();
        Table1.setTableName(fx.path("ALBUMS.DB"));
        Table1.setIndexName("AlbumIndex");
        Table2.setTableName(fx.path("IMAGES.DB"));
        Table2.setIndexName("PositionIndex");
        Table2.setMasterLink(&Table1, "Album ID");
        Table3.setTableName(fx.path("CATS.DB"));
        Table3.setMasterLink(&Table2, "Album ID;Picture Number");
        LkCatTable.setTableName(fx.path("LKCATS.DB"));
        for (Dataset* t : {&Table1, &Table2, &Table3, &LkCatTable}) {
            try {
                t->open();
            } catch (const db::DbError&) {
                messages << "Cannot initialise the data table " + t->tableName() + ".";
                // Only Table1 is closed here, and the failing test checks that it is no longer
                // open. The return leaves every grid and control unbound.
                Table1.close();
                setup.fail();
                return;
            }
        }
        AlbumGrid.setDataset(&Table1, {Column{"Album", "Albums", 29}});
        ThumbGrid.setDataset(&Table2,
                             {Column{"Thumbnail", "Thumbnails", 0, ColumnKind::Thumbnail}});
        ThumbGrid.setRowHeightFactor(8);
        // The category column is a lookup on LkCatTable whose drop-down shows 16 rows, the same
        // count that LookupComboBox reports as maxVisibleItems in test_grid.
        Column category{"Category", "Categories", 0, ColumnKind::Lookup};
        category.lookup = &LkCatTable;
        category.lookupRows = 16;
        CatGrid.setDataset(&Table3, {category});
        Caption.setField(&Table2, "Caption");
        CopyrightRestricted.setField(&Table2, "Copyright Restricted");
        // An empty name leaves Table1 on its first record. "Beach" gives AlbumGrid row 1 because
        // "Alps" sorts before it.
        if (!albumName.isEmpty())
            Table1.findKey({albumName});
        // Edit mode is set last, after every table is open and bound.
        SetEditMode(editMode);
    }

    // Auto-edit is switched on the three data tables only, and LkCatTable is left as it is. The
    // check mark and the status text track the same flag.
    void SetEditMode(bool on) {
        for (Dataset* t : {&Table1, &Table2, &Table3})
            t->setAutoEdit(on);
        Edit3->setChecked(on);
        frame->setStatusText(on ? "Editing Information" : "");
    }

    // Table1's auto-edit serves as the mode flag. Leaving edit mode posts Table1 before auto-edit
    // goes off.
    void Edit3Click() {
        if (!Table1.autoEdit()) {
            SetEditMode(true);
            return;
        }
        Table1.post();
        SetEditMode(false);
    }

    // An empty category gives Discard, so the row is dropped instead of stored. A name missing
    // from the list, such as "Desert", gives Abort and a message, and post() returns false. A
    // listed name such as "Sea" passes here, but it can still fail afterwards as a duplicate key.
    // findKey moves LkCatTable's current record.
    BeforePostAction DataSource3UpdateData() {
        const QString category = Table3.text("Category");
        if (category.isEmpty())
            return BeforePostAction::Discard;
        if (!LkCatTable.findKey({category})) {
            messages << "Not a valid category.";
            return BeforePostAction::Abort;
        }
        return BeforePostAction::Post;
    }

    // checkBrowseMode on each table stores any pending edit; the first test relies on this to
    // store the typed caption "surf".
    void PostPendingEdits() {
        for (Dataset* t : {&Table1, &Table2, &Table3})
            t->checkBrowseMode();
    }

protected:
    // Pending edits are posted before the base close runs, so nothing typed is lost when the frame
    // closes the window.
    void closeEvent(QCloseEvent* event) override {
        PostPendingEdits();
        QWidget::closeEvent(event);
    }
};

// Two albums with B1 "Beach", two images under B1, one "Sea" category on image 1, and a list of
// "Holiday" and "Sea". The frame's own menus sit at positions 0 and 1.
struct ExampleTest : ::testing::Test {
    CatalogueFixture fx;
    Frame frame;
    void SetUp() override {
        fx.addAlbum("B1", "Beach");
        fx.addAlbum("A1", "Alps");
        fx.addImage("B1", 1, 1, "sand");
        fx.addImage("B1", 2, 2, "waves");
        fx.addCategory("B1", 1, "Sea");
        for (const char* c : {"Holiday", "Sea"})
            fx.addListCategory(c);
        frame.addFrameMenu(new QMenu("&File", &frame), 0);
        frame.addFrameMenu(new QMenu("&Edit", &frame), 1);
        frame.resize(800, 600);
        frame.show();
    }
    // Several passes are needed because closing takes more than one event. Deferred deletes are
    // then flushed, so a QPointer to a closed window is already null when checked.
    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList menuTitles() {
        QStringList out;
        for (QMenu* m : frame.menuBarMenus())
            out << m->title();
        return out;
    }
};

} // namespace

TEST_F(ExampleTest, BrowsingEditingAndClosing) {
    auto* w = new ExampleBrowser(&frame);
    w->InitBrowser(fx, "Beach", false);
    frame.openWorkingWindow(w, qv::ui::WindowPlacement::Maximised);
    settle();
    EXPECT_EQ(frame.workingWindow(), w);
    EXPECT_FALSE(qv::ui::hourglassShown());
    EXPECT_EQ(menuTitles(), QStringList({"&File", "&Edit", "&Print"}));
    EXPECT_EQ(frame.menuBarMenus()[1], w->EditMenu);
    EXPECT_EQ(w->AlbumGrid.currentIndex().row(), 1);
    EXPECT_EQ(w->Caption.text(), "sand");
    EXPECT_EQ(w->CatGrid.model()->rowCount(), 1);

    // View mode: the controls do not start edits.
    QAbstractItemModel* cats = w->CatGrid.model();
    // In view mode the model refuses the edit and Table3 stays in Browse.
    EXPECT_FALSE(cats->setData(cats->index(0, 0), "Holiday", Qt::EditRole));
    EXPECT_EQ(w->Table3.state(), State::Browse);
    w->Edit3->trigger();
    EXPECT_EQ(frame.statusText(), "Editing Information");

    // A category not in the list is refused and stays in edit; a valid one is stored.
    w->Table3.append();
    // "Desert" is not in LKCATS, so the before-post check refuses it.
    cats->setData(cats->index(1, 0), "Desert", Qt::EditRole);
    EXPECT_FALSE(w->Table3.post());
    EXPECT_EQ(w->messages.takeLast(), "Not a valid category.");
    // "Sea" passes the list check, but image 1 already has "Sea", so the store fails on a key
    // violation and the duplicate handler runs.
    cats->setData(cats->index(1, 0), "Sea", Qt::EditRole);
    EXPECT_FALSE(w->Table3.post());
    EXPECT_EQ(w->messages.takeLast(),
              "Duplicate Entry.  Use Ctrl+Del to clear the entry or make it unique.");
    EXPECT_EQ(w->Table3.state(), State::Insert);
    cats->setData(cats->index(1, 0), "Holiday", Qt::EditRole);

    // Moving to the next image stores the new category; the caption follows.
    w->ThumbGrid.setCurrentIndex(w->ThumbGrid.model()->index(1, 0));
    EXPECT_EQ(w->Caption.text(), "waves");
    EXPECT_EQ(fx.rows("CATS.DB", {"Category"}), QList<QVariantList>({{"Holiday"}, {"Sea"}}));

    // Typed text is stored when the window closes.
    w->Caption.setFocus();
    w->Caption.selectAll();
    QTest::keyClicks(&w->Caption, "surf");
    // A guard pointer shows whether the window was deleted, without touching a freed object.
    QPointer<ExampleBrowser> alive = w;
    frame.closeWorkingWindow();
    settle();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(fx.rows("IMAGES.DB", {"Caption"}).contains(QVariantList({"surf"})));
    EXPECT_EQ(menuTitles(), QStringList({"&File", "&Edit"}));
}

TEST_F(ExampleTest, FailedSetUpClosesAtTheFirstShow) {
    // With CATS.DB gone, Table3 is the third table to fail; Table1 and Table2 had opened, so the
    // early return path is exercised after partial success.
    QFile::remove(fx.path("CATS.DB"));
    QPointer<ExampleBrowser> w = new ExampleBrowser(&frame);
    w->InitBrowser(fx, "Beach", false);
    EXPECT_FALSE(w->setup.ready());
    EXPECT_EQ(w->messages,
              QStringList({"Cannot initialise the data table " + fx.path("CATS.DB") + "."}));
    EXPECT_FALSE(w->Table1.isOpen());
    frame.openWorkingWindow(w, qv::ui::WindowPlacement::Maximised);
    ASSERT_FALSE(w.isNull());
    settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(frame.workingWindow(), nullptr);
    EXPECT_TRUE(frame.workArea()->subWindowList().isEmpty());
}
