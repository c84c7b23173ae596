// The viscosity of any potential (generating-function tables and energy-node
// moments) against the exact rigid-sphere viscosity engine: rigid spheres
// (Q^(l)* = 1) through the general path give the same matrix and the same eta.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "potentials/node_viscosity_model.hpp"
#include "rigid_sphere/viscosity_model.hpp"

namespace {

using exact::Real;

// -log10 |a/b - 1| (the digits a and b share), 1000 when equal
double digits(const Real& a, const Real& b)
{
    // Working at a's precision keeps the quotient from being cut to fewer digits than the value
    // under test. For a/b = 1.001 the steps leave d = 1e-3, and the result is 3.
    Real d(a.precision());
    mpfr_div(d.get(), a.get(), b.get(), MPFR_RNDN);
    mpfr_sub_ui(d.get(), d.get(), 1, MPFR_RNDN);
    // Exact agreement must leave here: log10(0) is minus infinity, and the caller would get an
    // infinite digit count instead of 1000.
    if (mpfr_zero_p(d.get())) return 1000;
    mpfr_abs(d.get(), d.get(), MPFR_RNDN);
    mpfr_log10(d.get(), d.get(), MPFR_RNDN);
    return -d.to_double();
}

// One mixture for both engines: masses and x run over the species, sigma over pairs of them, and N
// is the highest order solved.
struct Case {
    const char* name;
    std::vector<double> masses;
    std::vector<std::vector<double>> sigma;
    std::vector<double> x;
    int N;
};

// GoogleTest would print the raw bytes (padding included) of a parameter without it.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RigidSpheresThroughTheNodes : public ::testing::TestWithParam<Case> {};

TEST_P(RigidSpheresThroughTheNodes, MatchTheExactViscosityEngine)
{
    const Case& c = GetParam();
    const viscosity::ExactViscosityModel exact_model(c.masses, c.sigma, c.x, c.N, 256);
    const viscosity::NodeViscosityModel node_model(exact::mixture_from(c.masses, c.sigma, c.x), c.N, 256);
    // Q is 1 for every order and energy, so it makes no difference which pair each of the three
    // arguments of matrix() serves.
    const exact::PairCrossSections rigid{[](int, double) { return 1.0; }, 1.7};
    exact::Control control;
    exact::Work work(control);
    // Zeroed first, so an entry that matrix() left unfilled would fail the comparison with 1
    // below.
    viscosity::NodeViscosityModel::Omega22 omega22{};
    const exact::SymmetricMatrix M = node_model.matrix(rigid, rigid, rigid, work, &omega22);
    for (const double omega : omega22) EXPECT_NEAR(omega, 1.0, 1e-15);  // Omega^(2,2)* of rigid spheres
    const exact::SymmetricMatrix& reference = exact_model.matrix();
    // Fatal on purpose: the loop indexes both matrices with M's size.
    ASSERT_EQ(M.size(), reference.size());
    // Starts at the value digits() gives for equal numbers, so any real difference lowers it.
    double worst = 1000;
    for (std::size_t i = 0; i < M.size(); ++i) {
        // The lower triangle with the diagonal is enough, both matrices being symmetric.
        for (std::size_t j = 0; j <= i; ++j) worst = std::min(worst, digits(M.at(i, j), reference.at(i, j)));
    }
    // 256 bits hold about 77 decimal digits, so a bound of 60 leaves some 17 for accumulated
    // rounding.
    EXPECT_GT(worst, 60) << "matrix elements";
    const viscosity::EtaSeries eta = node_model.solve_series(M, work), eta_ref = exact_model.solve_series();
    ASSERT_EQ(eta.eta.size(), static_cast<std::size_t>(c.N + 1));
    // Every order from 0 to N is compared, so an error at a low order can't hide behind a
    // converged last value.
    for (int n = 0; n <= c.N; ++n) EXPECT_GT(digits(eta.eta[n], eta_ref.eta[n]), 60) << "eta at n = " << n;
}

// The unlike diameter is the mean of the like ones: (2.18 + 3.64) / 2 = 2.91.
const std::vector<std::vector<double>> he_ar_sigma{{2.18e-10, 2.91e-10}, {2.91e-10, 3.64e-10}};

// The mass ratios are about 10, 100 and 1. The simple gas is still entered as two species, with
// equal masses and diameters.
INSTANTIATE_TEST_SUITE_P(
    Mixtures, RigidSpheresThroughTheNodes,
    ::testing::Values(Case{"he_ar_N5", {6.646e-27, 6.634e-26}, he_ar_sigma, {0.4, 0.6}, 5},
                      Case{"he_ar_N20", {6.646e-27, 6.634e-26}, he_ar_sigma, {0.4, 0.6}, 20},
                      Case{"he_ar_N40", {6.646e-27, 6.634e-26}, he_ar_sigma, {0.4, 0.6}, 40},
                      Case{"heavy_tracer_N12", {1e-25, 1e-27}, he_ar_sigma, {0.01, 0.99}, 12},
                      Case{"simple_gas_N10", {6.634e-26, 6.634e-26}, {{3.6e-10, 3.6e-10}, {3.6e-10, 3.6e-10}},
                           {0.3, 0.7}, 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NodeViscosityModel, RefusesWhatItCannotDo)
{
    // A valid mixture, so the refusals below come from the order, precision or node count.
    const exact::Mixture m = exact::mixture_from({1e-26, 2e-26}, he_ar_sigma, {0.5, 0.5});
    EXPECT_THROW(viscosity::NodeViscosityModel(m, viscosity::NodeViscosityModel::max_order + 1), std::invalid_argument);
    EXPECT_THROW(viscosity::NodeViscosityModel(m, -1), std::invalid_argument);
    EXPECT_THROW(viscosity::NodeViscosityModel(m, 3, 52), std::invalid_argument);
    EXPECT_THROW(viscosity::NodeViscosityModel(m, 3, 256, 10), std::invalid_argument);  // below 2N+5 nodes
    // The smallest count accepted for N = 3: 2 * 3 + 5 = 11.
    EXPECT_NO_THROW(viscosity::NodeViscosityModel(m, 3, 256, 11));
    // Built outside the check: the mixture itself accepts a zero fraction, and the model's
    // constructor must refuse it.
    const exact::Mixture pure = exact::mixture_from({1e-26, 2e-26}, he_ar_sigma, {1.0, 0.0});
    EXPECT_THROW(viscosity::NodeViscosityModel(pure, 3), std::invalid_argument);
}

}  // namespace
