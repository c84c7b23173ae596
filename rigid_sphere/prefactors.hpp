#pragma once

#include <mpfr.h>

#include "numeric/real.hpp"
#include "rigid_sphere/mass_fractions.hpp"
#include "rigid_sphere/mixture.hpp"

namespace exact {

// The irrational factors of the matrix elements and right-hand sides, at one
// precision, from the exact rationals of the input doubles. The constants are
// the double model's: kB, pi*kB and 2*pi*kB as the doubles it uses, T = 100 K.
struct Prefactors {
    Prefactors(const Mixture& mixture, const MassFractions& mass, mpfr_prec_t precision);

    Real M1, M2, sqrt_M1, sqrt_M2, sqrt_M1M2;
    Real x1, x2;
    Real g12;   // (sigma12^2 / 2) sqrt(T 2 pi kB / mu), mu = m1 m2/(m1+m2)
    Real g1;    // sqrt(T pi kB / m1) sigma1^2
    Real g2;    // sqrt(T pi kB / m2) sigma2^2
    Real delta0;    // 1.5 sqrt(kB T / m0), m0 = m1 + m2
    Real t_plus1;   // -(15/4) x1 sqrt(kB T / m1)
    Real t_minus1;  // -(15/4) x2 sqrt(kB T / m2)
};

// The weights of the pair brackets in a matrix element, at the prefactors' precision:
// x1 x2 (8 g12) of the unlike pair and x_i^2 (8 g_i) of the like pairs, each rounded
// step by step as the double model forms them.
struct PairWeights {
    explicit PairWeights(const Prefactors& f);

    Real x12_g12, x11_g1, x22_g2;
};

}  // namespace exact
