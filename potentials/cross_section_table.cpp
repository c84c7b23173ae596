#include "potentials/cross_section_table.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace collision {

namespace {

constexpr double pi = 3.141592653589793238462643383279502884;
constexpr double g_lo = 2e-2, g_hi = 1e3, panel_width = 1.0;

constexpr int max_degree = 32;

// The interpolant's error at its worst point, over the one measured at an end gap.
constexpr double interpolation_margin = 5;

// cos(pi j / d), j = 0..d, for d <= max_degree, computed once: the interpolant needs
// all of a panel's nodes at every evaluation
const double* lobatto_nodes(int d)
{
    static const std::vector<std::vector<double>> nodes = [] {
        std::vector<std::vector<double>> t(max_degree + 1);
        for (int n = 1; n <= max_degree; ++n) {
            for (int k = 0; k <= n; ++k) t[static_cast<std::size_t>(n)].push_back(std::cos(pi * k / n));
        }
        return t;
    }();
    return nodes[static_cast<std::size_t>(d)].data();
}

double lobatto(int j, int d)
{
    return d <= max_degree ? lobatto_nodes(d)[j] : std::cos(pi * j / d);
}

// The barycentric interpolant through (lobatto(j, d), f[j]) at t in [-1, 1]:
// weights (-1)^j, halved at the two ends; c_j = w_j / (t - t_j) formed first, so that
// every l at one t shares them (interpolate_all gives the same numbers).
double barycentric(const std::vector<double>& f, int d, double t)
{
    const double* t_j = d <= max_degree ? lobatto_nodes(d) : nullptr;
    double num = 0, den = 0;
    for (int j = 0; j <= d; ++j) {
        const double diff = t - (t_j != nullptr ? t_j[j] : lobatto(j, d)), fj = f[static_cast<std::size_t>(j)];
        if (diff == 0) return fj;
        double w = j % 2 == 0 ? 1.0 : -1.0;
        if (j == 0 || j == d) w *= 0.5;
        const double c = w / diff;
        num += c * fj;
        den += c;
    }
    return num / den;
}

const std::vector<double>& checked(const CrossSections& q, double g)
{
    for (std::size_t l = 0; l < q.Q.size(); ++l) {
        if (!(std::isfinite(q.Q[l]) && q.Q[l] > 0)) {
            throw std::domain_error("cross-section Q^(" + std::to_string(l + 1) + ")* is not a positive number at g = " +
                                    std::to_string(g));
        }
    }
    return q.Q;
}

}  // namespace

PowerLawCrossSections::PowerLawCrossSections(const Potential& U, int l_max, const exact::Control& control)
    : n_(U.inverse_power()), A_(cross_sections(U, OrbitingRange{}, 1.0, l_max, control))
{
    checked(A_, 1.0);
}

double PowerLawCrossSections::Q(int l, double g) const
{
    return A_.Q[static_cast<std::size_t>(l - 1)] * std::pow(g, -4 / n_);
}

double PowerLawCrossSections::Q_error(int l, double g) const
{
    const auto i = static_cast<std::size_t>(l - 1);
    return A_.error[i] * std::pow(g, -4 / n_);
}

double TabulatedCrossSections::Panel::ln_g(int j) const
{
    return 0.5 * (lo + hi) + 0.5 * (hi - lo) * lobatto(j, degree);
}

double TabulatedCrossSections::Panel::interpolate(int l, double x) const
{
    return std::exp(barycentric(Q[static_cast<std::size_t>(l - 1)], degree, (2 * x - lo - hi) / (hi - lo)));
}

void TabulatedCrossSections::Panel::interpolate_all(int l_max, double x, double* out) const
{
    const double t = (2 * x - lo - hi) / (hi - lo);
    double c[max_degree + 1];
    double den = 0;
    const double* t_j = lobatto_nodes(degree);  // degree <= max_degree here
    for (int j = 0; j <= degree; ++j) {
        const double diff = t - t_j[j];
        if (diff == 0) {
            for (int l = 1; l <= l_max; ++l) out[l - 1] = std::exp(Q[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(j)]);
            return;
        }
        double w = j % 2 == 0 ? 1.0 : -1.0;
        if (j == 0 || j == degree) w *= 0.5;
        c[j] = w / diff;
        den += c[j];
    }
    // the sums of barycentric(), term by term
    for (int l = 1; l <= l_max; ++l) {
        const auto& f = Q[static_cast<std::size_t>(l - 1)];
        double num = 0;
        for (int j = 0; j <= degree; ++j) num += c[j] * f[static_cast<std::size_t>(j)];
        out[l - 1] = std::exp(num / den);
    }
}

