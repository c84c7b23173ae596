// The deflection angle against closed forms, and the orbiting analysis of
// Lennard-Jones.

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>

#include "potentials/deflection.hpp"

namespace {

using collision::Callable;
using collision::Mie;

constexpr double pi = 3.141592653589793238462643383279502884;

struct Case {
    double b, g2;
};

// Readable case names in the test log.
void PrintTo(const Case& c, std::ostream* os) { *os << "b=" << c.b << " g^2=" << c.g2; }

class ClosedForm : public ::testing::TestWithParam<Case> {};

// U = 1/r^2: chi = pi (1 - b / sqrt(b^2 + 1/g^2)).
TEST_P(ClosedForm, InverseSquare)
{
    const auto [b, g2] = GetParam();
    const Callable U([](double r) { return 1 / (r * r); });
    const double chi = collision::deflection_angle(U, b, g2, {});
    EXPECT_NEAR(chi, pi * (1 - b / std::sqrt(b * b + 1 / g2)), 1e-11);
}

// U = 1/r (Rutherford): chi = 2 arctan(1 / (2 g^2 b)).
TEST_P(ClosedForm, Coulomb)
{
    const auto [b, g2] = GetParam();
    const Callable U([](double r) { return 1 / r; });
    const double chi = collision::deflection_angle(U, b, g2, {});
    EXPECT_NEAR(chi, 2 * std::atan(1 / (2 * g2 * b)), 1e-11);
}

INSTANTIATE_TEST_SUITE_P(Impacts, ClosedForm,
                         ::testing::Values(Case{1e-3, 1.0}, Case{0.3, 0.1}, Case{1.0, 1.0}, Case{2.5, 4.0},
                                           Case{10.0, 0.5}, Case{0.05, 30.0}));

// Lennard-Jones: h(r) = U + r U'/2 = 8 r^-6 - 20 r^-12 peaks at r = 5^(1/6) with 0.8.
TEST(Orbiting, LennardJonesCriticalEnergy)
{
    const Mie lj(12, 6);
    const auto range = collision::orbiting_range(lj);
    EXPECT_NEAR(range.g2_crit, 0.8, 1e-13);
    EXPECT_NEAR(range.r_crit, std::pow(5.0, 1.0 / 6), 1e-7);  // a maximum: located to sqrt(eps)
}

// At the orbiting impact parameter the effective potential U + g^2 b0^2/r^2 is
// stationary at r0 at the level g^2; chi diverges on both sides of b0.
TEST(Orbiting, OrbitIsAStationaryPointAtTheEnergy)
{
    const Mie lj(12, 6);
    const auto range = collision::orbiting_range(lj);
    for (const double g2 : {0.01, 0.3, 0.79}) {
        const auto o = collision::orbit(lj, range, g2);
        ASSERT_TRUE(o.exists);
        const double r = o.r0, b = o.b0;
        EXPECT_NEAR(lj.U(r) + g2 * b * b / (r * r), g2, 1e-12 * std::max(1.0, g2));
        EXPECT_NEAR(lj.dU(r) - 2 * g2 * b * b / (r * r * r), 0.0, 1e-12);
        EXPECT_LT(collision::deflection_angle(lj, b * (1 - 1e-9), g2, o), -10.0);
        EXPECT_LT(collision::deflection_angle(lj, b * (1 + 1e-9), g2, o), -5.0);
    }
    EXPECT_FALSE(collision::orbit(lj, range, 0.81).exists);
}

}  // namespace
