// The category and copyright-notice editors: insert, change and delete, and how a change or a
// deletion reaches the image table, the saved criteria and the current criteria. Every case
// runs over both editors.
#include "support_listsfixture.h"

#include "core/catalogtables.h"
#include "maintain/lookupedit.h"
#include "maintain/saberlin.h"
#include "platform/db/tables.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using liststest::ListsCatalogue;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

struct EditorCase {
    const char* name;
    const LookupListDef& (*list)();
    bool (*exportCall)(const char*);
};

const EditorCase kEditors[] = {
    {"Category", &CategoryListDef, &EditCategory},
    {"Copyright", &CopyrightListDef, &EditCopyright},
};

const QString Old = QStringLiteral("Beaches");
const QString New = QStringLiteral("Coast");
const QString Other = QStringLiteral("Mountains");

class LookupEditTest : public ::testing::TestWithParam<EditorCase> {
protected:
    ListsCatalogue cat;
    qv::ui::ScriptedUi ui;
    const LookupListDef& list = GetParam().list();

    bool categories() const { return list.imageRowsDeleted; }

    // An image that holds the value: a category row, or an image record with the notice.
    void addImageValue(const QString& album, int picture, const QString& value) {
        if (categories()) {
            ListsCatalogue::addRow(
                ListsCatalogue::shipped(CategoryTableName),
                {{"Album ID", album}, {"Picture Number", picture}, {"Category", value}});
        } else {
            ListsCatalogue::addRow(ListsCatalogue::shipped(FotoInfoTableName),
                                   {{"Album ID", album},
                                    {"Picture Number", picture},
                                    {"Position", picture},
                                    {"Copyright Information", value}});
        }
    }
    void addSaved(int number, const QString& value) {
        ListsCatalogue::addRow(ListsCatalogue::shipped(list.savedTable),
                               {{"Catalogue Number", number}, {list.field, value}});
    }
    void addCurrent(const QString& value) {
        ListsCatalogue::addRow(ListsCatalogue::work(list.currentTable), {{list.field, value}});
    }
    void addLookup(const QString& value) {
        ListsCatalogue::addRow(ListsCatalogue::shipped(list.lookupTable), {{list.field, value}});
    }

    // The value used by three images, two saved criteria and the current criteria, beside
    // another value in each table.
    void fillUsedValue() {
        addLookup(Old);
        addLookup(Other);
        addImageValue("AAAAAABA", 1, Old);
        addImageValue("AAAAAABA", 2, Old);
        addImageValue("AAAAAACA", 1, Old);
        if (categories())
            addImageValue("AAAAAABA", 1, Other);
        else
            addImageValue("AAAAAABA", 3, Other);
        addSaved(1, Old);
        addSaved(2, Old);
        addSaved(2, Other);
        addCurrent(Old);
        addCurrent(Other);
    }

    QStringList imageValues() const {
        QStringList v = ListsCatalogue::column(
            ListsCatalogue::shipped(categories() ? CategoryTableName : FotoInfoTableName),
            list.field);
        std::sort(v.begin(), v.end());
        return v;
    }
    QStringList sorted(const QString& table) const {
        QStringList v = ListsCatalogue::column(table, list.field);
        std::sort(v.begin(), v.end());
        return v;
    }
    QStringList saved() const { return sorted(ListsCatalogue::shipped(list.savedTable)); }
    QStringList current() const { return sorted(ListsCatalogue::work(list.currentTable)); }
    QStringList lookup() const { return sorted(ListsCatalogue::shipped(list.lookupTable)); }

    std::unique_ptr<TLookupEditForm> openEditor() {
        auto form = std::make_unique<TLookupEditForm>(list, ListsCatalogue::workDir());
        EXPECT_TRUE(form->setUpOk());
        return form;
    }
    void select(TLookupEditForm& form, const QString& value) {
        ASSERT_TRUE(form.Table1.findKey({value}));
    }
};

TEST_P(LookupEditTest, ChangeRewritesEveryTableThatHoldsTheValue) {
    fillUsedValue();
    auto form = openEditor();
    select(*form, Old);
    EXPECT_EQ(form->Edit1->text(), Old); // the selected row shows in the edit
    form->Edit1->setText(New);
    ui.answer(MsgResult::Yes);
    form->OverButnClick();

    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Confirmation);
    EXPECT_FALSE(ui.messages()[0].beep);
    EXPECT_EQ(ui.messages()[0].text, list.changeQuestion.arg(Old, New));
    EXPECT_EQ(imageValues(), QStringList({New, New, New, Other}));
    EXPECT_EQ(saved(), QStringList({New, New, Other}));
    EXPECT_EQ(current(), QStringList({New, Other}));
    EXPECT_EQ(lookup(), QStringList({New, Other}));
}

