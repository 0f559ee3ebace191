// Image sets and saved selection criteria: numbering, Save As with replace, Add To, the
// dialogs' Rename and Delete, the pickers and the name prompt.
#include "support_listsfixture.h"

#include "core/catalogtables.h"
#include "core/catalogueunits.h"
#include "maintain/imagesets.h"
#include "maintain/namedlg.h"
#include "maintain/saberlin.h"
#include "maintain/savedcriteria.h"
#include "platform/db/tables.h"
#include "platform/win/drivemap.h"
#include "support/catalogueunitsguard.h"
#include "support/fixturecopy.h"
#include "support/unitfaults.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

using liststest::ListsCatalogue;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

const bool inMemory = qv::test::temporaryFilesInMemory();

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

public:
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

// ---------------------------------------------------------------------------------------------
// Every command of the two save dialogs (save, replace, add to, rename, delete) is one unit of
// work: run through its button with a store failure at each of its steps in turn, it leaves the
// whole catalogue as it was, or done, and shows a message.

// Which dialog a command runs in, the entry it selects first, the name it types into the
// prompt (none: no prompt), the button it clicks, and the texts a failure may show besides the
// store's own. A command that completes changes the catalogue as `done` says.
struct Command {
    const char* what;
    bool criteria; // the criteria dialog, else the image-set dialog
    QString selected;
    QString typed;
    std::function<QPushButton*(QDialog*)> button;
    QStringList ownTexts;
    std::function<void()> done;
};

class ListUnitsTest : public SetsTest {
protected:
    void SetUp() override {
        SetsTest::SetUp();
        for (int picture : {2, 3, 8})
            tag("AAAAAABA", picture);
        // Two sets with members, one of which the tags share.
        addSet("Holiday", 1);
        addMember(1, "AAAAAABA", 1);
        addMember(1, "AAAAAABA", 2);
        addSet("Trip", 4);
        addMember(4, "AAAAAABA", 5);
        // Two saved criteria with a row in each of the five saved tables; the criteria tables
        // of the work directory hold other rows.
        for (const char* category : {"Boats", "Sails", "Gulls"}) {
            CriteriaTest::emptyCriteria();
            CriteriaTest::fillCriteria("DEMO ALBUM", category);
            if (QString::fromLatin1(category) != "Gulls")
                ASSERT_TRUE(SaveCriteria(category == QStringLiteral("Boats") ? "Harbour" : "Coast",
                                         ListsCatalogue::workDir()));
        }
    }

public:
    static std::vector<Command> listCommands();

protected:
    static int numberIn(const QString& table, const QString& name) {
        qv::db::Cursor names(table);
        return names.findKey({name}) ? names.value(1).toInt() : -1;
    }
    static QStringList column(const QString& table, const QString& field) {
        return ListsCatalogue::column(ListsCatalogue::shipped(table), field);
    }

    qv::test::CatalogueState catalogue() {
        return qv::test::catalogueState({cat.drives().path(QStringLiteral("drive-C"))},
                                        qv::win::toDrivePath);
    }

    // The command run from beneath the engine over drive C (the program and work directories),
    // each run from the catalogue as it is now; its failures are the error boxes it showed.
    qv::test::Beneath beneath(std::function<void()> command) {
        qv::test::Beneath b;
        b.folders = {cat.drives().path(QStringLiteral("drive-C"))};
        qv::db::closeUnitConnection();
        fixture_.emplace(b.folders);
        b.restore = [this] {
            qv::db::closeUnitConnection();
            fixture_->restore();
        };
        b.state = [this] { return catalogue(); };
        b.failures = [this] {
            QStringList failures;
            for (const auto& m : ui.messages())
                if (m.kind == MsgKind::Error)
                    failures << m.text;
            return failures;
        };
        b.command = std::move(command);
        return b;
    }

