// The selection-criteria window: its criteria tables, the checks of its fields, loading and
// clearing criteria, and the search that hands over to the sub-set window.
#include "support_catalogue.h"
#include "support_dialogs.h"

#include "core/catalogtables.h"
#include "core/imageformats.h"
#include "main/mainform.h"
#include "main/maintenancecalls.h"
#include "main/queryform.h"
#include "main/resultform.h"
#include "main/showform.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/settings.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

using qv::data::Dataset;
using qv::data::State;
using qv::test::CatalogueWorld;
using qv::test::clickButton;
using qv::test::DialogAnswers;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

struct CriteriaWindowTest : ::testing::Test {
    CatalogueWorld cat;
    qv::ui::ScriptedUi ui;

    void SetUp() override {
        // Written before cat.start(), so the value is in place for anything the start-up reads.
        qv::win::writeSetting("Main", "WindowState", "0");
        // Alps gets two images and Beach one; later tests rely on these: the search for Alps
        // position 2 finds only "sunrise", and typing "Beach" must fill in the id AAAAAABC.
        cat.addAlbum("AAAAAABB", "Alps");
        cat.addAlbum("AAAAAABC", "Beach");
        cat.addImage("AAAAAABB", 1, 1, {{"Caption", "peak"}});
        cat.addImage("AAAAAABB", 2, 2, {{"Caption", "sunrise"}});
        cat.addImage("AAAAAABC", 1, 1, {{"Caption", "sand"}});
        // The check tests depend on exactly these entries: "Sea" and "Snow" pass, anything else,
        // including "snow" in lower case, is refused.
        for (const char* c : {"Sea", "Snow"})
            cat.addListEntry(cat.table("LKCATS.DB"), "Category", c);
        cat.addListEntry(cat.table("LKCOPY.DB"), "Copyright Information", "Mine");
        cat.start();
        // Tests below click and type into real widgets, so start-up must succeed and the main
        // window must be on screen before any of them runs.
        ASSERT_TRUE(cat.form->StartupSucceeded());
        cat.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cat.form.get()));
        // These last-shown texts outlive a test; clearing them stops a value left by an earlier
        // test from matching a new entry and so skipping its list check.
        LastAlbumText.clear();
        LastCategoryText.clear();
        LastImageTypeText.clear();
        LastCopyrightText.clear();
    }

    // Opens the window the way a user does, through the main window's command, and returns null
    // when the working window is not a criteria window, which every caller asserts against.
    TQueryForm* open() {
        cat.form->SelectImages1Click();
        settle();
        return qobject_cast<TQueryForm*>(cat.form->workingWindow());
    }
    static void settle() {
        // Several rounds let events that post further events run to the end.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        // Windows closed with deleteLater are only destroyed by this call, so workingWindow()
        // checks made after settle() see them gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Types the text key by key into whichever widget has the focus.
    static void typeText(const QString& text) {
        // Each key goes to the focus widget of that moment, so the text must be ASCII and the
        // focus must not move while typing.
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    static void press(Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        // Settling after each key lets the grid add or drop rows before the caller checks the row
        // count.
        settle();
    }
    // The editor open on the grid's current cell, or null.
    static QWidget* openEditor(qv::data::DataGrid* grid) {
        QWidget* editor = grid->indexWidget(grid->currentIndex());
        // A hidden editor still set on the cell counts as closed.
        return editor && editor->isVisible() ? editor : nullptr;
    }
    static bool holdsFocus(const QWidget* widget) {
        const QWidget* focus = QApplication::focusWidget();
        // An editor may pass the focus to a child widget, so a focus anywhere inside the widget
        // counts.
        return focus && (focus == widget || widget->isAncestorOf(focus));
    }
    // Texts of all recorded messages in order; comparing the whole list also fails on an extra
    // message.
    QStringList boxes() const {
        QStringList out;
        for (const auto& m : ui.messages())
            out << m.text;
        return out;
    }
    // Stores a value as a control does: the field's text is shown first, then changed.
    static bool type(Dataset& table, const QString& field, const QVariant& value) {
        // Showing the field first records its text as the last shown value; setValue then checks
        // the new value only when it differs, so for a new row any non-blank value is checked.
        // Returns false when the check refuses the value.
        table.displayText(field);
        return table.setValue(field, value);
    }
};

} // namespace

// Opening copies the query tables into the work directory, builds the image-type list, hides the
// main panel and swaps the menu bar to the criteria window's three menus without raising a
// message.
TEST_F(CriteriaWindowTest, OpensOnFreshCopiesAndBuildsTheImageTypeList) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->CriteriaWindowReady());
    EXPECT_EQ(w->windowTitle(), "Select Images");
    EXPECT_FALSE(cat.form->panelShown());
    for (const QString& name : {"QALBUM.DB", "QPOSITN.DB", "QFOTOINF.DB", "QCATEGOR.DB",
                                "QIMGTYPE.DB", "QCOPY.DB", "LKIMGTYP.DB"})
        EXPECT_TRUE(qv::db::tableExists(cat.work(name))) << name.toStdString();
    QStringList extensions;
    ListImageExtensions(extensions);
    // The column is compared in order, so the list must hold the known extensions in the order
    // ListImageExtensions gives them.
    EXPECT_EQ(CatalogueWorld::column(cat.work("LKIMGTYP.DB"), "Image Type"), extensions);
    EXPECT_TRUE(extensions.contains("JPG"));
    QStringList titles;
    for (QMenu* m : cat.form->menuBarMenus())
        titles << m->title();
    EXPECT_EQ(titles, (QStringList{"&File", "&Search", "&Help"}));
    EXPECT_TRUE(ui.messages().isEmpty());
}

