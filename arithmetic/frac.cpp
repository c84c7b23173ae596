#include "frac.hpp"

namespace {

// Positional cancellation. The numerator's integer positions are walked in blocks,
// each matched position by position against the denominator's positions 0, 1, ...;
// a block is as long as the denominator (the last may be shorter), and the single
// numerator position after each block is compared with nothing. Only equal
// non-zero pairs are struck out, so that 0/0 stays NaN.
void cancel(Product& num, Product& den)
{
    const std::int32_t n = num.int_count;
    const std::int32_t m = den.int_count;
    if (n <= 0 || m <= 0) return;
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t block = m < n - i ? m : n - i;
        std::int32_t* __restrict const a = num.int_factors + i;
        std::int32_t* __restrict const b = den.int_factors;
        // Branch-free masks, so the compiler can compare several pairs at once.
        for (std::int32_t j = 0; j < block; ++j) {
            const std::int32_t x = a[j];
            const std::int32_t y = b[j];
            const std::int32_t strike = -(static_cast<std::int32_t>(x == y) & static_cast<std::int32_t>(x != 0));
            a[j] = (x & ~strike) | (1 & strike);
            b[j] = (y & ~strike) | (1 & strike);
        }
        i += block + 1;
    }
}

}  // namespace

// Both sides multiplied out in list order, integers first, as Product::eval does;
// the two independent chains are interleaved so that their multiplications
// overlap in the pipeline instead of waiting on each other.
double Frac::eval()
{
    cancel(numerator, denominator);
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
