// The viscosity basis S_{5/2}^(p)(C^2) C°C: the general bracket method against
// closed forms at the lowest order, and the O(N^3) rigid-sphere sums against the
// general method's coefficients summed with W(l, r), exactly.

#include <gtest/gtest.h>

#include "brackets/bracket_coefficients.hpp"
#include "brackets/rigid_sphere_viscosity.hpp"

namespace {

using brackets::Bracket;
using brackets::bracket_coefficients;
using brackets::MassPolynomial;

mpq_class W(int l, int r)
{
    mpz_class f;
    mpz_fac_ui(f.get_mpz_t(), static_cast<unsigned long>(r + 1));
    return f * (l % 2 != 0 ? mpq_class(1, 2) : mpq_class(l, 2 * (l + 1)));
}

mpq_class rigid_sphere_sum(const brackets::CollisionCoefficients<mpq_class>& kappa)
{
    mpq_class sum = 0;
    for (int l = 1; l <= kappa.l_max(); ++l) {
        for (int r = 0; r <= kappa.r_max(); ++r) sum += kappa.at(l, r) * W(l, r);
    }
    return sum;
}

// The first approximation of a mixture's viscosity: with mu the reduced mass,
//   [C1°C1, C1°C1]'  = 8 ((10/3) M1 M2 Omega^(1)(1) + M2^2 Omega^(2)(2)),
//   [C1°C1, C2°C2]'' = 8 M1 M2 (-(10/3) Omega^(1)(1) + Omega^(2)(2)),
// and the simple gas [C°C, C°C] = 4 Omega^(2)(2) (so [eta]_1 = 5 kT / (8 Omega^(2)(2))).
TEST(ViscosityBasis, LowestOrderHasTheFirstApproximation)
{
    const MassPolynomial M1 = MassPolynomial::M1(), M2 = MassPolynomial::M2();
    const auto self = bracket_coefficients(Bracket::self, 2, 0, 0, M1, M2);
    const auto cross = bracket_coefficients(Bracket::cross, 2, 0, 0, M1, M2);  // times rho^2
    const MassPolynomial rho2 = M1 * M2;
    for (int l = 1; l <= 2; ++l) {
        for (int r = 0; r <= 2; ++r) {
            const bool first = l == 1 && r == 1, second = l == 2 && r == 2;
            EXPECT_EQ(self.at(l, r), first ? mpq_class(10, 3) * rho2 : second ? M2 * M2 : MassPolynomial());
            EXPECT_EQ(cross.at(l, r),
                      first ? mpq_class(-10, 3) * rho2 * rho2 : second ? rho2 * rho2 : MassPolynomial());
        }
    }
    const mpq_class half(1, 2);
    const auto s = bracket_coefficients(Bracket::self, 2, 0, 0, half, half);
    const auto x = bracket_coefficients(Bracket::cross, 2, 0, 0, half, half);
    EXPECT_EQ(s.at(2, 2) + 4 * x.at(2, 2), half);
    EXPECT_EQ(s.at(1, 1) + 4 * x.at(1, 1), 0);
}

struct Masses {
    const char* name;
    mpq_class M1;
};

class RigidSphereSums : public ::testing::TestWithParam<Masses> {};

TEST_P(RigidSphereSums, EqualTheGeneralMethodSummedWithW)
{
    constexpr int N = 6;
    const mpq_class M1 = GetParam().M1, M2 = 1 - M1;
    const brackets::RigidSphereViscositySums sums(M1, M2, N);
    for (int p = 0; p <= N; ++p) {
        for (int q = 0; q <= N; ++q) {
            const std::string at = "p=" + std::to_string(p) + " q=" + std::to_string(q);
            EXPECT_EQ(sums.self_plain(p, q), rigid_sphere_sum(bracket_coefficients(Bracket::self, 2, p, q, M1, M2)))
                << at;
            EXPECT_EQ(sums.self_exchanged(p, q),
                      rigid_sphere_sum(bracket_coefficients(Bracket::self, 2, p, q, M2, M1)))
                << at;
            EXPECT_EQ(sums.cross(p, q),
                      rigid_sphere_sum(bracket_coefficients(Bracket::cross, 2, p, q, M1, M2)) / (M1 * M2))
                << at;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Masses, RigidSphereSums,
                         ::testing::Values(Masses{"test_mixture", mpq_class(5.5) / mpq_class(15.6)},
                                           Masses{"equal", mpq_class(1, 2)}, Masses{"heavy_tracer", mpq_class(100, 101)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RigidSphereSimpleGas, IsSelfPlusCrossOfIdenticalSpecies)
{
    constexpr int N = 6;
    const mpq_class half(1, 2);
    const brackets::RigidSphereViscositySums sums(mpq_class(1, 3), mpq_class(2, 3), N);
    for (int p = 0; p <= N; ++p) {
        for (int q = 0; q <= N; ++q) {
            const mpq_class expected = rigid_sphere_sum(bracket_coefficients(Bracket::self, 2, p, q, half, half)) +
                                       4 * rigid_sphere_sum(bracket_coefficients(Bracket::cross, 2, p, q, half, half));
            EXPECT_EQ(sums.simple(p, q), expected) << p << " " << q;
        }
    }
}

// Exchanging the species exchanges the views and transposes the cross sums.
TEST(RigidSphereSums, RelabellingTheSpecies)
{
    constexpr int N = 10;
    const mpq_class M1(3, 17), M2(14, 17);
    const brackets::RigidSphereViscositySums a(M1, M2, N), b(M2, M1, N);
    for (int p = 0; p <= N; ++p) {
        for (int q = 0; q <= N; ++q) {
            EXPECT_EQ(a.self_plain(p, q), b.self_exchanged(p, q));
            EXPECT_EQ(a.cross(p, q), b.cross(q, p));
            EXPECT_EQ(a.self_plain(p, q), a.self_plain(q, p));
        }
    }
}

}  // namespace

namespace {

// The sums of orders up to n do not depend on the highest order N the tables were
// built for (the matrix of order n is a leading block); N = 0 included.
TEST(RigidSphereSums, DoNotDependOnTheHighestOrder)
{
    const mpq_class M1(5.5), M = M1 / mpq_class(15.6);
    const brackets::RigidSphereViscositySums large(M, 1 - M, 6);
    for (int N = 0; N <= 3; ++N) {
        const brackets::RigidSphereViscositySums small(M, 1 - M, N);
        for (int p = 0; p <= N; ++p) {
            for (int q = 0; q <= N; ++q) {
                EXPECT_EQ(small.self_plain(p, q), large.self_plain(p, q)) << N << p << q;
                EXPECT_EQ(small.self_exchanged(p, q), large.self_exchanged(p, q)) << N << p << q;
                EXPECT_EQ(small.cross(p, q), large.cross(p, q)) << N << p << q;
                EXPECT_EQ(small.simple(p, q), large.simple(p, q)) << N << p << q;
            }
        }
    }
}

}  // namespace
