#pragma once

#include <gmpxx.h>
#include <mpfr.h>

#include "numeric/real.hpp"

namespace exact {

// An exact rational num/den, den > 0, not necessarily in lowest terms: the bracket
// sums come out over known common denominators, and bringing them to lowest terms
// (a gcd of numbers of thousands of bits) would cost as much as computing them.
// Rounding to MPFR does not need it; reduced() does it for a caller who wants the
// canonical rational.
struct Ratio {
    mpz_class num, den;

    mpq_class reduced() const;
};

// num/den (den > 0) correctly rounded to the given precision: the same number whether
// or not the fraction is in lowest terms.
Real real_of(const mpz_class& num, const mpz_class& den, mpfr_prec_t precision);
inline Real real_of(const Ratio& x, mpfr_prec_t precision) { return real_of(x.num, x.den, precision); }

}  // namespace exact
