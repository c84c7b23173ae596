#pragma once

#include <functional>
#include <vector>

#include "composite_energy_rule.hpp"
#include "energy_nodes.hpp"

namespace exact {

// The relative error of the moments M_l(r) = int e^(-u^2) 2 u^(2r+3) Q^(l)*(u sqrt(T*)) du,
// r = 0..2N+1, that a pointwise relative error estimate e = dQ/Q of the cross-sections
// implies:
//   max over l of ls and r of  int e^(-u^2) u^(2r+3) Q |e| / int e^(-u^2) u^(2r+3) Q,
// by the composite energy rule of a pair with orbiting (g_crit > 0; NaN otherwise) at
// order N, in double. Where dQ is large only over a narrow range of energies (next to
// the orbiting energy), the moments see it in proportion to that range, which a
// pointwise maximum does not. A NaN estimate gives inf.
double largest_moment_error(const PairCrossSections& pair, const std::function<double(int l, double g)>& relative_error,
                            const std::vector<int>& ls, int N, const CompositeShape& shape = {});

}  // namespace exact
