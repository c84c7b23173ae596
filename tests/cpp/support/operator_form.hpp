/*
 * Computes three coefficients as finite sums over k, starting at l - 1 and stopping before a
 * factorial argument would turn negative. Each term divides a numerator Product by a denominator
 * Product and becomes a double only when added to S. A and A_trippleprime share one denominator,
 * while A_prime builds its own because j and w enter its factorials. Factor order and summation
 * order both matter to the comparison, so neither may be rearranged.
 */
#pragma once

// The three coefficients written as chains of the arithmetic's operators, term by
// term as their sums define them. The model builds its terms directly into one
// record; these slow forms are the oracle that its factor lists, and so its
// results, are the same to the bit.

#include <algorithm>
#include <cmath>

#include "arithmetic/frac.hpp"
#include "arithmetic/product.hpp"
#include "arithmetic/product_operators.hpp"

namespace operator_form {

inline Product P(Fac f) { return Product(f); }

inline Product A_denominator(int p, int q, int r, int l, int k)
{
    const int i = k - l + 1;
    return (Fac(p - k) * Fac(q - k)) * P(Fac(l)) * P(Fac(i)) * P(Fac(r - k)) * P(Fac(p + q + 1 - r - k)) *
           P(Fac(2 * r + 2)) * P(Fac(p + q + 2 - k)) * ipow(4, p + q + 1);
}

inline double A(int p, int q, int r, int l)
{
    // Largest k that keeps p - k, q - k, r - k and p + q + 1 - r - k non-negative: p = 2, q = 3, r
    // = 4 gives 2, so l = 4, which would start at k = 3, returns 0.
    const int K = std::min(std::min(p, q), std::min(r, p + q + 1 - r));
    if (l - 1 > K) return 0.0;
    double S = 0.0;
    for (int k = l - 1; k <= K; ++k) {
        const int i = k - l + 1;
        const Product num = ipow(8, k) * P(Fac(p + q - 2 * k)) * ipow(-1, r + l + k) * P(Fac(r + 1)) *
                            P(Fac(2 * (p + q + 2 - k))) * ipow(4, r);
        // The integer bracket carries its own sign: for p = q = r = l = 1 it is -1 at k = 0 and 1
        // at k = 1.
        const Frac term = (num / A_denominator(p, q, r, l, k)) * (i * (p + q + 1 - r - k) - l * (r - k));
        S += term;
    }
    return S;
}

inline double A_prime(int p, int q, int r, int l, double M1, double M2)
{
    const int K = std::min(std::min(p, q), std::min(r, p + q + 1 - r));
    if (l - 1 > K) return 0.0;
    const double E = (M1 * M1 + M2 * M2) / ((2 * M1) * M2);
    const double F = (M1 - M2) / M2;
    // r is left out because j never enters (r - k)!; J is therefore at least K, and j = 0 always
    // runs.
    const int J = std::min(std::min(p, q), p + q + 1 - r);
    double S = 0.0;
    for (int k = l - 1; k <= K; ++k) {
        for (int w = l - 1; w <= std::min(k, l); ++w) {
            const double Pw = std::pow(E, k - w);
            for (int j = 0; j <= J - k; ++j) {
                const int n = p + q + 1 - r - k - j;
                const double a = w == l ? 1.0 : 0.0;
                const double b = w == l - 1 ? 1.0 : 0.0;
                // Exactly one of a and b is 1, so t is n M1 for w = l and -(r - k) M2 for w = l -
                // 1.
                const double t = (n * M1) * a - (M2 * (r - k)) * b;
                const Product first = ipow(8, k) * P(Fac(p + q - 2 * k - j)) * ipow(-1, k + r) * P(Fac(r + 1)) *
                                      P(Fac(2 * (p + q + 2 - k - j))) * ipow(2, 2 * r) * Product(Pw) *
                                      Product(std::pow(F, j));
                // At j = 0 the power is 2^-1, which the trailing 2 cancels; the two stay separate
                // factors.
                const Product second = ipow(2, 2 * j - 1) * Product(std::pow(M1, k)) *
                                       Product(std::pow(M2, p + q - k - j)) * Product(2);
                const Product num = first * second * Product(t);
                const Product den = (Fac(p - k - j) * Fac(q - k - j)) * P(Fac(r - k)) * P(Fac(n)) *
                                    P(Fac(2 * r + 2)) * P(Fac(p + q + 2 - k - j)) * ipow(4, p + q + 1) *
                                    P(Fac(w)) * P(Fac(k - w)) * P(Fac(j));
                S += num / den;
            }
        }
    }
    return S;
}

inline double A_trippleprime(int p, int q, int r, int l)
{
    if (p == 0 || q == 0 || l % 2 != 0) return 0.0;
    const int K = std::min(std::min(p, q), std::min(r, p + q + 1 - r));
    double S = 0.0;
    for (int k = l - 1; k <= K; ++k) {
        const int i = k - l + 1;
        const int m = i * (p + q + 1 - r - k) - l * (r - k);
        // The sign exponent can omit l, which is even here.
        const Product num = ipow(8, k) * P(Fac(p + q - 2 * k)) * Product(2) * ipow(-1, r + k) * P(Fac(r + 1)) *
                            P(Fac(2 * (p + q + 2 - k))) * ipow(2, 2 * r) * Product(m);
        S += num / A_denominator(p, q, r, l, k);
    }
    return std::pow(0.5, p + q + 1) * S;
}

}  // namespace operator_form
