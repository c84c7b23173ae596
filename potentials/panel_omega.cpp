/*
 * Integrates cross-sections over the reduced energy x with a fixed composite rule and judges the
 * result by repeating it on coarser panels. panel_collision_integral checks its arguments, then
 * calls panel_sum twice; each call builds its edges with panel_edges and applies the same Gauss
 * rule to every panel. That rule is computed on first use and then shared read-only.
 */
#include "potentials/panel_omega.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace collision {

namespace {

constexpr int gauss_points = 8;
constexpr double x_lo = 1e-4, x_hi = 60.0;

struct GaussRule {
    std::array<double, gauss_points> t, w;  // nodes and weights on [-1, 1]
};

// P_n(t) and P_n'(t) by the three-term recurrence.
std::pair<double, double> legendre(int n, double t)
{
    // After the loop p1 holds P_n and p0 holds P_(n-1), which the derivative formula needs. It
    // divides by t^2 - 1, so t must not be 1 or -1.
    double p0 = 1, p1 = t;
    for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
    }
    return {p1, n * (t * p1 - p0) / (t * t - 1)};
}

// The zeros of P_8 by Newton from Tricomi's first guess; w = 2 / ((1 - t^2) P_8'(t)^2).
const GaussRule& gauss_legendre()
{
    static const GaussRule rule = [] {
        GaussRule r{};
        const double pi = std::acos(-1.0);
        for (int i = 0; i < gauss_points; ++i) {
            double t = std::cos(pi * (i + 0.75) / (gauss_points + 0.5));
            for (int iteration = 0; iteration < 50; ++iteration) {
                const auto [p, dp] = legendre(gauss_points, t);
                const double step = p / dp;
                t -= step;
                if (std::fabs(step) < 1e-17) break;
            }
            // The last dp in the loop belongs to the node before its final step, so the derivative
            // is taken afresh at the node the weight goes with.
            const double dp = legendre(gauss_points, t).second;
            r.t[i] = t;
            r.w[i] = 2 / ((1 - t * t) * dp * dp);
        }
        return r;
    }();
    return rule;
}

// Q is not smooth at the critical (orbiting) energy x_c = g_crit^2 / T*: its panel
// is split there, and panels shrinking geometrically (halving, down to 2^-24 x_c)
// close in on it from both sides, so that every panel sees a smooth integrand.
std::vector<double> panel_edges(const CrossSectionSource& Q, double T_star, int per_decade)
{
    const double lo = std::log10(x_lo), hi = std::log10(x_hi);
    // With 10 panels per decade, log10(60 / 1e-4) = 5.78 gives ceil(57.8) = 58 panels, each
    // slightly narrower than a tenth of a decade.
    const int panels = static_cast<int>(std::ceil((hi - lo) * per_decade));
    const double step = (hi - lo) / panels;
    std::vector<double> edges{0.0};
    for (int k = 0; k < panels; ++k) edges.push_back(std::pow(10.0, lo + k * step));
    edges.push_back(x_hi);
    const double x_c = Q.g_crit() * Q.g_crit() / T_star;
    if (x_c > 0 && x_c < x_hi) {
        edges.push_back(x_c);
        for (int j = 1; j <= 24; ++j) {
            const double d = std::ldexp(x_c, -j);
            edges.push_back(x_c - d);
            if (x_c + d < x_hi) edges.push_back(x_c + d);
        }
        // panel_sum takes neighbouring edges as a panel, so they must ascend; equal edges would
        // cost evaluations on an empty panel.
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    }
    return edges;
}

double panel_sum(const CrossSectionSource& Q, int l, int s, double T_star, int per_decade)
{
    const GaussRule& rule = gauss_legendre();
    const double log_fac = std::lgamma(s + 2.0);
    const std::vector<double> edges = panel_edges(Q, T_star, per_decade);
    double total = 0;
    for (std::size_t k = 1; k < edges.size(); ++k) {
        const double a = edges[k - 1], b = edges[k];
        const double half = 0.5 * (b - a), mid = 0.5 * (b + a);
        double panel = 0;
        for (int j = 0; j < gauss_points; ++j) {
            // Gauss nodes lie strictly inside a panel, so x > 0 and log(x) is finite even in the
            // first panel, which starts at 0.
            const double x = half * rule.t[j] + mid;
            panel += rule.w[j] * std::exp(-x + (s + 1) * std::log(x) - log_fac) * Q.Q(l, std::sqrt(x * T_star));
        }
        total += half * panel;
    }
    return total;
}

}  // namespace

Estimate panel_collision_integral(const CrossSectionSource& Q, int l, int s, double T_star, int panels_per_decade)
{
    if (l < 1 || l > Q.l_max()) throw std::invalid_argument("l out of the cross-sections' range");
    if (s < 1 || s > 3) throw std::invalid_argument("s must be between 1 and 3");
    if (!(T_star > 0) || !std::isfinite(T_star)) throw std::invalid_argument("T* must be a finite number > 0");
    if (panels_per_decade < 2 || panels_per_decade > 1000) {
        throw std::invalid_argument("panels_per_decade must be between 2 and 1000");
    }
    const double fine = panel_sum(Q, l, s, T_star, panels_per_decade);
    // Integer division: 5 per decade is compared with 2, and the minimum of 2 still leaves 1.
    const double coarse = panel_sum(Q, l, s, T_star, panels_per_decade / 2);
    return {fine, std::fabs(coarse / fine - 1)};
}

}  // namespace collision
