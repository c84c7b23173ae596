/*
 * Computes dot products of rows of nonnegative high-precision numbers with vectors of positive
 * doubles, in integer arithmetic. Each row is stored as K-limb integers sharing one exponent
 * E_[r], and each vector is split into bands of one-limb integers sharing a band exponent. dot
 * multiplies and adds limbs without rounding, then scales the band sums and rounds once into the
 * output. Entries go in through set, either from the constructor that takes a full table or one at
 * a time after the constructor that takes exponent bounds.
 */
#include "fixed_point_rows.hpp"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace exact {

namespace {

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

// The first pass refuses bad input and finds e_max; the second needs e_max to place each element
// in its band.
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
        // The shift lies between 0 and 10. With e_max = 3 and e = -10 the band is 13 / 11 = 1, f_b
        // = 3 - 22 = -19 and the shift is 8.
        out.B[i] = m << (e - f_b - 1);
        out.bands = std::max(out.bands, out.band[i] + 1);
    }
    return out;
}

// sum_i a[i] B[i] (fewer than 2^64 terms) as three limbs, added into out[0..2] (the
// carry out returned): two
// interleaved 192-bit sums (a 128-bit sum and the count of its carries) keep two
// products in flight.
// sum_k a[i_k] B_k over the entries i_k of one band
mp_limb_t add_dot(const mp_limb_t* a, const std::size_t* i_k, const mp_limb_t* B, std::size_t n, mp_limb_t* out)
{
    unsigned __int128 s0 = 0, s1 = 0;
    std::uint64_t t0 = 0, t1 = 0;
    std::size_t i = 0;
    for (; i + 1 < n; i += 2) {
        const unsigned __int128 p0 = static_cast<unsigned __int128>(a[i_k[i]]) * B[i];
        const unsigned __int128 p1 = static_cast<unsigned __int128>(a[i_k[i + 1]]) * B[i + 1];
        s0 += p0;
        // An unsigned sum that wrapped is smaller than the addend, so this counts the carries out
        // of 128 bits.
        t0 += s0 < p0 ? 1 : 0;
        s1 += p1;
        t1 += s1 < p1 ? 1 : 0;
    }
    if (i < n) {
        const unsigned __int128 p0 = static_cast<unsigned __int128>(a[i_k[i]]) * B[i];
        s0 += p0;
        t0 += s0 < p0 ? 1 : 0;
    }
    s0 += s1;
    t0 += (s0 < s1 ? 1 : 0) + t1;
    const mp_limb_t w[3] = {static_cast<mp_limb_t>(s0), static_cast<mp_limb_t>(s0 >> 64), t0};
    return mpn_add_n(out, out, w, 3);
}

}  // namespace

