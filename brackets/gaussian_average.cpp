/*
 * Evaluates the moment formula exactly, one term per possible number mu of mixed pairs.
 */
#include "brackets/gaussian_average.hpp"

namespace brackets {

namespace {

mpz_class binomial(unsigned n, unsigned k)
{
    mpz_class b;
    mpz_bin_uiui(b.get_mpz_t(), n, k);
    return b;
}

mpz_class factorial(unsigned n)
{
    mpz_class f;
    mpz_fac_ui(f.get_mpz_t(), n);
    return f;
}

// (n-1)!! for even n (1 for n = 0): the number of pairings of n objects
mpz_class pairings(unsigned n)
{
    mpz_class f = 1;
    for (unsigned i = n; i > 1; i -= 2) f *= i - 1;
    return f;
}

}  // namespace

std::vector<AverageTerm> gaussian_average(unsigned i, unsigned j, unsigned k)
{
    std::vector<AverageTerm> terms;
    if ((j + k) % 2 != 0) return terms;
    const unsigned d = j + k;
    mpq_class radial = 1;  // the Pochhammer factor of u^i
    // d is even here, so each numerator is odd and the fraction is already in lowest terms, as GMP
    // arithmetic requires.
    for (unsigned a = 0; a < i; ++a) radial *= mpq_class(2 * a + 3 + d, 2);
    // mu keeps the parity of j and k so that the leftovers pair up. For i = 0, j = k = 2, mu = 0
    // gives v^2/4 and mu = 2 gives c^2/2.
    for (unsigned mu = j % 2; mu <= (j < k ? j : k); mu += 2) {
        const unsigned m = d / 2 - mu;
        mpq_class c(binomial(j, mu) * binomial(k, mu) * factorial(mu) * pairings(j - mu) * pairings(k - mu));
        mpz_class two_power;
        mpz_ui_pow_ui(two_power.get_mpz_t(), 2, mu + m);
        c /= two_power;
        terms.push_back({m, mu, radial * c});
    }
    return terms;
}

}  // namespace brackets
