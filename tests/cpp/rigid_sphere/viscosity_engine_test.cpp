// The viscosity engine against closed forms and the structure of the problem:
// the first approximation of a simple gas, the ratio of its first two orders,
// relabelling, identical species, monotonicity, the trace limit, interruption.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/constants.hpp"
#include "numeric/ratio.hpp"
#include "rigid_sphere/viscosity_model.hpp"

namespace {

using exact::Real;
using viscosity::ExactViscosityModel;

constexpr mpfr_prec_t precision = 256;

struct Gas {
    std::vector<double> masses;
    std::vector<std::vector<double>> sigma;
    std::vector<double> x;
};

std::vector<Real> eta(const Gas& g, int N, mpfr_prec_t prec = precision)
{
    return ExactViscosityModel(g.masses, g.sigma, g.x, N, prec).solve_series().eta;
}

// |a/b - 1|
double relative_difference(const Real& a, const Real& b)
{
    Real d(a.precision());
    mpfr_div(d.get(), a.get(), b.get(), MPFR_RNDN);
    mpfr_sub_ui(d.get(), d.get(), 1, MPFR_RNDN);
    return std::fabs(d.to_double());
}

const double m = 6.63e-26, sigma = 3.6e-10;  // an argon-like rigid sphere
const Gas simple_gas{{m, m}, {{sigma, sigma}, {sigma, sigma}}, {0.3, 0.7}};
const Gas mixture{{6.6e-27, 6.63e-26}, {{2.2e-10, 2.9e-10}, {2.9e-10, 3.6e-10}}, {0.4, 0.6}};

// [eta]_1 = (5/16) sqrt(pi m kT) / (pi sigma^2), with the model's pi = (pi kB)/kB
TEST(ViscosityEngine, SimpleGasFirstApproximation)
{
    const std::vector<Real> series = eta(simple_gas, 0);
    const mpq_class kB(constants::kB), pi_kB(constants::pi_kB), T(100), s(sigma), mass(m);
    Real root = exact::real_of(pi_kB * mass * T, precision);
    mpfr_sqrt(root.get(), root.get(), MPFR_RNDN);
    const Real denominator = exact::real_of(16 * pi_kB / kB * s * s / 5, precision);
    Real expected(precision);
    mpfr_div(expected.get(), root.get(), denominator.get(), MPFR_RNDN);
    EXPECT_LT(relative_difference(series[0], expected), 1e-70);
}

TEST(ViscosityEngine, SimpleGasSecondApproximationIs205Over202OfTheFirst)
{
    const std::vector<Real> series = eta(simple_gas, 1);
    const Real ratio = exact::real_of(mpq_class(205, 202), precision);
    Real observed(precision);
    mpfr_div(observed.get(), series[1].get(), series[0].get(), MPFR_RNDN);
    EXPECT_LT(relative_difference(observed, ratio), 1e-70);
}

TEST(ViscosityEngine, RelabellingTheSpeciesLeavesEtaUnchanged)
{
    const Gas swapped{{mixture.masses[1], mixture.masses[0]},
                      {{mixture.sigma[1][1], mixture.sigma[0][1]}, {mixture.sigma[0][1], mixture.sigma[0][0]}},
                      {mixture.x[1], mixture.x[0]}};
    const std::vector<Real> a = eta(mixture, 12), b = eta(swapped, 12);
    for (std::size_t n = 0; n < a.size(); ++n) EXPECT_LT(relative_difference(a[n], b[n]), 1e-70) << n;
}

TEST(ViscosityEngine, IdenticalSpeciesDoNotDependOnTheComposition)
{
    const std::vector<Real> reference = eta(simple_gas, 8);
    for (const double x1 : {0.01, 0.5, 0.99}) {
        const Gas g{simple_gas.masses, simple_gas.sigma, {x1, 1 - x1}};
        const std::vector<Real> series = eta(g, 8);
        for (std::size_t n = 0; n < series.size(); ++n) EXPECT_LT(relative_difference(series[n], reference[n]), 1e-70);
    }
}

TEST(ViscosityEngine, NeverDecreasesWithTheOrder)
{
    const std::vector<Real> series = eta(mixture, 20);
    for (std::size_t n = 1; n < series.size(); ++n) EXPECT_GE(mpfr_cmp(series[n].get(), series[n - 1].get()), 0) << n;
    EXPECT_GT(mpfr_cmp(series[1].get(), series[0].get()), 0);  // not trivially constant
}

// x1 -> 0: the viscosity of pure species 2 at every order
TEST(ViscosityEngine, TraceOfOneSpeciesGivesThePureOther)
{
    const double x1 = 1e-30;
    const Gas trace{mixture.masses, mixture.sigma, {x1, 1 - x1}};
    const Gas pure{{mixture.masses[1], mixture.masses[1]},
                   {{mixture.sigma[1][1], mixture.sigma[1][1]}, {mixture.sigma[1][1], mixture.sigma[1][1]}},
                   {0.5, 0.5}};
    const std::vector<Real> a = eta(trace, 10), b = eta(pure, 10);
    for (std::size_t n = 0; n < a.size(); ++n) EXPECT_LT(relative_difference(a[n], b[n]), 1e-25) << n;
}

TEST(ViscosityEngine, TwicePrecisionAgreesToTheWorkingDigits)
{
    const ExactViscosityModel model(mixture.masses, mixture.sigma, mixture.x, 30, precision);
    const std::vector<Real> a = model.solve_series().eta, b = model.solve_series(2 * precision).eta;
    ASSERT_EQ(a.size(), 31u);
    for (std::size_t n = 0; n < a.size(); ++n) EXPECT_LT(relative_difference(a[n], b[n]), 1e-60) << n;
}

TEST(ViscosityEngine, StopsWhenAskedAndRefusesWhatItCannotDo)
{
    exact::Control control;
    control.should_stop = [] { return true; };
    EXPECT_THROW(ExactViscosityModel(mixture.masses, mixture.sigma, mixture.x, 20, precision, control),
                 exact::Interrupted);
    EXPECT_THROW(ExactViscosityModel(mixture.masses, mixture.sigma, mixture.x, ExactViscosityModel::max_order + 1),
                 std::invalid_argument);
    EXPECT_THROW(ExactViscosityModel(mixture.masses, mixture.sigma, {0.0, 1.0}, 2), std::invalid_argument);
    EXPECT_THROW(ExactViscosityModel(mixture.masses, mixture.sigma, mixture.x, 2, 16), std::invalid_argument);
}

}  // namespace

