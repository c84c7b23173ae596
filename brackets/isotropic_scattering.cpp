#include "brackets/isotropic_scattering.hpp"

#include <algorithm>
#include <utility>

namespace brackets::tables {

// a_pn, the integer coefficients of Lambda D^(p+1) Ahat_p(u, v) (of u^n v^(p-n)):
//   k even, e = k/2: C(p,k) (4AB)^e [Lambda/(k+1)] C(p-k,i) A^(i+1) B^(p-k-i)      at n = i+e
//                  + C(p,k) (4AB)^e [Lambda k/((k+1)(k+3))] C(p-k,i) A^i B^(p-k-i+1)   at n = i+e-1
//   k odd:           C(p,k) (4AB)^((k+1)/2) [Lambda/(k+2)] C(p-k,i) A^i B^(p-k-i)      at n = i+(k-1)/2
Rows projection(const Masses& m, int N, const mpz_class& Lambda, const ForEach& for_each)
{
    const std::vector<mpz_class> a = powers(m.A, N + 1), b = powers(m.B, N + 1), four_AB = powers(4 * m.A * m.B, N + 1);
    Rows c(static_cast<std::size_t>(N) + 1);
    for_each(c.size(), [&](std::size_t item) {
        const int p = N - static_cast<int>(item);  // the longest rows first
        std::vector<mpz_class> row(static_cast<std::size_t>(p) + 1);
        for (int k = 0; k <= p; ++k) {
            const mpz_class common = binomial(p, k);
            if (k % 2 == 0) {
                const int e = k / 2;
                const mpz_class first = common * four_AB[e] * (Lambda / (k + 1));
                const mpz_class third = k >= 2 ? mpz_class(common * four_AB[e] * (Lambda / ((k + 1) * (k + 3))) * k) : 0;
                for (int i = 0; i <= p - k; ++i) {
                    const mpz_class base = binomial(p - k, i) * a[i] * b[p - k - i];
                    row[i + e] += first * base * m.A;
                    if (k >= 2) row[i + e - 1] += third * base * m.B;
                }
            } else {
                const mpz_class second = common * four_AB[(k + 1) / 2] * (Lambda / (k + 2));
                for (int i = 0; i <= p - k; ++i) row[i + (k - 1) / 2] += second * binomial(p - k, i) * a[i] * b[p - k - i];
            }
        }
        c[static_cast<std::size_t>(p)] = std::move(row);
    });
    return c;
}

// sum_n a_pn a'_qn omega_n R_hat(p-n, q-n)
Rows scattered(const Rows& a, const Rows& a_prime, const std::vector<mpz_class>& omega, const Rows& R, int N,
               const ForEach& for_each)
{
    Rows aw = a;
    for (int p = 0; p <= N; ++p)
        for (int n = 0; n <= p; ++n) aw[p][n] *= omega[n];
    // With a' = a, V is symmetric (R is): only q <= p is summed, and copied across.
    const bool symmetric = &a == &a_prime;
    Rows V = square(N + 1);
    for_each(static_cast<std::size_t>(N) + 1, [&](std::size_t item) {
        const int p = N - static_cast<int>(item);  // the longest rows first
        mpz_class t;
        for (int q = 0; q <= (symmetric ? p : N); ++q) {
            mpz_class& sum = V[p][q];
            const int n_max = std::min(p, q);
            mpz_realloc2(sum.get_mpz_t(), mpz_sizeinbase(aw[p][n_max].get_mpz_t(), 2) +
                                              mpz_sizeinbase(a_prime[q][n_max].get_mpz_t(), 2) +
                                              mpz_sizeinbase(R[p - n_max][q - n_max].get_mpz_t(), 2) + 64);
            for (int n = 0; n <= n_max; ++n) {
                mpz_mul(t.get_mpz_t(), aw[p][n].get_mpz_t(), a_prime[q][n].get_mpz_t());
                mpz_addmul(sum.get_mpz_t(), t.get_mpz_t(), R[p - n][q - n].get_mpz_t());
            }
        }
    });
    if (symmetric)
        for (int p = 0; p <= N; ++p)
            for (int q = 0; q < p; ++q) V[q][p] = V[p][q];
    return V;
}

}  // namespace brackets::tables
