// How long the main window takes from its construction to its first show having run, over a
// program directory written by the installer tool (the shipped tables and the sample album):
// - FirstStart: the first start on a fresh installation (the sample album re-pointed, the image
//   pool made, the work directory created);
// - LaterStart: every later start over the same directory.
// The target is well under a second for either.
#include "bench/support/googlebenchmark.h"
#include "bench/support/program.h"
#include "main/mainform.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

bench::Program* program = nullptr;
int failures = 0;

// Installs a program directory with the installer tool, as a user's installation is made.
bool install(const QString& dir) {
    QProcess tool;
    tool.start(QStringLiteral(QV_BENCH_INSTALLER),
               {QStringLiteral("--program-dir"), dir, QStringLiteral("--quiet")});
    if (tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit &&
        tool.exitCode() == 0)
        return true;
    std::fprintf(stderr, "the installer failed: %s\n", tool.readAllStandardError().constData());
    return false;
}

// Starts the program over a program directory, lets its first show run and closes it again.
void startAndClose(const QString& programDir, benchmark::State& state) {
    auto form = std::make_unique<TMainForm>(programDir);
    form->show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    if (!form->StartupSucceeded()) {
        ++failures;
        state.SkipWithError("the start-up failed");
    }
    form->close();
    form.reset();
    QCoreApplication::processEvents();
}

void FirstStart(benchmark::State& state) {
    static const QString root = program->addDrive(QLatin1Char('P'), QStringLiteral("PROGDISK"));
    static int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString dir = root + QStringLiteral("/QUORV%1").arg(++run);
        const bool installed = install(dir);
        QDir(program->home() + QStringLiteral("/QVTEMP")).removeRecursively();
        state.ResumeTiming();
        if (!installed) {
            ++failures;
            state.SkipWithError("the installer failed");
            break;
        }
        startAndClose(dir, state);
    }
}

void LaterStart(benchmark::State& state) {
    const QString root = program->addDrive(QLatin1Char('Q'), QStringLiteral("LATERDISK"));
    const QString dir = root + QStringLiteral("/QUORV");
    if (!install(dir)) {
        ++failures;
        state.SkipWithError("the installer failed");
        return;
    }
    startAndClose(dir, state); // the first start
    for (auto _ : state)
        startAndClose(dir, state);
}

BENCHMARK(FirstStart)->Unit(benchmark::kMillisecond);
BENCHMARK(LaterStart)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::Program run(argc, argv);
    program = &run;
    bench::runGoogleBenchmarks(argc, argv);
    return run.exitStatus(failures == 0);
}
