// The selection-criteria window's calls into the maintenance library: opening and saving named
// criteria and the active drive, as the main window wires them, and a round trip through the
// library's own save dialog and picker.
#include "support_catalogue.h"

#include "main/mainform.h"
#include "main/maintenancecalls.h"
#include "main/queryform.h"
#include "platform/db/cursor.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/settings.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>

using qv::data::Dataset;
using qv::test::CatalogueWorld;

namespace {

// Tests that the selection-criteria window's load, save and reset-drive actions reach the
// maintenance library. They go first through replaceable caller hooks that record each call, then
// through the library's own save dialog and picker, which DialogAnswers answers. The fixture
// builds a catalogue with two albums and some list entries, then starts and shows the main window.
// open() asks the main window for the criteria window and settles the event loop before reading it
// back. enterCriteria then fills four criteria tables and leaves the image-information row
// unposted, so any save has to store it first.
struct CriteriaLibraryTest : ::testing::Test {
    CatalogueWorld cat;
    qv::ui::ScriptedUi ui;

    void SetUp() override {
        // Written before start so that every test starts the main window from the same stored
        // window state.
        qv::win::writeSetting("Main", "WindowState", "0");
        cat.addAlbum("AAAAAABB", "Alps");
        cat.addAlbum("AAAAAABC", "Beach");
        for (const char* c : {"Sea", "Snow"})
            cat.addListEntry(cat.table("LKCATS.DB"), "Category", c);
        cat.addListEntry(cat.table("LKCOPY.DB"), "Copyright Information", "Mine");
        cat.start();
        ASSERT_TRUE(cat.form->StartupSucceeded());
        cat.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cat.form.get()));
        // The remembered texts are cleared after the main window has started, so each test opens
        // the criteria window with them empty.
        LastAlbumText.clear();
        LastCategoryText.clear();
        LastImageTypeText.clear();
        LastCopyrightText.clear();
    }

    // Clicking the main window's Select Images command makes the criteria window the working
    // window. The cast yields null for any other window, which each test catches with ASSERT_NE.
    TQueryForm* open() {
        cat.form->SelectImages1Click();
        settle();
        return qobject_cast<TQueryForm*>(cat.form->workingWindow());
    }
    // Four rounds of event processing let posted work that posts further work run a few steps
    // deep. Deferred deletes are then delivered, so a window closed with deleteLater is gone
    // before the checks.
    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Stores a value as a control does: the field's text is shown first, then changed.
    static bool type(Dataset& table, const QString& field, const QVariant& value) {
        // Returns setValue's result so the caller can assert that the field took the value.
        table.displayText(field);
        return table.setValue(field, value);
    }
    // Criteria in four of the tables, the image-information row left in insert state as a
    // user leaves it while typing.
    static void enterCriteria(TQueryForm* w) {
        // Each append puts its table into insert state. Only the first three rows are posted here.
        w->QAlbumTable.append();
        ASSERT_TRUE(type(w->QAlbumTable, "Album", "Beach"));
        ASSERT_TRUE(w->QAlbumTable.setValue("Positions", "2-4"));
        ASSERT_TRUE(w->QAlbumTable.post());
        w->QCatTable.append();
        ASSERT_TRUE(type(w->QCatTable, "Category", "Sea"));
        ASSERT_TRUE(w->QCatTable.post());
        w->QCopyTable.append();
        ASSERT_TRUE(type(w->QCopyTable, "Copyright Information", "Mine"));
        ASSERT_TRUE(w->QCopyTable.post());
        w->QFotoTable.append();
        ASSERT_TRUE(w->QFotoTable.setValue("Caption", "sand"));
    }
    // Reads the working-directory copy of a criteria table through cat.work, so it sees what is
    // stored on disk, not what the window's cursor holds.
    QStringList criteria(const QString& table, const QString& field) const {
        return CatalogueWorld::column(cat.work(table), field);
    }
};

