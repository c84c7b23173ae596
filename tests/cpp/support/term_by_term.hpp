#pragma once

// The model's coefficients as they were first written: every term built into one
// Frac record and evaluated (Frac::eval) and added the moment it is complete, one
// term after another; with them the bracket sums and the matrix element, so that a
// whole matrix can be formed this way too. The model now evaluates its terms in
// groups (eval_in_lockstep); this is the oracle that it still gives every bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "arithmetic/frac.hpp"
#include "model/fluxmere.hpp"
#include "model/mass_fraction_powers.hpp"

namespace term_by_term {

using i64 = std::int64_t;

inline i64 min4(i64 a, i64 b, i64 c, i64 d) { return std::min(std::min(a, b), std::min(c, d)); }

// An integer that has to become a single 32-bit factor.
inline std::int32_t as_factor(i64 v)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        throw std::overflow_error("coefficient term factor outside the 32-bit range");
    }
    return static_cast<std::int32_t>(v);
}

// (p-k)! (q-k)! l! i! (r-k)! (p+q+1-r-k)! (2r+2)! (p+q+2-k)! 4^(p+q+1): the
// denominator shared by A and A_trippleprime.
inline void append_A_denominator(Product& den, i64 p, i64 q, i64 r, i64 l, i64 k)
{
    const i64 L = p + q;
    den.append_factorial(p - k);
    den.append_factorial(q - k);
    den.append_factorial(l);
    den.append_factorial(k - l + 1);
    den.append_factorial(r - k);
    den.append_factorial(L + 1 - r - k);
    den.append_factorial(2 * r + 2);
    den.append_factorial(L + 2 - k);
    den.append_power(4, L + 1);
}

// A(p,q,r,l) = sum_{k=l-1}^{K} (-1)^(r+l+k) 8^k (p+q-2k)! (r+1)! (2p+2q+4-2k)! 4^r
//   [i(p+q+1-r-k) - l(r-k)] / [(p-k)!(q-k)! l! i! (r-k)! (p+q+1-r-k)! (2r+2)! (p+q+2-k)! 4^(p+q+1)],
// i = k-l+1, K = min(p, q, r, p+q+1-r).
inline double A(std::int32_t p_, std::int32_t q_, std::int32_t r_, std::int32_t l_)
{
    const i64 p = p_, q = q_, r = r_, l = l_, L = p + q;
    const i64 K = min4(p, q, r, L + 1 - r);
    if (l - 1 > K) return 0.0;
    Frac term;
    double S = 0.0;
    for (i64 k = l - 1; k <= K; ++k) {
        const i64 i = k - l + 1;
        Product& num = term.numerator;
        Product& den = term.denominator;
        num.clear();
        den.clear();
        num.append_power(8, k);
        num.append_factorial(L - 2 * k);
        num.append_power(-1, r + l + k);
        num.append_factorial(r + 1);
        num.append_factorial(2 * (L + 2 - k));
        num.append_power(4, r);
        append_A_denominator(den, p, q, r, l, k);
        num.append_int(as_factor(i * (L + 1 - r - k) - l * (r - k)));
        S = S + term.eval();
    }
    return S;
}

// A_prime(p,q,r,l) = sum_k sum_{w=l-1}^{min(k,l)} sum_{j=0}^{J-k} (-1)^(k+r) 8^k (p+q-2k-j)! (r+1)!
//   (2p+2q+4-2k-2j)! 2^(2r) E^(k-w) F^j 2^(2j-1) M1^k M2^(p+q-k-j) 2 t
//   / [(p-k-j)!(q-k-j)! (r-k)! n! (2r+2)! (p+q+2-k-j)! 4^(p+q+1) w! (k-w)! j!],
// n = p+q+1-r-k-j, t = n M1 (w = l) or -(r-k) M2 (w = l-1),
// E = (M1^2 + M2^2)/(2 M1 M2), F = (M1 - M2)/M2, J = min(p, q, p+q+1-r).
inline double A_prime(std::int32_t p_, std::int32_t q_, std::int32_t r_, std::int32_t l_, double M1, double M2)
{
    const i64 p = p_, q = q_, r = r_, l = l_, L = p + q;
    const i64 K = min4(p, q, r, L + 1 - r);
    if (l - 1 > K) return 0.0;
    const i64 J = std::min(std::min(p, q), L + 1 - r);
    MassFractionPowers powers(M1, M2);
    Frac term;
    double S = 0.0;
    for (i64 k = l - 1; k <= K; ++k) {
        for (i64 w = l - 1; w <= std::min(k, l); ++w) {
            const double P = powers.E_to(k - w);
            const double a = w == l ? 1.0 : 0.0;
            const double b = w == l - 1 ? 1.0 : 0.0;
            for (i64 j = 0; j <= J - k; ++j) {
                const i64 n = L + 1 - r - k - j;
                const double t = (static_cast<double>(n) * M1) * a - (M2 * static_cast<double>(r - k)) * b;
                Product& num = term.numerator;
                Product& den = term.denominator;
                num.clear();
                den.clear();
                // first group
                num.append_power(8, k);
                num.append_factorial(L - 2 * k - j);
                num.append_power(-1, k + r);
                num.append_factorial(r + 1);
                num.append_factorial(2 * (L + 2 - k - j));
                num.append_power(2, 2 * r);
                num.append_double(P);
                num.append_double(powers.F_to(j));
                // second group
                num.append_power(2, 2 * j - 1);
                num.append_double(powers.M1_to(k));
                num.append_double(powers.M2_to(L - k - j));
                num.append_int(2);
                num.append_double(t);

                den.append_factorial(p - k - j);
                den.append_factorial(q - k - j);
                den.append_factorial(r - k);
                den.append_factorial(n);
                den.append_factorial(2 * r + 2);
                den.append_factorial(L + 2 - k - j);
                den.append_power(4, L + 1);
                den.append_factorial(w);
                den.append_factorial(k - w);
                den.append_factorial(j);
                S = S + term.eval();
            }
        }
    }
    return S;
}

