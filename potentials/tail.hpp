#pragma once

#include <vector>

#include "potentials/potential.hpp"

namespace collision {

// |U| / g^2 along the trajectory beyond which the part of the b integral is taken
// in closed form: there chi differs from its first order in U by about n^2 / 4 of
// that (measured: 0.79, 1.47, 2.19 for r^-2.05, r^-3, r^-4), so the remainder is as
// good as the quadrature.
constexpr double weak_tail = 1e-12;

// sqrt(pi) Gamma((n + 1) / 2) / Gamma(n / 2): U = a r^-n deflects by
// chi = K(n) a / (g^2 b^n) to first order in U (a straight-line path).
double first_order_deflection(double n);

// The smallest b >= max(tail.from, b_min) where tail.bound(b) <= weak_tail g^2 (to
// a few digits: any such b would do).
double tail_start(const PowerTail& tail, double g2, double b_min);

// int_{b_max}^inf (1 - cos^l chi) b db, l = 1..l_max, for b_max >= tail_start: with
// 1 - cos^l chi = l chi^2 / 2 to leading order and chi to first order,
//   l / (2 g^4) sum_jk a_j a_k K_j K_k b_max^(2 - n_j - n_k) / (n_j + n_k - 2),
// and a bound on its error (the second order of chi, the next term in chi of
// 1 - cos^l chi), with every a_k taken as |a_k| so that no cancellation of the
// terms hides it.
struct Remainder {
    std::vector<double> value, error;
};
Remainder tail_remainder(const PowerTail& tail, double g2, double b_max, int l_max);

}  // namespace collision
