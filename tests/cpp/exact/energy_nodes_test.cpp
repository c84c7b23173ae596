// The energy-node form of the brackets: rigid spheres reproduce the exact engine,
// Maxwell molecules have the exact first approximations at every order.

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <vector>

#include "collision/cross_section_table.hpp"
#include "collision/potential.hpp"
#include "exact/energy_nodes.hpp"
#include "exact/exact_model.hpp"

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
