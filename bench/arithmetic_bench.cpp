#include <benchmark/benchmark.h>

#include "arithmetic/frac.hpp"
#include "arithmetic/product_operators.hpp"

// Building and evaluating 500! 30! / (499! 28!): 528 over 525 integer factors.
static void BM_FracEval(benchmark::State& state)
{
    for (auto _ : state) {
        Frac f = (Fac(500) * Fac(30)) / (Fac(499) * Fac(28));
        benchmark::DoNotOptimize(f.eval());
    }
}
BENCHMARK(BM_FracEval);

// Copying a Product copies only its used entries.
static void BM_ProductCopy(benchmark::State& state)
{
    const Product p = Fac(static_cast<int>(state.range(0)) + 1) * 0.5;
    for (auto _ : state) {
        Product copy(p);
        benchmark::DoNotOptimize(copy.int_factors[0]);
    }
}
BENCHMARK(BM_ProductCopy)->Arg(10)->Arg(100)->Arg(1000);
