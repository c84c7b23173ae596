#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "model/fluxmere.hpp"

namespace {

// The number of coefficient terms (fractions) the construction of order N evaluates:
// over the matrix elements' bracket sums, the terms of A, A_prime and A_trippleprime.
std::int64_t terms_of_A(int p, int q, int r, int l)
{
    const int K = std::min(std::min(p, q), std::min(r, p + q + 1 - r));
    return std::max(0, K - l + 2);
}

std::int64_t terms_of_A_prime(int p, int q, int r, int l)
{
    const int K = std::min(std::min(p, q), std::min(r, p + q + 1 - r));
    const int J = std::min(std::min(p, q), p + q + 1 - r);
    std::int64_t n = 0;
    for (int k = l - 1; k <= K; ++k) n += (std::min(k, l) - l + 2) * (J - k + 1);
    return n;
}

std::int64_t bracket_terms(int p, int q, char kind)
{
    std::int64_t n = 0;
    const int first = kind == 's' ? 2 : 1;
    for (int l = first; l <= std::min(p, q) + 1; l += first) {
        for (int r = l; r <= p + q + 2 - l; ++r) {
            if (kind == 'i') n += terms_of_A_prime(p, q, r, l);
            if (kind == 'j') n += terms_of_A(p, q, r, l);
            if (kind == 's' && p * q != 0) n += terms_of_A(p, q, r, l);
        }
    }
    return n;
}

std::int64_t construction_terms(int N)
{
    std::int64_t n = 0;
    for (int p = -N; p <= N; ++p) {
        for (int q = -N; q <= p; ++q) {
            if (p >= 0 && q >= 0) n += bracket_terms(p, q, 'i') + (q > 0 ? bracket_terms(p, q, 's') : 0);
            else if (p <= 0 && q < 0) n += bracket_terms(-p, -q, 'i') + (p < 0 ? bracket_terms(-p, -q, 's') : 0);
            else n += bracket_terms(p, -q, 'j');
        }
    }
    return n;
}

}  // namespace

// Construction of the test mixture (the whole matrix) at order N; "terms" counts the
// coefficient terms it evaluates.
static void BM_Construction(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Fluxmere model({5.5, 10.1}, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, N);
        benchmark::DoNotOptimize(model.A_matrix.data());
    }
    state.counters["terms"] = static_cast<double>(construction_terms(N));
}
BENCHMARK(BM_Construction)->DenseRange(1, 10)->Arg(15)->Arg(20)->Unit(benchmark::kMillisecond);
