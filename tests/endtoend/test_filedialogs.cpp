// Qt's own file dialogs as a new user meets them: a folder of the kernel's (/proc) that Qt's
// settings remember from before never stops the program, nor can one be opened from the Print
// Setup's Browse; the dialog opens in the program's own start folder and goes on.
#include "support_printing.h"
#include "support_roads.h"

#include "main/mainform.h"
#include "main/showform.h"
#include "platform/ui/printsetup.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

using namespace qv::e2e;
using qv::ui::MsgResult;

namespace {

// Qt's memory of its file dialogs, in the user's QtProject settings.
QSettings qtDialogMemory() {
    return QSettings(QSettings::UserScope, QStringLiteral("QtProject"));
}

bool kernelPath(const QString& path) {
    for (const char* root : {"/proc", "/sys", "/dev"})
        if (path == QLatin1String(root) || path.startsWith(QLatin1String(root) + QLatin1Char('/')))
            return true;
    return false;
}

} // namespace

// Before the program's first file dialog Qt's settings name /proc as the last folder, and /proc
// and /sys in the history (as another Qt program or an earlier run may leave them): Select in
// the add dialog opens in drive C, the program's start folder, and the photograph typed is
// added. The Print Setup's Browse then refuses Z:\proc typed into it, and stays where it was.
TEST(FileDialogs, AProcRememberedFromBeforeNeverStopsTheProgram) {
    {
        QSettings memory = qtDialogMemory();
        memory.beginGroup(QStringLiteral("FileDialog"));
        memory.setValue(QStringLiteral("lastVisited"), QStringLiteral("file:///proc"));
        memory.setValue(QStringLiteral("history"),
                        QStringList{QStringLiteral("file:///proc"), QStringLiteral("file:///sys")});
        memory.setValue(QStringLiteral("shortcuts"), QStringList{QStringLiteral("file:///dev")});
    }
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    copyPhoto(QStringLiteral("Kite"), QStringLiteral("C:\\PICS\\KEPT\\KITE.JPG"));
    const QString id =
        newAlbum(program, QStringLiteral("Kept Folder"), QStringLiteral("C:\\ALBUMS\\"));
    ASSERT_FALSE(id.isEmpty());

    QString opened;
    QStringList history;
    inAddDialog(program, [&](QWidget* form) {
        onModal<QFileDialog>([&](QFileDialog* dialog) {
            opened = dialog->directory().absolutePath();
            history = dialog->history();
            answerFileDialog(dialog, QStringLiteral("\"C:\\PICS\\KEPT\\KITE.JPG\""));
            settle(20);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the file dialog did not take the photograph";
                dialog->reject();
            }
        });
        click(form, QStringLiteral("Select"));
        EXPECT_TRUE(waitFor(&modalStepsDone, 30000));
        EXPECT_EQ(addDialogRows(form), 1);
        click(form, QStringLiteral("OK"));
    });
    EXPECT_EQ(opened, home());
    for (const QString& folder : history)
        EXPECT_FALSE(kernelPath(folder)) << folder.toStdString();
    EXPECT_EQ(imagesOf(id).size(), 1) << program.boxes().toStdString();
    {
        QSettings memory = qtDialogMemory();
        const QUrl last(memory.value(QStringLiteral("FileDialog/lastVisited")).toString());
        EXPECT_FALSE(kernelPath(last.toLocalFile())) << last.toString().toStdString();
    }

    // Print Setup, Print to File, Browse: Z:\proc typed into the name box is refused.
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    program.ui().clear();
    program.ui().answer(MsgResult::Ok);
    QString browsedFrom, browsedAfter;
    onModal(QStringLiteral("QDialog"), QStringLiteral("Image Information"), [&](QWidget* dialog) {
        click(dialog, QStringLiteral("Setup"));
        settle(50);
        click(dialog, QStringLiteral("Close"));
    });
    onModal(QStringLiteral("QDialog"), QStringLiteral("Print Setup"), [&](QWidget* dialog) {
        auto* setup = dynamic_cast<qv::ui::PrintSetupDialog*>(dialog);
        if (!setup) {
            ADD_FAILURE() << "no Print Setup";
            click(dialog, QStringLiteral("Cancel"));
            return;
        }
        // Print to File is the list's last entry: End chooses it.
        setup->printerBox()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(setup->printerBox(), Qt::Key_End);
        click(setup->browseButton());
        settle(50);
        click(dialog, QStringLiteral("Cancel"));
    });
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        browsedFrom = dialog->directory().absolutePath();
        answerFileDialog(dialog, QStringLiteral("Z:\\proc\\"));
        settle(20);
        browsedAfter = dialog->directory().absolutePath();
        dialog->reject();
    });
    trigger(browser, QStringLiteral("ImageInformation1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 60000)) << program.boxes().toStdString();
    EXPECT_EQ(browsedFrom, home());
    EXPECT_EQ(browsedAfter, home());
    EXPECT_EQ(program.ui().texts(), QStringList{QStringLiteral("Z:\\proc\\ cannot be opened.")});
}
