/*
 * Builds a Gauss rule in stages: the moments from gamma_of_half feed a recurrence that yields
 * alpha and beta, double copies of these drive a bisection for rough nodes, and Newton steps at
 * raised precision refine each one. The evaluate lambda works on shared scratch numbers: it reads
 * x and leaves its results in p1, d1 and sum, so x must be set before each call and the results
 * used before the next. Values are rounded to the caller's precision only when stored in u and W.
 */
#include "numeric/half_range_gauss.hpp"

#include <gmpxx.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace exact {

namespace {

// Number of eigenvalues of the Jacobi matrix (diagonal alpha, off-diagonal sqrt(beta))
// below x: the sign changes of its Sturm sequence.
int count_below(const std::vector<double>& alpha, const std::vector<double>& beta, double x)
{
    int count = 0;
    double d = 1;
    for (std::size_t k = 0; k < alpha.size(); ++k) {
        // d is the ratio of successive leading minors of the shifted matrix, and each negative
        // ratio marks one eigenvalue below x. beta[0] is not a matrix entry, so the first row
        // leaves it out.
        d = (alpha[k] - x) - (k == 0 ? 0.0 : beta[k] / d);
        // A zero pivot would be divided by in the next row; the tiny negative value avoids that
        // and counts an eigenvalue equal to x as below it.
        if (d == 0) d = -1e-300;
        if (d < 0) ++count;
    }
    return count;
}

}  // namespace

void gamma_of_half(mpfr_t out, unsigned long k)
{
    const mpfr_prec_t prec = mpfr_get_prec(out);
    if (k % 2 != 0) {
        // For odd k the argument is an integer: k = 5 gives Gamma(3) = 2! = 2.
        mpfr_fac_ui(out, (k + 1) / 2 - 1, MPFR_RNDN);
        return;
    }
    const unsigned long m = k / 2;
    mpz_class ratio = 1;  // (2m)! / m!
    // For k = 4, m is 2 and the product is 3 * 4 = 12; the shift by 2m = 4 bits below gives 12/16
    // sqrt(pi) = 0.75 sqrt(pi), which is Gamma(5/2).
    for (unsigned long t = m + 1; t <= 2 * m; ++t) ratio *= t;
    Real x(prec + 64);
    mpfr_const_pi(x.get(), MPFR_RNDN);
    mpfr_sqrt(x.get(), x.get(), MPFR_RNDN);
    mpfr_mul_z(x.get(), x.get(), ratio.get_mpz_t(), MPFR_RNDN);
    mpfr_div_2ui(x.get(), x.get(), 2 * m, MPFR_RNDN);
    // Asking for prec + 1 bits towards zero also fixes the bit after the last one kept, so
    // rounding x to nearest gives the same result as rounding the exact value.
    if (mpfr_can_round(x.get(), prec + 64 - 2, MPFR_RNDN, MPFR_RNDZ, prec + 1)) {
        mpfr_set(out, x.get(), MPFR_RNDN);
        return;
    }
    Real half(prec + 64);
    mpfr_set_ui(half.get(), k + 1, MPFR_RNDN);
    mpfr_div_2ui(half.get(), half.get(), 1, MPFR_RNDN);
    mpfr_gamma(out, half.get(), MPFR_RNDN);
}

