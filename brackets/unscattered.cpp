#include "brackets/unscattered.hpp"

#include <algorithm>
#include <stdexcept>

namespace brackets::tables {

namespace {

// mu_hat_n, n = 0..n_max, for the view (A, B)
std::vector<mpz_class> moments(const Masses& m, int n_max)
{
    const std::vector<mpz_class> a = powers(m.A, n_max), b = powers(m.B, n_max);
    std::vector<mpz_class> mu(static_cast<std::size_t>(n_max) + 1);
    for (int n = 0; n <= n_max; ++n) {
        // t_k = n!/(n-k)! 2^k prod_{j=k+1}^{n} (2j+1), from k = n down
        mpz_class product = 1, sum = 0;
        for (int k = n; k >= 0; --k) {
            mpz_class t = factorial(n) / factorial(n - k) * product;
            t <<= static_cast<mp_bitcnt_t>(k);
            sum += (k + 1) * t * a[static_cast<std::size_t>(n - k)] * b[static_cast<std::size_t>(k)];
            product *= 2 * k + 1;
        }
        mu[static_cast<std::size_t>(n)] = sum;
    }
    return mu;
}

// Small dense polynomials in z1, z2 with rational coefficients.
using Bivariate = std::vector<std::vector<mpq_class>>;

Bivariate bivariate(int degree)
{
    return Bivariate(static_cast<std::size_t>(degree) + 1, std::vector<mpq_class>(static_cast<std::size_t>(degree) + 1));
}

Bivariate times(const Bivariate& x, const Bivariate& y)
{
    Bivariate z = bivariate(static_cast<int>(x.size() + y.size()) - 2);
    for (std::size_t a = 0; a < x.size(); ++a)
        for (std::size_t b = 0; b < x.size(); ++b)
            for (std::size_t i = 0; i < y.size(); ++i)
                for (std::size_t j = 0; j < y.size(); ++j) z[a + i][b + j] += x[a][b] * y[i][j];
    return z;
}

Bivariate combine(const Bivariate& x, const mpq_class& fx, const Bivariate& y, const mpq_class& fy)
{
    Bivariate z = bivariate(static_cast<int>(std::max(x.size(), y.size())) - 1);
    for (std::size_t a = 0; a < x.size(); ++a)
        for (std::size_t b = 0; b < x.size(); ++b) z[a][b] += fx * x[a][b];
    for (std::size_t a = 0; a < y.size(); ++a)
        for (std::size_t b = 0; b < y.size(); ++b) z[a][b] += fy * y[a][b];
    return z;
}

// y = y x + a b, through the spare integer t (no operand aliases the result)
void horner_step(mpz_class& y, mpz_class& t, const mpz_class& x, const mpz_class& a, const mpz_class& b)
{
    if (x.fits_ulong_p()) {
        mpz_mul_ui(t.get_mpz_t(), y.get_mpz_t(), x.get_ui());
    } else {
        mpz_mul(t.get_mpz_t(), y.get_mpz_t(), x.get_mpz_t());
    }
    mpz_addmul(t.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    mpz_swap(y.get_mpz_t(), t.get_mpz_t());
}

}  // namespace

// Hankel form of U_self: sum_ij sigma'_pi sigma'_qj mu_hat_(i+j+2) with
// sigma'_pi = sigma_pi (2D)^(p-i), by Horner's rule in 2D along i, then along j: the
// big products are of the short Sonine integers only, and (2D) multiplies one limb
// (or a few) at a time, instead of multiplying the long sigma' by the long mu_hat.
Rows unscattered_self(const Rows& s52, const Masses& m, int N, const ForEach& for_each)
{
    const mpz_class two_D = 2 * m.D;
    const std::vector<mpz_class> mu = moments(m, 2 * N + 2);
    const std::size_t mu_bits = mpz_sizeinbase(mu.back().get_mpz_t(), 2), x_bits = mpz_sizeinbase(two_D.get_mpz_t(), 2);
    const auto n = static_cast<std::size_t>(N) + 1;
    // half[p][j] = sum_{i <= p} sigma_pi (2D)^(p-i) mu_hat_(i+j+2)
    Rows half = square(N + 1), B = square(N + 1);
    for_each(n, [&](std::size_t item) {
        const std::size_t row = n - 1 - item;  // the longest rows first
        const int p = static_cast<int>(row);
        const std::size_t bits = mu_bits + mpz_sizeinbase(s52[row][0].get_mpz_t(), 2) + (x_bits + 1) * row + 64;
        mpz_class t;
        mpz_realloc2(t.get_mpz_t(), bits);
        for (int j = 0; j <= N; ++j) {
            mpz_class& y = half[row][static_cast<std::size_t>(j)];
            mpz_realloc2(y.get_mpz_t(), bits);
            for (int i = 0; i <= p; ++i) horner_step(y, t, two_D, s52[row][static_cast<std::size_t>(i)], mu[static_cast<std::size_t>(i + j + 2)]);
        }
    });
    // B(p, q) = sum_{j <= q} sigma_qj (2D)^(q-j) half[p][j], symmetric
    for_each(n, [&](std::size_t item) {
        const std::size_t row = n - 1 - item;
        const int p = static_cast<int>(row);
        mpz_class t;
        for (int q = 0; q <= p; ++q) {
            const auto c = static_cast<std::size_t>(q);
            mpz_class& y = B[row][c];
            const std::size_t bits = mpz_sizeinbase(half[row][c].get_mpz_t(), 2) +
                                     mpz_sizeinbase(s52[c][0].get_mpz_t(), 2) + (x_bits + 1) * c + 64;
            mpz_realloc2(y.get_mpz_t(), bits);
            mpz_realloc2(t.get_mpz_t(), bits);
            for (int j = 0; j <= q; ++j) horner_step(y, t, two_D, s52[c][static_cast<std::size_t>(j)], half[row][static_cast<std::size_t>(j)]);
        }
    });
    for (std::size_t p = 0; p < n; ++p)
        for (std::size_t q = 0; q < p; ++q) B[q][p] = B[p][q];
    return B;
}

// H(p, q) over G = 6 D^4 (2D)^(2N) (2N)!: [z1^p z2^q] Pi Lambda^(-3/2) / P^2, so that
// U_cross(p, q) = A B H(p, q) / (D^2 G).
Rows unscattered_cross(const Masses& m, int N)
{
    const mpq_class M1(m.A, m.D), M2(m.B, m.D), rho2 = M1 * M2;
    Bivariate P = bivariate(1), Lam = bivariate(1), Dz = bivariate(1);
    P[0][0] = 1, P[1][0] = -1, P[0][1] = -1, P[1][1] = 1;
    Lam[0][0] = 1, Lam[1][0] = -M2, Lam[0][1] = -M1;
    Dz[1][0] = 1, Dz[0][1] = -1;  // z1 - z2
    const Bivariate R = combine(combine(times(Dz, Dz), rho2, times(Dz, Lam), M1 - M2), 1, times(Lam, Lam), -1);
    const Bivariate Pi =
        combine(combine(times(P, P), mpq_class(5, 2), times(R, P), mpq_class(20, 3)), 1, times(R, R), 4);
    // Pi_hat = 6 D^4 Pi, integers
    const mpz_class D4 = m.D * m.D * m.D * m.D;
    std::vector<std::vector<mpz_class>> Pi_hat(Pi.size(), std::vector<mpz_class>(Pi.size()));
    for (std::size_t i = 0; i < Pi.size(); ++i)
        for (std::size_t j = 0; j < Pi.size(); ++j) {
            const mpq_class x = Pi[i][j] * 6 * D4;
            if (x.get_den() != 1) throw std::logic_error("6 D^4 Pi must have integer coefficients");
            Pi_hat[i][j] = x.get_num();
        }
    // L(a, b) = [z1^a z2^b] Lambda^(-3/2) = (2n+1)!! C(n, a) B^a A^b / ((2D)^n n!), n = a + b;
    // LS(a, b) = L(a, b) (2D)^(2N) (2N)!, an integer
    const std::vector<mpz_class> a_pow = powers(m.A, N), b_pow = powers(m.B, N);
    std::vector<mpz_class> scale(static_cast<std::size_t>(2 * N) + 1), odd_double(static_cast<std::size_t>(2 * N) + 1);
    {
        const std::vector<mpz_class> two_D = powers(2 * m.D, 2 * N);
        const mpz_class top = factorial(2 * N);
        mpz_class dd = 1;
        for (int n = 0; n <= 2 * N; ++n) {
            dd *= 2 * n + 1;
            odd_double[static_cast<std::size_t>(n)] = dd;
            scale[static_cast<std::size_t>(n)] = two_D[static_cast<std::size_t>(2 * N - n)] * (top / factorial(n));
        }
    }
    Rows LS = square(N + 1);
    for (int a = 0; a <= N; ++a)
        for (int b = 0; b <= N; ++b)
            LS[a][b] = odd_double[a + b] * binomial(a + b, a) * b_pow[a] * a_pow[b] * scale[a + b];
    Rows H = square(N + 1);
    const int d = static_cast<int>(Pi_hat.size()) - 1;
    for (int a = 0; a <= N; ++a)
        for (int b = 0; b <= N; ++b) {
            mpz_class& sum = H[a][b];
            for (int i = 0; i <= std::min(a, d); ++i)
                for (int j = 0; j <= std::min(b, d); ++j)
                    if (Pi_hat[i][j] != 0) mpz_addmul(sum.get_mpz_t(), Pi_hat[i][j].get_mpz_t(), LS[a - i][b - j].get_mpz_t());
        }
    // divide by P^2 = (1-z1)^2 (1-z2)^2: two running sums along each variable
    for (int pass = 0; pass < 2; ++pass) {
        for (int a = 1; a <= N; ++a)
            for (int b = 0; b <= N; ++b) H[a][b] += H[a - 1][b];
        for (int a = 0; a <= N; ++a)
            for (int b = 1; b <= N; ++b) H[a][b] += H[a][b - 1];
    }
    return H;
}

}  // namespace brackets::tables
