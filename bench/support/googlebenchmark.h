#pragma once
// The run of a Google Benchmark program, after its bench::Program has started.
#include <benchmark/benchmark.h>

namespace bench {

inline void runGoogleBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

} // namespace bench
