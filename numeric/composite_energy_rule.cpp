#include "numeric/composite_energy_rule.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace exact {

namespace {

constexpr long double pi_l = 3.141592653589793238462643383279502884L;

// The grading towards ln u_c: edges at ln u_c +- grade_span * grade_ratio^k, k < grade_levels.
constexpr double grade_span = 0.5, grade_ratio = 0.3;
constexpr int grade_levels = 8;
// How far the weight e^(-u^2) u^k may change (in its logarithm) over one panel:
// n-point Gauss-Legendre integrates e^(c s) on [-1, 1] to about 1e-16 for c = 1.5 (n = 8),
// 3 (n = 10) or 4.4 (n = 12): the change 2c is about 1.5 n - 9.
double max_log_change(int n) { return std::max(1.0, 1.5 * n - 9); }

// A panel [a, b] in t = ln u (in_x false) or in x = u^2 (in_x true).
struct Panel {
    double a, b;
    bool in_x;
    int points = 0;  // Gauss-Legendre points (0: the shape's)
};

// ln(e^(-u^2) u^j) at x = u^2 against its peak at x = j/2
double log_weight(double x, int j)
{
    const double peak = j > 0 ? 0.5 * j * (std::log(0.5 * j) - 1) : 0.0;
    return 0.5 * j * std::log(x) - x - peak;
}

// Splits p into equal panels over which the weight e^(-u^2) u^j of every moment
// power j = 3, 5, .., k changes its logarithm by at most max_log_change, where that
// weight is within e^-46 (1e-20) of its peak (elsewhere the panel's share is too
// small for its quadrature error to matter).
void add_split(std::vector<Panel>& panels, Panel p, int k, int n)
{
    const double xa = p.in_x ? p.a : std::exp(2 * p.a), xb = p.in_x ? p.b : std::exp(2 * p.b);
    int m = 1;
    for (int j = 3; j <= std::max(k, 3); j += 2) {
        if (xa > 0 && std::max(log_weight(xa, j), log_weight(xb, j)) < -46) continue;
        if (xa <= 0 && log_weight(xb, j) < -46) continue;
        // d/dt ln(e^(-u^2) u^j) = j - 2u^2, d/dx ln(e^-x x^(j/2)) = j/(2x) - 1 (x > 0)
        const double rate = p.in_x ? (xa > 0 ? std::max(std::fabs(j / (2 * xa) - 1), std::fabs(j / (2 * xb) - 1)) : 1.0)
                                   : std::max(std::fabs(j - 2 * xa), std::fabs(j - 2 * xb));
        m = std::max(m, static_cast<int>(std::ceil((p.b - p.a) * rate / max_log_change(n))));
    }
    for (int i = 0; i < m; ++i) {
        panels.push_back({p.a + (p.b - p.a) * i / m, p.a + (p.b - p.a) * (i + 1) / m, p.in_x, p.points});
    }
}

}  // namespace

void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w)
{
    if (n < 1 || n > 200) throw std::invalid_argument("Gauss-Legendre size must be between 1 and 200");
    x.assign(static_cast<std::size_t>(n), 0.0);
    w.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        // Newton on P_n from the classical starting value, in long double
        long double z = std::cos(pi_l * (i + 0.75L) / (n + 0.5L)), dp = 1;
        for (int it = 0; it < 100; ++it) {
            long double p0 = 1, p1 = z;
            for (int j = 2; j <= n; ++j) {
                const long double p2 = ((2 * j - 1) * z * p1 - (j - 1) * p0) / j;
                p0 = p1;
                p1 = p2;
            }
            if (n == 1) p0 = 1, p1 = z;
            dp = n * (z * p1 - p0) / (z * z - 1);
            const long double step = p1 / dp;
            z -= step;
            if (std::fabs(step) < 1e-19L) break;
        }
        // recompute the derivative at the converged node for the weight
        long double p0 = 1, p1 = z;
        for (int j = 2; j <= n; ++j) {
            const long double p2 = ((2 * j - 1) * z * p1 - (j - 1) * p0) / j;
            p0 = p1;
            p1 = p2;
        }
        dp = n == 1 ? 1.0L : n * (z * p1 - p0) / (z * z - 1);
        const auto k = static_cast<std::size_t>(n - 1 - i);
        x[k] = static_cast<double>(z);
        w[k] = static_cast<double>(2 / ((1 - z * z) * dp * dp));
    }
}

