#pragma once

// The viscosity brackets of every pair of orders p, q <= N for any potential, from
// one closed generating function per bracket kind, in MPFR.
//
// With t_i = z_i/(1 - z_i), sum_p z^p S_{5/2}^(p)(X) = (1-z)^(-7/2) exp(-t X), so the
// G0-average K_pq(v, cos chi) = < S^p(C^2) S^q(D^2) (C°C):(D°D) > (C = C1 before,
// D = C1' for self, C2' for cross, g'.g = v cos chi) is the coefficient of
// z1^p z2^q of a Gaussian integral over G0. Completing the square (G0 = H + shift,
// H of variance 1/(2A) per component) and averaging the traceless contraction,
//   <(aH + w1)°(aH + w1) : (a'H + w2)°(a'H + w2)>_H
//     = (5/2) a^2 a'^2 / A^2 + (10/3) a a' w1.w2 / A + (w1.w2)^2 - w1^2 w2^2 / 3,
// and with e = 1 - cos chi everything collapses to polynomials in one variable x,
// pi and e over powers of A = 1 + lambda x:
//
//  self (t variables, x = t1 + t2, pi = t1 t2, lambda = M1):
//    F = A^(-3/2) exp(v E / A) [ (5/2) M1^2 / A^2 + (10/3) M1 M2 v w / A^3 + M2^2 v^2 (w^2 - psi/3) / A^4 ]
//    E = -M2 (x + 2 M1 pi e),  w = 1 - e (1 + M1 x + 2 M1^2 pi),
//    psi = [1 + 2 M1 t1 (1 + M1 t1) e] [1 + 2 M1 t2 (1 + M1 t2) e],
//    and K_pq = sum_{a <= p, b <= q} C(p+5/2, p-a) C(q+5/2, q-b) [t1^a t2^b] F;
//  cross (z variables, x = M2 z1 + M1 z2, pi = z1 z2, A = 1 - x = 1 - M2 z1 - M1 z2):
//    F = M1 M2 A^(-3/2) exp(v E / A) [ (5/2) / A^2 - (10/3) v w / A^3 + v^2 (w^2 - psi/3) / A^4 ]
//    E = -x + 2 M1 M2 pi e,  w = 1 - e (1 - x + 2 M1 M2 pi),
//    psi = [1 - 2 M1 z2 (1 - M1 z2) e] [1 - 2 M2 z1 (1 - M2 z1) e],
//    and K_pq = [z1^p z2^q] F (the (1-z)^(-7/2) cancel against A's denominators).
//
// Expanding exp(v E / A) = sum_k v^k E^k A^-k / k! and A^-s = sum_n C(-s, n) lambda^n x^n
// gives the table F[i][j][r][s] of the coefficients of x^i pi^j v^r e^(j+s) (s = 0, 1, 2:
// e comes with pi in E, and at most two more from the bracket). A bracket is then
//   S(p, q) = sum_{l >= 1, r} kappa_pq(l, r) c_l M_l(r)
// with the moments M_l(r) of the pair (c_l = 1/2 for odd l, l/(2(l+1)) for even l; the
// l = 0 part cancels against the unscattered term): contracting F with
// W(m, r) = sum_l C(m, l) (-1)^l c_l M_l(r) (e^m = (1 - cos chi)^m) first, then
// turning x^i pi^j into monomials of the two variables, costs O(N^3) per temperature
// after the O(N^3)-sized tables built once per mass ratio. Only the moments carry the
// cross-sections; the coefficients' cancellation costs working bits only.

#include <mpfr.h>

#include <vector>

#include "numeric/real.hpp"
#include "runtime/memory.hpp"

namespace viscosity {

enum class BracketKind { self, cross };

class GeneratingTable {
public:
    using Table2 = std::vector<std::vector<exact::Real>>;

    // M1 + M2 = 1, both > 0, as numbers at any precision; orders 0..N; the tables at
    // `precision` bits. Throws std::invalid_argument for N < 0; with `memory`, its
    // OutOfMemory (checked as the tables fill).
    GeneratingTable(BracketKind kind, const exact::Real& M1, const exact::Real& M2, int N, mpfr_prec_t precision,
                    const exact::MemoryAccount* memory = nullptr);

    // MPFR numbers the tables of order N hold.
    static double numbers(int N);

    int N() const { return N_; }
    // The moments needed: M[l][r] for 1 <= l <= N+2, 0 <= r <= 2N+2.
    static int l_max(int N) { return N + 2; }
    static int r_max(int N) { return 2 * N + 2; }

    // S[p][q] = sum_{l, r} kappa_pq(l, r) c_l M[l][r], 0 <= p, q <= N; with even_only the
    // odd l are left out (they cancel in a simple gas's self + cross) and M needs no odd rows.
    Table2 sums(const Table2& M, bool even_only) const;

private:
    const exact::Real& F(int i, int j, int r, int s) const;
    exact::Real& F(int i, int j, int r, int s);

    BracketKind kind_;
    int N_;
    mpfr_prec_t precision_;
    // F_[i][j]: the r, s coefficients of x^i pi^j (i + 2j <= 2N), r <= 2N+2, s < 3
    std::vector<std::vector<std::vector<exact::Real>>> F_;
    Table2 binomial_;  // C(n, k), n <= 2N + 2
    Table2 spread_;    // [i][m]: x^i -> the monomial with m powers of the first variable
    Table2 sonine_;    // self: [p][a] = C(p + 5/2, p - a)
    std::vector<exact::Real> c_;  // c_l
};

}  // namespace viscosity
