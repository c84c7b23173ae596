#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "model/factorial.hpp"
#include "model/fluxmere.hpp"
#include "tests/cpp/support/operator_form.hpp"
#include "tests/cpp/support/term_by_term.hpp"

namespace {

using Matrix = std::vector<std::vector<double>>;

Fluxmere test_mixture(int N) { return Fluxmere({5.5, 10.1}, {{1.5, 2}, {2, 2.5}}, {0.3, 0.7}, N); }

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The bits of f(), or the refusal it throws: two ways of computing a coefficient
// agree when they give the same bits or refuse with the same message.
template <typename F>
std::string outcome(F f)
{
    try {
        const double v = f();
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return std::to_string(bits);
    } catch (const std::overflow_error& e) {
        return std::string("refused: ") + e.what();
    }
}

// Agreement to five significant digits, as the reference values are printed.
void expect_5_digits(double computed, double expected, const std::string& what)
{
    EXPECT_NEAR(computed, expected, 5e-5 * std::fabs(expected)) << what;
}

struct CoefficientCase {
    int p, q, r, l;
    double value;
};

}  // namespace

TEST(Coefficients, AIsExactOnTheReferenceTable)
{
    const Fluxmere m = test_mixture(0);
    const CoefficientCase cases[] = {
        {1, 1, 1, 1, -13.75}, {0, 0, 1, 1, -1},     {1, 0, 1, 1, -2.5},       {0, 1, 1, 1, -2.5},
        {1, 1, 2, 1, 5},      {1, 1, 3, 1, -1},     {1, 1, 2, 2, 2},          {2, 2, 3, 1, -30.125},
        {3, 2, 2, 1, 344.859375}, {2, 3, 2, 1, 344.859375}, {2, 3, 2, 2, 118.125}, {1, 1, 4, 1, 0},
        {2, 2, 1, 3, 0},      {0, 0, 0, 1, 0},      {1, 1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.A(c.p, c.q, c.r, c.l), c.value) << "A(" << c.p << "," << c.q << "," << c.r << "," << c.l << ")";
    }
}

TEST(Coefficients, APrimeOnTheTestMixtureAndForEqualMasses)
{
    const Fluxmere m = test_mixture(0);
    EXPECT_EQ(m.A_prime(1, 1, 1, 1), 2.2997529116935556);
    EXPECT_EQ(m.A_prime(0, 0, 1, 1), m.M2);
    const CoefficientCase approx[] = {
        {1, 0, 1, 1, 1.04793310322}, {0, 1, 1, 1, 1.04793310322}, {1, 1, 2, 1, -1.35693901827},
        {1, 1, 2, 2, 0.295570875268}, {2, 2, 3, 1, 2.34664275389},
    };
    for (const auto& c : approx) {
        EXPECT_NEAR(m.A_prime(c.p, c.q, c.r, c.l), c.value, 1e-11 * std::fabs(c.value));
    }
    EXPECT_EQ(m.A_prime(1, 1, 4, 1), 0.0);
    EXPECT_EQ(m.A_prime(2, 2, 1, 3), 0.0);
    EXPECT_EQ(m.A_prime(1, 1, 0, 1), 0.0);

    const Fluxmere swapped({10.1, 5.5}, {{1.5, 2}, {2, 2.5}}, {0.3, 0.7}, 0);
    EXPECT_NEAR(swapped.A_prime(1, 1, 1, 1), 1.38229220665, 1e-11);

    const Fluxmere equal({1.0, 1.0}, {{1, 1}, {1, 1}}, {0.5, 0.5}, 0);
    const CoefficientCase exact[] = {
        {1, 1, 1, 1, 1.71875}, {0, 0, 1, 1, 0.5}, {1, 1, 2, 1, -0.625}, {1, 1, 2, 2, 0.25},
    };
    for (const auto& c : exact) EXPECT_EQ(equal.A_prime(c.p, c.q, c.r, c.l), c.value);
}