// Closing keeps the work copies: a category posted before Close is still in QCATEGOR.DB when the
// window opens again.
TEST_F(CriteriaWindowTest, CriteriaOfThePreviousSearchReappear) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    w->QCatTable.append();
    ASSERT_TRUE(type(w->QCatTable, "Category", "Snow"));
    ASSERT_TRUE(w->QCatTable.post());
    w->Close1Click();
    settle();
    EXPECT_TRUE(cat.form->panelShown());
    // The image-type list is rebuilt even so.
    qv::db::emptyTable(cat.work("LKIMGTYP.DB"));
    w = open();
    ASSERT_NE(w, nullptr);
    // The posted "Snow" is the only row, so reopening neither clears the table nor adds to it.
    EXPECT_EQ(CatalogueWorld::column(cat.work("QCATEGOR.DB"), "Category"), QStringList{"Snow"});
    EXPECT_FALSE(w->LkImgTypTable.isEmpty());
}

// The template is deleted from the catalogue, not from the work directory, so copying it on open
// fails.
TEST_F(CriteriaWindowTest, AMissingTemplateClosesTheWindowWithItsMessage) {
    qv::db::deleteTable(cat.table("QCOPY.DB"));
    cat.form->SelectImages1Click();
    settle();
    // A second round gives the window's close after the error time to finish before
    // workingWindow() is checked.
    settle();
    EXPECT_EQ(boxes(), QStringList{"Cannot copy the Copyright Query table."});
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Error);
    EXPECT_TRUE(ui.messages()[0].beep);
    EXPECT_EQ(cat.form->workingWindow(), nullptr);
}

// Typing an album name looks up its id; a refused name leaves both the name and the id the row had
// before.
TEST_F(CriteriaWindowTest, AlbumNamesFillTheAlbumIdOrAreRefused) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    Dataset& albums = w->QAlbumTable;
    albums.append();
    ASSERT_TRUE(type(albums, "Album", "Beach"));
    EXPECT_EQ(albums.text("Album ID"), "AAAAAABC");
    ASSERT_TRUE(albums.post());

    // Every case edits the same posted row, so each expected state follows from the previous case:
    // Beach stays until "Alps" is accepted.
    struct Case {
        QString typed;
        bool accepted;
        QString album, albumId;
    } cases[] = {
        {"Nowhere", false, "Beach", "AAAAAABC"},
        // A blank name is refused too, and the row keeps its album id.
        {"", false, "Beach", "AAAAAABC"},
        {"Alps", true, "Alps", "AAAAAABB"},
    };
    for (const Case& c : cases) {
        // Cleared per case so boxes() holds only this case's message.
        ui.clear();
        albums.edit();
        EXPECT_EQ(type(albums, "Album", c.typed), c.accepted) << c.typed.toStdString();
        EXPECT_EQ(albums.text("Album"), c.album);
        EXPECT_EQ(albums.text("Album ID"), c.albumId);
        // Only a refused name shows "Invalid Album.", as an information box with a beep.
        EXPECT_EQ(boxes(), c.accepted ? QStringList{} : QStringList{"Invalid Album."});
        if (!c.accepted) {
            EXPECT_EQ(ui.messages()[0].kind, MsgKind::Information);
            EXPECT_TRUE(ui.messages()[0].beep);
        }
        ASSERT_TRUE(albums.post());
    }
    // The text the cell shows is taken back without a look-up, even when it is not an album's.
    qv::db::Cursor(cat.table("LKALBUM.DB")).findKey({"AAAAAABB"});
    // The value about to be stored now equals the last shown text, so setValue accepts "Gone" with
    // no check and no message; cancel then drops the edit so the row keeps Alps.
    LastAlbumText = "Gone";
    albums.edit();
    ui.clear();
    EXPECT_TRUE(albums.setValue("Album", "Gone"));
    EXPECT_TRUE(ui.messages().isEmpty());
    albums.cancel();
}

