// Long-range tails: the deflection far out against its first order in U, the
// closed-form remainder of the b integral against a quadrature that goes on until the
// integrand falls quiet, and the refusal of a b integral that never does.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "potentials/cross_section.hpp"
#include "potentials/deflection.hpp"
#include "potentials/tail.hpp"

namespace {

using namespace collision;

// chi = K(n) b^-n / g^2 (1 + O(V)), V = U(b) / g^2: far out, where pi - 4 b y_c I
// left only rounding (4e-16 from b = e^12 on for r^-3), chi keeps its digits
TEST(WeakDeflection, FarOutIsTheFirstOrderInU)
{
    for (const double n : {2.5, 3.0, 4.0}) {
        const InversePower U(n);
        for (const double g2 : {0.05, 1.0, 30.0}) {
            for (const double s : {4.0, 8.0, 14.0, 25.0}) {
                const double b = std::exp(s), V = std::pow(b, -n) / g2;
                const double chi1 = first_order_deflection(n) * V;
                const double chi = deflection_angle(U, b, g2, {});
                EXPECT_LT(std::fabs(chi / chi1 - 1), n * n * V + 1e-13) << "n = " << n << " g^2 = " << g2 << " b = e^" << s;
            }
        }
    }
}

// A Mie attraction's tail: both terms to first order, the attraction dominating
TEST(WeakDeflection, MieTailIsItsTwoTermsToFirstOrder)
{
    const double n = 12, m = 2.5, C = n / (n - m) * std::pow(n / m, m / (n - m));
    const Mie U(n, m);
    for (const double b : {30.0, 1e3, 1e6}) {
        const double chi1 = C * (first_order_deflection(n) * std::pow(b, -n) - first_order_deflection(m) * std::pow(b, -m));
        const double V = C * std::pow(b, -m);
        EXPECT_LT(std::fabs(deflection_angle(U, b, 1.0, {}) / chi1 - 1), n * n * V + 1e-13) << "b = " << b;
    }
}

// The same r^-n through the closed-form remainder (InversePower: a known tail) and
// through a quadrature that goes on until it falls quiet (a plain function: no known
// tail), both within their estimates.
TEST(Remainder, AgreesWithTheQuadratureThatGoesOn)
{
    for (const double n : {2.2, 2.5, 3.0}) {
        const InversePower known(n);
        const Callable plain([n](double r) { return std::pow(r, -n); });
        const CrossSections a = cross_sections(known, {}, 1.0, 3);
        const CrossSections b = cross_sections(plain, {}, 1.0, 3);
        for (int l = 1; l <= 3; ++l) {
            const auto i = static_cast<std::size_t>(l - 1);
            EXPECT_LT(std::fabs(a.Q[i] - b.Q[i]), a.error[i] + b.error[i]) << "n = " << n << " l = " << l;
            EXPECT_LT(a.error[i], 2e-12 * a.Q[i]);
        }
    }
}

// The remainder at b_max is the leading term of the exact tail integral: for r^-n at
// g = 1, (l/2) K^2 b^(2 - 2n) / (2n - 2), and its error bound is far below it.
TEST(Remainder, IsTheLeadingTermOfTheTail)
{
    const double n = 3;
    const PowerTail tail = InversePower(n).power_tail();
    const double b = tail_start(tail, 1.0, 1.0);
    EXPECT_NEAR(std::pow(b, -n), weak_tail, 1e-3 * weak_tail);
    const Remainder r = tail_remainder(tail, 1.0, b, 2);
    const double K = first_order_deflection(n);  // 2 for n = 3
    EXPECT_NEAR(K, 2.0, 1e-15);
    for (int l = 1; l <= 2; ++l) {
        const auto i = static_cast<std::size_t>(l - 1);
        EXPECT_NEAR(r.value[i], 0.5 * l * K * K * std::pow(b, 2 - 2 * n) / (2 * n - 2), 1e-14 * r.value[i]);
        EXPECT_LT(r.error[i], 1e-9 * r.value[i]);
    }
}

// A plain function falling as r^-1.2: its b integral has not converged by b = e^40
TEST(Remainder, ANeverQuietIntegralIsRefused)
{
    const Callable U([](double r) { return std::pow(r, -1.2); });
    try {
        cross_sections(U, {}, 1.0, 2);
        FAIL() << "a b integral that never fell quiet was accepted";
    } catch (const std::domain_error& e) {
        EXPECT_NE(std::string(e.what()).find("faster than r^-2"), std::string::npos) << e.what();
    }
}

}  // namespace
