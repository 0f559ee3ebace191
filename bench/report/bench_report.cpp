// How long the engine takes over a full contact sheet: 10 x 12 cells, each a frame, a
// 128 x 96 thumbnail, a number and a two-line caption, on the recording canvas (what the
// preview keeps) and written to a PDF file.
#include "bench/support/googlebenchmark.h"
#include "bench/support/program.h"
#include "platform/report/printerdevice.h"
#include "platform/report/recordingcanvas.h"
#include "platform/report/reportsystem.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qv::report;

namespace {

void contactSheet(ReportSystem& r, const QImage& thumbnail, int pages) {
    const double g = 0.3175, s = 1.2, cw = s + 2 * g, rh = s + 3 * g + 2 * g;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            r.newPage();
        for (int t = 0; t < 12; ++t) {
            for (int j = 0; j < 10; ++j) {
                double x = 1.0 + j * cw, y = 1.0 + t * rh;
                r.rectangle(x, y, x + cw, y + rh);
                r.stretchDraw(x + g, y + 2 * g + 0.15, x + g + s, y + 2 * g + 0.15 + s * 0.75,
                              thumbnail);
                r.setFont("Arial", 8);
                r.printXY(x + g, y + g, QString::number(t * 10 + j + 1));
                MemoBuffer memo(QStringLiteral("A caption long enough to take two lines"));
                memo.printStart = x + g;
                memo.printEnd = x + g + s;
                memo.justify = Justify::Centre;
                r.gotoXY(x + g, y + 3 * g + s);
                r.printMemo(memo, 2);
            }
        }
    }
}

QImage makeThumbnail() {
    QImage image(128, 96, QImage::Format_RGB32);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 2, 100));
    return image;
}

void BM_SheetRecorded(benchmark::State& state) {
    QImage thumbnail = makeThumbnail();
    RecordingCanvas canvas;
    setOutputRedirect(&canvas);
    ReportSystem report;
    report.setShowStatus(false);
    report.onPrint = [&](ReportSystem& r) { contactSheet(r, thumbnail, 1); };
    for (auto _ : state) {
        canvas.clear();
        report.execute();
    }
    setOutputRedirect(nullptr);
}
BENCHMARK(BM_SheetRecorded)->Unit(benchmark::kMillisecond);

void BM_SheetToPdf(benchmark::State& state) {
    QImage thumbnail = makeThumbnail();
    QTemporaryDir dir;
    ReportSystem report;
    report.setShowStatus(false);
    report.setDestination(Destination::File);
    report.setOutputFile(dir.filePath("sheet.pdf"));
    report.onPrint = [&](ReportSystem& r) { contactSheet(r, thumbnail, int(state.range(0))); };
    for (auto _ : state)
        report.execute();
}
BENCHMARK(BM_SheetToPdf)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    setCurrentPrinter(std::make_shared<FixedPrinter>(FixedPrinter::a4()));
    bench::runGoogleBenchmarks(argc, argv);
    return program.exitStatus(true);
}
