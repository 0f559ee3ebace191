// Choosing images: tagging them in the browser and keeping the tags as an image set, a
// selection run from the criteria window into the sub-set window and its result kept as an
// image set, each set opened again through the picker; and an album printed to PDF files
// through the report dialogs and Qt's own print dialog.
#include "support_printing.h"
#include "support_roads.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/queryform.h"
#include "main/resultform.h"
#include "main/showform.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv::e2e;

namespace {

const QString WorkDir = QStringLiteral("C:\\QVTEMP\\");
constexpr auto Photographs = PrintCase::Images::Photographs;
constexpr auto Thumbnails = PrintCase::Images::Thumbnails;

// A column of the grid's rows as they are shown.
QStringList shownColumn(QAbstractItemView* view, const QString& title) {
    QAbstractItemModel* model = view->model();
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == title)
            column = c;
    QStringList shown;
    if (column < 0)
        return shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown << model->index(row, column).data().toString();
    return shown;
}

// Queues the answers of the save dialog of image sets: Save As, then the new set's name typed
// into the name prompt and OK.
void saveAsImageSet(const QString& name) {
    onModal(QStringLiteral("TSetForm"), QString(),
            [](QWidget* dialog) { click(dialog, QStringLiteral("Save As")); });
    onModal(QStringLiteral("TNameForm"), QString(), [name](QWidget* prompt) {
        typeInto(prompt->findChild<QLineEdit*>(), name);
        click(prompt, QStringLiteral("OK"));
    });
}

// The set of that name in IMGSETNM.DB and its members (album, image number) from IMGSETS.DB.
struct SavedSet {
    int number = 0;
    QSet<QPair<QString, int>> members;
};
SavedSet savedSet(const QString& name) {
    SavedSet set;
    for (const QVariantMap& row : rows(QStringLiteral(":QUORVELLA:") + ImgSetNmTableName))
        if (row.value(QStringLiteral("Image Set Name")).toString() == name)
            set.number = row.value(QStringLiteral("Image Set Number")).toInt();
    for (const QVariantMap& row : rows(QStringLiteral(":QUORVELLA:") + ImgSetsTableName))
        if (set.number != 0 && row.value(QStringLiteral("Image Set Number")).toInt() == set.number)
            set.members.insert({row.value(QStringLiteral("Album ID")).toString(),
                                row.value(QStringLiteral("Image Number")).toInt()});
    return set;
}

// Opens the image set of that name through the main window's Image Sets... and its picker;
// returns the sub-set window that shows it.
TResultForm* openImageSet(Program& program, const QString& name) {
    bool picked = false;
    onModal(QStringLiteral("TLoadSetform"), QString(), [&](QWidget* picker) {
        auto* names = picker->findChild<QAbstractItemView*>(QStringLiteral("wwDBGrid1"));
        const int row = names ? rowShowing(names, name) : -1;
        if (row < 0) {
            ADD_FAILURE() << "the picker does not list " << name.toStdString();
            static_cast<QDialog*>(picker)->reject();
            return;
        }
        clickRow(names, row);
        click(picker, QStringLiteral("Load"));
        picked = true;
    });
    QAction* imageSets = program.main()->ImageSets1;
    EXPECT_TRUE(imageSets->isEnabled());
    imageSets->trigger();
    EXPECT_TRUE(waitFor(&modalStepsDone, 5000));
    EXPECT_TRUE(picked);
    TResultForm* window = nullptr;
    waitFor([&] { return (window = findVisible<TResultForm>()) != nullptr; }, 5000);
    settle(50);
    return window;
}

