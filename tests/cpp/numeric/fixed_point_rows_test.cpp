// Fixed-point dot products against MPFR sums at a far higher precision.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

#include "numeric/fixed_point_rows.hpp"

namespace {

using namespace exact;

struct RowsCase {
    mpfr_prec_t precision;
    int spread;  // the entries' exponents range over about this many bits
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be logged as
// raw bytes.
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.precision << " bits, spread " << c.spread; }

class Rows : public ::testing::TestWithParam<RowsCase> {};

// The weights and the nonzero entries are positive, so no sum cancels and the relative error
// against the long MPFR sum is a fair measure in every row.
TEST_P(Rows, DotProductsAreTheSumsToThePrecision)
{
    const auto c = GetParam();
    const std::size_t rows = 5, cols = 37;
    std::vector<std::vector<Real>> P(rows, std::vector<Real>(cols, Real(c.precision)));
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < cols; ++i) {
            // pi^(i r / 7) scaled over the spread, one entry zero
            Real& p = P[r][i];
            mpfr_const_pi(p.get(), MPFR_RNDN);
            // The power is (i r mod 11) + 1, from 1 to 11, and the root halves it: i = 4, r = 3
            // gives 2, hence pi.
            mpfr_pow_ui(p.get(), p.get(), static_cast<unsigned long>(i * r % 11 + 1), MPFR_RNDN);
            mpfr_sqrt(p.get(), p.get(), MPFR_RNDN);
            // The remainder spreads the shifts over -spread/2 to spread/2 without order. For
            // spread 10, i = 1, r = 0: 7919 mod 11 = 10, so the shift is 5. The cast to long comes
            // before the subtraction, which would wrap in unsigned arithmetic.
            mpfr_mul_2si(p.get(), p.get(), static_cast<long>((i * 7919 + r * 104729) % static_cast<std::size_t>(c.spread + 1)) - c.spread / 2, MPFR_RNDN);
            // A zero entry must be accepted and add nothing, unlike a zero weight, which dot
            // refuses.
            if (r == 2 && i == 5) mpfr_set_zero(p.get(), 1);
        }
    }
    const FixedPointRows table(P);
    // three vectors in one pass: a tiny, a unit and a large scale (each its own bands)
    const std::vector<double> scales{1e-300, 1.0, 3e7};
    std::vector<std::vector<double>> q;
    std::vector<std::vector<Real>> out(scales.size(), std::vector<Real>(rows, Real(c.precision)));
    std::vector<std::vector<Real>*> outs;
    for (std::size_t v = 0; v < scales.size(); ++v) {
        q.emplace_back(cols);
        for (std::size_t i = 0; i < cols; ++i) {
            // Each weight is 0.3 to 1.3 times the scale times 2^0 to 2^19. Even the smallest, near
            // 3e-301, is still a normal double, so no precision is lost before dot.
            q[v][i] = scales[v] * (0.3 + std::sin(1.0 + static_cast<double>(i)) * std::sin(1.0 + static_cast<double>(i))) * std::exp2(static_cast<double>(i % 20));
        }
        // The pointers stay valid because out has its full size before the loop and is not
        // resized.
        outs.push_back(&out[v]);
    }
    table.dot(q, outs);
    for (std::size_t v = 0; v < scales.size(); ++v) {
        for (std::size_t r = 0; r < rows; ++r) {
            // Long enough for the reference to be exact: at 616 bits a product takes 669 bits, and
            // some 900 bits of spread still fit in 5464. The summing relies on a new Real being
            // zero.
            Real exact_sum(4 * c.precision + 3000), t(4 * c.precision + 3000);
            for (std::size_t i = 0; i < cols; ++i) {
                mpfr_mul_d(t.get(), P[r][i].get(), q[v][i], MPFR_RNDN);
                mpfr_add(exact_sum.get(), exact_sum.get(), t.get(), MPFR_RNDN);
            }
            mpfr_sub(t.get(), out[v][r].get(), exact_sum.get(), MPFR_RNDN);
            mpfr_div(t.get(), t.get(), exact_sum.get(), MPFR_RNDN);
            // one rounding at the end, the truncations far below it
            EXPECT_LE(std::fabs(mpfr_get_d(t.get(), MPFR_RNDN)), std::ldexp(1.0, -static_cast<int>(c.precision) + 1))
                << "row " << r << " scale " << scales[v];
        }
    }
}

// From a single 64-bit word upwards. With 616 bits over a spread of 900, the small entries can lie
// wholly below the last bit of the large ones.
INSTANTIATE_TEST_SUITE_P(Precisions, Rows,
                         ::testing::Values(RowsCase{64, 10}, RowsCase{360, 200}, RowsCase{616, 900},
                                           RowsCase{1000, 40}));

