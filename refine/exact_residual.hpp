#pragma once

// r = b - A x with every double at its exact value and each entry rounded once to the
// nearest double (ties to even). A double is an integer times a power of two, so with
// one exponent for A, one for x and one for b a row is an integer sum (GMP), exact,
// and only its final rounding loses anything.

#include <gmpxx.h>

#include <cstddef>
#include <optional>
#include <vector>

namespace refine {

// Doubles v_k as integers V_k over one exponent e: v_k = V_k 2^e exactly.
struct ScaledVector {
    std::vector<mpz_class> ints;
    long exponent = 0;
};

// v[0..n) (finite) over the smallest exponent of its non-zero entries (subnormals
// included).
ScaledVector scaled(const double* v, std::size_t n);

// m 2^e rounded once to the nearest double, ties to even, on the subnormal grid below
// 2^-1022; nullopt where it rounds beyond the largest double.
std::optional<double> round_to_double(const mpz_class& m, long e);

// b - A x for the n x n row-major matrix whose entries are A.ints (A.exponent), each
// entry rounded once (A and b finite); nullopt if an entry lies beyond the double
// range or x is not finite.
std::optional<std::vector<double>> exact_residual(const ScaledVector& A, const ScaledVector& b,
                                                  const std::vector<double>& x);

}  // namespace refine
