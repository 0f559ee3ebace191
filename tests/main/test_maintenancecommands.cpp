// The main window's commands that run the maintenance library's dialogs.
#include "support_programdir.h"

#include "main/mainform.h"
#include "platform/ui/scriptedui.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using qv::test::ProgramWorld;

namespace {

struct MaintenanceCommands : ::testing::Test {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    std::unique_ptr<TMainForm> form;

    void SetUp() override {
        // The volume label table gets a row for the program disk, on drive P, before start-up.
        world.append(world.table(QStringLiteral("VOLLABEL.DB")),
                     {{QStringLiteral("Volume Label"), QStringLiteral("PROGDISK")},
                      {QStringLiteral("Media Description"), QStringLiteral("Program disk")},
                      {QStringLiteral("Drive"), QStringLiteral("P")}});
        form = world.start();
        ASSERT_TRUE(form->StartupSucceeded());
    }

    // Runs the command and returns the caption of the modal dialog it showed (closed at once).
    QString captionShownBy(const std::function<void()>& command) {
        QString caption;
        // Polling every 10 ms, rather than firing one shot, catches the dialog whenever it
        // appears; the timer keeps running inside the dialog's modal loop.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Until the dialog is up, there may be no modal widget or it may not be visible yet,
            // so the poll simply waits for the next tick.
            if (!dialog || !dialog->isVisible())
                return;
            caption = dialog->windowTitle();
            // The poll is stopped before the reject, so no later dialog is caught and the caption
            // stays that of the first one.
            poll.stop();
            dialog->reject();
        });
        poll.start();
        command();
        // An empty caption means no modal dialog appeared while the command ran.
        return caption;
    }
};

} // namespace

TEST_F(MaintenanceCommands, EveryCommandIsEnabledAndShowsItsDialog) {
    // Coming Soon is a submenu, so the action checked for being enabled is its menu action.
    for (QAction* a : {form->Categories2, form->CopyrightInformation2, form->MediaLabels1,
                       form->PopCategories, form->PopCopyrightInformation, form->PopMediaLabels,
                       form->About1, form->ComingSoon1->menuAction()})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    EXPECT_EQ(captionShownBy([&] { form->MediaLabels1->trigger(); }),
              QStringLiteral("Edit Volume and Media Labels"));
    EXPECT_EQ(captionShownBy([&] { form->About1->trigger(); }), QStringLiteral("About Quorvella"));
    EXPECT_EQ(captionShownBy([&] { form->ComingSoon1Click(); }),
              QStringLiteral("Version 2.0 Feature Additions"));
    // None of the commands may show a message box.
    EXPECT_EQ(ui.texts(), QStringList());
}
