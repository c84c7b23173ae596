#pragma once

// The unscattered parts U(p, q) = (sqrt(pi)/2) < w G_p(C1) : F_q(C) > of the rigid-sphere
// viscosity brackets (w = |g|), as integers over known denominators.

#include "brackets/integer_tables.hpp"

namespace brackets::tables {

// Both functions of species 1 (the view m): the Hankel form
// sum_ij sigma'_pi sigma'_qj mu_hat_(i+j+2), sigma'_pi = sigma_pi (2D)^(p-i), of the
// non-central moments mu_hat_n = (2D)^n (sqrt(pi)/2) <w C1^2n>; U_self is
// (2/3) of it over (2D)^(p+q+2) 2^(p+q) p! q!. s52: sonine_integers(5, N).
Rows unscattered_self(const Rows& s52, const Masses& m, int N, const ForEach& for_each);

// Order p of species 1 and q of species 2: H(p, q) with U_cross = A B H / (D^2 G),
// G = 6 D^4 (2D)^(2N) (2N)!, from the generating function
// sum_pq z1^p z2^q U = rho^2 Lambda^(-3/2) [5/2 P^2 + 20/3 R P + 4 R^2] / P^2.
Rows unscattered_cross(const Masses& m, int N);

}  // namespace brackets::tables
