// The panel rule for Omega^(l,s)*: rigid spheres, the inverse-power scaling law, and
// Lennard-Jones against the tanh-sinh / exp-sinh integral of the same table (a rule
// of another kind), with its estimate never far below the difference.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "potentials/cache.hpp"
#include "potentials/omega.hpp"
#include "potentials/panel_omega.hpp"

namespace {

using namespace collision;

constexpr int per_decade = 12;

TEST(PanelRule, RigidSpheresGiveOne)
{
    const RigidSphereCrossSections Q(3);
    for (const int l : {1, 2, 3}) {
        for (const int s : {1, 2, 3}) {
            const auto o = panel_collision_integral(Q, l, s, 3.7, per_decade);
            EXPECT_NEAR(o.value, 1.0, 1e-14) << "l = " << l << ", s = " << s;
            EXPECT_LT(o.relative_error, 1e-14);
        }
    }
}

struct PowerCase {
    double n;
    int l, s;
};

void PrintTo(const PowerCase& c, std::ostream* os) { *os << "n=" << c.n << " l=" << c.l << " s=" << c.s; }

class PanelPowerLaw : public ::testing::TestWithParam<PowerCase> {};

// Q = A_l g^(-4/n): Omega^(l,s)* = A_l Gamma(s + 2 - 2/n) / Gamma(s + 2) T*^(-2/n).
TEST_P(PanelPowerLaw, MatchesTheScalingLaw)
{
    const PowerCase c = GetParam();
    const PowerLawCrossSections Q(InversePower(c.n), 3);
    const double A_l = Q.Q(c.l, 1.0);
    for (const double T_star : {0.3, 1.0, 7.0, 100.0}) {
        const auto o = panel_collision_integral(Q, c.l, c.s, T_star, per_decade);
        const double law =
            A_l * std::exp(std::lgamma(c.s + 2 - 2 / c.n) - std::lgamma(c.s + 2.0)) * std::pow(T_star, -2 / c.n);
        const double error = std::fabs(o.value / law - 1);
        EXPECT_LT(error, 1e-12) << "T* = " << T_star;
        EXPECT_LT(error, 10 * o.relative_error + 1e-14) << "the estimate undersells the error at T* = " << T_star;
    }
}

INSTANTIATE_TEST_SUITE_P(Exponents, PanelPowerLaw,
                         ::testing::Values(PowerCase{4, 1, 1}, PowerCase{12, 1, 1}, PowerCase{12, 2, 2},
                                           PowerCase{6, 3, 3}));

const CrossSectionSource& lj_table()
{
    static const auto table = make_cross_sections(std::make_shared<Mie>(12, 6).get(), 3);
    return *table;
}

class PanelLennardJones : public ::testing::TestWithParam<double> {};

// With its panels closing in on the orbiting kink of Q at g_crit, the rule agrees
// with an independent one (tanh-sinh) to 10 digits at every T*, and its estimate
// covers the distance (within the other rule's own estimate).
TEST_P(PanelLennardJones, EstimateCoversAnotherRule)
{
    const double T_star = GetParam();
    for (const int l : {1, 2}) {
        const auto o = panel_collision_integral(lj_table(), l, l, T_star, per_decade);
        const auto reference = reduced_collision_integral(lj_table(), l, l, T_star);
        const double distance = std::fabs(o.value / reference.value - 1);
        EXPECT_LT(distance, 1e-10) << "l = s = " << l;
        EXPECT_LT(distance, 10 * o.relative_error + reference.relative_error + 1e-13) << "l = s = " << l;
    }
}

INSTANTIATE_TEST_SUITE_P(Temperatures, PanelLennardJones, ::testing::Values(0.3, 1.0, 2.5, 8.6, 30.0, 100.0));

TEST(PanelRule, RefusesWhatItCannotIntegrate)
{
    const RigidSphereCrossSections Q(2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(panel_collision_integral(Q, 0, 1, 1.0, per_decade), std::invalid_argument);
    EXPECT_THROW(panel_collision_integral(Q, 3, 1, 1.0, per_decade), std::invalid_argument);
    EXPECT_THROW(panel_collision_integral(Q, 1, 0, 1.0, per_decade), std::invalid_argument);
    EXPECT_THROW(panel_collision_integral(Q, 1, 4, 1.0, per_decade), std::invalid_argument);
    EXPECT_THROW(panel_collision_integral(Q, 1, 1, 0.0, per_decade), std::invalid_argument);
    EXPECT_THROW(panel_collision_integral(Q, 1, 1, nan, per_decade), std::invalid_argument);
    EXPECT_THROW(panel_collision_integral(Q, 1, 1, 1.0, 1), std::invalid_argument);
}

}  // namespace
