#include "potentials/tail.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace collision {

double first_order_deflection(double n)
{
    const double root_pi = 1.772453850905516027298167483341145183;
    return root_pi * std::exp(std::lgamma(0.5 * (n + 1)) - std::lgamma(0.5 * n));
}

double tail_start(const PowerTail& tail, double g2, double b_min)
{
    const double limit = weak_tail * g2;
    double lo = std::max(tail.from, b_min);
    if (tail.bound(lo) <= limit) return lo;
    // bound falls monotonically: double to a b where it is low enough, then bisect
    double hi = 2 * lo;
    for (int i = 0; tail.bound(hi) > limit; ++i, hi *= 2) {
        if (i > 2000) throw std::domain_error("the potential's tail does not fall to 0");
        lo = hi;
    }
    for (int i = 0; i < 40; ++i) {
        const double mid = std::sqrt(lo * hi);
        (tail.bound(mid) > limit ? lo : hi) = mid;
    }
    return hi;
}

Remainder tail_remainder(const PowerTail& tail, double g2, double b_max, int l_max)
{
    // int_{b_max}^inf chi1^2 b db with the signed a_k and with |a_k|; chi1 with |a_k| at b_max
    double signed_sum = 0, absolute_sum = 0, chi1_abs = 0, n_max = 0;
    for (const PowerTail::Term& j : tail.terms) {
        const double Kj = first_order_deflection(j.n);
        chi1_abs += std::fabs(j.a) * Kj * std::pow(b_max, -j.n) / g2;
        n_max = std::max(n_max, j.n);
        for (const PowerTail::Term& k : tail.terms) {
            const double p = j.n + k.n - 2;
            const double term = Kj * first_order_deflection(k.n) * std::pow(b_max, -p) / p / (g2 * g2);
            signed_sum += j.a * k.a * term;
            absolute_sum += std::fabs(j.a * k.a) * term;
        }
    }
    // chi = chi1 + d with |d| <= kappa V chi1_abs, V = bound / g^2, kappa = n_max^2
    // (four times the measured second order), so |chi^2 - chi1^2| <= 3 kappa V chi1_abs^2
    const double V = tail.bound(b_max) / g2, kappa = n_max * n_max;
    Remainder out{std::vector<double>(static_cast<std::size_t>(l_max)), std::vector<double>(static_cast<std::size_t>(l_max))};
    for (int l = 1; l <= l_max; ++l) {
        const auto i = static_cast<std::size_t>(l - 1);
        out.value[i] = 0.5 * l * signed_sum;
        // 1 - cos^l chi = (l chi^2 / 2) (1 - (3l - 2) chi^2 / 12 + ...)
        out.error[i] = 0.5 * l * absolute_sum * (3 * kappa * V + l * chi1_abs * chi1_abs);
    }
    return out;
}

}  // namespace collision
