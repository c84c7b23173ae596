/*
 * Turns MPFR numbers into decimal text and builds them from rationals and doubles, rounding to
 * nearest.
 */
#include "numeric/real.hpp"

#include <memory>

namespace exact {

std::string Real::to_string(std::size_t digits) const
{
    if (mpfr_nan_p(x_)) return "nan";
    if (mpfr_inf_p(x_)) return mpfr_signbit(x_) ? "-inf" : "inf";
    if (mpfr_zero_p(x_)) return mpfr_signbit(x_) ? "-0.0" : "0.0";
    const std::size_t n = digits != 0 ? digits : mpfr_get_str_ndigits(10, mpfr_get_prec(x_));
    mpfr_exp_t exponent = 0;
    // MPFR allocates this text, so it must go back through mpfr_free_str, even if building the
    // string throws.
    const std::unique_ptr<char, void (*)(char*)> text(mpfr_get_str(nullptr, &exponent, 10, n, x_, MPFR_RNDN),
                                                      mpfr_free_str);
    std::string s(text.get());  // sign and digits, the point before the first digit
    std::string out;
    std::size_t first = 0;
    if (s[0] == '-') {
        out = "-";
        first = 1;
    }
    out += s[first];
    out += '.';
    out += s.substr(first + 1);
    // A lone digit still gets a fraction, as in 5.0e0.
    if (first + 1 == s.size()) out += '0';
    out += 'e';
    // Moving the point past the first digit lowers the exponent by one: 12.5 arrives as digits 125
    // with exponent 2 and becomes 1.25e1.
    out += std::to_string(static_cast<long>(exponent) - 1);
    return out;
}

Real real_of(const mpq_class& x, mpfr_prec_t precision)
{
    Real r(precision);
    mpfr_set_q(r.get(), x.get_mpq_t(), MPFR_RNDN);
    return r;
}

Real real_of(double x, mpfr_prec_t precision)
{
    Real r(precision);
    mpfr_set_d(r.get(), x, MPFR_RNDN);
    return r;
}

}  // namespace exact