TEST(Coefficients, ATrippleprimeIsExactOnTheReferenceTable)
{
    const Fluxmere m = test_mixture(0);
    const CoefficientCase cases[] = {
        {2, 3, 2, 2, 3.69140625}, {1, 1, 2, 2, 0.5}, {1, 1, 1, 1, 0}, {0, 3, 2, 2, 0}, {3, 0, 2, 2, 0},
        {1, 1, 2, 4, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(m.A_trippleprime(c.p, c.q, c.r, c.l), c.value);
}

// The direct term building of the model against the operator chains, to the bit,
// over the brackets' domain and the odd corners outside it (l <= 0, negative p).
TEST(Coefficients, MatchTheOperatorFormBitForBit)
{
    const Fluxmere m({3.3, 47.0}, {{1.1, 1.7}, {1.7, 2.9}}, {0.25, 0.75}, 0);
    int compared = 0;
    for (int p = -1; p <= 6; ++p) {
        for (int q = -1; q <= 6; ++q) {
            for (int l = -1; l <= std::min(p, q) + 2; ++l) {
                for (int r = -1; r <= p + q + 3; ++r) {
                    ASSERT_TRUE(same_bits(m.A(p, q, r, l), operator_form::A(p, q, r, l)))
                        << "A(" << p << "," << q << "," << r << "," << l << ")";
                    ASSERT_TRUE(same_bits(m.A_prime(p, q, r, l), operator_form::A_prime(p, q, r, l, m.M1, m.M2)))
                        << "A_prime(" << p << "," << q << "," << r << "," << l << ")";
                    ASSERT_TRUE(same_bits(m.A_trippleprime(p, q, r, l), operator_form::A_trippleprime(p, q, r, l)))
                        << "A_trippleprime(" << p << "," << q << "," << r << "," << l << ")";
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 1000);
}

// The grouped evaluation of the terms against the term-by-term sums, to the bit:
// orders up to far beyond the matrix's (long lists, numerators longer than their
// denominators, many terms per group and ragged last groups), arguments outside the
// brackets' domain, and mass fractions that make the floating factors 0, infinite
// or NaN.
TEST(Coefficients, MatchTheTermByTermSumsBitForBit)
{
    using V = std::vector<double>;
    using VV = std::vector<V>;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Fluxmere models[] = {
        Fluxmere(V{3.3, 47.0}, VV{{1.1, 1.7}, {1.7, 2.9}}, V{0.25, 0.75}, 0),
        Fluxmere(V{1.0, 1.0}, VV{{1, 1}, {1, 1}}, V{0.5, 0.5}, 0),        // F = 0
        Fluxmere(V{1e-300, 1.0}, VV{{1, 1}, {1, 1}}, V{0.5, 0.5}, 0),     // E, F huge
        Fluxmere(V{0.0, 2.0}, VV{{1, 1}, {1, 1}}, V{0.5, 0.5}, 0),        // M1 = 0: E infinite
        Fluxmere(V{2.0, 0.0}, VV{{1, 1}, {1, 1}}, V{0.5, 0.5}, 0),        // M2 = 0: division by 0
        Fluxmere(V{nan, 2.0}, VV{{1, 1}, {1, 1}}, V{0.5, 0.5}, 0),
        Fluxmere(V{inf, 2.0}, VV{{1, 1}, {1, 1}}, V{0.5, 0.5}, 0),
    };
    struct Orders {
        int p, q;
    };
    const Orders orders[] = {{0, 0}, {1, 0}, {0, 7}, {3, 3}, {5, 2}, {9, 9}, {12, 7}, {20, 20},
                             {23, 24}, {30, 2}, {1, 40}, {60, 60}, {82, 82}};
    int compared = 0;
    for (const Fluxmere& m : models) {
        for (const Orders& o : orders) {
            const int L = o.p + o.q;
            const int r_step = L > 40 ? 7 : 1;
            for (int l = -2; l <= std::min(o.p, o.q) + 2; l += (L > 40 ? 9 : 1)) {
                for (int r = -1; r <= L + 3; r += r_step) {
                    const auto at = [&](const char* name) {
                        return std::string(name) + "(" + std::to_string(o.p) + "," + std::to_string(o.q) + "," +
                               std::to_string(r) + "," + std::to_string(l) + ") with M1 = " + std::to_string(m.M1);
                    };
                    const int p = o.p, q = o.q;
                    ASSERT_EQ(outcome([&] { return m.A(p, q, r, l); }),
                              outcome([&] { return term_by_term::A(p, q, r, l); }))
                        << at("A");
                    ASSERT_EQ(outcome([&] { return m.A_prime(p, q, r, l); }),
                              outcome([&] { return term_by_term::A_prime(p, q, r, l, m.M1, m.M2); }))
                        << at("A_prime");
                    ASSERT_EQ(outcome([&] { return m.A_trippleprime(p, q, r, l); }),
                              outcome([&] { return term_by_term::A_trippleprime(p, q, r, l); }))
                        << at("A_trippleprime");
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 10000);
}

// Whole matrices against the same sums formed term by term (bracket sums and matrix
// elements as the model defines them), at the orders where the sums lose digits
// (N = 10) and where the matrix is near its overflow (N = 20), for unequal and for
// strongly unequal masses, and with NaN inputs.
TEST(Model, MatricesMatchTheTermByTermSumsBitForBit)
{
    using V = std::vector<double>;
    using VV = std::vector<V>;
    struct Case {
        V masses;
        VV sigma;
        V x;
        int N;
    };
    const Case cases[] = {
        {{5.5, 10.1}, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, 10},
        {{6.64e-27, 6.63e-25}, {{2.2e-10, 2.9e-10}, {2.9e-10, 3.6e-10}}, {0.01, 0.99}, 10},
        {{5.5, 10.1}, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, 20},
        // NaN collision integrals and NaN coefficients of another sign bit: which NaN
        // a sum returns depends on its operand order.
        {{std::numeric_limits<double>::quiet_NaN(), 2.0}, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, 6},
        {{0.0, 2.0}, {{1.5, std::numeric_limits<double>::quiet_NaN()}, {2.0, 2.5}}, {0.3, 0.7}, 6},
    };
    for (const Case& c : cases) {
        const Fluxmere model(c.masses, c.sigma, c.x, c.N);
        const Matrix expected = term_by_term::A_matrix(Fluxmere(c.masses, c.sigma, c.x, 0), c.N);
        const Matrix A = model.get_A_matrix();
        for (int i = 0; i <= 2 * c.N; ++i) {
            for (int j = 0; j <= 2 * c.N; ++j) {
                ASSERT_TRUE(same_bits(A[i][j], expected[i][j]))
                    << "N = " << c.N << ", masses " << c.masses[0] << ", element [" << i << "][" << j << "]: " << A[i][j]
                    << " vs " << expected[i][j];
            }
        }
    }
}

TEST(Coefficients, RefuseTermsBeyondTheListCapacity)
{
    const Fluxmere m = test_mixture(0);
    // The longest lists of each coefficient's domain: the last size that fits, then one more.
    EXPECT_NO_THROW(m.A(0, 166, 167, 1));
    EXPECT_THROW(m.A(0, 167, 168, 1), std::overflow_error);
    EXPECT_NO_THROW(m.A_prime(0, 165, 166, 1));
    EXPECT_THROW(m.A_prime(0, 166, 167, 1), std::overflow_error);
    EXPECT_NO_THROW(m.A_trippleprime(1, 165, 166, 2));
    EXPECT_THROW(m.A_trippleprime(1, 166, 167, 2), std::overflow_error);
    // Far outside: strongly negative l, extreme orders.
    EXPECT_THROW(m.A(0, 0, 0, -600), std::overflow_error);
    const int big = std::numeric_limits<int>::max();
    EXPECT_THROW(m.A(big, big, 1, 1), std::overflow_error);
    EXPECT_EQ(m.A(1, 1, big, 1), 0.0);
}

TEST(CollisionIntegrals, ReducedAndPairValues)
{
    const Fluxmere m = test_mixture(0);
    EXPECT_EQ(m.omega_reduced(1, 0), 0.5);
    EXPECT_EQ(m.omega_reduced(1, 1), 1);
    EXPECT_EQ(m.omega_reduced(2, 0), 0.33333333333333337);
    EXPECT_EQ(m.omega_reduced(2, 2), 2);
    EXPECT_EQ(m.omega_reduced(4, 3), 9.600000000000001);
    EXPECT_EQ(m.omega_reduced(1, 11), 239500800);
    EXPECT_EQ(m.omega_reduced(-1, -5), 0.5);
    for (int r = 0; r < 20; ++r) {
        EXPECT_EQ(m.omega_reduced(0, r), 0) << r;
        EXPECT_EQ(m.omega_reduced(3, r), m.omega_reduced(1, r)) << r;
    }
    EXPECT_EQ(m.omega_pair(1, 1, 1), 6.318553623487218e-11);
    EXPECT_EQ(m.omega_pair(2, 2, 2), 2.5903940168980884e-10);
    EXPECT_EQ(m.omega_pair(12, 1, 1), 9.871468482023212e-11);
    EXPECT_EQ(m.omega_pair(12, 2, 3), 7.897174785618569e-10);
    EXPECT_EQ(m.omega_pair(21, 2, 3), m.omega_pair(12, 2, 3));
    EXPECT_EQ(m.omega_pair(0, 2, 3), m.omega_pair(12, 2, 3));
}

TEST(CollisionIntegrals, UseTheTrueFactorialBeyond12)
{
    // Correctly rounded doubles of n!, from exact integer arithmetic.
    EXPECT_EQ(factorial_as_double(13), 6227020800.0);
    EXPECT_EQ(factorial_as_double(21), 51090942171709440000.0);
    EXPECT_EQ(factorial_as_double(22), 0x1.e77526159f06cp+69);
    EXPECT_EQ(factorial_as_double(23), 0x1.5e5c335f8a4cep+74);
    EXPECT_EQ(factorial_as_double(25), 0x1.9a940c33f6121p+83);
    EXPECT_EQ(factorial_as_double(30), 0x1.a27ec6e1f2d0dp+107);
    EXPECT_EQ(factorial_as_double(100), 0x1.b30964ec395dcp+524);
    EXPECT_EQ(factorial_as_double(170), 0x1.4ab7864418639p+1019);
    EXPECT_EQ(factorial_as_double(171), std::numeric_limits<double>::infinity());

    const Fluxmere m = test_mixture(0);
    EXPECT_EQ(m.omega_reduced(1, 12), 0.5 * 6227020800.0);
    EXPECT_EQ(m.omega_reduced(1, 22), 0.5 * 0x1.5e5c335f8a4cep+74);
    EXPECT_EQ(m.omega_reduced(1, 200), std::numeric_limits<double>::infinity());
}

TEST(Brackets, ReferenceValuesAndClosedForms)
{
    Fluxmere m = test_mixture(0);
    expect_5_digits(m.H_i(0, 0, 12), 5.1129e-10, "H_i(0,0,12)");
    expect_5_digits(m.H_i(0, 0, 21), 2.7843e-10, "H_i(0,0,21)");
    expect_5_digits(m.H_ij(0, 0, 12), -3.7730e-10, "H_ij(0,0,12)");
    expect_5_digits(m.H_simple(1, 1, 1), 5.0548e-10, "H_simple(1,1,1)");
    expect_5_digits(m.H_simple(1, 1, 2), 1.0362e-09, "H_simple(1,1,2)");
    expect_5_digits(m.H_ij(1, 0, 12), 1.2214e-10, "H_ij(1,0,12)");
    expect_5_digits(m.H_ij(0, 1, 21), 1.2214e-10, "H_ij(0,1,21)");

    const double W12 = m.omega_pair(12, 1, 1);
    EXPECT_EQ(m.H_i(0, 0, 12), (W12 * m.A_prime(0, 0, 1, 1)) * 8);
    EXPECT_EQ(m.H_simple(1, 1, 1), (m.omega_pair(1, 2, 2) * 0.5) * 8);
    EXPECT_EQ(m.H_simple(0, 3, 1), 0.0);
    EXPECT_EQ(m.H_simple(3, 0, 2), 0.0);
    EXPECT_EQ(m.H_i(-1, 2, 12), 0.0);
    for (int p = 0; p <= 4; ++p) {
        for (int q = 0; q <= 4; ++q) {
            EXPECT_EQ(m.H_simple(p, q, 21), m.H_simple(p, q, 12));
            EXPECT_EQ(m.H_ij(p, q, 5), m.H_ij(p, q, 12));
        }
    }
}

TEST(Brackets, ExchangedViewLeavesTheMassFractionsUnchanged)
{
    Fluxmere m = test_mixture(0);
    const double M1 = m.M1, M2 = m.M2;
    const double before = m.H_i(2, 3, 12);
    m.H_ij(2, 3, 21);
    m.H_i(2, 3, 21);
    m.H_i(-1, 0, 21);  // empty index set
    EXPECT_TRUE(same_bits(m.M1, M1));
    EXPECT_TRUE(same_bits(m.M2, M2));
    EXPECT_EQ(m.H_i(2, 3, 12), before);
}

TEST(Brackets, MassFractionsRestoredAfterOverflow)
{
    Fluxmere m = test_mixture(0);
    const double M1 = m.M1, M2 = m.M2;
    EXPECT_THROW(m.H_i(0, 2000, 21), std::overflow_error);
    EXPECT_THROW(m.H_ij(2000, 0, 21), std::overflow_error);
    EXPECT_TRUE(same_bits(m.M1, M1));
    EXPECT_TRUE(same_bits(m.M2, M2));
}

TEST(Model, DerivedValuesAndRightHandSide)
{
    const Fluxmere m = test_mixture(5);
    EXPECT_EQ(m.m0, 15.6);
    EXPECT_EQ(m.M1, 0.3525641025641026);
    EXPECT_EQ(m.M2, 0.6474358974358975);
    EXPECT_EQ(m.x1, 0.3);
    EXPECT_EQ(m.x2, 0.7);
    EXPECT_EQ(m.sigma1, 1.5);
    EXPECT_EQ(m.sigma2, 2.5);
    EXPECT_EQ(m.sigma12, 2);
    const std::vector<double> delta = m.get_delta_vector();
    ASSERT_EQ(delta.size(), 11u);
    for (std::size_t i = 0; i < delta.size(); ++i) EXPECT_EQ(delta[i], i == 5 ? 1.4111413751886203e-11 : 0.0);
    ASSERT_EQ(m.get_A_matrix().size(), 11u);
}

TEST(Model, MatrixAtOrderTwo)
{
    const double expected[5][5] = {
        {2.0184e-09, -1.8539e-10, 7.3099e-13, 2.9890e-11, -1.6933e-10},
        {-1.8539e-10, 7.6854e-10, 8.2935e-12, -1.2208e-10, 5.4889e-11},
        {7.3099e-13, 8.2935e-12, 3.7855e-11, -2.0638e-11, -3.3405e-12},
        {2.9890e-11, -1.2208e-10, -2.0638e-11, 3.8990e-10, -1.3036e-10},
        {-1.6933e-10, 5.4889e-11, -3.3405e-12, -1.3036e-10, 8.7281e-10},
    };
    const Fluxmere m = test_mixture(2);
    const Matrix A = m.get_A_matrix();
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            expect_5_digits(A[i][j], expected[i][j], "A[" + std::to_string(i) + "][" + std::to_string(j) + "]");
        }
    }
}

TEST(Model, MatrixIsSymmetricAndIndependentOfN)
{
    const Matrix A4 = test_mixture(4).get_A_matrix();
    const Matrix A1 = test_mixture(1).get_A_matrix();
    const Matrix A0 = test_mixture(0).get_A_matrix();
    for (int i = 0; i < 9; ++i) {
        for (int j = 0; j < 9; ++j) EXPECT_TRUE(same_bits(A4[i][j], A4[j][i]));
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_TRUE(same_bits(A1[i][j], A4[i + 3][j + 3]));
    }
    ASSERT_EQ(A0.size(), 1u);
    Fluxmere m = test_mixture(0);
    EXPECT_EQ(A0[0][0], m.matrix_element(0, 0));
    EXPECT_EQ(m.get_delta_vector()[0], std::sqrt((100 * 1.38064852e-23) / 15.6) * 1.5);
}

TEST(Model, IgnoresTheLowerUnlikeDiameterAndKeepsMassFractionsAfterAssembly)
{
    const Fluxmere a = test_mixture(2);
    const Fluxmere b({5.5, 10.1}, {{1.5, 2}, {7, 2.5}}, {0.3, 0.7}, 2);
    EXPECT_EQ(a.get_A_matrix(), b.get_A_matrix());
    EXPECT_EQ(a.M1, 5.5 / 15.6);
    EXPECT_EQ(a.M2, 10.1 / 15.6);
}

// The getters hand out copies of what the model holds now: nothing cached, nothing
// shared. The types say "a copy"; the values say "of the stored results", read
// afresh on every call (a change to the stored result shows in the next read, a
// change to a copy does not reach the model).
static_assert(std::is_same_v<decltype(std::declval<const Fluxmere&>().get_A_matrix()), Matrix>);
static_assert(std::is_same_v<decltype(std::declval<const Fluxmere&>().get_delta_vector()), std::vector<double>>);

TEST(Model, GettersReadTheStoredResultsAfresh)
{
    Fluxmere m = test_mixture(2);
    ASSERT_EQ(m.get_A_matrix(), m.A_matrix);
    ASSERT_EQ(m.get_delta_vector(), m.delta_vector);
    m.A_matrix[1][3] = 42;
    m.delta_vector[2] = -7;
    EXPECT_EQ(m.get_A_matrix()[1][3], 42);
    EXPECT_EQ(m.get_delta_vector()[2], -7);
    Matrix copy = m.get_A_matrix();
    std::vector<double> delta = m.get_delta_vector();
    copy[1][3] = 1;
    delta[2] = 1;
    EXPECT_EQ(m.A_matrix[1][3], 42);
    EXPECT_EQ(m.delta_vector[2], -7);
}

TEST(Model, RefusesBadShapesAndOrders)
{
    using V = std::vector<double>;
    using VV = std::vector<V>;
    EXPECT_THROW(Fluxmere(V{1, 2}, VV{{1, 1}}, V{0.5, 0.5}, 1), std::invalid_argument);
    EXPECT_THROW(Fluxmere(V{1, 2}, VV{{1}, {1, 1}}, V{0.5, 0.5}, 1), std::invalid_argument);
    EXPECT_THROW(Fluxmere(V{1, 2}, VV{{1, 1}, {1}}, V{0.5, 0.5}, 1), std::invalid_argument);
    EXPECT_THROW(Fluxmere(V{1}, VV{{1, 1}, {1, 1}}, V{0.5, 0.5}, 1), std::invalid_argument);
    EXPECT_THROW(Fluxmere(V{1, 2}, VV{{1, 1}, {1, 1}, {1, 1}}, V{0.5, 0.5}, 1), std::invalid_argument);
    EXPECT_THROW(Fluxmere(V{1, 2}, VV{{1, 1}, {1, 1}}, V{0.5}, 1), std::invalid_argument);
    EXPECT_THROW(test_mixture(-1), std::length_error);
    EXPECT_THROW(test_mixture(std::numeric_limits<std::int32_t>::max()), std::length_error);
    EXPECT_THROW(test_mixture(std::numeric_limits<std::int32_t>::min()), std::length_error);
    EXPECT_THROW(test_mixture(Fluxmere::max_order + 1), std::overflow_error);
    // Longer inputs keep their meaning: the total mass sums over the rows.
    const Fluxmere three(V{1, 2, 3}, VV{{1, 1}, {1, 1}, {1, 1, 1}}, V{0.5, 0.5}, 0);
    EXPECT_EQ(three.m0, 6.0);
}

// The first order that does not fit is refused; the order below it fits every
// list of every element (checked here on the longest terms directly: running the
// whole assembly at that order would take hours).
TEST(Model, LargestOrderFitsTheLists)
{
    const Fluxmere m = test_mixture(0);
    const int N = Fluxmere::max_order;
    EXPECT_NO_THROW(m.A_prime(N, N, 2 * N + 1, 1));
    EXPECT_NO_THROW(m.A(N, N, 2 * N + 1, 1));
    EXPECT_NO_THROW(m.A_trippleprime(N, N, 2 * N, 2));
    EXPECT_THROW(m.A_prime(N + 1, N + 1, 2 * N + 3, 1), std::overflow_error);
}
