// The general bracket method applied to the diffusion basis S_{3/2}^(p)(C^2) C
// against the term-by-term coefficients A, A_prime, A_trippleprime of the model,
// coefficient by coefficient of every Omega^(l)(r), as exact rationals.

#include <gtest/gtest.h>

#include "brackets/bracket_coefficients.hpp"
#include "tests/cpp/support/reference_sums.hpp"

namespace {

using brackets::Bracket;
using brackets::bracket_coefficients;

constexpr int max_order = 8;

struct Masses {
    const char* name;
    mpq_class M1;
};

const Masses mixtures[] = {
    {"test_mixture", mpq_class(5.5) / mpq_class(15.6)},
    {"equal", mpq_class(1, 2)},
    {"light_tracer", mpq_class(1, 101)},
};

class DiffusionBasis : public ::testing::TestWithParam<Masses> {};

mpq_class power(const mpq_class& x, int e)
{
    mpq_class y = 1;
    for (int i = 0; i < e; ++i) y *= x;
    return y;
}

// Every (l, r) the method produces and every (l, r) the coefficient has, compared.
template <typename Expected>
void expect_coefficients(const brackets::CollisionCoefficients<mpq_class>& kappa, int p, int q, Expected expected)
{
    const int r_max = std::max(kappa.r_max(), p + q + 2);
    const int l_max = std::max(kappa.l_max(), std::min(p, q) + 2);
    for (int l = 1; l <= l_max; ++l) {
        for (int r = 0; r <= r_max; ++r) {
            ASSERT_EQ(kappa.at(l, r), expected(l, r)) << "p=" << p << " q=" << q << " l=" << l << " r=" << r;
        }
    }
}

TEST_P(DiffusionBasis, SelfBracketGivesAPrime)
{
    const mpq_class M1 = GetParam().M1, M2 = 1 - M1;
    const reference::Coefficients ref(M1, M2);
    for (int p = 0; p <= max_order; ++p) {
        for (int q = 0; q <= max_order; ++q) {
            const auto kappa = bracket_coefficients(Bracket::self, 1, p, q, M1, M2);
            expect_coefficients(kappa, p, q, [&](int l, int r) { return ref.A_prime(p, q, r, l); });
        }
    }
}

// rho [C1, C2]'' = 8 rho^2 M2^p M1^q sum A Omega
TEST_P(DiffusionBasis, CrossBracketGivesA)
{
    const mpq_class M1 = GetParam().M1, M2 = 1 - M1;
    const reference::Coefficients ref(M1, M2);
    for (int p = 0; p <= max_order; ++p) {
        for (int q = 0; q <= max_order; ++q) {
            const auto kappa = bracket_coefficients(Bracket::cross, 1, p, q, M1, M2);
            const mpq_class factor = power(M2, p + 1) * power(M1, q + 1);
            expect_coefficients(kappa, p, q, [&](int l, int r) { return mpq_class(factor * ref.A(p, q, r, l)); });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Masses, DiffusionBasis, ::testing::ValuesIn(mixtures),
                         [](const auto& info) { return std::string(info.param.name); });

// A simple gas: both brackets of a mixture of two identical species, self + cross
// (rho = 1/2), give A_trippleprime.
TEST(DiffusionBasisSimpleGas, SelfPlusCrossGivesATrippleprime)
{
    const mpq_class half(1, 2);
    const reference::Coefficients ref(half, half);
    for (int p = 0; p <= max_order; ++p) {
        for (int q = 0; q <= max_order; ++q) {
            const auto self = bracket_coefficients(Bracket::self, 1, p, q, half, half);
            const auto cross = bracket_coefficients(Bracket::cross, 1, p, q, half, half);
            for (int l = 1; l <= p + q + 2; ++l) {
                for (int r = 0; r <= p + q + 2; ++r) {
                    ASSERT_EQ(self.at(l, r) + 2 * cross.at(l, r), ref.A_trippleprime(p, q, r, l))
                        << "p=" << p << " q=" << q << " l=" << l << " r=" << r;
                }
            }
        }
    }
}

// The polynomials in M1, M2 are the same coefficients at every mixture.
TEST(DiffusionBasisPolynomials, EvaluateToTheRationalCoefficients)
{
    const auto M1 = brackets::MassPolynomial::M1(), M2 = brackets::MassPolynomial::M2();
    for (const Bracket kind : {Bracket::self, Bracket::cross}) {
        for (int p = 0; p <= 3; ++p) {
            for (int q = 0; q <= 3; ++q) {
                const auto polynomial = bracket_coefficients(kind, 1, p, q, M1, M2);
                for (const Masses& m : mixtures) {
                    const auto rational = bracket_coefficients(kind, 1, p, q, m.M1, mpq_class(1 - m.M1));
                    for (int l = 1; l <= polynomial.l_max(); ++l) {
                        for (int r = 0; r <= polynomial.r_max(); ++r) {
                            ASSERT_EQ(polynomial.at(l, r).at(m.M1, 1 - m.M1), rational.at(l, r));
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
