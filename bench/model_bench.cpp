#include <benchmark/benchmark.h>

#include "model/fluxmere.hpp"

// Construction of the test mixture (the whole matrix) at order N.
static void BM_Construction(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Fluxmere model({5.5, 10.1}, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, N);
        benchmark::DoNotOptimize(model.A_matrix.data());
    }
}
BENCHMARK(BM_Construction)->DenseRange(1, 10)->Unit(benchmark::kMillisecond);
