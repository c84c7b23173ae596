/*
 * Turns the input doubles of a mixture into the MPFR factors that multiply the exact sums.
 * Prefactors keeps the quantities under each root as exact rationals and starts rounding only when
 * they are converted to the requested precision. PairWeights then combines the finished mole
 * fractions and g factors, so it needs a complete Prefactors, and it takes its precision from g12.
 */
#include "rigid_sphere/prefactors.hpp"

#include "model/constants.hpp"

namespace exact {

namespace {

constexpr double T = 100.0;  // the double model's temperature [K]

// sqrt(c T / m) for an exact rational c T / m
Real sqrt_of(const mpq_class& x, mpfr_prec_t precision)
{
    Real r = real_of(x, precision);
    mpfr_sqrt(r.get(), r.get(), MPFR_RNDN);
    return r;
}

Real squared(double sigma, mpfr_prec_t precision)
{
    // The rational square is exact, so sigma^2 is rounded only once, on conversion.
    const mpq_class s(sigma);
    return real_of(s * s, precision);
}

}  // namespace

Prefactors::Prefactors(const Mixture& mixture, const MassFractions& mass, mpfr_prec_t precision)
    : M1(real_of(mass.M1, precision)),
      M2(real_of(mass.M2, precision)),
      sqrt_M1(sqrt_of(mass.M1, precision)),
      sqrt_M2(sqrt_of(mass.M2, precision)),
      sqrt_M1M2(sqrt_of(mass.M1 * mass.M2, precision)),
      x1(real_of(mixture.x1, precision)),
      x2(real_of(mixture.x2, precision)),
      g12(precision),
      g1(precision),
      g2(precision),
      delta0(precision),
      t_plus1(precision),
      t_minus1(precision)
{
    // mpq_class takes the exact binary value of a double, so m0 and mu carry no rounding. Both
    // masses must be nonzero, because they and mu are divisors below.
    const mpq_class m1(mixture.m1), m2(mixture.m2);
    const mpq_class m0 = m1 + m2;
    const mpq_class mu = m1 * m2 / m0;
    const mpq_class T_kB = mpq_class(T) * mpq_class(constants::kB);
    const mpq_class T_pi_kB = mpq_class(T) * mpq_class(constants::pi_kB);
    const mpq_class T_two_pi_kB = mpq_class(T) * mpq_class(constants::two_pi_kB);

    g12 = sqrt_of(T_two_pi_kB / mu, precision);
    mpfr_mul(g12.get(), g12.get(), squared(mixture.sigma12, precision).get(), MPFR_RNDN);
    // Halving only lowers the exponent, so it adds no rounding.
    mpfr_div_2ui(g12.get(), g12.get(), 1, MPFR_RNDN);
    g1 = sqrt_of(T_pi_kB / m1, precision);
    mpfr_mul(g1.get(), g1.get(), squared(mixture.sigma1, precision).get(), MPFR_RNDN);
    g2 = sqrt_of(T_pi_kB / m2, precision);
    mpfr_mul(g2.get(), g2.get(), squared(mixture.sigma2, precision).get(), MPFR_RNDN);

    delta0 = sqrt_of(T_kB / m0, precision);
    mpfr_mul_d(delta0.get(), delta0.get(), 1.5, MPFR_RNDN);
    t_plus1 = sqrt_of(T_kB / m1, precision);
    mpfr_mul(t_plus1.get(), t_plus1.get(), x1.get(), MPFR_RNDN);
    // -3.75 is exact in binary, so only the product rounds; x1 = 0.5 scales the root by -1.875.
    mpfr_mul_d(t_plus1.get(), t_plus1.get(), -3.75, MPFR_RNDN);
    t_minus1 = sqrt_of(T_kB / m2, precision);
    mpfr_mul(t_minus1.get(), t_minus1.get(), x2.get(), MPFR_RNDN);
    mpfr_mul_d(t_minus1.get(), t_minus1.get(), -3.75, MPFR_RNDN);
}

PairWeights::PairWeights(const Prefactors& f)
    : x12_g12(f.g12.precision()), x11_g1(f.g12.precision()), x22_g2(f.g12.precision())
{
    mpfr_mul(x12_g12.get(), f.x1.get(), f.x2.get(), MPFR_RNDN);
    mpfr_mul(x12_g12.get(), x12_g12.get(), f.g12.get(), MPFR_RNDN);
    // Multiplies by 2^3 = 8 through the exponent; x1 = x2 = 0.5 gives 0.25 * 8 = 2 times g12.
    mpfr_mul_2ui(x12_g12.get(), x12_g12.get(), 3, MPFR_RNDN);
    // Squaring first fixes where the roundings fall; x1 * (x1 * g1) could differ in the last bit.
    mpfr_sqr(x11_g1.get(), f.x1.get(), MPFR_RNDN);
    mpfr_mul(x11_g1.get(), x11_g1.get(), f.g1.get(), MPFR_RNDN);
    mpfr_mul_2ui(x11_g1.get(), x11_g1.get(), 3, MPFR_RNDN);
    mpfr_sqr(x22_g2.get(), f.x2.get(), MPFR_RNDN);
    mpfr_mul(x22_g2.get(), x22_g2.get(), f.g2.get(), MPFR_RNDN);
    mpfr_mul_2ui(x22_g2.get(), x22_g2.get(), 3, MPFR_RNDN);
}

}  // namespace exact
