// The category and copyright-notice editors: insert, change and delete, and how a change or a
// deletion reaches the image table, the saved criteria and the current criteria. Every case
// runs over both editors.
#include "support_listsfixture.h"

#include "core/catalogtables.h"
#include "core/catalogueunits.h"
#include "maintain/lookupedit.h"
#include "maintain/saberlin.h"
#include "platform/db/connection.h"
#include "platform/db/tables.h"
#include "platform/ui/cursor.h"
#include "platform/win/drivemap.h"
#include "support/catalogueunitsguard.h"
#include "support/fixturecopy.h"
#include "support/killedchild.h"
#include "support/unitfaults.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using liststest::ListsCatalogue;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

const bool inMemory = qv::test::temporaryFilesInMemory();

struct EditorCase {
    const char* name;
    const LookupListDef& (*list)();
    bool (*exportCall)(const char*);
};

const EditorCase kEditors[] = {
    {"Category", &CategoryListDef, &EditCategory},
    {"Copyright", &CopyrightListDef, &EditCopyright},
};

// Old is the value under edit, New is what it becomes, and Other is a second value kept in every
// table, so each test can check that rows not holding Old stay untouched.
const QString Old = QStringLiteral("Beaches");
const QString New = QStringLiteral("Coast");
const QString Other = QStringLiteral("Mountains");

// Counts the paints of a widget made while the hourglass shows.
class PaintWatch : public QObject {
public:
    // The watch installs itself as the widget's event filter. Qt removes the filter when either
    // object is destroyed, so the watch may be a local that outlives or predeceases the widget.
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    int paintsUnderHourglass = 0;

protected:
    // Returning false lets every paint still reach the widget. The filter only counts the paints
    // that arrive while the hourglass is up.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && qv::ui::hourglassShown())
            ++paintsUnderHourglass;
        return false;
    }
};

// Each test gets a fresh ListsCatalogue and ScriptedUi. The ui records every message box the
// editors ask for and hands back the queued answers, so no box is ever shown.
class LookupEditTest : public ::testing::TestWithParam<EditorCase> {
protected:
    ListsCatalogue cat;
    qv::ui::ScriptedUi ui;
    // Members initialise in declaration order, so list is read from GetParam after cat and ui
    // exist. It supplies every table name, the field name and the message texts that the helpers
    // and expectations use.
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
    // A saved-criteria row is keyed by catalogue number, so one catalogue can hold several values.
    // In fillUsedValue catalogue 2 holds both Old and Other.
    void addSaved(int number, const QString& value) {
        ListsCatalogue::addRow(ListsCatalogue::shipped(list.savedTable),
                               {{"Catalogue Number", number}, {list.field, value}});
    }
    // Current criteria live in the work directory, while the lookup, saved and image tables are
    // the shipped ones.
    void addCurrent(const QString& value) {
        ListsCatalogue::addRow(ListsCatalogue::work(list.currentTable), {{list.field, value}});
    }
    void addLookup(const QString& value) {
        ListsCatalogue::addRow(ListsCatalogue::shipped(list.lookupTable), {{list.field, value}});
    }