void gauss_laguerre(int n, std::vector<double>& y, std::vector<double>& w)
{
    if (n < 1 || n > 400) throw std::invalid_argument("Gauss-Laguerre size must be between 1 and 400");
    y.assign(static_cast<std::size_t>(n), 0.0);
    w.assign(static_cast<std::size_t>(n), 0.0);
    // L_n and L_n' at z by the three-term recurrence, in long double (e^(z/2) growth fits)
    const auto laguerre = [n](long double z, long double& Ln, long double& Ln1) {
        long double p0 = 1, p1 = 1 - z;
        for (int j = 1; j < n; ++j) {
            const long double p2 = ((2 * j + 1 - z) * p1 - j * p0) / (j + 1);
            p0 = p1;
            p1 = p2;
        }
        Ln = n == 0 ? 1 : p1;
        Ln1 = n == 1 ? 1 : p0;  // L_(n-1)
    };
    long double z = 0;
    for (int i = 0; i < n; ++i) {
        // starting values of the classical recipe, then Newton on L_n
        if (i == 0) {
            z = 3.0L / (1 + 2.4L * n);
        } else if (i == 1) {
            z += 15.0L / (1 + 2.5L * n);
        } else {
            const long double ai = i - 1;
            z += ((1 + 2.55L * ai) / (1.9L * ai)) * (z - y[static_cast<std::size_t>(i - 2)]);
        }
        long double Ln = 0, Lm = 0, d = 1;
        for (int it = 0; it < 200; ++it) {
            laguerre(z, Ln, Lm);
            d = n * (Ln - Lm) / z;  // L_n'(z)
            const long double step = Ln / d;
            z -= step;
            if (std::fabs(step) < 1e-19L * std::max(1.0L, z)) break;
        }
        laguerre(z, Ln, Lm);
        d = n * (Ln - Lm) / z;
        y[static_cast<std::size_t>(i)] = static_cast<double>(z);
        // w = 1 / (z L_n'(z)^2) ... in the form w = 1 / (z (L_n')^2)
        w[static_cast<std::size_t>(i)] = static_cast<double>(1 / (z * d * d));
    }
}

