// The per-order solves from one factorisation, against closed forms of kinetic
// theory and against a plain double-precision solve of the double model's matrix.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/fluxmere.hpp"
#include "rigid_sphere/exact_model.hpp"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<std::vector<double>>;

// |a/b - expected| / |expected|, in MPFR at the precision of a
double relative_error_of_ratio(const exact::Real& a, const exact::Real& b, double num, double den)
{
    exact::Real r(a.precision()), e(a.precision());
    mpfr_div(r.get(), a.get(), b.get(), MPFR_RNDN);
    mpfr_set_d(e.get(), num, MPFR_RNDN);
    mpfr_div_d(e.get(), e.get(), den, MPFR_RNDN);
    mpfr_sub(r.get(), r.get(), e.get(), MPFR_RNDN);
    mpfr_div(r.get(), r.get(), e.get(), MPFR_RNDN);
    return std::fabs(r.to_double());
}

// Solves A x = b by Cholesky in double precision.
Vec solve(Mat A, Vec b)
{
    const std::size_t n = b.size();
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = 0; k < j; ++k) A[j][j] -= A[j][k] * A[j][k];
        A[j][j] = std::sqrt(A[j][j]);
        for (std::size_t i = j + 1; i < n; ++i) {
            for (std::size_t k = 0; k < j; ++k) A[i][j] -= A[i][k] * A[j][k];
            A[i][j] /= A[j][j];
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < i; ++k) b[i] -= A[i][k] * b[k];
        b[i] /= A[i][i];
    }
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t k = i + 1; k < n; ++k) b[i] -= A[k][i] * b[k];
        b[i] /= A[i][i];
    }
    return b;
}

}  // namespace

// Identical species: D12(1)/D12(0) = 59/58, lambda(2)/lambda(1) = 45/44 (k_T = 0, so
// lambda is proportional to t^T a): exact rationals, so they hold to the precision.
TEST(ExactSeries, IdenticalSpeciesGiveTheClosedForms)
{
    const exact::ExactModel model({4.0, 4.0}, {{3.0, 3.0}, {3.0, 3.0}}, {0.35, 0.65}, 3);
    const exact::SeriesAtPrecision s = model.solve_series();
    EXPECT_LT(relative_error_of_ratio(s.series.d0[1], s.series.d0[0], 59, 58), 1e-70);
    EXPECT_LT(relative_error_of_ratio(s.series.tTa[2], s.series.tTa[1], 45, 44), 1e-70);
    for (const auto& a0 : s.series.a0) {
        EXPECT_LT(std::fabs(a0.to_double()), 1e-70 * std::fabs(s.series.d0[0].to_double()));
    }
}

// Light tracer in heavy spheres (m1/m2 -> 0, x1 -> 0): D12(N)/D12(0) = 13/12, 425/384,
// 1715/1536 and alpha_T = k_T/(x1 x2) = -5/13, -38/85, -23/49 for N = 1, 2, 3. The
// departures from the limit go as m1/m2 and x1 (here 1e-12).
TEST(ExactSeries, LorentzLimitGivesTheRationalFirstOrders)
{
    const double tiny = 1e-12;
    const exact::ExactModel model({tiny, 1.0}, {{1.0, 1.0}, {1.0, 1.0}}, {tiny, 1 - tiny}, 3);
    const exact::SeriesAtPrecision s = model.solve_series();
    const double D_ratio[][2] = {{13, 12}, {425, 384}, {1715, 1536}};
    const double alpha_T[][2] = {{-5, 13}, {-38, 85}, {-23, 49}};
    exact::Real kT(256), x1x2(256);
    mpfr_set_d(x1x2.get(), tiny, MPFR_RNDN);
    mpfr_mul_d(x1x2.get(), x1x2.get(), 1 - tiny, MPFR_RNDN);
    for (int N = 1; N <= 3; ++N) {
        EXPECT_LT(relative_error_of_ratio(s.series.d0[N], s.series.d0[0], D_ratio[N - 1][0], D_ratio[N - 1][1]), 1e-11)
            << "N = " << N;
        mpfr_div(kT.get(), s.series.a0[N].get(), s.series.d0[N].get(), MPFR_RNDN);
        EXPECT_LT(relative_error_of_ratio(kT, x1x2, alpha_T[N - 1][0], alpha_T[N - 1][1]), 1e-11) << "N = " << N;
    }
}

// d0, a0 and t^T a of every order from the prefix sums of one factorisation agree
// with separate double solves of the double model's matrix of each order.
TEST(ExactSeries, AgreesWithDoubleSolvesOfTheDoubleModel)
{
    const Vec masses{5.5, 10.1}, x{0.3, 0.7};
    const Mat sigma{{1.5, 2}, {2, 2.5}};
    constexpr int N_max = 5;
    const exact::ExactModel model(masses, sigma, x, N_max);
    const exact::SeriesAtPrecision s = model.solve_series();
    const double delta0 = s.delta0.to_double();
    const double kT = 100 * 1.38064852e-23;
    for (int N = 0; N <= N_max; ++N) {
        const Fluxmere doubles(masses, sigma, x, N);
        Vec t(static_cast<std::size_t>(2 * N + 1), 0.0);
        if (N >= 1) {
            t[static_cast<std::size_t>(N + 1)] = -3.75 * x[0] * std::sqrt(kT / masses[0]);
            t[static_cast<std::size_t>(N - 1)] = -3.75 * x[1] * std::sqrt(kT / masses[1]);
        }
        const Vec d = solve(doubles.A_matrix, doubles.delta_vector);
        const Vec a = solve(doubles.A_matrix, t);
        double tTa = 0;
        for (std::size_t i = 0; i < t.size(); ++i) tTa += t[i] * a[i];
        const auto n = static_cast<std::size_t>(N);
        EXPECT_NEAR(s.series.d0[n].to_double(), d[n], 1e-11 * std::fabs(d[n])) << N;
        EXPECT_NEAR(doubles.delta_vector[n], delta0, 1e-15 * delta0);
        if (N >= 1) {
            EXPECT_NEAR(s.series.a0[n].to_double(), a[n], 1e-10 * std::fabs(a[n])) << N;
            EXPECT_NEAR(s.series.tTa[n].to_double(), tTa, 1e-11 * tTa) << N;
        } else {
            EXPECT_EQ(s.series.a0[n].to_double(), 0.0);
        }
    }
}