    // The value used by three images, two saved criteria and the current criteria, beside
    // another value in each table.
    void fillUsedValue() {
        // After this, Old sits in three images, catalogues 1 and 2 and the current criteria, and
        // Other once in each. Image counts come to three Old and one Other, which the expectations
        // {New, New, New, Other} rely on.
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

    // Sorting makes the comparisons independent of row order. Cleared notices read as empty
    // strings and sort first, as in {"", "", "", Other}.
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

    // Every table and file of the program and work directories.
    static qv::test::CatalogueState catalogue() {
        // The snapshot covers the program directory PROG and the work directory QVTEMP on the
        // mapped C drive. Comparing two snapshots shows whether a failed command left both
        // directories as they were.
        const QString c = qv::win::driveRoot(QLatin1Char('C'));
        return qv::test::catalogueState(
            {c + QStringLiteral("/PROG"), c + QStringLiteral("/QVTEMP")}, qv::win::toDrivePath);
    }

    // setUpOk is only an EXPECT, so a failed set-up is reported and the form is still returned.
    std::unique_ptr<TLookupEditForm> openEditor() {
        auto form = std::make_unique<TLookupEditForm>(list, ListsCatalogue::workDir());
        EXPECT_TRUE(form->setUpOk());
        return form;
    }
    // findKey moves the editor's cursor onto the row, and the form then shows that row in Edit1.
    // An ASSERT in a void helper returns only from the helper, so the calling test goes on after a
    // miss.
    void select(TLookupEditForm& form, const QString& value) {
        ASSERT_TRUE(form.Table1.findKey({value}));
    }
};

// The change asks one confirmation without a beep, built from changeQuestion with Old then New.
// After Yes, every Old in the images, saved criteria, current criteria and lookup list reads New,
// and Other stays.
TEST_P(LookupEditTest, ChangeRewritesEveryTableThatHoldsTheValue) {
    fillUsedValue();
    auto form = openEditor();
    select(*form, Old);
    EXPECT_EQ(form->Edit1->text(), Old); // the selected row shows in the edit
    form->Edit1->setText(New);
    // The answer is queued before the click, because the question is asked inside OverButnClick.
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

// Deleting asks one question, from deleteQuestion with Old. After Yes, Old is gone from every
// table while Other survives.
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
        // The cleared notices of the three Old records read as empty strings.
        EXPECT_EQ(imageValues(), QStringList({"", "", "", Other}));
    }
    EXPECT_EQ(saved(), QStringList({Other}));
    EXPECT_EQ(current(), QStringList({Other}));
    EXPECT_EQ(lookup(), QStringList({Other}));
}

// Each command asks its question and stops at No, so two messages in all and every table keeps its
// three Old images and criteria.
TEST_P(LookupEditTest, AnsweringNoChangesNothing) {
    fillUsedValue();
    auto form = openEditor();
    select(*form, Old);
    form->Edit1->setText(New);
    ui.answer({MsgResult::No});
    form->OverButnClick();
    // Old is selected again so the delete targets it whatever the refused change left selected.
    select(*form, Old);
    ui.answer({MsgResult::No});
    form->DeleteButnClick();

    EXPECT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(imageValues().count(Old), 3);
    EXPECT_EQ(saved(), QStringList({Old, Old, Other}));
    EXPECT_EQ(current(), QStringList({Old, Other}));
    EXPECT_EQ(lookup(), QStringList({Old, Other}));
}

// Overwriting a value with itself returns without asking. Overwriting it with a value already
// listed warns with a beep using duplicateText and writes nothing.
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

// A definition with an empty blankChangeText makes the editor beep with no box; otherwise that
// text is shown. Either way the list keeps both values.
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

// With the current-criteria table deleted from the work directory, the change asks its question,
// raises no error, and does not create the table again.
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

// Without the saved-criteria table the change shows changeErrors[1], an error with a beep. The
// image table written before that point is put back, so the whole snapshot matches. Deleting
// afterwards meets the same table and shows deleteErrors[1].
TEST_P(LookupEditTest, ATableThatCannotBeOpenedUndoesThePropagation) {
    fillUsedValue();
    qv::db::deleteTable(ListsCatalogue::shipped(list.savedTable));
    const qv::test::CatalogueState before = catalogue();
    auto form = openEditor();
    select(*form, Old);
    form->Edit1->setText(New);
    ui.answer(MsgResult::Yes);
    form->OverButnClick();
    ASSERT_EQ(ui.messages().size(), 2);
    EXPECT_EQ(ui.messages()[1].kind, MsgKind::Error);
    EXPECT_TRUE(ui.messages()[1].beep);
    EXPECT_EQ(ui.messages()[1].text, list.changeErrors[1]);
    // The image table rewritten before the failure is as it was, and so is every other table.
    EXPECT_EQ(catalogue(), before);
    EXPECT_FALSE(qv::ui::hourglassShown());
    EXPECT_EQ(form->Edit1->text(), Old); // the list still shows the old value selected

    select(*form, Old);
    ui.answer(MsgResult::Yes);
    form->DeleteButnClick();
    EXPECT_EQ(ui.messages().last().text, list.deleteErrors[1]);
    EXPECT_EQ(catalogue(), before);
}

