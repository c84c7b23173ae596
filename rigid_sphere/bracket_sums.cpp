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
//
// The numbers grow to thousands of bits, so the hot loops write into integers sized
// for their final value beforehand (no reallocation on the way) and never multiply
// an integer into itself (GMP would copy the operand first).

#include "rigid_sphere/bracket_sums.hpp"

#include "numeric/binomial_transform.hpp"
#include "runtime/parallel_release.hpp"

#include <algorithm>
#include <atomic>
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

private:
    std::vector<std::size_t> offset_;
};

// Items of one for_each taken from the end: the later items of every table here are
// the larger ones, and starting them first leaves no thread alone with a large one
// at the end.
std::size_t largest_first(std::size_t i, std::size_t count) { return count - 1 - i; }

// The s = 1..2N+1 of item i, from the middle outwards.
int middle_first(int N, std::size_t i) { return N + 1 + (i % 2 == 0 ? 1 : -1) * static_cast<int>((i + 1) / 2); }

// The k (or t) of an s: 0 <= k <= min(s-1, 2N+1-s).
int k_max_of(int N, int s) { return std::min(s - 1, 2 * N + 1 - s); }

// Work units of the items in proportion to their time: each cost counts operations
// times the size of their operands (which grows like the order L or s, in bits
// about bits((A-B)(A+B)) per order); each factor is the measured microseconds per
// unit of that cost at N = 200 on one core, so that a phase's units match its share.
std::size_t u_units(int k) { return cost_units(0.061, (k + 1.0) * (k + 1.0)); }
std::size_t g_units(int L) { return cost_units(0.0102, (L / 2 + 1.0) * (L + 1.0)); }
std::size_t Y_units(int N, int s)
{
    const int K = k_max_of(N, s);
    return cost_units(0.0236, (K + 1.0) * (s + K));
}
// K steps of the binomial transform, step t over K-t+1 entries of size s+t
std::size_t omega_units(int N, int s)
{
    const double K = k_max_of(N, s);
    // sum_{t=0}^{K} (K-t+1)(s+t)
    const double cost = (K + 1) * (K + 2) / 2 * s + K * (K + 1) * (K + 2) / 6;
    return cost_units(0.00443, cost);
}
std::size_t bits_units(int L) { return cost_units(0.173, L / 2 + 1.0); }

// Frees x's limbs now (x becomes 0).
void release(mpz_class& x) { mpz_class().swap(x); }

std::vector<mpz_class> powers(const mpz_class& x, int n)
{
    std::vector<mpz_class> p(static_cast<std::size_t>(n) + 1);
    p[0] = 1;
    for (int i = 1; i <= n; ++i) p[i] = p[i - 1] * x;
    return p;
}

mp_bitcnt_t bits(const mpz_class& x) { return mpz_sizeinbase(x.get_mpz_t(), 2); }

// An integer with room for `bit_count` bits, so that growing to them reallocates nothing.
mpz_class with_room(mp_bitcnt_t bit_count)
{
    mpz_class x;
    mpz_realloc2(x.get_mpz_t(), bit_count + GMP_NUMB_BITS);
    return x;
}

// For row L of an (L, k) table, the running maximum over k of the entries' bit counts:
// the room falling_horner needs, without visiting the row for every pair.
void running_max_bits(const std::vector<mpz_class>& table, const LkIndex& Lk, int L, std::vector<mp_bitcnt_t>& max_bits)
{
    mp_bitcnt_t running = 0;
    for (int k = 0; k <= L / 2; ++k) {
        running = std::max(running, bits(table[Lk.at(L, k)]));
        max_bits[Lk.at(L, k)] = running;
    }
}

// For the pairs (L - q, q) of one anti-diagonal, q_lo <= q <= q_hi <= L/2 (so m = min(p, q)
// = q): sum_{k=0}^{q} g[k] p^(k) q^(k) into out[q - q_lo], by Horner from k = q down; g_bits[q]
// is the largest bit count among g[0..q]. One pass over k serves every pair of the block,
// so each g[k] is fetched once for all of them.
void falling_horner_block(const mpz_class* g, const mp_bitcnt_t* g_bits, int L, int q_lo, int q_hi,
                          std::vector<mpz_class>& out)
{
    out.resize(static_cast<std::size_t>(q_hi - q_lo) + 1);
    for (int q = q_lo; q <= q_hi; ++q) {
        // (p-k)(q-k) < 2^(2 bits(p)), and one bit per step for the additions
        const auto step_bits = 2 * static_cast<mp_bitcnt_t>(std::log2(L - q + 1.0) + 1) + 1;
        out[q - q_lo] = with_room(g_bits[q] + static_cast<mp_bitcnt_t>(q) * step_bits);
    }
    for (int k = q_hi; k >= 0; --k) {
        for (int q = std::max(q_lo, k); q <= q_hi; ++q) {
            mpz_class& acc = out[q - q_lo];
            if (q == k) {
                acc = g[k];
                continue;
            }
            const int p = L - q;
            mpz_mul_ui(acc.get_mpz_t(), acc.get_mpz_t(), static_cast<unsigned long>(p - k) * static_cast<unsigned long>(q - k));
            mpz_add(acc.get_mpz_t(), acc.get_mpz_t(), g[k].get_mpz_t());
        }
    }
}

