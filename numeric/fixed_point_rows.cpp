#include "numeric/fixed_point_rows.hpp"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace exact {

namespace {

// Products of two limbs, exactly (a GCC and Clang extension).
__extension__ typedef unsigned __int128 uint128;

// q_i = m_i 2^(e_i - 53), m_i < 2^53. Bands of 11 exponents below the largest e_max:
// in band b, f_b = e_max - 11 (b + 1) < e_i <= f_b + 11, so B_i = m_i 2^(e_i - f_b - 1)
// is one limb (< 2^64) and q_i = B_i 2^(f_b + 1 - 53) exactly.
constexpr int band_width = 11;

struct Banded {
    int e_max = std::numeric_limits<int>::min();
    std::size_t bands = 1;
    std::vector<mp_limb_t> B;
    std::vector<std::size_t> band;
};

Banded banded(const std::vector<double>& q)
{
    Banded out;
    for (const double x : q) {
        if (!(x > 0) || !std::isfinite(x)) throw std::invalid_argument("FixedPointRows::dot: q must be finite and > 0");
        int e = 0;
        std::frexp(x, &e);
        out.e_max = std::max(out.e_max, e);
    }
    out.B.resize(q.size());
    out.band.resize(q.size());
    for (std::size_t i = 0; i < q.size(); ++i) {
        int e = 0;
        const double f = std::frexp(q[i], &e);
        const auto m = static_cast<mp_limb_t>(std::ldexp(f, 53));
        out.band[i] = static_cast<std::size_t>((out.e_max - e) / band_width);
        const int f_b = out.e_max - band_width * static_cast<int>(out.band[i] + 1);
        out.B[i] = m << (e - f_b - 1);
        out.bands = std::max(out.bands, out.band[i] + 1);
    }
    return out;
}

// The limbs of a fixed-point row for entries of `precision` bits: every entry is cut
// below 2^(E_r - 64K), E_r at most 4 bits over the row's largest entry, so with q of
// range rho = max q / min q the cuts of n entries stay below n rho 2^(4 - 64K) of the
// sum (which is at least the largest entry times min q): under rho 2^-(precision + 4)
// when 64K >= precision + 8 + log2(n + 1). Cross-sections over an energy rule have
// rho < 2^16, which the working precision's guard bits hold.
std::size_t limbs_for(mpfr_prec_t precision, std::size_t n)
{
    long bits = std::max<long>(static_cast<long>(precision), 53) + 8;
    for (std::size_t m = n + 1; m > 1; m = (m + 1) / 2) ++bits;
    return static_cast<std::size_t>((bits + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS);
}

// P = m X (K + 2 limbs) for a two-limb X: two passes of one-limb products, inline
// (GMP's general multiply costs more than the products at these sizes)
void times_two_limbs(const mp_limb_t* m, std::size_t K, const mp_limb_t X[2], mp_limb_t* P)
{
    mp_limb_t carry = 0;
    for (std::size_t j = 0; j < K; ++j) {
        const uint128 t = static_cast<uint128>(m[j]) * X[0] + carry;
        P[j] = static_cast<mp_limb_t>(t);
        carry = static_cast<mp_limb_t>(t >> 64);
    }
    P[K] = carry;
    carry = 0;
    for (std::size_t j = 0; j < K; ++j) {
        // at most (2^64 - 1)^2 + 2 (2^64 - 1) < 2^128
        const uint128 t = static_cast<uint128>(m[j]) * X[1] + P[j + 1] + carry;
        P[j + 1] = static_cast<mp_limb_t>(t);
        carry = static_cast<mp_limb_t>(t >> 64);
    }
    P[K + 1] = carry;
}

// A 192-bit sum of products (a 128-bit sum and the count of its carries): the terms
// need no carry chain; fewer than 2^64 terms fit.
struct Sum192 {
    uint128 low = 0;
    std::uint64_t top = 0;

    void add(mp_limb_t a, mp_limb_t B)
    {
        const uint128 p = static_cast<uint128>(a) * B;
        low += p;
        top += low < p ? 1 : 0;
    }
    void add(const Sum192& other)
    {
        low += other.low;
        top += other.top + (low < other.low ? 1 : 0);
    }
    // added into out[0..2]; the carry out returned
    mp_limb_t add_into(mp_limb_t* out) const
    {
        const mp_limb_t w[3] = {static_cast<mp_limb_t>(low), static_cast<mp_limb_t>(low >> 64), top};
        return mpn_add_n(out, out, w, 3);
    }
};

// sum_k a[i_k] B_k, k = from..to-1, i_k = i0 + k where i_k is null: two sums of
// alternate terms side by side (a single sum waits on its own carries at every term)
void add_dot(const mp_limb_t* a, const std::size_t* i_k, std::size_t i0, const mp_limb_t* B, std::size_t from,
             std::size_t to, Sum192& s)
{
    Sum192 t;
    std::size_t k = from;
    if (i_k == nullptr) {
        const mp_limb_t* at = a + i0;
        for (; k + 1 < to; k += 2) {
            s.add(at[k], B[k]);
            t.add(at[k + 1], B[k + 1]);
        }
        if (k < to) s.add(at[k], B[k]);
    } else {
        for (; k + 1 < to; k += 2) {
            s.add(a[i_k[k]], B[k]);
            t.add(a[i_k[k + 1]], B[k + 1]);
        }
        if (k < to) s.add(a[i_k[k]], B[k]);
    }
    s.add(t);
}

}  // namespace

FixedPointRows::FixedPointRows(std::size_t rows, std::size_t cols, mpfr_prec_t precision,
                               std::vector<long> exponent_bound)
    : rows_(rows),
      cols_(cols),
      K_(limbs_for(precision, cols)),
      precision_(precision),
      A_(rows * cols * K_, 0),
      top_(rows * cols, 0),
      E_(std::move(exponent_bound))
{
    if (E_.size() != rows_) throw std::invalid_argument("FixedPointRows: one exponent bound per row");
}

FixedPointRows::FixedPointRows(const std::vector<std::vector<Real>>& P)
    : rows_(P.size()), cols_(P.empty() ? 0 : P[0].size())
{
    mpfr_prec_t prec = 53;
    for (const auto& row : P) {
        if (row.size() != cols_) throw std::invalid_argument("FixedPointRows: rows of unequal length");
        for (const auto& p : row) prec = std::max(prec, p.precision());
    }
    K_ = limbs_for(prec, cols_);
    precision_ = prec;
    A_.assign(rows_ * cols_ * K_, 0);
    top_.assign(rows_ * cols_, 0);
    E_.assign(rows_, std::numeric_limits<long>::min());
    for (std::size_t r = 0; r < rows_; ++r) {
        for (const auto& p : P[r]) {
            if (mpfr_sgn(p.get()) < 0) throw std::invalid_argument("FixedPointRows: negative entry");
            if (!mpfr_zero_p(p.get())) E_[r] = std::max(E_[r], static_cast<long>(mpfr_get_exp(p.get())));
        }
        for (std::size_t i = 0; i < cols_; ++i) set(r, i, P[r][i]);
    }
}

namespace {

// The rows r = 0..rows-1 of column i: A[r][i] = floor(a x^r 2^(64K - E_r)), from m (K
// limbs of a, top bit set; a = m 2^(e - 64K)) and x = X 2^(e_x - 128), X's top bit set.
// m is followed by K + 2 limbs of room for the products. With KC = K known when
// compiled (the usual sizes) every loop over the limbs unrolls into registers.
template <std::size_t KC>
void power_rows(std::size_t K_runtime, mp_limb_t* m, long e, const mp_limb_t X[2], long e_x, const std::vector<long>& E,
                mp_limb_t* A, std::size_t cols, std::size_t i, std::uint32_t* top)
{
    const std::size_t K = KC != 0 ? KC : K_runtime;
    const std::size_t rows = E.size();
    mp_limb_t* product = m + K;  // K + 2 limbs
    for (std::size_t r = 0; r < rows; ++r) {
        if (e > E[r]) throw std::invalid_argument("FixedPointRows: entry beyond the row's exponent bound");
        // A = floor(m 2^(e - E_r)): m shifted down by d = E_r - e bits
        const long d = E[r] - e;
        mp_limb_t* entry = &A[(r * cols + i) * K];
        std::size_t kept = 0;
        if (d < static_cast<long>(GMP_NUMB_BITS * K)) {
            const auto q = static_cast<std::size_t>(d / GMP_NUMB_BITS);
            const auto b = static_cast<unsigned>(d % GMP_NUMB_BITS);
            kept = K - q;  // limbs m[q..K-1] land at A[0..kept-1]
            for (std::size_t t = 0; t < K; ++t) {  // bounded by K, not kept: it unrolls
                if (t >= kept) break;
                const mp_limb_t low = m[q + t] >> b, high = b == 0 || q + t + 1 == K ? 0 : m[q + t + 1] << (GMP_NUMB_BITS - b);
                entry[t] = low | high;
            }
        }
        for (std::size_t t = kept; t < K; ++t) entry[t] = 0;
        top[r * cols + i] = static_cast<std::uint32_t>(kept);
        if (r + 1 == rows) break;
        // m x = m X 2^(e + e_x - 64K - 128): normalised (its top limb has at most one
        // leading zero) and truncated to K limbs again
        times_two_limbs(m, K, X, product);
        const auto z = static_cast<unsigned>(__builtin_clzll(static_cast<unsigned long long>(product[K + 1])));
        if (z == 0) {
            for (std::size_t t = 0; t < K; ++t) m[t] = product[t + 2];
        } else {
            for (std::size_t t = 0; t < K; ++t) m[t] = (product[t + 2] << z) | (product[t + 1] >> (GMP_NUMB_BITS - z));
        }
        e += e_x - static_cast<long>(z);
    }
}

}  // namespace

void FixedPointRows::set_powers(std::size_t i, const Real& a, const Real& x)
{
    if (i >= cols_) throw std::out_of_range("FixedPointRows::set_powers: no such entry");
    if (!(mpfr_sgn(a.get()) > 0) || !(mpfr_sgn(x.get()) > 0) || x.precision() > 2 * GMP_NUMB_BITS) {
        throw std::invalid_argument("FixedPointRows::set_powers: a and x must be positive, x of at most two limbs");
    }
    const std::size_t K = K_;
    const auto La = static_cast<std::size_t>((a.precision() + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS);
    // a = m 2^(e - 64K), m of K limbs with its top bit set (a's lowest limbs cut if it
    // has more), then room for the products
    scratch_.assign(2 * K + 2, 0);
    mp_limb_t* m = scratch_.data();
    const auto* da = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(a.get()));
    const std::size_t kept_a = std::min(La, K);
    for (std::size_t t = 0; t < kept_a; ++t) m[K - kept_a + t] = da[La - kept_a + t];
    // x = X 2^(e_x - 128), X two limbs with its top bit set
    mp_limb_t X[2] = {0, 0};
    const auto Lx = static_cast<std::size_t>((x.precision() + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS);
    const auto* dx = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(x.get()));
    for (std::size_t t = 0; t < Lx; ++t) X[2 - Lx + t] = dx[t];
    set_power_rows(i, m, static_cast<long>(mpfr_get_exp(a.get())), X, static_cast<long>(mpfr_get_exp(x.get())));
}

void FixedPointRows::set_moment_powers(std::size_t i, double u, double W)
{
    if (i >= cols_) throw std::out_of_range("FixedPointRows::set_moment_powers: no such entry");
    if (!(u > 0) || !(W > 0) || !std::isfinite(u) || !std::isfinite(W)) {
        throw std::invalid_argument("FixedPointRows::set_moment_powers: u and W must be finite and > 0");
    }
    const std::size_t K = K_;
    if (precision_ < 212) {  // 2 W u^3 has up to 212 bits: rounded to the table's, by MPFR
        Real a(precision_), x(2 * GMP_NUMB_BITS);
        mpfr_set_d(x.get(), u, MPFR_RNDN);
        mpfr_sqr(x.get(), x.get(), MPFR_RNDN);
        mpfr_mul_d(a.get(), x.get(), u, MPFR_RNDN);
        mpfr_mul_d(a.get(), a.get(), W, MPFR_RNDN);
        mpfr_mul_2ui(a.get(), a.get(), 1, MPFR_RNDN);
        set_powers(i, a, x);
        return;
    }
    // u = U 2^(e_u - 53), W = V 2^(e_W - 53) with 53-bit integers U, V: x = U^2 2^(2 e_u - 106)
    // and a = 2 W u^3 = U^3 V 2^(3 e_u + e_W - 211) exactly, as integers of 106 and 212 bits
    int e_u = 0, e_W = 0;
    const auto U = static_cast<mp_limb_t>(std::ldexp(std::frexp(u, &e_u), 53));
    const auto V = static_cast<mp_limb_t>(std::ldexp(std::frexp(W, &e_W), 53));
    const uint128 U2 = static_cast<uint128>(U) * U;
    mp_limb_t UV[2], P[4];
    {
        const uint128 uv = static_cast<uint128>(U) * V;
        UV[0] = static_cast<mp_limb_t>(uv);
        UV[1] = static_cast<mp_limb_t>(uv >> 64);
    }
    const mp_limb_t U2_limbs[2] = {static_cast<mp_limb_t>(U2), static_cast<mp_limb_t>(U2 >> 64)};
    mpn_mul_n(P, U2_limbs, UV, 2);  // U^3 V
    // both normalised (top bit set) into the top limbs (K >= 4 at 212 bits or more),
    // with the exponents of a = 0.m 2^e
    scratch_.assign(2 * K + 2, 0);
    mp_limb_t* m = scratch_.data();
    const auto z = static_cast<unsigned>(__builtin_clzll(static_cast<unsigned long long>(P[3])));  // U^3 V >= 2^208
    if (z > 0) mpn_lshift(P, P, 4, z);
    for (std::size_t t = 0; t < 4; ++t) m[K - 4 + t] = P[t];
    const long e = 256 - static_cast<long>(z) + 3L * e_u + e_W - 211;
    mp_limb_t X[2] = {U2_limbs[0], U2_limbs[1]};
    const auto z_x = static_cast<unsigned>(__builtin_clzll(static_cast<unsigned long long>(X[1])));  // U^2 >= 2^104
    if (z_x > 0) mpn_lshift(X, X, 2, z_x);
    const long e_x = 128 - static_cast<long>(z_x) + 2L * e_u - 106;
    set_power_rows(i, m, e, X, e_x);
}

void FixedPointRows::set_power_rows(std::size_t i, mp_limb_t* m, long e, const mp_limb_t X[2], long e_x)
{
    const std::size_t K = K_;
    mp_limb_t* const A = A_.data();
    std::uint32_t* const top = top_.data();
    switch (K) {
    case 2: return power_rows<2>(K, m, e, X, e_x, E_, A, cols_, i, top);
    case 3: return power_rows<3>(K, m, e, X, e_x, E_, A, cols_, i, top);
    case 4: return power_rows<4>(K, m, e, X, e_x, E_, A, cols_, i, top);
    case 5: return power_rows<5>(K, m, e, X, e_x, E_, A, cols_, i, top);
    case 6: return power_rows<6>(K, m, e, X, e_x, E_, A, cols_, i, top);
    case 7: return power_rows<7>(K, m, e, X, e_x, E_, A, cols_, i, top);
    case 8: return power_rows<8>(K, m, e, X, e_x, E_, A, cols_, i, top);
    case 9: return power_rows<9>(K, m, e, X, e_x, E_, A, cols_, i, top);
    case 10: return power_rows<10>(K, m, e, X, e_x, E_, A, cols_, i, top);
    case 11: return power_rows<11>(K, m, e, X, e_x, E_, A, cols_, i, top);
    case 12: return power_rows<12>(K, m, e, X, e_x, E_, A, cols_, i, top);
    default: return power_rows<0>(K, m, e, X, e_x, E_, A, cols_, i, top);
    }
}

void FixedPointRows::set(std::size_t r, std::size_t i, const Real& p)
{
    if (r >= rows_ || i >= cols_) throw std::out_of_range("FixedPointRows::set: no such entry");
    if (mpfr_sgn(p.get()) < 0) throw std::invalid_argument("FixedPointRows: negative entry");
    mp_limb_t* entry = &A_[(r * cols_ + i) * K_];
    std::fill(entry, entry + K_, 0);
    top_[r * cols_ + i] = 0;
    if (mpfr_zero_p(p.get())) return;
    const long E = E_[r];
    const auto Lp = static_cast<std::size_t>((p.precision() + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS);
    const long exp = static_cast<long>(mpfr_get_exp(p.get()));
    if (exp > E) throw std::invalid_argument("FixedPointRows: entry beyond the row's exponent bound");
    // p = D 2^(exp - 64 Lp), D its Lp mantissa limbs; A = D 2^s, s = exp - E + 64K - 64 Lp
    const auto* d = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(p.get()));
    const long s = exp - E + static_cast<long>(GMP_NUMB_BITS * (K_ - Lp));
    // s = 64 o + b, 0 <= b < 64
    const long o = s >= 0 ? s / GMP_NUMB_BITS : -((-s + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS);
    const auto b = static_cast<unsigned>(s - o * GMP_NUMB_BITS);
    mp_limb_t mantissa[64];
    std::vector<mp_limb_t> wide;
    mp_limb_t* m = mantissa;
    if (Lp + 1 > 64) {
        wide.resize(Lp + 1);
        m = wide.data();
    }
    if (b > 0) {
        m[Lp] = mpn_lshift(m, d, static_cast<mp_size_t>(Lp), b);
    } else {
        std::copy(d, d + Lp, m);
        m[Lp] = 0;
    }
    for (std::size_t j = 0; j <= Lp; ++j) {
        const long at = static_cast<long>(j) + o;
        if (at >= 0 && at < static_cast<long>(K_)) entry[at] = m[j];
    }
    std::size_t top = K_;
    while (top > 0 && entry[top - 1] == 0) --top;
    top_[r * cols_ + i] = static_cast<std::uint32_t>(top);
}

void FixedPointRows::dot(const std::vector<std::vector<double>>& q, std::vector<std::vector<Real>*>& out,
                         const std::vector<std::size_t>& first_row) const
{
    if (out.size() != q.size()) throw std::invalid_argument("FixedPointRows::dot: one output per vector");
    if (!first_row.empty() && first_row.size() != q.size()) {
        throw std::invalid_argument("FixedPointRows::dot: one first row per vector");
    }
    const std::size_t K = K_, size = K + 2;
    // the groups of terms: for each vector and band of its q, the entries i there and
    // their one-limb factors B_i
    struct Group {
        std::size_t v, band, first_row;
        std::vector<std::size_t> i;
        std::vector<mp_limb_t> B;
        bool contiguous = false;  // i is one run of entries (the usual one band of q)
    };
    std::vector<Banded> Bq;
    std::vector<Group> groups;
    for (std::size_t v = 0; v < q.size(); ++v) {
        if (q[v].size() != cols_ || out[v] == nullptr || out[v]->size() < rows_) {
            throw std::invalid_argument("FixedPointRows::dot: sizes do not match");
        }
        Bq.push_back(banded(q[v]));
        const Banded& B = Bq.back();
        for (std::size_t b = 0; b < B.bands; ++b) {
            Group g{v, b, first_row.empty() ? 0 : first_row[v], {}, {}};
            for (std::size_t i = 0; i < cols_; ++i) {
                if (B.band[i] != b) continue;
                g.i.push_back(i);
                g.B.push_back(B.B[i]);
            }
            if (g.i.empty()) continue;
            g.contiguous = g.i.back() - g.i.front() + 1 == g.i.size();
            groups.push_back(std::move(g));
        }
    }
    // [r][j]: limb j of A[r][i] is zero outside first <= i < end (a row's small entries,
    // powers far from their peak, have few limbs or none): the first and the last i
    // whose entry has more than j limbs
    std::vector<std::size_t> first_of(rows_ * K, cols_), end_of(rows_ * K, 0);
    for (std::size_t r = 0; r < rows_; ++r) {
        const std::uint32_t* top = &top_[r * cols_];
        for (std::size_t i = 0, reached = 0; i < cols_ && reached < K; ++i) {
            for (; reached < top[i]; ++reached) first_of[r * K + reached] = i;
        }
        for (std::size_t i = cols_, reached = 0; i > 0 && reached < K; --i) {
            for (; reached < top[i - 1]; ++reached) end_of[r * K + reached] = i;
        }
    }
    // per group and row: the integer sum_i A[r][i] B_i over the group's i, K + 2 limbs;
    // a limb of a row goes through every group while it is in cache
    std::vector<mp_limb_t> acc(groups.size() * rows_ * size, 0);
    std::vector<mp_limb_t> planes(K * cols_);  // row r as planes: limb j of every entry contiguous
    for (std::size_t r = 0; r < rows_; ++r) {
        const mp_limb_t* row = &A_[r * cols_ * K];
        for (std::size_t i = 0; i < cols_; ++i) {
            for (std::size_t j = 0; j < K; ++j) planes[j * cols_ + i] = row[i * K + j];
        }
        for (std::size_t j = 0; j < K; ++j) {
            const std::size_t first = first_of[r * K + j], end = end_of[r * K + j];
            if (first >= end) continue;  // limb j zero in every entry
            for (std::size_t gi = 0; gi < groups.size(); ++gi) {
                const Group& g = groups[gi];
                if (r < g.first_row) continue;
                // the group's entries within the stretch where the limb is not zero (by
                // their position where the group is one run of entries)
                const std::size_t i0 = g.i.front(), size_g = g.i.size();
                const auto position = [&g, i0, size_g](std::size_t i) -> std::size_t {
                    if (g.contiguous) return std::min(size_g, i > i0 ? i - i0 : 0);
                    return static_cast<std::size_t>(std::lower_bound(g.i.begin(), g.i.end(), i) - g.i.begin());
                };
                const std::size_t from = position(first), to = position(end);
                if (from >= to) continue;
                Sum192 sum;
                add_dot(&planes[j * cols_], g.contiguous ? nullptr : g.i.data(), i0, g.B.data(), from, to, sum);
                // limb j's sum at c + j
                mp_limb_t* c = &acc[(gi * rows_ + r) * size];
                const mp_limb_t carry = sum.add_into(c + j);
                if (carry != 0 && j + 3 < size) mpn_add_1(c + j + 3, c + j + 3, static_cast<mp_size_t>(size - j - 3), carry);
            }
        }
    }
    // per vector and row: the bands' sum exactly (they overlap in all but 11 bits per
    // band), rounded once
    const mpfr_prec_t exact_bits = static_cast<mpfr_prec_t>(GMP_NUMB_BITS * size);
    __mpz_struct z;
    std::size_t gi = 0;
    for (std::size_t v = 0; v < q.size(); ++v) {
        const Banded& B = Bq[v];
        Real part(exact_bits), sum(exact_bits + band_width * static_cast<mpfr_prec_t>(B.bands) + 64);
        const std::size_t g_end = std::find_if(groups.begin() + static_cast<long>(gi), groups.end(),
                                               [v](const Group& g) { return g.v != v; }) - groups.begin();
        for (std::size_t r = 0; r < rows_; ++r) {
            mpfr_set_zero(sum.get(), 1);
            for (std::size_t g = gi; g < g_end; ++g) {
                const mp_limb_t* c = &acc[(g * rows_ + r) * size];
                mp_size_t used = static_cast<mp_size_t>(size);
                while (used > 0 && c[used - 1] == 0) --used;
                if (used == 0) continue;
                mpz_srcptr zp = mpz_roinit_n(&z, c, used);
                const long f_b = B.e_max - band_width * static_cast<long>(groups[g].band + 1);
                mpfr_set_z_2exp(part.get(), zp, E_[r] - static_cast<long>(GMP_NUMB_BITS * K) + f_b + 1 - 53, MPFR_RNDN);
                mpfr_add(sum.get(), sum.get(), part.get(), MPFR_RNDN);
            }
            mpfr_set((*out[v])[r].get(), sum.get(), MPFR_RNDN);
        }
        gi = g_end;
    }
}

}  // namespace exact