// Answers the library's modal dialogs by their captions while it lives. Each answer is queued,
// so that a dialog that opens another (the save dialog's name prompt) is answered too.
class DialogAnswers {
public:
    using Answer = std::function<void(QDialog*)>;
    // A 10 ms timer polls for the active modal widget. A dialog that is shown and not yet in
    // answered_ has its caption recorded in seen and its answer looked up by caption. A caption
    // with no entry in the map gets a reject, so an empty map cancels every dialog.
    explicit DialogAnswers(std::map<QString, Answer> answers) : answers_(std::move(answers)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The poll skips a tick when there is no modal dialog, when the dialog is not visible
            // yet, or when it was already handled on an earlier tick.
            if (!dialog || !dialog->isVisible() || answered_.contains(dialog))
                return;
            answered_.append(dialog);
            seen << dialog->windowTitle();
            const auto answer = answers_.find(dialog->windowTitle());
            QPointer<QDialog> target(dialog);
            // The answer runs from the event loop rather than inside the poll handler. Because the
            // dialog is the context object and target is a QPointer, the answer is dropped if the
            // dialog has been destroyed in the meantime.
            QTimer::singleShot(0, dialog, [this, target, answer] {
                if (!target)
                    return;
                if (answer == answers_.end())
                    target->reject();
                else
                    answer->second(target);
            });
        });
        // The timer belongs to the object, so polling stops when it goes out of scope. Tests put
        // it in braces to limit the answers to one call.
        poll_.start(10);
    }

    // The button text must match exactly, including the & mnemonic. When no button matches, a
    // non-fatal failure is recorded and the dialog is rejected, so the modal loop still ends.
    static void click(QDialog* dialog, const QString& text) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == text) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
        dialog->reject();
    }

    QStringList seen;

private:
    std::map<QString, Answer> answers_;
    QList<QPointer<QDialog>> answered_;
    QTimer poll_;
};

} // namespace

TEST_F(CriteriaLibraryTest, OpenSaveAndResetAreEnabledAndRunTheLibrarysDialogs) {
    cat.world.append(cat.table("CALBUM.DB"),
                     {{"Catalogue Number", 7}, {"Album", "Alps"}, {"Album ID", "AAAAAABB"}});
    QStringList calls;
    QStringList captionsAtSave;
    // Each hook swap returns the caller it replaced. The pick hook answers 7, the catalogue number
    // of the CALBUM row appended above, whose album is Alps.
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

    // From here the three triggers run synchronously through the recording lambdas, so no dialog
    // opens.
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    for (QAction* a : {w->LoadSearchCriteria1, w->SaveSearchCriteria1, w->ResetActiveDrive1})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    enterCriteria(w);
    // The triggers fire in the order save, reset, load, which is the order the calls list is
    // checked against.
    w->SaveSearchCriteria1->trigger();
    w->ResetActiveDrive1->trigger();
    w->LoadSearchCriteria1->trigger();

    // The lambdas capture locals by reference. Restoring the previous callers here keeps the hooks
    // from outliving those locals.
    setCatalogueNumberCaller(std::move(previousPick));
    setSaveCatalogueCaller(std::move(previousSave));
    setResetDriveCaller(std::move(previousReset));

    EXPECT_EQ(calls, (QStringList{"save C:\\QVTEMP\\", "reset", "pick"}));
    // The caption typed into the unposted image-information row was already in QFOTOINF.DB when
    // the library was called, so saving posted it first.
    EXPECT_EQ(captionsAtSave, QStringList{"sand"});
    // The pick replaced the criteria by saved set 7.
    EXPECT_EQ(criteria("QALBUM.DB", "Album"), QStringList{"Alps"});
    EXPECT_EQ(w->QAlbumTable.text("Album"), "Alps");
    // Saved set 7 has only an album row, so loading it leaves the category criteria empty.
    EXPECT_TRUE(criteria("QCATEGOR.DB", "Category").isEmpty());
    // The criteria window is still the working window after the load.
    EXPECT_EQ(cat.form->workingWindow(), w);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
}