// A failure at any step of the store (a table that cannot be opened, a write or the commit
// that fails) leaves the whole catalogue as it was and tells the user: the box of the table
// that could not be opened, or the store's own text.
TEST_P(LookupEditTest, FailureAtAnyStepLeavesTheCatalogueAsBefore) {
    fillUsedValue();
    ListsCatalogue::addRow(ListsCatalogue::shipped(ImgSetNmTableName),
                           {{"Image Set Name", "Harbour"}, {"Image Set Number", 1}});
    ListsCatalogue::addRow(
        ListsCatalogue::shipped(ImgSetsTableName),
        {{"Image Set Number", 1}, {"Album ID", "AAAAAABA"}, {"Image Number", 1}});
    ListsCatalogue::addRow(ListsCatalogue::shipped(CatalogTableName),
                           {{"Catalogue Name", "Beach days"}, {"Catalogue Number", 1}});
    auto form = openEditor();
    form->show();

    // errors points at the definition's three table-open messages. typed is empty for delete,
    // which needs no text.
    struct Command {
        const char* name;
        QPushButton* button;
        QString typed; // empty: nothing typed
        const QString* errors;
    };
    const Command commands[] = {
        {"change", form->OverButn, New, list.changeErrors},
        {"delete", form->DeleteButn, QString(), list.deleteErrors},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        const qv::test::CatalogueState before = catalogue();
        select(*form, Old);
        QSet<QString> refusals;
        // As used here, forEachFault runs the command once for each step with that step failing,
        // checks the outcome after each run, and gives the number of steps.
        const int steps = qv::test::forEachFault(
            [&] {
                // Clearing the ui before each run keeps last() pointing at this run's box.
                ui.clear();
                if (!command.typed.isEmpty()) {
                    // selectAll then keyClicks replaces the text as a user's typing would.
                    form->Edit1->selectAll();
                    QTest::keyClicks(form->Edit1, command.typed);
                }
                ui.answer(MsgResult::Yes);
                QTest::mouseClick(command.button, Qt::LeftButton);
            },
            [&](int step) {
                EXPECT_EQ(catalogue(), before) << "step " << step;
                EXPECT_FALSE(qv::ui::hourglassShown()) << "step " << step;
                // The list shows the value as it is, still selected.
                EXPECT_EQ(form->Edit1->text(), Old) << "step " << step;
                ASSERT_FALSE(ui.messages().isEmpty()) << "step " << step;
                const qv::ui::MessageRequest& box = ui.messages().last();
                EXPECT_EQ(box.kind, MsgKind::Error) << "step " << step;
                // The box of a table that could not be opened, or the store's own text.
                if (std::find(command.errors, command.errors + 3, box.text) != command.errors + 3) {
                    EXPECT_TRUE(box.beep);
                    refusals.insert(box.text);
                } else {
                    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Disk full.")))
                        << "step " << step << ": " << box.text.toStdString();
                }
            });
        // Each of the three tables was found unopenable at one step.
        EXPECT_EQ(refusals.size(), command.errors[0] == command.errors[1] ? 1 : 3);
        // More than three steps means write or commit steps failed beyond the three table opens.
        // Since the final run completed, only its question remains and the catalogue has changed.
        // The refusal count is 1 when the definition shares one text for all tables, otherwise 3.
        EXPECT_GT(steps, 3);
        EXPECT_EQ(ui.messages().size(), 1); // the question alone
        EXPECT_NE(catalogue(), before);
        // Put the value back for the next command.
        if (command.typed == New) {
            select(*form, New);
            form->Edit1->setText(Old);
            ui.answer(MsgResult::Yes);
            form->OverButnClick();
        }
    }
}

