// Printing to a file on the system's printer: the file is chosen in the printer set-up as a
// drive path, through its widgets, and each print of a report writes that file and no other;
// a run of one image per page puts all its images in it, each sheet turned to its image.
#include "reports/oneform.h"
#include "reports/thmbform.h"

#include "platform/report/printerdevice.h"
#include "platform/ui/printsetup.h"
#include "support_album.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv::report;
using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

class PrintToFile : public ::testing::Test {
protected:
    void SetUp() override {
        tables = std::make_unique<ReportAlbum>(sandbox);
        const QString id = tables->addAlbum(QStringLiteral("Coast"));
        tables->addImage(id, ImageEntry{1, 300, 400, QStringLiteral("Cliffs")});
        tables->addImage(id, ImageEntry{2, 600, 300, QStringLiteral("Bay")});
        tables->addImage(id, ImageEntry{3, 300, 400, QStringLiteral("Lighthouse")});
        device = std::make_shared<QtPrinterDevice>();
        setCurrentPrinter(device);
        QDir().mkpath(sandbox.path(QStringLiteral("drive-D/OUT")));
    }
    void TearDown() override { setCurrentPrinter(nullptr); }

    QString hostFile() const { return sandbox.path(QStringLiteral("drive-D/OUT/ONE.PDF")); }
    static QString replaceQuestion() {
        return QStringLiteral("D:\\OUT\\ONE.PDF already exists.\r\nDo you want to replace it?");
    }
    QByteArray printed() const {
        QFile file(hostFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList filesWritten() const {
        return QDir(sandbox.path(QStringLiteral("drive-D/OUT"))).entryList(QDir::Files);
    }

    DriveSandbox sandbox;
    std::unique_ptr<ReportAlbum> tables;
    std::shared_ptr<QtPrinterDevice> device;
    qv::ui::ScriptedUi ui{qv::ui::ScriptedUi::Dialogs::OnScreen};
};

TEST_F(PrintToFile, EveryPrintWritesTheFileChosenWithAllItsPages) {
    const Orientation before = device->orientation();
    {
        TOneForm form(tables->albumTable(), tables->photoTable(), false, QString(), 0);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        qv::test::choosePrintFile(form.Printer, QStringLiteral("D:\\OUT\\ONE.PDF"));
        EXPECT_EQ(form.Printer->PrinterName->text(), QStringLiteral("Print to File (PDF)"));
        EXPECT_EQ(device->outputFile(), hostFile());
        for (int print = 1; print <= 2; ++print) {
            SCOPED_TRACE(print);
            // The second print replaces the first once the user has said so.
            ui.clear();
            if (print == 2)
                ui.answer(qv::ui::MsgResult::Yes);
            form.PrintButton->click();
            EXPECT_EQ(ui.texts(), print == 1 ? QStringList{} : QStringList{replaceQuestion()});
            EXPECT_EQ(filesWritten(), QStringList{QStringLiteral("ONE.PDF")});
            EXPECT_EQ(qv::test::pdfOrientations(hostFile()),
                      (QStringList{QStringLiteral("portrait"), QStringLiteral("landscape"),
                                   QStringLiteral("portrait")}));
            EXPECT_TRUE(qv::test::pdfPageText(hostFile(), 2).contains(QStringLiteral("Bay")));
        }
        qv::test::keepForLooking(hostFile(), QStringLiteral("printtofile-oneperpage.pdf"));
        form.close();
    }
    // The sheets were turned for their images only: the printer is as it was, and the next
    // report's dialog shows the printer, the file and the orientation as the user left them.
    EXPECT_EQ(device->orientation(), before);
    TThmbForm sheets(tables->albumTable(), tables->photoTable());
    sheets.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheets));
    EXPECT_EQ(sheets.Printer->PrinterName->text(), QStringLiteral("Print to File (PDF)"));
    EXPECT_EQ(sheets.Printer->PrintOrientation->text(), QStringLiteral("Portrait"));
    sheets.ReportSystem1.setShowStatus(false);
    ui.clear();
    ui.answer(qv::ui::MsgResult::Yes);
    sheets.PrintButton->click();
    EXPECT_EQ(ui.texts(), QStringList{replaceQuestion()});
    EXPECT_EQ(filesWritten(), QStringList{QStringLiteral("ONE.PDF")});
    EXPECT_EQ(qv::test::pdfPages(hostFile()), 1);
    EXPECT_TRUE(qv::test::pdfPageText(hostFile(), 1).contains(QStringLiteral("Coast")));
}