// Pairs of one anti-diagonal L = p + q evaluated together (see falling_horner_block).
struct PairBlock {
    int L, q_lo, q_hi;
};
constexpr int pairs_per_block = 8;

// min(p, q) + 1 Horner steps on numbers of size L, per pair
std::size_t pair_block_units(const PairBlock& block)
{
    const double steps = (block.q_hi - block.q_lo + 1.0) * (block.q_lo + block.q_hi + 2.0) / 2;
    return cost_units(0.0039, steps * (block.L + 1.0));
}

// The blocks of at most `size` pairs (p, q), N >= p >= q >= 0, by anti-diagonals from
// L = 2N down, largest q first: the largest sums first, and the threads working at the
// same time read the same row L of the weight tables, which stays in the shared cache.
std::vector<PairBlock> blocks_by_diagonal(int N, int size)
{
    std::vector<PairBlock> blocks;
    for (int L = 2 * N; L >= 0; --L) {
        const int q_min = std::max(0, L - N);
        for (int q_hi = L / 2; q_hi >= q_min; q_hi -= size) blocks.push_back({L, std::max(q_min, q_hi - size + 1), q_hi});
    }
    return blocks;
}

// Everything one mixture needs on the way to the sums: the polynomials u0, u1 in E,
// the weights g_x, g_s over (L, k), omega of both views over (L, t).
class Builder {
public:
    Builder(const MassFractions& fractions, int order, const MixtureFreeTables& mixture_free)
        : mass(fractions), N(order), tables(mixture_free), Lk(order)
    {
    }

    // u1_k, u0_k for 0 <= k <= N
    void build_u(Work& work)
    {
        const std::vector<mpz_class> en = powers(mass.e_n, N), ed = powers(mass.e_d, N);
        const auto count = static_cast<std::size_t>(N) + 1;
        u1.resize(count);
        u0.resize(count);
        work.for_each(count, [&](std::size_t i) {
            const auto k = static_cast<int>(largest_first(i, count));
            mpz_class u1_sum, u0_sum, binomial = 1, power_term, term;  // binomial = C(k, w), running
            for (int w = 0; w <= k; ++w) {
                mpz_mul(power_term.get_mpz_t(), en[k - w].get_mpz_t(), ed[w].get_mpz_t());
                mpz_mul(term.get_mpz_t(), power_term.get_mpz_t(), binomial.get_mpz_t());
                if (w >= 1) mpz_addmul(u1_sum.get_mpz_t(), term.get_mpz_t(), tables.c_scaled(w).get_mpz_t());
                mpz_addmul(u0_sum.get_mpz_t(), term.get_mpz_t(), tables.c_scaled(w + 1).get_mpz_t());
                mpz_mul_ui(binomial.get_mpz_t(), binomial.get_mpz_t(), static_cast<unsigned long>(k - w));
                mpz_divexact_ui(binomial.get_mpz_t(), binomial.get_mpz_t(), static_cast<unsigned long>(w + 1));
            }
            u1[k].swap(u1_sum);
            u0[k].swap(u0_sum);
        }, 0, [&](std::size_t i) { return u_units(static_cast<int>(largest_first(i, count))); });
    }

