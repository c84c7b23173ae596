#pragma once

#include <vector>

namespace exact {

// A rule int_0^inf e^(-u^2) f(u) du ~ sum_i W_i f(u_i) with double nodes and weights
// (W_i includes e^(-u_i^2) and the panel's Jacobian).
struct EnergyRule {
    std::vector<double> u, W;
};

// Shape of a composite rule: Gauss-Legendre points per panel and the nodes of the
// Gauss-Laguerre tail.
struct CompositeShape {
    int points = 12;
    int tail = 6;
};

// The composite rule for f(u) = u^k Q(u sqrt(T*)), 0 <= k <= max_power, when Q is
// smooth in ln g except at g_crit (orbiting sets in), i.e. at u_c = g_crit/sqrt(T*),
// and Q ~ g^(-2/3) at low energy (an r^-6 tail):
// - below u_c, panels in t = ln u (u^k Q is analytic in t and decays as t -> -inf),
//   widening away from u_c, down to where the lowest moment has lost 1e-20 of itself,
//   and one panel in u from 0;
// - within 0.5 of ln u_c on both sides, panels shrinking geometrically (factor 0.3,
//   eight levels) towards it: the grading of the cross-section tables, so that each of
//   their pieces is integrated as one smooth function;
// - above, panels in x = u^2 (where e^-x varies at rate 1) of 8 points more, growing
//   away from u_c, up to x_s, where the highest moment has fallen below e^-46 of its
//   peak, and beyond x_s a Gauss-Laguerre rule for e^-(x - x_s).
// Panels are split further where e^(-u^2) u^k varies faster than a panel can follow,
// and at every u of u_breaks (where the pieces of an interpolated Q join: its
// derivatives jump there by its interpolation error, which a Gauss panel across the
// join would turn into a rule error of about that size); a piece of a fraction f of
// its panel gets about sqrt(f) of the panel's points, at least 8.
EnergyRule composite_energy_rule(double u_c, int max_power, const CompositeShape& shape = {},
                                 const std::vector<double>& u_breaks = {});

// The n-point Gauss-Legendre rule on [-1, 1] (nodes ascending).
void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w);
// The n-point Gauss-Laguerre rule for e^-y on [0, inf) (nodes ascending).
void gauss_laguerre(int n, std::vector<double>& y, std::vector<double>& w);

}  // namespace exact
