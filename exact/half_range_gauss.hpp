#pragma once

#include <mpfr.h>

#include <functional>
#include <vector>

#include "real.hpp"

namespace exact {

// The n-point Gauss rule for the weight e^(-u^2) on [0, inf):
//   int_0^inf e^(-u^2) f(u) du ~ sum_i W_i f(u_i),  exact for polynomials of degree < 2n,
// at the given precision. The recurrence coefficients come from the moments
// Gamma((k+1)/2)/2 by Chebyshev's algorithm at a raised precision (the map from
// moments is ill-conditioned), the nodes by Newton's method on the orthonormal
// polynomial from bisection starting values, the weights by Christoffel's formula.
// keep_going, when given, is called after each moment and each node (it may throw to
// stop: at high precision these take seconds each).
struct HalfRangeGauss {
    HalfRangeGauss(int n, mpfr_prec_t precision, const std::function<void()>& keep_going = {});
    std::vector<Real> u, W;
};

}  // namespace exact
