// Cost of translating drive paths: an exact path, one that needs case-insensitive matching in
// a directory of 1,000 files, and the way back from a native path. Run by hand:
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

} // namespace

int main(int argc, char** argv) {
    bench::Program run(argc, argv);
    program = &run;
    bench::runGoogleBenchmarks(argc, argv);
    const QString found = qv::win::toNativePath(QStringLiteral("D:\\PHOTOS\\IMG00500.JPG"));
    return run.exitStatus(found == photosDrive() + QStringLiteral("/Photos/Img00500.jpg"));
}