TEST_F(CriteriaWindowTest, ListFieldsAreCheckedAgainstTheirLists) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    struct Case {
        Dataset* table;
        QString field, value;
        QString message; // empty: accepted
    } cases[] = {
        {&w->QCatTable, "Category", "", "Blank Category."},
        {&w->QCatTable, "Category", "Desert", "Invalid Category."},
        {&w->QCatTable, "Category", "snow", "Invalid Category."},
        {&w->QCatTable, "Category", "Sea", ""},
        {&w->QImgTypeTable, "Image Type", "", "Blank Image Type."},
        {&w->QImgTypeTable, "Image Type", "XYZ", "Invalid Image Type."},
        {&w->QImgTypeTable, "Image Type", "TIF", ""},
        {&w->QCopyTable, "Copyright Information", "", "Blank Copyright Information."},
        {&w->QCopyTable, "Copyright Information", "Yours", "Invalid Copyright Information."},
        {&w->QCopyTable, "Copyright Information", "Mine", ""},
    };
    for (const Case& c : cases) {
        ui.clear();
        c.table->append();
        // A value is checked only when it differs from what the field showed last.
        c.table->displayText(c.field);
        (c.field == "Category"     ? LastCategoryText
         : c.field == "Image Type" ? LastImageTypeText
                                   : LastCopyrightText) = "none shown";
        // setValue succeeds exactly when no message is expected.
        EXPECT_EQ(c.table->setValue(c.field, c.value), c.message.isEmpty())
            << c.value.toStdString();
        EXPECT_EQ(boxes(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // Cancelling drops the appended row, so the next case starts from the same empty table.
        c.table->cancel();
    }
}

// A row equal to one already posted passes the field check but is refused when posted; it stays in
// insert state with the text "Sea".
TEST_F(CriteriaWindowTest, ADuplicateRowStaysInEditWithAWarning) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    w->QCatTable.append();
    ASSERT_TRUE(type(w->QCatTable, "Category", "Sea"));
    ASSERT_TRUE(w->QCatTable.post());
    w->QCatTable.append();
    // Cleared so "Sea" differs from the last shown text and goes through the list check, which it
    // passes.
    LastCategoryText.clear();
    ASSERT_TRUE(type(w->QCatTable, "Category", "Sea"));
    EXPECT_FALSE(w->QCatTable.post());
    EXPECT_EQ(boxes(), QStringList{"Duplicate Entry.  Use Ctrl+Del to clear the entry or make "
                                   "it unique."});
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Warning);
    EXPECT_EQ(w->QCatTable.state(), State::Insert);
    // Delete from the pop-up only drops the row being inserted.
    w->MenuItem2Click();
    EXPECT_EQ(w->QCatTable.recordCount(), 1);
    // The second delete leaves the table empty, and a third call on the empty table changes
    // nothing and raises no message.
    w->MenuItem2Click();
    EXPECT_TRUE(w->QCatTable.isEmpty());
    w->MenuItem2Click();
    EXPECT_TRUE(w->QCatTable.isEmpty());
}

TEST_F(CriteriaWindowTest, LabelsBesideTheThreeWayGroupsSelectTheirItems) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    w->QFotoTable.append();
    // Image Reference starts at N so the first three cases can show it unchanged.
    ASSERT_TRUE(w->QFotoTable.setValue("Image Reference", "N"));
    struct Case {
        void (TQueryForm::*click)();
        QString reference, restricted;
    } cases[] = {
        {&TQueryForm::Label16Click, "N", "Y"}, {&TQueryForm::Label17Click, "N", "N"},
        {&TQueryForm::Label18Click, "N", "E"}, {&TQueryForm::Label5Click, "Y", "E"},
        {&TQueryForm::Label7Click, "E", "E"},  {&TQueryForm::Label6Click, "N", "E"},
    };
    for (const Case& c : cases) {
        (w->*c.click)();
        EXPECT_EQ(w->QFotoTable.text("Image Reference"), c.reference);
        EXPECT_EQ(w->QFotoTable.text("Copyright Restricted"), c.restricted);
    }
}

// New Search empties all six work tables and the open datasets; the album, image-information and
// category rows are left unposted when it runs.
TEST_F(CriteriaWindowTest, NewSearchEmptiesEveryCriteriaTable) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    w->QAlbumTable.append();
    ASSERT_TRUE(type(w->QAlbumTable, "Album", "Alps"));
    w->QFotoTable.append();
    ASSERT_TRUE(w->QFotoTable.setValue("Caption", "sun"));
    w->QCatTable.append();
    ASSERT_TRUE(type(w->QCatTable, "Category", "Sea"));
    // QPOSITN.DB is filled through its own cursor and closed, so only a clear that reaches the
    // file itself passes the check below.
    qv::db::Cursor positions(cat.work("QPOSITN.DB"));
    positions.append();
    positions.setValue("Album ID", "AAAAAABB");
    positions.setValue("Position", 1);
    positions.post();
    positions.close();
    w->ClearSearch1Click();
    for (const QString& name :
         {"QALBUM.DB", "QPOSITN.DB", "QFOTOINF.DB", "QCATEGOR.DB", "QIMGTYPE.DB", "QCOPY.DB"})
        EXPECT_TRUE(qv::db::Cursor(cat.work(name)).isEmpty()) << name.toStdString();
    EXPECT_TRUE(w->QFotoTable.isEmpty());
    // The caption edit shows the emptied image-information row.
    EXPECT_EQ(w->CaptionEdit->text(), "");
}

