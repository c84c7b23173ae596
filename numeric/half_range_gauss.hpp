#pragma once

#include <mpfr.h>

#include <functional>
#include <vector>

#include "numeric/real.hpp"

namespace exact {

// The n-point Gauss rule for the weight e^(-u^2) on [0, inf):
//   int_0^inf e^(-u^2) f(u) du ~ sum_i W_i f(u_i),  exact for polynomials of degree < 2n,
// at the given precision. The recurrence coefficients come from the moments
// Gamma((k+1)/2)/2 by Chebyshev's algorithm at a raised precision (the map from
// moments is ill-conditioned), the nodes by Newton's method on the orthonormal
// polynomial from bisection starting values, the weights by Christoffel's formula.
// Gamma((k+1)/2) correctly rounded to out's precision, the number mpfr_gamma gives, from
// Gamma(m) = (m-1)! and Gamma(m + 1/2) = sqrt(pi) (2m)! / (4^m m!): mpfr_gamma's first
// call at a new precision builds its own constants (28 s at 33,000 bits), pi costs
// milliseconds. The product, within 4 ulp at 64 more bits, is rounded once where that
// decides the rounding; elsewhere mpfr_gamma decides it.
void gamma_of_half(mpfr_t out, unsigned long k);

// keep_going, when given, is called after each moment and each node (it may throw to
// stop: at high precision these take seconds each).
struct HalfRangeGauss {
    HalfRangeGauss(int n, mpfr_prec_t precision, const std::function<void()>& keep_going = {});
    std::vector<Real> u, W;
};

}  // namespace exact