TEST_P(LookupEditTest, DeleteRemovesTheValueEverywhere) {
    fillUsedValue();
    auto form = openEditor();
    select(*form, Old);
    ui.answer(MsgResult::Yes);
    form->DeleteButnClick();

    ASSERT_EQ(ui.texts(), QStringList({list.deleteQuestion.arg(Old)}));
    if (categories()) {
        // The image's category rows go, two of them following each other in key order.
        EXPECT_EQ(imageValues(), QStringList({Other}));
    } else {
        // The image records stay; only their notice is cleared.
        EXPECT_EQ(ListsCatalogue::count(ListsCatalogue::shipped(FotoInfoTableName)), 4);
        EXPECT_EQ(imageValues(), QStringList({"", "", "", Other}));
    }
    EXPECT_EQ(saved(), QStringList({Other}));
    EXPECT_EQ(current(), QStringList({Other}));
    EXPECT_EQ(lookup(), QStringList({Other}));
}

TEST_P(LookupEditTest, AnsweringNoChangesNothing) {
    fillUsedValue();
    auto form = openEditor();
    select(*form, Old);
    form->Edit1->setText(New);
    ui.answer({MsgResult::No});
    form->OverButnClick();
    select(*form, Old);
    ui.answer({MsgResult::No});
    form->DeleteButnClick();

    EXPECT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(imageValues().count(Old), 3);
    EXPECT_EQ(saved(), QStringList({Old, Old, Other}));
    EXPECT_EQ(current(), QStringList({Old, Other}));
    EXPECT_EQ(lookup(), QStringList({Old, Other}));
}

TEST_P(LookupEditTest, ChangeToItselfOrToAListedValueChangesNothing) {
    fillUsedValue();
    auto form = openEditor();
    select(*form, Old);
    form->Edit1->setText(Old);
    form->OverButnClick();
    EXPECT_TRUE(ui.messages().isEmpty());

    select(*form, Old);
    form->Edit1->setText(Other);
    form->OverButnClick();
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Warning);
    EXPECT_TRUE(ui.messages()[0].beep);
    EXPECT_EQ(ui.messages()[0].text, list.duplicateText);
    EXPECT_EQ(imageValues().count(Old), 3);
    EXPECT_EQ(lookup(), QStringList({Old, Other}));
}

TEST_P(LookupEditTest, BlankChangeIsRefused) {
    fillUsedValue();
    auto form = openEditor();
    select(*form, Old);
    form->Edit1->clear();
    form->OverButnClick();
    if (list.blankChangeText.isEmpty()) {
        EXPECT_TRUE(ui.messages().isEmpty());
        EXPECT_EQ(ui.beeps(), 1);
    } else {
        EXPECT_EQ(ui.texts(), QStringList({list.blankChangeText}));
    }
    EXPECT_EQ(lookup(), QStringList({Old, Other}));
}

TEST_P(LookupEditTest, CurrentCriteriaWithoutAFileAreLeftAlone) {
    fillUsedValue();
    qv::db::deleteTable(ListsCatalogue::work(list.currentTable));
    auto form = openEditor();
    select(*form, Old);
    form->Edit1->setText(New);
    ui.answer(MsgResult::Yes);
    form->OverButnClick();
    EXPECT_EQ(ui.messages().size(), 1); // the question alone
    EXPECT_FALSE(qv::db::tableExists(ListsCatalogue::work(list.currentTable)));
    EXPECT_EQ(saved(), QStringList({New, New, Other}));
    EXPECT_EQ(lookup(), QStringList({New, Other}));
}

TEST_P(LookupEditTest, ATableThatCannotBeOpenedStopsThePropagation) {
    fillUsedValue();
    qv::db::deleteTable(ListsCatalogue::shipped(list.savedTable));
    auto form = openEditor();
    select(*form, Old);
    form->Edit1->setText(New);
    ui.answer(MsgResult::Yes);
    form->OverButnClick();
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[1].kind, MsgKind::Error);
    EXPECT_TRUE(ui.messages()[1].beep);
    EXPECT_EQ(ui.messages()[1].text, list.changeErrors[1]);
    // The image table was rewritten before; the current criteria and the list were not.
    EXPECT_EQ(imageValues(), QStringList({New, New, New, Other}));
    EXPECT_EQ(current(), QStringList({Old, Other}));
    EXPECT_EQ(lookup(), QStringList({Old, Other}));

    select(*form, Old);
    ui.answer(MsgResult::Yes);
    form->DeleteButnClick();
    EXPECT_EQ(ui.messages().last().text, list.deleteErrors[1]);
    EXPECT_EQ(lookup(), QStringList({Old, Other}));
}

TEST_P(LookupEditTest, InsertAddsANewValueOnce) {
    addLookup(Other);
    auto form = openEditor();
    form->Edit1->setText(New);
    form->InsertButnClick();
    EXPECT_EQ(lookup(), QStringList({New, Other}));
    EXPECT_TRUE(ui.messages().isEmpty());
    form->Edit1->setText(New);
    form->InsertButnClick();
    EXPECT_EQ(ui.texts(), QStringList({list.duplicateText}));
    form->Edit1->clear();
    form->InsertButnClick();
    EXPECT_EQ(lookup(), QStringList({New, Other}));
}

