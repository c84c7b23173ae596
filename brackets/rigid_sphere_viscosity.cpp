// The rigid-sphere viscosity sums in integer arithmetic: every table is an integer
// over a denominator known in advance (powers of 2 and of D, factorials, an lcm),
// and each sum is reduced to lowest terms once, at the end. With the mass fractions
// M1 = A/D, M2 = B/D (D = A + B) and Lambda = lcm(1, ..., N+3):
//
//   sigma_pi = 2^p p! s_pi = (-1)^i 2^i C(p,i) prod_{j=i+1}^{p} (2j+2m+1)   (Sonine, index m)
//   mu_n     = mu_hat_n / (2D)^n,  mu_hat_n = sum_k (k+1) n!/(n-k)! 2^k prod_{j=k+1}^{n} (2j+1) A^(n-k) B^k
//   U_self   = (2/3) sum_ij sigma'_pi sigma'_qj mu_hat_(i+j+2) / ((2D)^(p+q+2) 2^(p+q) p! q!),
//              sigma'_pi = sigma_pi (2D)^(p-i)
//   c_pn     = a_pn / (Lambda D^(p+1) C(p,n)),  a_pn the integer coefficients of Lambda D^(p+1) Ahat_p
//   R(m, m') = R_hat(m, m') / (2^m m! 2^m' m'!),  R_hat = sum_ij sigma_mi sigma_m'j (i+j+1)!   (m = 1/2)
//   V        = sum_n a_pn a'_qn omega_n R_hat(p-n, q-n) / (6 Lambda^2 D^(p+q+2) 2^(p+q) p! q!),
//              omega_n = n! (2n+5)!! 2^n
//   U_cross  = A B H(p, q) / (D^2 G),  G = 6 D^4 (2D)^(2N) (2N)!, H the integer coefficients of
//              G (6 D^4 Pi) Lambda^(-3/2) / (6 D^4 P^2) from the generating function.

#include "rigid_sphere_viscosity.hpp"

#include <algorithm>
#include <stdexcept>

