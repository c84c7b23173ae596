#pragma once

#include <functional>
#include <vector>

#include "numeric/composite_energy_rule.hpp"
#include "potentials/energy_nodes.hpp"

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

// The same from the pair's rule at order N (pair_energy_rule) and its cross-sections
// at the rule's nodes, Q_nodes[i l_max + l - 1] = Q^(l)*(u_i sqrt(T*)) for l <= l_max
// (every l of ls at most l_max): for a caller that has them already.
double largest_moment_error(const EnergyRule& rule, double T_star, const std::vector<double>& Q_nodes, int l_max,
                            const std::function<double(int l, double g)>& relative_error, const std::vector<int>& ls,
                            int N);

}  // namespace exact