TEST_P(LookupEditTest, EmptyListHasNothingToChangeOrDelete) {
    addImageValue("AAAAAABA", 1, QString());
    auto form = openEditor();
    form->Edit1->setText(New);
    form->OverButnClick();
    form->DeleteButnClick();
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(lookup(), QStringList());
}

TEST_P(LookupEditTest, ExportReportsAFailedSetUpAndGivesFalse) {
    qv::db::deleteTable(ListsCatalogue::shipped(list.lookupTable));
    EXPECT_FALSE(GetParam().exportCall("C:\\QVTEMP\\"));
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Error);
    EXPECT_TRUE(ui.messages()[0].beep);
    EXPECT_EQ(ui.messages()[0].text, list.openError);
    EXPECT_EQ(ui.messages()[1].kind, MsgKind::Warning);
    EXPECT_FALSE(ui.messages()[1].beep);
    EXPECT_EQ(ui.messages()[1].text, categories() ? QStringLiteral("Problem with the Category Form")
                                                  : QStringLiteral("Problem with the Copyright "
                                                                   "Information Form."));
}

TEST_P(LookupEditTest, ExportGivesTrueAfterClose) {
    fillUsedValue();
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TLookupEditForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->CloseButn->click();
    });
    EXPECT_TRUE(GetParam().exportCall("C:\\QVTEMP\\"));
    EXPECT_TRUE(ui.messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothEditors, LookupEditTest, ::testing::ValuesIn(kEditors),
                         [](const auto& info) { return std::string(info.param.name); });

// Copyright notices hold 50 characters: two that share their first 30 stay apart.
TEST(CopyrightEditor, NoticesAreComparedAndWrittenWhole) {
    ListsCatalogue cat;
    qv::ui::ScriptedUi ui;
    const QString ltd = QStringLiteral("Copyright 2026 Harbour Light Studios Ltd");
    const QString inc = QStringLiteral("Copyright 2026 Harbour Light Studios Inc");
    const QString renamed = QStringLiteral("Copyright 2026 Harbour Light Studios Limited");
    ASSERT_EQ(ltd.left(30), inc.left(30));
    for (const QString& notice : {ltd, inc})
        ListsCatalogue::addRow(ListsCatalogue::shipped(LkCopyTableName),
                               {{"Copyright Information", notice}});
    ListsCatalogue::addRow(
        ListsCatalogue::shipped(FotoInfoTableName),
        {{"Album ID", "AAAAAABA"}, {"Picture Number", 1}, {"Copyright Information", ltd}});
    ListsCatalogue::addRow(
        ListsCatalogue::shipped(FotoInfoTableName),
        {{"Album ID", "AAAAAABA"}, {"Picture Number", 2}, {"Copyright Information", inc}});

    TCopyrightForm form(ListsCatalogue::workDir());
    ASSERT_TRUE(form.Table1.findKey({ltd}));
    EXPECT_EQ(form.Edit1->text(), ltd);
    form.Edit1->setText(renamed);
    EXPECT_EQ(form.Edit1->text(), renamed);
    ui.answer(MsgResult::Yes);
    form.OverButnClick();
    EXPECT_EQ(
        ListsCatalogue::column(ListsCatalogue::shipped(FotoInfoTableName), "Copyright Information"),
        QStringList({renamed, inc}));
    EXPECT_EQ(
        ListsCatalogue::column(ListsCatalogue::shipped(LkCopyTableName), "Copyright Information"),
        QStringList({inc, renamed}));
}

// An image that has both categories keeps one row of the new one.
TEST(CategoryEditor, ChangeMergesARowThatHoldsTheNewValueAlready) {
    ListsCatalogue cat;
    qv::ui::ScriptedUi ui;
    ListsCatalogue::addRow(ListsCatalogue::shipped(LkCatsTableName), {{"Category", Old}});
    for (const QString& category : {Old, New})
        ListsCatalogue::addRow(
            ListsCatalogue::shipped(CategoryTableName),
            {{"Album ID", "AAAAAABA"}, {"Picture Number", 1}, {"Category", category}});
    for (const QString& category : {Old, New})
        ListsCatalogue::addRow(ListsCatalogue::shipped(CCategorTableName),
                               {{"Catalogue Number", 4}, {"Category", category}});
    TCategoryForm form(ListsCatalogue::workDir());
    ASSERT_TRUE(form.Table1.findKey({Old}));
    form.Edit1->setText(New);
    ui.answer(MsgResult::Yes);
    form.OverButnClick();
    EXPECT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ListsCatalogue::column(ListsCatalogue::shipped(CategoryTableName), "Category"),
              QStringList({New}));
    EXPECT_EQ(ListsCatalogue::column(ListsCatalogue::shipped(CCategorTableName), "Category"),
              QStringList({New}));
    EXPECT_EQ(ListsCatalogue::column(ListsCatalogue::shipped(LkCatsTableName), "Category"),
              QStringList({New}));
}

} // namespace
