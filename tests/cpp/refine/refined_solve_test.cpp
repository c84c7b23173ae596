// Several right-hand sides at once: each row's outcome and solution are those of its
// own refined solve, bit for bit, also beside a row that fails.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "refine/refined_solve.hpp"

namespace {

constexpr std::size_t n = 8;

// The Hilbert matrix (cond ~ 1.5e10: the refinement takes several steps) and its
// lower Cholesky factor, row-major.
std::vector<double> hilbert()
{
    std::vector<double> A(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) A[i * n + j] = 1.0 / static_cast<double>(i + j + 1);
    return A;
}

std::vector<double> cholesky(const std::vector<double>& A)
{
    std::vector<double> L(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        double s = A[j * n + j];
        for (std::size_t k = 0; k < j; ++k) s -= L[j * n + k] * L[j * n + k];
        L[j * n + j] = std::sqrt(s);
        for (std::size_t i = j + 1; i < n; ++i) {
            double t = A[i * n + j];
            for (std::size_t k = 0; k < j; ++k) t -= L[i * n + k] * L[j * n + k];
            L[i * n + j] = t / L[j * n + j];
        }
    }
    return L;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(RefinedSolves, EachRowAsIfItWereAlone)
{
    const std::vector<double> A = hilbert();
    const std::vector<double> L = cholesky(A);
    std::vector<double> B(3 * n);
    for (std::size_t k = 0; k < n; ++k) {
        B[k] = 1.0;
        B[n + k] = k % 2 == 0 ? 1e308 : -1e308;  // x beyond the double range
        B[2 * n + k] = static_cast<double>(k) - 3.5;
    }
    const std::vector<refine::Refined> all = refine::refined_solves(A.data(), L.data(), B.data(), 3, n, 20);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].outcome, refine::Outcome::converged);
    EXPECT_NE(all[1].outcome, refine::Outcome::converged);
    EXPECT_EQ(all[2].outcome, refine::Outcome::converged);
    for (std::size_t i = 0; i < 3; ++i) {
        const refine::Refined alone = refine::refined_solve(A.data(), L.data(), B.data() + i * n, n, 20);
        EXPECT_EQ(all[i].outcome, alone.outcome) << "row " << i;
        EXPECT_TRUE(same_bits(all[i].x, alone.x)) << "row " << i;
    }
}

}  // namespace
