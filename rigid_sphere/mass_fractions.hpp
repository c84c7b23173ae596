#pragma once

#include <gmpxx.h>

namespace exact {

// The mass fractions of a binary mixture as exact rationals of the two input
// doubles: m1 : m2 = A : B with coprime integers A, B > 0, so that
// M1 = A/D, M2 = B/D with D = A + B. The sums need, besides, the integer parts of
// E = (M1^2 + M2^2)/(2 M1 M2) = e_n/e_d (e_n = A^2 + B^2, e_d = 2AB) and of
// F = (M1 - M2)/M2 = (A - B)/B.
struct MassFractions {
    // Throws std::invalid_argument unless both masses are finite and positive.
    MassFractions(double m1, double m2);

    mpz_class A, B, D;
    mpz_class e_n, e_d;
    mpq_class M1, M2;
};

}  // namespace exact
