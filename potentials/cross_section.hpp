#pragma once

#include <vector>

#include "potentials/deflection.hpp"
#include "potentials/potential.hpp"
#include "runtime/control.hpp"

namespace collision {

// How finely the impact-parameter integral is resolved: 10-point Gauss panels of
// width h in s (the logarithmic distance from b0, or ln b), each deflection angle to
// chi_tolerance (relaxed where b db is small), and the strips |b - b_split| / b_split
// < e^-gap left out of the sampling (their integrand is replaced by its phase average
// when orbiting, by its value at b_split otherwise).
struct Resolution {
    double h;
    double chi_tolerance;
    double orbit_gap, split_gap;
};

// The resolution of the tables: h = min(0.5, 1.5 / sqrt(l_max)), chi to 1e-11,
// gaps e^-25 (orbiting) and e^-15.
Resolution table_resolution(int l_max);

// The transport cross-sections Q^(l)*(g), l = 1..l_max, at one reduced energy g^2:
//   Q^(l)* = 2 / (1 - (1 + (-1)^l) / (2(1 + l))) int_0^inf (1 - cos^l chi) b db,
// normalised so that rigid spheres give 1. When the energy allows orbiting the
// integral is split at b0 and each side mapped logarithmically onto the distance from
// b0, so that the oscillations of cos^l chi there become regular. For a potential
// with a known power tail the part beyond the b where that tail is weak is taken in
// closed form (tail.hpp); without one, a b integral that has not fallen quiet by
// b = e^40 (a tail of r^-2 or slower) is refused with std::domain_error.
std::vector<double> cross_sections(const Potential& U, const OrbitingRange& range, double g2, int l_max,
                                   const Resolution& resolution, const exact::Control& control = {});

// The relative error below which the b quadrature's estimate is not taken (the
// deflection angles' own accuracy and the strip at b0 allow no less).
constexpr double quadrature_floor = 5e-13;

// Q[l-1] at the table resolution; with_error, error[l-1] estimates its absolute error
// from two coarser resolutions (2h and 4h): e2 = |Q_2h - Q_h|, e4 = |Q_4h - Q_2h|,
// error = e2 min(1, e2 / e4) + max(quadrature_floor, U.accuracy_floor()) |Q| (the last halving of h cuts the
// error at least as much as the one before, as the rule converges ever faster), plus,
// a bound on the error of the strip at b_split (replaced by its phase average when
// orbiting, by its value at b_split otherwise), plus that of the closed-form remainder.
struct CrossSections {
    std::vector<double> Q, error;
};
CrossSections cross_sections(const Potential& U, const OrbitingRange& range, double g2, int l_max,
                             const exact::Control& control = {}, bool with_error = true);

// The normalisation 2 / (1 - (1 + (-1)^l) / (2(1 + l))).
double cross_section_norm(int l);

}  // namespace collision
