// The energy-node form of the brackets: rigid spheres reproduce the exact engine,
// Maxwell molecules have the exact first approximations at every order.

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <memory>
#include <vector>

#include "potentials/cross_section_table.hpp"
#include "potentials/energy_nodes.hpp"
#include "potentials/omega.hpp"
#include "potentials/potential.hpp"
#include "rigid_sphere/exact_model.hpp"

namespace {

using namespace exact;

// -log10 of the relative distance of a from b (a large number when equal)
double digits(const Real& a, const Real& b)
{
    Real d(a.precision());
    mpfr_sub(d.get(), a.get(), b.get(), MPFR_RNDN);
    if (mpfr_zero_p(d.get())) return 1000;
    mpfr_div(d.get(), d.get(), b.get(), MPFR_RNDN);
    return -std::log10(std::fabs(d.to_double()));
}

PairCrossSections rigid(double T_star)
{
    return {[](int, double) { return 1.0; }, T_star};
}

struct RigidCase {
    double m1, m2, sigma1, sigma2, sigma12, x1;
    int N;
};

// Readable case names, and no raw bytes (the struct's padding) printed into the log.
void PrintTo(const RigidCase& c, std::ostream* os) { *os << "x1=" << c.x1 << " N=" << c.N; }

class RigidSpheres : public ::testing::TestWithParam<RigidCase> {};

TEST_P(RigidSpheres, ReproduceTheExactEngineToThirtyDigits)
{
    const auto c = GetParam();
    const ExactModel exact({c.m1, c.m2}, {{c.sigma1, c.sigma12}, {c.sigma12, c.sigma2}}, {c.x1, 1 - c.x1}, c.N);
    const EnergyNodeModel nodes(exact.mixture(), c.N, 256, 2 * c.N + 3);
    const Control control;
    Work work(control);
    const SymmetricMatrix A = nodes.matrix(rigid(0.7), rigid(2.0), rigid(1.3), work);
    double worst = 1000;
    for (int p = -c.N; p <= c.N; ++p) {
        for (int q = -c.N; q <= p; ++q) {
            if (mpfr_zero_p(exact.matrix().element(p, q).get())) {
                EXPECT_LT(std::fabs(A.element(p, q).to_double()), 1e-60) << p << ", " << q;
                continue;
            }
            worst = std::min(worst, digits(A.element(p, q), exact.matrix().element(p, q)));
        }
    }
    EXPECT_GE(worst, 30.0);
}

INSTANTIATE_TEST_SUITE_P(Mixtures, RigidSpheres,
                         ::testing::Values(RigidCase{6.6e-27, 6.6e-26, 2.2e-10, 3.6e-10, 2.9e-10, 0.3, 5},
                                           RigidCase{1e-26, 1e-24, 3e-10, 4e-10, 3.3e-10, 0.5, 20},
                                           RigidCase{6.6e-27, 6.6e-26, 2.2e-10, 3.6e-10, 2.9e-10, 0.5, 40}));

// Maxwell molecules (U ~ r^-4): Q^(l)* = A_l / g, so the first approximations are
// exact: d0 the same at every order, a0 = 0 from N = 1, t^T a the same from N = 1.
TEST(MaxwellMolecules, FirstApproximationsAreExact)
{
    const collision::InversePower U(4);
    const collision::PowerLawCrossSections Q(U, 21);
    const auto pair = [&Q](double T_star) {
        return PairCrossSections{[&Q](int l, double g) { return Q.Q(l, g); }, T_star};
    };
    for (const auto& mix : {Mixture{6.6e-27, 6.6e-26, 2.2e-10, 3.6e-10, 2.9e-10, 0.3, 0.7},
                            Mixture{1e-26, 3e-24, 3e-10, 4e-10, 3.1e-10, 0.9, 0.1}}) {
        const int N = 20;
        const EnergyNodeModel model(mix, N, 256);
        const Control control;
        Work work(control);
        const auto s = model.solve_series(model.matrix(pair(0.5), pair(3.0), pair(1.7), work), work);
        const double d0 = s.series.d0[0].to_double(), tTa1 = s.series.tTa[1].to_double();
        for (int n = 1; n <= N; ++n) {
            const auto i = static_cast<std::size_t>(n);
            EXPECT_NEAR(s.series.d0[i].to_double() / d0, 1.0, 1e-12) << "N = " << n;
            EXPECT_LT(std::fabs(s.series.a0[i].to_double() / d0), 1e-12) << "N = " << n;  // k_T = a0/d0
            EXPECT_NEAR(s.series.tTa[i].to_double() / tTa1, 1.0, 1e-12) << "N = " << n;
        }
        // and rigid spheres are not Maxwell molecules: d0 grows with N
        Work rigid_work(control);
        const auto r = model.solve_series(model.matrix(rigid(1), rigid(1), rigid(1), rigid_work), rigid_work);
        EXPECT_GT(r.series.d0[5].to_double() / r.series.d0[0].to_double() - 1, 1e-3);
    }
}

}  // namespace