// The window repaints under the hourglass before the rows are rewritten, and the hourglass
// goes when the work is done.
TEST_P(LookupEditTest, WindowPaintsUnderTheHourglass) {
    // Waiting after exposure lets the window's first paints finish before the watch starts
    // counting.
    fillUsedValue();
    auto form = openEditor();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTest::qWait(20);
    PaintWatch watch(form->wwDBGrid1->viewport());
    const struct {
        QPushButton* button;
        QString selected;
    } commands[] = {{form->OverButn, Old}, {form->DeleteButn, New}};
    for (const auto& command : commands) {
        select(*form, command.selected);
        form->Edit1->selectAll();
        QTest::keyClicks(form->Edit1, New);
        watch.paintsUnderHourglass = 0;
        // The question's box goes and uncovers the grid.
        ui.answerWith([&](const qv::ui::MessageRequest&) {
            form->wwDBGrid1->viewport()->update();
            return MsgResult::Yes;
        });
        QTest::mouseClick(command.button, Qt::LeftButton);
        EXPECT_GE(watch.paintsUnderHourglass, 1);
        EXPECT_FALSE(qv::ui::hourglassShown());
    }
    EXPECT_EQ(lookup(), QStringList({Other}));
}

// A value of full length in capitals shows whole in the list, whose one column fills the grid.
TEST_P(LookupEditTest, AFullLengthValueShowsWhole) {
    // The fifty capitals are cut to the list's value length, at most 30. With a valueLength of 50
    // the first 30 are shown, and capitals give a wide text for the width check.
    const QString full = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWX")
                             .left(std::min(list.valueLength, 30));
    addLookup(full);
    auto form = openEditor();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QCoreApplication::processEvents();
    const auto* grid = form->wwDBGrid1;
    const QModelIndex cell = grid->model()->index(0, 0);
    ASSERT_EQ(cell.data().toString(), full);
    // The text and the margins a cell keeps on each side.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    EXPECT_GE(grid->visualRect(cell).width(),
              grid->fontMetrics().horizontalAdvance(full) + 2 * margin);
    EXPECT_EQ(grid->columnWidth(0), grid->viewport()->width());
}

// A new value is added silently. The same value again shows duplicateText, and a blank insert adds
// nothing, leaving two values.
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

// With an empty lookup list nothing is selected, so change and delete do nothing and ask nothing,
// even though an image row exists with an empty value.
TEST_P(LookupEditTest, EmptyListHasNothingToChangeOrDelete) {
    addImageValue("AAAAAABA", 1, QString());
    auto form = openEditor();
    form->Edit1->setText(New);
    form->OverButnClick();
    form->DeleteButnClick();
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(lookup(), QStringList());
}

// With the lookup table gone, the export shows the definition's openError (an error with a beep),
// then a warning without a beep naming the form, and gives false.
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
    // The zero timer fires once the export's modal loop runs and clicks Close. Its ASSERT returns
    // only from the lambda.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TLookupEditForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->CloseButn->click();
    });
    EXPECT_TRUE(GetParam().exportCall("C:\\QVTEMP\\"));
    EXPECT_TRUE(ui.messages().isEmpty());
}

