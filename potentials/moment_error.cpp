/*
 * Carries a pointwise error estimate of the cross-sections over to their moments, as the largest
 * ratio of two weighted sums. The first overload checks the pair, builds its energy rule and fills
 * one row of cross-sections per node, then hands these to the second overload. That one tabulates
 * the node weights once and reuses them for every l. Both must agree on the row layout, node first
 * and then l.
 */
#include "potentials/moment_error.hpp"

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
    // The negated comparison also sends a NaN g_crit here, before the rule is built.
    if (!(pair.g_crit > 0) || !std::isfinite(pair.g_crit)) return std::numeric_limits<double>::quiet_NaN();
    const double scale = std::sqrt(pair.T_star);
    const EnergyRule rule = pair_energy_rule(pair, N, shape);
    // Q of every l at each node at once where the pair can
    int l_max = 1;
    for (const int l : ls) l_max = std::max(l_max, l);
    std::vector<double> Q_nodes(static_cast<std::size_t>(l_max) * rule.u.size());
    for (std::size_t i = 0; i < rule.u.size(); ++i) {
        // Row i starts at i l_max; l_max is at least 1, so even an empty ls leaves valid rows.
        pair.all(rule.u[i] * scale, l_max, &Q_nodes[i * static_cast<std::size_t>(l_max)]);
    }
    return largest_moment_error(rule, pair.T_star, Q_nodes, l_max, relative_error, ls, N);
}

double largest_moment_error(const EnergyRule& rule, double T_star, const std::vector<double>& Q_nodes, int l_max,
                            const std::function<double(int l, double g)>& relative_error, const std::vector<int>& ls,
                            int N)
{
    const double scale = std::sqrt(T_star);
    const std::size_t n = rule.u.size();
    if (Q_nodes.size() != static_cast<std::size_t>(l_max) * n) throw std::invalid_argument("Q_nodes: l_max per node");
    for (const int l : ls) {
        if (l < 1 || l > l_max) throw std::invalid_argument("ls: every l must be between 1 and l_max");
    }
    // the weights e^(-u^2) u^(2r+3) at the rule's nodes, r = 0..2N+1, once for every l
    const int R = 2 * N + 2;
    std::vector<double> w(static_cast<std::size_t>(R) * n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = rule.u[i] * rule.u[i];
        // Starts at W u^3, the r = 0 weight, and gains u^2 per step: u = 2 gives 8W, 32W, 128W.
        // The moments' factor 2 is dropped because it cancels in num / den.
        double a = rule.W[i] * x * rule.u[i];
        for (int r = 0; r < R; ++r, a *= x) w[static_cast<std::size_t>(r) * n + i] = a;
    }
    double worst = 0;
    std::vector<double> Q(n), dQ(n);
    for (const int l : ls) {
        for (std::size_t i = 0; i < n; ++i) {
            Q[i] = Q_nodes[i * static_cast<std::size_t>(l_max) + static_cast<std::size_t>(l - 1)];
            // The absolute value keeps errors of opposite sign at different nodes from cancelling
            // in the sum.
            dQ[i] = Q[i] * std::fabs(relative_error(l, rule.u[i] * scale));
            // NaN must be caught explicitly: std::max(worst, NaN) returns worst, so the failure
            // would be lost.
            if (std::isnan(dQ[i])) return std::numeric_limits<double>::infinity();
        }
        for (int r = 0; r < R; ++r) {
            const double* wr = &w[static_cast<std::size_t>(r) * n];
            double num = 0, den = 0;
            for (std::size_t i = 0; i < n; ++i) {
                num += wr[i] * dQ[i];
                den += wr[i] * Q[i];
            }
            const double e = num / den;
            // Also covers 0 / 0, when the cross-sections vanish at the nodes.
            if (std::isnan(e)) return std::numeric_limits<double>::infinity();
            worst = std::max(worst, e);
        }
    }
    return worst;
}

}  // namespace exact
