#include "cross_section.hpp"

#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/tools/minima.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace collision {

namespace {

using Rule = boost::math::quadrature::gauss<double, 10>;

// 1 - cos^l chi for l = 1..l_max, accurate also for small chi.
void one_minus_cos_powers(double chi, std::vector<double>& out)
{
    const double c = std::cos(chi);
    const double s = std::sin(0.5 * chi);
    const double log_c = c > 0.5 ? std::log1p(-2 * s * s) : 0.0;
    double power = 1;
    for (std::size_t l = 1; l <= out.size(); ++l) {
        if (c > 0.5) {
            out[l - 1] = -std::expm1(static_cast<double>(l) * log_c);
        } else {
            power *= c;
            out[l - 1] = 1 - power;
        }
    }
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
// last three panels add less than 1e-17 of the running total (or s reaches s_end).
template <typename Map>
void integrate_in_s(const Potential& U, double g2, const Orbit& orbit, Map map, double s0, double s_end, double h,
                    double fine_span, double scale2, std::vector<double>& total, const StopCheck& stop)
{
    const auto& x = Rule::abscissa();
    const auto& w = Rule::weights();
    std::vector<double> values(total.size()), panel(total.size());
    const double dir = s_end > s0 ? 1 : -1;
    int quiet = 0;
    // panels of width h for a distance fine_span from s0, then widening by 1.25 per
    // panel up to 8 h, where the integrand is a smooth power of b
    double width = h;
    for (double a = s0; dir * (a - s_end) < 0; a += dir * width) {
        if (dir * (a - s0) >= fine_span) width = std::min(1.25 * width, 8 * h);
        if (stop && stop()) throw Stopped{};
        std::fill(panel.begin(), panel.end(), 0.0);
        const double mid = a + dir * 0.5 * width, half = 0.5 * width;
        for (std::size_t i = 0; i < x.size(); ++i) {
            for (const double sign : {-1.0, 1.0}) {
                if (x[i] == 0 && sign > 0) continue;  // a centre node once
                const double s = mid + sign * half * x[i];
                double b, db;
                map(s, b, db);
                if (!(b > 0)) continue;
                // Kronrod tolerance (its estimate is that of the 15-point rule: the 31-point
                // result is far better); a point of small weight b db needs fewer digits
                const double tolerance = std::min(1e-6, std::max(1e-11, 1e-11 * scale2 / (b * db)));
                one_minus_cos_powers(deflection_angle(U, b, g2, orbit, tolerance), values);
                for (std::size_t l = 0; l < values.size(); ++l) panel[l] += w[i] * half * values[l] * b * db;
            }
        }
        bool small = true;
        for (std::size_t l = 0; l < panel.size(); ++l) {
            total[l] += panel[l];
            if (std::fabs(panel[l]) > 1e-17 * std::fabs(total[l])) small = false;
        }
        quiet = small ? quiet + 1 : 0;
        if (quiet >= 3) break;
    }
}

std::vector<double> integrate_b(const Potential& U, const OrbitingRange& range, double g2, int l_max, double h,
                                const StopCheck& stop)
{
    std::vector<double> total(static_cast<std::size_t>(l_max), 0.0);
    const Orbit o = orbit(U, range, g2);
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
        const double s_gap = o.exists ? 25 : 15;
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
            -s_gap, 40.0, h_split, s_gap + 3, b0 * b0, total, stop);
        // outside: b = b0 (1 + e^s), from close to b0 outwards
        integrate_in_s(
            U, g2, o,
            [b0](double s, double& b, double& db) {
                const double e = std::exp(s);
                b = b0 * (1 + e);
                db = b0 * e;
            },
            -s_gap, 40.0, h_split, s_gap + 3, b0 * b0, total, stop);
        const double gap = 2 * b0 * std::exp(-s_gap) * b0;  // int of b db over the strip
        std::vector<double> at_split(total.size());
        if (!o.exists) one_minus_cos_powers(deflection_angle(U, b0, g2, o), at_split);
        for (int l = 1; l <= l_max; ++l) {
            const auto i = static_cast<std::size_t>(l - 1);
            total[i] += (o.exists ? mean_one_minus_cos_power(l) : at_split[i]) * gap;
        }
    } else {
        // b = e^s: from b = 1 (the scale of the core) inwards and outwards
        const auto map = [](double s, double& b, double& db) {
            b = std::exp(s);
            db = b;
        };
        integrate_in_s(U, g2, o, map, 0.0, -40.0, 0.5 * h, 3.0, 1.0, total, stop);
        integrate_in_s(U, g2, o, map, 0.0, 40.0, 0.5 * h, 3.0, 1.0, total, stop);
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

CrossSections cross_sections(const Potential& U, const OrbitingRange& range, double g2, int l_max,
                             const StopCheck& stop, bool with_coarse)
{
    // cos^l chi has features of width ~ 1/sqrt(l) in chi
    const double h = std::min(0.5, 1.5 / std::sqrt(static_cast<double>(l_max)));
    return {integrate_b(U, range, g2, l_max, h, stop),
            with_coarse ? integrate_b(U, range, g2, l_max, 2 * h, stop) : std::vector<double>{}};
}

}  // namespace collision