TabulatedCrossSections::TabulatedCrossSections(const Potential& U, int l_max, const exact::Control& control)
    : l_max_(l_max), g_crit_(0)
{
    const OrbitingRange range = orbiting_range(U);
    g_crit_ = std::sqrt(range.g2_crit);
    // panel boundaries in ln g: equal panels of at most panel_width; within 0.5 of ln g_crit, panels shrinking geometrically
    // towards it (distances 0.5 * 0.3^k, k = 0..9)
    std::vector<std::pair<double, int>> edges;  // (ln g, degree of the panel that ends there)
    const double a = std::log(g_lo), b = std::log(g_hi), c = std::log(g_crit_);
    const auto split = [&edges](double from, double to, double width) {
        const int n = std::max(1, static_cast<int>(std::ceil((to - from) / width)));
        for (int i = 1; i <= n; ++i) edges.emplace_back(from + (to - from) * i / n, 16);
    };
    edges.emplace_back(a, 0);
    if (g_crit_ > 0 && c - 0.5 > a && c + 0.5 < b) {
        // degree 8 on the panels closer than 0.5 * 0.3^3: they are narrow enough that
        // their error hardly reaches the energy integrals. Above g_crit the minimum
        // deflection (the rainbow) sweeps through multiples of pi ever faster towards
        // g_crit, and Q^(l) of high l follows it: there the wider levels are split in
        // two panels each (one panel per level left 5e-7 of Q^(11)*, measured against
        // direct computations; a higher degree instead asks more of the energy rules,
        // which split at the panels' joins)
        const int levels = 8;
        const auto degree = [](int k) { return k <= 3 ? 16 : 8; };
        split(a, c - 0.5, panel_width);
        for (int k = 1; k < levels; ++k) edges.emplace_back(c - 0.5 * std::pow(0.3, k), degree(k - 1));
        edges.emplace_back(c, degree(levels - 1));
        for (int k = levels - 1; k >= 0; --k) {
            if (k <= 3) {
                // two panels in ln g between the level's edges
                const double from = c + 0.5 * std::pow(0.3, k + 1), to = c + 0.5 * std::pow(0.3, k);
                edges.emplace_back(0.5 * (from + to), degree(k));
            }
            edges.emplace_back(c + 0.5 * std::pow(0.3, k), degree(k));
        }
        // and half-width panels for the next unit of ln g (full width left 5e-9 there)
        const double rainbow_end = std::min(c + 1.5, b);
        split(c + 0.5, rainbow_end, 0.5 * panel_width);
        if (rainbow_end < b) split(rainbow_end, b, panel_width);
    } else {
        split(a, b, panel_width);
    }
    const auto L = static_cast<std::size_t>(l_max);
    std::vector<double> hi_end_error(L, 0.0);  // of the last panel's node at hi
    for (std::size_t p = 0; p + 1 < edges.size(); ++p) {
        Panel panel{edges[p].first, edges[p + 1].first, edges[p + 1].second, {}, std::vector<double>(L, 0.0)};
        panel.Q.assign(L, std::vector<double>(static_cast<std::size_t>(panel.degree) + 1));
        for (int j = 0; j <= panel.degree; ++j) {
            const double g = std::exp(panel.ln_g(j));
            // the node at lo is the previous panel's node at hi, with its error estimate
            if (j == panel.degree && p > 0) {
                for (std::size_t l = 0; l < L; ++l) {
                    panel.Q[l][static_cast<std::size_t>(j)] = panels_.back().Q[l][0];
                    panel.error[l] = std::max(panel.error[l], hi_end_error[l]);
                }
                continue;
            }
            // the b quadrature's error estimate at both ends and the middle
            const bool with_error = j % 8 == 0 || j == panel.degree;
            const CrossSections q = cross_sections(U, range, g * g, l_max, control, with_error);
            const std::vector<double>& Q = checked(q, g);
            for (std::size_t l = 0; l < L; ++l) {
                panel.Q[l][static_cast<std::size_t>(j)] = std::log(Q[l]);
                if (with_error) panel.error[l] = std::max(panel.error[l], q.error[l] / Q[l]);
                if (j == 0) hi_end_error[l] = q.error[l] / Q[l];
            }
        }
        // direct computations between the two nodes at each end and in the middle check
        // the interpolant
        // (its error is largest at the end nearest to g_crit, where Q is not smooth)
        std::vector<double> interpolation(L, 0.0);
        for (const int j : {0, panel.degree / 2, panel.degree - 1}) {
            const double x = 0.5 * (panel.ln_g(j) + panel.ln_g(j + 1)), g = std::exp(x);
            const CrossSections q = cross_sections(U, range, g * g, l_max, control, false);
            const std::vector<double>& Q = checked(q, g);
            for (std::size_t l = 0; l < L; ++l) {
                const int l_ = static_cast<int>(l) + 1;
                interpolation[l] = std::max(interpolation[l], std::fabs(panel.interpolate(l_, x) - Q[l]) / Q[l]);
            }
        }
        for (std::size_t l = 0; l < L; ++l) panel.error[l] += interpolation_margin * interpolation[l];
        panels_.push_back(std::move(panel));
    }
}