// The variational forms: d0 (diffusion) and t^T a (thermal conductivity without the
// k_T correction) never decrease with the order; and a twice as precise solve
// confirms the working one to far more digits than a double carries.
TEST(ExactSeries, IsMonotoneAndConfirmedAtTwiceThePrecision)
{
    const exact::ExactModel model({1.0, 100.0}, {{1.0, 1.2}, {1.2, 1.4}}, {0.1, 0.9}, 20);
    const exact::SeriesAtPrecision working = model.solve_series();
    const exact::SeriesAtPrecision check = model.solve_series(512);
    ASSERT_EQ(working.series.d0.size(), 21u);
    ASSERT_EQ(check.precision, 512);
    exact::Real diff(512);
    for (std::size_t n = 0; n < working.series.d0.size(); ++n) {
        if (n > 0) {
            EXPECT_GE(mpfr_cmp(working.series.d0[n].get(), working.series.d0[n - 1].get()), 0) << n;
            EXPECT_GE(mpfr_cmp(working.series.tTa[n].get(), working.series.tTa[n - 1].get()), 0) << n;
        }
        mpfr_sub(diff.get(), working.series.d0[n].get(), check.series.d0[n].get(), MPFR_RNDN);
        mpfr_div(diff.get(), diff.get(), check.series.d0[n].get(), MPFR_RNDN);
        EXPECT_LT(std::fabs(diff.to_double()), 1e-50) << n;
    }
}

// Factorising and solving column by column gives every number of the two-step path
// (the factor, then the solves) bit for bit, and hands each order over in turn.
TEST(ExactSeries, StreamedOrdersAreTheSeriesOfTheWholeFactor)
{
    const exact::ExactModel model({1.0, 7.0}, {{1.0, 1.3}, {1.3, 1.5}}, {0.4, 0.6}, 12);
    const exact::Prefactors& f = model.prefactors();
    const exact::Control control;
    exact::Work work(control);
    const exact::SymmetricMatrix L = exact::cholesky(model.matrix(), work);
    const exact::Series whole = exact::solve_series(L, f.delta0, f.t_plus1, f.t_minus1, work);
    std::vector<int> orders;
    const exact::Series streamed = exact::factor_and_solve_series(
        model.matrix(), f.delta0, f.t_plus1, f.t_minus1, work,
        [&](int n, const exact::Real& d0, const exact::Real& a0, const exact::Real& tTa) {
            const auto i = static_cast<std::size_t>(n);
            orders.push_back(n);
            EXPECT_EQ(mpfr_cmp(d0.get(), whole.d0[i].get()), 0) << n;
            EXPECT_EQ(mpfr_cmp(a0.get(), whole.a0[i].get()), 0) << n;
            EXPECT_EQ(mpfr_cmp(tTa.get(), whole.tTa[i].get()), 0) << n;
        });
    EXPECT_EQ(orders, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_EQ(streamed.d0.size(), whole.d0.size());
    for (std::size_t n = 0; n < whole.d0.size(); ++n) {
        EXPECT_EQ(mpfr_cmp(streamed.d0[n].get(), whole.d0[n].get()), 0) << n;
        EXPECT_EQ(mpfr_cmp(streamed.tTa[n].get(), whole.tTa[n].get()), 0) << n;
    }
}

// An order is handed over before the columns of the higher ones are formed: with a
// unit matrix whose last diagonal entry is negative (order 2 not positive definite),
// orders 0 and 1 arrive, with their closed forms d0 = delta0, a0 = 0,
// t^T a = t_{+1}^2 + t_{-1}^2 (0 at order 0), and then order 2 is refused.
TEST(ExactSeries, LowerOrdersArriveBeforeAHigherBlockFails)
{
    constexpr mpfr_prec_t prec = 128;
    exact::SymmetricMatrix A(5, prec);
    for (std::size_t i = 0; i < 5; ++i) mpfr_set_si(A.at(i, i).get(), i == 4 ? -1 : 1, MPFR_RNDN);
    const exact::Real delta0 = exact::real_of(3.0, prec), t_plus = exact::real_of(-2.0, prec),
                      t_minus = exact::real_of(5.0, prec);
    const exact::Control control;
    exact::Work work(control);
    std::vector<std::vector<double>> seen;
    try {
        (void)exact::factor_and_solve_series(
            A, delta0, t_plus, t_minus, work,
            [&](int n, const exact::Real& d0, const exact::Real& a0, const exact::Real& tTa) {
                seen.push_back({static_cast<double>(n), d0.to_double(), a0.to_double(), tTa.to_double()});
            });
        ADD_FAILURE() << "order 2 is not positive definite";
    } catch (const exact::NotPositiveDefinite& e) {
        EXPECT_EQ(e.order, 2);
    }
    EXPECT_EQ(seen, (std::vector<std::vector<double>>{{0, 3, 0, 0}, {1, 3, 0, 29}}));
}
