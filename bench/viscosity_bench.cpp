// The viscosity engine on a mixture of unequal masses (the test mixture of the
// diffusion benchmarks): the exact viscosity matrix (rigid-sphere sums as exact
// rationals and the 256-bit elements) on one core and on four threads, and the eta
// series of every order at the working and twice the working precision.

#include <benchmark/benchmark.h>

#include "rigid_sphere/viscosity_model.hpp"

namespace {

viscosity::ExactViscosityModel test_mixture(int N, unsigned threads = 1)
{
    exact::Control control;
    control.threads = threads;
    return viscosity::ExactViscosityModel({5.5, 10.1}, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, N, 256, control);
}

void BM_ViscosityMatrix(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    const auto threads = static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        const viscosity::ExactViscosityModel model = test_mixture(N, threads);
        benchmark::DoNotOptimize(model.matrix().at(0, 0).get());
    }
    state.SetComplexityN(N);
}

// solve_series at 256 and at 512 bits (the second builds its matrix from the sums)
void BM_ViscositySeriesTwoPrecisions(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    const viscosity::ExactViscosityModel model = test_mixture(N);
    for (auto _ : state) {
        const viscosity::EtaSeries working = model.solve_series();
        const viscosity::EtaSeries check = model.solve_series(512);
        benchmark::DoNotOptimize(working.eta.back().get());
        benchmark::DoNotOptimize(check.eta.back().get());
    }
}

}  // namespace

// one core; then order 100 on four and eight threads
BENCHMARK(BM_ViscosityMatrix)
    ->Args({10, 1})
    ->Args({40, 1})
    ->Args({100, 1})
    ->Args({100, 4})
    ->Args({100, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_ViscositySeriesTwoPrecisions)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