TEST_F(CriteriaLibraryTest, SavedCriteriaComeBackThroughTheLibrarysSaveDialogAndPicker) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    enterCriteria(w);
    {
        // Clicking &Save in the save dialog opens the name prompt. That prompt gets "Seaside" in
        // its only line edit and is confirmed with &OK. The seen list proves both dialogs opened
        // in that order.
        DialogAnswers answers({
            {"Save Selection Criteria", [](QDialog* d) { DialogAnswers::click(d, "&Save"); }},
            {"New Selection Criteria",
             [](QDialog* d) {
                 d->findChild<QLineEdit*>()->setText("Seaside");
                 DialogAnswers::click(d, "&OK");
             }},
        });
        // The click blocks in the library's modal dialogs while the polling timer answers them
        // from the same event loop.
        w->SaveSearchCriteria1Click();
        EXPECT_EQ(answers.seen, (QStringList{"Save Selection Criteria", "New Selection Criteria"}));
    }
    // The saved name lands in CATALOG.DB and the stored caption in CFOTOINF.DB.
    EXPECT_EQ(CatalogueWorld::column(cat.table("CATALOG.DB"), "Catalogue Name"),
              QStringList{"Seaside"});
    EXPECT_EQ(CatalogueWorld::column(cat.table("CFOTOINF.DB"), "Caption"), QStringList{"sand"});

    // Clearing the search must empty both the stored criteria and the window's image-information
    // table before the load, so the load alone brings them back.
    w->ClearSearch1Click();
    ASSERT_TRUE(criteria("QALBUM.DB", "Album").isEmpty());
    ASSERT_TRUE(w->QFotoTable.isEmpty());
    {
        // Seaside is the only saved set, so clicking &Load in the picker loads it.
        DialogAnswers answers({{"Load Catalogued Selection Criteria",
                                [](QDialog* d) { DialogAnswers::click(d, "&Load"); }}});
        w->LoadSearchCriteria1Click();
        EXPECT_EQ(answers.seen, QStringList{"Load Catalogued Selection Criteria"});
    }
    EXPECT_EQ(criteria("QALBUM.DB", "Album"), QStringList{"Beach"});
    // Only the album name was typed, but the loaded criteria also hold Beach's album ID, AAAAAABC.
    EXPECT_EQ(criteria("QALBUM.DB", "Album ID"), QStringList{"AAAAAABC"});
    EXPECT_EQ(criteria("QALBUM.DB", "Positions"), QStringList{"2-4"});
    EXPECT_EQ(criteria("QCATEGOR.DB", "Category"), QStringList{"Sea"});
    EXPECT_EQ(criteria("QCOPY.DB", "Copyright Information"), QStringList{"Mine"});
    EXPECT_EQ(criteria("QFOTOINF.DB", "Caption"), QStringList{"sand"});
    // The window shows what was loaded.
    EXPECT_EQ(w->QAlbumTable.text("Album"), "Beach");
    EXPECT_EQ(w->QFotoTable.text("Caption"), "sand");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
}

TEST_F(CriteriaLibraryTest, CancellingThePickerKeepsTheCurrentCriteria) {
    TQueryForm* w = open();
    ASSERT_NE(w, nullptr);
    enterCriteria(w);
    // Posting here makes the stored image-information criteria complete before the cancelled load.
    ASSERT_TRUE(w->QFotoTable.post());
    {
        DialogAnswers answers({}); // every dialog is cancelled
        w->LoadSearchCriteria1Click();
        EXPECT_EQ(answers.seen, QStringList{"Load Catalogued Selection Criteria"});
    }
    // After the picker is rejected, the stored album and caption criteria are unchanged and no
    // message is shown.
    EXPECT_EQ(criteria("QALBUM.DB", "Album"), QStringList{"Beach"});
    EXPECT_EQ(criteria("QFOTOINF.DB", "Caption"), QStringList{"sand"});
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
}
