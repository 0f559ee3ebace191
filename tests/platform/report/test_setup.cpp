// The set-up dialog a report shows before it runs, and the printer set-up dialogs.
#include "report_fixture.h"

#include "platform/report/reportsetup.h"
#include "platform/ui/printsetup.h"
#include "platform/ui/scriptedui.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryDir>

using namespace qv::report;
using namespace qv::report::testing;

// Fixture for the set-up tests: each report allows its set-up dialog, counts runs in onBeforePrint
// and prints one line, so a test can see whether the dialog let the run go ahead.
class Setup : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        report.setAllowSetup(true);
        // runs counts onBeforePrint calls; it stays 0 when the set-up ends the run before any
        // event.
        report.onBeforePrint = [this](ReportSystem&) { ++runs; };
        report.onPrint = [](ReportSystem& r) { r.printXY(2, 2, "contents"); };
    }
    void TearDown() override {
        // Clears the presenter each test installs, whose lambda may capture that test's locals by
        // reference, before the base fixture tears down.
        setReportSetupPresenter(nullptr);
        ReportFixture::TearDown();
    }
    int runs = 0;
};

TEST_F(Setup, TheChoiceOfTheDialogDecidesTheRun) {
    setOutputRedirect(nullptr);
    QTemporaryDir dir;
    const QString file = dir.filePath("chosen.pdf");
    // Grants file output; the dialog still opens on Printer, as the presenter checks.
    report.setSetupPermissions({.file = true});
    report.setTitle("CD Case Inserts");
    QString caption;
    // The presenter acts as the user: it reads the dialog, picks file output, a file and two
    // copies, and returns true to accept those choices for the run.
    setReportSetupPresenter([&](ReportSetupDialog& dialog) {
        caption = dialog.windowTitle();
        EXPECT_EQ(dialog.choice().destination, Destination::Printer);
        dialog.setDestination(Destination::File);
        dialog.setOutputFile(file);
        dialog.setCopies(2);
        return true;
    });
    ASSERT_TRUE(report.execute());
    EXPECT_EQ(caption, "CD Case Inserts");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(report.destination(), Destination::File);
    EXPECT_EQ(report.copies(), 2);
    EXPECT_TRUE(QFile::exists(file));
    // Output went to the file, so no job was started on the fixture's printer.
    EXPECT_EQ(printer->jobsStarted(), 0);
}

TEST_F(Setup, CancelEndsTheRunBeforeAnyEvent) {
    // Returning false cancels: execute returns false and no report event fires.
    setReportSetupPresenter([](ReportSetupDialog&) { return false; });
    EXPECT_FALSE(report.execute());
    EXPECT_TRUE(report.cancelled());
    // A cancelled set-up and an aborted print are separate states.
    EXPECT_FALSE(report.aborted()) << "a cancelled set-up is no aborted print";
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(canvas.pageCount(), 0);
}

TEST_F(Setup, OnlyWhatTheReportAllowsCanBeChosen) {
    report.setSetupPermissions({.printer = false,
                                .preview = true,
                                .file = false,
                                .copies = false,
                                .collate = true,
                                .duplex = false});
    // Printer is asked for but not allowed, so the dialog must open on Preview, the first allowed
    // destination.
    report.setDestination(Destination::Printer);
    SetupChoice seen;
    setReportSetupPresenter([&](ReportSetupDialog& dialog) {
        EXPECT_EQ(dialog.choice().destination, Destination::Preview)
            << "starts on the first destination allowed";
        // Each setter below touches a choice the permissions forbid except collate, so only
        // collate takes effect: destination stays Preview, copies stay 1, duplex stays false.
        dialog.setDestination(Destination::File);
        dialog.setCopies(5);
        dialog.setDuplex(true);
        dialog.setCollate(true);
        seen = dialog.choice();
        return true;
    });
    EXPECT_TRUE(report.execute());
    EXPECT_EQ(seen.destination, Destination::Preview);
    EXPECT_EQ(seen.copies, 1);
    EXPECT_FALSE(seen.duplex);
    EXPECT_TRUE(seen.collate);
}

