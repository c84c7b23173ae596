#include "frac.hpp"

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// a[j], b[j] = 1, 1 wherever a[j] == b[j] != 0, for j < length (a and b belong to
// different Products). Most blocks strike nothing: four pairs are compared at a
// time and stored back only when one of them is struck.
void strike_equal_pairs(std::int32_t* __restrict a, std::int32_t* __restrict b, std::int32_t length)
{
    std::int32_t j = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi32(1);
    for (; j + 4 <= length; j += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
        const __m128i strike = _mm_andnot_si128(_mm_cmpeq_epi32(x, zero), _mm_cmpeq_epi32(x, y));
        if (_mm_movemask_epi8(strike) == 0) continue;
        const __m128i ones = _mm_and_si128(strike, one);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a + j), _mm_or_si128(ones, _mm_andnot_si128(strike, x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + j), _mm_or_si128(ones, _mm_andnot_si128(strike, y)));
    }
#endif
    for (; j < length; ++j) {
        if (a[j] == b[j] && a[j] != 0) a[j] = b[j] = 1;
    }
}

}  // namespace

// The numerator is walked in blocks as long as the denominator (the last may be
// shorter), each matched position by position against the denominator's positions
// 0, 1, ...; the numerator position after each block is compared with nothing.
// Only equal non-zero pairs are struck out, so that 0/0 stays NaN.
void Frac::cancel()
{
    const std::int32_t n = numerator.int_count;
    const std::int32_t m = denominator.int_count;
    if (n <= 0 || m <= 0) return;
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t block = m < n - i ? m : n - i;
        strike_equal_pairs(numerator.int_factors + i, denominator.int_factors, block);
        i += block + 1;
    }
}

// Both sides multiplied out in list order, integers first, as Product::eval does;
// the two independent chains are interleaved so that their multiplications
// overlap in the pipeline instead of waiting on each other.
double Frac::eval()
{
    cancel();
    const Product& a = numerator;
    const Product& b = denominator;
    double u = 1.0;
    double v = 1.0;
    const std::int32_t common = a.int_count < b.int_count ? a.int_count : b.int_count;
    std::int32_t k = 0;
    for (; k < common; ++k) {
        u *= static_cast<double>(a.int_factors[k]);
        v *= static_cast<double>(b.int_factors[k]);
    }
    for (std::int32_t i = k; i < a.int_count; ++i) u *= static_cast<double>(a.int_factors[i]);
    for (std::int32_t i = k; i < b.int_count; ++i) v *= static_cast<double>(b.int_factors[i]);
    for (std::int32_t i = 0; i < a.double_count; ++i) u *= a.double_factors[i];
    for (std::int32_t i = 0; i < b.double_count; ++i) v *= b.double_factors[i];
    return u / v;
}

Frac operator/(const Product& a, const Product& b) { return Frac(a, b); }

Frac operator/(double d, const Product& p) { return Frac(Product(d), p); }

Frac operator/(const Product& p, double d) { return Frac(p, Product(d)); }

Frac operator*(const Frac& f, const Frac& g)
{
    Frac result(f);
    result.numerator.append(g.numerator);
    result.denominator.append(g.denominator);
    return result;
}

Frac operator*(const Frac& f, const Product& p)
{
    Frac result(f);
    result.numerator.append(p);
    return result;
}

Frac operator*(const Product& p, const Frac& f) { return f * p; }

Frac operator*(const Frac& f, std::int32_t i)
{
    Frac result(f);
    result.numerator.append_int(i);
    return result;
}

Frac operator*(const Frac& f, double d)
{
    Frac result(f);
    result.numerator.append_double(d);
    return result;
}

Frac operator/=(Frac& f, const Frac& g)
{
    // Check both capacities before touching f, so a refusal leaves it unchanged.
    Product numerator(f.numerator);
    numerator.append(g.denominator);
    Product denominator(f.denominator);
    denominator.append(g.numerator);
    f.numerator = numerator;
    f.denominator = denominator;
    return f;
}

Frac operator/=(Frac& f, const Product& p)
{
    f.denominator.append(p);
    return f;
}

double operator+(Frac& f, Frac& g)
{
    const double a = f.eval();
    return a + g.eval();
}

double operator+=(double& x, Frac f)
{
    x = x + f.eval();
    return x;
}
