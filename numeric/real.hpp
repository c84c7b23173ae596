#pragma once

#include <gmpxx.h>
#include <mpfr.h>

#include <string>

namespace exact {

// An MPFR number owned by value: initialised on construction, cleared on
// destruction, copied with its precision. Arithmetic goes through get().
class Real {
public:
    explicit Real(mpfr_prec_t precision)
    {
        mpfr_init2(x_, precision);
        mpfr_set_zero(x_, 1);
    }
    Real(const Real& other)
    {
        mpfr_init2(x_, mpfr_get_prec(other.x_));
        mpfr_set(x_, other.x_, MPFR_RNDN);
    }
    Real(Real&& other) noexcept
    {
        mpfr_init2(x_, MPFR_PREC_MIN);
        mpfr_swap(x_, other.x_);
    }
    Real& operator=(const Real& other)
    {
        if (this != &other) {
            mpfr_set_prec(x_, mpfr_get_prec(other.x_));
            mpfr_set(x_, other.x_, MPFR_RNDN);
        }
        return *this;
    }
    Real& operator=(Real&& other) noexcept
    {
        mpfr_swap(x_, other.x_);
        return *this;
    }
    ~Real() { mpfr_clear(x_); }

    mpfr_ptr get() { return x_; }
    mpfr_srcptr get() const { return x_; }
    mpfr_prec_t precision() const { return mpfr_get_prec(x_); }

    double to_double() const { return mpfr_get_d(x_, MPFR_RNDN); }
    // Scientific notation with the given number of significant digits
    // (0: enough to tell every number of this precision apart).
    std::string to_string(std::size_t digits = 0) const;

private:
    mpfr_t x_;
};

// x rounded to the given precision.
Real real_of(const mpq_class& x, mpfr_prec_t precision);
Real real_of(double x, mpfr_prec_t precision);

}  // namespace exact
