/*
 * Tabulates the moment weights and the cross-sections at the quadrature nodes, then takes for each
 * requested l and power r the ratio of two weighted sums and keeps the largest. Both tables are
 * filled before the loop over ls, so pair.all runs once per node however many l are asked for. An
 * empty ls gives 0.
 */
#include "moment_error.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace exact {

double largest_moment_error(const PairCrossSections& pair, const std::function<double(int l, double g)>& relative_error,
                            const std::vector<int>& ls, int N, const CompositeShape& shape)
{
    if (N < 0) throw std::invalid_argument("N must be >= 0");
    if (!(pair.T_star > 0) || !std::isfinite(pair.T_star)) throw std::invalid_argument("T_star must be finite and > 0");
    if (!(pair.g_crit > 0) || !std::isfinite(pair.g_crit)) return std::numeric_limits<double>::quiet_NaN();
    const double scale = std::sqrt(pair.T_star);
    const EnergyRule rule = pair_energy_rule(pair, N, shape);
    // the weights e^(-u^2) u^(2r+3) at the rule's nodes, r = 0..2N+1, once for every l
    const int R = 2 * N + 2;
    const std::size_t n = rule.u.size();
    std::vector<double> w(static_cast<std::size_t>(R) * n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = rule.u[i] * rule.u[i];
        // Starts at W u^3, and each step multiplies by u^2: N = 0 gives R = 2, the powers u^3 and
        // u^5.
        double a = rule.W[i] * x * rule.u[i];
        for (int r = 0; r < R; ++r, a *= x) w[static_cast<std::size_t>(r) * n + i] = a;
    }
    // Q of every l at each node at once where the pair can
    int l_max = 1;
    // Entries of ls must be at least 1, since l is stored at offset l - 1 of its node's row.
    for (const int l : ls) l_max = std::max(l_max, l);
    std::vector<double> Q_nodes(static_cast<std::size_t>(l_max) * n);
    for (std::size_t i = 0; i < n; ++i) {
        double* at = &Q_nodes[i * static_cast<std::size_t>(l_max)];
        pair.all(rule.u[i] * scale, l_max, at);
    }
    double worst = 0;
    std::vector<double> Q(n), dQ(n);
    for (const int l : ls) {
        for (std::size_t i = 0; i < n; ++i) {
            Q[i] = Q_nodes[i * static_cast<std::size_t>(l_max) + static_cast<std::size_t>(l - 1)];
            dQ[i] = Q[i] * std::fabs(relative_error(l, rule.u[i] * scale));
            if (std::isnan(dQ[i])) return std::numeric_limits<double>::infinity();
        }
        for (int r = 0; r < R; ++r) {
            const double* wr = &w[static_cast<std::size_t>(r) * n];
            double num = 0, den = 0;
            for (std::size_t i = 0; i < n; ++i) {
                num += wr[i] * dQ[i];
                den += wr[i] * Q[i];
            }
            // Constant factors common to both sums, such as the moments' 2, cancel here.
            const double e = num / den;
            // Tested explicitly because std::max(worst, NaN) returns worst and would hide a 0/0.
            if (std::isnan(e)) return std::numeric_limits<double>::infinity();
            worst = std::max(worst, e);
        }
    }
    return worst;
}

}  // namespace exact