// Types a caption for each image of the browser's current album, in edit mode, as the user
// does: F9, a thumbnail clicked, the caption typed; F9 again stores the last one.
void typeCaptions(TShowForm* browser, const QStringList& captions) {
    browser->window()->activateWindow();
    (void)QTest::qWaitForWindowActive(browser->window(), 2000);
    QTest::keyClick(browser->ThumbGrid, Qt::Key_F9);
    ASSERT_TRUE(browser->editMode());
    for (int i = 0; i < captions.size(); ++i) {
        clickRow(browser->ThumbGrid, i);
        typeInto(browser->Caption, captions[i]);
    }
    clickRow(browser->ThumbGrid, 0);
    QTest::keyClick(browser->ThumbGrid, Qt::Key_F9);
    EXPECT_FALSE(browser->editMode());
}

} // namespace

// Tags set with Ctrl+T (and taken off with Ctrl+U) land in TAGGED.DB; Save Tags to Set keeps
// them as a named set, Add To puts later tags into it beside its members, and the set opened
// again from the main window shows exactly its images.
TEST(Selection, TaggedImagesBecomeAnImageSetThatOpensAgain) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const QString id =
        albumOfPhotos(program, QStringLiteral("Tagged Walks"), QStringLiteral("C:\\PICS\\TAGS\\"),
                      {QStringLiteral("Autumn"), QStringLiteral("Kite"), QStringLiteral("Path"),
                       QStringLiteral("Grey")});
    const QList<QVariantMap> images = imagesOf(id);
    ASSERT_EQ(images.size(), 4) << program.boxes().toStdString();
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->albumId(), id);
    using Image = QPair<QString, int>;
    auto image = [&](int row) {
        return Image{id, images[row].value(QStringLiteral("Picture Number")).toInt()};
    };
    auto taggedNow = [] {
        QSet<Image> tagged;
        for (const QVariantMap& row : rows(WorkDir + TaggedTableName))
            tagged.insert({row.value(QStringLiteral("Album ID")).toString(),
                           row.value(QStringLiteral("Picture Number")).toInt()});
        return tagged;
    };
    // The thumbnail clicked and the key pressed; the box shows the image's tag.
    auto press = [&](int row, Qt::Key key, bool taggedAfter) {
        browser->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(browser->window(), 2000);
        clickRow(browser->ThumbGrid, row);
        QTest::keyClick(browser->ThumbGrid, key, Qt::ControlModifier);
        settle(20);
        EXPECT_EQ(browser->TaggedBox->isChecked(), taggedAfter) << "row " << row;
    };

    // The first and the third image tagged with the keyboard.
    press(0, Qt::Key_T, true);
    press(2, Qt::Key_T, true);
    clickRow(browser->ThumbGrid, 1);
    EXPECT_FALSE(browser->TaggedBox->isChecked());
    EXPECT_EQ(taggedNow(), (QSet<Image>{image(0), image(2)}));

    // Tagged Images > Save Tags to Set, Save As, a name.
    saveAsImageSet(QStringLiteral("Walk Picks"));
    trigger(browser, QStringLiteral("SaveTagstoSet1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 10000));
    settle(50);
    const SavedSet saved = savedSet(QStringLiteral("Walk Picks"));
    EXPECT_GT(saved.number, 0) << program.boxes().toStdString();
    EXPECT_EQ(saved.members, (QSet<Image>{image(0), image(2)}));

    // The first untagged, the second tagged, and the tags added to the set: it keeps the
    // first, holds the third once and gains the second.
    press(0, Qt::Key_U, false);
    press(1, Qt::Key_T, true);
    EXPECT_EQ(taggedNow(), (QSet<Image>{image(1), image(2)}));
    onModal(QStringLiteral("TSetForm"), QString(), [](QWidget* dialog) {
        auto* names = dialog->findChild<QAbstractItemView*>(QStringLiteral("wwDBGrid1"));
        const int row = names ? rowShowing(names, QStringLiteral("Walk Picks")) : -1;
        if (row < 0) {
            ADD_FAILURE() << "the save dialog does not list the set";
            static_cast<QDialog*>(dialog)->reject();
            return;
        }
        clickRow(names, row);
        click(dialog, QStringLiteral("Add To"));
    });
    trigger(browser, QStringLiteral("SaveTagstoSet1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 10000));
    settle(50);
    const SavedSet added = savedSet(QStringLiteral("Walk Picks"));
    EXPECT_EQ(added.number, saved.number);
    EXPECT_EQ(added.members, (QSet<Image>{image(0), image(1), image(2)}));
    int rowsOfSet = 0;
    for (const QVariantMap& row : rows(QStringLiteral(":QUORVELLA:") + ImgSetsTableName))
        rowsOfSet += row.value(QStringLiteral("Image Set Number")).toInt() == saved.number;
    EXPECT_EQ(rowsOfSet, 3) << "an image is never in a set twice";

    // Back at the main window: File > Select Images > Image Sets..., the set picked.
    trigger(browser, QStringLiteral("Close1"));
    waitFor([&] { return findVisible<TShowForm>() == nullptr; }, 5000);
    TResultForm* subSet = openImageSet(program, QStringLiteral("Walk Picks"));
    ASSERT_NE(subSet, nullptr) << program.boxes().toStdString();
    EXPECT_EQ(shownColumn(subSet->AlbumGrid, QStringLiteral("Album")),
              QStringList{QStringLiteral("Tagged Walks")});
    EXPECT_EQ(subSet->ThumbGrid->model()->rowCount(), 3);
    QSet<Image> shown;
    for (const QVariantMap& row : rows(program.main()->CurrentImageTable))
        shown.insert({row.value(QStringLiteral("Album ID")).toString(),
                      row.value(QStringLiteral("Picture Number")).toInt()});
    EXPECT_EQ(shown, (QSet<Image>{image(0), image(1), image(2)}));
    EXPECT_EQ(program.ui().unscripted(), 0) << program.boxes().toStdString();
}

// A caption word typed into the criteria window finds the images whose captions hold it; the
// sub-set saved as an image set and opened again shows the same images.
TEST(Selection, ACaptionSearchOpensTheSubSetAndItsResultIsKeptAsASet) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const QString id =
        albumOfPhotos(program, QStringLiteral("Coast Trip"), QStringLiteral("C:\\PICS\\COAST\\"),
                      {QStringLiteral("BytheWater"), QStringLiteral("ColdRipple"),
                       QStringLiteral("EveningGlow")});
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    typeCaptions(browser,
                 {QStringLiteral("Zephyrine bay at noon"), QStringLiteral("Falls in spring"),
                  QStringLiteral("A shell from zephyrine beach")});
    const QList<QVariantMap> images = imagesOf(id);
    ASSERT_EQ(images.size(), 3);
    EXPECT_EQ(images[0].value("Caption").toString(), QStringLiteral("Zephyrine bay at noon"));
    EXPECT_EQ(images[2].value("Caption").toString(),
              QStringLiteral("A shell from zephyrine beach"));

    // File > Select Images > Selection Criteria..., the word in Caption, Search.
    trigger(browser, QStringLiteral("SelectionCriteria1"));
    TQueryForm* criteria = nullptr;
    ASSERT_TRUE(waitFor([&] { return (criteria = findVisible<TQueryForm>()) != nullptr; }, 5000))
        << program.boxes().toStdString();
    settle(50);
    // A new search: whatever an earlier search left is cleared first.
    click(criteria->ClearButton);
    typeInto(criteria->CaptionEdit, QStringLiteral("zephyrine"));
    click(criteria->DoItButton);
    TResultForm* subSet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (subSet = findVisible<TResultForm>()) != nullptr; }, 20000))
        << program.boxes().toStdString();
    settle(50);
    EXPECT_EQ(shownColumn(subSet->AlbumGrid, QStringLiteral("Album")),
              QStringList{QStringLiteral("Coast Trip")});
    const QPair<QString, int> first{id, images[0].value("Picture Number").toInt()};
    const QPair<QString, int> third{id, images[2].value("Picture Number").toInt()};
    QSet<QPair<QString, int>> found;
    QStringList captions;
    for (const QVariantMap& row : rows(program.main()->CurrentImageTable)) {
        found.insert({row.value(QStringLiteral("Album ID")).toString(),
                      row.value(QStringLiteral("Picture Number")).toInt()});
        captions << row.value(QStringLiteral("Caption")).toString();
    }
    EXPECT_EQ(found, (QSet<QPair<QString, int>>{first, third}))
        << captions.join(", ").toStdString();
    EXPECT_EQ(subSet->ThumbGrid->model()->rowCount(), 2);

    // File > Save as Image Set..., Save As, a name.
    saveAsImageSet(QStringLiteral("Zephyrine Coast"));
    trigger(subSet, QStringLiteral("SaveasImageSet1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 10000));
    settle(50);
    const SavedSet set = savedSet(QStringLiteral("Zephyrine Coast"));
    EXPECT_GT(set.number, 0) << program.boxes().toStdString();
    EXPECT_EQ(set.members, (QSet<QPair<QString, int>>{first, third}));

    trigger(subSet, QStringLiteral("Close1"));
    waitFor([&] { return findVisible<TResultForm>() == nullptr; }, 5000);
    TResultForm* reopened = openImageSet(program, QStringLiteral("Zephyrine Coast"));
    ASSERT_NE(reopened, nullptr) << program.boxes().toStdString();
    EXPECT_EQ(reopened->ThumbGrid->model()->rowCount(), 2);
    QSet<QPair<QString, int>> shown;
    for (const QVariantMap& row : rows(program.main()->CurrentImageTable))
        shown.insert({row.value(QStringLiteral("Album ID")).toString(),
                      row.value(QStringLiteral("Picture Number")).toInt()});
    EXPECT_EQ(shown, (QSet<QPair<QString, int>>{first, third}));
    EXPECT_EQ(program.ui().unscripted(), 0) << program.boxes().toStdString();
}

namespace {

// Types into a cell of a criteria grid as a user does: the cell clicked, F2, the text typed
// into the editor that opens, Enter.
void typeIntoCell(QAbstractItemView* grid, int row, int column, const QString& text) {
    ASSERT_NE(grid, nullptr);
    const QModelIndex index = grid->model()->index(row, column);
    ASSERT_TRUE(index.isValid()) << "no cell " << row << "," << column;
    grid->window()->activateWindow();
    (void)QTest::qWaitForWindowActive(grid->window(), 2000);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(index).center());
    grid->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr) << "nothing has the focus";
    ASSERT_NE(editor, grid) << "no editor opened";
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    settle(20);
}

