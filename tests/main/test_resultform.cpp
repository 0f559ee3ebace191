// The sub-set window over the sub-set tables, its one-album answer, and the result builders it
// shares with the selection run.
#include "support_catalogue.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/queryform.h"
#include "main/resultform.h"
#include "main/selection.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/settings.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using qv::test::CatalogueWorld;
using qv::ui::MsgKind;

namespace {

// Tests the sub-set window that the main window's OpenSubSet opens over tables built by
// CatalogueWorld::buildSubSet. They also cover MakeAlbumAnswer, the album and photo result
// builders, and TableIsEmpty. The fixture catalogue holds three albums and six images, one of them
// under an album id with no album row, plus one category on a Beach image. Each test builds a
// sub-set from "album/picture" keys, plus albums listed alone, before opening. open() passes the
// album id, name and position to OpenSubSet, settles the event loop and returns the working window
// cast to TResultForm, or null. The tests check commands, popups, image details, the saved
// notebook page, failure paths and the result tables' structure.
struct SubSetTest : ::testing::Test {
    CatalogueWorld cat;
    qv::ui::ScriptedUi ui;

    void SetUp() override {
        qv::win::writeSetting("Main", "WindowState", "0");
        // The comment "Sand and sea" is checked in the album result test.
        cat.addAlbum("AAAAAABB", "Beach", "Sand and sea");
        cat.addAlbum("AAAAAABC", "Alps");
        cat.addAlbum("AAAAAABD", "Empty in sub-set");
        cat.addImage("AAAAAABB", 1, 1, {{"Caption", "sand"}, {"Date Entered", QDate(2001, 2, 3)}});
        cat.addImage("AAAAAABB", 2, 2,
                     {{"Caption", "waves"},
                      {"Image Reference", true},
                      {"Substitute Image", true},
                      {"Actual File Name", "D:\\PICS\\WAVES.TIF"},
                      {"Copyright Restricted", true},
                      {"Copyright Information", "Mine"}});
        cat.addImage("AAAAAABB", 3, 3, {{"Image Reference", true}});
        cat.addImage("AAAAAABC", 1, 1, {{"Caption", "peak"}});
        cat.addImage("AAAAAABD", 1, 1, {{"Caption", "left out"}});
        // An image whose album has no album row.
        cat.addImage("AAAAAAZZ", 1, 1, {{"Caption", "orphan"}});
        // This is the only category row, so the category grid has one row for Beach position 2 and
        // none for the others.
        cat.addCategory("AAAAAABB", 2, "Sea");
        cat.start();
        ASSERT_TRUE(cat.form->StartupSucceeded());
        cat.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cat.form.get()));
    }

    // Albums listed in albumsOnly are put in the sub-set with none of their images, as "Empty in
    // sub-set" is in the command test.
    void buildSubSet(const QStringList& albumsOnly, const QStringList& pairs) {
        cat.buildSubSet(albumsOnly, pairs);
    }

    // The defaults open the window with nothing asked, which the cases below resolve to the first
    // album.
    TResultForm* open(const QString& id = {}, const QString& name = {}, int position = 0) {
        cat.form->OpenSubSet(id, name, position);
        settle();
        return qobject_cast<TResultForm*>(cat.form->workingWindow());
    }

    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QStringList titles(const QList<QMenu*>& menus) {
    QStringList result;
    for (QMenu* m : menus)
        result << m->title();
    return result;
}

} // namespace

