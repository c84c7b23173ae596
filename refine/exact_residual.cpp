#include "refine/exact_residual.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace refine {

namespace {

constexpr int mantissa_bits = std::numeric_limits<double>::digits;  // 53
constexpr long lowest_place = -1074;                                  // 2^-1074, the least subnormal

}  // namespace

ScaledVector scaled(const double* v, std::size_t n)
{
    // v = M 2^E with M = frexp mantissa * 2^53, an integer of at most 53 bits.
    std::vector<std::int64_t> M(n);
    std::vector<long> E(n);
    long low = 0;
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
        int ex = 0;
        const double f = std::frexp(v[k], &ex);
        M[k] = static_cast<std::int64_t>(std::ldexp(f, mantissa_bits));
        E[k] = static_cast<long>(ex) - mantissa_bits;
        if (M[k] != 0) {
            low = any ? std::min(low, E[k]) : E[k];
            any = true;
        }
    }
    ScaledVector out;
    out.exponent = low;
    out.ints.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (M[k] == 0) continue;
        out.ints[k] = static_cast<long>(M[k]);
        mpz_mul_2exp(out.ints[k].get_mpz_t(), out.ints[k].get_mpz_t(),
                     static_cast<mp_bitcnt_t>(E[k] - low));
    }
    return out;
}

std::optional<double> round_to_double(const mpz_class& m, long e)
{
    if (m == 0) return 0.0;
    const mpz_class a = abs(m);
    const long bits = static_cast<long>(mpz_sizeinbase(a.get_mpz_t(), 2));
    // the place of the last bit kept: 53 bits below the leading one, or the subnormal grid
    const long q = std::max(bits + e - mantissa_bits, lowest_place);
    double v;
    if (q <= e) {  // m fits in 53 bits at or above the least subnormal: exact
        if (bits + e > std::numeric_limits<double>::max_exponent) return std::nullopt;
        v = std::ldexp(a.get_d(), static_cast<int>(e));
    } else {
        const mp_bitcnt_t shift = static_cast<mp_bitcnt_t>(q - e);
        mpz_class t;
        mpz_fdiv_q_2exp(t.get_mpz_t(), a.get_mpz_t(), shift);
        // round half to even: up when above half, or at half with t odd
        const bool half_bit = mpz_tstbit(a.get_mpz_t(), shift - 1) != 0;
        const bool below_half = mpz_scan1(a.get_mpz_t(), 0) < shift - 1;
        if (half_bit && (below_half || mpz_tstbit(t.get_mpz_t(), 0) != 0)) ++t;
        if (q > std::numeric_limits<double>::max_exponent) return std::nullopt;
        v = std::ldexp(t.get_d(), static_cast<int>(q));  // t <= 2^53: exact
    }
    if (std::isinf(v)) return std::nullopt;
    return m < 0 ? -v : v;
}

std::optional<std::vector<double>> exact_residual(const ScaledVector& A, const ScaledVector& b,
                                                  const std::vector<double>& x)
{
    const std::size_t n = b.ints.size();
    for (const double xk : x)
        if (!std::isfinite(xk)) return std::nullopt;  // no exact value to sum
    const ScaledVector X = scaled(x.data(), n);
    const long e_Ax = A.exponent + X.exponent;
    const long e = std::min(e_Ax, b.exponent);
    const auto shift_b = static_cast<mp_bitcnt_t>(b.exponent - e);
    const auto shift_Ax = static_cast<mp_bitcnt_t>(e_Ax - e);
    std::vector<double> r(n);
    mpz_class Ax, R;
    for (std::size_t i = 0; i < n; ++i) {
        Ax = 0;
        for (std::size_t j = 0; j < n; ++j)
            mpz_addmul(Ax.get_mpz_t(), A.ints[i * n + j].get_mpz_t(), X.ints[j].get_mpz_t());
        mpz_mul_2exp(Ax.get_mpz_t(), Ax.get_mpz_t(), shift_Ax);
        mpz_mul_2exp(R.get_mpz_t(), b.ints[i].get_mpz_t(), shift_b);
        R -= Ax;
        const std::optional<double> ri = round_to_double(R, e);
        if (!ri) return std::nullopt;
        r[i] = *ri;
    }
    return r;
}

}  // namespace refine
