#include "rigid_sphere_viscosity.hpp"

#include <stdexcept>
#include <utility>

#include "sonine.hpp"

namespace brackets {

namespace {

using Matrix = std::vector<std::vector<mpq_class>>;
using Poll = std::function<void()>;

Matrix square(int n) { return Matrix(static_cast<std::size_t>(n), std::vector<mpq_class>(static_cast<std::size_t>(n))); }

mpq_class binomial(int n, int k)
{
    mpz_class b;
    mpz_bin_uiui(b.get_mpz_t(), static_cast<unsigned long>(n), static_cast<unsigned long>(k));
    return mpq_class(b);
}

mpq_class power(const mpq_class& x, int e)
{
    mpq_class y = 1;
    for (int i = 0; i < e; ++i) y *= x;
    return y;
}

// Rows s[p][i] of the Sonine coefficients of index m, p = 0..N.
Matrix sonine_table(const mpq_class& m, int N)
{
    Matrix s;
    for (int p = 0; p <= N; ++p) s.push_back(sonine_coefficients(m, p));
    return s;
}

// B(p, q) = sum_{i <= p, j <= q} s[p][i] s[q][j] h[i + j + shift], p, q = 0..N, in O(N^3).
Matrix hankel_form(const Matrix& s, const std::vector<mpq_class>& h, int shift, const Poll& poll)
{
    const int n = static_cast<int>(s.size());
    Matrix half = square(n), B = square(n);
    for (int p = 0; p < n; ++p) {
        poll();
        for (int j = 0; j < n; ++j) {
            mpq_class sum = 0;
            for (int i = 0; i <= p; ++i) sum += s[p][i] * h[static_cast<std::size_t>(i + j + shift)];
            half[p][j] = sum;
        }
    }
    for (int p = 0; p < n; ++p) {
        poll();
        for (int q = 0; q <= p; ++q) {
            mpq_class sum = 0;
            for (int j = 0; j <= q; ++j) sum += s[q][j] * half[p][j];
            B[p][q] = B[q][p] = sum;
        }
    }
    return B;
}

// c[p][n]: Gbar_p = sum_n c_pn S_{5/2}^(n)(u) S_{1/2}^(p-n)(v) G0°G0 for C = a G0 + b g,
// a^2 = alpha, b^2 = beta. The direction average of (C^2)^p C°C is Ahat_p(u, v) G0°G0,
//   Ahat_p = < (C^2)^p [a^2 + 2ab (w/sqrt(u)) y + b^2 (v/u) P2(y)] >_y,
//   C^2 = alpha u + beta v + 2ab sqrt(uv) y,  y = cos(G0, g) uniform on [-1, 1],
// homogeneous of degree p, and c_pn = [u^n v^(p-n)] Ahat_p / C(p, n).
Matrix isotropic_projection(const mpq_class& alpha, const mpq_class& beta, int N, const Poll& poll)
{
    const mpq_class ab2 = alpha * beta;  // (ab)^2
    Matrix c;
    for (int p = 0; p <= N; ++p) {
        poll();
        std::vector<mpq_class> a_hat(static_cast<std::size_t>(p) + 1);
        for (int k = 0; k <= p; ++k) {
            // binom(p, k) (2ab)^k (alpha u + beta v)^(p-k) (uv)^(k/2) <y^k ...>
            const int e = k / 2;
            mpq_class weight;  // the y-average times the a, b factors, and the shift of n
            int shift = 0;
            if (k % 2 == 0) {
                // a^2 <y^k> + b^2 (v/u) <P2 y^k>: two terms of different shift
                const mpq_class common = binomial(p, k) * power(4 * ab2, e);
                for (int i = 0; i <= p - k; ++i) {
                    const mpq_class base = common * binomial(p - k, i) * power(alpha, i) * power(beta, p - k - i);
                    a_hat[static_cast<std::size_t>(i + e)] += base * alpha / (k + 1);
                    if (k >= 2) a_hat[static_cast<std::size_t>(i + e - 1)] += base * beta * k / ((k + 1) * (k + 3));
                }
                continue;
            }
            // 2ab (w/sqrt(u)) <y^(k+1)>: (2ab)^(k+1) u^((k-1)/2) v^((k+1)/2) / (k+2)
            weight = binomial(p, k) * power(4 * ab2, (k + 1) / 2) / (k + 2);
            shift = (k - 1) / 2;
            for (int i = 0; i <= p - k; ++i) {
                a_hat[static_cast<std::size_t>(i + shift)] +=
                    weight * binomial(p - k, i) * power(alpha, i) * power(beta, p - k - i);
            }
        }
        std::vector<mpq_class> row(static_cast<std::size_t>(p) + 1);
        for (int n = 0; n <= p; ++n) row[static_cast<std::size_t>(n)] = a_hat[static_cast<std::size_t>(n)] / binomial(p, n);
        c.push_back(row);
    }
    return c;
}

// V(p, q) = sum_n c[p][n] c'[q][n] nu_n R(p-n, q-n)
Matrix scattered(const Matrix& c, const Matrix& c_prime, const std::vector<mpq_class>& nu, const Matrix& R, int N,
                 const Poll& poll)
{
    Matrix V = square(N + 1);
    for (int p = 0; p <= N; ++p) {
        poll();
        for (int q = 0; q <= N; ++q) {
            mpq_class sum = 0;
            for (int n = 0; n <= std::min(p, q); ++n) sum += c[p][n] * c_prime[q][n] * nu[n] * R[p - n][q - n];
            V[p][q] = sum;
        }
    }
    return V;
}

// mu_n = sum_k (k+1) n! C(n+1/2, n-k) alpha^(n-k) beta^k = (sqrt(pi)/2) <w C^2n>, C = a G0 + b g
std::vector<mpq_class> central_moments(const mpq_class& alpha, const mpq_class& beta, int n_max)
{
    std::vector<mpq_class> mu(static_cast<std::size_t>(n_max) + 1);
    for (int n = 0; n <= n_max; ++n) {
        // t_k = n!/(n-k)! prod_{j=k+1}^{n} (j + 1/2), from t_n = n! down
        mpq_class t = 1;
        for (int i = 2; i <= n; ++i) t *= i;
        mpq_class sum = 0;
        for (int k = n; k >= 0; --k) {
            sum += (k + 1) * t * power(alpha, n - k) * power(beta, k);
            if (k > 0) t = t * mpq_class(2 * k + 1, 2) / (n - k + 1);
        }
        mu[static_cast<std::size_t>(n)] = sum;
    }
    return mu;
}

// U self: (2/3) sum_ij s_pi s_qj mu_(i+j+2)
Matrix unscattered_self(const Matrix& s52, const mpq_class& alpha, const mpq_class& beta, int N, const Poll& poll)
{
    Matrix U = hankel_form(s52, central_moments(alpha, beta, 2 * N + 2), 2, poll);
    for (auto& row : U) {
        for (auto& x : row) x *= mpq_class(2, 3);
    }
    return U;
}

// A polynomial in z1, z2 of low degree, dense.
struct Bivariate {
    explicit Bivariate(int degree) : c(square(degree + 1)) {}
    int degree() const { return static_cast<int>(c.size()) - 1; }
    Matrix c;
};

Bivariate times(const Bivariate& x, const Bivariate& y)
{
    Bivariate z(x.degree() + y.degree());
    for (int a = 0; a <= x.degree(); ++a)
        for (int b = 0; b <= x.degree(); ++b)
            if (x.c[a][b] != 0)
                for (int i = 0; i <= y.degree(); ++i)
                    for (int j = 0; j <= y.degree(); ++j) z.c[a + i][b + j] += x.c[a][b] * y.c[i][j];
    return z;
}

Bivariate plus(const Bivariate& x, const Bivariate& y, const mpq_class& fx, const mpq_class& fy)
{
    Bivariate z(std::max(x.degree(), y.degree()));
    for (int a = 0; a <= x.degree(); ++a)
        for (int b = 0; b <= x.degree(); ++b) z.c[a][b] += fx * x.c[a][b];
    for (int a = 0; a <= y.degree(); ++a)
        for (int b = 0; b <= y.degree(); ++b) z.c[a][b] += fy * y.c[a][b];
    return z;
}

// U cross from its generating function (see the header).
Matrix unscattered_cross(const mpq_class& M1, const mpq_class& M2, int N)
{
    const mpq_class rho2 = M1 * M2;
    Bivariate P(2), Lambda(1), D(1);
    P.c[0][0] = 1, P.c[1][0] = -1, P.c[0][1] = -1, P.c[1][1] = 1;
    Lambda.c[0][0] = 1, Lambda.c[1][0] = -M2, Lambda.c[0][1] = -M1;
    D.c[1][0] = 1, D.c[0][1] = -1;  // z1 - z2
    const Bivariate R = plus(plus(times(D, D), times(D, Lambda), rho2, M1 - M2), times(Lambda, Lambda), 1, -1);
    const Bivariate Pi = plus(plus(times(P, P), times(R, P), mpq_class(5, 2), mpq_class(20, 3)), times(R, R), 1, 4);
    // Lambda^(-3/2): [z1^a z2^b] = (3/2)_(a+b) / (a! b!) M2^a M1^b
    Matrix H = square(N + 1);
    {
        Matrix L = square(N + 1);
        for (int a = 0; a <= N; ++a) {
            for (int b = 0; b <= N; ++b) {
                if (a == 0 && b == 0) {
                    L[0][0] = 1;
                } else if (a > 0) {
                    L[a][b] = L[a - 1][b] * mpq_class(2 * (a + b) + 1, 2) * M2 / a;
                } else {
                    L[a][b] = L[a][b - 1] * mpq_class(2 * (a + b) + 1, 2) * M1 / b;
                }
            }
        }
        for (int a = 0; a <= N; ++a)
            for (int b = 0; b <= N; ++b) {
                mpq_class sum = 0;
                for (int i = 0; i <= std::min(a, Pi.degree()); ++i)
                    for (int j = 0; j <= std::min(b, Pi.degree()); ++j)
                        if (Pi.c[i][j] != 0) sum += Pi.c[i][j] * L[a - i][b - j];
                H[a][b] = sum;
            }
    }
    // divide by P^2 = (1-z1)^2 (1-z2)^2: two running sums along each variable
    for (int pass = 0; pass < 2; ++pass) {
        for (int a = 1; a <= N; ++a)
            for (int b = 0; b <= N; ++b) H[a][b] += H[a - 1][b];
        for (int a = 0; a <= N; ++a)
            for (int b = 1; b <= N; ++b) H[a][b] += H[a][b - 1];
    }
    for (auto& row : H) {
        for (auto& x : row) x *= rho2;
    }
    return H;
}

std::vector<mpq_class> flat(const Matrix& U, const Matrix& V)
{
    std::vector<mpq_class> S;
    for (std::size_t p = 0; p < U.size(); ++p) {
        for (std::size_t q = 0; q < U.size(); ++q) S.push_back((U[p][q] - V[p][q]) / 2);
    }
    return S;
}

}  // namespace

RigidSphereViscositySums::RigidSphereViscositySums(const mpq_class& M1, const mpq_class& M2, int N,
                                                   const std::function<void()>& poll_)
    : N_(N)
{
    const Poll poll = poll_ ? poll_ : [] {};
    if (N < 0) throw std::invalid_argument("order N must be >= 0");
    if (M1 <= 0 || M2 <= 0 || M1 + M2 != 1) throw std::invalid_argument("mass fractions must be > 0 and add up to 1");
    const Matrix s52 = sonine_table(mpq_class(5, 2), N);
    // nu_n = (2/3) (sqrt(pi)/2) <u^2 S_n^2> = (2/3) Gamma(n+7/2) / (sqrt(pi) n!) ... times 2: (4/3)(2n+5)!!/(2^(n+3) n!)
    std::vector<mpq_class> nu(static_cast<std::size_t>(N) + 1);
    {
        mpq_class g(15, 8);  // Gamma(7/2)/sqrt(pi)
        for (int n = 0; n <= N; ++n) {
            if (n > 0) g = g * mpq_class(2 * n + 5, 2) / n;  // Gamma(n+7/2)/(sqrt(pi) n!)
            nu[static_cast<std::size_t>(n)] = mpq_class(4, 3) * g;
        }
    }
    std::vector<mpq_class> factorials(static_cast<std::size_t>(2 * N) + 2);
    factorials[0] = 1;
    for (std::size_t k = 1; k < factorials.size(); ++k) factorials[k] = factorials[k - 1] * static_cast<unsigned long>(k);
    const Matrix R = hankel_form(sonine_table(mpq_class(1, 2), N), factorials, 1, poll);

    const Matrix c1 = isotropic_projection(M1, M2, N, poll), c2 = isotropic_projection(M2, M1, N, poll);
    self_plain_ = flat(unscattered_self(s52, M1, M2, N, poll), scattered(c1, c1, nu, R, N, poll));
    self_exchanged_ = flat(unscattered_self(s52, M2, M1, N, poll), scattered(c2, c2, nu, R, N, poll));
    cross_ = flat(unscattered_cross(M1, M2, N), scattered(c1, c2, nu, R, N, poll));

    const mpq_class half(1, 2);
    const Matrix ch = isotropic_projection(half, half, N, poll);
    const Matrix V = scattered(ch, ch, nu, R, N, poll);
    const std::vector<mpq_class> self = flat(unscattered_self(s52, half, half, N, poll), V),
                                 across = flat(unscattered_cross(half, half, N), V);
    simple_.resize(self.size());
    for (std::size_t i = 0; i < self.size(); ++i) simple_[i] = self[i] + across[i];
}

}  // namespace brackets
