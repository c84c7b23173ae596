#include "moment_error.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace exact {

double largest_moment_error(const PairCrossSections& pair, const std::function<double(int l, double g)>& Q_error,
                            const std::vector<int>& ls, int N, const CompositeShape& shape)
{
    if (N < 0) throw std::invalid_argument("N must be >= 0");
    if (!(pair.T_star > 0) || !std::isfinite(pair.T_star)) throw std::invalid_argument("T_star must be finite and > 0");
    if (!(pair.g_crit > 0) || !std::isfinite(pair.g_crit)) return std::numeric_limits<double>::quiet_NaN();
    const double scale = std::sqrt(pair.T_star);
    std::vector<double> u_breaks;
    for (const double g : pair.g_breaks) u_breaks.push_back(g / scale);
    const EnergyRule rule = composite_energy_rule(pair.g_crit / scale, 4 * N + 5, shape, u_breaks);
    double worst = 0;
    for (const int l : ls) {
        std::vector<double> Q(rule.u.size()), dQ(rule.u.size());
        for (std::size_t i = 0; i < rule.u.size(); ++i) {
            const double g = rule.u[i] * scale;
            Q[i] = pair.Q(l, g);
            dQ[i] = std::fabs(Q_error(l, g));
            if (std::isnan(dQ[i])) return std::numeric_limits<double>::infinity();
        }
        for (int r = 0; r <= 2 * N + 1; ++r) {
            double num = 0, den = 0;
            for (std::size_t i = 0; i < rule.u.size(); ++i) {
                const double w = rule.W[i] * std::pow(rule.u[i], 2 * r + 3);
                num += w * dQ[i];
                den += w * Q[i];
            }
            const double e = num / den;
            if (std::isnan(e)) return std::numeric_limits<double>::infinity();
            worst = std::max(worst, e);
        }
    }
    return worst;
}

}  // namespace exact
