#pragma once

#include <mpfr.h>

#include "rigid_sphere/mass_fractions.hpp"
#include "runtime/request_bounds.hpp"

namespace exact {

// Estimates of the rigid-sphere sums, from their measured growth: the bits of
// S'(N, N) grow by w per order, w = bits((A - B) D) + 8 for m1 : m2 = A : B,
// D = A + B (110 for the test mixture, 4100 for masses 1e-300 and 1e300); time
// (N/100)^3.7 (0.17 + 6.4e-4 w^1.45) s, memory (N/100)^3 (20 + 0.34 w) MB.

// The bracket sums of order N, with their temporaries.
Cost sums_cost(int N, const MassFractions& mass);
// Bits gained per order by the largest bracket sums of the mass ratio.
double bits_per_order(const MassFractions& mass);
// One matrix of order N at `precision` bits, from sums of order N.
Cost matrix_cost(int N, const MassFractions& mass, mpfr_prec_t precision);

}  // namespace exact
