#pragma once

// Bracket integrals of two Sonine test functions of a binary mixture, as exact
// coefficients of the collision integrals Omega^(l)(r) of the unlike pair.
//
// The test functions are S_{rank+1/2}^(p)(C^2) C (rank 1, a vector) or
// S_{rank+1/2}^(p)(C^2) C°C (rank 2, the traceless symmetric tensor), contracted
// fully. In the reduced centre-of-mass velocity G0 and relative velocity g (both
// with the weight exp(-G0^2 - g^2)), C1 = sqrt(M1) G0 - sqrt(M2) g and
// C2 = sqrt(M2) G0 + sqrt(M1) g; a collision turns g into g' (|g'| = |g|, angle chi).
// The brackets, per pair of species 1 and 2 (over n1 n2 and the Maxwellians),
//
//   self:  [F, G]'  = < G(C1) (F(C1) - F(C1')) >,
//   cross: [F, G]'' = < G(C1) (F(C2) - F(C2')) >,
//
// are written through the invariants u = G0^2, s = rho G0.g, s' = rho G0.g',
// v = g^2, c = g.g' (rho = sqrt(M1 M2)); the average over G0 is a Gaussian moment
// (gaussian_average), and what is left is K(v, cos chi) = sum kappa(l, r) v^r cos^l chi.
// The unscattered term is K at chi = 0, so with Omega^(l)(r) =
// sqrt(kT/(2 pi mu)) int exp(-g^2) g^(2r+3) 2 pi int (1 - cos^l chi) b db dg,
//
//   bracket = 8 sum_{l >= 1, r} kappa(l, r) Omega^(l)(r).
//
// The cross bracket carries one factor rho per rank; its coefficients are returned
// as rho^rank kappa, polynomials in the mass fractions like the self ones.

#include <gmpxx.h>

#include <vector>

#include "brackets/mass_polynomial.hpp"

namespace brackets {

enum class Bracket { self, cross };

// kappa(l, r) for 0 <= l <= l_max, 0 <= r <= r_max (zero where nothing contributes).
template <typename Ring>
class CollisionCoefficients {
public:
    CollisionCoefficients(int l_max, int r_max)
        : l_max_(l_max), r_max_(r_max), kappa_(static_cast<std::size_t>((l_max + 1) * (r_max + 1)), Ring(0))
    {
    }
    int l_max() const { return l_max_; }
    int r_max() const { return r_max_; }
    // 0 outside the table.
    Ring at(int l, int r) const
    {
        if (l < 0 || r < 0 || l > l_max_ || r > r_max_) return Ring(0);
        return kappa_[index(l, r)];
    }
    Ring& operator()(int l, int r) { return kappa_[index(l, r)]; }

private:
    std::size_t index(int l, int r) const { return static_cast<std::size_t>(l * (r_max_ + 1) + r); }
    int l_max_, r_max_;
    std::vector<Ring> kappa_;
};

// The coefficients of the bracket of the order-p function G (species 1) with the
// order-q function F (species 1 for self, species 2 for cross), rank 1 or 2, for
// mass fractions M1, M2 given as elements of the coefficient ring: exact rationals
// (mpq_class) for one mixture, or MassPolynomial::M1(), M2() for the polynomials.
// The exchanged view (species 2 in the place of species 1) is the same call with
// M1 and M2 exchanged.
template <typename Ring>
CollisionCoefficients<Ring> bracket_coefficients(Bracket kind, int rank, int p, int q, const Ring& M1,
                                                 const Ring& M2);

extern template CollisionCoefficients<mpq_class> bracket_coefficients(Bracket, int, int, int, const mpq_class&,
                                                                      const mpq_class&);
extern template CollisionCoefficients<MassPolynomial> bracket_coefficients(Bracket, int, int, int,
                                                                           const MassPolynomial&,
                                                                           const MassPolynomial&);

}  // namespace brackets
