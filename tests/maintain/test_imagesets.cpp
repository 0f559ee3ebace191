// Image sets and saved selection criteria: numbering, Save As with replace, Add To, the
// dialogs' Rename and Delete, the pickers and the name prompt.
#include "support_listsfixture.h"

#include "core/catalogtables.h"
#include "maintain/imagesets.h"
#include "maintain/namedlg.h"
#include "maintain/saberlin.h"
#include "maintain/savedcriteria.h"
#include "platform/db/tables.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using liststest::ListsCatalogue;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

const QString SetNames = ListsCatalogue::shipped(ImgSetNmTableName);
const QString SetMembers = ListsCatalogue::shipped(ImgSetsTableName);
const QString Catalog = ListsCatalogue::shipped(CatalogTableName);
const QString Tagged = ListsCatalogue::work(QStringLiteral("TAGGED.DB"));

// Answers the name prompt with a fixed name, recording what it was asked.
class NamePrompt {
public:
    explicit NamePrompt(QString answer, bool ok = true) : answer_(std::move(answer)), ok_(ok) {
        previous_ = SetNamePromptResponder(
            [this](const QString& caption, const QString& label, QString& name) {
                asked << caption + QLatin1Char('|') + label + QLatin1Char('|') + name;
                name = answer_;
                return ok_;
            });
    }
    ~NamePrompt() { SetNamePromptResponder(previous_); }
    QStringList asked;

private:
    QString answer_;
    bool ok_;
    NamePromptResponder previous_;
};

class SetsTest : public ::testing::Test {
protected:
    ListsCatalogue cat;
    qv::ui::ScriptedUi ui;

    void SetUp() override {
        // The browser's tagged images: a table with "Album ID" and "Picture Number".
        qv::db::TableDef tagged;
        tagged.fields = {qv::db::field("Album ID", "A8"), qv::db::field("Picture Number", "I")};
        tagged.indexes = {qv::db::primaryKey("Album ID;Picture Number")};
        qv::db::createTable(Tagged, tagged);
    }
    static void addSet(const QString& name, int number) {
        ListsCatalogue::addRow(SetNames, {{"Image Set Name", name}, {"Image Set Number", number}});
    }
    static void addMember(int number, const QString& album, int picture) {
        ListsCatalogue::addRow(
            SetMembers,
            {{"Image Set Number", number}, {"Album ID", album}, {"Image Number", picture}});
    }
    static void tag(const QString& album, int picture) {
        ListsCatalogue::addRow(Tagged, {{"Album ID", album}, {"Picture Number", picture}});
    }
    static int numberOf(const QString& name) {
        qv::db::Cursor names(SetNames);
        return names.findKey({name}) ? names.value("Image Set Number").toInt() : -1;
    }
    static QList<QVariantList> members() {
        return ListsCatalogue::rows(SetMembers, {"Image Set Number", "Album ID", "Image Number"});
    }
};

