// The moments of the half-range Gauss rule: Gamma of the half-integers from factorials
// and sqrt(pi) are the correctly rounded numbers mpfr_gamma gives, at every precision.

#include <gtest/gtest.h>

#include <mpfr.h>

#include "numeric/half_range_gauss.hpp"
#include "numeric/real.hpp"

namespace {

TEST(HalfIntegerGamma, IsMpfrGammaToTheBit)
{
    for (const mpfr_prec_t precision : {53L, 64L, 113L, 256L, 1000L, 4444L}) {
        for (unsigned long k = 0; k < 300; ++k) {
            exact::Real fast(precision), reference(precision), x(precision + 64);
            exact::gamma_of_half(fast.get(), k);
            mpfr_set_ui(x.get(), k + 1, MPFR_RNDN);
            mpfr_div_2ui(x.get(), x.get(), 1, MPFR_RNDN);
            mpfr_gamma(reference.get(), x.get(), MPFR_RNDN);
            ASSERT_EQ(mpfr_cmp(fast.get(), reference.get()), 0) << "k = " << k << " at " << precision << " bits";
        }
    }
}

TEST(HalfRangeGauss, StopsWhenAskedBetweenNodes)
{
    struct Stop {};
    int calls = 0;
    EXPECT_THROW(exact::HalfRangeGauss(20, 256,
                                       [&calls] {
                                           if (++calls == 3) throw Stop{};
                                       }),
                 Stop);
    EXPECT_EQ(calls, 3);
}

}  // namespace
