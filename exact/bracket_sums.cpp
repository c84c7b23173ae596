// The regrouped bracket sums. With L = p + q, s the upper end of the r-range and
// Phi(k, s) = 2 (2s-1)!! (s-1-k)! phi(k, s), every factorial of the coefficient
// terms cancels into Phi, and the sums become (integers over known denominators):
//
//   Sx(p, q) = sum_k g_x(L, k) p^(k) q^(k) / (D_ab 2^(L+1) p! q!),
//     g_x(L, k) = (-1)^k 4^k [a_k (2s+1) Phi(k, s) - b_k Phi(k+1, s+1)],  s = L+1-k;
//   Ss(p, q): the same with a_even, b_even, over D_ab 2^(2L+1) p! q!;
//   S'(p, q) = sum_t omega(L, t) p^(t) q^(t) / (2^(L+1) C_den D^(L+1) T_L! p! q!),  T_L = floor(L/2),
//     omega(L, t) = 2^t B^(L-2t) (T_L!/t!) sum_{k=0}^{t} (-1)^k C(t, k) h^(t-k) Y(k, L+1-t),
//     Y(k, s) = A (2s+1) u1_k Phi(k, s) - B u0_k Phi(k+1, s+1),   h = (A - B) D,
//     u1_k = sum_{w=1}^{k} C(k, w) C_den c_w     e_n^(k-w) e_d^w   (= C_den k! e_d^k U1_k),
//     u0_k = sum_{w=0}^{k} C(k, w) C_den c_{w+1} e_n^(k-w) e_d^w   (= C_den k! e_d^k U0_k);
//   the exchanged view swaps A and B (h changes sign; u0, u1 are symmetric).
//
// p^(k) = p (p-1) ... (p-k+1) is the falling factorial: 1/((p-k)! (q-k)!) = p^(k) q^(k)/(p! q!).

#include "bracket_sums.hpp"

#include <algorithm>
#include <cmath>

namespace exact {

namespace {

std::size_t pair_count(int N) { return static_cast<std::size_t>(N + 1) * static_cast<std::size_t>(N + 2) / 2; }

// Entries (L, k) with 0 <= L <= 2N, 0 <= k <= floor(L/2), row by row.
class LkIndex {
public:
    explicit LkIndex(int N) : offset_(static_cast<std::size_t>(2 * N) + 2)
    {
        for (int L = 0; L <= 2 * N; ++L) offset_[L + 1] = offset_[L] + static_cast<std::size_t>(L / 2) + 1;
    }
    std::size_t size() const { return offset_.back(); }
    std::size_t at(int L, int k) const { return offset_[L] + static_cast<std::size_t>(k); }
    // The (L, k) of a flat index.
    std::pair<int, int> entry(std::size_t i) const
    {
        const auto L = static_cast<int>(std::upper_bound(offset_.begin(), offset_.end(), i) - offset_.begin()) - 1;
        return {L, static_cast<int>(i - offset_[L])};
    }

private:
    std::vector<std::size_t> offset_;
};

// Entries (s, k) of Y with 1 <= s <= 2N+1, 0 <= k <= min(s-1, 2N+1-s).
class SkIndex {
public:
    explicit SkIndex(int N) : N_(N), offset_(static_cast<std::size_t>(2 * N) + 3)
    {
        for (int s = 1; s <= 2 * N + 1; ++s) offset_[s + 1] = offset_[s] + static_cast<std::size_t>(k_max(s)) + 1;
    }
    int k_max(int s) const { return std::min(s - 1, 2 * N_ + 1 - s); }
    std::size_t size() const { return offset_.back(); }
    std::size_t at(int s, int k) const { return offset_[s] + static_cast<std::size_t>(k); }
    std::pair<int, int> entry(std::size_t i) const
    {
        const auto s = static_cast<int>(std::upper_bound(offset_.begin() + 1, offset_.end(), i) - offset_.begin()) - 1;
        return {s, static_cast<int>(i - offset_[s])};
    }

private:
    int N_;
    std::vector<std::size_t> offset_;
};

// The (p, q), p >= q, of a flat pair index p(p+1)/2 + q.
std::pair<int, int> pair_of(std::size_t index)
{
    auto p = static_cast<std::size_t>((std::sqrt(8.0 * static_cast<double>(index) + 1.0) - 1.0) / 2.0);
    while (p * (p + 1) / 2 > index) --p;
    while ((p + 1) * (p + 2) / 2 <= index) ++p;
    return {static_cast<int>(p), static_cast<int>(index - p * (p + 1) / 2)};
}

std::size_t Lk_count(int N) { return LkIndex(N).size(); }
std::size_t sk_count(int N) { return SkIndex(N).size(); }

mpz_class factorial(unsigned long n)
{
    mpz_class f;
    mpz_fac_ui(f.get_mpz_t(), n);
    return f;
}

std::vector<mpz_class> powers(const mpz_class& x, int n)
{
    std::vector<mpz_class> p(static_cast<std::size_t>(n) + 1);
    p[0] = 1;
    for (int i = 1; i <= n; ++i) p[i] = p[i - 1] * x;
    return p;
}

// sum_{k=0}^{m} g[k] p^(k) q^(k), m = min(p, q), by Horner from k = m down.
mpz_class falling_horner(const mpz_class* g, int p, int q)
{
    const int m = std::min(p, q);
    mpz_class acc = g[m];
    for (int k = m - 1; k >= 0; --k) {
        acc *= static_cast<unsigned long>(p - k) * static_cast<unsigned long>(q - k);
        acc += g[k];
    }
    return acc;
}

mpq_class reduced(const mpz_class& numerator, const mpz_class& denominator)
{
    mpq_class q(numerator, denominator);
    q.canonicalize();
    return q;
}

// Everything one mixture needs on the way to the sums.
struct Builder {
    Builder(const MassFractions& fractions, int order, const MixtureFreeTables& tables)
        : mass(fractions), N(order), T(tables), Lk(order), sk(order), factorials(static_cast<std::size_t>(order) + 1)
    {
        for (int n = 0; n <= N; ++n) factorials[n] = factorial(static_cast<unsigned long>(n));
    }

