#include "potentials/deflection.hpp"

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/roots.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace collision {

namespace {

constexpr double pi = 3.141592653589793238462643383279502884;

// Root of f on [lo, hi] (f(lo), f(hi) of opposite signs) to full double precision.
template <typename F>
double root_between(F f, double lo, double hi)
{
    std::uintmax_t iterations = 200;
    const auto bracket = boost::math::tools::toms748_solve(f, lo, hi, boost::math::tools::eps_tolerance<double>(52),
                                                           iterations);
    return 0.5 * (bracket.first + bracket.second);
}

// One Gauss-Kronrod 15/31 pass on [a, b]; true when it is kept. Its check |K31 - G15|
// is the error of the 15-point rule; on an analytic integrand the 31-point result is
// far better (degree 46 against 29), so the pass is kept when the check is below
// tolerance^0.8 (measured over Lennard-Jones trajectories from b -> 0 to the orbiting
// b0: as accurate as halving to the tolerance itself, where the 3/2 power of the
// check, tolerance^(2/3), let errors of 1e-6 through, and so did that criterion
// applied again to the halves).
template <typename F>
bool single_pass(F f, double a, double b, double tolerance, double& result)
{
    double check = 0, L1 = 0;
    result = boost::math::quadrature::gauss_kronrod<double, 31>::integrate(f, a, b, 0, 0.0, &check, &L1);
    // check is on [-1, 1], L1 on [a, b]
    return check * 0.5 * std::fabs(b - a) <= std::pow(tolerance, 0.8) * L1;
}

// int_a^b f: the integrands below are smooth after their changes of variable, so for
// an analytic potential one pass mostly suffices; otherwise (or when it is not kept)
// Gauss-Kronrod halving adaptively until each part's check meets the tolerance.
template <typename F>
double integrate(F f, double a, double b, double tolerance, unsigned depth, bool analytic)
{
    using Rule = boost::math::quadrature::gauss_kronrod<double, 31>;
    if (!analytic || depth == 0) return Rule::integrate(f, a, b, depth, tolerance);
    double once = 0;
    if (single_pass(f, a, b, tolerance, once)) return once;
    // the whole interval has failed: its halves, adaptively
    const double mid = 0.5 * (a + b);
    return Rule::integrate(f, a, mid, depth - 1, tolerance) + Rule::integrate(f, mid, b, depth - 1, tolerance);
}

}  // namespace

OrbitingRange orbiting_range(const Potential& U)
{
    const auto h = [&U](double r) { return U.U(r) + 0.5 * r * U.dU(r); };
    // the largest h on a log grid from deep in the core to far out, refined by Brent;
    // only where U rises (dU > 0): a stationary point of U + g^2 b^2 / r^2 needs an
    // attraction (b^2 = r^3 dU / (2 g^2)), and a core softer than r^-2 has h > 0 too
    double best_r = 0, best_h = 0;
    const int n = 400;
    const double lo = std::log(0.2), hi = std::log(50.0);
    for (int i = 0; i <= n; ++i) {
        const double r = std::exp(lo + (hi - lo) * i / n), v = h(r);
        if (v > best_h && U.dU(r) > 0) best_h = v, best_r = r;
    }
    if (!(best_h > 0)) return {};
    const double step = std::exp((hi - lo) / n);
    std::uintmax_t iterations = 200;
    const auto m = boost::math::tools::brent_find_minima([&h](double r) { return -h(r); }, best_r / step,
                                                         best_r * step, 52, iterations);
    return {-m.second, m.first};
}

Orbit orbit(const Potential& U, const OrbitingRange& range, double g2)
{
    if (!(g2 < range.g2_crit)) {
        Orbit none;
        if (g2 < 10 * range.g2_crit) none.r_barrier = range.r_crit;
        return none;
    }
    const auto f = [&U, g2](double r) { return U.U(r) + 0.5 * r * U.dU(r) - g2; };
    double hi = 2 * range.r_crit;
    for (int i = 0; f(hi) > 0; ++i) {
        if (i > 200) throw std::domain_error("orbiting radius not found: h(r) does not fall below g^2");
        hi *= 2;
    }
    const double r0 = root_between(f, range.r_crit, hi);
    return {true, r0, std::sqrt(r0 * r0 * r0 * U.dU(r0) / (2 * g2)), r0};
}

double closest_approach(const Potential& U, double b, double g2, const Orbit& orbit, double r_c_hint)
{
    const auto F = [&U, b, g2](double r) { return 1 - (b / r) * (b / r) - U.U(r) / g2; };
    // beyond r0 when b > b0 (the root inside the barrier is not the outermost); F has
    // one root above that bound, so any sign change brackets it
    const double floor = orbit.exists && b > orbit.b0 ? orbit.r0 : 0.0;
    if (r_c_hint > 0) {
        // a neighbouring trajectory's r_c: a narrow bracket around it mostly holds
        const double lo = std::max(floor, 0.97 * r_c_hint), hi = 1.03 * r_c_hint;
        if (lo < hi && F(hi) > 0 && F(lo) <= 0) {
            // Newton from the neighbour's root, kept inside the bracket
            const auto F_dF = [&U, b, g2](double r) {
                const double q = b / r;
                return std::make_pair(1 - q * q - U.U(r) / g2, 2 * q * q / r - U.dU(r) / g2);
            };
            std::uintmax_t iterations = 50;
            try {
                return boost::math::tools::newton_raphson_iterate(F_dF, r_c_hint, lo, hi, 50, iterations);
            } catch (const boost::math::evaluation_error&) {
                // Newton left the bracket (F' near 0): the bracketing solver
                return root_between(F, lo, hi);
            }
        }
    }
    double lo = floor, hi = std::max(b, 1.0);
    for (int i = 0; F(hi) <= 0; ++i) {
        if (i > 200) throw std::domain_error("no turning point: U does not fall to 0 at large r");
        hi *= 2;
    }
    if (lo > 0 && !(F(lo) <= 0)) {
        // b is above b0 by less than U's own rounding: r0 and b0 come from dU, whose
        // rounding (a dense table's differences, a callable's finite differences of
        // float32 values) can put F(r0) a little above 0. The barrier is F's minimum
        // near r0; where even that is above 0 the trajectory grazes it and turns there.
        std::uintmax_t iterations = 100;
        lo = boost::math::tools::brent_find_minima(F, 0.9 * floor, std::min(1.1 * floor, hi), 52, iterations).first;
        if (!(F(lo) <= 0)) return lo;
    }
    if (lo == 0) {
        lo = hi;
        for (int i = 0; F(lo) > 0; ++i) {
            if (i > 2000) throw std::domain_error("no turning point: U does not rise to +infinity as r -> 0");
            hi = lo;
            lo *= 0.5;
        }
    }
    return root_between(F, lo, hi);
}

double deflection_angle(const Potential& U, double b, double g2, const Orbit& orbit, double tolerance)
{
    return deflection(U, b, g2, orbit, tolerance, 0.0).chi;
}

Deflection deflection(const Potential& U, double b, double g2, const Orbit& orbit, double tolerance, double r_c_hint)
{
    const double r_c = closest_approach(U, b, g2, orbit, r_c_hint), y_c = 1 / r_c;
    // dV/dy and d^2V/dy^2 at y_c, V(y) = U(1/y)/g^2
    const double V1 = -U.dU(r_c) * r_c * r_c / g2;
    const double V2 = (U.d2U(r_c) * r_c * r_c * r_c * r_c + 2 * U.dU(r_c) * r_c * r_c * r_c) / g2;
    const double b2y2 = b * b * y_c * y_c;
    const double tiny = std::numeric_limits<double>::min();
    const auto G = [&](double w) {
        const double w2 = w * w;
        // at w = 0 the limit (V(y_c) - V(y))/w^2 -> V'(y_c) y_c
        // G > 0 except where rounding decides, at the orbiting distance itself
        if (w2 == 0) return std::max(tiny, 2 * b2y2 + V1 * y_c);
        return std::max(tiny, b2y2 * (2 - w2) + U.U_step(y_c, y_c * std::min(w2, 1.0)) / (g2 * w2));
    };
    // int of 1/sqrt(G) from w_from to w_to, where G may have a sharp minimum at
    // w_from of width a (G ~ G_min + c (w - w_from)^2, a = sqrt(G_min / c)): there
    // w = w_from + a sinh(v) makes the integrand smooth.
    const bool analytic = U.analytic();
    tolerance = std::max(tolerance, U.integration_tolerance());
    const unsigned depth = U.refinement_depth();
    const auto integral = [&G, tolerance, depth, analytic](double w_from, double w_to, double a) {
        const double length = std::fabs(w_to - w_from), dir = w_to > w_from ? 1 : -1;
        if (a < 0.1 * length) {
            const auto f = [&G, w_from, dir, a](double v) {
                // sinh and cosh from one exponential (v >= 0: no overflow, and w needs
                // only an absolute accuracy)
                const double e = std::exp(v), inverse = 1 / e;
                return a * 0.5 * (e + inverse) / std::sqrt(G(w_from + dir * a * 0.5 * (e - inverse)));
            };
            return integrate(f, 0.0, std::asinh(length / a), tolerance, depth, analytic);
        }
        const auto f = [&G](double w) { return 1 / std::sqrt(G(w)); };
        return integrate(f, std::min(w_from, w_to), std::max(w_from, w_to), tolerance, depth, analytic);
    };
    // (at least 1e-9: closer to orbiting than that, rounding decides G_min)
    const auto width = [](double G_min, double c) {
        return c > 0 ? std::max(1e-9, std::sqrt(std::max(G_min, 0.0) / c)) : 1.0;
    };
    // G ~ G0 + G2 w^2 near w = 0: G0 -> 0 as b approaches b0 from above
    const double G0 = 2 * b2y2 + V1 * y_c, G2 = -b2y2 - 0.5 * V2 * y_c * y_c;
    double I;
    if (r_c < orbit.r_barrier) {
        // the trajectory passes over the barrier near r_barrier, where G is smallest
        const auto curvature = [&G](double w, double G_w) {
            const double d = 1e-2 * std::min(w, 1 - w);
            return (G(w + d) + G(w - d) - 2 * G_w) / (2 * d * d);
        };
        const double w_guess = std::sqrt(1 - r_c / orbit.r_barrier), G_guess = G(w_guess);
        const double a_guess = width(G_guess, curvature(w_guess, G_guess));
        const double distance = std::min(w_guess, 1 - w_guess);
        double once = 0;
        const auto plain = [&G](double w) { return 1 / std::sqrt(G(w)); };
        if (analytic && a_guess > distance && single_pass(plain, 0.0, 1.0, tolerance, once)) {
            // far below b0 the minimum is shallow (G_guess >= G_min: its width is no
            // larger), and one pass over the whole range may do
            I = once;
        } else if (a_guess > 0.3 * distance) {
            // shallow still: split near it, without searching for it
            I = integral(w_guess, 0.0, a_guess) + integral(w_guess, 1.0, a_guess);
        } else {
            // the minimum of G, searched around the barrier's radius (to 2^-30: far
            // inside the width of the minimum, at least 1e-6 in the tables)
            std::uintmax_t iterations = 100;
            const double w0 = boost::math::tools::brent_find_minima(G, std::max(1e-3, w_guess - 0.3),
                                                                    std::min(1 - 1e-3, w_guess + 0.3), 30,
                                                                    iterations)
                                  .first;
            const double Gm = G(w0), a = width(Gm, curvature(w0, Gm));
            I = integral(w0, 0.0, a) + integral(w0, 1.0, a);
        }
    } else if (const double a0 = width(G0, G2); a0 < 0.1) {
        I = integral(0.0, 1.0, a0);
    } else {
        // pi - 4 b y_c I would leave only rounding once chi is small, so with
        // pi = 4 int_0^1 dw / sqrt(2 - w^2) and G = b^2 y_c^2 (a + p), a = 2 - w^2,
        // p = (V(y_c) - V(y)) / (w^2 b^2 y_c^2):
        //   chi = 4 int_0^1 (1/sqrt(a) - 1/sqrt(a + p)) dw,
        // the difference formed as p / (sqrt(a) sqrt(a + p) (sqrt(a) + sqrt(a + p)))
        // where |p| <= a (it does not cancel otherwise); the quadrature's tolerance is
        // then relative to chi itself
        const auto f = [&](double w) {
            const double w2 = w * w, a = 2 - w2;
            const double P = w2 == 0 ? V1 * y_c : U.U_step(y_c, y_c * std::min(w2, 1.0)) / (g2 * w2);
            const double root_a = std::sqrt(a), root_ap = std::sqrt(std::max(a * b2y2 + P, tiny) / b2y2);
            if (!(std::fabs(P) <= a * b2y2)) return 1 / root_a - 1 / root_ap;
            return P / b2y2 / (root_a * root_ap * (root_a + root_ap));
        };
        return {4 * integrate(f, 0.0, 1.0, tolerance, depth, analytic), r_c};
    }
    return {pi - 4 * b * y_c * I, r_c};
}

}  // namespace collision
