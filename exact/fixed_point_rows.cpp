#include "fixed_point_rows.hpp"

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace exact {

FixedPointRows::FixedPointRows(std::size_t rows, std::size_t cols, mpfr_prec_t precision,
                               std::vector<long> exponent_bound)
    : rows_(rows),
      cols_(cols),
      K_(static_cast<std::size_t>((std::max<mpfr_prec_t>(precision, 53) + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS) + 1),
      A_(rows * cols * K_, 0),
      E_(std::move(exponent_bound))
{
    if (E_.size() != rows_) throw std::invalid_argument("FixedPointRows: one exponent bound per row");
}

FixedPointRows::FixedPointRows(const std::vector<std::vector<Real>>& P) : rows_(P.size()), cols_(P.empty() ? 0 : P[0].size())
{
    mpfr_prec_t prec = 53;
    for (const auto& row : P) {
        if (row.size() != cols_) throw std::invalid_argument("FixedPointRows: rows of unequal length");
        for (const auto& p : row) prec = std::max(prec, p.precision());
    }
    K_ = static_cast<std::size_t>((prec + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS) + 1;
    A_.assign(rows_ * cols_ * K_, 0);
    E_.assign(rows_, std::numeric_limits<long>::min());
    for (std::size_t r = 0; r < rows_; ++r) {
        for (const auto& p : P[r]) {
            if (mpfr_sgn(p.get()) < 0) throw std::invalid_argument("FixedPointRows: negative entry");
            if (!mpfr_zero_p(p.get())) E_[r] = std::max(E_[r], static_cast<long>(mpfr_get_exp(p.get())));
        }
        for (std::size_t i = 0; i < cols_; ++i) set(r, i, P[r][i]);
    }
}

void FixedPointRows::set(std::size_t r, std::size_t i, const Real& p)
{
    if (r >= rows_ || i >= cols_) throw std::out_of_range("FixedPointRows::set: no such entry");
    if (mpfr_sgn(p.get()) < 0) throw std::invalid_argument("FixedPointRows: negative entry");
    mp_limb_t* a = &A_[(r * cols_ + i) * K_];
    std::fill(a, a + K_, 0);
    if (mpfr_zero_p(p.get())) return;
    const long E = E_[r];
    const auto Lp = static_cast<std::size_t>((p.precision() + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS);
    const long exp = static_cast<long>(mpfr_get_exp(p.get()));
    if (Lp + 1 > K_ || exp > E) throw std::invalid_argument("FixedPointRows: entry beyond the table's precision or bound");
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
        if (at >= 0 && at < static_cast<long>(K_)) a[at] = m[j];
    }
}

void FixedPointRows::dot(const std::vector<double>& q, std::vector<Real>& out) const
{
    if (q.size() != cols_ || out.size() < rows_) throw std::invalid_argument("FixedPointRows::dot: sizes do not match");
    // q_i = m_i 2^(e_i - 53), m_i < 2^53. Bands of 11 exponents below the largest e_max:
    // in band b, f_b = e_max - 11 (b + 1) < e_i <= f_b + 11, so B_i = m_i 2^(e_i - f_b - 1)
    // is one limb (< 2^64) and q_i = B_i 2^(f_b + 1 - 53) exactly; one accumulator per band.
    int e_max = std::numeric_limits<int>::min();
    for (const double x : q) {
        if (!(x > 0) || !std::isfinite(x)) throw std::invalid_argument("FixedPointRows::dot: q must be finite and > 0");
        int e = 0;
        std::frexp(x, &e);
        e_max = std::max(e_max, e);
    }
    constexpr int band_width = 11;
    std::vector<mp_limb_t> B(cols_);
    std::vector<std::size_t> band(cols_);
    std::size_t bands = 1;
    for (std::size_t i = 0; i < cols_; ++i) {
        int e = 0;
        const double f = std::frexp(q[i], &e);
        const auto m = static_cast<mp_limb_t>(std::ldexp(f, 53));
        band[i] = static_cast<std::size_t>((e_max - e) / band_width);
        const int f_b = e_max - band_width * static_cast<int>(band[i] + 1);
        B[i] = m << (e - f_b - 1);
        bands = std::max(bands, band[i] + 1);
    }
    const std::size_t size = K_ + 2;
    std::vector<mp_limb_t> acc(size * bands);
    const mpfr_prec_t exact_bits = static_cast<mpfr_prec_t>(GMP_NUMB_BITS * size);
    // the bands' sum exactly (they overlap in all but 11 bits per band), rounded once
    Real part(exact_bits), sum(exact_bits + band_width * static_cast<mpfr_prec_t>(bands) + 64);
    __mpz_struct z;
    const auto K = static_cast<mp_size_t>(K_);
    for (std::size_t r = 0; r < rows_; ++r) {
        std::fill(acc.begin(), acc.end(), 0);
        for (std::size_t i = 0; i < cols_; ++i) {
            const mp_limb_t* a = &A_[(r * cols_ + i) * K_];
            mp_limb_t* c = &acc[band[i] * size];
            const mp_limb_t carry = mpn_addmul_1(c, a, K, B[i]);
            mpn_add_1(c + K_, c + K_, 2, carry);
        }
        mpfr_set_zero(sum.get(), 1);
        for (std::size_t b = 0; b < bands; ++b) {
            const mp_limb_t* c = &acc[b * size];
            mp_size_t used = static_cast<mp_size_t>(size);
            while (used > 0 && c[used - 1] == 0) --used;
            if (used == 0) continue;
            mpz_srcptr zp = mpz_roinit_n(&z, c, used);
            const long f_b = e_max - band_width * static_cast<long>(b + 1);
            mpfr_set_z_2exp(part.get(), zp, E_[r] - static_cast<long>(GMP_NUMB_BITS * K_) + f_b + 1 - 53, MPFR_RNDN);
            mpfr_add(sum.get(), sum.get(), part.get(), MPFR_RNDN);
        }
        mpfr_set(out[r].get(), sum.get(), MPFR_RNDN);
    }
}

}  // namespace exact
