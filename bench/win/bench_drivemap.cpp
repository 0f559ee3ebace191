// Cost of translating drive paths: an exact path, one that needs case-insensitive matching in
// a directory of 1,000 files, the way back from a native path, and 1,000 paths of the wrong
// case resolved one after another in a folder of 10,000 files (each iteration resolves all
// 1,000: linear work when the folder's names are read once, quadratic when every look-up
// reads the folder again). Run by hand:
//   build/bench/bench_drivemap
#include "bench/support/googlebenchmark.h"
#include "bench/support/program.h"
#include "platform/win/drivemap.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

bench::Program* program = nullptr;

// Drive D with a folder of 1,000 files; its native root.
const QString& photosDrive() {
    static const QString root = [] {
        const QString d = program->addDrive(QLatin1Char('D'));
        QDir(d).mkpath(QStringLiteral("Photos"));
        for (int i = 0; i < 1000; ++i) {
            QFile file(d + QStringLiteral("/Photos/Img%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
        return d;
    }();
    return root;
}

void ExactPath(benchmark::State& state) {
    photosDrive();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::win::toNativePath(QStringLiteral("D:\\Photos\\Img00500.jpg")));
}
BENCHMARK(ExactPath);

void CaseInsensitivePath(benchmark::State& state) {
    photosDrive();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::win::toNativePath(QStringLiteral("D:\\PHOTOS\\IMG00500.JPG")));
}
BENCHMARK(CaseInsensitivePath);

void NativeToDrivePath(benchmark::State& state) {
    const QString native = photosDrive() + QStringLiteral("/Photos/Img00500.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::win::toDrivePath(native));
}
BENCHMARK(NativeToDrivePath);

// Drive E with a folder of 10,000 files, and 1,000 upper-cased paths into it.
const QStringList& wrongCasePaths() {
    static const QStringList paths = [] {
        const QString e = program->addDrive(QLatin1Char('E'));
        QDir(e).mkpath(QStringLiteral("Scans"));
        for (int i = 0; i < 10000; ++i) {
            QFile file(e + QStringLiteral("/Scans/page%1.tif").arg(i, 5, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
        }
        QStringList list;
        for (int i = 0; i < 1000; ++i)
            list << QStringLiteral("E:\\SCANS\\PAGE%1.TIF").arg(i * 10, 5, 10, QLatin1Char('0'));
        return list;
    }();
    return paths;
}

void WrongCasePathsInALargeFolder(benchmark::State& state) {
    const QStringList& paths = wrongCasePaths();
    for (auto _ : state)
        for (const QString& path : paths)
            benchmark::DoNotOptimize(qv::win::toNativePath(path));
    state.SetItemsProcessed(state.iterations() * paths.size());
}
BENCHMARK(WrongCasePathsInALargeFolder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench::Program run(argc, argv);
    program = &run;
    bench::runGoogleBenchmarks(argc, argv);
    const QString found = qv::win::toNativePath(QStringLiteral("D:\\PHOTOS\\IMG00500.JPG"));
    return run.exitStatus(found == photosDrive() + QStringLiteral("/Photos/Img00500.jpg"));
}
