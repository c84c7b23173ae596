// The three combinatorial coefficients of the Sonine expansion. Every term is an
// exact fraction of factor lists, cancelled and turned into a double only as it is
// added to the running sum, in ascending order of the summation indices.
//
// The factors of each term are appended straight into one reused Frac record, in
// the order a chain of Product multiplications would place them (integers and
// doubles each keep their operand order), so the lists, and with them every bit of
// the result, are those of the operator form. Index arithmetic runs in 64 bits, so
// extreme arguments end in a capacity error from the lists instead of wrapping.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "../arithmetic/frac.hpp"
#include "bracket_sum.hpp"
#include "fluxmere.hpp"
#include "mass_fraction_powers.hpp"

namespace {

using i64 = std::int64_t;

i64 min4(i64 a, i64 b, i64 c, i64 d) { return std::min(std::min(a, b), std::min(c, d)); }

// An integer that has to become a single 32-bit factor.
std::int32_t as_factor(i64 v)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
        throw std::overflow_error("coefficient term factor outside the 32-bit range");
    }
    return static_cast<std::int32_t>(v);
}

// (p-k)! (q-k)! l! i! (r-k)! (p+q+1-r-k)! (2r+2)! (p+q+2-k)! 4^(p+q+1): the
// denominator shared by A and A_trippleprime.
void append_A_denominator(FactorAppender& den, i64 p, i64 q, i64 r, i64 l, i64 k)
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

// A coefficient called on its own: its terms summed as those of a bracket with a
// single collision order.
template <typename Terms>
double on_its_own(Terms terms)
{
    BracketSum S;
    S.open(1.0);
    terms(S);
    S.total();
    return S.last_coefficient();
}

}  // namespace

// A(p,q,r,l) = sum_{k=l-1}^{K} (-1)^(r+l+k) 8^k (p+q-2k)! (r+1)! (2p+2q+4-2k)! 4^r
//   [i(p+q+1-r-k) - l(r-k)] / [(p-k)!(q-k)! l! i! (r-k)! (p+q+1-r-k)! (2r+2)! (p+q+2-k)! 4^(p+q+1)],
// i = k-l+1, K = min(p, q, r, p+q+1-r).
double Fluxmere::A(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t l) const
{
    return on_its_own([&](BracketSum& S) { A_terms(p, q, r, l, S); });
}

void Fluxmere::A_terms(std::int32_t p_, std::int32_t q_, std::int32_t r_, std::int32_t l_, BracketSum& S) const
{
    const i64 p = p_, q = q_, r = r_, l = l_, L = p + q;
    const i64 K = min4(p, q, r, L + 1 - r);
    for (i64 k = l - 1; k <= K; ++k) {
        const i64 i = k - l + 1;
        Frac& term = S.next();
        FactorAppender num(term.numerator);
        FactorAppender den(term.denominator);
        num.append_power(8, k);
        num.append_factorial(L - 2 * k);
        num.append_power(-1, r + l + k);
        num.append_factorial(r + 1);
        num.append_factorial(2 * (L + 2 - k));
        num.append_power(4, r);
        append_A_denominator(den, p, q, r, l, k);
        num.append_int(as_factor(i * (L + 1 - r - k) - l * (r - k)));
        num.commit();
        den.commit();
        S.add();
    }
    S.close();
}

// A_prime(p,q,r,l) = sum_k sum_{w=l-1}^{min(k,l)} sum_{j=0}^{J-k} (-1)^(k+r) 8^k (p+q-2k-j)! (r+1)!
//   (2p+2q+4-2k-2j)! 2^(2r) E^(k-w) F^j 2^(2j-1) M1^k M2^(p+q-k-j) 2 t
//   / [(p-k-j)!(q-k-j)! (r-k)! n! (2r+2)! (p+q+2-k-j)! 4^(p+q+1) w! (k-w)! j!],
// n = p+q+1-r-k-j, t = n M1 (w = l) or -(r-k) M2 (w = l-1),
// E = (M1^2 + M2^2)/(2 M1 M2), F = (M1 - M2)/M2, J = min(p, q, p+q+1-r).
double Fluxmere::A_prime(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t l) const
{
    MassFractionPowers powers(M1, M2);
    return on_its_own([&](BracketSum& S) { A_prime_terms(p, q, r, l, powers, S); });
}

void Fluxmere::A_prime_terms(std::int32_t p_, std::int32_t q_, std::int32_t r_, std::int32_t l_,
                             MassFractionPowers& powers, BracketSum& S) const
{
    const i64 p = p_, q = q_, r = r_, l = l_, L = p + q;
    const i64 K = min4(p, q, r, L + 1 - r);
    const i64 J = std::min(std::min(p, q), L + 1 - r);
    for (i64 k = l - 1; k <= K; ++k) {
        for (i64 w = l - 1; w <= std::min(k, l); ++w) {
            const double P = powers.E_to(k - w);
            const double a = w == l ? 1.0 : 0.0;
            const double b = w == l - 1 ? 1.0 : 0.0;
            for (i64 j = 0; j <= J - k; ++j) {
                const i64 n = L + 1 - r - k - j;
                const double t = (static_cast<double>(n) * M1) * a - (M2 * static_cast<double>(r - k)) * b;
                Frac& term = S.next();
                FactorAppender num(term.numerator);
                FactorAppender den(term.denominator);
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
                num.commit();
                den.commit();
                S.add();
            }
        }
    }
    S.close();
}

// A_trippleprime(p,q,r,l) = (1/2)^(p+q+1) sum_k 2 (-1)^(r+k) 8^k (p+q-2k)! (r+1)! (2p+2q+4-2k)!
//   2^(2r) m / [the denominator of A]; zero when p or q is 0 or l is odd.
double Fluxmere::A_trippleprime(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t l) const
{
    if (p == 0 || q == 0) return 0.0;
    if (l % 2 != 0) return 0.0;
    return on_its_own([&](BracketSum& S) { A_trippleprime_terms(p, q, r, l, S); });
}

// For p q = 0 or odd l the coefficient is 0.0 without a term: 0.0 times the empty
// sum. Otherwise (1/2)^(p+q+1) times the sum of its terms.
void Fluxmere::A_trippleprime_terms(std::int32_t p_, std::int32_t q_, std::int32_t r_, std::int32_t l_,
                                    BracketSum& S) const
{
    if (p_ == 0 || q_ == 0 || l_ % 2 != 0) {
        S.close(0.0);
        return;
    }
    const i64 p = p_, q = q_, r = r_, l = l_, L = p + q;
    const i64 K = min4(p, q, r, L + 1 - r);
    if (l - 1 <= K) {
        for (i64 k = l - 1; k <= K; ++k) {
            const i64 i = k - l + 1;
            const std::int32_t m = as_factor(i * (L + 1 - r - k) - l * (r - k));
            Frac& term = S.next();
            FactorAppender num(term.numerator);
            FactorAppender den(term.denominator);
            num.append_power(8, k);
            num.append_factorial(L - 2 * k);
            num.append_int(2);
            num.append_power(-1, r + k);
            num.append_factorial(r + 1);
            num.append_factorial(2 * (L + 2 - k));
            num.append_power(2, 2 * r);
            num.append_int(m);
            append_A_denominator(den, p, q, r, l, k);
            num.commit();
            den.commit();
            S.add();
        }
    }
    S.close(std::pow(0.5, static_cast<double>(L + 1)));
}
