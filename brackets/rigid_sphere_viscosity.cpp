// The rigid-sphere viscosity sums in integer arithmetic: every table is an integer
// over a denominator known in advance (powers of 2 and of D, factorials, an lcm),
// and each sum is kept over it (a Fraction, not in lowest terms). With the mass fractions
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

#include "brackets/rigid_sphere_viscosity.hpp"

#include <stdexcept>

#include "brackets/isotropic_scattering.hpp"
#include "brackets/unscattered.hpp"

namespace brackets {

namespace {

using tables::factorial;
using tables::ForEach;
using tables::hankel_form;
using tables::Masses;
using tables::powers;
using tables::projection;
using tables::Rows;
using tables::scattered;
using tables::sonine_integers;
using tables::unscattered_cross;
using tables::unscattered_self;

// The tables of one mixture view over their common denominators: S = (U - V)/2.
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
    std::vector<Fraction> self(const Rows& hank, const Rows& V, const mpz_class& D, const ForEach& for_each) const
    {
        const std::vector<mpz_class> D_pow = powers(D, 2 * N_ + 2);
        const mpz_class four_Lambda2 = 4 * Lambda2_;
        std::vector<Fraction> S(static_cast<std::size_t>((N_ + 1) * (N_ + 1)));
        for_each(static_cast<std::size_t>(N_) + 1, [&](std::size_t item) {
            const int p = static_cast<int>(item);
            for (int q = 0; q <= N_; ++q) {
                Fraction& s = S[static_cast<std::size_t>(p * (N_ + 1) + q)];
                const auto shift = static_cast<mp_bitcnt_t>(p + q + 2);
                // num = 4 Lambda^2 Hank - 2^(p+q+2) V, den = 2^(p+q+3) Vden
                mpz_mul(s.num.get_mpz_t(), four_Lambda2.get_mpz_t(), hank[p][q].get_mpz_t());
                mpz_mul_2exp(s.den.get_mpz_t(), V[p][q].get_mpz_t(), shift);
                mpz_sub(s.num.get_mpz_t(), s.num.get_mpz_t(), s.den.get_mpz_t());
                s.den = V_denominator(D_pow, p, q);
                mpz_mul_2exp(s.den.get_mpz_t(), s.den.get_mpz_t(), shift + 1);
            }
        });
        return S;
    }

    std::vector<Fraction> cross(const Rows& H, const Rows& V, const Masses& m, const ForEach& for_each) const
    {
        const std::vector<mpz_class> D_pow = powers(m.D, 2 * N_ + 4);  // D^4 in G even at N = 0
        const mpz_class G = 6 * D_pow[4] * powers(2 * m.D, 2 * N_)[static_cast<std::size_t>(2 * N_)] * factorial(2 * N_);
        const mpz_class AB = m.A * m.B, D2G = D_pow[2] * G;
        const mpz_class two_D2G = 2 * D2G;
        std::vector<Fraction> S(static_cast<std::size_t>((N_ + 1) * (N_ + 1)));
        for_each(static_cast<std::size_t>(N_) + 1, [&](std::size_t item) {
            const int p = static_cast<int>(item);
            mpz_class t;
            for (int q = 0; q <= N_; ++q) {
                const mpz_class Vden = V_denominator(D_pow, p, q);
                Fraction& s = S[static_cast<std::size_t>(p * (N_ + 1) + q)];
                // num = A B H Vden - V D^2 G, den = 2 D^2 G Vden
                mpz_mul(t.get_mpz_t(), AB.get_mpz_t(), H[p][q].get_mpz_t());
                mpz_mul(s.num.get_mpz_t(), t.get_mpz_t(), Vden.get_mpz_t());
                mpz_submul(s.num.get_mpz_t(), V[p][q].get_mpz_t(), D2G.get_mpz_t());
                mpz_mul(s.den.get_mpz_t(), two_D2G.get_mpz_t(), Vden.get_mpz_t());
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
    const std::vector<Fraction> self = assembly.self(unscattered_self(s52, equal, N, for_each), V, equal.D, for_each),
                                across = assembly.cross(unscattered_cross(equal, N), V, equal, for_each);
    simple_.resize(self.size());
    for_each(static_cast<std::size_t>(N) + 1, [&](std::size_t item) {
        // a/b + c/d = (a d + c b) / (b d), no gcd
        for (std::size_t i = item * static_cast<std::size_t>(N + 1); i < (item + 1) * static_cast<std::size_t>(N + 1); ++i) {
            Fraction& s = simple_[i];
            mpz_mul(s.num.get_mpz_t(), self[i].num.get_mpz_t(), across[i].den.get_mpz_t());
            mpz_addmul(s.num.get_mpz_t(), across[i].num.get_mpz_t(), self[i].den.get_mpz_t());
            mpz_mul(s.den.get_mpz_t(), self[i].den.get_mpz_t(), across[i].den.get_mpz_t());
        }
    });
}

}  // namespace brackets
