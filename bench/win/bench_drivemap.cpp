// Cost of translating drive paths: an exact path, one that needs case-insensitive matching in
// a directory of 1,000 files, and the way back from a native path.
#include "platform/win/drivemap.h"
#include "support/drivesandbox.h"

#include <benchmark/benchmark.h>

namespace {

qv::test::DriveSandbox* sandbox() {
    static qv::test::DriveSandbox* box = [] {
        auto* b = new qv::test::DriveSandbox;
        const QString d = b->addDrive(QLatin1Char('D'));
        for (int i = 0; i < 1000; ++i)
            qv::test::DriveSandbox::writeFile(
                d + QStringLiteral("/Photos/Img%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        return b;
    }();
    return box;
}

void ExactPath(benchmark::State& state) {
    sandbox();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::win::toNativePath(QStringLiteral("D:\\Photos\\Img00500.jpg")));
}
BENCHMARK(ExactPath);

void CaseInsensitivePath(benchmark::State& state) {
    sandbox();
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::win::toNativePath(QStringLiteral("D:\\PHOTOS\\IMG00500.JPG")));
}
BENCHMARK(CaseInsensitivePath);

void NativeToDrivePath(benchmark::State& state) {
    const QString native = sandbox()->path(QStringLiteral("drive-D/Photos/Img00500.jpg"));
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::win::toDrivePath(native));
}
BENCHMARK(NativeToDrivePath);

} // namespace

BENCHMARK_MAIN();