    // Runs the command as the user does: the library's export opens the dialog, the entry is
    // selected and the button clicked; questions are answered Yes. A dialog the command leaves
    // open is cancelled.
    void run(const Command& c) {
        ui.clear();
        for (int i = 0; i < 4; ++i)
            ui.answerWith([](const qv::ui::MessageRequest& request) {
                return request.kind == MsgKind::Confirmation ? MsgResult::Yes : MsgResult::Ok;
            });
        std::optional<NamePrompt> prompt;
        if (!c.typed.isEmpty())
            prompt.emplace(c.typed);
        QObject context; // a dialog that never shows leaves no click for the next run
        QTimer::singleShot(0, &context, [&c] {
            auto* list = qobject_cast<TNamedListForm*>(QApplication::activeModalWidget());
            if (!list)
                return;
            try {
                // Selecting the entry has the grid read its rows; a failure there reaches the
                // program's exception barrier, which shows it as this does.
                if (list->setUpOk() && list->Table1.findKey({c.selected}))
                    c.button(list)->click();
            } catch (const qv::db::DbError& e) {
                qv::ui::showError(e.text());
            }
            if (list->isVisible())
                list->reject();
        });
        if (c.criteria)
            ShowSaveCatalogue("C:\\QVTEMP\\");
        else
            ShowSaveImgSet("C:\\QVTEMP\\TAGGED.DB");
    }

private:
    std::optional<qv::test::DirectoryCopy> fixture_;
};

QPushButton* criteriaButton(QDialog* form, int which) {
    auto* f = static_cast<TCatalForm*>(form);
    return QList<QPushButton*>{f->SaveButn, f->Button1, f->DeleteButn}.at(which);
}

QPushButton* setButton(QDialog* form, int which) {
    auto* f = static_cast<TSetForm*>(form);
    return QList<QPushButton*>{f->SaveButn, f->Button1, f->Button2, f->DeleteButn}.at(which);
}

// The commands of the two save dialogs, each with its own failure texts and checks of its whole
// run.
std::vector<Command> ListUnitsTest::listCommands() {
    const auto criteriaSave = [](QDialog* f) { return criteriaButton(f, 0); };
    const auto criteriaRename = [](QDialog* f) { return criteriaButton(f, 1); };
    const auto criteriaDelete = [](QDialog* f) { return criteriaButton(f, 2); };
    const auto setSaveAs = [](QDialog* f) { return setButton(f, 0); };
    const auto setAddTo = [](QDialog* f) { return setButton(f, 1); };
    const auto setRename = [](QDialog* f) { return setButton(f, 2); };
    const auto setDelete = [](QDialog* f) { return setButton(f, 3); };
    // Besides its own texts a command may meet the failure in its dialog's set-up.
    const QStringList setUpTexts = {
        "Cannot initialise the Catalogue table.", "Cannot initialise the Image Set table.",
        "Cannot open the Catalogue form.", "Cannot open the Image Set form."};
    const QStringList saveTexts = QStringList{"Cannot save Album information.",
                                              "Cannot save Copyright Information information."} +
                                  setUpTexts;
    const QStringList deleteTexts = {
        "Cannot load the CALBUM.DB table.",   "Cannot load the CCATEGOR.DB table.",
        "Cannot load the CFOTOINF.DB table.", "Cannot load the CIMGTYPE.DB table.",
        "Cannot load the CCOPY.DB table.",    "Cannot load the IMGSETS.DB table."};
    const QStringList setSaveTexts = QStringList{"Cannot save Image Set information."} + setUpTexts;

    return {
        {"criteria saved under a new name", true, "Harbour", "Lighthouse", criteriaSave, saveTexts,
         [] {
             EXPECT_EQ(numberIn(Catalog, "Lighthouse"), 3);
             EXPECT_EQ(column(CCategorTableName, "Catalogue Number"), QStringList({"1", "2", "3"}));
         }},
        {"criteria saved over a name", true, "Harbour", "Harbour", criteriaSave, saveTexts,
         [] {
             EXPECT_EQ(column(CCategorTableName, "Category"), QStringList({"Gulls", "Sails"}));
             EXPECT_EQ(column(CFotoInfTableName, "Catalogue Number"), QStringList({"1", "2"}));
         }},
        {"criteria renamed", true, "Harbour", "Jetty", criteriaRename, setUpTexts,
         [] {
             EXPECT_EQ(numberIn(Catalog, "Jetty"), 1);
             EXPECT_EQ(numberIn(Catalog, "Harbour"), -1);
         }},
        {"criteria deleted", true, "Harbour", "", criteriaDelete, deleteTexts + setUpTexts,
         [] {
             EXPECT_EQ(numberIn(Catalog, "Harbour"), -1);
             for (const QString& t : {CAlbumTableName, CCategorTableName, CFotoInfTableName,
                                      CImgTypeTableName, CCopyTableName})
                 EXPECT_FALSE(column(t, "Catalogue Number").contains("1")) << t.toStdString();
         }},
        {"set saved under a new name", false, "Holiday", "Beach", setSaveAs, setSaveTexts,
         [] {
             EXPECT_EQ(numberIn(SetNames, "Beach"), 5);
             EXPECT_EQ(column(ImgSetsTableName, "Image Set Number"),
                       QStringList({"1", "1", "4", "5", "5", "5"}));
         }},
        {"set saved over a name", false, "Holiday", "Holiday", setSaveAs, setSaveTexts,
         [] {
             EXPECT_EQ(column(ImgSetsTableName, "Image Number"), QStringList({"2", "3", "8", "5"}));
         }},
        {"tags added to a set", false, "Holiday", "", setAddTo, setSaveTexts,
         [] {
             EXPECT_EQ(column(ImgSetsTableName, "Image Number"),
                       QStringList({"1", "2", "3", "8", "5"}));
         }},
        {"set renamed", false, "Trip", "Journey", setRename, setUpTexts,
         [] { EXPECT_EQ(numberIn(SetNames, "Journey"), 4); }},
        {"set deleted", false, "Holiday", "", setDelete, deleteTexts + setUpTexts,
         [] {
             EXPECT_EQ(numberIn(SetNames, "Holiday"), -1);
             EXPECT_EQ(column(ImgSetsTableName, "Image Set Number"), QStringList({"4"}));
         }},
    };
}