// A_trippleprime(p,q,r,l) = (1/2)^(p+q+1) sum_k 2 (-1)^(r+k) 8^k (p+q-2k)! (r+1)! (2p+2q+4-2k)!
//   2^(2r) m / [the denominator of A]; zero when p or q is 0 or l is odd.
inline double A_trippleprime(std::int32_t p_, std::int32_t q_, std::int32_t r_, std::int32_t l_)
{
    if (p_ == 0 || q_ == 0) return 0.0;
    if (l_ % 2 != 0) return 0.0;
    const i64 p = p_, q = q_, r = r_, l = l_, L = p + q;
    const i64 K = min4(p, q, r, L + 1 - r);
    double S = 0.0;
    if (l - 1 <= K) {
        Frac term;
        for (i64 k = l - 1; k <= K; ++k) {
            const i64 i = k - l + 1;
            const std::int32_t m = as_factor(i * (L + 1 - r - k) - l * (r - k));
            Product& num = term.numerator;
            Product& den = term.denominator;
            num.clear();
            den.clear();
            num.append_power(8, k);
            num.append_factorial(L - 2 * k);
            num.append_int(2);
            num.append_power(-1, r + k);
            num.append_factorial(r + 1);
            num.append_factorial(2 * (L + 2 - k));
            num.append_power(2, 2 * r);
            num.append_int(m);
            append_A_denominator(den, p, q, r, l, k);
            S = S + term.eval();
        }
    }
    return std::pow(0.5, static_cast<double>(L + 1)) * S;
}

// 8 sum_F W12 A_prime, 8 sum_E W_ij A_trippleprime and the H_ij sum, with the model's
// collision integrals; M1, M2 exchanged for the species-2 view.
inline double H_i(const Fluxmere& m, int p, int q, bool exchanged)
{
    Fluxmere view = m;
    if (exchanged) std::swap(view.M1, view.M2);
    double S = 0.0;
    for (int l = 1; l <= std::min(p, q) + 1; ++l) {
        for (int r = l; r <= p + q + 2 - l; ++r) S = S + view.omega_pair(12, l, r) * A_prime(p, q, r, l, view.M1, view.M2);
    }
    return S * 8;
}

inline double H_simple(const Fluxmere& m, int p, int q, int ij)
{
    double S = 0.0;
    for (int l = 2; l <= std::min(p, q) + 1; l += 2) {
        for (int r = l; r <= p + q + 2 - l; ++r) S = S + m.omega_pair(ij, l, r) * A_trippleprime(p, q, r, l);
    }
    return S * 8;
}

inline double H_ij(const Fluxmere& m, int p, int q)
{
    double S = 0.0;
    for (int l = 1; l <= std::min(p, q) + 1; ++l) {
        for (int r = l; r <= p + q + 2 - l; ++r) S = S + m.omega_pair(12, l, r) * A(p, q, r, l);
    }
    return ((std::pow(m.M2, static_cast<double>(p) + 0.5) * 8) * std::pow(m.M1, static_cast<double>(q) + 0.5)) * S;
}

inline double matrix_element(const Fluxmere& m, int p, int q)
{
    const double x1 = m.x1, x2 = m.x2, M1 = m.M1, M2 = m.M2;
    if (p == 0 && q == 0) return ((M1 * x1) * x2) * H_i(m, 0, 0, false);
    if (p > 0 && q == 0) return ((std::sqrt(M1) * x1) * x2) * H_i(m, p, 0, false);
    if (p == 0 && q < 0) return ((-std::sqrt(M2) * x1) * x2) * H_i(m, 0, -q, true);
    if (p > 0 && q > 0) return (x1 * x2) * H_i(m, p, q, false) + (x1 * x1) * H_simple(m, p, q, 1);
    if (p < 0 && q < 0) return (x2 * x1) * H_i(m, -p, -q, true) + (x2 * x2) * H_simple(m, -p, -q, 2);
    return (x1 * x2) * H_ij(m, p, -q);
}

// The lower triangle of the matrix of order N, row p+N, column q+N, mirrored.
inline std::vector<std::vector<double>> A_matrix(const Fluxmere& m, int N)
{
    std::vector<std::vector<double>> A(2 * N + 1, std::vector<double>(2 * N + 1, 0.0));
    for (int p = -N; p <= N; ++p) {
        for (int q = -N; q <= p; ++q) A[p + N][q + N] = A[q + N][p + N] = matrix_element(m, p, q);
    }
    return A;
}

}  // namespace term_by_term