HalfRangeGauss::HalfRangeGauss(int n, mpfr_prec_t precision, const std::function<void()>& keep_going)
{
    const auto poll = [&keep_going] {
        // Calling an empty std::function throws, hence the test.
        if (keep_going) keep_going();
    };
    if (n < 1 || n > 2000) throw std::invalid_argument("Gauss rule size must be between 1 and 2000; got " + std::to_string(n));
    // Chebyshev's algorithm loses about 1.5 bits per node on this weight: 4 n spare bits
    const mpfr_prec_t high = precision + 4 * n + 64;
    const auto m2 = static_cast<std::size_t>(2 * n);
    std::vector<Real> mu(m2, Real(high));
    for (std::size_t k = 0; k < m2; ++k) {
        // Gamma((k+1)/2) / 2
        gamma_of_half(mu[k].get(), static_cast<unsigned long>(k));
        mpfr_div_2ui(mu[k].get(), mu[k].get(), 1, MPFR_RNDN);
        poll();
    }
    // sigma_{k,l}: rows k-1 and k-2 kept
    const auto N = static_cast<std::size_t>(n);
    std::vector<Real> alpha(N, Real(high)), beta(N, Real(high));
    // cur starts as row 0, the moments themselves; the row before it is zero.
    std::vector<Real> prev(m2, Real(high)), cur = mu, next(m2, Real(high));
    mpfr_div(alpha[0].get(), mu[1].get(), mu[0].get(), MPFR_RNDN);
    mpfr_set(beta[0].get(), mu[0].get(), MPFR_RNDN);
    Real t(high);
    for (std::size_t k = 1; k < N; ++k) {
        // Each row reads l + 1 of the row above, so it loses an entry at both ends: for n = 3, row
        // 1 covers l = 1..4 and row 2 covers l = 2..3, just the two entries its alpha and beta
        // need.
        for (std::size_t l = k; l < m2 - k; ++l) {
            // sigma_{k,l} = sigma_{k-1,l+1} - alpha_{k-1} sigma_{k-1,l} - beta_{k-1} sigma_{k-2,l}
            mpfr_mul(t.get(), alpha[k - 1].get(), cur[l].get(), MPFR_RNDN);
            mpfr_sub(next[l].get(), cur[l + 1].get(), t.get(), MPFR_RNDN);
            if (k >= 2) {
                mpfr_mul(t.get(), beta[k - 1].get(), prev[l].get(), MPFR_RNDN);
                mpfr_sub(next[l].get(), next[l].get(), t.get(), MPFR_RNDN);
            }
        }
        // alpha_k = s_{k,k+1}/s_{k,k} - s_{k-1,k}/s_{k-1,k-1}; beta_k = s_{k,k}/s_{k-1,k-1}
        mpfr_div(alpha[k].get(), next[k + 1].get(), next[k].get(), MPFR_RNDN);
        mpfr_div(t.get(), cur[k].get(), cur[k - 1].get(), MPFR_RNDN);
        mpfr_sub(alpha[k].get(), alpha[k].get(), t.get(), MPFR_RNDN);
        mpfr_div(beta[k].get(), next[k].get(), cur[k - 1].get(), MPFR_RNDN);
        // Rotate the buffers only after the divisions above, which still read row k-1 from cur.
        // The oldest row becomes next and is overwritten.
        std::swap(prev, cur);
        std::swap(cur, next);
    }
    // starting values: the eigenvalues of the Jacobi matrix in double, by bisection
    std::vector<double> a(N), b(N);
    for (std::size_t k = 0; k < N; ++k) a[k] = alpha[k].to_double(), b[k] = beta[k].to_double();
    double upper = 0;
    // A bound in the manner of Gershgorin's, with one off-diagonal entry doubled in place of the
    // two neighbours, plus 1 of room. For n = 1 it is about 0.564 + 1.883 + 1 = 3.447.
    for (std::size_t k = 0; k < N; ++k) upper = std::max(upper, a[k] + 2 * std::sqrt(k + 1 < N ? b[k + 1] : b[k]) + 1);
    std::vector<Real> sqrt_beta(N, Real(high));
    for (std::size_t k = 0; k < N; ++k) mpfr_sqrt(sqrt_beta[k].get(), beta[k].get(), MPFR_RNDN);
    u.assign(N, Real(precision));
    W.assign(N, Real(precision));
    Real x(high), p0(high), p1(high), p2(high), d0(high), d1(high), d2(high), sum(high), step(high);
    // orthonormal p_k at x (and its derivative): sqrt(b_{k+1}) p_{k+1} = (x - a_k) p_k - sqrt(b_k) p_{k-1}
    const auto evaluate = [&](bool with_sum) {
        mpfr_rec_sqrt(p1.get(), mu[0].get(), MPFR_RNDN);  // p_0 = 1/sqrt(mu_0)
        mpfr_set_zero(p0.get(), 1);
        mpfr_set_zero(d1.get(), 1);
        mpfr_set_zero(d0.get(), 1);
        if (with_sum) mpfr_sqr(sum.get(), p1.get(), MPFR_RNDN);
        for (std::size_t k = 0; k < N; ++k) {
            // p2 = ((x - a_k) p1 - sqrt(b_k) p0) / sqrt(b_{k+1}); d2 likewise plus p1
            mpfr_sub(t.get(), x.get(), alpha[k].get(), MPFR_RNDN);
            mpfr_mul(p2.get(), t.get(), p1.get(), MPFR_RNDN);
            mpfr_mul(d2.get(), t.get(), d1.get(), MPFR_RNDN);
            mpfr_add(d2.get(), d2.get(), p1.get(), MPFR_RNDN);
            if (k > 0) {
                // t held x - a_k until here, so both products with it must be formed before it is
                // reused.
                mpfr_mul(t.get(), sqrt_beta[k].get(), p0.get(), MPFR_RNDN);
                mpfr_sub(p2.get(), p2.get(), t.get(), MPFR_RNDN);
                mpfr_mul(t.get(), sqrt_beta[k].get(), d0.get(), MPFR_RNDN);
                mpfr_sub(d2.get(), d2.get(), t.get(), MPFR_RNDN);
            }
            // the last step needs no normalisation (only its zeros matter)
            if (k + 1 < N) {
                // Skipping this division for the last k scales p_n and its derivative by the same
                // factor, which cancels in the Newton quotient. p_n also stays out of sum, which
                // ends at p_{n-1}.
                mpfr_div(p2.get(), p2.get(), sqrt_beta[k + 1].get(), MPFR_RNDN);
                mpfr_div(d2.get(), d2.get(), sqrt_beta[k + 1].get(), MPFR_RNDN);
                if (with_sum) {
                    mpfr_sqr(t.get(), p2.get(), MPFR_RNDN);
                    mpfr_add(sum.get(), sum.get(), t.get(), MPFR_RNDN);
                }
            }
            // After the rotation p1 and d1 hold degree k + 1, and p0 and d0 hold degree k.
            std::swap(p0, p1);
            std::swap(p1, p2);
            std::swap(d0, d1);
            std::swap(d1, d2);
        }
    };
    for (std::size_t i = 0; i < N; ++i) {
        // the (i+1)-th smallest eigenvalue
        double lo = 0, hi = upper;
        for (int it = 0; it < 200 && hi - lo > 1e-15 * hi; ++it) {
            // More than i eigenvalues below mid means the wanted one is below it too, so hi moves
            // down; otherwise lo moves up.
            const double mid = 0.5 * (lo + hi);
            (count_below(a, b, mid) > static_cast<int>(i) ? hi : lo) = mid;
        }
        mpfr_set_d(x.get(), 0.5 * (lo + hi), MPFR_RNDN);
        for (int it = 0; it < 100; ++it) {
            evaluate(false);  // p1 = p_n(x) (unnormalised), d1 = p_n'(x)
            mpfr_div(step.get(), p1.get(), d1.get(), MPFR_RNDN);
            mpfr_sub(x.get(), x.get(), step.get(), MPFR_RNDN);
            // Zero is tested first because it has no meaningful exponent. At 53 bits the loop ends
            // once the step's exponent is at least 62 below that of x.
            if (mpfr_zero_p(step.get()) || mpfr_get_exp(step.get()) < mpfr_get_exp(x.get()) - precision - 8) break;
        }
        // The Newton passes leave sum untouched, so one more pass at the final, unrounded x is
        // needed. For n = 1, sum is 1/mu_0 and the weight is mu_0, the whole integral.
        evaluate(true);  // sum = sum_{k<n} p_k(x)^2
        mpfr_set(u[i].get(), x.get(), MPFR_RNDN);
        mpfr_ui_div(W[i].get(), 1, sum.get(), MPFR_RNDN);
        poll();
    }
}

}  // namespace exact
