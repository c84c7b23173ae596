// Maxwell molecules (a collision rate independent of the speed, Q^(l)(g) ~ 1/g, so
// Omega^(l)(r) ~ Gamma(r + 3/2) for every l): the linearised collision operator maps
// a polynomial of some degree into polynomials of no higher degree, so the lowest
// Sonine function of each basis is orthogonal to every higher one, species by
// species and for each l alone. The brackets of the general method must vanish there,
// exactly, for any masses (and the first approximations of D12 and eta are exact).

#include <gtest/gtest.h>

#include "brackets/bracket_coefficients.hpp"

namespace {

using brackets::Bracket;
using brackets::bracket_coefficients;

// Gamma(r + 3/2) / sqrt(pi) = (2r+1)!! / 2^(r+1)
mpq_class maxwell_weight(int r)
{
    mpz_class odd = 1;
    for (int j = 3; j <= 2 * r + 1; j += 2) odd *= j;
    mpz_class two = 1;
    two <<= static_cast<mp_bitcnt_t>(r + 1);
    return mpq_class(odd, two);
}

// sum_r kappa(l, r) Gamma(r + 3/2) / sqrt(pi), for one l
mpq_class maxwell_sum(const brackets::CollisionCoefficients<mpq_class>& kappa, int l)
{
    mpq_class sum = 0;
    for (int r = 0; r <= kappa.r_max(); ++r) sum += kappa.at(l, r) * maxwell_weight(r);
    return sum;
}

struct Case {
    int rank;
    Bracket kind;
    mpq_class M1;
};

class MaxwellMolecules : public ::testing::TestWithParam<Case> {};

TEST_P(MaxwellMolecules, LowestFunctionIsOrthogonalToTheHigherOnes)
{
    const Case c = GetParam();
    const mpq_class M2 = 1 - c.M1;
    for (int q = 1; q <= 5; ++q) {
        const auto first = bracket_coefficients(c.kind, c.rank, 0, q, c.M1, M2);
        const auto second = bracket_coefficients(c.kind, c.rank, q, 0, c.M1, M2);
        for (int l = 1; l <= first.l_max(); ++l) {
            EXPECT_EQ(maxwell_sum(first, l), 0) << "q=" << q << " l=" << l;
            EXPECT_EQ(maxwell_sum(second, l), 0) << "q=" << q << " l=" << l;
        }
    }
    // while the lowest bracket itself is not zero, and neither is a higher diagonal one
    EXPECT_NE(maxwell_sum(bracket_coefficients(c.kind, c.rank, 0, 0, c.M1, M2), 1), 0);
    EXPECT_NE(maxwell_sum(bracket_coefficients(c.kind, c.rank, 2, 2, c.M1, M2), 2), 0);
}

INSTANTIATE_TEST_SUITE_P(Bases, MaxwellMolecules,
                         ::testing::Values(Case{1, Bracket::self, mpq_class(3, 10)},
                                           Case{1, Bracket::cross, mpq_class(3, 10)},
                                           Case{2, Bracket::self, mpq_class(3, 10)},
                                           Case{2, Bracket::cross, mpq_class(3, 10)},
                                           Case{2, Bracket::self, mpq_class(1, 1000)},
                                           Case{2, Bracket::cross, mpq_class(999, 1000)}));

}  // namespace
