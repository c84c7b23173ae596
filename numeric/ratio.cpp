#include "numeric/ratio.hpp"

namespace exact {

mpq_class Ratio::reduced() const
{
    mpq_class q(num, den);
    q.canonicalize();
    return q;
}

Real real_of(const mpz_class& num, const mpz_class& den, mpfr_prec_t precision)
{
    // A read-only view of num and den as an mpq_t, without copying them: mpfr_set_q
    // divides with correct rounding and needs no lowest terms (no GMP rational
    // arithmetic, which would, touches the view). The view is never cleared.
    mpq_t view;
    *mpq_numref(view) = *num.get_mpz_t();
    *mpq_denref(view) = *den.get_mpz_t();
    Real r(precision);
    mpfr_set_q(r.get(), view, MPFR_RNDN);
    return r;
}

}  // namespace exact
