// The regrouped sums against the term-by-term sums of the coefficient
// definitions, as exact rationals; and the term-by-term coefficients against the
// values known exactly and against the double model.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/fluxmere.hpp"
#include "rigid_sphere/bracket_sums.hpp"
#include "tests/cpp/support/reference_sums.hpp"

namespace {

struct CoefficientCase {
    long p, q, r, l;
    double value;
};

std::string text(const mpq_class& x) { return x.get_str(); }

}  // namespace

TEST(ReferenceCoefficients, HaveTheValuesKnownExactly)
{
    const reference::Coefficients test_mixture(mpq_class(5.5) / mpq_class(15.6), 1 - mpq_class(5.5) / mpq_class(15.6));
    const reference::Coefficients equal_masses(mpq_class(1, 2), mpq_class(1, 2));
    const CoefficientCase A_cases[] = {
        {1, 1, 1, 1, -13.75}, {0, 0, 1, 1, -1},    {1, 0, 1, 1, -2.5},       {0, 1, 1, 1, -2.5},
        {1, 1, 2, 1, 5},      {1, 1, 3, 1, -1},    {1, 1, 2, 2, 2},          {2, 2, 3, 1, -30.125},
        {3, 2, 2, 1, 344.859375}, {2, 3, 2, 1, 344.859375}, {2, 3, 2, 2, 118.125}, {1, 1, 4, 1, 0},
    };
    for (const auto& c : A_cases) {
        EXPECT_EQ(test_mixture.A(c.p, c.q, c.r, c.l), mpq_class(c.value)) << c.p << c.q << c.r << c.l;
    }
    EXPECT_EQ(test_mixture.A_trippleprime(2, 3, 2, 2), mpq_class(945, 256));
    EXPECT_EQ(test_mixture.A_trippleprime(1, 1, 2, 2), mpq_class(1, 2));
    EXPECT_EQ(test_mixture.A_trippleprime(1, 1, 1, 1), 0);
    const CoefficientCase A_prime_equal_masses[] = {
        {1, 1, 1, 1, 1.71875}, {0, 0, 1, 1, 0.5}, {1, 1, 2, 1, -0.625}, {1, 1, 2, 2, 0.25},
    };
    for (const auto& c : A_prime_equal_masses) {
        EXPECT_EQ(equal_masses.A_prime(c.p, c.q, c.r, c.l), mpq_class(c.value)) << c.p << c.q << c.r << c.l;
    }
    // a single term: A'(0, 0, 1, 1) = M2
    EXPECT_EQ(test_mixture.A_prime(0, 0, 1, 1), 1 - mpq_class(5.5) / mpq_class(15.6));
}

// Ties the reference to the definitions the double model implements: every
// coefficient the brackets use up to order 5, to double rounding.
TEST(ReferenceCoefficients, AgreeWithTheDoubleModel)
{
    const Fluxmere model({5.5, 10.1}, {{1.5, 2}, {2, 2.5}}, {0.3, 0.7}, 0);
    const reference::Coefficients exact(mpq_class(model.M1), mpq_class(model.M2));
    for (long p = 0; p <= 5; ++p) {
        for (long q = 0; q <= 5; ++q) {
            for (long l = 1; l <= std::min(p, q) + 1; ++l) {
                for (long r = l; r <= p + q + 2 - l; ++r) {
                    const auto args = [&] {
                        return std::to_string(p) + "," + std::to_string(q) + "," + std::to_string(r) + "," +
                               std::to_string(l);
                    };
                    const auto i = [](long v) { return static_cast<std::int32_t>(v); };
                    const double A = exact.A(p, q, r, l).get_d(), A3 = exact.A_trippleprime(p, q, r, l).get_d();
                    const double A1 = exact.A_prime(p, q, r, l).get_d();
                    EXPECT_NEAR(model.A(i(p), i(q), i(r), i(l)), A, 1e-13 * std::fabs(A)) << "A(" << args() << ")";
                    EXPECT_NEAR(model.A_trippleprime(i(p), i(q), i(r), i(l)), A3, 1e-13 * std::fabs(A3)) << args();
                    EXPECT_NEAR(model.A_prime(i(p), i(q), i(r), i(l)), A1, 1e-11 * std::fabs(A1) + 1e-14) << args();
                }
            }
        }
    }
}

// The identity behind the whole engine: for every (p, q) up to 8 the regrouped
// sums are the term-by-term sums, exactly, for mixtures whose mass fractions are
// awkward rationals (53-bit mantissas, far apart exponents) as well as simple ones.
TEST(RegroupedSums, EqualTheTermByTermSumsExactly)
{
    struct Masses {
        double m1, m2;
    };
    const Masses mixtures[] = {{5.5, 10.1}, {1.0, 1.0}, {1.0, 100.0}, {6.646476e-27, 2.1802e-25}};
    constexpr int N = 8;
    for (const auto& m : mixtures) {
        const exact::Control control;
        exact::Work work(control);
        const exact::BracketSums sums(m.m1, m.m2, N, work);
        const mpq_class M1 = mpq_class(m.m1) / (mpq_class(m.m1) + mpq_class(m.m2));
        const mpq_class M2 = 1 - M1;
        ASSERT_EQ(sums.mass_fractions().M1, M1);
        const reference::Coefficients plain(M1, M2), exchanged(M2, M1);
        for (int p = 0; p <= N; ++p) {
            for (int q = 0; q <= N; ++q) {
                const std::string where = "masses " + std::to_string(m.m1) + ", " + std::to_string(m.m2) +
                                          ", (p, q) = (" + std::to_string(p) + ", " + std::to_string(q) + ")";
                EXPECT_EQ(text(sums.Sx(p, q).reduced()), text(plain.Sx(p, q))) << "Sx " << where;
                EXPECT_EQ(text(sums.Ss(p, q).reduced()), text(plain.Ss(p, q))) << "Ss " << where;
                EXPECT_EQ(text(sums.S_prime(p, q, exact::View::plain).reduced()), text(plain.S_prime(p, q))) << "S' " << where;
                EXPECT_EQ(text(sums.S_prime(p, q, exact::View::exchanged).reduced()), text(exchanged.S_prime(p, q)))
                    << "S' exchanged " << where;
            }
        }
    }
}
