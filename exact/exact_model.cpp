/*
 * Ties the computation together: arguments are checked, the bracket sums are built once as exact
 * rationals, and the prefactors and matrix are then formed from them at a chosen precision.
 * Because the sums carry no rounding, a matrix or a series at another precision reuses them and
 * repeats only the later steps. Each public computation opens a Work sized for its steps and
 * finishes it at the end.
 */
#include "exact_model.hpp"

#include <string>
#include <utility>

namespace exact {

namespace {

mpfr_prec_t checked_precision(mpfr_prec_t precision)
{
    if (precision < 53 || precision > (1 << 20)) {
        throw std::invalid_argument("precision must be between 53 and 1048576 bits; got " + std::to_string(precision));
    }
    return precision;
}

int checked_order(int N)
{
    if (N < 0 || N > 2000) throw std::invalid_argument("order N must be between 0 and 2000; got " + std::to_string(N));
    return N;
}

}  // namespace

std::size_t ExactModel::work_units(int N) { return BracketSums::work_units(N) + matrix_work_units(N); }

// The order in which these arguments are evaluated is not fixed, so N is checked again inside
// work_units; otherwise N = -1 could reach the size arithmetic before being refused.
ExactModel::ExactModel(const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
                       const std::vector<double>& mole_fractions, int N, mpfr_prec_t precision,
                       const Control& control)
    : ExactModel(mixture_from(masses, sigma_matrix, mole_fractions), checked_order(N), checked_precision(precision),
                 Work(control, work_units(checked_order(N))))
{
}

// The initialisers build on each other: sums_ reads mixture_, factors_ reads sums_, and matrix_
// reads both, so the members must be declared in that order.
ExactModel::ExactModel(Mixture mixture, int N, mpfr_prec_t precision, Work&& work)
    : mixture_(std::move(mixture)),
      precision_(precision),
      N_(N),
      sums_(std::make_shared<const BracketSums>(mixture_.m1, mixture_.m2, N_, work)),
      factors_(mixture_, sums_->mass_fractions(), precision_),
      matrix_(build_matrix(*sums_, factors_, work))
{
    work.finish();
}

SymmetricMatrix ExactModel::matrix_at(mpfr_prec_t precision, const Control& control) const
{
    const Prefactors factors(mixture_, sums_->mass_fractions(), checked_precision(precision));
    Work work(control, matrix_work_units(N_));
    SymmetricMatrix A = build_matrix(*sums_, factors, work);
    work.finish();
    return A;
}

// A precision of 0 means the model's own.
SeriesAtPrecision ExactModel::solve_series(mpfr_prec_t precision, const Control& control) const
{
    const mpfr_prec_t prec = precision == 0 ? precision_ : checked_precision(precision);
    const bool working = prec == precision_;
    const Prefactors factors(mixture_, sums_->mass_fractions(), prec);
    Work work(control, (working ? 0 : matrix_work_units(N_)) + cholesky_work_units(N_));
    // cholesky works on a copy, so matrix_ survives and can be factorised again.
    const SymmetricMatrix L = cholesky(working ? matrix_ : build_matrix(*sums_, factors, work), work);
    // The qualifier is needed: inside the class the plain name finds the member function.
    SeriesAtPrecision result{prec, factors.delta0,
                             exact::solve_series(L, factors.delta0, factors.t_plus1, factors.t_minus1)};
    work.finish();
    return result;
}

}  // namespace exact
