#pragma once

// The scattered parts V(p, q) = (sqrt(pi)/2) < w Gbar_p : Fbar_q > of the rigid-sphere
// viscosity brackets: the direction averages over g of the two functions, for an
// isotropic scattering, as integers over known denominators.

#include "brackets/integer_tables.hpp"

namespace brackets::tables {

// a_pn (p = 0..N, n = 0..p): Gbar_p = sum_n c_pn S_{5/2}^(n)(G0^2) S_{1/2}^(p-n)(g^2) G0°G0 for
// C = sqrt(A/D) G0 -+ sqrt(B/D) g, with c_pn = a_pn / (Lambda D^(p+1) C(p,n)),
// Lambda = lcm(1, ..., N+3).
Rows projection(const Masses& m, int N, const mpz_class& Lambda, const ForEach& for_each);

// sum_n a_pn a'_qn omega_n R_hat(p-n, q-n), V = this over 6 Lambda^2 D^(p+q+2) 2^(p+q) p! q!
// (omega_n = n! (2n+5)!! 2^n, R_hat the Hankel form of the S_{1/2} rows with (i+j+1)!).
// Passing the same table as a and a' sums only half of the symmetric result.
Rows scattered(const Rows& a, const Rows& a_prime, const std::vector<mpz_class>& omega, const Rows& R, int N,
               const ForEach& for_each);

}  // namespace brackets::tables