namespace {

using namespace exact;

// Cross-sections with orbiting (Lennard-Jones, Mie 9-6) through the composite rule:
// the moments M_l(r) = (r+1)! Omega^(l,r)* against the collision integrals of the
// same tables by adaptive quadrature, and the working rule against a finer one.
struct OrbitingCase {
    double n, m, T_star;
};

void PrintTo(const OrbitingCase& c, std::ostream* os) { *os << "Mie" << c.n << "-" << c.m << " T*=" << c.T_star; }

// built once per process, and only the one a case needs
const collision::CrossSectionSource& table_of(double n, double m)
{
    if (n == 12 && m == 6) {
        static const auto lj = collision::make_cross_sections(std::make_shared<collision::Mie>(12, 6).get(), 11);
        return *lj;
    }
    static const auto mie = collision::make_cross_sections(std::make_shared<collision::Mie>(9, 6).get(), 11);
    return *mie;
}

class Orbiting : public ::testing::TestWithParam<OrbitingCase> {};

TEST_P(Orbiting, MomentsAreTheCollisionIntegralsAndConverge)
{
    const auto c = GetParam();
    const auto& Q = table_of(c.n, c.m);
    ASSERT_GT(Q.g_crit(), 0);
    const PairCrossSections pair{[&Q](int l, double g) { return Q.Q(l, g); }, c.T_star, Q.g_crit(), Q.g_breaks()};
    const Mixture mix{6.6e-27, 6.6e-26, 2.2e-10, 3.6e-10, 2.9e-10, 0.3, 0.7};
    const int N = 10;
    const EnergyNodeModel working(mix, N, 256), check(mix, N, 256, 0, CompositeShape{16, 10});
    const auto M = working.moments(pair, false), M_check = check.moments(pair, false);
    double factorial = 1, worst_closed = 0, worst_check = 0;
    for (int r = 1; r <= 2 * N + 1; ++r) {
        factorial *= r + 1;
        for (int l = 1; l <= N + 1; ++l) {
            const double m = M[l][r].to_double();
            worst_check = std::max(worst_check, std::fabs(m / M_check[l][r].to_double() - 1));
            if (r <= 6 && l <= 2) {
                const auto omega = collision::reduced_collision_integral(Q, l, r, c.T_star);
                worst_closed = std::max(worst_closed, std::fabs(m / (factorial * omega.value) - 1));
            }
        }
    }
    // measured: at most 4e-13 and 5e-12 (T* = 0.3, l = 11); the old single Gauss rule
    // was off by 1e-5
    EXPECT_LT(worst_closed, 1e-11);
    EXPECT_LT(worst_check, 1e-11);
}

INSTANTIATE_TEST_SUITE_P(Potentials, Orbiting,
                         ::testing::Values(OrbitingCase{12, 6, 0.3}, OrbitingCase{12, 6, 1}, OrbitingCase{12, 6, 3},
                                           OrbitingCase{12, 6, 10}, OrbitingCase{12, 6, 100},
                                           OrbitingCase{9, 6, 0.3}, OrbitingCase{9, 6, 1}, OrbitingCase{9, 6, 10},
                                           OrbitingCase{9, 6, 100}));

// The construction consults the caller's control between its stages (the node rule,
// then the tables, order by order) and stops with Interrupted at the first check that
// asks, wherever that falls.
TEST(Interruption, TheControlStopsTheConstruction)
{
    const Mixture mix{6.6e-27, 6.6e-26, 2.2e-10, 3.6e-10, 2.9e-10, 0.3, 0.7};
    for (const int stop_at : {1, 5, 60}) {
        int checks = 0;
        Control control;
        control.should_stop = [&] { return ++checks >= stop_at; };
        EXPECT_THROW(EnergyNodeModel(mix, 20, 256, 0, {}, control), Interrupted) << "stop at check " << stop_at;
        EXPECT_EQ(checks, stop_at);
    }
    int checks = 0;
    Control counting;
    counting.should_stop = [&] { return ++checks < 0; };
    EXPECT_NO_THROW(EnergyNodeModel(mix, 20, 256, 0, {}, counting));
    EXPECT_GT(checks, 60);
}

}  // namespace