TEST_F(SubSetTest, OpensOnTheSubSetAtTheAlbumAndPositionAsked) {
    // The sub-set holds Beach's three images and Alps's one. AAAAAABD is not in it, and Alps comes
    // first in name order, which is why the fallback cases show Alps.
    buildSubSet({}, {"AAAAAABB/1", "AAAAAABB/2", "AAAAAABB/3", "AAAAAABC/1"});
    struct Case {
        QString id, name;
        int position;
        QString album;
        int shownPosition;
    } cases[] = {
        {"AAAAAABB", "Beach", 2, "Beach", 2},
        {"AAAAAABB", "Beach", 0, "Beach", 1},  // position 0: the album's first image
        {"", "Beach", 3, "Beach", 1},          // no album id: the album only
        {"AAAAAABD", "Nowhere", 1, "Alps", 1}, // an album not in the sub-set: the first
        {"", "", 0, "Alps", 1},                // nothing asked: the first album
    };
    for (const Case& c : cases) {
        TResultForm* w = open(c.id, c.name, c.position);
        ASSERT_NE(w, nullptr) << c.name.toStdString();
        EXPECT_EQ(w->windowTitle(), "Albums and Images (Sub-set)");
        EXPECT_EQ(w->Table1.text("Album"), c.album) << c.name.toStdString();
        EXPECT_EQ(w->Table2.value("Position").toInt(), c.shownPosition) << c.name.toStdString();
        // While the sub-set window is open the panel is hidden and the menu bar shows only File,
        // Print and Help.
        EXPECT_FALSE(cat.form->panelShown());
        EXPECT_EQ(titles(cat.form->menuBarMenus()), (QStringList{"&File", "&Print", "&Help"}));
        // The thumbnails (up to 128 pixels wide, drawn a pixel in) stand whole in their column.
        EXPECT_GE(w->ThumbGrid->columnWidth(0), 130);
        EXPECT_GE(w->ThumbGrid->viewport()->width(), w->ThumbGrid->columnWidth(0));
        // Settling after the close lets the deferred delete run, so the working window is null and
        // the panel is shown again.
        w->Close1Click();
        settle();
        EXPECT_EQ(cat.form->workingWindow(), nullptr);
        EXPECT_TRUE(cat.form->panelShown());
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(SubSetTest, CommandsFollowTheCurrentAlbumAndImageAndPendingOnesStayDisabled) {
    // "Empty in sub-set" has an album row but none of its images in the sub-set.
    buildSubSet({"AAAAAABD"}, {"AAAAAABB/1", "AAAAAABB/2"});
    TResultForm* w = open("AAAAAABB", "Beach", 1);
    ASSERT_NE(w, nullptr);
    const QList<QAction*> imageCommands{w->ViewImage1, w->PrintImage1, w->SavetoFile1,
                                        w->CopytoClipboard1, w->DeletefromSet2};
    const QList<QAction*> albumCommands{w->PrintAlbum1->menuAction(), w->AsThumbnails3,
                                        w->CopyFiles1, w->ExporttoFiles1, w->DeletefromSet1};
    // A command should be enabled exactly when the current album has images in the sub-set and the
    // command is not in PendingCommands.
    auto expectEnabled = [&](const QList<QAction*>& actions, bool images) {
        for (QAction* a : actions) {
            const bool pending = TResultForm::PendingCommands().contains(a->objectName());
            EXPECT_EQ(a->isEnabled(), images && !pending) << a->objectName().toStdString();
        }
    };
    expectEnabled(imageCommands, true);
    expectEnabled(albumCommands, true);
    // Both are also in albumCommands, so these checks also prove that neither is listed in
    // PendingCommands.
    EXPECT_TRUE(w->CopyFiles1->isEnabled());
    EXPECT_TRUE(w->PrintAlbum1->menuAction()->isEnabled());

    // Moving to the album with no sub-set images disables every image command. Album commands keep
    // the same state as before.
    ASSERT_TRUE(w->Table1.findKey({"Empty in sub-set"}));
    settle();
    expectEnabled(imageCommands, false);
    expectEnabled(albumCommands, true);

    // Every command that another part of the program brings is in its menu, disabled.
    for (QMenu* menu : w->findChildren<QMenu*>()) {
        for (QAction* a : menu->actions()) {
            if (TResultForm::PendingCommands().contains(a->objectName()))
                EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        }
    }
    EXPECT_FALSE(w->Exit1->isVisible());
    EXPECT_TRUE(w->SelectImages1->isEnabled());
    EXPECT_TRUE(w->AlbumsandImages1->isEnabled());
}

TEST_F(SubSetTest, TheRightButtonPopsUpTheGridsMenuAndLeavesTheCurrentRow) {
    buildSubSet({}, {"AAAAAABB/1", "AAAAAABB/2", "AAAAAABB/3", "AAAAAABC/1"});
    TResultForm* w = open("AAAAAABB", "Beach", 1);
    ASSERT_NE(w, nullptr);
    struct Case {
        qv::data::DataGrid* grid;
        QMenu* menu;
        int row; // the row under the click, not the current one
    } cases[] = {{w->ThumbGrid, w->PopupMenu1, 2}, {w->AlbumGrid, w->PopupMenu2, 0}};
    for (const Case& c : cases) {
        const QRect rect = c.grid->visualRect(c.grid->model()->index(c.row, 0));
        // An empty rect would mean the row is not laid out, and the click would not land on a
        // cell.
        ASSERT_FALSE(rect.isEmpty()) << c.grid->objectName().toStdString();
        QTest::mouseClick(c.grid->viewport(), Qt::RightButton, {}, rect.center());
        settle();
        EXPECT_TRUE(c.menu->isVisible()) << c.grid->objectName().toStdString();
        c.menu->close();
        settle();
        // After the menu closes, the album and position are still Beach and 1, so the right click
        // did not move the cursors.
        EXPECT_EQ(w->Table1.text("Album"), "Beach") << c.grid->objectName().toStdString();
        EXPECT_EQ(w->Table2.value("Position").toInt(), 1) << c.grid->objectName().toStdString();
    }
}

TEST_F(SubSetTest, ImageInformationShowsReferencesSubstitutesAndCopyright) {
    buildSubSet({}, {"AAAAAABB/1", "AAAAAABB/2", "AAAAAABB/3"});
    TResultForm* w = open("AAAAAABB", "Beach", 1);
    ASSERT_NE(w, nullptr);
    // The information page is index 1 of the notebook.
    w->TabbedNotebook1->setCurrentIndex(1);
    struct Case {
        int position;
        bool dateLabel, copyright, fileName;
        QString subLabel;
    } cases[] = {
        {1, true, false, false, ""},
        {2, false, true, true, "File Reference\r\nSubstitute Image"},
        {3, false, false, true, "File Reference\r\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(w->Table2.findKey({"AAAAAABB", c.position}));
        settle();
        EXPECT_EQ(w->Label3->isVisible(), c.dateLabel) << c.position;
        EXPECT_EQ(w->DBEdit1->isEnabled(), c.copyright) << c.position;
        EXPECT_EQ(w->Label16->isEnabled(), c.copyright) << c.position;
        EXPECT_EQ(w->DBText6->isVisible(), c.fileName) << c.position;
        EXPECT_EQ(w->Label18->isVisible(), c.fileName) << c.position;
        EXPECT_EQ(w->SubLabel->isVisible(), !c.subLabel.isEmpty()) << c.position;
        if (!c.subLabel.isEmpty())
            EXPECT_EQ(w->SubLabel->text(), c.subLabel);
        EXPECT_EQ(w->CatGrid->model()->rowCount(), c.position == 2 ? 1 : 0) << c.position;
    }
}

TEST_F(SubSetTest, NotebookPageIsKeptInTheResultSection) {
    buildSubSet({}, {"AAAAAABB/1"});
    // Setting the Thumb page to 0 means that a page restored from the Thumb section would come
    // back as 0, not the 1 checked on reopening.
    qv::win::writeSetting("Thumb", "PageNo", "0");
    TResultForm* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TabbedNotebook1->currentIndex(), 0);
    w->TabbedNotebook1->setCurrentIndex(1);
    w->Close1Click();
    settle();
    EXPECT_EQ(qv::win::readSetting("Result", "PageNo"), "1");
    EXPECT_EQ(qv::win::readSetting("Thumb", "PageNo"), "0");
    w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TabbedNotebook1->currentIndex(), 1);
}

TEST_F(SubSetTest, ATableThatDoesNotOpenClosesTheWindow) {
    buildSubSet({}, {"AAAAAABB/1"});
    // Pointing the image table at a file that does not exist makes opening the window fail.
    cat.form->CurrentImageTable = cat.work("MISSING.DB");
    cat.form->OpenSubSet({}, {}, 0);
    // Settling twice lets the error and the window's closing both run before the checks.
    settle();
    settle();
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Error);
    EXPECT_TRUE(ui.messages()[0].beep);
    // The error message names the full path of the table that failed.
    EXPECT_EQ(ui.messages()[0].text, "Cannot initialise the data table C:\\QVTEMP\\MISSING.DB.");
    EXPECT_EQ(cat.form->workingWindow(), nullptr);
    EXPECT_TRUE(cat.form->panelShown());
}

