// Rigid-sphere collision integrals Omega^(l)(r).

#include <cmath>
#include <cstdint>

#include "../arithmetic/fac.hpp"
#include "constants.hpp"
#include "factorial.hpp"
#include "fluxmere.hpp"

namespace {

// (r+1)! for the collision integrals. Up to 12! it is the integer factorial (which
// fits in 32 bits); beyond, the true value rounded once to a double.
double collision_factorial(std::int64_t r_plus_1)
{
    constexpr std::int64_t largest_int32_factorial = 12;
    if (r_plus_1 <= largest_int32_factorial) {
        const auto f = static_cast<std::int32_t>(Fac(static_cast<std::int32_t>(r_plus_1)).eval());
        return static_cast<double>(f);
    }
    return factorial_as_double(r_plus_1);
}

}  // namespace

// W(l, r) = (r+1)!/2 for odd l, (r+1)! (2 - 2/(l+1))/4 for even l.
double Fluxmere::omega_reduced(std::int32_t l, std::int32_t r) const
{
    const double f = collision_factorial(std::int64_t{r} + 1);
    if (l % 2 != 0) return 0.5 * f;
    const double w = 0.25 * (2.0 - 2.0 / static_cast<double>(l + 1));
    return f * w;
}

// One half of the squared diameter times sqrt(2 pi kB T / mu) times W(l, r), mu the
// reduced mass of the pair (m_i/2 for a like pair).
double Fluxmere::omega_pair(std::int32_t ij, std::int32_t l, std::int32_t r) const
{
    double g;
    if (ij == 1 || ij == 2) {
        const std::size_t i = static_cast<std::size_t>(ij - 1);
        g = std::sqrt((T * constants::pi_kB) / masses[i]) * (sigma[i] * sigma[i]);
    } else {
        // reduced mass m1 m2/(m1+m2), formed as (m0 M1) M2 from the current fields
        g = ((sigma12 * sigma12) * 0.5) * std::sqrt((T * constants::two_pi_kB) / ((m0 * M1) * M2));
    }
    return omega_reduced(l, r) * g;
}