TEST_F(ListUnitsTest, AFailureAtAnyStepLeavesTheCatalogueAsItWasAndIsShown) {
    const std::vector<Command> commands = listCommands();
    const qv::test::CatalogueState before = catalogue();
    const qv::test::DirectoryCopy fixture({cat.drives().path(QStringLiteral("drive-C"))});
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        // The command whole, as it leaves the catalogue.
        run(c);
        ASSERT_TRUE(ui.texts().filter("Disk full.").isEmpty());
        c.done();
        const qv::test::CatalogueState after = catalogue();
        ASSERT_NE(after, before);
        fixture.restore();

        const int steps = qv::test::forEachFault(
            [&] { run(c); },
            [&](int step) {
                // Whole or not begun: a failure after the commit (the list read again) finds the
                // command done.
                const qv::test::CatalogueState now = catalogue();
                EXPECT_TRUE(now == before || now == after) << "step " << step << "\n" << now;
                QStringList errors;
                for (const auto& m : ui.messages())
                    if (m.kind == MsgKind::Error)
                        errors << m.text;
                ASSERT_EQ(errors.size(), 1)
                    << "step " << step << ": " << ui.texts().join(" / ").toStdString();
                EXPECT_TRUE(c.ownTexts.contains(errors[0]) || errors[0].startsWith("Disk full."))
                    << "step " << step << ": " << errors[0].toStdString();
                fixture.restore();
            });
        EXPECT_GT(steps, 2);
        EXPECT_EQ(catalogue(), after);
        fixture.restore();
    }
}