    // g_x(L, k) and g_s(L, k): (-1)^k 4^k [a (2s+1) Phi(k, s) - b Phi(k+1, s+1)], s = L+1-k,
    // with a, b = a_k, b_k and a_even, b_even
    // One row L per item (an entry alone is too small a piece of work to share).
    void build_g(Work& work)
    {
        g_x.resize(Lk.size());
        g_s.resize(Lk.size());
        const auto rows = static_cast<std::size_t>(2 * N + 1);
        work.for_each(rows, [&](std::size_t i) {
            const auto L = static_cast<int>(largest_first(i, rows));
            mpz_class a_term, b_term;
            for (int k = 0; k <= L / 2; ++k) {
                const int s = L + 1 - k;
                const mpz_class& Phi_ks = tables.Phi(k, s);
                const mpz_class& Phi_next = tables.Phi(k + 1, s + 1);
                const auto weigh = [&](const mpz_class& a, const mpz_class& b, mpz_class& g) {
                    mpz_mul(a_term.get_mpz_t(), a.get_mpz_t(), Phi_ks.get_mpz_t());
                    mpz_mul_ui(a_term.get_mpz_t(), a_term.get_mpz_t(), static_cast<unsigned long>(2 * s + 1));
                    mpz_mul(b_term.get_mpz_t(), b.get_mpz_t(), Phi_next.get_mpz_t());
                    if (k % 2 != 0) mpz_sub(g.get_mpz_t(), b_term.get_mpz_t(), a_term.get_mpz_t());
                    else mpz_sub(g.get_mpz_t(), a_term.get_mpz_t(), b_term.get_mpz_t());
                    mpz_mul_2exp(g.get_mpz_t(), g.get_mpz_t(), 2 * static_cast<mp_bitcnt_t>(k));
                };
                weigh(tables.a(k), tables.b(k), g_x[Lk.at(L, k)]);
                weigh(tables.a_even(k), tables.b_even(k), g_s[Lk.at(L, k)]);
            }
        }, 0, [&](std::size_t i) { return g_units(static_cast<int>(largest_first(i, rows))); });
    }

    int middle_first(std::size_t i) const { return exact::middle_first(N, i); }

    // omega(L, t) of both views, one item per s = L+1-t, the middle s (with the most t)
    // first. The sums over k of every t are the binomial transform of y_k = (-1)^k Y(k, s)
    // with weight h (binomial_transform.hpp), and omega(L, t) = 2^t B^(L-2t) (T_L!/t!) Z_t.
    // Y(k, s) serves this s only, so the item forms it itself: no table of Y, and what it
    // allocates it frees, on its own thread, while still in its cache.
    void build_omega(Work& work)
    {
        const mpz_class h = (mass.A - mass.B) * mass.D;
        const mpz_class minus_h = -h;
        const std::vector<mpz_class> A_pow = powers(mass.A, 2 * N), B_pow = powers(mass.B, 2 * N);
        omega_plain.resize(Lk.size());
        omega_exchanged.resize(Lk.size());
        const auto s_count = static_cast<std::size_t>(2 * N + 1);
        work.for_each(s_count, [&](std::size_t i) {
            const int s = middle_first(i);
            std::vector<mpz_class> y_plain, y_exchanged;
            signed_Y(s, y_plain, y_exchanged);
            omega_of_s(s, h, y_plain, B_pow, omega_plain, work);
            omega_of_s(s, minus_h, y_exchanged, A_pow, omega_exchanged, work);
        }, 0, [&](std::size_t i) { return Y_units(N, middle_first(i)) + omega_units(N, middle_first(i)); });
    }

    // (-1)^k Y(k, s) for 0 <= k <= k_max(s), both views:
    //   Y(k, s) = A (2s+1) u1_k Phi(k, s) - B u0_k Phi(k+1, s+1); the exchanged view swaps A and B.
    void signed_Y(int s, std::vector<mpz_class>& plain, std::vector<mpz_class>& exchanged) const
    {
        const auto count = static_cast<std::size_t>(k_max_of(N, s)) + 1;
        plain.resize(count);
        exchanged.resize(count);
        mpz_class u1_term, u0_term, product;
        for (int k = 0; k <= k_max_of(N, s); ++k) {
            mpz_mul(u1_term.get_mpz_t(), u1[k].get_mpz_t(), tables.Phi(k, s).get_mpz_t());
            mpz_mul_ui(u1_term.get_mpz_t(), u1_term.get_mpz_t(), static_cast<unsigned long>(2 * s + 1));
            mpz_mul(u0_term.get_mpz_t(), u0[k].get_mpz_t(), tables.Phi(k + 1, s + 1).get_mpz_t());
            mpz_mul(plain[k].get_mpz_t(), mass.A.get_mpz_t(), u1_term.get_mpz_t());
            mpz_mul(product.get_mpz_t(), mass.B.get_mpz_t(), u0_term.get_mpz_t());
            mpz_sub(plain[k].get_mpz_t(), plain[k].get_mpz_t(), product.get_mpz_t());
            mpz_mul(exchanged[k].get_mpz_t(), mass.B.get_mpz_t(), u1_term.get_mpz_t());
            mpz_mul(product.get_mpz_t(), mass.A.get_mpz_t(), u0_term.get_mpz_t());
            mpz_sub(exchanged[k].get_mpz_t(), exchanged[k].get_mpz_t(), product.get_mpz_t());
            if (k % 2 != 0) {
                mpz_neg(plain[k].get_mpz_t(), plain[k].get_mpz_t());
                mpz_neg(exchanged[k].get_mpz_t(), exchanged[k].get_mpz_t());
            }
        }
    }

