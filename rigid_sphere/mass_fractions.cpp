#include "rigid_sphere/mass_fractions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace exact {

namespace {

// A finite positive double as mantissa * 2^exponent, mantissa an integer.
struct Dyadic {
    mpz_class mantissa;
    long exponent;
};

Dyadic dyadic(double x)
{
    constexpr int mantissa_bits = 53;
    int e = 0;
    const double f = std::frexp(x, &e);  // x = f 2^e, 0.5 <= f < 1
    const auto m = static_cast<std::int64_t>(std::ldexp(f, mantissa_bits));  // exact: 53 bits
    mpz_class mantissa;
    mpz_set_si(mantissa.get_mpz_t(), static_cast<long>(m));
    return {mantissa, static_cast<long>(e) - mantissa_bits};
}

}  // namespace

MassFractions::MassFractions(double m1, double m2)
{
    if (!(std::isfinite(m1) && m1 > 0) || !(std::isfinite(m2) && m2 > 0)) {
        throw std::invalid_argument("masses must be finite and positive; got " + std::to_string(m1) + " and " +
                                    std::to_string(m2));
    }
    const Dyadic a = dyadic(m1), b = dyadic(m2);
    // bring both to the smaller exponent, then strike the common factor
    const long e = std::min(a.exponent, b.exponent);
    A = a.mantissa << static_cast<mp_bitcnt_t>(a.exponent - e);
    B = b.mantissa << static_cast<mp_bitcnt_t>(b.exponent - e);
    const mpz_class g = gcd(A, B);
    A /= g;
    B /= g;
    D = A + B;
    e_n = A * A + B * B;
    e_d = 2 * A * B;
    M1 = mpq_class(A, D);
    M2 = mpq_class(B, D);
    M1.canonicalize();
    M2.canonicalize();
}

}  // namespace exact