// Copies set to 2 with the arrow beside the field: the file holds both, one after the other,
// for a report of one run and for One Image per Page, which prints each image as a run (and
// whose dialog shows the printer's count the first dialog set).
TEST_F(PrintToFile, TheFileHoldsEveryCopyChosen) {
    {
        TThmbForm sheets(tables->albumTable(), tables->photoTable());
        sheets.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheets));
        qv::test::choosePrintFile(sheets.Printer, QStringLiteral("D:\\OUT\\ONE.PDF"));
        QTest::mouseClick(sheets.Printer->SpinUp, Qt::LeftButton);
        EXPECT_EQ(sheets.Printer->NumCopiesTxt->text(), QStringLiteral("2"));
        sheets.ReportSystem1.setShowStatus(false);
        sheets.PrintButton->click();
        EXPECT_EQ(ui.texts(), QStringList{});
        ASSERT_EQ(qv::test::pdfPages(hostFile()), 2);
        for (int page = 1; page <= 2; ++page)
            EXPECT_TRUE(qv::test::pdfPageText(hostFile(), page).contains(QStringLiteral("Coast")));
        sheets.close();
    }
    TOneForm form(tables->albumTable(), tables->photoTable(), false, QString(), 0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.Printer->PrinterName->text(), QStringLiteral("Print to File (PDF)"));
    EXPECT_EQ(form.Printer->NumCopiesTxt->text(), QStringLiteral("2")) << "the printer's count";
    ui.clear();
    ui.answer(qv::ui::MsgResult::Yes);
    form.PrintButton->click();
    EXPECT_EQ(ui.texts(), QStringList{replaceQuestion()});
    EXPECT_EQ(filesWritten(), QStringList{QStringLiteral("ONE.PDF")});
    EXPECT_EQ(
        qv::test::pdfOrientations(hostFile()),
        (QStringList{"portrait", "portrait", "landscape", "landscape", "portrait", "portrait"}));
    for (int page : {3, 4})
        EXPECT_TRUE(qv::test::pdfPageText(hostFile(), page).contains(QStringLiteral("Bay")));
    form.close();
}

// Every report prints into the one file last chosen in any report's Setup: a report printed
// into it when an earlier one is there asks first, and No leaves the earlier report and the
// dialog as they were (One Image per Page asks before it looks for any image).
TEST_F(PrintToFile, AReportIntoAFileThatIsThereAsksAndNoLeavesItAsItWas) {
    {
        TThmbForm sheets(tables->albumTable(), tables->photoTable());
        sheets.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheets));
        qv::test::choosePrintFile(sheets.Printer, QStringLiteral("D:\\OUT\\ONE.PDF"));
        sheets.ReportSystem1.setShowStatus(false);
        sheets.PrintButton->click();
        EXPECT_EQ(ui.texts(), QStringList{});
        sheets.close();
    }
    const QByteArray sheet = printed();
    ASSERT_TRUE(sheet.startsWith("%PDF"));
    TOneForm form(tables->albumTable(), tables->photoTable(), false, QString(), 0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ui.clear();
    ui.answer(qv::ui::MsgResult::No);
    form.PrintButton->click();
    EXPECT_EQ(ui.texts(), QStringList{replaceQuestion()});
    EXPECT_EQ(printed(), sheet);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Progress->isVisible());

    ui.clear();
    ui.answer(qv::ui::MsgResult::Yes);
    form.PrintButton->click();
    EXPECT_EQ(ui.texts(), QStringList{replaceQuestion()});
    EXPECT_EQ(qv::test::pdfPages(hostFile()), 3);
    EXPECT_TRUE(qv::test::pdfPageText(hostFile(), 2).contains(QStringLiteral("Bay")));
    form.close();
}