    // omega(s-1+t, t) for 0 <= t <= k_max(s), one view (its h, its y = (-1)^k Y(k, s),
    // overwritten, and powers of B)
    void omega_of_s(int s, const mpz_class& h, std::vector<mpz_class>& y, const std::vector<mpz_class>& B_pow,
                    std::vector<mpz_class>& omega, Work& work) const
    {
        mp_bitcnt_t Y_bits = 0;
        for (const mpz_class& y_k : y) Y_bits = std::max(Y_bits, bits(y_k));
        // after j steps every entry is below 2^(Y_bits + j (bits(h) + 1))
        const auto K = static_cast<mp_bitcnt_t>(y.size() - 1);
        const mp_bitcnt_t room = Y_bits + K * (bits(h) + 1);
        for (mpz_class& y_k : y) mpz_realloc2(y_k.get_mpz_t(), room + GMP_NUMB_BITS);
        mpz_class scaled = with_room(room), factor;
        binomial_transform(
            y, h, scaled,
            [&](int t, const mpz_class& Z_t) {
                const int L = s - 1 + t;
                // 2^t B^(L-2t) T_L!/t!
                mpz_divexact(factor.get_mpz_t(), tables.factorial(L / 2).get_mpz_t(), tables.factorial(t).get_mpz_t());
                factor *= B_pow[L - 2 * t];
                mpz_class& out = omega[Lk.at(L, t)];
                mpz_mul(out.get_mpz_t(), Z_t.get_mpz_t(), factor.get_mpz_t());
                mpz_mul_2exp(out.get_mpz_t(), out.get_mpz_t(), static_cast<mp_bitcnt_t>(t));
            },
            [&] { work.keep_going(); });  // an item takes up to a second at the largest orders
    }

    const MassFractions& mass;
    const int N;
    const MixtureFreeTables& tables;
    const LkIndex Lk;
    std::vector<mpz_class> u1, u0;
    std::vector<mpz_class> g_x, g_s, omega_plain, omega_exchanged;
};

}  // namespace

std::size_t BracketSums::work_units(int N)
{
    std::size_t units = MixtureFreeTables::work_units(N);
    for (int k = 0; k <= N; ++k) units += u_units(k);
    for (int L = 0; L <= 2 * N; ++L) units += g_units(L) + bits_units(L);
    for (int s = 1; s <= 2 * N + 1; ++s) units += Y_units(N, s) + omega_units(N, s);
    for (const PairBlock& block : blocks_by_diagonal(N, pairs_per_block)) units += pair_block_units(block);
    return units;
}

