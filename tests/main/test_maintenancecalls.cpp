// The program's side of the maintenance library's export directory dialog: the directory
// goes in as the one used last and comes back whole, with the tick box; a Cancel leaves both
// as they were.
#include "support_dialogs.h"

#include "main/maintenancecalls.h"
#include "platform/ui/scriptedui.h"
#include "support/drivesandbox.h"

#include <QCheckBox>
#include <QDialog>
#include <gtest/gtest.h>

using qv::test::clickButton;
using qv::test::DialogAnswers;

namespace {

const QString Caption = QStringLiteral("Export Information");

struct ExportDirCall : ::testing::Test {
    qv::test::DriveSandbox drives;
    qv::ui::ScriptedUi ui;

    void SetUp() override {
        const QString d = drives.addDrive(QLatin1Char('D'), QStringLiteral("PICS"));
        QDir(d).mkpath(QStringLiteral("OUT"));
    }
};

} // namespace

TEST_F(ExportDirCall, OkGivesTheDirectoryWithItsBackslashAndTheTickBox) {
    for (bool references : {true, false}) {
        QString dir = QStringLiteral("D:\\OUT\\"); // the directory used last
        bool include = !references;
        DialogAnswers answers({{Caption, [references](QDialog* dialog) {
                                    dialog->findChild<QCheckBox*>()->setChecked(references);
                                    clickButton(dialog, QStringLiteral("OK"));
                                }}});
        ASSERT_TRUE(CallGetExportDir(dir, include));
        EXPECT_EQ(answers.seen, QStringList{Caption});
        EXPECT_EQ(dir, QStringLiteral("D:\\OUT\\"));
        EXPECT_EQ(include, references);
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join('|').toStdString();
}

TEST_F(ExportDirCall, CancelLeavesTheDirectoryAndTheFlag) {
    QString dir = QStringLiteral("D:\\OUT\\");
    bool include = false;
    DialogAnswers answers({{Caption, [](QDialog* dialog) {
                                dialog->findChild<QCheckBox*>()->setChecked(true);
                                clickButton(dialog, QStringLiteral("Cancel"));
                            }}});
    EXPECT_FALSE(CallGetExportDir(dir, include));
    EXPECT_EQ(answers.seen, QStringList{Caption});
    EXPECT_EQ(dir, QStringLiteral("D:\\OUT\\"));
    EXPECT_FALSE(include);
}