std::vector<double> TabulatedCrossSections::g_breaks() const
{
    std::vector<double> g;
    for (const Panel& p : panels_) g.push_back(std::exp(p.lo));
    g.push_back(std::exp(panels_.back().hi));
    return g;
}

const TabulatedCrossSections::Panel& TabulatedCrossSections::panel_of(double ln_g) const
{
    const auto it = std::lower_bound(panels_.begin(), panels_.end(), ln_g,
                                     [](const Panel& p, double x) { return p.hi < x; });
    return it == panels_.end() ? panels_.back() : *it;
}

double TabulatedCrossSections::Q(int l, double g) const
{
    const double x = std::log(g);
    const auto i = static_cast<std::size_t>(l - 1);
    if (x < panels_.front().lo || x > panels_.back().hi) {
        // the power law through the two outermost nodes
        const bool low = x < panels_.front().lo;
        const Panel& p = low ? panels_.front() : panels_.back();
        const int end = low ? p.degree : 0, next = low ? p.degree - 1 : 1;
        const double q_end = p.Q[i][static_cast<std::size_t>(end)], q_next = p.Q[i][static_cast<std::size_t>(next)];
        const double slope = (q_next - q_end) / (p.ln_g(next) - p.ln_g(end));
        return std::exp(q_end + slope * (x - p.ln_g(end)));
    }
    return panel_of(x).interpolate(l, x);
}

void TabulatedCrossSections::Q_all(double g, int l_max, double* out) const
{
    const double x = std::log(g);
    if (x < panels_.front().lo || x > panels_.back().hi || panel_of(x).degree > max_degree) {
        CrossSectionSource::Q_all(g, l_max, out);
        return;
    }
    panel_of(x).interpolate_all(l_max, x, out);
}

double TabulatedCrossSections::Q_error(int l, double g) const
{
    return Q_relative_error(l, g) * Q(l, g);
}

double TabulatedCrossSections::Q_relative_error(int l, double g) const
{
    const double x = std::log(g);
    const Panel& p = panel_of(std::min(std::max(x, panels_.front().lo), panels_.back().hi));
    double e = p.error[static_cast<std::size_t>(l - 1)];
    // outside the table: the extrapolation counts as good to 1e-3 (its contribution
    // to the energy integrals is below 1e-8 of them for T* in 0.3-100)
    if (x < panels_.front().lo || x > panels_.back().hi) e = std::max(e, 1e-3);
    return e;
}

std::shared_ptr<const CrossSectionSource> make_cross_sections(const Potential* U, int l_max, const exact::Control& control)
{
    if (l_max < 1) throw std::invalid_argument("l_max must be at least 1");
    if (U == nullptr) return std::make_shared<RigidSphereCrossSections>(l_max);
    if (U->inverse_power() > 0) return std::make_shared<PowerLawCrossSections>(*U, l_max, control);
    return std::make_shared<TabulatedCrossSections>(*U, l_max, control);
}

}  // namespace collision
