// Reduced collision integrals: rigid spheres, the inverse-power scaling law (through
// the exact scaling and through the general table), Lennard-Jones against printed
// table values and against a direct computation without the table.

#include <gtest/gtest.h>

#include <ostream>

#include <boost/math/quadrature/exp_sinh.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "potentials/cache.hpp"
#include "potentials/omega.hpp"

namespace {

using namespace collision;

// One Lennard-Jones table for the whole file (building it is the slow part).
const CrossSectionSource& lj_table()
{
    static const auto table = make_cross_sections(std::make_shared<Mie>(12, 6).get(), 3);
    return *table;
}

TEST(RigidSpheres, OmegaIsOne)
{
    const RigidSphereCrossSections Q(5);
    for (const int l : {1, 2, 5}) {
        for (const int s : {1, 2, 7, 20}) {
            const auto o = reduced_collision_integral(Q, l, s, 3.7);
            EXPECT_NEAR(o.value, 1.0, 1e-14);
        }
    }
}

struct PowerCase {
    double n;
    int l, s;
};

// Readable case names in the test log.
void PrintTo(const PowerCase& c, std::ostream* os) { *os << "n=" << c.n << " l=" << c.l << " s=" << c.s; }

// Omega^(l,s)* = A_l Gamma(s + 2 - 2/n) / Gamma(s + 2) T*^(-2/n), A_l = Q^(l)*(g = 1).
double scaling_law(double A_l, const PowerCase& c, double T_star)
{
    return A_l * std::exp(std::lgamma(c.s + 2 - 2 / c.n) - std::lgamma(c.s + 2.0)) * std::pow(T_star, -2 / c.n);
}

class InversePowerScaling : public ::testing::TestWithParam<PowerCase> {};

TEST_P(InversePowerScaling, ThroughTheExactScaling)
{
    const PowerCase c = GetParam();
    const InversePower U(c.n);
    const PowerLawCrossSections Q(U, 3);
    const double A_l = Q.Q(c.l, 1.0);
    for (const double T_star : {0.3, 1.0, 7.0, 100.0}) {
        const auto o = reduced_collision_integral(Q, c.l, c.s, T_star);
        EXPECT_NEAR(o.value / scaling_law(A_l, c, T_star), 1.0, 1e-12) << "T* = " << T_star;
    }
}

// The same potential as a plain function goes through the general table in ln g.
TEST_P(InversePowerScaling, ThroughTheGeneralTable)
{
    const PowerCase c = GetParam();
    const double n = c.n;
    const Callable U([n](double r) { return std::pow(r, -n); });
    const TabulatedCrossSections Q(U, 3);
    const double A_l = PowerLawCrossSections(InversePower(n), 3).Q(c.l, 1.0);
    for (const double T_star : {0.3, 1.0, 7.0, 100.0}) {
        const auto o = reduced_collision_integral(Q, c.l, c.s, T_star);
        const double error = std::fabs(o.value / scaling_law(A_l, c, T_star) - 1);
        EXPECT_LT(error, 1e-10) << "T* = " << T_star;
        EXPECT_LT(error, 10 * o.relative_error + 1e-13) << "the estimate undersells the error at T* = " << T_star;
    }
}

INSTANTIATE_TEST_SUITE_P(Exponents, InversePowerScaling,
                         ::testing::Values(PowerCase{4, 1, 1}, PowerCase{4, 2, 2}, PowerCase{12, 1, 1},
                                           PowerCase{12, 2, 2}, PowerCase{6, 1, 3}, PowerCase{9, 3, 4}));

// Monchick-Mason's 4-digit values (as quoted in the design note).
struct TableValue {
    int l, s;
    double T_star, value;
};

void PrintTo(const TableValue& c, std::ostream* os)
{
    *os << "l=" << c.l << " s=" << c.s << " T*=" << c.T_star << " table " << c.value;
}

class LennardJonesTable : public ::testing::TestWithParam<TableValue> {};

TEST_P(LennardJonesTable, FourDigits)
{
    const auto c = GetParam();
    const auto o = reduced_collision_integral(lj_table(), c.l, c.s, c.T_star);
    EXPECT_NEAR(o.value, c.value, 0.6e-4 * std::pow(10.0, std::floor(std::log10(c.value)) + 1));
    // the estimate carries the panels next to the critical energy, where the
    // interpolant of Q is off by up to 1e-7 (measured against direct computations)
    EXPECT_LT(o.relative_error, 5e-9);
}

INSTANTIATE_TEST_SUITE_P(Values, LennardJonesTable,
                         ::testing::Values(TableValue{1, 1, 1.0, 1.440}, TableValue{2, 2, 1.0, 1.593},
                                           TableValue{1, 1, 5.0, 0.8428}, TableValue{2, 2, 5.0, 0.9268}));

// Without the table: the energy integral over directly computed cross-sections.
double direct_omega(int l, int s, double T_star)
{
    const Mie lj(12, 6);
    const auto range = orbiting_range(lj);
    const double log_fac = std::lgamma(s + 2.0);
    const auto f = [&](double x) {
        if (x <= 0) return 0.0;
        const auto q = cross_sections(lj, range, x * T_star, l, {}, false);
        return std::exp(-x + (s + 1) * std::log(x) - log_fac) * q.Q[static_cast<std::size_t>(l - 1)];
    };
    const double x_c = range.g2_crit / T_star;
    using GK = boost::math::quadrature::gauss_kronrod<double, 31>;
    boost::math::quadrature::exp_sinh<double> tail;
    return GK::integrate(f, 0.0, x_c, 4, 1e-12) +
           tail.integrate(f, x_c, std::numeric_limits<double>::infinity(), 1e-12);
}

struct DirectCase {
    int l, s;
    double T_star;
};

void PrintTo(const DirectCase& c, std::ostream* os) { *os << "l=" << c.l << " s=" << c.s << " T*=" << c.T_star; }

class LennardJonesDirect : public ::testing::TestWithParam<DirectCase> {};

TEST_P(LennardJonesDirect, TenDigits)
{
    const auto c = GetParam();
    const auto o = reduced_collision_integral(lj_table(), c.l, c.s, c.T_star);
    EXPECT_NEAR(o.value / direct_omega(c.l, c.s, c.T_star), 1.0, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Temperatures, LennardJonesDirect,
                         ::testing::Values(DirectCase{2, 2, 2.0}));

TEST(Cache, OneTablePerBoundWhateverWasAskedBefore)
{
    const CrossSectionCache cache(std::make_shared<InversePower>(4));
    EXPECT_EQ(cache.kept(), nullptr);
    const auto first = cache.get(3);
    EXPECT_EQ(first->l_max(), CrossSectionCache::table_bound(3));
    for (const int l : {1, 2, 5, 12}) EXPECT_EQ(cache.get(l), first) << l;
    const auto larger = cache.get(13);
    EXPECT_NE(larger, first);
    EXPECT_EQ(cache.kept(), larger);
    EXPECT_EQ(cache.get(3), first);  // a smaller request keeps its own table
    // the same values, bit for bit, from a cache that built the larger table first
    const CrossSectionCache other(std::make_shared<InversePower>(4));
    other.get(40);
    other.get(13);
    for (const int l : {1, 2, 11}) {
        EXPECT_EQ(other.get(3)->Q(l, 1.7), first->Q(l, 1.7)) << l;
        EXPECT_EQ(other.get(20)->Q(l, 0.3), larger->Q(l, 0.3)) << l;
    }
}

TEST(Table, AllOrdersAtOnceAreTheSameNumbers)
{
    // below the table, across its pieces (and the graded ones near g_crit), above it
    const CrossSectionSource& Q = lj_table();
    std::vector<double> g{1e-3, 0.05, 0.3, 1.0, 20.0, 5e3};
    for (double d = -0.4; d <= 0.4; d += 0.01) g.push_back(Q.g_crit() * std::exp(d));
    std::vector<double> all(static_cast<std::size_t>(Q.l_max()));
    for (const double x : g) {
        Q.Q_all(x, Q.l_max(), all.data());
        for (int l = 1; l <= Q.l_max(); ++l) EXPECT_EQ(all[static_cast<std::size_t>(l - 1)], Q.Q(l, x)) << "l " << l << " g " << x;
    }
}

TEST(Interruption, TheControlsStopCheckEndsATableBuild)
{
    int calls = 0;
    exact::Control control;
    control.should_stop = [&calls] { return ++calls > 5; };
    EXPECT_THROW(TabulatedCrossSections(Mie(12, 6), 2, control), exact::Interrupted);
    EXPECT_LT(calls, 10);
}

}  // namespace
