// Cholesky factorisation in the nested basis and the per-order solves from it.

#include "cholesky.hpp"

#include <string>

namespace exact {

// Keeps the failing order as a member too, so that a handler can read it without parsing the text.
NotPositiveDefinite::NotPositiveDefinite(int order_, mpfr_prec_t precision)
    : std::domain_error("the matrix of order " + std::to_string(order_) + " is not positive definite at " +
                        std::to_string(precision) + " bits"),
      order(order_)
{
}

// One unit for each column of the matrix of size 2N+1, matching the single work.advance() per
// column in cholesky: N = 3 gives 7.
std::size_t cholesky_work_units(int N) { return static_cast<std::size_t>(2 * N + 1); }

// Column by column: L_jj = sqrt(A_jj - sum_k L_jk^2), L_ij = (A_ij - sum_k L_ik L_jk) / L_jj.
SymmetricMatrix cholesky(SymmetricMatrix A, Work& work)
{
    // A is the function's own copy and its lower triangle is overwritten by L. That works in place
    // because column j reads only finished columns to its left and its own entries of A.
    const std::size_t n = A.size();
    const mpfr_prec_t prec = n > 0 ? A.at(0, 0).precision() : MPFR_PREC_MIN;
    Real sum(prec);
    work.checkpoint();
    for (std::size_t j = 0; j < n; ++j) {
        mpfr_set_zero(sum.get(), 1);
        for (std::size_t k = 0; k < j; ++k) {
            mpfr_fma(sum.get(), A.at(j, k).get(), A.at(j, k).get(), sum.get(), MPFR_RNDN);
        }
        Real& diagonal = A.at(j, j);
        mpfr_sub(diagonal.get(), diagonal.get(), sum.get(), MPFR_RNDN);
        // mpfr_sgn gives 0 for a NaN, so a NaN pivot is refused here as well, before the square
        // root. Each order after 0 takes two positions of the nested basis, so j = 3 and j = 4
        // both report order 2.
        if (!(mpfr_sgn(diagonal.get()) > 0)) throw NotPositiveDefinite(static_cast<int>((j + 1) / 2), prec);
        mpfr_sqrt(diagonal.get(), diagonal.get(), MPFR_RNDN);
        for (std::size_t i = j + 1; i < n; ++i) {
            mpfr_set_zero(sum.get(), 1);
            for (std::size_t k = 0; k < j; ++k) {
                mpfr_fma(sum.get(), A.at(i, k).get(), A.at(j, k).get(), sum.get(), MPFR_RNDN);
            }
            Real& L_ij = A.at(i, j);
            mpfr_sub(L_ij.get(), L_ij.get(), sum.get(), MPFR_RNDN);
            mpfr_div(L_ij.get(), L_ij.get(), diagonal.get(), MPFR_RNDN);
            work.keep_going();  // a column takes seconds at high precision
        }
        work.advance();
    }
    return A;
}

// Solves L y = b from the top row down. b lists (position, value) pairs; a position it does not
// name keeps the value Real(prec) starts with, which the solve takes as zero.
std::vector<Real> forward_solve(const SymmetricMatrix& L, const std::vector<std::pair<std::size_t, const Real*>>& b,
                                Work& work)
{
    const std::size_t n = L.size();
    const mpfr_prec_t prec = n > 0 ? L.at(0, 0).precision() : MPFR_PREC_MIN;
    std::vector<Real> y(n, Real(prec));
    for (const auto& [i, value] : b) {
        // Positions beyond the matrix are dropped. At N = 0 there is one row, so the +1 and -1
        // entries from solve_series fall away and y_t stays zero.
        if (i < n) mpfr_set(y[i].get(), value->get(), MPFR_RNDN);
    }
    Real sum(prec);
    for (std::size_t i = 0; i < n; ++i) {
        mpfr_set_zero(sum.get(), 1);
        for (std::size_t k = 0; k < i; ++k) mpfr_fma(sum.get(), L.at(i, k).get(), y[k].get(), sum.get(), MPFR_RNDN);
        mpfr_sub(y[i].get(), y[i].get(), sum.get(), MPFR_RNDN);
        mpfr_div(y[i].get(), y[i].get(), L.at(i, i).get(), MPFR_RNDN);
        work.keep_going();
    }
    return y;
}

// The leading block of L is the factor of the same block of A, and y_i does not depend on later
// rows, so one factorisation serves every order: the sum of y_b y_c over the first 2n+1 positions
// is b^T A_n^-1 c.
Series solve_series(const SymmetricMatrix& L, const Real& delta0, const Real& t_plus1, const Real& t_minus1,
                    Work& work)
{
    const std::vector<Real> y_delta = forward_solve(L, {{nested_index(0), &delta0}}, work);
    const std::vector<Real> y_t = forward_solve(L, {{nested_index(1), &t_plus1}, {nested_index(-1), &t_minus1}}, work);
    const mpfr_prec_t prec = delta0.precision();
    Real dd(prec), dt(prec), tt(prec);
    Series series;
    for (std::size_t i = 0; i < L.size(); ++i) {
        mpfr_fma(dd.get(), y_delta[i].get(), y_delta[i].get(), dd.get(), MPFR_RNDN);
        mpfr_fma(dt.get(), y_delta[i].get(), y_t[i].get(), dt.get(), MPFR_RNDN);
        mpfr_fma(tt.get(), y_t[i].get(), y_t[i].get(), tt.get(), MPFR_RNDN);
        if (i % 2 != 0) continue;  // order n ends at position 2n, after -n
        Real d0(prec), a0(prec);
        // dd and dt both carry a factor delta0 from the right side, so dividing leaves component 0
        // of the two solutions; tt is already t^T A_n^-1 t.
        mpfr_div(d0.get(), dd.get(), delta0.get(), MPFR_RNDN);
        mpfr_div(a0.get(), dt.get(), delta0.get(), MPFR_RNDN);
        series.d0.push_back(d0);
        series.a0.push_back(a0);
        series.tTa.push_back(tt);
    }
    return series;
}

}  // namespace exact
