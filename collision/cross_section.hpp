#pragma once

#include <functional>
#include <vector>

#include "deflection.hpp"
#include "potential.hpp"

namespace collision {

// Asked to stop (the caller's interrupt check said so).
struct Stopped {};

// An interrupt check, consulted between units of work (true = stop).
using StopCheck = std::function<bool()>;

// The transport cross-sections Q^(l)*(g), l = 1..l_max, at one reduced energy g^2,
// at two resolutions of the impact-parameter quadrature:
//   Q^(l)* = 2 / (1 - (1 + (-1)^l) / (2(1 + l))) int_0^inf (1 - cos^l chi) b db,
// normalised so that rigid spheres give 1. fine[l-1] is the result, coarse[l-1] the
// same with half the points. When the energy allows orbiting the integral is split
// at b0 and each side mapped logarithmically onto the distance from b0, so that the
// oscillations of cos^l chi there become regular.
struct CrossSections {
    std::vector<double> fine, coarse;
};
// Without coarse (with_coarse false), coarse is empty.
CrossSections cross_sections(const Potential& U, const OrbitingRange& range, double g2, int l_max,
                             const StopCheck& stop = {}, bool with_coarse = true);

// The normalisation 2 / (1 - (1 + (-1)^l) / (2(1 + l))).
double cross_section_norm(int l);

}  // namespace collision
