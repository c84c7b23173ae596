#include "frac_lockstep.hpp"

#include <algorithm>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The cancellation of Frac::cancel compares numerator block i (positions i, i+1,
// ...) with the denominator's positions 0, 1, ...; the first block compares equal
// positions. Here the first block is compared inside the multiplication loop, where
// both factors of a position are loaded anyway, and the blocks after it (only when
// the numerator is longer than the denominator) beforehand. That is the same
// cancellation:
// - a pair the first block strikes becomes 1 over 1, so a later block could only
//   match it with a numerator 1, which changes nothing; the later blocks therefore
//   skip the denominator positions the first block strikes, and run first;
// - what a later block strikes becomes 1 over 1 before the first block's compare,
//   which then matches only a numerator 1 at that position: again no change;
// - beyond the shorter list the other one is padded with 1, so comparing equal
//   positions there can only strike 1 over 1.

namespace {

// The blocks after the first (n > m > 0): numerator positions m+1, m+2, ... against
// denominator positions 0, 1, ..., in blocks of m with one position passed over
// after each, skipping what the first block will strike.
void cancel_after_first_block(std::int32_t* num, std::int32_t* den, std::int32_t n, std::int32_t m)
{
#ifdef __SSE2__
    // Four positions j at a time, lanes beyond the block masked out; the loads reach
    // at most three entries past the numerator's count, so the list must have room.
    if (n <= factor_capacity - 3) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i one = _mm_set1_epi32(1);
        const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
        for (std::int32_t i = m + 1; i < n;) {
            const std::int32_t block = std::min(m, n - i);
            const __m128i end = _mm_set1_epi32(block);
            for (std::int32_t j = 0; j < block; j += 4) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(num + i + j));
                const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(den + j));
                const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(num + j));
                const __m128i inside = _mm_cmplt_epi32(_mm_add_epi32(lane, _mm_set1_epi32(j)), end);
                const __m128i equal = _mm_andnot_si128(_mm_cmpeq_epi32(x, zero), _mm_cmpeq_epi32(x, y));
                const __m128i strike = _mm_and_si128(_mm_andnot_si128(_mm_cmpeq_epi32(z, y), equal), inside);
                if (_mm_movemask_epi8(strike) == 0) continue;
                const __m128i ones = _mm_and_si128(strike, one);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(num + i + j), _mm_or_si128(ones, _mm_andnot_si128(strike, x)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(den + j), _mm_or_si128(ones, _mm_andnot_si128(strike, y)));
            }
            i += block + 1;
        }
        return;
    }
#endif
    for (std::int32_t i = m + 1; i < n;) {
        const std::int32_t block = std::min(m, n - i);
        for (std::int32_t j = 0; j < block; ++j) {
            const std::int32_t x = num[i + j];
            const std::int32_t y = den[j];
            if (x == y && x != 0 && num[j] != y) num[i + j] = den[j] = 1;
        }
        i += block + 1;
    }
}

#ifdef __SSE2__
// acc * f per lane with acc as the first operand, as Product::eval multiplies its
// running value by the next factor. Which of two NaN operands a multiplication
// returns depends on the operand order, so it is fixed here rather than left to the
// compiler, which may commute a product.
inline __m128d times(__m128d acc, __m128d f)
{
#if defined(__GNUC__)
    __asm__("mulpd %1, %0" : "+x"(acc) : "x"(f));
    return acc;
#else
    return _mm_mul_pd(acc, f);
#endif
}
#endif

// Fills a list with the factor 1 from its count up to `length` (within the
// capacity; the count is unchanged). Multiplying by 1.0 returns its operand bit
// for bit, infinities and NaN included, so a padded list multiplies out to the
// same value and the lists of a group can be walked to one common length.
//
// Whole blocks of pad_block entries from count on, up to pad_block - 1 past length
// where the capacity leaves room (those lie beyond every list's use): the padding
// of a term then takes the same number of rounds nearly every time, and the loop
// exit is predicted.
constexpr std::int32_t pad_block = 8;

template <typename T>
void pad(T* list, std::int32_t count, std::int32_t length)
{
    std::int32_t k = count;
    if (length <= factor_capacity - (pad_block - 1)) {
        for (; k < length; k += pad_block) {
            for (std::int32_t s = 0; s < pad_block; ++s) list[k + s] = T(1);
        }
        return;
    }
    for (; k < length; ++k) list[k] = T(1);
}

#ifdef __SSE2__
void pad(std::int32_t* list, std::int32_t count, std::int32_t length)
{
    const __m128i ones = _mm_set1_epi32(1);
    std::int32_t k = count;
    if (length <= factor_capacity - (pad_block - 1)) {
        for (; k < length; k += pad_block) {
            for (std::int32_t s = 0; s < pad_block; s += 4) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(list + k + s), ones);
            }
        }
        return;
    }
    for (; k + 4 <= length; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(list + k), ones);
    for (; k < length; ++k) list[k] = 1;
}

void pad(double* list, std::int32_t count, std::int32_t length)
{
    const __m128d ones = _mm_set1_pd(1.0);
    std::int32_t k = count;
    if (length <= factor_capacity - (pad_block - 1)) {
        for (; k < length; k += pad_block) {
            for (std::int32_t s = 0; s < pad_block; s += 2) _mm_storeu_pd(list + k + s, ones);
        }
        return;
    }
    for (; k < length; ++k) list[k] = 1.0;
}
#endif

