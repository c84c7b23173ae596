// The cross-section table's error estimate against an independent computation at a
// much higher resolution (a third of the panel width in b, deflection angles to
// 1e-13, the strips at b0 a hundred thousand times narrower): on panels across the
// orbiting range, at the critical energy and above it, the estimate must cover the
// actual error everywhere in the panel and stay within a hundred times of the
// largest one found there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "potentials/cross_section_table.hpp"

namespace {

using namespace collision;

const TabulatedCrossSections& lj_table()
{
    static const TabulatedCrossSections table(Mie(12, 6), 12);
    return table;
}

Resolution reference_resolution()
{
    Resolution r = table_resolution(12);
    r.h /= 3;
    r.chi_tolerance = 1e-13;
    r.orbit_gap = 35;
    r.split_gap = 25;
    return r;
}

// The panel of the table holding g, by its index among the g_breaks.
struct PanelCase {
    const char* where;
    double g_over_g_crit;
};

void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.where << " (g/g_crit = " << c.g_over_g_crit << ")"; }

class TableErrorEstimate : public ::testing::TestWithParam<PanelCase> {};

TEST_P(TableErrorEstimate, CoversTheActualErrorAndStaysClose)
{
    const TabulatedCrossSections& table = lj_table();
    const Mie U(12, 6);
    const OrbitingRange range = orbiting_range(U);
    const double g = GetParam().g_over_g_crit * table.g_crit();
    const std::vector<double> breaks = table.g_breaks();
    const auto hi = std::upper_bound(breaks.begin(), breaks.end(), g);
    ASSERT_TRUE(hi != breaks.begin() && hi != breaks.end());
    const double ln_lo = std::log(*(hi - 1)), ln_hi = std::log(*hi);
    for (const int l : {1, 2, 11}) {
        double worst = 0, estimate = 0;
        for (const double f : {0.07, 0.5, 0.93}) {
            const double x = std::exp(ln_lo + f * (ln_hi - ln_lo));
            const double reference = cross_sections(U, range, x * x, 12, reference_resolution())[l - 1];
            const double actual = std::fabs(table.Q(l, x) / reference - 1);
            estimate = table.Q_error(l, x) / table.Q(l, x);
            EXPECT_GE(estimate, actual) << "l = " << l << ", g = " << x;
            worst = std::max(worst, actual);
        }
        // the reference itself is good to about 1e-13
        EXPECT_LE(estimate, 100 * std::max(worst, 1e-13)) << "l = " << l;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Panels, TableErrorEstimate,
    ::testing::Values(PanelCase{"deep orbiting", 0.06}, PanelCase{"orbiting", 0.5}, PanelCase{"below g_crit", 0.9},
                      PanelCase{"next to g_crit, below", 0.99995}, PanelCase{"next to g_crit, above", 1.00005},
                      PanelCase{"above g_crit", 1.1}, PanelCase{"rainbow", 3}, PanelCase{"high energy", 40}));

}  // namespace