namespace {

// The exact sums spread over threads are the same sums, digit for digit.
TEST(ViscosityEngine, ThreadsChangeNoDigit)
{
    exact::Control control;
    control.threads = 3;
    const ExactViscosityModel one(mixture.masses, mixture.sigma, mixture.x, 12, precision);
    const ExactViscosityModel three(mixture.masses, mixture.sigma, mixture.x, 12, precision, control);
    for (int p = 0; p <= 12; ++p) {
        for (int q = 0; q <= 12; ++q) {
            EXPECT_EQ(one.sums().self_plain(p, q), three.sums().self_plain(p, q));
            EXPECT_EQ(one.sums().self_exchanged(p, q), three.sums().self_exchanged(p, q));
            EXPECT_EQ(one.sums().cross(p, q), three.sums().cross(p, q));
            EXPECT_EQ(one.sums().simple(p, q), three.sums().simple(p, q));
        }
    }
    const std::vector<Real> a = one.solve_series().eta, b = three.solve_series({}, control).eta;
    for (std::size_t n = 0; n < a.size(); ++n) EXPECT_EQ(mpfr_cmp(a[n].get(), b[n].get()), 0) << n;
}

}  // namespace

namespace {

// The sums are kept over their common denominators, not in lowest terms. Every entry
// must be the same rational as its reduced form and round to the same float at the
// working precision and beyond, so the matrix is the one of the reduced sums. Masses
// of 53-bit mantissas make the common factors large.
TEST(ViscosityEngine, UnreducedSumsRoundAsTheirLowestTerms)
{
    using Table = brackets::RigidSphereViscositySums::Table;
    const int N = 14;
    const ExactViscosityModel model({5.5, 10.1}, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, N, precision);
    const brackets::RigidSphereViscositySums& S = model.sums();
    bool some_not_reduced = false;
    for (const Table t : {Table::self_plain, Table::self_exchanged, Table::cross, Table::simple}) {
        for (int p = 0; p <= N; ++p) {
            for (int q = 0; q <= N; ++q) {
                const brackets::Fraction& f = S.unreduced(t, p, q);
                const mpq_class r = f.reduced();
                ASSERT_GT(f.den, 0);
                EXPECT_EQ(f.num * r.get_den(), r.get_num() * f.den) << p << ", " << q;
                some_not_reduced = some_not_reduced || f.den != r.get_den();
                for (const mpfr_prec_t prec : {mpfr_prec_t{53}, precision, 2 * precision, mpfr_prec_t{1001}}) {
                    const Real a = exact::real_of(f.num, f.den, prec);
                    Real b(prec);
                    mpfr_set_q(b.get(), r.get_mpq_t(), MPFR_RNDN);
                    EXPECT_EQ(mpfr_cmp(a.get(), b.get()), 0) << p << ", " << q << " at " << prec << " bits";
                }
            }
        }
    }
    EXPECT_TRUE(some_not_reduced);  // the fixture holds fractions with common factors
}

}  // namespace