TEST_F(SetsTest, NewSetsAreNumberedAfterTheHighest) {
    struct Case {
        QList<int> existing;
        int expected;
    };
    const Case cases[] = {{{}, 1}, {{1, 2, 7}, 8}, {{5}, 6}};
    tag("AAAAAABA", 3);
    for (const Case& c : cases) {
        qv::db::emptyTable(SetNames);
        for (int n : c.existing)
            addSet(QStringLiteral("Set %1").arg(n), n);
        ASSERT_TRUE(SaveImageSet(true, "Holiday", Tagged));
        EXPECT_EQ(numberOf("Holiday"), c.expected);
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(SetsTest, SaveAsOverAnExistingSetKeepsItsNumberAndHoldsExactlyTheSource) {
    addSet("Holiday", 4);
    addMember(4, "AAAAAABA", 1);
    addMember(4, "AAAAAABA", 2);
    addMember(5, "AAAAAABA", 1); // another set
    tag("AAAAAABA", 2);
    tag("AAAAAACA", 7);
    ui.answer(MsgResult::Yes);
    ASSERT_TRUE(SaveImageSet(true, "Holiday", Tagged));
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Holiday already exists!\r\nDo you wish to replace it?");
    EXPECT_TRUE(ui.messages()[0].beep);
    EXPECT_EQ(numberOf("Holiday"), 4);
    EXPECT_EQ(members(),
              (QList<QVariantList>{{4, "AAAAAABA", 2}, {4, "AAAAAACA", 7}, {5, "AAAAAABA", 1}}));

    ui.answer(MsgResult::No);
    tag("AAAAAADA", 1);
    EXPECT_FALSE(SaveImageSet(true, "Holiday", Tagged));
    EXPECT_EQ(members().size(), 3);
}

TEST_F(SetsTest, AddToAddsOnlyTheMissingImages) {
    addSet("Holiday", 2);
    addMember(2, "AAAAAABA", 1);
    addMember(2, "AAAAAABA", 2);
    tag("AAAAAABA", 2);
    tag("AAAAAABA", 3);
    ASSERT_TRUE(SaveImageSet(false, "Holiday", Tagged));
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(members(),
              (QList<QVariantList>{{2, "AAAAAABA", 1}, {2, "AAAAAABA", 2}, {2, "AAAAAABA", 3}}));
}

TEST_F(SetsTest, ReplacingFromASourceThatCannotBeOpenedKeepsTheOldSet) {
    addSet("Holiday", 3);
    addMember(3, "AAAAAABA", 1);
    ui.answer(MsgResult::Yes);
    EXPECT_FALSE(SaveImageSet(true, "Holiday", ListsCatalogue::work("GONE.DB")));
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[1].kind, MsgKind::Error);
    EXPECT_EQ(ui.messages()[1].text, "Cannot save Image Set information.");
    EXPECT_EQ(members(), (QList<QVariantList>{{3, "AAAAAABA", 1}}));
    // A new name is not left behind as an empty set either.
    EXPECT_FALSE(SaveImageSet(true, "Trip", ListsCatalogue::work("GONE.DB")));
    EXPECT_EQ(numberOf("Trip"), -1);
}

TEST_F(SetsTest, DialogSavesRenamesAndDeletes) {
    addSet("Holiday", 1);
    addSet("Trip", 2);
    addMember(1, "AAAAAABA", 1);
    addMember(2, "AAAAAABA", 5);
    tag("AAAAAACA", 9);
    {
        TSetForm form(Tagged);
        ASSERT_TRUE(form.setUpOk());
        ASSERT_TRUE(form.Table1.findKey({"Trip"}));
        NamePrompt prompt("Holiday");
        form.Button2Click(); // rename to a name in use
        EXPECT_EQ(prompt.asked, QStringList({"Rename Image Set|New Name|Trip"}));
        EXPECT_EQ(ui.texts(), QStringList({"A Set with this name already exists."}));
        EXPECT_EQ(numberOf("Trip"), 2);
    }
    {
        TSetForm form(Tagged);
        ASSERT_TRUE(form.Table1.findKey({"Trip"}));
        NamePrompt prompt("Journey");
        form.Button2Click();
        EXPECT_EQ(numberOf("Journey"), 2);
        EXPECT_EQ(numberOf("Trip"), -1);
        ASSERT_TRUE(form.Table1.findKey({"Holiday"}));
        ui.clear();
        ui.answer(MsgResult::Yes);
        form.DeleteButnClick();
        EXPECT_EQ(ui.texts(), QStringList({"Do you wish to delete the Image Set\r\n\"Holiday\"?"}));
        EXPECT_EQ(numberOf("Holiday"), -1);
        EXPECT_EQ(members(), (QList<QVariantList>{{2, "AAAAAABA", 5}}));
    }
    {
        TSetForm form(Tagged);
        ASSERT_TRUE(form.Table1.findKey({"Journey"}));
        NamePrompt prompt("Harbour");
        form.SaveButnClick();
        EXPECT_EQ(prompt.asked, QStringList({"New Image Set|New Name|Journey"}));
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(numberOf("Harbour"), 3);
    }
    {
        TSetForm form(Tagged);
        ASSERT_TRUE(form.Table1.findKey({"Journey"}));
        form.Button1Click(); // Add To the selected set
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(members(), (QList<QVariantList>{
                                 {2, "AAAAAABA", 5}, {2, "AAAAAACA", 9}, {3, "AAAAAACA", 9}}));
    }
}

TEST_F(SetsTest, PickerLoadsTheSelectedSetsNumber) {
    addSet("Holiday", 1);
    addSet("Trip", 6);
    TLoadSetform picker;
    ASSERT_TRUE(picker.Table1.findKey({"Trip"}));
    EXPECT_EQ(picker.Edit1->text(), "Trip");
    picker.OKBtnClick();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.chosenNumber, 6);

    // A name that has gone meanwhile is reported.
    TLoadSetform second;
    second.Edit1->setText("Gone");
    second.OKBtnClick();
    EXPECT_EQ(ui.texts(), QStringList({"Image Set item does not exists."}));
    EXPECT_NE(second.result(), QDialog::Accepted);
}

