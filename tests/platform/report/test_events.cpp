// The order of the report's events over several pages, page numbering, the footer's cursor,
// and the job settings a run hands to its printer.
#include "report_fixture.h"

#include "platform/ui/scriptedui.h"

#include <QTemporaryDir>

using namespace qv::report;
using namespace qv::report::testing;

namespace {

// Logs every event as "Event:page".
void logEvents(ReportSystem& report, QStringList& log) {
    // Each handler keeps the event name as a pointer to a string literal, which outlives the
    // report, but `log` is held by reference and must outlive every run that fires these handlers.
    auto entry = [&log](const char* name) {
        return [&log, name](ReportSystem& r) {
            log << QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(r.currentPage());
        };
    };
    // BeforePrint fires before the first page begins, so it logs page 0.
    report.onBeforePrint = entry("BeforePrint");
    report.onNewPage = entry("NewPage");
    report.onPrintHeader = entry("PrintHeader");
    report.onPrintFooter = entry("PrintFooter");
    report.onAfterPrint = entry("AfterPrint");
}

} // namespace

// An empty subclass that only gives these tests their own suite name over the shared printer and
// canvas.
class Events : public ReportFixture {};

TEST_F(Events, PrintPageRunsOncePerPageUntilItSaysNoPageFollows) {
    QStringList log;
    logEvents(report, log);
    int pages = 0;
    // Returning true asks for another page; the log shows NewPage, PrintHeader, PrintPage and
    // PrintFooter around each page.
    report.onPrintPage = [&](ReportSystem& r) {
        log << QStringLiteral("PrintPage:%1").arg(r.currentPage());
        r.printXY(2, 2, QStringLiteral("page %1").arg(r.currentPage()));
        // Pre-increment gives 1 < 3 true, 2 < 3 true, then 3 < 3 false, so exactly three pages are
        // printed.
        return ++pages < 3;
    };
    ASSERT_TRUE(report.execute());
    EXPECT_EQ(log, QStringList({"BeforePrint:0", "NewPage:1", "PrintHeader:1", "PrintPage:1",
                                "PrintFooter:1", "NewPage:2", "PrintHeader:2", "PrintPage:2",
                                "PrintFooter:2", "NewPage:3", "PrintHeader:3", "PrintPage:3",
                                "PrintFooter:3", "AfterPrint:3"}));
    EXPECT_EQ(report.pageCount(), 3);
    EXPECT_EQ(canvas.pageCount(), 3);
    EXPECT_EQ(canvas.texts(2), QStringList{"page 2"});
}

TEST_F(Events, PrintDrawsTheWholeReportAndTakesOverFromPrintPage) {
    QStringList log;
    logEvents(report, log);
    bool printPageCalled = false;
    // The assignment's value is true, so this handler would ask for more pages if it were ever
    // called.
    report.onPrintPage = [&](ReportSystem&) { return printPageCalled = true; };
    report.onPrint = [&](ReportSystem& r) {
        log << "Print";
        for (int i = 1; i <= 2; ++i) {
            r.printXY(1, 1, QStringLiteral("sheet %1").arg(i));
            // Each newPage closes the current page with its footer and opens the next one with
            // NewPage and a header, so two calls give three pages while onPrint runs only once.
            r.newPage();
        }
        r.printXY(1, 1, "last");
    };
    ASSERT_TRUE(report.execute());
    EXPECT_FALSE(printPageCalled);
    EXPECT_EQ(log, QStringList({"BeforePrint:0", "NewPage:1", "PrintHeader:1", "Print",
                                "PrintFooter:1", "NewPage:2", "PrintHeader:2", "PrintFooter:2",
                                "NewPage:3", "PrintHeader:3", "PrintFooter:3", "AfterPrint:3"}));
    EXPECT_EQ(canvas.texts(), QStringList({"sheet 1", "sheet 2", "last"}));
}

TEST_F(Events, AReportWithNothingToPrintStillMakesOnePage) {
    // Even when the first call says no page follows, the page already begun is still counted and
    // drawn.
    report.onPrintPage = [](ReportSystem&) { return false; };
    ASSERT_TRUE(report.execute());
    EXPECT_EQ(report.pageCount(), 1);
    EXPECT_EQ(canvas.pageCount(), 1);
}

