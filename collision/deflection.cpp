#include "deflection.hpp"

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

// Adaptive Gauss-Kronrod (15/31 points): the integrands below are smooth after
// their changes of variable, so one panel mostly suffices.
template <typename F>
double integrate(F f, double a, double b, double tolerance, unsigned depth)
{
    return boost::math::quadrature::gauss_kronrod<double, 31>::integrate(f, a, b, depth, tolerance);
}

}  // namespace

OrbitingRange orbiting_range(const Potential& U)
{
    const auto h = [&U](double r) { return U.U(r) + 0.5 * r * U.dU(r); };
    // the largest h on a log grid from deep in the core to far out, refined by Brent
    double best_r = 0, best_h = 0;
    const int n = 400;
    const double lo = std::log(0.2), hi = std::log(50.0);
    for (int i = 0; i <= n; ++i) {
        const double r = std::exp(lo + (hi - lo) * i / n), v = h(r);
        if (v > best_h) best_h = v, best_r = r;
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

double closest_approach(const Potential& U, double b, double g2, const Orbit& orbit)
{
    const auto F = [&U, b, g2](double r) { return 1 - (b / r) * (b / r) - U.U(r) / g2; };
    double lo = 0, hi = std::max(b, 1.0);
    if (orbit.exists && b > orbit.b0) lo = orbit.r0;
    for (int i = 0; F(hi) <= 0; ++i) {
        if (i > 200) throw std::domain_error("no turning point: U does not fall to 0 at large r");
        hi *= 2;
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
    const double r_c = closest_approach(U, b, g2, orbit), y_c = 1 / r_c;
    // dV/dy and d^2V/dy^2 at y_c, V(y) = U(1/y)/g^2
    const double V1 = -U.dU(r_c) * r_c * r_c / g2;
    const double V2 = (U.d2U(r_c) * r_c * r_c * r_c * r_c + 2 * U.dU(r_c) * r_c * r_c * r_c) / g2;
    const double b2y2 = b * b * y_c * y_c;
    const auto G = [&](double w) {
        const double w2 = w * w;
        // at w = 0 the limit (V(y_c) - V(y))/w^2 -> V'(y_c) y_c
        // G > 0 except where rounding decides, at the orbiting distance itself
        const double tiny = std::numeric_limits<double>::min();
        if (w2 == 0) return std::max(tiny, 2 * b2y2 + V1 * y_c);
        return std::max(tiny, b2y2 * (2 - w2) + U.U_step(y_c, y_c * std::min(w2, 1.0)) / (g2 * w2));
    };
    // int of 1/sqrt(G) from w_from to w_to, where G may have a sharp minimum at
    // w_from of width a (G ~ G_min + c (w - w_from)^2, a = sqrt(G_min / c)): there
    // w = w_from + a sinh(v) makes the integrand smooth.
    tolerance = std::max(tolerance, U.integration_tolerance());
    const unsigned depth = U.refinement_depth();
    const auto integral = [&G, tolerance, depth](double w_from, double w_to, double a) {
        const double length = std::fabs(w_to - w_from), dir = w_to > w_from ? 1 : -1;
        if (a < 0.1 * length) {
            const auto f = [&G, w_from, dir, a](double v) {
                return a * std::cosh(v) / std::sqrt(G(w_from + dir * a * std::sinh(v)));
            };
            return integrate(f, 0.0, std::asinh(length / a), tolerance, depth);
        }
        const auto f = [&G](double w) { return 1 / std::sqrt(G(w)); };
        return integrate(f, std::min(w_from, w_to), std::max(w_from, w_to), tolerance, depth);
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
        // the minimum of G, searched around the barrier's radius
        const double w_guess = std::sqrt(1 - r_c / orbit.r_barrier);
        std::uintmax_t iterations = 100;
        const double w0 = boost::math::tools::brent_find_minima(G, std::max(1e-3, w_guess - 0.3),
                                                                std::min(1 - 1e-3, w_guess + 0.3), 40, iterations)
                              .first;
        const double d = 1e-2 * std::min(w0, 1 - w0);
        const double Gm = G(w0), c = (G(w0 + d) + G(w0 - d) - 2 * Gm) / (2 * d * d);
        const double a = width(Gm, c);
        I = integral(w0, 0.0, a) + integral(w0, 1.0, a);
    } else {
        I = integral(0.0, 1.0, width(G0, G2));
    }
    return pi - 4 * b * y_c * I;
}

}  // namespace collision
