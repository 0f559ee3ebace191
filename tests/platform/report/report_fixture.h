#pragma once
// A report engine with a printer of fixed metrics (A4 at 600 dpi) and every page drawn on a
// recording canvas.

#include "platform/report/printerdevice.h"
#include "platform/report/recordingcanvas.h"
#include "platform/report/reportsystem.h"

#include <gtest/gtest.h>

namespace qv::report::testing {

constexpr double kPixelsPerCm = 600.0 / 2.54;

class ReportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        printer = std::make_shared<FixedPrinter>(FixedPrinter::a4(), QStringLiteral("Test"));
        setCurrentPrinter(printer);
        setOutputRedirect(&canvas);
        report.setShowStatus(false);
    }
    void TearDown() override {
        setOutputRedirect(nullptr);
        setCurrentPrinter(nullptr);
    }

    // Runs the report with `draw` as its one page.
    void runOnePage(const std::function<void(ReportSystem&)>& draw) {
        report.onPrint = draw;
        ASSERT_TRUE(report.execute());
    }

    std::shared_ptr<FixedPrinter> printer;
    RecordingCanvas canvas;
    ReportSystem report;
};

} // namespace qv::report::testing