// The positions of the images that the sub-set window's image table holds.
QList<int> subSetPositions(Program& program) {
    QList<int> positions;
    for (const QVariantMap& row : rows(program.main()->CurrentImageTable))
        positions << row.value(QStringLiteral("Position")).toInt();
    std::sort(positions.begin(), positions.end());
    return positions;
}

TQueryForm* waitForCriteriaWindow() {
    TQueryForm* criteria = nullptr;
    waitFor([&] { return (criteria = findVisible<TQueryForm>()) != nullptr; }, 5000);
    settle(50);
    return criteria;
}

TResultForm* searchAndWaitForSubSet(TQueryForm* criteria) {
    QPointer<TQueryForm> guard(criteria);
    click(criteria->DoItButton);
    TResultForm* subSet = nullptr;
    waitFor([&] { return !guard && (subSet = findVisible<TResultForm>()) != nullptr; }, 20000);
    settle(50);
    return subSet;
}

} // namespace

// Print > Current Album > As Thumbnails and > 1 Image/page, each sent to a PDF file through
// Setup and its Print Setup sent to a file: a contact sheet with the album's thumbnails, and one
// page per image with the image on it, all in the one file chosen.
TEST(Selection, AnAlbumPrintsToPdfAsThumbnailsAndOneImagePerPage) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const QString id = albumOfPhotos(
        program, QStringLiteral("Print Run"), QStringLiteral("C:\\PICS\\PRINT\\"),
        {QStringLiteral("Grey"), QStringLiteral("FallenLeaf"), QStringLiteral("DarkestHour")});
    ASSERT_EQ(imagesOf(id).size(), 3) << program.boxes().toStdString();
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);

    // The contact sheet is one job; one image per page runs a job per image, all printed into
    // the file chosen.
    const PrintCase cases[] = {
        {"Asthumbnails1", "Thumbnail Printout", "THUMBS.PDF", 1, 3, Thumbnails},
        {"N1imagepage1", "One Image per Page", "ONEPAGE.PDF", 3, 3, Photographs}};
    for (const PrintCase& c : cases)
        printToPdfFiles(program, browser, c);
    EXPECT_EQ(program.ui().unscripted(), 0) << program.boxes().toStdString();
}

