// Potentials whose derivative carries rounding (a dense table's differences, the
// finite differences of float32 values) or whose table starts nearly flat: their
// turning points are found and their cross-sections agree with Lennard-Jones'.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "potentials/cross_section.hpp"
#include "potentials/deflection.hpp"
#include "potentials/potential.hpp"

namespace {

using namespace collision;

double lennard_jones(double r) { return 4 * (std::pow(r, -12) - std::pow(r, -6)); }

// Lennard-Jones at n points from 0.8 to r_max; cut and shifted to end at U = 0, or
// with U_1 = U_0 (1 - 1e-15).
std::shared_ptr<const Potential> table(int n, double r_max, bool shift_to_zero = false, bool flat_start = false)
{
    std::vector<double> r, U;
    for (int i = 0; i < n; ++i) {
        r.push_back(0.8 + (r_max - 0.8) * i / (n - 1));
        U.push_back(lennard_jones(r.back()));
    }
    if (shift_to_zero) {
        for (double& u : U) u -= lennard_jones(r_max);
        U.back() = 0;
    }
    if (flat_start) U[1] = U[0] * (1 - 1e-15);
    return std::make_shared<Tabulated>(r, U);
}

struct Case {
    std::string name;
    std::function<std::shared_ptr<const Potential>()> potential, reference;
    double rel;    // of Q against the reference's
    bool covered;  // the reference is the same physics: the error estimate covers the difference
    std::vector<double> g2;  // the first where the root was not bracketed (l_max = 12), then across the orbiting
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RoundedPotential : public ::testing::TestWithParam<Case> {};

// Each case once failed with "toms748_solve: Parameters a and b do not bracket the
// root" at the first of its energies.
TEST_P(RoundedPotential, TurnsAndMatchesItsReference)
{
    const Case& c = GetParam();
    const auto U = c.potential(), reference = c.reference();
    const OrbitingRange range = orbiting_range(*U), reference_range = orbiting_range(*reference);
    // the orbiting is the well's (a soft core extrapolated below the table has none)
    EXPECT_NEAR(range.g2_crit, reference_range.g2_crit, 1e-3 * reference_range.g2_crit);
    for (const double g2 : c.g2) {
        const CrossSections q = cross_sections(*U, range, g2, 12);
        const CrossSections expected = cross_sections(*reference, reference_range, g2, 12);
        for (const int l : {0, 1, 11}) {
            EXPECT_NEAR(q.Q[l], expected.Q[l], c.rel * expected.Q[l]) << "g^2 = " << g2 << ", l = " << l + 1;
            if (c.covered) {
                EXPECT_LE(std::fabs(q.Q[l] - expected.Q[l]), q.error[l]) << "g^2 = " << g2;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundedPotential,
    ::testing::Values(
        Case{"dense table of 1e6 points", [] { return table(1000000, 5.0); },
             [] { return std::make_shared<Mie>(12, 6); }, 2e-6, false,
             {0.0014701092693394085, 0.05, 0.3, 0.79, 1.0, 3.0}},
        Case{"table cut and shifted to end at U = 0", [] { return table(400, 2.5, true); },
             [] { return table(1600, 2.5, true); }, 1e-3, false,
             {0.000445828, 0.000584704, 0.05, 0.3, 0.79, 1.0, 3.0}},
        Case{"table whose second point is a rounding below the first", [] { return table(400, 5.0, false, true); },
             [] { return table(400, 5.0); }, 1e-3, false, {0.05, 0.3, 0.79, 1.0, 3.0}},
        Case{"float32 values",
             [] {
                 return std::make_shared<Callable>(
                     [](double r) { return static_cast<double>(static_cast<float>(lennard_jones(r))); }, 0x1p-24);
             },
             [] { return std::make_shared<Mie>(12, 6); }, 3e-5, true, {0.05, 0.3, 0.79, 1.0, 3.0}}),
    [](const ::testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

// A callable of doubles keeps the central differences of every potential (the same
// numbers as before the rounding was declared); a coarser one claims no more than it.
TEST(Callable, DifferencesForItsRounding)
{
    const Callable exact(lennard_jones), rounded(lennard_jones, 0x1p-24);
    for (const double r : {0.9, 1.12, 1.5, 3.0}) {
        const double h1 = 1e-5 * r, h2 = 1e-4 * r;
        EXPECT_EQ(exact.dU(r), (lennard_jones(r + h1) - lennard_jones(r - h1)) / (2 * h1));
        EXPECT_EQ(exact.d2U(r), (lennard_jones(r + h2) - 2 * lennard_jones(r) + lennard_jones(r - h2)) / (h2 * h2));
        const double y = 1 / r;
        EXPECT_EQ(exact.U_step(y, 1e-9), lennard_jones(1 / y) - lennard_jones(1 / (y - 1e-9)));
    }
    EXPECT_EQ(exact.accuracy_floor(), 0.0);
    EXPECT_GT(rounded.accuracy_floor(), 1e-6);
    EXPECT_THROW(Callable(lennard_jones, 1e-17), std::invalid_argument);
}

}  // namespace