    // u1_k, u0_k for 0 <= k <= N
    void build_u(Work& work)
    {
        const std::vector<mpz_class> en = powers(mass.e_n, N), ed = powers(mass.e_d, N);
        u1.resize(static_cast<std::size_t>(N) + 1);
        u0.resize(static_cast<std::size_t>(N) + 1);
        work.for_each(static_cast<std::size_t>(N) + 1, [&](std::size_t i) {
            const auto k = static_cast<int>(i);
            mpz_class one, zero, c, term;
            c = 1;  // C(k, w), running
            for (int w = 0; w <= k; ++w) {
                term = c * en[k - w] * ed[w];
                if (w >= 1) one += term * T.c_scaled(w);
                zero += term * T.c_scaled(w + 1);
                c *= static_cast<unsigned long>(k - w);
                mpz_divexact_ui(c.get_mpz_t(), c.get_mpz_t(), static_cast<unsigned long>(w + 1));
            }
            u1[k] = one;
            u0[k] = zero;
        });
    }

    // g_x, g_s over (L, k); Y and Y' (both views) over (s, k)
    void build_G_and_Y(Work& work)
    {
        g_x.resize(Lk.size());
        g_s.resize(Lk.size());
        Y_plain.resize(sk.size());
        Y_exchanged.resize(sk.size());
        const std::size_t n_G = Lk.size();
        work.for_each(n_G + sk.size(), [&](std::size_t i) {
            mpz_class one, zero;
            if (i < n_G) {
                const auto [L, k] = Lk.entry(i);
                const int s = L + 1 - k;
                const mpz_class& Phi1 = T.Phi(k, s);
                const mpz_class& Phi0 = T.Phi(k + 1, s + 1);
                const unsigned long two_k = 2 * static_cast<unsigned long>(k);
                one = T.a(k) * Phi1;
                one *= 2 * s + 1;
                zero = T.b(k) * Phi0;
                g_x[i] = one - zero;
                mpz_mul_2exp(g_x[i].get_mpz_t(), g_x[i].get_mpz_t(), two_k);
                one = T.a_even(k) * Phi1;
                one *= 2 * s + 1;
                zero = T.b_even(k) * Phi0;
                g_s[i] = one - zero;
                mpz_mul_2exp(g_s[i].get_mpz_t(), g_s[i].get_mpz_t(), two_k);
                if (k % 2 != 0) {
                    mpz_neg(g_x[i].get_mpz_t(), g_x[i].get_mpz_t());
                    mpz_neg(g_s[i].get_mpz_t(), g_s[i].get_mpz_t());
                }
            } else {
                const std::size_t j = i - n_G;
                const auto [s, k] = sk.entry(j);
                one = u1[k] * T.Phi(k, s);
                one *= 2 * s + 1;
                zero = u0[k] * T.Phi(k + 1, s + 1);
                Y_plain[j] = mass.A * one - mass.B * zero;
                Y_exchanged[j] = mass.B * one - mass.A * zero;
            }
        });
    }