TEST_F(CriteriaWindowTest, LoadingSavedCriteriaReplacesTheCurrentOnes) {
    cat.world.append(cat.table("CALBUM.DB"), {{"Catalogue Number", 7},
                                              {"Album", "Beach"},
                                              {"Positions", "1-3"},
                                              {"Album ID", "AAAAAABC"}});
    cat.world.append(cat.table("CALBUM.DB"),
                     {{"Catalogue Number", 8}, {"Album", "Alps"}, {"Album ID", "AAAAAABB"}});
    cat.world.append(cat.table("CCATEGOR.DB"), {{"Catalogue Number", 7}, {"Category", "Sea"}});
    cat.world.append(cat.table("CCOPY.DB"),
                     {{"Catalogue Number", 7}, {"Copyright Information", "Mine"}});
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    // The main window wires the library's picker; this test answers in its place.
    EXPECT_TRUE(w->LoadSearchCriteria1->isEnabled());
    w->QFotoTable.append();
    ASSERT_TRUE(w->QFotoTable.setValue("Caption", "old"));
    ASSERT_TRUE(w->QFotoTable.post());

    int chooserCalls = 0;
    // The hook stands in for the picker: it always names set 7 but reports a cancel on its first
    // call.
    w->GetCatalNum = [&](int& n) {
        ++chooserCalls;
        n = 7;
        return chooserCalls > 1; // the first time the user cancels
    };
    w->LoadSearchCriteria1Click();
    // After the cancel nothing is replaced: the unsaved caption is still shown.
    EXPECT_EQ(w->QFotoTable.text("Caption"), "old");
    w->LoadSearchCriteria1Click();
    // A single row proves set 8's album was not loaded.
    EXPECT_EQ(CatalogueWorld::column(cat.work("QALBUM.DB"), "Positions"), QStringList{"1-3"});
    EXPECT_EQ(w->QAlbumTable.text("Album ID"), "AAAAAABC");
    EXPECT_EQ(CatalogueWorld::column(cat.work("QCATEGOR.DB"), "Category"), QStringList{"Sea"});
    EXPECT_EQ(CatalogueWorld::column(cat.work("QCOPY.DB"), "Copyright Information"),
              QStringList{"Mine"});
    // The saved set has no image-information row: none is left.
    EXPECT_TRUE(w->QFotoTable.isEmpty());
    EXPECT_TRUE(ui.messages().isEmpty());
}

// Alps position 2 holds only "sunrise", so the search finds one image, sets the main window's
// current tables to the result copies in the work directory and opens the sub-set window.
TEST_F(CriteriaWindowTest, ASuccessfulSearchHandsOverToTheSubSet) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    w->QAlbumTable.append();
    ASSERT_TRUE(type(w->QAlbumTable, "Album", "Alps"));
    // Positions is set without a post, so the result shows that Search posts it first.
    ASSERT_TRUE(w->QAlbumTable.setValue("Positions", "2"));
    // The search posts the row still being edited.
    w->Search1Click();
    settle();
    auto* subSet = qobject_cast<TResultForm*>(cat.form->workingWindow());
    ASSERT_NE(subSet, nullptr);
    EXPECT_EQ(cat.form->CurrentAlbumTable, cat.work("QRYALBUM.DB"));
    EXPECT_EQ(cat.form->CurrentImageTable, cat.work("QRYFOTO.DB"));
    EXPECT_EQ(subSet->Table2.text("Caption"), "sunrise");
    EXPECT_FALSE(cat.form->panelShown());
    EXPECT_TRUE(ui.messages().isEmpty());
}

// No caption matches, so the run ends with a message, leaves the criteria window working, clears
// the status line and enables the search command again.
TEST_F(CriteriaWindowTest, AFailedSearchLeavesTheWindowOpenWithAnEmptyStatusLine) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    w->QFotoTable.append();
    ASSERT_TRUE(w->QFotoTable.setValue("Caption", "nothing like it"));
    w->Search1Click();
    settle();
    EXPECT_EQ(cat.form->workingWindow(), w);
    EXPECT_EQ(boxes(), QStringList{"No images fit the selection criteria."});
    EXPECT_EQ(cat.form->StatusText(), "");
    EXPECT_TRUE(w->Search1->isEnabled());
}

// The status line of the criteria window reads "Selecting Images" whichever window opened it:
// a window that closes to hand over leaves the text of the window that follows it alone.
TEST_F(CriteriaWindowTest, TheStatusLineReadsSelectingImagesWhicheverWindowOpensIt) {
    // Each road reaches the criteria window from a different place; the edit-mode road first
    // checks that its own status text was shown.
    const struct {
        const char* name;
        std::function<void()> open;
    } roads[] = {
        {"the main window", [&] { cat.form->SelectImages1Click(); }},
        {"the browser",
         [&] {
             cat.form->AlbumsImagesClick();
             qobject_cast<TShowForm*>(cat.form->workingWindow())->SelectImages1Click();
         }},
        {"the browser in edit mode",
         [&] {
             cat.form->AlbumsImagesClick();
             auto* browser = qobject_cast<TShowForm*>(cat.form->workingWindow());
             browser->Edit3Click();
             // An ASSERT inside the lambda returns from the lambda only; the loop goes on to the
             // checks below.
             ASSERT_EQ(cat.form->StatusText(), "Editing Information");
             browser->SelectImages1Click();
         }},
    };
    for (const auto& road : roads) {
        // Labels any failure with the road that led to it.
        SCOPED_TRACE(road.name);
        road.open();
        settle();
        auto* w = qobject_cast<TQueryForm*>(cat.form->workingWindow());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(cat.form->StatusText(), "Selecting Images");
        w->Close1Click();
        settle();
        // Closing leaves the status line empty on every road, edit mode included.
        EXPECT_EQ(cat.form->StatusText(), "");
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << boxes().join("|").toStdString();
}

TEST_F(CriteriaWindowTest, CommandsAndClosingWaitWhileARunIsInProgress) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    int questions = 0;
    // The pointer becomes null if the window is deleted, so the final check can tell deletion from
    // a window that is merely no longer working.
    QPointer<TQueryForm> watched(w);
    // Called when the run asks its question; while it waits, the run is in progress, the search
    // command is disabled and a second search, a clear and a close request are all turned away
    // with the tables still open.
    ui.answerWith([&](const qv::ui::MessageRequest&) {
        ++questions;
        // While the run waits for the answer, a second search and a close come in.
        EXPECT_TRUE(watched->Running());
        EXPECT_FALSE(watched->Search1->isEnabled());
        watched->Search1Click();
        watched->ClearSearch1Click();
        EXPECT_FALSE(qv::ui::closeWindow(watched));
        EXPECT_TRUE(watched->QAlbumTable.isOpen());
        // Answering No lets the run finish without going on.
        return MsgResult::No;
    });
    w->QFotoTable.append();
    ASSERT_TRUE(w->QFotoTable.setValue("Image Reference", "E"));
    w->Search1Click();
    settle();
    // One question shows that the second search started during the run never ran.
    EXPECT_EQ(questions, 1);
    // The close asked for during the run happens once it has ended.
    EXPECT_TRUE(watched.isNull() || cat.form->workingWindow() != watched);
}