// The group of W fractions (W = count: no lane runs idle).
template <int W>
void eval_group(Frac* terms, double* values)
{
    constexpr int count = W;
    std::int32_t ints = 0;
    std::int32_t doubles = 0;
    for (int b = 0; b < count; ++b) {
        Product& num = terms[b].numerator;
        Product& den = terms[b].denominator;
        if (num.int_count > den.int_count && den.int_count > 0) {
            cancel_after_first_block(num.int_factors, den.int_factors, num.int_count, den.int_count);
        }
        ints = std::max({ints, num.int_count, den.int_count});
        doubles = std::max({doubles, num.double_count, den.double_count});
    }
#ifdef __SSE2__
    // Padded to whole groups of four positions (the capacity is a multiple of four),
    // so that every position is taken four at a time, with no loop for the rest.
    static_assert(factor_capacity % 4 == 0, "whole groups of four fit the lists");
    ints = (ints + 3) & ~3;
#endif
    const std::int32_t* num_int[W];
    const std::int32_t* den_int[W];
    const double* num_double[W];
    const double* den_double[W];
    for (int b = 0; b < W; ++b) {
        Frac& f = terms[b];
        pad(f.numerator.int_factors, f.numerator.int_count, ints);
        pad(f.denominator.int_factors, f.denominator.int_count, ints);
        pad(f.numerator.double_factors, f.numerator.double_count, doubles);
        pad(f.denominator.double_factors, f.denominator.double_count, doubles);
        num_int[b] = f.numerator.int_factors;
        den_int[b] = f.denominator.int_factors;
        num_double[b] = f.numerator.double_factors;
        den_double[b] = f.denominator.double_factors;
    }
    // Each side as Product::eval forms it: 1.0, times the integer factors in list
    // order, times the floating factors in list order. The numerator's running value
    // u and the denominator's v of one Frac share a register and are multiplied
    // together, each lane rounded on its own as a scalar product is.
#ifdef __SSE2__
    __m128d uv[W];
    for (int b = 0; b < W; ++b) uv[b] = _mm_set1_pd(1.0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    std::int32_t k = 0;
    // Four positions at a time: struck pairs (equal, not 0) turned into 1 and 1 by
    // flipping both to 1 (x ^ ((x ^ 1) & strike)), then the (num, den) pairs
    // converted two integers at once.
    for (; k + 4 <= ints; k += 4) {
        for (int b = 0; b < W; ++b) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(num_int[b] + k));
            __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(den_int[b] + k));
            const __m128i strike = _mm_andnot_si128(_mm_cmpeq_epi32(x, zero), _mm_cmpeq_epi32(x, y));
            const __m128i flip = _mm_and_si128(_mm_xor_si128(x, one), strike);
            x = _mm_xor_si128(x, flip);
            y = _mm_xor_si128(y, flip);
            const __m128i low = _mm_unpacklo_epi32(x, y);   // x0 y0 x1 y1
            const __m128i high = _mm_unpackhi_epi32(x, y);  // x2 y2 x3 y3
            __m128d acc = uv[b];
            acc = times(acc, _mm_cvtepi32_pd(low));
            acc = times(acc, _mm_cvtepi32_pd(_mm_unpackhi_epi64(low, low)));
            acc = times(acc, _mm_cvtepi32_pd(high));
            acc = times(acc, _mm_cvtepi32_pd(_mm_unpackhi_epi64(high, high)));
            uv[b] = acc;
        }
    }
    for (; k < ints; ++k) {
        for (int b = 0; b < W; ++b) {
            std::int32_t x = num_int[b][k];
            std::int32_t y = den_int[b][k];
            if (x == y && x != 0) x = y = 1;
            const __m128i pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(x), _mm_cvtsi32_si128(y));
            uv[b] = times(uv[b], _mm_cvtepi32_pd(pair));
        }
    }
    for (std::int32_t d = 0; d < doubles; ++d) {
        for (int b = 0; b < W; ++b) uv[b] = times(uv[b], _mm_set_pd(den_double[b][d], num_double[b][d]));
    }
    for (int b = 0; b < count; ++b) {
        values[b] = _mm_cvtsd_f64(uv[b]) / _mm_cvtsd_f64(_mm_unpackhi_pd(uv[b], uv[b]));
    }
#else
    double u[W];
    double v[W];
    for (int b = 0; b < W; ++b) u[b] = v[b] = 1.0;
    for (std::int32_t k = 0; k < ints; ++k) {
        for (int b = 0; b < W; ++b) {
            std::int32_t x = num_int[b][k];
            std::int32_t y = den_int[b][k];
            if (x == y && x != 0) x = y = 1;
            u[b] *= static_cast<double>(x);
            v[b] *= static_cast<double>(y);
        }
    }
    for (std::int32_t d = 0; d < doubles; ++d) {
        for (int b = 0; b < W; ++b) {
            u[b] *= num_double[b][d];
            v[b] *= den_double[b][d];
        }
    }
    for (int b = 0; b < count; ++b) values[b] = u[b] / v[b];
#endif
}

}  // namespace

void eval_in_lockstep(Frac* terms, int count, double* values)
{
    static_assert(lockstep_width == 4, "one group size per lane count up to the width");
    switch (count) {
    case 1: eval_group<1>(terms, values); break;
    case 2: eval_group<2>(terms, values); break;
    case 3: eval_group<3>(terms, values); break;
    default: eval_group<4>(terms, values); break;
    }
}
