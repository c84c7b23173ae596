#pragma once

#include "potentials/cross_section_table.hpp"

namespace collision {

// A value with its estimated relative error.
struct Estimate {
    double value;
    double relative_error;
};

// The reduced collision integral
//   Omega^(l,s)*(T*) = 2 / ((s+1)! T*^(s+2)) int_0^inf exp(-g^2/T*) g^(2s+3) Q^(l)*(g) dg
//                    = 1/(s+1)! int_0^inf e^-x x^(s+1) Q^(l)*(sqrt(x T*)) dx,
// 1 for rigid spheres. The x integral is split at g_crit^2/T*; the error estimate
// is the same integral over the cross-sections' error estimate plus the
// quadrature's own estimate. Needs 1 <= l <= Q.l_max(), s >= 1, T* > 0.
Estimate reduced_collision_integral(const CrossSectionSource& Q, int l, int s, double T_star);

}  // namespace collision