// The Additional page as it stands on the screen: each "Yes", "No" and "Either" stands inside
// its group, just right of its button and level with it; every criteria grid shows its column
// titles whole; and the image-information rows start right under their group's title.
TEST_F(CriteriaWindowTest, TheAdditionalPageShowsItsCaptionsWholeAndInPlace) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    // Index 1 is the Additional page; it must be current for its labels to be visible and laid
    // out.
    w->TabbedNotebook1->setCurrentIndex(1);
    settle();
    const struct {
        qv::data::DbRadioGroup* group;
        QLabel* labels[3];
    } groups[] = {{w->RadioGroup1, {w->Label5, w->Label6, w->Label7}},
                  {w->RadioGroup2, {w->Label16, w->Label17, w->Label18}}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g.group->title().toStdString());
        // findChildren lists buttons in creation order, which the test pairs one by one with the
        // labels Yes, No and Either.
        const QList<QRadioButton*> buttons = g.group->findChildren<QRadioButton*>();
        ASSERT_EQ(buttons.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QLabel* label = g.labels[i];
            SCOPED_TRACE(label->text().toStdString());
            ASSERT_TRUE(label->isVisible());
            ASSERT_EQ(label->parentWidget(), g.group);
            const QRect button = buttons[i]->geometry();
            const QRect caption = label->geometry();
            EXPECT_TRUE(g.group->contentsRect().contains(caption));
            // A pixel of difference between centres is allowed for rounding.
            EXPECT_LE(std::abs(button.center().y() - caption.center().y()), 1);
            EXPECT_GT(caption.left(), button.right());
            // The caption must start after the button's right edge and within three average
            // character widths of it, so it reads as the button's caption.
            EXPECT_LE(caption.left() - button.right(), 3 * label->fontMetrics().averageCharWidth());
        }
    }
    for (qv::data::DataGrid* grid : {w->wwDBGrid1, w->wwDBGrid2, w->wwDBGrid3, w->wwDBGrid4}) {
        const QHeaderView* header = grid->horizontalHeader();
        for (int i = 0; i < header->count(); ++i)
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i))
                << grid->model()->headerData(i, Qt::Horizontal).toString().toStdString();
    }
    QLabel* from = nullptr;
    for (auto* group : w->findChildren<QGroupBox*>())
        if (group->title() == "&Other Image Information...")
            for (auto* label : group->findChildren<QLabel*>())
                if (label->text() == "From..")
                    from = label;
    ASSERT_NE(from, nullptr);
    // The gap between the group's content top and the "From.." label is at most one label height.
    EXPECT_LE(from->y() - from->parentWidget()->contentsRect().top(), from->height())
        << "no band between the title and the rows";
}

// ---------------------------------------------------------------------------------------------
// Saved criteria and the active drive through the maintenance library

namespace {

// Criteria in four of the tables, the image-information row left in insert state as a user
// leaves it while typing.
void enterCriteria(TQueryForm* w) {
    // An ASSERT in this void helper returns from the helper only, so the calling test carries on.
    w->QAlbumTable.append();
    ASSERT_TRUE(CriteriaWindowTest::type(w->QAlbumTable, "Album", "Beach"));
    ASSERT_TRUE(w->QAlbumTable.setValue("Positions", "2-4"));
    ASSERT_TRUE(w->QAlbumTable.post());
    w->QCatTable.append();
    ASSERT_TRUE(CriteriaWindowTest::type(w->QCatTable, "Category", "Sea"));
    ASSERT_TRUE(w->QCatTable.post());
    w->QCopyTable.append();
    ASSERT_TRUE(CriteriaWindowTest::type(w->QCopyTable, "Copyright Information", "Mine"));
    ASSERT_TRUE(w->QCopyTable.post());
    w->QFotoTable.append();
    // Left unposted so callers show that their command posts it before using the tables.
    ASSERT_TRUE(w->QFotoTable.setValue("Caption", "sand"));
}

} // namespace

