#include "potentials/cross_section.hpp"

#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/tools/minima.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "potentials/tail.hpp"

namespace collision {

namespace {

using Rule = boost::math::quadrature::gauss<double, 10>;

// 1 - cos^l chi for l = 1..l_max, accurate also for small chi: for cos chi > 0 by
// 1 - c^l = (1 - c) + c (1 - c^(l-1)), a sum of positive terms, with 1 - c = 2 sin^2(chi/2).
void one_minus_cos_powers(double chi, std::vector<double>& out)
{
    const double c = std::cos(chi);
    if (c > 0) {
        const double s = std::sin(0.5 * chi), one_minus_c = 2 * s * s;
        double previous = 0;
        for (double& v : out) v = previous = one_minus_c + c * previous;
        return;
    }
    double power = 1;
    for (double& v : out) v = 1 - (power *= c);
}

// The mean of 1 - cos^l over a uniform phase: 1 - binom(l, l/2)/2^l for even l, 1 for odd.
double mean_one_minus_cos_power(int l)
{
    if (l % 2 != 0) return 1;
    double m = 1;
    for (int k = 1; k <= l / 2; ++k) m *= static_cast<double>(l / 2 + k) / (4.0 * k);
    return 1 - m;
}

// sum over l of int f_l(s) ds on panels of width h from s0, in the direction dir, by
// the 10-point Gauss rule per panel; b(s) and db/ds given by map. Goes until the
// last three panels add less than 1e-17 of the running total, or s reaches s_end
// (the last panel ends there): true in the latter case.
template <typename Map>
bool integrate_in_s(const Potential& U, double g2, const Orbit& orbit, Map map, double s0, double s_end, double h,
                    double fine_span, double scale2, double chi_tolerance, std::vector<double>& total,
                    const exact::Control& control)
{
    const auto& x = Rule::abscissa();
    const auto& w = Rule::weights();
    std::vector<double> values(total.size()), panel(total.size());
    const double dir = s_end > s0 ? 1 : -1;
    int quiet = 0;
    // panels of width h for a distance fine_span from s0, then widening by 1.25 per
    // panel up to 8 h, where the integrand is a smooth power of b
    double width = h, r_c = 0, half = 0;
    // one node of the current panel, of weight w_i (on [-1, 1])
    const auto node = [&](double s, double w_i) {
        double b, db;
        map(s, b, db);
        if (!(b > 0)) return;
        // a point of small weight b db needs fewer digits
        const double tolerance = std::min(1e-6, std::max(chi_tolerance, chi_tolerance * scale2 / (b * db)));
        const Deflection d = deflection(U, b, g2, orbit, tolerance, r_c);
        r_c = d.r_c;
        one_minus_cos_powers(d.chi, values);
        for (std::size_t l = 0; l < values.size(); ++l) panel[l] += w_i * half * values[l] * b * db;
    };
    for (double a = s0; dir * (a - s_end) < 0; a += dir * width) {
        if (dir * (a - s0) >= fine_span) width = std::min(1.25 * width, 8 * h);
        const bool last = dir * (s_end - a) <= width;
        if (last) width = dir * (s_end - a);
        exact::stop_if_asked(control);
        std::fill(panel.begin(), panel.end(), 0.0);
        const double mid = a + dir * 0.5 * width;
        half = 0.5 * width;
        // the nodes in the direction of travel (offsets -x[n-1] .. x[n-1]), so that each
        // r_c is a close first guess for the next
        const int n = static_cast<int>(x.size());
        for (int k = 1 - n; k < n; ++k) {
            const auto i = static_cast<std::size_t>(k < 0 ? -k : k);
            const double u = k < 0 ? -x[i] : x[i];
            if (x[0] != 0 && k == 0) {
                // an even rule has no centre node: both nodes nearest to it
                for (const double v : {-x[0], x[0]}) node(mid + dir * half * v, w[0]);
                continue;
            }
            node(mid + dir * half * u, w[i]);
        }
        bool small = true;
        for (std::size_t l = 0; l < panel.size(); ++l) {
            total[l] += panel[l];
            if (std::fabs(panel[l]) > 1e-17 * std::fabs(total[l])) small = false;
        }
        quiet = small ? quiet + 1 : 0;
        if (quiet >= 3) return false;
        if (last) break;
    }
    return true;
}

// The b integral; extra_error (when given) receives the error bounds that comparing
// resolutions cannot see. The strip left out at b_split: when orbiting, 0 <= 1 -
// cos^l chi <= 2, so its phase average m is off by at most max(m, 2 - m) times the
// strip's int b db; otherwise by the rise of chi to the strip's edges (below). The
// remainder beyond b_end, when U has a known power tail: its bound (tail.hpp).
std::vector<double> integrate_b(const Potential& U, const OrbitingRange& range, double g2, int l_max,
                                const Resolution& resolution, const exact::Control& control,
                                std::vector<double>* extra_error = nullptr)
{
    if (extra_error) extra_error->assign(static_cast<std::size_t>(l_max), 0.0);
    const double h = resolution.h, chi_tolerance = resolution.chi_tolerance;
    std::vector<double> total(static_cast<std::size_t>(l_max), 0.0);
    const Orbit o = orbit(U, range, g2);
    // Outwards the quadrature ends at b_end: with a known power tail where it is weak
    // (the rest in closed form), else at s = 40 (where it must have fallen quiet).
    const PowerTail tail = U.power_tail();
    bool reached_end = false;
    double b_end = 0;
    // The split point: b0 when orbiting; above the critical energy (up to 100 times
    // it) the minimum of chi (sharp just above the critical energy, the rainbow
    // further up); else none.
    double b_split = 0;
    if (o.exists) {
        b_split = o.b0;
    } else if (range.g2_crit > 0 && g2 < 100 * range.g2_crit) {
        // the sharp minimum of chi, near the b whose effective potential is
        // stationary at r_crit
        const double r = range.r_crit;
        const double b_star = std::sqrt(r * r * r * U.dU(r) / (2 * g2));
        std::uintmax_t iterations = 200;
        b_split = boost::math::tools::brent_find_minima(
                      [&](double b) { return deflection_angle(U, b, g2, o); }, 0.7 * b_star, 1.3 * b_star, 45,
                      iterations)
                      .first;
    }
    if (b_split > 0) {
        // |b - b_split| / b_split below e^-s_gap is not sampled: the strip gets the
        // phase average of the integrand when chi winds without end (orbiting), its
        // value at b_split otherwise.
        const double s_gap = o.exists ? resolution.orbit_gap : resolution.split_gap;
        // chi varies more sharply than when orbiting: half the panel width
        const double h_split = o.exists ? h : 0.5 * h;
        const double b0 = b_split;
        // inside: b = b0 / (1 + e^s), from close to b0 towards b -> 0
        integrate_in_s(
            U, g2, o,
            [b0](double s, double& b, double& db) {
                const double e = std::exp(s);
                b = b0 / (1 + e);
                db = b0 * e / ((1 + e) * (1 + e));
            },
            -s_gap, 40.0, h_split, s_gap + 3, b0 * b0, chi_tolerance, total, control);
        // outside: b = b0 (1 + e^s), from close to b0 outwards
        const double s_end = tail.known ? std::log(tail_start(tail, g2, 2 * b0) / b0 - 1) : 40.0;
        b_end = b0 * (1 + std::exp(s_end));
        reached_end = integrate_in_s(
            U, g2, o,
            [b0](double s, double& b, double& db) {
                const double e = std::exp(s);
                b = b0 * (1 + e);
                db = b0 * e;
            },
            -s_gap, s_end, h_split, s_gap + 3, b0 * b0, chi_tolerance, total, control);
        const double gap = 2 * b0 * std::exp(-s_gap) * b0;  // int of b db over the strip
        std::vector<double> at_split(total.size());
        // without orbiting chi is smallest at b_split and grows to both edges of the
        // strip: |1 - cos^l chi - its value at b_split| <= min(2, l (chi_edge - chi_split))
        double chi_rise = 0;
        if (!o.exists) {
            const double chi_split = deflection_angle(U, b0, g2, o);
            one_minus_cos_powers(chi_split, at_split);
            if (extra_error) {
                for (const double edge : {-1.0, 1.0}) {
                    const double chi = deflection_angle(U, b0 * (1 + edge * std::exp(-s_gap)), g2, o);
                    chi_rise = std::max(chi_rise, std::fabs(chi - chi_split));
                }
            }
        }
        for (int l = 1; l <= l_max; ++l) {
            const auto i = static_cast<std::size_t>(l - 1);
            const double m = o.exists ? mean_one_minus_cos_power(l) : at_split[i];
            total[i] += m * gap;
            if (extra_error) {
                const double deviation = o.exists ? std::max(m, 2 - m) : std::min(2.0, l * chi_rise);
                (*extra_error)[i] += deviation * gap * cross_section_norm(l);
            }
        }
    } else {
        // b = e^s: from b = 1 (the scale of the core) inwards and outwards
        const auto map = [](double s, double& b, double& db) {
            b = std::exp(s);
            db = b;
        };
        integrate_in_s(U, g2, o, map, 0.0, -40.0, 0.5 * h, 3.0, 1.0, chi_tolerance, total, control);
        const double s_end = tail.known ? std::log(tail_start(tail, g2, 1.0)) : 40.0;
        b_end = std::exp(s_end);
        reached_end = integrate_in_s(U, g2, o, map, 0.0, s_end, 0.5 * h, 3.0, 1.0, chi_tolerance, total, control);
    }
    // When the integrand fell quiet before b_end, what lies beyond is below the
    // quadrature's own error and nothing is added.
    if (reached_end) {
        if (!tail.known) {
            std::ostringstream message;
            message << "the b integral of the transport cross-sections has not converged by b = " << b_end
                    << " (reduced): U must fall off faster than r^-2 at large r";
            throw std::domain_error(message.str());
        }
        const Remainder remainder = tail_remainder(tail, g2, b_end, l_max);
        for (int l = 1; l <= l_max; ++l) {
            const auto i = static_cast<std::size_t>(l - 1);
            total[i] += remainder.value[i];
            if (extra_error) (*extra_error)[i] += remainder.error[i] * cross_section_norm(l);
        }
    }
    for (int l = 1; l <= l_max; ++l) total[static_cast<std::size_t>(l - 1)] *= cross_section_norm(l);
    return total;
}

}  // namespace

double cross_section_norm(int l)
{
    const double even = l % 2 == 0 ? 1.0 : 0.0;
    return 2 / (1 - even / (1.0 + l));
}

Resolution table_resolution(int l_max)
{
    // cos^l chi has features of width ~ 1/sqrt(l) in chi
    return {std::min(0.5, 1.5 / std::sqrt(static_cast<double>(l_max))), 1e-11, 25, 15};
}

std::vector<double> cross_sections(const Potential& U, const OrbitingRange& range, double g2, int l_max,
                                   const Resolution& resolution, const exact::Control& control)
{
    return integrate_b(U, range, g2, l_max, resolution, control);
}

CrossSections cross_sections(const Potential& U, const OrbitingRange& range, double g2, int l_max,
                             const exact::Control& control, bool with_error)
{
    Resolution r = table_resolution(l_max);
    std::vector<double> extra_error;
    CrossSections q{integrate_b(U, range, g2, l_max, r, control, &extra_error), {}};
    if (!with_error) return q;
    r.h *= 2;
    const std::vector<double> Q2 = integrate_b(U, range, g2, l_max, r, control);
    r.h *= 2;
    const std::vector<double> Q4 = integrate_b(U, range, g2, l_max, r, control);
    q.error.resize(q.Q.size());
    for (std::size_t i = 0; i < q.Q.size(); ++i) {
        // e2, e4: the errors of the two coarser rules (each far above the next one's);
        // each halving of h has divided the error by at least e4 / e2 so far, and
        // the rule's convergence only speeds up as h falls: e2 * (e2 / e4) bounds the
        // error of the finest, e2 itself when the rate is not yet seen
        const double e2 = std::fabs(Q2[i] - q.Q[i]), e4 = std::fabs(Q4[i] - Q2[i]);
        const double rate = e4 > e2 ? e2 / e4 : 1.0;
        q.error[i] = e2 * rate + extra_error[i]
                     + std::max(quadrature_floor, U.accuracy_floor()) * std::fabs(q.Q[i]);
    }
    return q;
}

}  // namespace collision
