// How long the main window takes from its construction to its first show having run, over a
// program directory written by the installer (the shipped tables and the sample album):
// - FirstStart: the first start on a fresh installation (the sample album re-pointed, the image
//   pool made, the work directory created);
// - LaterStart: every later start over the same directory.
// The target is well under a second for either.
#include "support/drivesandbox.h"

#include "catalog/installer.h"
#include "core/catalogtables.h"
#include "main/mainform.h"
#include "platform/ui/scriptedui.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Starts the program over a program directory, lets its first show run and closes it again.
void startAndClose(const QString& programDir, benchmark::State& state) {
    auto form = std::make_unique<TMainForm>(programDir);
    form->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    if (!form->StartupSucceeded())
        state.SkipWithError("the start-up failed");
    form->close();
    form.reset();
    QCoreApplication::processEvents();
}

void FirstStart(benchmark::State& state) {
    qv::test::DriveSandbox drives;
    const QString root = drives.addDrive(QLatin1Char('P'), "PROGDISK");
    qv::ui::ScriptedUi ui;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString dir = root + QStringLiteral("/QUORV%1").arg(++run);
        InstallProgramDirectory({dir, DefaultConfigTablePassword()});
        QDir(drives.path(QStringLiteral("drive-C/QVTEMP"))).removeRecursively();
        state.ResumeTiming();
        startAndClose(dir, state);
    }
}

void LaterStart(benchmark::State& state) {
    qv::test::DriveSandbox drives;
    const QString root = drives.addDrive(QLatin1Char('P'), "PROGDISK");
    const QString dir = root + QStringLiteral("/QUORV");
    InstallProgramDirectory({dir, DefaultConfigTablePassword()});
    qv::ui::ScriptedUi ui;
    startAndClose(dir, state); // the first start
    for (auto _ : state)
        startAndClose(dir, state);
}

BENCHMARK(FirstStart)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(LaterStart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
