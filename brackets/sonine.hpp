#pragma once

#include <gmpxx.h>

#include <vector>

namespace brackets {

// The coefficients s_k of the Sonine polynomial S_m^(n)(x) = sum_{k=0}^{n} s_k x^k,
//   s_k = (-1)^k Gamma(m+n+1) / (Gamma(m+k+1) (n-k)! k!)
//       = (-1)^k (m+k+1)(m+k+2)...(m+n) / ((n-k)! k!),
// for a half-integer or integer index m (3/2 for the diffusion basis, 5/2 for the
// viscosity basis).
std::vector<mpq_class> sonine_coefficients(const mpq_class& m, int n);

}  // namespace brackets