BracketSums::BracketSums(double m1, double m2, int N, Work& work) : N_(N), threads_(work.threads()), mass_(m1, m2)
{
    const std::shared_ptr<const MixtureFreeTables> tables = mixture_free_tables(N, work);
    Builder b(mass_, N, *tables);
    b.build_u(work);
    b.build_g(work);
    b.build_omega(work);

    const std::size_t pairs = pair_count(N);
    Sx_.resize(pairs);
    Ss_.resize(pairs);
    S_plain_.resize(pairs);
    S_exchanged_.resize(pairs);
    const std::vector<mpz_class> D_pow = powers(mass_.D, 2 * N + 1);
    std::vector<mp_bitcnt_t> g_x_bits(b.Lk.size()), g_s_bits(b.Lk.size()), omega_plain_bits(b.Lk.size()),
        omega_exchanged_bits(b.Lk.size());
    work.for_each(static_cast<std::size_t>(2 * N + 1), [&](std::size_t i) {
        const auto L = static_cast<int>(i);
        running_max_bits(b.g_x, b.Lk, L, g_x_bits);
        running_max_bits(b.g_s, b.Lk, L, g_s_bits);
        running_max_bits(b.omega_plain, b.Lk, L, omega_plain_bits);
        running_max_bits(b.omega_exchanged, b.Lk, L, omega_exchanged_bits);
    }, 0, [&](std::size_t i) { return bits_units(static_cast<int>(i)); });
    // each pair: Sx over D_ab 2^(L+1) p! q!, Ss over D_ab 2^(2L+1) p! q!, both views of S' over
    // 2^(L+1) C_den D^(L+1) T_L! p! q!
    const std::vector<PairBlock> blocks = blocks_by_diagonal(N, pairs_per_block);
    built_by_.resize(blocks.size());
    // blocks of each row L still to do: the thread that finishes the last one frees the
    // row's weights, so that they are freed by the threads, and the memory peaks lower
    std::vector<std::atomic<int>> blocks_left(static_cast<std::size_t>(2 * N + 1));
    for (const PairBlock& block : blocks) ++blocks_left[block.L];
    work.for_each(blocks.size(), [&](std::size_t i) {
        const auto [L, q_lo, q_hi] = blocks[i];
        const std::size_t row = b.Lk.at(L, 0);
        std::vector<mpz_class> x, s, plain, exchanged;
        falling_horner_block(&b.g_x[row], &g_x_bits[row], L, q_lo, q_hi, x);
        falling_horner_block(&b.g_s[row], &g_s_bits[row], L, q_lo, q_hi, s);
        falling_horner_block(&b.omega_plain[row], &omega_plain_bits[row], L, q_lo, q_hi, plain);
        falling_horner_block(&b.omega_exchanged[row], &omega_exchanged_bits[row], L, q_lo, q_hi, exchanged);
        built_by_[i] = work.thread_index();
        for (int q = q_lo; q <= q_hi; ++q) {
            const int p = L - q;
            const std::size_t pair = pair_index(p, q), j = static_cast<std::size_t>(q - q_lo);
            const mpz_class pq_factorials = tables->factorial(p) * tables->factorial(q);

            Ratio& Sx = Sx_[pair];
            Sx.num.swap(x[j]);
            mpz_mul(Sx.den.get_mpz_t(), pq_factorials.get_mpz_t(), tables->D_ab().get_mpz_t());
            mpz_mul_2exp(Sx.den.get_mpz_t(), Sx.den.get_mpz_t(), static_cast<mp_bitcnt_t>(L + 1));

            Ratio& Ss = Ss_[pair];
            Ss.num.swap(s[j]);
            mpz_mul_2exp(Ss.den.get_mpz_t(), Sx.den.get_mpz_t(), static_cast<mp_bitcnt_t>(L));

            Ratio& S_plain = S_plain_[pair];
            S_plain.num.swap(plain[j]);
            mpz_mul(S_plain.den.get_mpz_t(), pq_factorials.get_mpz_t(), tables->C_den().get_mpz_t());
            S_plain.den *= D_pow[L + 1];
            S_plain.den *= tables->factorial(L / 2);
            mpz_mul_2exp(S_plain.den.get_mpz_t(), S_plain.den.get_mpz_t(), static_cast<mp_bitcnt_t>(L + 1));

            Ratio& S_exchanged = S_exchanged_[pair];
            S_exchanged.num.swap(exchanged[j]);
            S_exchanged.den = S_plain.den;
        }
        if (--blocks_left[L] == 0) {
            for (int k = 0; k <= L / 2; ++k) {
                for (auto* table : {&b.g_x, &b.g_s, &b.omega_plain, &b.omega_exchanged}) release((*table)[row + k]);
            }
        }
    }, 0, [&](std::size_t i) { return pair_block_units(blocks[i]); });
}

BracketSums::~BracketSums()
{
    // Each thread frees what one thread of the build allocated (its malloc arena's
    // lock is then its own), in the order it was allocated: block by block, the
    // numerators table by table, then the denominators pair by pair, so that each free
    // merges with the neighbour freed just before, still in the cache. Below a few
    // thousand pairs starting threads costs more than it saves.
    const std::vector<PairBlock> blocks = blocks_by_diagonal(N_, pairs_per_block);
    const unsigned parts = Sx_.size() < 2048 ? 1 : threads_;
    release_in_parallel(parts, [&](unsigned part) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (built_by_[i] % parts != part) continue;
            const auto [L, q_lo, q_hi] = blocks[i];
            for (auto* sums : {&Sx_, &Ss_, &S_plain_, &S_exchanged_}) {
                for (int q = q_lo; q <= q_hi; ++q) release((*sums)[pair_index(L - q, q)].num);
            }
            for (int q = q_lo; q <= q_hi; ++q) {
                for (auto* sums : {&Sx_, &Ss_, &S_plain_, &S_exchanged_}) release((*sums)[pair_index(L - q, q)].den);
            }
        }
    });
}

}  // namespace exact