// K_ is the limbs of the precision rounded up, plus one guard limb: 256 bits give 4 + 1 = 5. A
// stretch with first_ = cols and end_ = 0 is empty, so a limb that is zero in the whole row is
// skipped by dot.
FixedPointRows::FixedPointRows(std::size_t rows, std::size_t cols, mpfr_prec_t precision,
                               std::vector<long> exponent_bound)
    : rows_(rows),
      cols_(cols),
      K_(static_cast<std::size_t>((std::max<mpfr_prec_t>(precision, 53) + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS) + 1),
      A_(rows * cols * K_, 0),
      first_(rows * K_, cols),
      end_(rows * K_, 0),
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
    K_ = static_cast<std::size_t>((prec + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS) + 1;
    A_.assign(rows_ * cols_ * K_, 0);
    first_.assign(rows_ * K_, cols_);
    end_.assign(rows_ * K_, 0);
    // A row of zeros keeps this lowest value; set returns before using it, and dot skips the row's
    // empty sums.
    E_.assign(rows_, std::numeric_limits<long>::min());
    for (std::size_t r = 0; r < rows_; ++r) {
        for (const auto& p : P[r]) {
            if (mpfr_sgn(p.get()) < 0) throw std::invalid_argument("FixedPointRows: negative entry");
            if (!mpfr_zero_p(p.get())) E_[r] = std::max(E_[r], static_cast<long>(mpfr_get_exp(p.get())));
        }
        for (std::size_t i = 0; i < cols_; ++i) set(r, i, P[r][i]);
    }
}

// True when p is below one unit of the row's last limb, 2^(E - 64K), so that set would store only
// zeros. With K = 5 and E = 10, an exponent of -310 vanishes while -309 still leaves one bit.
bool FixedPointRows::vanishes(std::size_t r, const Real& p) const
{
    // A = D 2^s with D < 2^(64 Lp) (set below) is zero when s + 64 Lp <= 0
    if (mpfr_zero_p(p.get())) return true;
    return static_cast<long>(mpfr_get_exp(p.get())) - E_[r] + static_cast<long>(GMP_NUMB_BITS * K_) <= 0;
}

void FixedPointRows::set(std::size_t r, std::size_t i, const Real& p)
{
    if (r >= rows_ || i >= cols_) throw std::out_of_range("FixedPointRows::set: no such entry");
    if (mpfr_sgn(p.get()) < 0) throw std::invalid_argument("FixedPointRows: negative entry");
    // Limb j of all columns lies together, so that add_dot runs along one limb of a row.
    mp_limb_t* a = &A_[r * K_ * cols_ + i];  // limb j at a[j cols]
    for (std::size_t j = 0; j < K_; ++j) a[j * cols_] = 0;
    if (mpfr_zero_p(p.get())) return;
    const long E = E_[r];
    const auto Lp = static_cast<std::size_t>((p.precision() + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS);
    const long exp = static_cast<long>(mpfr_get_exp(p.get()));
    // Lp + 1 <= K_ keeps the guard limb free, and exp <= E keeps the shifted number below 2^(64
    // K).
    if (Lp + 1 > K_ || exp > E) throw std::invalid_argument("FixedPointRows: entry beyond the table's precision or bound");
    // p = D 2^(exp - 64 Lp), D its Lp mantissa limbs; A = D 2^s, s = exp - E + 64K - 64 Lp
    const auto* d = static_cast<const mp_limb_t*>(mpfr_custom_get_significand(p.get()));
    const long s = exp - E + static_cast<long>(GMP_NUMB_BITS * (K_ - Lp));
    // s = 64 o + b, 0 <= b < 64
    const long o = s >= 0 ? s / GMP_NUMB_BITS : -((-s + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS);
    // o is rounded down, also for negative s, so that b is a valid shift: s = -70 gives o = -2 and
    // b = 58.
    const auto b = static_cast<unsigned>(s - o * GMP_NUMB_BITS);
    mp_limb_t mantissa[64];
    std::vector<mp_limb_t> wide;
    mp_limb_t* m = mantissa;
    if (Lp + 1 > 64) {
        wide.resize(Lp + 1);
        m = wide.data();
    }
    // mpn_lshift does not accept a shift of 0, hence the plain copy in the other branch.
    if (b > 0) {
        m[Lp] = mpn_lshift(m, d, static_cast<mp_size_t>(Lp), b);
    } else {
        std::copy(d, d + Lp, m);
        m[Lp] = 0;
    }
    for (std::size_t j = 0; j <= Lp; ++j) {
        const long at = static_cast<long>(j) + o;
        // Limbs below position 0 are cut off, so the stored value is p rounded down. Nothing is
        // lost at the top: a limb can land on K_ only when exp = E, where b = 0 and that limb is
        // zero.
        if (at < 0 || at >= static_cast<long>(K_) || m[j] == 0) continue;
        const auto limb = static_cast<std::size_t>(at);
        a[limb * cols_] = m[j];
        // The stretch only grows. Overwriting an entry with zero leaves it wider than needed,
        // which costs time but not correctness. Columns of one row share these bounds, so their
        // set calls must not run at the same time.
        first_[r * K_ + limb] = std::min(first_[r * K_ + limb], i);
        end_[r * K_ + limb] = std::max(end_[r * K_ + limb], i + 1);
    }
}

void FixedPointRows::dot(const std::vector<std::vector<double>>& q, std::vector<std::vector<Real>*>& out) const
{
    if (out.size() != q.size()) throw std::invalid_argument("FixedPointRows::dot: one output per vector");
    // An entry is below 2^(64 K) and B below 2^64, so a sum of fewer than 2^64 products fits in K
    // + 2 limbs.
    const std::size_t K = K_, size = K + 2;
    std::vector<mp_limb_t> B_band, sum_limbs(size);
    std::vector<std::size_t> i_band;
    const mpfr_prec_t exact_bits = static_cast<mpfr_prec_t>(GMP_NUMB_BITS * size);
    __mpz_struct z;
    for (std::size_t v = 0; v < q.size(); ++v) {
        if (q[v].size() != cols_ || out[v] == nullptr || out[v]->size() < rows_) {
            throw std::invalid_argument("FixedPointRows::dot: sizes do not match");
        }
        const Banded B = banded(q[v]);
        // per band and row: the integer sum_i A[r][i] B_i over the band's i, K + 2 limbs
        std::vector<mp_limb_t> acc(B.bands * rows_ * size, 0);
        for (std::size_t b = 0; b < B.bands; ++b) {
            i_band.clear();
            B_band.clear();
            for (std::size_t i = 0; i < cols_; ++i) {
                if (B.band[i] != b) continue;
                i_band.push_back(i);
                B_band.push_back(B.B[i]);
            }
            for (std::size_t r = 0; r < rows_; ++r) {
                mp_limb_t* c = &acc[(b * rows_ + r) * size];
                for (std::size_t j = 0; j < K; ++j) {
                    // the band's entries within the stretch where limb j is not zero
                    const std::size_t rj = r * K + j;
                    // i_band is ascending, so the stretch is found by bisection: for columns 2, 5,
                    // 9 and the stretch [3, 9), from = 1 and to = 2, leaving column 5.
                    const auto from = std::lower_bound(i_band.begin(), i_band.end(), first_[rj]) - i_band.begin();
                    const auto to = std::lower_bound(i_band.begin(), i_band.end(), end_[rj]) - i_band.begin();
                    if (from >= to) continue;
                    const mp_limb_t carry = add_dot(&A_[rj * cols_], &i_band[static_cast<std::size_t>(from)],
                                                    &B_band[static_cast<std::size_t>(from)],
                                                    static_cast<std::size_t>(to - from), c + j);
                    // add_dot touches limbs j to j + 2, and its carry goes on from j + 3. For j =
                    // K - 1 there is no such limb, and no carry either, since the whole sum fits.
                    if (carry != 0 && j + 3 < size) mpn_add_1(c + j + 3, c + j + 3, static_cast<mp_size_t>(size - j - 3), carry);
                }
            }
        }
        // the bands' sum exactly (they overlap in all but 11 bits per band), rounded once
        Real part(exact_bits), sum(exact_bits + band_width * static_cast<mpfr_prec_t>(B.bands) + 64);
        // part holds any band sum exactly, and sum is wider by the 11 bits each band moves down
        // plus 64 for carries, so only the final mpfr_set rounds to the output's precision.
        for (std::size_t r = 0; r < rows_; ++r) {
            mpfr_set_zero(sum.get(), 1);
            for (std::size_t b = 0; b < B.bands; ++b) {
                const mp_limb_t* c = &acc[(b * rows_ + r) * size];
                mp_size_t used = static_cast<mp_size_t>(size);
                while (used > 0 && c[used - 1] == 0) --used;
                if (used == 0) continue;
                mpz_srcptr zp = mpz_roinit_n(&z, c, used);
                const long f_b = B.e_max - band_width * static_cast<long>(b + 1);
                // Undoes both scalings: an entry is A 2^(E - 64K) and an element of q is B 2^(f_b
                // + 1 - 53), so the exponents add.
                mpfr_set_z_2exp(part.get(), zp, E_[r] - static_cast<long>(GMP_NUMB_BITS * K) + f_b + 1 - 53, MPFR_RNDN);
                mpfr_add(sum.get(), sum.get(), part.get(), MPFR_RNDN);
            }
            mpfr_set((*out[v])[r].get(), sum.get(), MPFR_RNDN);
        }
    }
}

}  // namespace exact
