// The program's side of the maintenance library's calls whose answers it uses: the export
// directory goes in as the directory used last and comes back whole, with the tick box; a
// Cancel leaves both as they were.
#include "main/maintenancecalls.h"

#include "platform/ui/scriptedui.h"
#include "support/drivesandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Acts on the first modal dialog that shows, then stops watching.
void whenDialogShows(const std::function<void(QDialog*)>& act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(dialog);
    });
    poll->start(10);
}

void click(QDialog* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text) {
            button->click();
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
    dialog->reject();
}

struct ExportDirCall : ::testing::Test {
    qv::test::DriveSandbox drives;
    qv::ui::ScriptedUi ui;

    void SetUp() override {
        const QString d = drives.addDrive(QLatin1Char('D'), QStringLiteral("PICS"));
        QDir(d).mkpath(QStringLiteral("OUT"));
    }
};

} // namespace

#ifdef QV_HAVE_SABERLIN

TEST_F(ExportDirCall, OkGivesTheDirectoryWithItsBackslashAndTheTickBox) {
    struct Case {
        bool references;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        QString dir = QStringLiteral("D:\\OUT\\"); // the directory used last
        bool include = !c.references;
        QString caption;
        whenDialogShows([&](QDialog* dialog) {
            caption = dialog->windowTitle();
            dialog->findChild<QCheckBox*>()->setChecked(c.references);
            click(dialog, QStringLiteral("OK"));
        });
        ASSERT_TRUE(CallGetExportDir(dir, include));
        EXPECT_EQ(caption, QStringLiteral("Export Information"));
        EXPECT_EQ(dir, QStringLiteral("D:\\OUT\\"));
        EXPECT_EQ(include, c.references);
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
}

TEST_F(ExportDirCall, CancelLeavesTheDirectoryAndTheFlag) {
    QString dir = QStringLiteral("D:\\OUT\\");
    bool include = false;
    whenDialogShows([](QDialog* dialog) {
        dialog->findChild<QCheckBox*>()->setChecked(true);
        click(dialog, QStringLiteral("Cancel"));
    });
    EXPECT_FALSE(CallGetExportDir(dir, include));
    EXPECT_EQ(dir, QStringLiteral("D:\\OUT\\"));
    EXPECT_FALSE(include);
}

#endif
