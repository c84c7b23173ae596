#pragma once

#include "potentials/cross_section_table.hpp"
#include "potentials/omega.hpp"

namespace collision {

// Omega^(l,s)*(T*) = 1/(s+1)! int_0^inf e^-x x^(s+1) Q^(l)*(sqrt(x T*)) dx by
// 8-point Gauss-Legendre on panels geometric in x: one panel [0, 1e-4], then
// ceil(log10(60 / 1e-4) * panels_per_decade) panels up to x = 60 (beyond it
// e^-x x^(s+1) / (s+1)! < 5e-21 for s <= 3). Narrow panels at low energies, where
// Q changes fastest, and panels graded towards the critical energy from both sides,
// where Q is not smooth. A rule of its own, independent of any energy-node rule, for
// checking one. relative_error: |coarse / fine - 1|, coarse with half the panels
// per decade. Needs 1 <= l <= Q.l_max(), 1 <= s <= 3, T* > 0, panels_per_decade >= 2.
Estimate panel_collision_integral(const CrossSectionSource& Q, int l, int s, double T_star, int panels_per_decade);

}  // namespace collision
