// The potentials: values, derivatives, the cancellation-free differences, the
// table's interpolation and its refusals.

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "potentials/potential.hpp"

namespace {

using namespace collision;

TEST(Mie, LennardJonesIsMie12_6WithDepthOneAtTwoToTheSixth)
{
    const Mie lj(12, 6), mie(12.0, 6.000000001);
    const double r_min = std::pow(2.0, 1.0 / 6);
    EXPECT_NEAR(lj.U(r_min), -1.0, 1e-15);
    EXPECT_NEAR(lj.dU(r_min), 0.0, 1e-14);
    EXPECT_EQ(lj.U(1.0), 0.0);
    for (const double r : {0.9, 1.1, 1.5, 3.0}) EXPECT_NEAR(lj.U(r), mie.U(r), 1e-8);
    // C (n/m)^... gives depth 1 for any n > m
    const Mie m14_7(14, 7);
    EXPECT_NEAR(m14_7.U(std::pow(2.0, 1.0 / 7)), -1.0, 1e-14);
}

// U_step(y, delta) = U(1/y) - U(1/(y - delta)): the override agrees with the
// plain difference where that is accurate, and keeps its digits where it is not.
TEST(Potentials, StepFreeOfCancellation)
{
    const Mie lj(12, 6), mie(9, 5);
    const InversePower ipl(7);
    for (const Potential* U : {static_cast<const Potential*>(&lj), static_cast<const Potential*>(&mie),
                               static_cast<const Potential*>(&ipl)}) {
        for (const double y : {0.3, 0.8, 1.1}) {
            EXPECT_NEAR(U->U_step(y, 0.1 * y), U->U(1 / y) - U->U(1 / (0.9 * y)), 1e-13 * std::fabs(U->U(1 / y)) + 1e-15);
            // small steps: U_step/delta -> -dU/dr * r^2 ... compare with the derivative
            const double delta = 1e-12 * y, r = 1 / y;
            const double expected = -U->dU(r) * r * r * delta;  // dU/dy = -r^2 dU/dr
            EXPECT_NEAR(U->U_step(y, delta) / expected, 1.0, 1e-9);
        }
    }
}

TEST(Potentials, DerivativesMatchDifferences)
{
    const Mie mie(10, 4);
    for (const double r : {0.8, 1.2, 2.0}) {
        const double h = 1e-5;
        EXPECT_NEAR(mie.dU(r) / ((mie.U(r + h) - mie.U(r - h)) / (2 * h)), 1.0, 1e-8);
        EXPECT_NEAR(mie.d2U(r) / ((mie.dU(r + h) - mie.dU(r - h)) / (2 * h)), 1.0, 1e-8);
    }
}

// The table reproduces the function it samples between its points, to third order
// also at the well's minimum, and continues the ends as power laws.
TEST(Tabulated, InterpolatesAndExtrapolates)
{
    const Mie lj(12, 6);
    std::vector<double> r, U;
    for (int i = 0; i <= 800; ++i) {
        r.push_back(0.8 + 4.2 * i / 800);
        U.push_back(lj.U(r.back()));
    }
    const Tabulated table(r, U);
    for (const double x : {0.85123, 1.0101, 1.1224, 1.7777, 3.3333}) {
        // third order in the spacing 0.00525: U''' of the core ~ 1e5 at r = 0.85
        EXPECT_NEAR(table.U(x), lj.U(x), 2e-5 * (1 + std::fabs(lj.U(x))));
        EXPECT_NEAR(table.dU(x), lj.dU(x), 3e-3 * (1 + std::fabs(lj.dU(x))));
    }
    // beyond the ends: power laws through the end points (the core ~ r^-12, the tail ~ r^-6)
    EXPECT_GT(table.U(0.7), table.U(0.8));
    EXPECT_NEAR(table.U(0.7) / lj.U(0.7), 1.0, 0.15);
    EXPECT_NEAR(table.U(8.0) / lj.U(8.0), 1.0, 0.01);
}

TEST(Tabulated, MonotoneBetweenMonotonePoints)
{
    // a steep drop then a plateau: a plain cubic spline would overshoot below 0.9
    const Tabulated t({1, 2, 3, 4, 5, 6}, {10, 1, 0.9, 0.89, 0.5, 0});
    for (double x = 1; x < 6; x += 0.01) EXPECT_GE(t.U(x), t.U(x + 0.01) - 1e-15) << "x = " << x;
}

struct BadTable {
    std::vector<double> r, U;
    const char* says;
};

// Readable case names in the test log: the refusal each table must give.
void PrintTo(const BadTable& c, std::ostream* os) { *os << "refused as '" << c.says << "'"; }

class TableRefusals : public ::testing::TestWithParam<BadTable> {};

TEST_P(TableRefusals, SayWhy)
{
    const auto& c = GetParam();
    try {
        Tabulated(c.r, c.U);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TableRefusals,
    ::testing::Values(BadTable{{1, 2, 2, 3}, {5, 1, 0.5, 0}, "increasing"},
                      BadTable{{1, 3, 2, 4}, {5, 1, 0.5, 0}, "increasing"},
                      BadTable{{1, 2, 3}, {-1, -2, 0}, "repulsive core"},
                      BadTable{{1, 2, 3}, {1, 2, 0}, "repulsive core"},
                      BadTable{{1, 2, 3}, {5, 1, NAN}, "finite"},
                      BadTable{{0, 2, 3}, {5, 1, 0}, "r > 0"},
                      BadTable{{1, 2}, {5, 1}, "at least 3"},
                      BadTable{{1, 2, 3, 4}, {5, -1, -0.5, -0.4}, "faster than r^-2"}));

TEST(Refusals, ParametersOfTheFamilies)
{
    EXPECT_THROW(InversePower(2.0), std::invalid_argument);
    EXPECT_THROW(InversePower(NAN), std::invalid_argument);
    EXPECT_THROW(Mie(6, 6), std::invalid_argument);
    EXPECT_THROW(Mie(6, 12), std::invalid_argument);
    EXPECT_THROW(Mie(12, 0), std::invalid_argument);
    EXPECT_THROW(Mie(12, 2), std::invalid_argument);  // an attraction as long as r^-2
    EXPECT_NO_THROW(Mie(12, 2.5));
}

}  // namespace
