#pragma once

// The viscosity brackets of rigid spheres for every pair of orders up to N, in
// O(N^3) rational operations, as the sums over the collision orders
//
//   S(p, q) = sum_{l, r} kappa(l, r) W(l, r),   W(l, r) = (r+1)! c_l,
//
// of the coefficients that bracket_coefficients gives for the rank-2 basis
// S_{5/2}^(p)(C^2) C°C (so that a bracket is 8 g_ij S with the pair factor g_ij).
//
// Rigid spheres scatter isotropically, and W(l, r) = int v^(r+1) e^-v dv (1 - <cos^l chi>)/2
// with the uniform average over cos chi, so with w = |g| and the Gaussian averages
// over G0 and g,
//
//   S = (U - V) / 2,   U = (sqrt(pi)/2) < w G(C1) : F(C) >,   V = (sqrt(pi)/2) < w Gbar : Fbar >,
//
// C = C1 (self) or C2 (cross) before the collision, and Gbar, Fbar the averages
// over the direction of g (the scattered g' is independent of g). Each is reduced
// to small tables:
//  - Gbar_p = sum_n c_pn S_{5/2}^(n)(G0^2) S_{1/2}^(p-n)(g^2) G0°G0 (the harmonic-oscillator
//    states of C1 whose relative part is isotropic); c_pn from the leading terms;
//    V(p, q) = sum_n c_pn c'_qn nu_n R(p-n, q-n), nu_n = (2/3) <u^2 S_n^2> (sqrt(pi)/2),
//    R(m, m') = sum_ij s_mi s_m'j (i+j+1)! from the S_{1/2} coefficients;
//  - U self: <w C1^2n> from the non-central moments of C1 (a Laguerre polynomial),
//    mu_n = sum_k (k+1) n! C(n+1/2, n-k) M1^(n-k) M2^k, U = (2/3) sum_ij s_pi s_qj mu_(i+j+2);
//  - U cross: the generating function sum_pq z1^p z2^q U(p, q) =
//    rho^2 Lambda^(-3/2) [5/2 P^2 + 20/3 R P + 4 R^2] / P^2 with P = (1-z1)(1-z2),
//    Lambda = 1 - M2 z1 - M1 z2, R = rho^2 (z1-z2)^2 + (M1-M2)(z1-z2) Lambda - Lambda^2,
//    from the Gaussian integral over G0 of the two Sonine generating functions.

#include <gmpxx.h>

#include <functional>
#include <vector>

namespace brackets {

// An exact rational num/den, den > 0, over the common denominator it was summed on and
// not in lowest terms: the gcd of numbers of thousands of bits would cost a third of
// the sums, and rounding to a float needs no reduction. reduced() gives lowest terms.
struct Fraction {
    mpz_class num, den;

    mpq_class reduced() const
    {
        mpq_class q(num, den);
        q.canonicalize();
        return q;
    }
};

class RigidSphereViscositySums {
public:
    // Runs body(i) for every i in [0, count), each i once, in any order or on any
    // thread; the tables are the same whatever it does.
    using ForEach = std::function<void(std::size_t count, const std::function<void(std::size_t)>& body)>;

    // Mass fractions M1 + M2 = 1 as exact rationals; orders 0..N. The rows of the
    // work go through for_each (default: one after another on the calling thread).
    RigidSphereViscositySums(const mpq_class& M1, const mpq_class& M2, int N, const ForEach& for_each = {});
    // The items that the constructor hands to for_each, in total.
    static std::size_t item_count(int N) { return 21 * static_cast<std::size_t>(N + 1); }

    int N() const { return N_; }
    // The four tables:
    //  - self_plain, self_exchanged: <G_p(C1), F_q(C1)'>, both functions of species 1
    //    (plain) or, with M1 and M2 exchanged, of species 2; symmetric in p, q;
    //  - cross: <G_p(C1), F_q(C2)''>, order p of species 1, order q of species 2;
    //  - simple: the simple gas (self + cross of two identical species); symmetric.
    enum class Table { self_plain, self_exchanged, cross, simple };
    // As summed, for rounding (no reduction).
    const Fraction& unreduced(Table t, int p, int q) const { return at(table(t), p, q); }
    // In lowest terms, for a caller who wants the exact rational (a gcd per call).
    mpq_class self_plain(int p, int q) const { return unreduced(Table::self_plain, p, q).reduced(); }
    mpq_class self_exchanged(int p, int q) const { return unreduced(Table::self_exchanged, p, q).reduced(); }
    mpq_class cross(int p, int q) const { return unreduced(Table::cross, p, q).reduced(); }
    mpq_class simple(int p, int q) const { return unreduced(Table::simple, p, q).reduced(); }

private:
    const std::vector<Fraction>& table(Table t) const
    {
        switch (t) {
        case Table::self_plain: return self_plain_;
        case Table::self_exchanged: return self_exchanged_;
        case Table::cross: return cross_;
        case Table::simple: break;
        }
        return simple_;
    }
    const Fraction& at(const std::vector<Fraction>& table, int p, int q) const
    {
        return table[static_cast<std::size_t>(p) * static_cast<std::size_t>(N_ + 1) + static_cast<std::size_t>(q)];
    }

    int N_;
    std::vector<Fraction> self_plain_, self_exchanged_, cross_, simple_;
};

}  // namespace brackets