    // omega(L, t) of both views
    void build_omega(Work& work)
    {
        const mpz_class h = (mass.A - mass.B) * mass.D;
        const std::vector<mpz_class> A_pow = powers(mass.A, 2 * N), B_pow = powers(mass.B, 2 * N);
        omega_plain.resize(Lk.size());
        omega_exchanged.resize(Lk.size());
        const std::size_t n = Lk.size();
        work.for_each(2 * n, [&](std::size_t i) {
            const bool plain = i < n;
            const std::size_t e = plain ? i : i - n;
            const auto [L, t] = Lk.entry(e);
            const int s = L + 1 - t;
            const std::vector<mpz_class>& Y = plain ? Y_plain : Y_exchanged;
            const mpz_class h_view = plain ? h : mpz_class(-h);
            mpz_class acc, c = 1, term;  // c = C(t, k), running
            for (int k = 0; k <= t; ++k) {
                acc *= h_view;
                term = c * Y[sk.at(s, k)];
                if (k % 2 != 0) acc -= term;
                else acc += term;
                c *= static_cast<unsigned long>(t - k);
                mpz_divexact_ui(c.get_mpz_t(), c.get_mpz_t(), static_cast<unsigned long>(k + 1));
            }
            acc *= (plain ? B_pow : A_pow)[L - 2 * t];
            mpz_class falling = factorials[L / 2];
            mpz_divexact(falling.get_mpz_t(), falling.get_mpz_t(), factorials[t].get_mpz_t());
            acc *= falling;
            mpz_mul_2exp(acc.get_mpz_t(), acc.get_mpz_t(), static_cast<mp_bitcnt_t>(t));
            (plain ? omega_plain : omega_exchanged)[e] = acc;
        });
    }

    const MassFractions& mass;
    const int N;
    const MixtureFreeTables& T;
    const LkIndex Lk;
    const SkIndex sk;
    std::vector<mpz_class> factorials;
    std::vector<mpz_class> u1, u0;
    std::vector<mpz_class> g_x, g_s, Y_plain, Y_exchanged, omega_plain, omega_exchanged;
};

}  // namespace

std::size_t BracketSums::work_units(int N)
{
    return MixtureFreeTables::work_units(N) + static_cast<std::size_t>(N + 1) + Lk_count(N) + sk_count(N) +
           2 * Lk_count(N) + 4 * pair_count(N);
}

BracketSums::BracketSums(double m1, double m2, int N, Work& work) : N_(N), mass_(m1, m2)
{
    const std::shared_ptr<const MixtureFreeTables> tables = mixture_free_tables(N, work);
    Builder b(mass_, N, *tables);
    b.build_u(work);
    b.build_G_and_Y(work);
    b.build_omega(work);

    const std::size_t pairs = pair_count(N);
    Sx_.resize(pairs);
    Ss_.resize(pairs);
    S_plain_.resize(pairs);
    S_exchanged_.resize(pairs);
    const mpz_class D_ab = tables->D_ab();
    const mpz_class S_prime_den = tables->C_den();
    const std::vector<mpz_class> D_pow = powers(mass_.D, 2 * N + 1);
    work.for_each(4 * pairs, [&](std::size_t i) {
        const std::size_t pair = i / 4;
        const int kind = static_cast<int>(i % 4);
        const auto [p, q] = pair_of(pair);
        const int L = p + q;
        const std::size_t row = b.Lk.at(L, 0);
        mpz_class den = b.factorials[p] * b.factorials[q];
        if (kind == 0) {
            den *= D_ab;
            mpz_mul_2exp(den.get_mpz_t(), den.get_mpz_t(), static_cast<mp_bitcnt_t>(L + 1));
            Sx_[pair] = reduced(falling_horner(&b.g_x[row], p, q), den);
        } else if (kind == 1) {
            den *= D_ab;
            mpz_mul_2exp(den.get_mpz_t(), den.get_mpz_t(), static_cast<mp_bitcnt_t>(2 * L + 1));
            Ss_[pair] = reduced(falling_horner(&b.g_s[row], p, q), den);
        } else {
            den *= S_prime_den * D_pow[L + 1] * b.factorials[L / 2];
            mpz_mul_2exp(den.get_mpz_t(), den.get_mpz_t(), static_cast<mp_bitcnt_t>(L + 1));
            const std::vector<mpz_class>& omega = kind == 2 ? b.omega_plain : b.omega_exchanged;
            (kind == 2 ? S_plain_ : S_exchanged_)[pair] = reduced(falling_horner(&omega[row], p, q), den);
        }
    });
}

}  // namespace exact
