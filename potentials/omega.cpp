#include "potentials/omega.hpp"

#include <boost/math/quadrature/exp_sinh.hpp>
#include <boost/math/quadrature/tanh_sinh.hpp>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace collision {

namespace {

// int_0^inf e^-x x^(s+1) q(sqrt(x T*)) dx / (s+1)!, split at x_split (0: not split);
// error_estimate receives the quadrature's estimate (absolute).
template <typename F>
double energy_integral(F q, int s, double T_star, double x_split, double tolerance, double& error_estimate)
{
    const double log_fac = std::lgamma(s + 2.0);
    const auto f = [&](double x) {
        if (x <= 0) return 0.0;
        const double weight = std::exp(-x + (s + 1) * std::log(x) - log_fac);
        // where the weight underflows, a power-law end of q may overflow: 0, not 0 * inf
        if (weight == 0) return 0.0;
        return weight * q(std::sqrt(x * T_star));
    };
    thread_local boost::math::quadrature::exp_sinh<double> tail;
    thread_local boost::math::quadrature::tanh_sinh<double> finite;
    double total = 0, error = 0, L1 = 0, e = 0;
    try {
        if (x_split > 0) {
            total += finite.integrate([&f](double x, double) { return f(x); }, 0.0, x_split, tolerance, &e, &L1);
            error += e;
        }
        total += tail.integrate(f, x_split, std::numeric_limits<double>::infinity(), tolerance, &e, &L1);
        error += e;
    } catch (const boost::math::evaluation_error&) {
        // a cross-section (or its error) that is not a finite number at some energy
        std::ostringstream message;
        message << "the energy integral of the cross-sections at T* = " << T_star
                << " met a value that is not a finite number";
        throw std::domain_error(message.str());
    }
    error_estimate = error;
    return total;
}

}  // namespace

Estimate reduced_collision_integral(const CrossSectionSource& Q, int l, int s, double T_star)
{
    if (l < 1 || l > Q.l_max()) throw std::invalid_argument("l out of the cross-sections' range");
    if (s < 1 || s > 170) throw std::invalid_argument("s must be between 1 and 170");
    if (!(T_star > 0) || !std::isfinite(T_star)) throw std::invalid_argument("T* must be a finite number > 0");
    const double g_crit = Q.g_crit();
    const double x_split = g_crit > 0 ? g_crit * g_crit / T_star : 0.0;
    double e_value = 0, e_bound = 0;
    const double value = energy_integral([&](double g) { return Q.Q(l, g); }, s, T_star, x_split, 1e-15, e_value);
    // an error estimate needs a few digits only
    const double bound = energy_integral([&](double g) { return Q.Q_error(l, g); }, s, T_star, x_split, 1e-4, e_bound);
    return {value, (bound + e_value) / std::fabs(value)};
}

}  // namespace collision