TEST_F(SetsTest, PickerExportsLeaveMinus999AfterCancel) {
    addSet("Holiday", 1);
    ListsCatalogue::addRow(Catalog, {{"Catalogue Name", "Blue"}, {"Catalogue Number", 3}});
    struct Case {
        bool (*call)(int32_t*);
        bool load;
        int32_t expected;
    };
    const Case cases[] = {{&GetImgSetNum, false, -999},
                          {&GetImgSetNum, true, 1},
                          {&GetCatalNum, false, -999},
                          {&GetCatalNum, true, 3}};
    for (const Case& c : cases) {
        QTimer::singleShot(0, [load = c.load] {
            auto* picker = qobject_cast<TLoadListForm*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            if (load)
                picker->OKBtnClick();
            else
                picker->reject();
        });
        int32_t number = 12345;
        EXPECT_EQ(c.call(&number), c.load);
        EXPECT_EQ(number, c.expected);
    }
}

TEST_F(SetsTest, PickerExportReportsAListThatCannotBeOpened) {
    qv::db::deleteTable(SetNames);
    int32_t number = 0;
    EXPECT_FALSE(GetImgSetNum(&number));
    EXPECT_EQ(number, -999);
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Cannot initialise the Image Set table.");
    EXPECT_TRUE(ui.messages()[0].beep);
}

TEST(NamePrompt, RefusesAnEmptyNameAndTakesThirtyCharacters) {
    TNameForm form;
    form.NewNameEdit->setText(QString(40, QLatin1Char('x')));
    EXPECT_EQ(form.NewNameEdit->text().size(), 30);
    form.NewNameEdit->clear();
    form.OKButnClick();
    EXPECT_NE(form.result(), QDialog::Accepted);
    form.NewNameEdit->setText("Harbour");
    form.OKButnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// ---------------------------------------------------------------------------------------------

class CriteriaTest : public ::testing::Test {
protected:
    ListsCatalogue cat;
    qv::ui::ScriptedUi ui;

    static void fillCriteria(const QString& album, const QString& category) {
        ListsCatalogue::addRow(
            ListsCatalogue::work(QAlbumTableName),
            {{"Album", album}, {"Positions", "1-3,7"}, {"Album ID", "AAAAAABA"}});
        ListsCatalogue::addRow(ListsCatalogue::work(QCategorTableName), {{"Category", category}});
        ListsCatalogue::addRow(ListsCatalogue::work(QImgTypeTableName), {{"Image Type", "JPG"}});
        ListsCatalogue::addRow(ListsCatalogue::work(QCopyTableName),
                               {{"Copyright Information", "Harbour Light"}});
        ListsCatalogue::addRow(ListsCatalogue::work(QFotoInfTableName),
                               {{"Date Taken Min", QDate(2020, 1, 2)},
                                {"Caption", "boat"},
                                {"Image Reference", "Y"},
                                {"Image Size Max", 900000},
                                {"Copyright Restricted", "N"}});
    }
    static void emptyCriteria() {
        for (const CatalogTableLayout& t : CriteriaTemplateLayouts())
            qv::db::emptyTable(ListsCatalogue::work(t.fileName));
    }
    static int numberOf(const QString& name) {
        qv::db::Cursor names(Catalog);
        return names.findKey({name}) ? names.value("Catalogue Number").toInt() : -1;
    }
    static QStringList savedNumbers(const QString& table) {
        return ListsCatalogue::column(ListsCatalogue::shipped(table), "Catalogue Number");
    }
};

TEST_F(CriteriaTest, SaveCopiesEveryCriteriaTableUnderTheNextNumber) {
    ListsCatalogue::addRow(Catalog, {{"Catalogue Name", "Old"}, {"Catalogue Number", 7}});
    fillCriteria("DEMO ALBUM", "Boats");
    ASSERT_TRUE(SaveCriteria("Harbour", ListsCatalogue::workDir()));
    EXPECT_EQ(numberOf("Harbour"), 8);
    EXPECT_EQ(ListsCatalogue::rows(ListsCatalogue::shipped(CAlbumTableName),
                                   {"Catalogue Number", "Album", "Positions", "Album ID"}),
              (QList<QVariantList>{{8, "DEMO ALBUM", "1-3,7", "AAAAAABA"}}));
    EXPECT_EQ(ListsCatalogue::rows(ListsCatalogue::shipped(CCategorTableName),
                                   {"Catalogue Number", "Category"}),
              (QList<QVariantList>{{8, "Boats"}}));
    EXPECT_EQ(savedNumbers(CImgTypeTableName), QStringList({"8"}));
    EXPECT_EQ(savedNumbers(CCopyTableName), QStringList({"8"}));
    // The image-information row: field k of the criteria is field k + 1 of the saved row.
    qv::db::Cursor criteria(ListsCatalogue::work(QFotoInfTableName));
    qv::db::Cursor saved(ListsCatalogue::shipped(CFotoInfTableName));
    ASSERT_EQ(saved.recordCount(), 1);
    EXPECT_EQ(saved.value(0).toInt(), 8);
    ASSERT_EQ(saved.fieldCount(), criteria.fieldCount() + 1);
    for (int k = 0; k < criteria.fieldCount(); ++k)
        EXPECT_EQ(saved.value(k + 1), criteria.value(k)) << k;
}

TEST_F(CriteriaTest, SavingOverANameReplacesAllFiveParts) {
    fillCriteria("DEMO ALBUM", "Boats");
    ASSERT_TRUE(SaveCriteria("Harbour", ListsCatalogue::workDir()));
    ASSERT_TRUE(SaveCriteria("Other", ListsCatalogue::workDir()));
    emptyCriteria();
    ListsCatalogue::addRow(ListsCatalogue::work(QCategorTableName), {{"Category", "Sails"}});
    ui.answer(MsgResult::Yes);
    ASSERT_TRUE(SaveCriteria("Harbour", ListsCatalogue::workDir()));
    EXPECT_EQ(ui.texts(), QStringList({"Harbour already exists!\r\nDo you wish to replace it?"}));
    EXPECT_EQ(numberOf("Harbour"), 1);
    for (const QString& table :
         {CAlbumTableName, CFotoInfTableName, CImgTypeTableName, CCopyTableName})
        EXPECT_EQ(savedNumbers(table), QStringList({"2"})) << table.toStdString();
    EXPECT_EQ(ListsCatalogue::rows(ListsCatalogue::shipped(CCategorTableName),
                                   {"Catalogue Number", "Category"}),
              (QList<QVariantList>{{1, "Sails"}, {2, "Boats"}}));
}

TEST_F(CriteriaTest, AMissingCriteriaTableKeepsTheSavedCriteria) {
    fillCriteria("DEMO ALBUM", "Boats");
    ASSERT_TRUE(SaveCriteria("Harbour", ListsCatalogue::workDir()));
    qv::db::deleteTable(ListsCatalogue::work(QCopyTableName));
    ui.answer(MsgResult::Yes);
    EXPECT_FALSE(SaveCriteria("Harbour", ListsCatalogue::workDir()));
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[1].text, "Cannot save Copyright Information information.");
    for (const QString& table :
         {CAlbumTableName, CCategorTableName, CFotoInfTableName, CImgTypeTableName, CCopyTableName})
        EXPECT_EQ(savedNumbers(table), QStringList({"1"})) << table.toStdString();
}

