// The printer set-up dialog: printing to a file chosen and shown as a drive path, through the
// layer's own file dialog; a choice that cannot be written is refused in the program's words
// and the dialog stays open; OK sets the printer, Cancel leaves it as it was.
#include "platform/ui/printsetup.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/scriptedui.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv::ui;

namespace {

// Drive C: is the folder "c" of a temporary host folder, holding OUT\ and a folder OUT\DIR.PDF;
// no other drive is mapped.
class PrintSetup : public ::testing::Test {
protected:
    void SetUp() override {
        root = host.path() + "/c";
        QDir(host.path()).mkpath("c/OUT/DIR.PDF");
        setDialogPathMapping({[&](const QString& drive) {
                                  if (!drive.startsWith("C:\\"))
                                      return QString();
                                  return root + "/" + drive.mid(3).replace('\\', '/');
                              },
                              [&](const QString& native) {
                                  if (!native.startsWith(root + "/"))
                                      return QString();
                                  return "C:\\" + native.mid(root.size() + 1).replace('/', '\\');
                              },
                              [] { return QStringList{"C:\\"}; }});
        printer.setOutputFormat(QPrinter::PdfFormat);
    }
    void TearDown() override { setDialogPathMapping({}); }

    // Shows the dialog, types the file's name into its edit and presses Return.
    void typeFile(PrintSetupDialog& dialog, const QString& text) {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* edit = dialog.fileEdit();
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QTemporaryDir host;
    QString root;
    QPrinter printer{QPrinter::HighResolution};
    ScriptedUi ui;
};

} // namespace

TEST_F(PrintSetup, TheFileChosenIsShownAndTakenAsADrivePath) {
    printer.setOutputFileName(root + "/OUT/EARLIER.PDF");
    struct Case {
        const char* typed;
        const char* refusal; // empty: accepted
        const char* file;    // the printer's file afterwards, under the host folder
    } cases[] = {
        {"C:\\OUT\\ONE.PDF", "", "/OUT/ONE.PDF"},
        {"C:\\OUT\\TWO", "", "/OUT/TWO.PDF"},
        {"", "Enter the name of the file to print to.", "/OUT/EARLIER.PDF"},
        {"ONE.PDF",
         "Enter the full name of the file to print to, starting with its drive (C:\\REPORT.PDF).",
         "/OUT/EARLIER.PDF"},
        {"Q:\\ONE.PDF",
         "Enter the full name of the file to print to, starting with its drive (C:\\REPORT.PDF).",
         "/OUT/EARLIER.PDF"},
        {"C:\\NONE\\ONE.PDF", "The folder C:\\NONE\\ does not exist.", "/OUT/EARLIER.PDF"},
        {"C:\\OUT\\DIR.PDF", "Cannot print to C:\\OUT\\DIR.PDF: the file cannot be written.",
         "/OUT/EARLIER.PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        printer.setOutputFileName(root + "/OUT/EARLIER.PDF");
        ui.clear();
        PrintSetupDialog dialog(&printer);
        EXPECT_EQ(dialog.printerBox()->currentText(), "Print to File (PDF)");
        EXPECT_EQ(dialog.fileEdit()->text(), "C:\\OUT\\EARLIER.PDF");
        typeFile(dialog, QString::fromLatin1(c.typed));
        const bool accepted = QString::fromLatin1(c.refusal).isEmpty();
        EXPECT_EQ(ui.texts(), accepted ? QStringList{} : QStringList{c.refusal});
        EXPECT_EQ(dialog.isVisible(), !accepted);
        EXPECT_EQ(dialog.result(), accepted ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(printer.outputFileName(), root + c.file);
        if (!accepted)
            EXPECT_TRUE(dialog.fileEdit()->hasFocus());
    }
}

TEST_F(PrintSetup, BrowseAsksTheFileDialogInDrivePaths) {
    printer.setOutputFileName(root + "/OUT/EARLIER.PDF");
    ui.fileAnswer({true, {"C:\\OUT\\PICKED.PDF"}, 1});
    PrintSetupDialog dialog(&printer);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.browseButton(), Qt::LeftButton);
    ASSERT_EQ(ui.fileRequests().size(), 1);
    const FileDialogRequest& asked = ui.fileRequests().first();
    EXPECT_EQ(asked.mode, FileDialogMode::Save);
    EXPECT_EQ(asked.initialDir, "C:\\OUT\\");
    EXPECT_EQ(asked.fileName, "EARLIER.PDF");
    // The question before a file is replaced comes when a report is printed into it.
    EXPECT_FALSE(asked.overwritePrompt);
    EXPECT_EQ(dialog.fileEdit()->text(), "C:\\OUT\\PICKED.PDF");
    EXPECT_TRUE(dialog.isVisible()) << "Browse is not the dialog's default button";
    QTest::keyClick(dialog.fileEdit(), Qt::Key_Return);
    EXPECT_EQ(printer.outputFileName(), root + "/OUT/PICKED.PDF");
}

// The paper and its orientation go to the printer with OK; Cancel changes nothing.
TEST_F(PrintSetup, OkSetsThePaperAndOrientationAndCancelLeavesThePrinter) {
    printer.setOutputFileName(root + "/OUT/A.PDF");
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        PrintSetupDialog dialog(&printer);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.paperBox()->currentText(), QPageSize(QPageSize::A4).name());
        EXPECT_TRUE(dialog.portraitButton()->isChecked());
        dialog.paperBox()->setCurrentIndex(
            dialog.paperBox()->findText(QPageSize(QPageSize::A5).name()));
        QTest::mouseClick(dialog.landscapeButton(), Qt::LeftButton);
        QTest::keyClick(&dialog, ok ? Qt::Key_Return : Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(printer.pageLayout().pageSize().id(), ok ? QPageSize::A5 : QPageSize::A4);
        EXPECT_EQ(printer.pageLayout().orientation(),
                  ok ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    EXPECT_EQ(ui.texts(), QStringList{});
}