EnergyRule composite_energy_rule(double u_c, int max_power, const CompositeShape& shape,
                                 const std::vector<double>& u_breaks)
{
    if (!(u_c > 0) || !std::isfinite(u_c)) throw std::invalid_argument("u_c must be finite and positive");
    if (max_power < 0 || max_power > 2000) throw std::invalid_argument("max_power must be between 0 and 2000");
    if (shape.points < 2 || shape.points > 60 || shape.tail < 1 || shape.tail > 200) {
        throw std::invalid_argument("composite rule: points must be 2..60 and tail 1..200");
    }
    const int k = max_power, n = shape.points;
    const double tc = std::log(u_c), xc = u_c * u_c;
    std::vector<Panel> panels;

    // below: the lowest moment u^3 Q ~ u^(7/3) near 0 (Q ~ g^-2/3): its part below u_lo
    // is ~u_lo^(10/3); 1e-20 of it below u_lo = 1e-6
    const double t_lo = std::min(std::log(1e-6), tc - grade_span - 1);
    const double u_lo = std::exp(t_lo);
    std::vector<double> low_edges{tc - grade_span};
    for (double width = 0.5; low_edges.back() > t_lo; width = std::min(1.5 * width, 3.0)) {
        low_edges.push_back(std::max(t_lo, low_edges.back() - width));
    }
    panels.push_back({0.0, u_lo * u_lo, true});  // its share is below 1e-20
    for (std::size_t j = low_edges.size() - 1; j > 0; --j) add_split(panels, {low_edges[j], low_edges[j - 1], false}, k, n);
    // graded towards ln u_c from both sides (every level needs the full points: fewer on
    // the narrow ones cost 3-4 digits at T* = 0.3)
    for (int j = 0; j < grade_levels; ++j) {
        const double a = tc - grade_span * std::pow(grade_ratio, j);
        const double b = j + 1 < grade_levels ? tc - grade_span * std::pow(grade_ratio, j + 1) : tc;
        add_split(panels, {a, b, false, 0}, k, n);
    }
    for (int j = grade_levels - 1; j >= 0; --j) {
        const double a = j + 1 < grade_levels ? tc + grade_span * std::pow(grade_ratio, j + 1) : tc;
        add_split(panels, {a, tc + grade_span * std::pow(grade_ratio, j), false, 0}, k, n);
    }
    // above, in x: each panel at most as wide as its distance from x_c, and at most as
    // wide as e^-x allows its points (wide panels of more points: fewer nodes in all)
    const int n_above = n + 8;
    const double width_above = max_log_change(n_above) - 1;
    const double x_start = xc * std::exp(2 * grade_span);
    // x_s: beyond the peak of the highest moment, where it has fallen below e^-46 of it
    double x_s = std::max(x_start, 0.5 * std::max(k, 3) + 1);
    while (log_weight(x_s, std::max(k, 3)) > -46) x_s += 1;
    for (double a = x_start; a < x_s;) {
        const double b = std::min(x_s, a + std::min(width_above, a - xc));
        add_split(panels, {a, b, true, n_above}, k, n_above);
        a = b;
    }

    // every break strictly inside a panel splits it (in the panel's own variable); a
    // piece a fraction f of its panel needs fewer points: ~ sqrt(f) of them, at least 8
    std::vector<Panel> pieces;
    for (const Panel& p : panels) {
        std::vector<double> cuts;
        for (const double ub : u_breaks) {
            if (!(ub > 0)) continue;
            const double v = p.in_x ? ub * ub : std::log(ub);
            if (v > p.a + 1e-9 * (p.b - p.a) && v < p.b - 1e-9 * (p.b - p.a)) cuts.push_back(v);
        }
        std::sort(cuts.begin(), cuts.end());
        const int full = p.points > 0 ? p.points : n;
        const auto points = [&](double lo, double hi) {
            if (cuts.empty()) return p.points;
            const int fewer = static_cast<int>(std::ceil(full * std::sqrt((hi - lo) / (p.b - p.a))));
            return std::min(full, std::max(8, fewer));
        };
        double a = p.a;
        for (const double v : cuts) {
            pieces.push_back({a, v, p.in_x, points(a, v)});
            a = v;
        }
        pieces.push_back({a, p.b, p.in_x, points(a, p.b)});
    }
    panels.swap(pieces);

    EnergyRule rule;
    // the Gauss-Legendre rules by size, kept for the thread's next rules (Newton in long
    // double for every node is a good part of a rule's cost)
    thread_local std::vector<std::vector<double>> gx(201), gw(201);
    for (const Panel& p : panels) {
        const auto size = static_cast<std::size_t>(p.points > 0 ? p.points : n);
        if (gx[size].empty()) {
            std::vector<double> x, w;
            gauss_legendre(static_cast<int>(size), x, w);
            gx[size] = std::move(x);
            gw[size] = std::move(w);
        }
        const double mid = 0.5 * (p.a + p.b), half = 0.5 * (p.b - p.a);
        for (std::size_t i = 0; i < size; ++i) {
            const double s = mid + half * gx[size][i];
            // int e^(-u^2) f du = int e^(-u^2) u f dt = int e^-x f / (2 sqrt x) dx
            const double u = p.in_x ? std::sqrt(s) : std::exp(s);
            const double jacobian = p.in_x ? 0.5 / u : u;
            rule.u.push_back(u);
            rule.W.push_back(gw[size][i] * half * jacobian * std::exp(-u * u));
        }
    }
    // the tail beyond x_s (under 1e-20 of every moment): Gauss-Laguerre for e^-(x - x_s)
    const int n_tail = std::max(1, shape.tail);
    std::vector<double> ly, lw;
    gauss_laguerre(n_tail, ly, lw);
    const double e_s = std::exp(-x_s);
    for (std::size_t i = 0; i < ly.size(); ++i) {
        const double u = std::sqrt(x_s + ly[i]);
        if (!(lw[i] > 0)) continue;  // underflowed: beyond e^-700
        rule.u.push_back(u);
        rule.W.push_back(e_s * lw[i] * 0.5 / u);
    }
    return rule;
}

}  // namespace exact
