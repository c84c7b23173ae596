// The exact engine on the test mixture: the full exact matrix (bracket sums as
// exact rationals and the 256-bit elements), cold (the mixture-independent tables
// built too) and warm (tables from the cache), and the series of every order at
// the working and twice the working precision.

#include <benchmark/benchmark.h>

#include <memory>

#include "rigid_sphere/exact_model.hpp"
#include "rigid_sphere/mixture_free_tables.hpp"

namespace {

exact::ExactModel test_mixture(int N, unsigned threads = 1)
{
    exact::Control control;
    control.threads = threads;
    return exact::ExactModel({5.5, 10.1}, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, N, 256, control);
}

void BM_ExactMatrixCold(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        exact::clear_mixture_free_tables();
        state.ResumeTiming();
        const exact::ExactModel model = test_mixture(N, threads);
        benchmark::DoNotOptimize(model.matrix().element(N, N).get());
    }
    state.SetComplexityN(N);
}

// The same without the model's destruction (freeing its sums, on the threads that
// built them, and its matrix, on the calling thread), which the case above counts
void BM_ExactMatrixColdBuildOnly(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        exact::clear_mixture_free_tables();
        state.ResumeTiming();
        auto model = std::make_unique<const exact::ExactModel>(test_mixture(N, threads));
        benchmark::DoNotOptimize(model->matrix().element(N, N).get());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}

void BM_ExactMatrixWarm(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    (void)test_mixture(N);
    for (auto _ : state) {
        const exact::ExactModel model = test_mixture(N);
        benchmark::DoNotOptimize(model.matrix().element(N, N).get());
    }
}

// solve_series at 256 and at 512 bits (the second builds its matrix from the sums)
void BM_ExactSeriesTwoPrecisions(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    const exact::ExactModel model = test_mixture(N);
    for (auto _ : state) {
        const exact::SeriesAtPrecision working = model.solve_series();
        const exact::SeriesAtPrecision check = model.solve_series(512);
        benchmark::DoNotOptimize(working.series.d0.back().get());
        benchmark::DoNotOptimize(check.series.d0.back().get());
    }
}

}  // namespace

// N = 10..200 on one core; 1, 2, 4 and 8 threads at N = 200 (parallel efficiency)
BENCHMARK(BM_ExactMatrixCold)
    ->ArgsProduct({{10, 20, 40, 60, 100, 200}, {1}})
    ->ArgsProduct({{200}, {2, 4, 8}})
    ->Args({100, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ExactMatrixColdBuildOnly)->ArgsProduct({{200}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExactMatrixWarm)->Arg(10)->Arg(20)->Arg(40)->Arg(60)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactSeriesTwoPrecisions)->Arg(20)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond);