TEST_F(SubSetTest, HandOverToTheCriteriaKeepsThePanelHidden) {
    buildSubSet({}, {"AAAAAABB/1"});
    TResultForm* w = open();
    ASSERT_NE(w, nullptr);
    // Handing over from the sub-set window to the criteria window keeps the panel hidden and
    // changes the status text.
    w->SelectImages1Click();
    settle();
    EXPECT_NE(qobject_cast<TQueryForm*>(cat.form->workingWindow()), nullptr);
    EXPECT_FALSE(cat.form->panelShown());
    EXPECT_EQ(cat.form->StatusText(), "Selecting Images");
}

TEST_F(SubSetTest, MakeAlbumAnswerHoldsOnlyTheCurrentAlbum) {
    buildSubSet({}, {"AAAAAABB/1", "AAAAAABB/2", "AAAAAABC/1"});
    TResultForm* w = open("AAAAAABC", "Alps", 1);
    ASSERT_NE(w, nullptr);
    QString path;
    ASSERT_TRUE(w->MakeAlbumAnswer(path));
    // The answer goes to ANS2.DB in the working directory. It holds only the current album, with
    // the same fields and indexes as the sub-set's album table.
    EXPECT_EQ(path, cat.work("ANS2.DB"));
    EXPECT_EQ(CatalogueWorld::column(path, "Album"), QStringList{"Alps"});
    const qv::db::TableDef made = qv::db::tableDefinition(path);
    const qv::db::TableDef subSet = qv::db::tableDefinition(cat.work("QRYALBUM.DB"));
    EXPECT_EQ(made.fields, subSet.fields);
    EXPECT_EQ(made.indexes, subSet.indexes);
    // The whole sub-set's image table is left as it was.
    EXPECT_EQ(CatalogueWorld::imageKeys(cat.form->CurrentImageTable).size(), 3);
    EXPECT_TRUE(ui.messages().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Result builders

TEST_F(SubSetTest, AlbumResultHasOneRowPerKnownAlbumWithItsValues) {
    // AAAAAAZZ has images but no album row, so it adds nothing to the album result.
    buildSubSet({}, {"AAAAAABB/1", "AAAAAABB/2", "AAAAAAZZ/1", "AAAAAABC/1"});
    const QString albums = cat.work("QRYALBUM.DB");
    EXPECT_EQ(cat.form->CurrentAlbumTable, albums);
    const qv::db::TableDef def = qv::db::tableDefinition(albums);
    QStringList fields;
    for (const qv::db::FieldDef& f : def.fields)
        fields << f.name + ":" + f.notation();
    // Field names with their notations, in table order.
    EXPECT_EQ(fields, (QStringList{"Album ID:A8", "Album:A30", "Location:A255", "Table Name:A8",
                                   "Table Created:L", "Volume Label:A11", "Volume Description:A30",
                                   "Comments:M10"}));
    ASSERT_NE(def.primaryIndex(), nullptr);
    EXPECT_EQ(def.primaryIndex()->name, "PrimaryIndex");
    EXPECT_EQ(def.primaryIndex()->fieldList(), "Album ID");
    ASSERT_NE(def.index("AlbumIndex"), nullptr);
    // AlbumIndex is unique, so reading through it gives each album once, in name order.
    EXPECT_TRUE(def.index("AlbumIndex")->unique);

    // The album without an album row adds nothing; each album once, in name order.
    EXPECT_EQ(CatalogueWorld::column(albums, "Album", "AlbumIndex"),
              (QStringList{"Alps", "Beach"}));
    qv::db::Cursor c(albums);
    ASSERT_TRUE(c.findKey({"AAAAAABB"}));
    EXPECT_EQ(c.value("Comments").toString(), "Sand and sea");
    // The values are taken from the album's catalogue row. Volume Description was never set, so it
    // stays null.
    EXPECT_EQ(c.value("Location").toString(), "D:\\ALBUMS\\");
    EXPECT_EQ(c.value("Volume Label").toString(), "DISK1");
    EXPECT_TRUE(c.value("Table Created").toBool());
    EXPECT_FALSE(c.value("Volume Description").isValid());
}

TEST_F(SubSetTest, PhotoResultKeepsEveryFieldOfTheImageRecord) {
    buildSubSet({}, {"AAAAAABB/2", "AAAAAAZZ/1"});
    const QString images = cat.work("QRYFOTO.DB");
    EXPECT_EQ(cat.form->CurrentImageTable, images);
    const qv::db::TableDef def = qv::db::tableDefinition(images);
    // The photo result keeps the catalogue image table's full field list, and it includes the
    // image whose album has no album row.
    EXPECT_EQ(def.fields, FindCatalogTable(FotoInfoTableName)->definition.fields);
    ASSERT_NE(def.primaryIndex(), nullptr);
    EXPECT_EQ(def.primaryIndex()->name, "Primary");
    EXPECT_EQ(def.primaryIndex()->fieldList(), "Album ID;Picture Number");
    ASSERT_NE(def.index("PositionIndex"), nullptr);
    EXPECT_EQ(def.index("PositionIndex")->fieldList(), "Album ID;Position;Picture Number");
    // PositionIndex is not unique, so two images in one album may share a position.
    EXPECT_FALSE(def.index("PositionIndex")->unique);
    EXPECT_EQ(CatalogueWorld::imageKeys(images), (QStringList{"AAAAAABB/2", "AAAAAAZZ/1"}));
    qv::db::Cursor c(images);
    ASSERT_TRUE(c.findKey({"AAAAAABB", 2}));
    EXPECT_EQ(c.value("Actual File Name").toString(), "D:\\PICS\\WAVES.TIF");
    EXPECT_EQ(c.value("Copyright Information").toString(), "Mine");
}

TEST_F(SubSetTest, TableIsEmptyReportsATableThatDoesNotOpen) {
    buildSubSet({}, {});
    // An empty sub-set image table counts as empty and shows no message.
    EXPECT_TRUE(TableIsEmpty(cat.work("QRYFOTO.DB")));
    EXPECT_TRUE(ui.messages().isEmpty());
    // A table that does not open is reported as not empty, with an error message and a beep.
    EXPECT_FALSE(TableIsEmpty(cat.work("NOSUCH.DB")));
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Table is not Valid.");
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Error);
    EXPECT_TRUE(ui.messages()[0].beep);
}