TEST_F(CriteriaWindowTest, OpenSaveAndResetAreEnabledAndRunTheLibrarysDialogs) {
    cat.world.append(cat.table("CALBUM.DB"),
                     {{"Catalogue Number", 7}, {"Album", "Alps"}, {"Album ID", "AAAAAABB"}});
    QStringList calls;
    QStringList captionsAtSave;
    // Each setter returns the caller it replaces, so the tests can put it back afterwards.
    CatalogueNumberCaller previousPick = setCatalogueNumberCaller([&](int& number) {
        calls << "pick";
        number = 7;
        return true;
    });
    SaveCatalogueCaller previousSave = setSaveCatalogueCaller([&](const QString& workDir) {
        calls << "save " + workDir;
        // The library reads the criteria tables themselves: what was typed is stored first.
        captionsAtSave = CatalogueWorld::column(workDir + "QFOTOINF.DB", "Caption");
        return true;
    });
    ResetDriveCaller previousReset = setResetDriveCaller([&] {
        calls << "reset";
        return true;
    });

    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    for (QAction* a : {w->LoadSearchCriteria1, w->SaveSearchCriteria1, w->ResetActiveDrive1})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    enterCriteria(w);
    w->SaveSearchCriteria1->trigger();
    w->ResetActiveDrive1->trigger();
    w->LoadSearchCriteria1->trigger();

    // Restored so tests that run later get the previous callers.
    setCatalogueNumberCaller(std::move(previousPick));
    setSaveCatalogueCaller(std::move(previousSave));
    setResetDriveCaller(std::move(previousReset));

    // The save is handed the work directory; triggering the actions runs the callers in the order
    // triggered.
    EXPECT_EQ(calls, (QStringList{"save C:\\QVTEMP\\", "reset", "pick"}));
    EXPECT_EQ(captionsAtSave, QStringList{"sand"});
    // The pick replaced the criteria by saved set 7.
    EXPECT_EQ(CatalogueWorld::column(cat.work("QALBUM.DB"), "Album"), QStringList{"Alps"});
    EXPECT_EQ(w->QAlbumTable.text("Album"), "Alps");
    // The load replaced the criteria: set 7 has no category, so the category row entered earlier
    // is gone.
    EXPECT_TRUE(CatalogueWorld::column(cat.work("QCATEGOR.DB"), "Category").isEmpty());
    EXPECT_EQ(cat.form->workingWindow(), w);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
}

// Runs the library's real dialogs, answered by title: the criteria are saved under the name
// "Seaside", cleared, then loaded back by picking that set.
TEST_F(CriteriaWindowTest, SavedCriteriaComeBackThroughTheLibrarysSaveDialogAndPicker) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    enterCriteria(w);
    {
        // The answers last only for this block, so they apply only to the save command.
        DialogAnswers answers({
            {"Save Selection Criteria", [](QDialog* d) { clickButton(d, "&Save"); }},
            {"New Selection Criteria",
             [](QDialog* d) {
                 d->findChild<QLineEdit*>()->setText("Seaside");
                 clickButton(d, "&OK");
             }},
        });
        w->SaveSearchCriteria1Click();
        // The save dialog is followed by the naming dialog, and only those two appear.
        EXPECT_EQ(answers.seen, (QStringList{"Save Selection Criteria", "New Selection Criteria"}));
    }
    EXPECT_EQ(CatalogueWorld::column(cat.table("CATALOG.DB"), "Catalogue Name"),
              QStringList{"Seaside"});
    // The unposted caption was posted and saved with the rest.
    EXPECT_EQ(CatalogueWorld::column(cat.table("CFOTOINF.DB"), "Caption"), QStringList{"sand"});

    w->ClearSearch1Click();
    ASSERT_TRUE(CatalogueWorld::column(cat.work("QALBUM.DB"), "Album").isEmpty());
    ASSERT_TRUE(w->QFotoTable.isEmpty());
    {
        DialogAnswers answers(
            {{"Load Catalogued Selection Criteria", [](QDialog* d) { clickButton(d, "&Load"); }}});
        w->LoadSearchCriteria1Click();
        EXPECT_EQ(answers.seen, QStringList{"Load Catalogued Selection Criteria"});
    }
    // Every table comes back as it was saved, album id and positions included.
    EXPECT_EQ(CatalogueWorld::column(cat.work("QALBUM.DB"), "Album"), QStringList{"Beach"});
    EXPECT_EQ(CatalogueWorld::column(cat.work("QALBUM.DB"), "Album ID"), QStringList{"AAAAAABC"});
    EXPECT_EQ(CatalogueWorld::column(cat.work("QALBUM.DB"), "Positions"), QStringList{"2-4"});
    EXPECT_EQ(CatalogueWorld::column(cat.work("QCATEGOR.DB"), "Category"), QStringList{"Sea"});
    EXPECT_EQ(CatalogueWorld::column(cat.work("QCOPY.DB"), "Copyright Information"),
              QStringList{"Mine"});
    EXPECT_EQ(CatalogueWorld::column(cat.work("QFOTOINF.DB"), "Caption"), QStringList{"sand"});
    // The window shows what was loaded.
    EXPECT_EQ(w->QAlbumTable.text("Album"), "Beach");
    EXPECT_EQ(w->QFotoTable.text("Caption"), "sand");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
}

