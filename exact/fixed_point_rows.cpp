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
    // q_i = m_i 2^(e_i - 53) = B_i 2^(e_max - 128), B_i = m_i 2^(e_i - e_max + 75) < 2^128
    int e_max = std::numeric_limits<int>::min();
    for (const double x : q) {
        if (!(x > 0) || !std::isfinite(x)) throw std::invalid_argument("FixedPointRows::dot: q must be finite and > 0");
        int e = 0;
        std::frexp(x, &e);
        e_max = std::max(e_max, e);
    }
    std::vector<mp_limb_t> B(2 * cols_);
    for (std::size_t i = 0; i < cols_; ++i) {
        int e = 0;
        const double f = std::frexp(q[i], &e);
        const auto m = static_cast<unsigned __int128>(std::ldexp(f, 53));
        const int shift = e - e_max + 75;
        const unsigned __int128 v = shift >= 0 ? m << shift : (shift > -128 ? m >> -shift : 0);
        B[2 * i] = static_cast<mp_limb_t>(v);
        B[2 * i + 1] = static_cast<mp_limb_t>(v >> 64);
    }
    const std::size_t size = K_ + 3;
    std::vector<mp_limb_t> acc(size);
    __mpz_struct z;
    for (std::size_t r = 0; r < rows_; ++r) {
        std::fill(acc.begin(), acc.end(), 0);
        if (E_[r] != std::numeric_limits<long>::min()) {
            const auto K = static_cast<mp_size_t>(K_);
            for (std::size_t i = 0; i < cols_; ++i) {
                const mp_limb_t* a = &A_[(r * cols_ + i) * K_];
                const mp_limb_t c0 = mpn_addmul_1(acc.data(), a, K, B[2 * i]);
                mpn_add_1(acc.data() + K_, acc.data() + K_, 3, c0);
                const mp_limb_t c1 = mpn_addmul_1(acc.data() + 1, a, K, B[2 * i + 1]);
                mpn_add_1(acc.data() + K_ + 1, acc.data() + K_ + 1, 2, c1);
            }
        }
        mp_size_t used = static_cast<mp_size_t>(size);
        while (used > 0 && acc[static_cast<std::size_t>(used - 1)] == 0) --used;
        if (used == 0) {
            mpfr_set_zero(out[r].get(), 1);
            continue;
        }
        mpz_srcptr zp = mpz_roinit_n(&z, acc.data(), used);
        const long exponent = E_[r] - static_cast<long>(GMP_NUMB_BITS * K_) + e_max - 128;
        mpfr_set_z_2exp(out[r].get(), zp, exponent, MPFR_RNDN);
    }
}

}  // namespace exact
