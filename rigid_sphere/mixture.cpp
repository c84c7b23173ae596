/*
 * Turns the three input arrays into a Mixture, or throws std::invalid_argument naming the first
 * input found wrong. Shapes are tested before any entry is read, then the values.
 */
#include "rigid_sphere/mixture.hpp"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace exact {

namespace {

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

std::string text(double x)
{
    // 17 significant digits tell any two doubles apart; std::to_string, with six decimals, would
    // show a mass of 6.6e-27 as 0.000000.
    std::ostringstream s;
    s.precision(17);
    s << x;
    return s.str();
}

void require_positive(double x, const std::string& name)
{
    if (!(std::isfinite(x) && x > 0)) refuse(name + " must be finite and positive; got " + text(x));
}

}  // namespace

Mixture mixture_from(const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
                     const std::vector<double>& mole_fractions)
{
    if (masses.size() != 2) refuse("masses needs 2 entries, one per species; got " + std::to_string(masses.size()));
    // The outer size is tested first, so the rows are indexed only when both exist.
    if (sigma_matrix.size() != 2 || sigma_matrix[0].size() != 2 || sigma_matrix[1].size() != 2) {
        refuse("sigma_matrix must be 2x2 (rows [sigma1, sigma12], [sigma21, sigma2])");
    }
    if (mole_fractions.size() != 2) {
        refuse("mole_fractions needs 2 entries, one per species; got " + std::to_string(mole_fractions.size()));
    }
    const Mixture m{masses[0],         masses[1],         sigma_matrix[0][0], sigma_matrix[1][1],
                    sigma_matrix[0][1], mole_fractions[0], mole_fractions[1]};
    require_positive(m.m1, "masses[0]");
    require_positive(m.m2, "masses[1]");
    require_positive(m.sigma1, "sigma_matrix[0][0]");
    require_positive(m.sigma2, "sigma_matrix[1][1]");
    require_positive(m.sigma12, "sigma_matrix[0][1]");
    for (int i = 0; i < 2; ++i) {
        const double x = mole_fractions[static_cast<std::size_t>(i)];
        // Zero passes here, unlike for masses and diameters, so a species may be absent. The
        // isfinite test is what stops infinity, which passes x >= 0.
        if (!(std::isfinite(x) && x >= 0)) {
            refuse("mole_fractions[" + std::to_string(i) + "] must be finite and >= 0; got " + text(x));
        }
    }
    return m;
}

}  // namespace exact
