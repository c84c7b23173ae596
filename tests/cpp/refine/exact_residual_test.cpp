// Exact residuals: the rounding of m 2^e against hand-derived doubles (ties, the
// subnormal grid, the edge of the range), and every residual entry against the exact
// rational b - A x, checked to be its nearest double (ties to even) by comparing it
// with both neighbours in exact arithmetic.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "refine/exact_residual.hpp"

namespace {

using refine::round_to_double;

mpz_class pow2(unsigned k)
{
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 2, k);
    return p;
}

struct RoundCase {
    const char* name;
    mpz_class m;
    long e;
    std::optional<double> expected;
};

// Case names only (the raw bytes of a case hold padding that valgrind flags).
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }

class RoundToDouble : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToDouble, GivesTheNearestDoubleTiesToEven)
{
    const RoundCase& c = GetParam();
    const std::optional<double> got = round_to_double(c.m, c.e);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
        EXPECT_EQ(*got, *c.expected);
        EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected));
    }
}

const double tiny = std::numeric_limits<double>::denorm_min();  // 2^-1074
const double largest = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundToDouble,
    ::testing::Values(
        RoundCase{"zero", 0, -5000, 0.0},
        RoundCase{"exact_small", 3, -2, 0.75},
        RoundCase{"tie_to_even_down", pow2(53) + 1, 0, std::ldexp(1.0, 53)},
        RoundCase{"tie_to_even_up", pow2(53) + 3, 0, std::ldexp(1.0, 53) + 4.0},
        RoundCase{"above_half_up", 2 * pow2(53) + 3, -1, std::ldexp(1.0, 53) + 2.0},
        RoundCase{"negative_tie", -(pow2(53) + 3), 0, -(std::ldexp(1.0, 53) + 4.0)},
        RoundCase{"huge_exponent_shift", pow2(400) + 1, -400, 1.0},
        RoundCase{"least_subnormal", 1, -1074, tiny},
        RoundCase{"half_least_subnormal_to_zero", 1, -1075, 0.0},
        RoundCase{"three_quarters_least_subnormal_up", 3, -1076, tiny},
        RoundCase{"subnormal_tie_to_even", 3, -1075, 2 * tiny},
        RoundCase{"negative_below_half_subnormal", -1, -1080, -0.0},
        RoundCase{"largest", pow2(53) - 1, 971, largest},
        RoundCase{"rounds_beyond_largest", pow2(54) - 1, 970, std::nullopt},
        RoundCase{"beyond_largest", 1, 1024, std::nullopt},
        RoundCase{"largest_from_an_even_mantissa", 2 * (pow2(53) - 1), 970, largest}),
    [](const auto& info) { return std::string(info.param.name); });

// A finite double as an exact rational.
mpq_class exact(double v)
{
    mpq_class q(v);  // exact for any finite double
    return q;
}

// True when r is the double nearest to E, ties to the even mantissa.
bool nearest(const mpq_class& E, double r)
{
    const double up = std::nextafter(r, std::numeric_limits<double>::infinity());
    const double down = std::nextafter(r, -std::numeric_limits<double>::infinity());
    const mpq_class d = abs(E - exact(r));
    for (const double other : {up, down}) {
        if (!std::isfinite(other)) continue;
        const mpq_class d_other = abs(E - exact(other));
        if (d_other < d) return false;
        if (d_other == d) {  // a tie: r must have the even last bit
            int ex = 0;
            const auto M = static_cast<std::int64_t>(std::ldexp(std::frexp(r, &ex), 53));
            if (M % 2 != 0) return false;
        }
    }
    return true;
}

struct System {
    const char* name;
    std::vector<double> A, b, x;
};

void PrintTo(const System& s, std::ostream* os) { *os << s.name; }

class ExactResidual : public ::testing::TestWithParam<System> {};

TEST_P(ExactResidual, EveryEntryIsTheNearestDoubleToTheRationalOne)
{
    const System& s = GetParam();
    const std::size_t n = s.b.size();
    const auto r = refine::exact_residual(refine::scaled(s.A.data(), n * n),
                                          refine::scaled(s.b.data(), n), s.x);
    ASSERT_TRUE(r.has_value());
    for (std::size_t i = 0; i < n; ++i) {
        mpq_class E = exact(s.b[i]);
        for (std::size_t j = 0; j < n; ++j) E -= exact(s.A[i * n + j]) * exact(s.x[j]);
        EXPECT_TRUE(nearest(E, (*r)[i])) << "row " << i << ": " << (*r)[i];
    }
}

System random_system(const char* name, unsigned seed, int spread)
{
    // entries and solution near cancellation: x close to A^-1 b is not needed for
    // exactness, only many digits cancelling, so b is A x rounded, nudged by an ulp
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> ex(-spread, spread);
    const std::size_t n = 7;
    System s{name, std::vector<double>(n * n), std::vector<double>(n), std::vector<double>(n)};
    for (double& a : s.A) a = std::ldexp(u(gen), ex(gen));
    for (double& v : s.x) v = std::ldexp(u(gen), ex(gen));
    for (std::size_t i = 0; i < n; ++i) {
        double Ax = 0.0;
        for (std::size_t j = 0; j < n; ++j) Ax = Ax + s.A[i * n + j] * s.x[j];
        s.b[i] = std::nextafter(Ax, 0.0);
    }
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactResidual,
    ::testing::Values(
        System{"identity_exact", {1, 0, 0, 1}, {1, 2}, {1, 2}},
        System{"one_ulp_off", {1, 0, 0, 1}, {1, 2}, {std::nextafter(1.0, 2.0), 2}},
        System{"signed_zeros_and_subnormal",
               {2.0, -0.0, 5e-324, 0.0, 3.0, -1.5, 5e-324, -1.5, 1e300},
               {1.0, -std::ldexp(1.0, 70), 0.1},
               {0.3, -1e-300, 1e-308}},
        System{"cancellation_to_subnormal", {std::ldexp(1.0, -1000), 0, 0, 1},
               {std::ldexp(3.0, -1000), 0.5}, {3.0 - std::ldexp(1.0, -51), 0.5}},
        random_system("random_narrow", 1, 4), random_system("random_wide", 2, 300),
        random_system("random_very_wide", 3, 500)),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExactResidualRange, NonFiniteXAndOverflowAreNotRounded)
{
    const std::vector<double> A{1.0, 0.0, 0.0, 1.0}, b{1.0, 1.0};
    const auto As = refine::scaled(A.data(), 4), bs = refine::scaled(b.data(), 2);
    EXPECT_FALSE(refine::exact_residual(As, bs, {std::numeric_limits<double>::infinity(), 0.0}));
    EXPECT_FALSE(refine::exact_residual(As, bs, {std::nan(""), 0.0}));
    const std::vector<double> big{largest, largest, largest, largest}, bb{-largest, 0.0};
    EXPECT_FALSE(refine::exact_residual(refine::scaled(big.data(), 4), refine::scaled(bb.data(), 2),
                                        {1.0, 1.0}));
}

}  // namespace