TEST_F(Events, FooterStartsOnTheBottomEdgeOfThePrintableAreaAndDrawsOnItsPage) {
    // x being 1.5 below shows that the first margin is the left one.
    report.setMargins(1.5, 0, 0, 0);
    double x = 0, y = 0;
    report.onPrintFooter = [&](ReportSystem& r) {
        x = r.currentX();
        y = r.currentY();
        r.printXY(x, y - 0.39511111111111111, QStringLiteral("Printed from Quorvella™"));
    };
    report.onPrintPage = [](ReportSystem& r) {
        // Moving the cursor here shows that the footer's start comes from the printable area and
        // not from where the page left off.
        r.gotoXY(3, 3); // the footer does not start where the page left off
        return false;
    };
    ASSERT_TRUE(report.execute());
    EXPECT_DOUBLE_EQ(x, 1.5);
    // The sum of the two pixel counts is 6917, and 6917 × 2.54 / 600 gives about 29.28 cm.
    EXPECT_NEAR(y, (99 + 6818) * 2.54 / 600, 1e-12);
    EXPECT_EQ(canvas.texts(1), QStringList{"Printed from Quorvella™"});
}

TEST_F(Events, NewPageHandlerSetsUpEachPageIncludingTheFirst) {
    report.setLineHeightMethod(LineHeightMethod::LinesPerInch);
    std::vector<int> linesAtStart;
    report.onNewPage = [](ReportSystem& r) { r.gotoLine(4); };
    report.onPrintPage = [&](ReportSystem& r) {
        linesAtStart.push_back(r.lineNumber());
        r.gotoLine(40);
        // The vector is 1 after the first page, so another page follows, and 2 after the second,
        // so printing stops.
        return linesAtStart.size() < 2;
    };
    ASSERT_TRUE(report.execute());
    EXPECT_EQ(linesAtStart, (std::vector<int>{4, 4}));
}

TEST_F(Events, TheRunHandsItsCopiesCollationAndDuplexToThePrinter) {
    // With the redirect off, drawing goes to the printer's PDF file, so a real job is started and
    // its settings are recorded.
    setOutputRedirect(nullptr);
    QTemporaryDir dir;
    printer->setOutputFile(dir.filePath("job.pdf"));
    report.setTitle("Thumbnail Printout");
    report.setCopies(3);
    report.setCollate(true);
    report.setDuplex(true);
    report.onPrint = [](ReportSystem& r) { r.printXY(2, 2, "x"); };
    ASSERT_TRUE(report.execute());
    EXPECT_EQ(printer->jobsStarted(), 1);
    EXPECT_EQ(printer->lastJob().title, "Thumbnail Printout");
    EXPECT_EQ(printer->lastJob().copies, 3);
    EXPECT_TRUE(printer->lastJob().collate);
    EXPECT_TRUE(printer->lastJob().duplex);
}

TEST_F(Events, APrinterThatCannotPrintFailsTheRunWithoutEvents) {
    // With no redirect and no output file, this printer cannot print; ScriptedUi captures the
    // message shown to the user.
    setOutputRedirect(nullptr);
    qv::ui::ScriptedUi ui;
    bool called = false;
    report.onBeforePrint = [&](ReportSystem&) { called = true; };
    EXPECT_FALSE(report.execute());
    EXPECT_FALSE(called);
    EXPECT_EQ(report.failure(), "The printer cannot print.");
    EXPECT_EQ(ui.texts(), QStringList{"The printer cannot print."});
    EXPECT_FALSE(report.running());
}

TEST_F(Events, AnErrorInAnEventEndsTheRunAndReachesTheCaller) {
    // The run switches the printer to landscape, and after the throw the printer is back to
    // portrait.
    report.setOrientation(Orientation::Landscape);
    report.onPrintPage = [](ReportSystem& r) -> bool {
        if (r.currentPage() == 2)
            throw std::runtime_error("table error");
        return true;
    };
    EXPECT_THROW(report.execute(), std::runtime_error);
    EXPECT_FALSE(report.running());
    EXPECT_EQ(printer->orientation(), Orientation::Portrait);
    // The engine is ready for the next run.
    report.onPrintPage = [](ReportSystem&) { return false; };
    EXPECT_TRUE(report.execute());
}

TEST_F(Events, PrinterSetupGoesThroughItsReplaceableDialog) {
    int shown = 0;
    // The replacement dialog edits the device directly; returning true accepts the setup.
    setPrinterSetupFunction([&](PrinterDevice& device, QWidget*) {
        ++shown;
        device.setOrientation(Orientation::Landscape);
        device.setCopies(2);
        return true;
    });
    EXPECT_TRUE(runPrinterSetup());
    setPrinterSetupFunction(nullptr);
    EXPECT_EQ(shown, 1);
    // After landscape was set, the device reports its orientation as 1.
    EXPECT_EQ(printer->DeviceOrientation(), 1);
    EXPECT_EQ(printer->DeviceCopies(), 2);
}
