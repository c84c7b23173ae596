#pragma once

// Integer tables shared by the rigid-sphere viscosity sums: binomials, factorials,
// powers, the integer Sonine rows and the Hankel form over them.

#include <gmpxx.h>

#include <functional>
#include <vector>

namespace brackets::tables {

using Rows = std::vector<std::vector<mpz_class>>;
// Runs body(i) for every i in [0, count), each once, in any order or on any thread.
using ForEach = std::function<void(std::size_t count, const std::function<void(std::size_t)>& body)>;

// The mass fractions M1 = A/D, M2 = B/D of one view, D = A + B.
struct Masses {
    mpz_class A, B, D;
};

Rows square(int n);
mpz_class binomial(int n, int k);
mpz_class factorial(int n);
// x^0 .. x^n
std::vector<mpz_class> powers(const mpz_class& x, int n);

// sigma_pi = 2^p p! s_pi = (-1)^i 2^i C(p,i) prod_{j=i+1}^{p} (2j + odd), the integer rows of
// the Sonine polynomials of index m, odd = 2m+1 (5 for m = 5/2, 1 for m = 1/2), p = 0..N.
Rows sonine_integers(int odd, int N);

// B(p, q) = sum_{i <= p, j <= q} X[p][i] X[q][j] h[i + j + shift], symmetric, in O(N^3),
// one item of for_each per row p.
Rows hankel_form(const Rows& X, const std::vector<mpz_class>& h, int shift, const ForEach& for_each);

}  // namespace brackets::tables