TEST_F(CriteriaWindowTest, CancellingThePickerKeepsTheCurrentCriteria) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    enterCriteria(w);
    // Posted here so the caption check below reads the file and not a pending row.
    ASSERT_TRUE(w->QFotoTable.post());
    {
        // A DialogAnswers given no answers cancels every dialog.
        DialogAnswers answers; // every dialog is cancelled
        w->LoadSearchCriteria1Click();
        EXPECT_EQ(answers.seen, QStringList{"Load Catalogued Selection Criteria"});
    }
    // After the cancelled pick, the file still holds the criteria entered before.
    EXPECT_EQ(CatalogueWorld::column(cat.work("QALBUM.DB"), "Album"), QStringList{"Beach"});
    EXPECT_EQ(CatalogueWorld::column(cat.work("QFOTOINF.DB"), "Caption"), QStringList{"sand"});
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
}

// ---------------------------------------------------------------------------------------------
// Rows that a criteria table refuses

TEST_F(CriteriaWindowTest, ImageNumbersTakeOnlyNumbersRangesAndCommas) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    Dataset& albums = w->QAlbumTable;
    struct Case {
        QString text;
        bool taken;
    } cases[] = {
        {"", true},
        {"1,5,11-15", true},
        {"1,5,", true},
        {"9-7", true},
        // Let through, though the run cannot convert them.
        {"-5", true},
        {"1-2-3", true},
        {"1, 5", false},
        {"a", false},
        {"1;5", false},
        {"5-", false},
        {"1,,2", false},
        {" 2", false},
    };
    for (const Case& c : cases) {
        ui.clear();
        // Each case starts from empty tables so the stored Positions column holds only this case's
        // row.
        ASSERT_TRUE(w->ClearCriteria());
        albums.append();
        ASSERT_TRUE(type(albums, "Album", "Alps"));
        ASSERT_TRUE(albums.setValue("Positions", c.text));
        EXPECT_EQ(albums.post(), c.taken) << c.text.toStdString();
        if (c.taken) {
            EXPECT_TRUE(ui.messages().isEmpty()) << c.text.toStdString();
            EXPECT_EQ(CatalogueWorld::column(cat.work("QALBUM.DB"), "Positions"),
                      QStringList{c.text});
        } else {
            ASSERT_EQ(ui.messages().size(), 1) << c.text.toStdString();
            EXPECT_EQ(ui.messages()[0].kind, MsgKind::Error);
            // The row stays in insert state for the user to mend or drop.
            EXPECT_EQ(albums.state(), State::Insert);
            // Nothing of the refused row reaches the file.
            EXPECT_TRUE(CatalogueWorld::column(cat.work("QALBUM.DB"), "Album").isEmpty());
            albums.cancel();
        }
    }
}

// With a duplicate category row pending, each command tries to post it, shows one warning and goes
// no further: no search result is made, no save is called and the stored tables keep their rows.
TEST_F(CriteriaWindowTest, ARefusedRowStopsTheCommandThatPostsIt) {
    int picks = 0, saves = 0;
    CatalogueNumberCaller previousPick = setCatalogueNumberCaller([&](int& number) {
        ++picks;
        number = 7;
        return true;
    });
    SaveCatalogueCaller previousSave = setSaveCatalogueCaller([&](const QString&) {
        ++saves;
        return true;
    });
    // Set 7 holds "Snow", so a load that went through would replace "Sea" and fail the category
    // check.
    cat.world.append(cat.table("CCATEGOR.DB"), {{"Catalogue Number", 7}, {"Category", "Snow"}});
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    w->QAlbumTable.append();
    ASSERT_TRUE(type(w->QAlbumTable, "Album", "Alps"));
    ASSERT_TRUE(w->QAlbumTable.post());
    w->QCatTable.append();
    ASSERT_TRUE(type(w->QCatTable, "Category", "Sea"));
    ASSERT_TRUE(w->QCatTable.post());

    const QString duplicate =
        QStringLiteral("Duplicate Entry.  Use Ctrl+Del to clear the entry or make it unique.");
    struct Case {
        const char* command;
        void (TQueryForm::*click)();
    } cases[] = {
        {"Do Search", &TQueryForm::Search1Click},
        {"New Search", &TQueryForm::ClearSearch1Click},
        {"Save Search Criteria", &TQueryForm::SaveSearchCriteria1Click},
        {"Open Search Criteria", &TQueryForm::LoadSearchCriteria1Click},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A second "Sea" row waits to be posted.
        w->QCatTable.append();
        // Cleared so the duplicate passes the field check and is refused only when posted.
        LastCategoryText.clear();
        ASSERT_TRUE(type(w->QCatTable, "Category", "Sea"));
        ui.clear();
        (w->*c.click)();
        settle();
        // One warning; the command goes no further.
        EXPECT_EQ(boxes(), QStringList{duplicate});
        EXPECT_EQ(cat.form->workingWindow(), w);
        EXPECT_EQ(w->QCatTable.state(), State::Insert);
        EXPECT_EQ(CatalogueWorld::column(cat.work("QCATEGOR.DB"), "Category"), QStringList{"Sea"});
        EXPECT_EQ(CatalogueWorld::column(cat.work("QALBUM.DB"), "Album"), QStringList{"Alps"});
        EXPECT_FALSE(qv::db::tableExists(cat.work("QRYFOTO.DB")));
        EXPECT_EQ(saves, 0);
        // Dropping the duplicate leaves only the posted rows for the next command.
        w->QCatTable.cancel();
    }
    setCatalogueNumberCaller(std::move(previousPick));
    setSaveCatalogueCaller(std::move(previousSave));
    // The picker is asked before the criteria are cleared, as when it is cancelled.
    EXPECT_EQ(picks, 1);
}