TEST_F(Setup, ItsPrinterSetupButtonOpensThePrinterDialog) {
    int shown = 0;
    // The stub counts its calls and returns true; one click in the presenter should reach it
    // exactly once.
    setPrinterSetupFunction([&](PrinterDevice&, QWidget*) { return ++shown > 0; });
    setReportSetupPresenter([](ReportSetupDialog& dialog) {
        dialog.printerSetupButton()->click();
        return true;
    });
    EXPECT_TRUE(report.execute());
    // Reset straight after the run so the stub capturing shown does not outlive this test.
    setPrinterSetupFunction(nullptr);
    EXPECT_EQ(shown, 1);
}

TEST(PrinterSetup, TheSystemPrinterGoesThroughTheCommonPrinterDialog) {
    // With no current printer, each runPrinterSetup asks the common printer dialog and returns its
    // answer.
    setCurrentPrinter(nullptr);
    qv::ui::ScriptedUi ui;
    // Answers are queued and used one per request, so the two calls below return true, then false.
    ui.printerAnswer(true);
    ui.printerAnswer(false);
    EXPECT_TRUE(runPrinterSetup());
    EXPECT_FALSE(runPrinterSetup());
    EXPECT_EQ(ui.printerRequests(), 2);
}

TEST(PrinterSetup, APrinterOfFixedMetricsHasNoDialog) {
    // A4 fixed metrics: runPrinterSetup returns false without asking the UI, leaving the queued
    // answer unused.
    setCurrentPrinter(std::make_shared<FixedPrinter>(FixedPrinter::a4()));
    qv::ui::ScriptedUi ui;
    ui.printerAnswer(true);
    EXPECT_FALSE(runPrinterSetup());
    EXPECT_EQ(ui.printerRequests(), 0);
    setCurrentPrinter(nullptr);
}

// On a machine without a printer the system's printer prints, from the start, into the file
// its printer set-up shows (C:\REPORT.PDF, in the user's own drive): the first print of a new
// user writes it without a visit to the set-up.
TEST(PrinterSetup, WithoutAPrinterTheFirstPrintGoesToTheFileTheSetUpShows) {
    // Meaningful only when Qt lists no printers.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    QTemporaryDir home;
    const QString c = home.path() + "/c";
    ASSERT_TRUE(QDir().mkpath(c));
    qv::ui::setDialogPathMapping({[&](const QString& drive) {
                                      return drive.startsWith("C:\\")
                                                 ? c + "/" + drive.mid(3).replace('\\', '/')
                                                 : QString();
                                  },
                                  [&](const QString& native) {
                                      // c.size() + 1 skips c and its slash before the separators
                                      // are turned into backslashes.
                                      return native.startsWith(c + "/")
                                                 ? "C:\\" +
                                                       native.mid(c.size() + 1).replace('/', '\\')
                                                 : QString();
                                  },
                                  [] { return QStringList{"C:\\"}; }});
    auto device = std::make_shared<QtPrinterDevice>();
    setCurrentPrinter(device);
    EXPECT_EQ(device->deviceName(), qv::ui::printToFileName());
    EXPECT_EQ(device->outputFile(), c + "/REPORT.PDF");
    {
        qv::ui::PrintSetupDialog shown(device->printer());
        EXPECT_EQ(shown.printerBox()->currentText(), qv::ui::printToFileName());
        EXPECT_EQ(shown.fileEdit()->text(), "C:\\REPORT.PDF");
    }
    qv::ui::ScriptedUi ui;
    ReportSystem report;
    report.setShowStatus(false);
    report.onPrint = [](ReportSystem& r) { r.printXY(2, 2, "first print"); };
    EXPECT_TRUE(report.execute()) << report.failure().toStdString();
    // Any message the run raised is joined into the failure text.
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
    EXPECT_TRUE(QFileInfo(c + "/REPORT.PDF").size() > 0);
    setCurrentPrinter(nullptr);
    // Restores the empty mapping for later tests.
    qv::ui::setDialogPathMapping({});
}
