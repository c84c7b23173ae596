#pragma once

// A slow, plain reference for the bracket sums: every coefficient term by term,
// straight from the coefficient formulas, as an exact rational (mpq_class), and
// the sums over the collision orders (l, r) as defined, with no regrouping.

#include <gmpxx.h>

#include <algorithm>
#include <vector>

namespace reference {

class Coefficients {
public:
    // The mass fractions as exact rationals (M1 + M2 = 1).
    Coefficients(const mpq_class& M1, const mpq_class& M2) : M1_(M1), M2_(M2) {}

    static mpz_class fac(long n)
    {
        mpz_class f;
        mpz_fac_ui(f.get_mpz_t(), static_cast<unsigned long>(n));
        return f;
    }
    static mpz_class pow(long base, long e)
    {
        mpz_class x;
        mpz_ui_pow_ui(x.get_mpz_t(), static_cast<unsigned long>(base), static_cast<unsigned long>(e));
        return x;
    }
    static mpq_class qpow(const mpq_class& x, long e)
    {
        mpq_class y = 1;
        for (long i = 0; i < e; ++i) y *= x;
        return y;
    }

    // A(p,q,r,l) = sum_{k=l-1}^{K} (-1)^(r+l+k) 8^k (p+q-2k)! (r+1)! (2p+2q+4-2k)! 4^r [i(p+q+1-r-k) - l(r-k)]
    //   / [(p-k)! (q-k)! l! i! (r-k)! (p+q+1-r-k)! (2r+2)! (p+q+2-k)! 4^(p+q+1)],  i = k-l+1
    mpq_class A(long p, long q, long r, long l) const
    {
        const long L = p + q, K = std::min({p, q, r, L + 1 - r});
        mpq_class S = 0;
        for (long k = l - 1; k <= K; ++k) {
            const long i = k - l + 1;
            const mpz_class num = pow(8, k) * fac(L - 2 * k) * fac(r + 1) * fac(2 * L + 4 - 2 * k) * pow(4, r) *
                                  (i * (L + 1 - r - k) - l * (r - k));
            const mpz_class den = fac(p - k) * fac(q - k) * fac(l) * fac(i) * fac(r - k) * fac(L + 1 - r - k) *
                                  fac(2 * r + 2) * fac(L + 2 - k) * pow(4, L + 1);
            S += ((r + l + k) % 2 == 0 ? 1 : -1) * mpq_class(num, den);
        }
        S.canonicalize();
        return S;
    }

    // A_prime(p,q,r,l) = sum_k sum_{w=l-1}^{min(k,l)} sum_{j=0}^{J-k} (-1)^(k+r) 8^k (p+q-2k-j)! (r+1)!
    //   (2p+2q+4-2k-2j)! 2^(2r) E^(k-w) F^j 2^(2j-1) M1^k M2^(p+q-k-j) 2 t
    //   / [(p-k-j)! (q-k-j)! (r-k)! n! (2r+2)! (p+q+2-k-j)! 4^(p+q+1) w! (k-w)! j!],
    // n = p+q+1-r-k-j, t = n M1 (w = l) or -(r-k) M2 (w = l-1), J = min(p, q, p+q+1-r)
    mpq_class A_prime(long p, long q, long r, long l) const
    {
        const long L = p + q, K = std::min({p, q, r, L + 1 - r}), J = std::min({p, q, L + 1 - r});
        if (l - 1 > K) return 0;
        const mpq_class E = (M1_ * M1_ + M2_ * M2_) / (2 * M1_ * M2_);
        const mpq_class F = (M1_ - M2_) / M2_;
        mpq_class S = 0;
        for (long k = l - 1; k <= K; ++k) {
            for (long w = l - 1; w <= std::min(k, l); ++w) {
                for (long j = 0; j <= J - k; ++j) {
                    const long n = L + 1 - r - k - j;
                    const mpq_class t = w == l ? mpq_class(n * M1_) : mpq_class(-(r - k) * M2_);
                    const mpz_class num = pow(8, k) * fac(L - 2 * k - j) * fac(r + 1) * fac(2 * L + 4 - 2 * k - 2 * j) *
                                          pow(2, 2 * r) * pow(2, 2 * j) /* 2^(2j-1) 2 */;
                    const mpz_class den = fac(p - k - j) * fac(q - k - j) * fac(r - k) * fac(n) * fac(2 * r + 2) *
                                          fac(L + 2 - k - j) * pow(4, L + 1) * fac(w) * fac(k - w) * fac(j);
                    const mpq_class masses = qpow(E, k - w) * qpow(F, j) * qpow(M1_, k) * qpow(M2_, L - k - j) * t;
                    S += ((k + r) % 2 == 0 ? 1 : -1) * mpq_class(num, den) * masses;
                }
            }
        }
        S.canonicalize();
        return S;
    }

    // A_trippleprime(p,q,r,l) = (1/2)^(p+q+1) sum_k 2 (-1)^(r+k) 8^k (p+q-2k)! (r+1)! (2p+2q+4-2k)! 2^(2r)
    //   [i(p+q+1-r-k) - l(r-k)] / [the denominator of A]; 0 when p q = 0 or l is odd
    mpq_class A_trippleprime(long p, long q, long r, long l) const
    {
        if (p * q == 0 || l % 2 != 0) return 0;
        const long L = p + q, K = std::min({p, q, r, L + 1 - r});
        mpq_class S = 0;
        for (long k = l - 1; k <= K; ++k) {
            const long i = k - l + 1;
            const mpz_class num = 2 * pow(8, k) * fac(L - 2 * k) * fac(r + 1) * fac(2 * L + 4 - 2 * k) *
                                  pow(2, 2 * r) * (i * (L + 1 - r - k) - l * (r - k));
            const mpz_class den = fac(p - k) * fac(q - k) * fac(l) * fac(i) * fac(r - k) * fac(L + 1 - r - k) *
                                  fac(2 * r + 2) * fac(L + 2 - k) * pow(4, L + 1);
            S += ((r + k) % 2 == 0 ? 1 : -1) * mpq_class(num, den);
        }
        S /= pow(2, L + 1);
        S.canonicalize();
        return S;
    }

    // W(l, r) = (r+1)!/2 for odd l, (r+1)! (2 - 2/(l+1))/4 for even l
    static mpq_class W(long l, long r)
    {
        mpq_class w = l % 2 != 0 ? mpq_class(1, 2) : (2 - mpq_class(2, l + 1)) / 4;
        return fac(r + 1) * w;
    }

    // Sums over F(p, q) (l = 1..min(p,q)+1, r = l..p+q+2-l) or E(p, q) (even l only).
    template <typename Coefficient>
    static mpq_class sum_over(long p, long q, long first_l, long step, Coefficient coefficient)
    {
        mpq_class S = 0;
        for (long l = first_l; l <= std::min(p, q) + 1; l += step) {
            for (long r = l; r <= p + q + 2 - l; ++r) S += coefficient(p, q, r, l) * W(l, r);
        }
        return S;
    }
    mpq_class Sx(long p, long q) const
    {
        return sum_over(p, q, 1, 1, [this](long a, long b, long r, long l) { return A(a, b, r, l); });
    }
    mpq_class Ss(long p, long q) const
    {
        return sum_over(p, q, 2, 2, [this](long a, long b, long r, long l) { return A_trippleprime(a, b, r, l); });
    }
    mpq_class S_prime(long p, long q) const
    {
        return sum_over(p, q, 1, 1, [this](long a, long b, long r, long l) { return A_prime(a, b, r, l); });
    }

private:
    mpq_class M1_, M2_;
};

}  // namespace reference