// An album chosen in the criteria grid selects all its images; the criteria stay for the next
// search, where image numbers typed beside the album narrow it to those images.
TEST(Selection, AnAlbumCriterionAndItsImageNumbersSelectTheirImages) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const QString id = albumOfPhotos(
        program, QStringLiteral("Harbour Lights"), QStringLiteral("C:\\PICS\\HARBOUR\\"),
        {QStringLiteral("ColorfulCups"), QStringLiteral("OneStandsOut"),
         QStringLiteral("summer_1am")});
    ASSERT_EQ(imagesOf(id).size(), 3) << program.boxes().toStdString();
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);

    trigger(browser, QStringLiteral("SelectionCriteria1"));
    TQueryForm* criteria = waitForCriteriaWindow();
    ASSERT_NE(criteria, nullptr) << program.boxes().toStdString();
    // A new search: whatever an earlier search left is cleared first.
    click(criteria->ClearButton);
    criteria->wwDBGrid1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(criteria->wwDBGrid1, Qt::Key_Insert);
    typeIntoCell(criteria->wwDBGrid1, 0, 0, QStringLiteral("Harbour Lights"));
    TResultForm* subSet = searchAndWaitForSubSet(criteria);
    ASSERT_NE(subSet, nullptr) << program.boxes().toStdString();
    EXPECT_EQ(shownColumn(subSet->AlbumGrid, QStringLiteral("Album")),
              QStringList{QStringLiteral("Harbour Lights")});
    EXPECT_EQ(subSetPositions(program), (QList<int>{1, 2, 3}));
    EXPECT_EQ(subSet->ThumbGrid->model()->rowCount(), 3);
    QSet<QString> albums;
    for (const QVariantMap& row : rows(program.main()->CurrentImageTable))
        albums.insert(row.value(QStringLiteral("Album ID")).toString());
    EXPECT_EQ(albums, QSet<QString>{id});

    // File > Selection Criteria... from the sub-set window: the album is still there.
    trigger(subSet, QStringLiteral("SelectImages1"));
    criteria = waitForCriteriaWindow();
    ASSERT_NE(criteria, nullptr) << program.boxes().toStdString();
    EXPECT_EQ(shownColumn(criteria->wwDBGrid1, QStringLiteral("Albums")),
              QStringList{QStringLiteral("Harbour Lights")});
    typeIntoCell(criteria->wwDBGrid1, 0, 1, QStringLiteral("1,3"));
    subSet = searchAndWaitForSubSet(criteria);
    ASSERT_NE(subSet, nullptr) << program.boxes().toStdString();
    EXPECT_EQ(subSetPositions(program), (QList<int>{1, 3}));
    EXPECT_EQ(subSet->ThumbGrid->model()->rowCount(), 2);

    // Print > All Images of the sub-set: only the two images selected are printed.
    const PrintCase cases[] = {
        {"AsThumbnails2", "Thumbnail Printout", "SUBTHUMB.PDF", 1, 2, Thumbnails},
        {"N1imagepage1", "One Image per Page", "SUBSET.PDF", 2, 2, Photographs}};
    for (const PrintCase& c : cases)
        printToPdfFiles(program, subSet, c);
    EXPECT_EQ(program.ui().unscripted(), 0) << program.boxes().toStdString();
}