// Renaming and deleting a value from beneath the engine, with the units' commit record in the
// program directory: a full disk or a failing medium at each file call (each every-th), or a
// kill there. After the next start every table is whole, nothing is left over, the tables are
// as before or as after, and a failure was reported exactly when the command did not end whole.
TEST_P(LookupEditTest, EachCallFailingOrKilledLeavesTheCatalogueWhole_every4) {
    // The units' commit record lives in the program directory. Before each run, restore closes the
    // unit connection and then copies the fixture directories back. state is the snapshot,
    // failures gathers the text of every error box, and every is 4. Both rename and delete pass
    // through expectWholeFromBeneath.
    fillUsedValue();
    const qv::test::CatalogueUnits units(ListsCatalogue::programDir());
    const QString c = qv::win::driveRoot(QLatin1Char('C'));
    qv::test::Beneath b;
    b.folders = {c + QStringLiteral("/PROG"), c + QStringLiteral("/QVTEMP")};
    const qv::test::DirectoryCopy fixture(b.folders);
    b.restore = [&] {
        qv::db::closeUnitConnection();
        fixture.restore();
    };
    b.state = catalogue;
    b.failures = [&] {
        QStringList failures;
        for (const qv::ui::MessageRequest& m : ui.messages())
            if (m.kind == MsgKind::Error)
                failures << m.text;
        return failures;
    };
    b.every = 4;
    for (const bool rename : {true, false}) {
        b.command = [&] {
            ui.clear();
            // Beneath the engine the editor's own set-up may fail (and say so).
            auto form = std::make_unique<TLookupEditForm>(list, ListsCatalogue::workDir());
            // A set-up that fails beneath the engine has already shown its own error, which
            // failures collects, so the command just ends.
            if (!form->setUpOk())
                return;
            select(*form, Old);
            ui.answer(MsgResult::Yes);
            if (rename) {
                form->Edit1->setText(New);
                form->OverButnClick();
            } else {
                form->DeleteButnClick();
            }
        };
        qv::test::expectWholeFromBeneath(rename ? "change" : "delete", b);
    }
    // The connection left by the last run is closed once both commands are done.
    qv::db::closeUnitConnection();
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
    // The two notices match in their first 30 characters but differ after. Renaming one must leave
    // the other's image record and lookup row untouched, which holds only if whole notices are
    // compared and written.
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
    // Image 1, catalogue 4 and the current criteria each hold both Old and New. After the rename
    // each keeps a single New row. Image 2 and catalogue 5 are plain renames, giving {New, New} in
    // both tables, with the question as the only message.
    ListsCatalogue cat;
    qv::ui::ScriptedUi ui;
    ListsCatalogue::addRow(ListsCatalogue::shipped(LkCatsTableName), {{"Category", Old}});
    for (const QString& category : {Old, New})
        ListsCatalogue::addRow(
            ListsCatalogue::shipped(CategoryTableName),
            {{"Album ID", "AAAAAABA"}, {"Picture Number", 1}, {"Category", category}});
    for (const QString& category : {Old, New}) {
        ListsCatalogue::addRow(ListsCatalogue::shipped(CCategorTableName),
                               {{"Catalogue Number", 4}, {"Category", category}});
        ListsCatalogue::addRow(ListsCatalogue::work(QCategorTableName), {{"Category", category}});
    }
    // Other keys keep their rows: another image, another saved criteria.
    ListsCatalogue::addRow(ListsCatalogue::shipped(CategoryTableName),
                           {{"Album ID", "AAAAAABA"}, {"Picture Number", 2}, {"Category", Old}});
    ListsCatalogue::addRow(ListsCatalogue::shipped(CCategorTableName),
                           {{"Catalogue Number", 5}, {"Category", Old}});
    TCategoryForm form(ListsCatalogue::workDir());
    ASSERT_TRUE(form.Table1.findKey({Old}));
    form.Edit1->setText(New);
    ui.answer(MsgResult::Yes);
    form.OverButnClick();
    EXPECT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ListsCatalogue::column(ListsCatalogue::shipped(CategoryTableName), "Category"),
              QStringList({New, New}));
    EXPECT_EQ(ListsCatalogue::column(ListsCatalogue::shipped(CCategorTableName), "Category"),
              QStringList({New, New}));
    EXPECT_EQ(ListsCatalogue::column(ListsCatalogue::work(QCategorTableName), "Category"),
              QStringList({New}));
    EXPECT_EQ(ListsCatalogue::column(ListsCatalogue::shipped(LkCatsTableName), "Category"),
              QStringList({New}));
}