// Rows of powers a_i x_i^r formed in fixed point against the same products in MPFR,
// and the rows left out below each vector's first row; at a precision whose limbs
// the power chain unrolls (6) and at one beyond them (17).
class Powers : public ::testing::TestWithParam<mpfr_prec_t> {};

TEST_P(Powers, AndFirstRows)
{
    const mpfr_prec_t precision = GetParam();
    const std::size_t rows = 23, cols = 41;
    std::vector<double> u(cols);
    for (std::size_t i = 0; i < cols; ++i) u[i] = 1e-4 * std::pow(1.41, static_cast<double>(i));  // 1e-4 .. 10^2
    // The lowest long is the neutral start for the maximum over the columns.
    std::vector<long> bound(rows, std::numeric_limits<long>::min());
    for (std::size_t i = 0; i < cols; ++i) {
        for (std::size_t r = 0; r < rows; ++r) {
            // Row r needs one bound that holds for its largest entry, a x^r with a = 0.3 u and x =
            // u^2. In row 0 the last column has a near 27.9: floor(4.8) + 3 = 7, and 27.9 lies
            // below 2^7 with room to spare.
            bound[r] = std::max(bound[r], static_cast<long>(std::floor(std::log2(0.3 * u[i]) + 2.0 * static_cast<double>(r) * std::log2(u[i]))) + 3);
        }
    }
    FixedPointRows table(rows, cols, precision, bound);
    std::vector<std::vector<Real>> P(rows, std::vector<Real>(cols, Real(precision + 400)));
    // The square of a 53-bit double fits in 106 bits, so x is exact and the reference starts from
    // the same numbers as the table.
    Real a(precision), x(106);
    for (std::size_t i = 0; i < cols; ++i) {
        mpfr_set_d(x.get(), u[i], MPFR_RNDN);
        mpfr_sqr(x.get(), x.get(), MPFR_RNDN);
        mpfr_set_d(a.get(), 0.3 * u[i], MPFR_RNDN);
        // Fills column i for all rows; every column must be set before dot reads the table.
        table.set_powers(i, a, x);
        for (std::size_t r = 0; r < rows; ++r) {
            mpfr_pow_ui(P[r][i].get(), x.get(), static_cast<unsigned long>(r), MPFR_RNDN);
            mpfr_mul(P[r][i].get(), P[r][i].get(), a.get(), MPFR_RNDN);
        }
    }
    std::vector<std::vector<double>> q{std::vector<double>(cols), std::vector<double>(cols)};
    // The first weights lie between 1 and 2, the second fall from 1e5 to about 2439, so the two
    // vectors differ in scale and trend.
    for (std::size_t i = 0; i < cols; ++i) q[0][i] = 1 + std::sin(1.0 + static_cast<double>(i)) * std::sin(1.0 + static_cast<double>(i)), q[1][i] = 1e5 / (1 + static_cast<double>(i));
    std::vector<std::vector<Real>> out(2, std::vector<Real>(rows, Real(precision)));
    std::vector<std::vector<Real>*> outs{&out[0], &out[1]};
    // Vector 0 takes every row, vector 1 starts at row 7 and leaves out rows 0 to 6.
    const std::vector<std::size_t> first_row{0, 7};
    table.dot(q, outs, first_row);
    for (std::size_t v = 0; v < 2; ++v) {
        for (std::size_t r = 0; r < rows; ++r) {
            if (r < first_row[v]) {
                // A row left out must read exactly zero; it is not compared with the sum, which is
                // nonzero there.
                EXPECT_TRUE(mpfr_zero_p(out[v][r].get())) << "row " << r << " left out";
                continue;
            }
            Real exact_sum(precision + 400), t(precision + 400);
            for (std::size_t i = 0; i < cols; ++i) {
                mpfr_mul_d(t.get(), P[r][i].get(), q[v][i], MPFR_RNDN);
                mpfr_add(exact_sum.get(), exact_sum.get(), t.get(), MPFR_RNDN);
            }
            mpfr_sub(t.get(), out[v][r].get(), exact_sum.get(), MPFR_RNDN);
            mpfr_div(t.get(), t.get(), exact_sum.get(), MPFR_RNDN);
            // the powers' truncations (2^-(64K-1) per step) and the final rounding
            EXPECT_LE(std::fabs(mpfr_get_d(t.get(), MPFR_RNDN)), std::ldexp(1.0, -static_cast<int>(precision) + 1))
                << "vector " << v << " row " << r;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Precisions, Powers, ::testing::Values(360, 1000));

// The energy rule's powers 2 W u^(2r+3) from the doubles are those of set_powers with a
// and x formed in MPFR at the table's precision, to the bit (formed exactly at 212 bits
// or more, rounded by MPFR below).
TEST(Rows, MomentPowersAreThePowersOfTheDoubles)
{
    // The product 2 W u^3 has four 53-bit factors, so it needs up to 212 bits: 211 and 212 sit on
    // either side of the exact case.
    for (const mpfr_prec_t precision : {100, 211, 212, 360}) {
        const std::size_t rows = 9, cols = 23;
        std::vector<double> u(cols), W(cols);
        for (std::size_t i = 0; i < cols; ++i) {
            u[i] = 0.01 * std::pow(1.37, static_cast<double>(i)) * (1 + 1e-3 * std::sin(1.0 + static_cast<double>(i)));
            // W must stay positive, as set_moment_powers refuses a negative one; at the largest u,
            // about 10, it is still near 1e-45, far from underflow.
            W[i] = std::exp(-u[i] * u[i]) * (0.1 + std::sin(2.0 + static_cast<double>(i)) * std::sin(2.0 + static_cast<double>(i)));
        }
        std::vector<long> bound(rows, std::numeric_limits<long>::min());
        for (std::size_t i = 0; i < cols; ++i) {
            for (std::size_t r = 0; r < rows; ++r) {
                const double log2_a = 1 + std::log2(W[i]) + 3 * std::log2(u[i]);
                bound[r] = std::max(bound[r], static_cast<long>(std::floor(log2_a + 2.0 * static_cast<double>(r) * std::log2(u[i]))) + 3);
            }
        }
        // Both tables take the same bounds, so that their entries share one scale and can agree to
        // the last bit.
        FixedPointRows doubles(rows, cols, precision, bound), mpfr(rows, cols, precision, bound);
        Real a(precision), x(106);
        for (std::size_t i = 0; i < cols; ++i) {
            doubles.set_moment_powers(i, u[i], W[i]);
            mpfr_set_d(x.get(), u[i], MPFR_RNDN);
            mpfr_sqr(x.get(), x.get(), MPFR_RNDN);
            // Below 212 bits these products round, so their order, u^2 times u, then W, then the
            // exact doubling, is part of the expected result.
            mpfr_mul_d(a.get(), x.get(), u[i], MPFR_RNDN);
            mpfr_mul_d(a.get(), a.get(), W[i], MPFR_RNDN);
            mpfr_mul_2ui(a.get(), a.get(), 1, MPFR_RNDN);
            mpfr.set_powers(i, a, x);
        }
        const std::vector<std::vector<double>> q{std::vector<double>(cols, 1.0), std::vector<double>(u)};
        std::vector<std::vector<Real>> one(2, std::vector<Real>(rows, Real(precision))), other = one;
        std::vector<std::vector<Real>*> one_out{&one[0], &one[1]}, other_out{&other[0], &other[1]};
        doubles.dot(q, one_out);
        mpfr.dot(q, other_out);
        for (std::size_t v = 0; v < 2; ++v) {
            for (std::size_t r = 0; r < rows; ++r) {
                // Equality, not a tolerance; a NaN on either side also fails.
                EXPECT_TRUE(mpfr_equal_p(one[v][r].get(), other[v][r].get())) << precision << " bits, row " << r;
            }
        }
    }
    FixedPointRows table(1, 1, 360, {100});
    // One bad value at a time: u zero, W negative, u NaN, W infinite.
    for (const auto& [u, W] : std::vector<std::pair<double, double>>{{0.0, 1.0}, {1.0, -1.0}, {NAN, 1.0}, {1.0, INFINITY}}) {
        EXPECT_THROW(table.set_moment_powers(0, u, W), std::invalid_argument);
    }
}

TEST(Rows, RefusesBadInput)
{
    std::vector<std::vector<Real>> P(1, std::vector<Real>(2, Real(100)));
    mpfr_set_si(P[0][1].get(), -1, MPFR_RNDN);
    EXPECT_THROW(FixedPointRows{P}, std::invalid_argument);
    // With the negative entry replaced the same matrix is accepted, so the sign alone caused the
    // refusal.
    mpfr_set_si(P[0][1].get(), 1, MPFR_RNDN);
    const FixedPointRows table(P);
    std::vector<Real> out(1, Real(100));
    std::vector<std::vector<Real>*> outs{&out};
    // In turn a vector shorter than the two columns, a zero weight and a NaN.
    for (const std::vector<double>& q : {std::vector<double>{1.0}, {1.0, 0.0}, {1.0, NAN}}) {
        EXPECT_THROW(table.dot({q}, outs), std::invalid_argument);
    }
    // The weights are valid here; only the number of outputs, none for one vector, is wrong.
    std::vector<std::vector<Real>*> none;
    EXPECT_THROW(table.dot({{1.0, 1.0}}, none), std::invalid_argument);
}

}  // namespace
