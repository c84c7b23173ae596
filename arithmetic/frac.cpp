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
    std::int32_t i = 0;
    while (i < n) {
        std::int32_t j = 0;
        for (;;) {
            std::int32_t& a = num.int_factors[i + j];
            std::int32_t& b = den.int_factors[j];
            if (a == b && a != 0) {
                a = 1;
                b = 1;
            }
            if (i + j + 1 == n || j + 1 == m) break;
            ++j;
        }
        i = i + j + 2;
    }
}

}  // namespace

double Frac::eval()
{
    cancel(numerator, denominator);
    return numerator.eval() / denominator.eval();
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