namespace brackets {

namespace {

using Rows = std::vector<std::vector<mpz_class>>;
using ForEach = RigidSphereViscositySums::ForEach;

Rows square(int n) { return Rows(static_cast<std::size_t>(n), std::vector<mpz_class>(static_cast<std::size_t>(n))); }

mpz_class binomial(int n, int k)
{
    mpz_class b;
    mpz_bin_uiui(b.get_mpz_t(), static_cast<unsigned long>(n), static_cast<unsigned long>(k));
    return b;
}

mpz_class factorial(int n)
{
    mpz_class f;
    mpz_fac_ui(f.get_mpz_t(), static_cast<unsigned long>(n));
    return f;
}

// x^0 .. x^n
std::vector<mpz_class> powers(const mpz_class& x, int n)
{
    std::vector<mpz_class> y(static_cast<std::size_t>(n) + 1);
    y[0] = 1;
    for (int i = 1; i <= n; ++i) y[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i) - 1] * x;
    return y;
}

struct Masses {
    mpz_class A, B, D;
};

// sigma_pi = (-1)^i 2^i C(p,i) prod_{j=i+1}^{p} (2j + odd), odd = 2m+1 (5 for m = 5/2, 1 for m = 1/2)
Rows sonine_integers(int odd, int N)
{
    Rows s;
    for (int p = 0; p <= N; ++p) {
        std::vector<mpz_class> row(static_cast<std::size_t>(p) + 1);
        mpz_class product = 1;  // prod_{j=i+1}^{p}
        for (int i = p; i >= 0; --i) {
            row[static_cast<std::size_t>(i)] = binomial(p, i) * product;
            row[static_cast<std::size_t>(i)] <<= static_cast<mp_bitcnt_t>(i);
            if (i % 2 != 0) row[static_cast<std::size_t>(i)] = -row[static_cast<std::size_t>(i)];
            product *= 2 * i + odd;
        }
        s.push_back(row);
    }
    return s;
}

// B(p, q) = sum_{i <= p, j <= q} X[p][i] X[q][j] h[i + j + shift], symmetric, in O(N^3).
// One item per row p (each writes only its own entries).
Rows hankel_form(const Rows& X, const std::vector<mpz_class>& h, int shift, const ForEach& for_each)
{
    const int n = static_cast<int>(X.size());
    Rows half = square(n), B = square(n);
    for_each(static_cast<std::size_t>(n), [&](std::size_t row) {
        const int p = static_cast<int>(row);
        for (int j = 0; j < n; ++j) {
            mpz_class& sum = half[p][j];
            for (int i = 0; i <= p; ++i) mpz_addmul(sum.get_mpz_t(), X[p][i].get_mpz_t(), h[i + j + shift].get_mpz_t());
        }
    });
    for_each(static_cast<std::size_t>(n), [&](std::size_t row) {
        const int p = static_cast<int>(row);
        for (int q = 0; q <= p; ++q) {
            mpz_class sum = 0;
            for (int j = 0; j <= q; ++j) mpz_addmul(sum.get_mpz_t(), X[q][j].get_mpz_t(), half[p][j].get_mpz_t());
            B[p][q] = sum;
            if (q != p) B[q][p] = sum;
        }
    });
    return B;
}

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

// Hankel form of U_self: sum_ij sigma'_pi sigma'_qj mu_hat_(i+j+2)
Rows unscattered_self(const Rows& s52, const Masses& m, int N, const ForEach& for_each)
{
    const std::vector<mpz_class> two_D = powers(2 * m.D, N);
    Rows X = s52;
    for (int p = 0; p <= N; ++p)
        for (int i = 0; i <= p; ++i) X[p][i] *= two_D[static_cast<std::size_t>(p - i)];
    return hankel_form(X, moments(m, 2 * N + 2), 2, for_each);
}

// a_pn, the integer coefficients of Lambda D^(p+1) Ahat_p(u, v) (of u^n v^(p-n)):
//   k even, e = k/2: C(p,k) (4AB)^e [Lambda/(k+1)] C(p-k,i) A^(i+1) B^(p-k-i)      at n = i+e
//                  + C(p,k) (4AB)^e [Lambda k/((k+1)(k+3))] C(p-k,i) A^i B^(p-k-i+1)   at n = i+e-1
//   k odd:           C(p,k) (4AB)^((k+1)/2) [Lambda/(k+2)] C(p-k,i) A^i B^(p-k-i)      at n = i+(k-1)/2
Rows projection(const Masses& m, int N, const mpz_class& Lambda, const ForEach& for_each)
{
    const std::vector<mpz_class> a = powers(m.A, N + 1), b = powers(m.B, N + 1), four_AB = powers(4 * m.A * m.B, N + 1);
    Rows c(static_cast<std::size_t>(N) + 1);
    for_each(c.size(), [&](std::size_t item) {
        const int p = static_cast<int>(item);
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
        c[item] = std::move(row);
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
    Rows V = square(N + 1);
    for_each(static_cast<std::size_t>(N) + 1, [&](std::size_t item) {
        const int p = static_cast<int>(item);
        for (int q = 0; q <= N; ++q) {
            mpz_class sum = 0, t;
            for (int n = 0; n <= std::min(p, q); ++n) {
                mpz_mul(t.get_mpz_t(), aw[p][n].get_mpz_t(), a_prime[q][n].get_mpz_t());
                mpz_addmul(sum.get_mpz_t(), t.get_mpz_t(), R[p - n][q - n].get_mpz_t());
            }
            V[p][q] = sum;
        }
    });
    return V;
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

// The four tables of one mixture view, in lowest terms at the end: S = (U - V)/2.
class Assembly {
public:
    Assembly(int N, const mpz_class& Lambda) : N_(N), Lambda2_(Lambda * Lambda)
    {
        for (int n = 0; n <= 2 * N + 2; ++n) two_pow_.push_back(mpz_class(1) << static_cast<mp_bitcnt_t>(n));
        for (int n = 0; n <= N; ++n) fac_.push_back(factorial(n));
    }

    // V's denominator 6 Lambda^2 D^(p+q+2) 2^(p+q) p! q!
    mpz_class V_denominator(const std::vector<mpz_class>& D_pow, int p, int q) const
    {
        return 6 * Lambda2_ * D_pow[p + q + 2] * two_pow_[p + q] * fac_[p] * fac_[q];
    }

    // U_self = 2 Hank / (3 (2D)^(p+q+2) 2^(p+q) p! q!): over the common denominator
    // 12 Lambda^2 2^(p+q+2) D^(p+q+2) 2^(p+q) p! q! the difference U - V has the
    // numerator 4 Lambda^2 Hank - 2^(p+q+2) V (and S = (U - V)/2 one more 2).
    std::vector<mpq_class> self(const Rows& hank, const Rows& V, const mpz_class& D, const ForEach& for_each) const
    {
        const std::vector<mpz_class> D_pow = powers(D, 2 * N_ + 2);
        std::vector<mpq_class> S(static_cast<std::size_t>((N_ + 1) * (N_ + 1)));
        for_each(static_cast<std::size_t>(N_) + 1, [&](std::size_t item) {
            const int p = static_cast<int>(item);
            for (int q = 0; q <= N_; ++q) {
                mpq_class& s = S[static_cast<std::size_t>(p * (N_ + 1) + q)];
                s = mpq_class(4 * Lambda2_ * hank[p][q] - two_pow_[p + q + 2] * V[p][q],
                              2 * two_pow_[p + q + 2] * V_denominator(D_pow, p, q));
                s.canonicalize();
            }
        });
        return S;
    }

    std::vector<mpq_class> cross(const Rows& H, const Rows& V, const Masses& m, const ForEach& for_each) const
    {
        const std::vector<mpz_class> D_pow = powers(m.D, 2 * N_ + 4);  // D^4 in G even at N = 0
        const mpz_class G = 6 * D_pow[4] * powers(2 * m.D, 2 * N_)[static_cast<std::size_t>(2 * N_)] * factorial(2 * N_);
        const mpz_class AB = m.A * m.B, D2G = D_pow[2] * G;
        std::vector<mpq_class> S(static_cast<std::size_t>((N_ + 1) * (N_ + 1)));
        for_each(static_cast<std::size_t>(N_) + 1, [&](std::size_t item) {
            const int p = static_cast<int>(item);
            for (int q = 0; q <= N_; ++q) {
                const mpz_class Vden = V_denominator(D_pow, p, q);
                mpq_class& s = S[static_cast<std::size_t>(p * (N_ + 1) + q)];
                s = mpq_class(AB * H[p][q] * Vden - V[p][q] * D2G, 2 * D2G * Vden);
                s.canonicalize();
            }
        });
        return S;
    }

private:
    int N_;
    mpz_class Lambda2_;
    std::vector<mpz_class> two_pow_, fac_;
};

}  // namespace

RigidSphereViscositySums::RigidSphereViscositySums(const mpq_class& M1, const mpq_class& M2, int N,
                                                   const ForEach& for_each_)
    : N_(N)
{
    const ForEach serial = [](std::size_t count, const std::function<void(std::size_t)>& body) {
        for (std::size_t i = 0; i < count; ++i) body(i);
    };
    const ForEach& for_each = for_each_ ? for_each_ : serial;
    if (N < 0) throw std::invalid_argument("order N must be >= 0");
    if (M1 <= 0 || M2 <= 0 || M1 + M2 != 1) throw std::invalid_argument("mass fractions must be > 0 and add up to 1");
    const Masses plain{M1.get_num(), M2.get_num(), M1.get_den()}, exchanged{plain.B, plain.A, plain.D},
        equal{1, 1, 2};

    mpz_class Lambda = 1;
    for (int k = 2; k <= N + 3; ++k) mpz_lcm_ui(Lambda.get_mpz_t(), Lambda.get_mpz_t(), static_cast<unsigned long>(k));
    std::vector<mpz_class> omega(static_cast<std::size_t>(N) + 1);
    {
        mpz_class dd = 15;  // (2n+5)!!
        for (int n = 0; n <= N; ++n) {
            if (n > 0) dd *= 2 * n + 5;
            omega[static_cast<std::size_t>(n)] = factorial(n) * dd;
            omega[static_cast<std::size_t>(n)] <<= static_cast<mp_bitcnt_t>(n);
        }
    }
    std::vector<mpz_class> factorials;
    for (int k = 0; k <= 2 * N + 1; ++k) factorials.push_back(factorial(k));
    const Rows s52 = sonine_integers(5, N);
    const Rows R = hankel_form(sonine_integers(1, N), factorials, 1, for_each);

    const Assembly assembly(N, Lambda);
    const Rows c1 = projection(plain, N, Lambda, for_each), c2 = projection(exchanged, N, Lambda, for_each);
    self_plain_ = assembly.self(unscattered_self(s52, plain, N, for_each), scattered(c1, c1, omega, R, N, for_each),
                                plain.D, for_each);
    self_exchanged_ = assembly.self(unscattered_self(s52, exchanged, N, for_each),
                                    scattered(c2, c2, omega, R, N, for_each), plain.D, for_each);
    cross_ = assembly.cross(unscattered_cross(plain, N), scattered(c1, c2, omega, R, N, for_each), plain, for_each);

    const Rows ch = projection(equal, N, Lambda, for_each);
    const Rows V = scattered(ch, ch, omega, R, N, for_each);
    const std::vector<mpq_class> self = assembly.self(unscattered_self(s52, equal, N, for_each), V, equal.D, for_each),
                                 across = assembly.cross(unscattered_cross(equal, N), V, equal, for_each);
    simple_.resize(self.size());
    for (std::size_t i = 0; i < self.size(); ++i) simple_[i] = self[i] + across[i];
}

}  // namespace brackets