TEST_F(CriteriaTest, DialogDeletesAndRenamesCriteria) {
    fillCriteria("DEMO ALBUM", "Boats");
    ASSERT_TRUE(SaveCriteria("Harbour", ListsCatalogue::workDir()));
    ASSERT_TRUE(SaveCriteria("Other", ListsCatalogue::workDir()));
    TCatalForm form(ListsCatalogue::workDir());
    ASSERT_TRUE(form.setUpOk());
    ASSERT_TRUE(form.Table1.findKey({"Other"}));
    {
        NamePrompt prompt("Harbour");
        form.Button1Click();
        EXPECT_EQ(ui.texts(), QStringList({"An catalogue item with this name already exists."}));
    }
    ASSERT_TRUE(form.Table1.findKey({"Harbour"}));
    ui.clear();
    ui.answer(MsgResult::Yes);
    form.DeleteButnClick();
    EXPECT_EQ(ui.texts(),
              QStringList({"Do you wish to delete the Criteria named\r\n\"Harbour\"?"}));
    EXPECT_EQ(numberOf("Harbour"), -1);
    for (const QString& table :
         {CAlbumTableName, CCategorTableName, CFotoInfTableName, CImgTypeTableName, CCopyTableName})
        EXPECT_EQ(savedNumbers(table), QStringList({"2"})) << table.toStdString();
}

TEST_F(CriteriaTest, SaveExportClosesWithOkAfterASave) {
    fillCriteria("DEMO ALBUM", "Boats");
    NamePrompt prompt("Harbour");
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TCatalForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->SaveButn->click();
    });
    EXPECT_TRUE(ShowSaveCatalogue("C:\\QVTEMP\\"));
    EXPECT_EQ(numberOf("Harbour"), 1);
    EXPECT_EQ(prompt.asked, QStringList({"New Selection Criteria|New Name|"}));
}

} // namespace