// The same commands from beneath the engine, with the units' commit record in the program
// directory: a full disk or a failing medium at each file call (each every-th), or a kill
// there. After the next start every table is whole, nothing is left over, the catalogue is as
// before or as after, and a failure was reported exactly when the command did not end whole.
// Each command is a case of its own: the runs of all of them take minutes.
class ListUnitsBeneath : public ListUnitsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ListUnitsBeneath, EachCallFailingOrKilledLeavesTheCatalogueWhole_every6) {
    const qv::test::CatalogueUnits units(ListsCatalogue::programDir());
    const Command c = listCommands().at(size_t(GetParam()));
    qv::test::Beneath b = beneath([&] { run(c); });
    b.every = 6;
    qv::test::expectWholeFromBeneath(c.what, b);
    qv::db::closeUnitConnection();
}

// A set's members removed on their own (what the dialog's Delete runs before it removes the set's
// name), killed at every file call beneath the engine, with the units' commit record in the
// program directory: another user who reads the tables before any start finds every member there
// or none, and the next start leaves the same, with nothing beside the tables (no journal of the
// members' table).
TEST_F(ListUnitsTest, ASetsMembersKilledPartWayGoTogetherOrNotAtAll) {
    // Enough members that a removal cut off between two of them would show.
    for (int picture : {3, 4, 6, 9})
        addMember(1, "AAAAAABA", picture);
    const qv::test::CatalogueUnits units(ListsCatalogue::programDir());
    qv::test::Beneath b = beneath([] { DeleteSetMembers(1); });
    b.every = 1;
    qv::test::expectSecondOpenerFindsItWhole("a set's members removed", b, b.state);
    qv::db::closeUnitConnection();
}

// The box of the dialog's Delete when the journal of the members' table cannot be made names the
// table by its place in the program directory, as the user knows it, and says why: a failing
// medium, or a full disk. The set is as it was.
TEST_F(ListUnitsTest, ABoxNamesTheShippedTableByItsDrivePath) {
    const Command del = listCommands().back();
    ASSERT_STREQ(del.what, "set deleted");
    const qv::test::CatalogueUnits units(ListsCatalogue::programDir());
    qv::db::closeUnitConnection();
    const QString drive = cat.drives().path(QStringLiteral("drive-C"));
    const qv::test::DirectoryCopy fixture({drive});
    const qv::test::CatalogueState before = catalogue();
    const long calls = qv::test::callsOf({drive}, [&] { run(del); });
    const struct {
        int kind;
        QString text;
    } cases[] = {{QV_FAULT_IO_ERROR, QStringLiteral("The table cannot be read or written.\nTable: "
                                                    "C:\\PROG\\IMGSETS.DB")},
                 {QV_FAULT_NO_SPACE, QStringLiteral("Disk full.\nTable: C:\\PROG\\IMGSETS.DB")}};
    for (const auto& expected : cases) {
        bool journalStruck = false;
        for (long n = 1; n <= calls && !journalStruck; ++n) {
            qv::db::closeUnitConnection();
            fixture.restore();
            qv::test::runFailingAt({drive}, n, expected.kind, [&] { run(del); });
            if (QString::fromUtf8(qv_fault_struck_call()) != QStringLiteral("open") ||
                !QString::fromUtf8(qv_fault_struck_file()).endsWith(u"/IMGSETS.DB-journal"))
                continue;
            journalStruck = true;
            QStringList errors;
            for (const auto& m : ui.messages())
                if (m.kind == MsgKind::Error)
                    errors << m.text;
            EXPECT_EQ(errors, QStringList{expected.text}) << "call " << n;
            qv::test::nextStart();
            EXPECT_EQ(catalogue(), before) << "call " << n;
        }
        EXPECT_TRUE(journalStruck) << expected.text.toStdString();
    }
    qv::db::closeUnitConnection();
    fixture.restore();
}

INSTANTIATE_TEST_SUITE_P(ListCommands, ListUnitsBeneath,
                         ::testing::Range(0, int(ListUnitsTest::listCommands().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             QString name = QString::fromLatin1(
                                 ListUnitsTest::listCommands().at(size_t(info.param)).what);
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             return name.toStdString();
                         });

} // namespace