// A rename over 2,000 images killed at any moment: after the next start every row, the saved
// and current criteria and the list name the category alike, all old or all new.
TEST(CategoryEditor, KilledRenameLeavesEveryRowOldOrNew) {
    // Every image holds Birds and Sky, 4,000 rows in all. The rows are written in one transaction
    // through one prepared statement that is reset before each rebinding.
    ListsCatalogue cat;
    const QString names[2] = {QStringLiteral("Birds"), QStringLiteral("Swallows")};
    constexpr int Images = 2000;
    {
        qv::db::Connection c;
        const QString images =
            c.qualifiedRecordTable(c.attach(ListsCatalogue::shipped(CategoryTableName)));
        qv::db::inTransaction(c, [&] {
            qv::db::Statement add =
                c.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(images));
            for (int n = 1; n <= Images; ++n) {
                for (const QString& category : {names[0], QStringLiteral("Sky")}) {
                    add.bindAll({QStringLiteral("AAAAAABA"), n, category});
                    add.step();
                    add.reset();
                }
            }
        });
    }
    ListsCatalogue::addRow(ListsCatalogue::shipped(LkCatsTableName), {{"Category", names[0]}});
    ListsCatalogue::addRow(ListsCatalogue::shipped(LkCatsTableName), {{"Category", "Sky"}});
    for (int number : {1, 2})
        ListsCatalogue::addRow(ListsCatalogue::shipped(CCategorTableName),
                               {{"Catalogue Number", number}, {"Category", names[0]}});
    ListsCatalogue::addRow(ListsCatalogue::work(QCategorTableName), {{"Category", names[0]}});

    // Each matching cell adds the bool, as 0 or 1, to the count.
    auto count = [](const QString& table, const QString& value) {
        qint64 n = 0;
        for (const QString& v : ListsCatalogue::column(table, "Category"))
            n += v == value;
        return n;
    };
    // Each round runs the renames in a child that is killed at a different moment. The second
    // argument cycles 1, 2, 3 and the third grows by 4,000 microseconds a round; round 5, for
    // example, gives 3 and 20,000.
    for (int round = 0; round < 8; ++round) {
        // A different moment of the next rename each round.
        ASSERT_TRUE(qv::test::killChildAfter(
            [&](int report) {
                // Back and forth, from whichever name the rows hold now.
                int from =
                    qv::db::Cursor(ListsCatalogue::shipped(LkCatsTableName)).findKey({names[0]})
                        ? 0
                        : 1;
                // The direction is whichever name the lookup list holds. An empty result lets the
                // loop flip the direction and rename back, and reportRun tells the parent a rename
                // completed, stopping the loop when it gives false.
                while (ChangeLookupValue(CategoryListDef(), ListsCatalogue::workDir(), names[from],
                                         names[1 - from])
                           .isEmpty()) {
                    from = 1 - from;
                    if (!qv::test::reportRun(report))
                        return;
                }
            },
            1 + round % 3, useconds_t(round * 4000)))
            << "round " << round;

        // now is the name the lookup list holds after the kill. Every table must agree with it:
        // 2,000 image rows of it, none of the other name, 2,000 Sky rows, both saved criteria and
        // the current criteria.
        const int now = count(ListsCatalogue::shipped(LkCatsTableName), names[0]) == 1 ? 0 : 1;
        SCOPED_TRACE(
            QStringLiteral("round %1, rows named %2").arg(round).arg(names[now]).toStdString());
        EXPECT_EQ(ListsCatalogue::column(ListsCatalogue::shipped(LkCatsTableName), "Category"),
                  now == 0 ? QStringList({names[0], "Sky"}) : QStringList({"Sky", names[1]}));
        EXPECT_EQ(count(ListsCatalogue::shipped(CategoryTableName), names[now]), Images);
        EXPECT_EQ(count(ListsCatalogue::shipped(CategoryTableName), names[1 - now]), 0);
        EXPECT_EQ(count(ListsCatalogue::shipped(CategoryTableName), "Sky"), Images);
        EXPECT_EQ(count(ListsCatalogue::shipped(CCategorTableName), names[now]), 2);
        EXPECT_EQ(count(ListsCatalogue::work(QCategorTableName), names[now]), 1);
    }
}

} // namespace