// Each criteria grid edits in place: whenever it has the focus, the current cell's editor is
// open. A click into the empty grid shows the editor at once on the row it starts (left
// unchanged, the row goes when the focus leaves), Down from the last row's editor starts another
// (Up drops it again, unchanged), Tab from the last column leaves the grid, and a click on a row
// opens its editor at once.
TEST_F(CriteriaWindowTest, TheCriteriaGridsEditInPlaceWithTheEditorAlwaysShown) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    // The keyboard and focus checks need the main window active, since the focus widget belongs to
    // the active window.
    cat.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(cat.form.get()));
    const struct {
        const char* name;
        qv::data::DataGrid* grid;
        QString table, field, typed, stored;
    } cases[] = {
        {"albums", w->wwDBGrid1, "QALBUM.DB", "Album", "Al", "Alps"},
        {"categories", w->wwDBGrid3, "QCATEGOR.DB", "Category", "Sn", "Snow"},
        {"image types", w->wwDBGrid4, "QIMGTYPE.DB", "Image Type", "TIF", "TIF"},
        {"copyright notices", w->wwDBGrid2, "QCOPY.DB", "Copyright Information", "Mi", "Mine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shows the tab page holding the grid, so the grid is visible for clicks.
        for (int page = 0; page < w->TabbedNotebook1->count(); ++page)
            if (w->TabbedNotebook1->widget(page)->isAncestorOf(c.grid))
                w->TabbedNotebook1->setCurrentIndex(page);
        // The first click relies on an empty grid, so each grid must start with no rows.
        ASSERT_EQ(c.grid->model()->rowCount(), 0);
        // A point near the grid's top left, inside the area the first row will take.
        const QPoint empty(20, 10);
        QTest::mouseClick(c.grid->viewport(), Qt::LeftButton, {}, empty);
        settle();
        QWidget* editor = openEditor(c.grid);
        ASSERT_NE(editor, nullptr) << "a click into the empty grid shows the editor";
        EXPECT_TRUE(holdsFocus(editor));
        w->DoItButton->setFocus();
        settle();
        // The row started by the click held no change, so it goes when the focus moves to the
        // button, and nothing is written.
        EXPECT_EQ(c.grid->model()->rowCount(), 0) << "an unchanged row goes with the focus";
        EXPECT_TRUE(qv::db::Cursor(cat.work(c.table)).isEmpty());

        QTest::mouseClick(c.grid->viewport(), Qt::LeftButton, {}, empty);
        settle();
        // A prefix of a list entry is completed to that entry: "Al" is stored as "Alps" and "Sn"
        // as "Snow", while "TIF" is stored as typed.
        typeText(c.typed);
        press(Qt::Key_Return);
        ASSERT_EQ(c.grid->model()->rowCount(), 1);
        EXPECT_EQ(c.grid->model()->index(0, 0).data().toString(), c.stored);
        editor = openEditor(c.grid);
        ASSERT_NE(editor, nullptr) << "the editor stays after Return";
        EXPECT_TRUE(holdsFocus(editor));

        press(Qt::Key_Down);
        // Down from the last row starts a second row and moves the editor onto it.
        EXPECT_EQ(c.grid->model()->rowCount(), 2);
        EXPECT_EQ(c.grid->currentIndex().row(), 1);
        EXPECT_NE(openEditor(c.grid), nullptr);
        // The new row is not written; the file still holds only the first value.
        EXPECT_EQ(CatalogueWorld::column(cat.work(c.table), c.field), QStringList{c.stored});
        press(Qt::Key_Up);
        // Up from the unchanged new row drops it again.
        EXPECT_EQ(c.grid->model()->rowCount(), 1);
        EXPECT_EQ(c.grid->currentIndex().row(), 0);
        EXPECT_NE(openEditor(c.grid), nullptr);

        for (int column = 0; column < c.grid->model()->columnCount(); ++column)
            press(Qt::Key_Tab);
        EXPECT_FALSE(holdsFocus(c.grid));
        EXPECT_EQ(openEditor(c.grid), nullptr);

        // Tabbing through the album grid's columns scrolls it sideways, so the first cell is
        // brought back into view before it is clicked.
        c.grid->scrollTo(c.grid->model()->index(0, 0)); // the album grid scrolls across
        const QRect cell = c.grid->visualRect(c.grid->model()->index(0, 0));
        QTest::mouseClick(c.grid->viewport(), Qt::LeftButton, {}, cell.center());
        settle();
        editor = openEditor(c.grid);
        ASSERT_NE(editor, nullptr) << "a click shows the editor without typing";
        EXPECT_TRUE(holdsFocus(editor));
        // Opening the editor by a click changes nothing stored.
        EXPECT_EQ(CatalogueWorld::column(cat.work(c.table), c.field), QStringList{c.stored});
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << boxes().join("|").toStdString();
}
