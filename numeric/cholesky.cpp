// Cholesky factorisation in the nested basis and the per-order solves from it.

#include "numeric/cholesky.hpp"

#include <string>
#include <utility>

namespace exact {

NotPositiveDefinite::NotPositiveDefinite(int order_, mpfr_prec_t precision)
    : std::domain_error("the matrix of order " + std::to_string(order_) + " is not positive definite at " +
                        std::to_string(precision) + " bits"),
      order(order_)
{
}

std::size_t cholesky_work_units(int N) { return static_cast<std::size_t>(2 * N + 1); }

namespace {

// Column j: (n - j) j multiply-adds of the factor, 2 j of the solves, and a few more
// (a tenth of a microsecond each at 256 bits on one core).
std::size_t column_units(std::size_t n, std::size_t j)
{
    return cost_units(0.1, static_cast<double>(j) * static_cast<double>(n - j + 2) + static_cast<double>(n));
}

}  // namespace

std::size_t series_work_units(int N)
{
    const auto n = static_cast<std::size_t>(2 * N + 1);
    std::size_t units = 0;
    for (std::size_t j = 0; j < n; ++j) units += column_units(n, j);
    return units;
}

namespace {

// Column j of the factor in place, the columns before it done (left-looking):
// L_jj = sqrt(A_jj - sum_k L_jk^2), L_ij = (A_ij - sum_k L_ik L_jk) / L_jj.
void factor_column(SymmetricMatrix& A, std::size_t j, Real& sum, Work& work)
{
    const std::size_t n = A.size();
    const mpfr_prec_t prec = sum.precision();
    mpfr_set_zero(sum.get(), 1);
    for (std::size_t k = 0; k < j; ++k) {
        mpfr_fma(sum.get(), A.at(j, k).get(), A.at(j, k).get(), sum.get(), MPFR_RNDN);
    }
    Real& diagonal = A.at(j, j);
    mpfr_sub(diagonal.get(), diagonal.get(), sum.get(), MPFR_RNDN);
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
}

// Entry i of y = L^-1 b (y holding b, its entries before i solved):
// y_i = (b_i - sum_k L_ik y_k) / L_ii.
void forward_entry(const SymmetricMatrix& L, std::vector<Real>& y, std::size_t i, Real& sum)
{
    mpfr_set_zero(sum.get(), 1);
    for (std::size_t k = 0; k < i; ++k) mpfr_fma(sum.get(), L.at(i, k).get(), y[k].get(), sum.get(), MPFR_RNDN);
    mpfr_sub(y[i].get(), y[i].get(), sum.get(), MPFR_RNDN);
    mpfr_div(y[i].get(), y[i].get(), L.at(i, i).get(), MPFR_RNDN);
}

// b of the given non-zero entries (position, value), n entries at prec.
std::vector<Real> right_hand_side(std::size_t n, mpfr_prec_t prec,
                                  const std::vector<std::pair<std::size_t, const Real*>>& b)
{
    std::vector<Real> y(n, Real(prec));
    for (const auto& [i, value] : b) {
        if (i < n) mpfr_set(y[i].get(), value->get(), MPFR_RNDN);
    }
    return y;
}

// The running sums of the per-order quantities over the entries of y_delta and y_t:
// after entry 2n (order n ends at position 2n, after -n) they give order n.
class SeriesSums {
public:
    explicit SeriesSums(const Real& delta0)
        : delta0_(delta0), dd_(delta0.precision()), dt_(delta0.precision()), tt_(delta0.precision())
    {
    }

    void add(std::size_t i, const Real& y_delta, const Real& y_t, Series& series, const OrderReady& on_order)
    {
        mpfr_fma(dd_.get(), y_delta.get(), y_delta.get(), dd_.get(), MPFR_RNDN);
        mpfr_fma(dt_.get(), y_delta.get(), y_t.get(), dt_.get(), MPFR_RNDN);
        mpfr_fma(tt_.get(), y_t.get(), y_t.get(), tt_.get(), MPFR_RNDN);
        if (i % 2 != 0) return;
        const mpfr_prec_t prec = delta0_.precision();
        Real d0(prec), a0(prec);
        mpfr_div(d0.get(), dd_.get(), delta0_.get(), MPFR_RNDN);
        mpfr_div(a0.get(), dt_.get(), delta0_.get(), MPFR_RNDN);
        series.d0.push_back(d0);
        series.a0.push_back(a0);
        series.tTa.push_back(tt_);
        if (on_order) on_order(static_cast<int>(i / 2), series.d0.back(), series.a0.back(), series.tTa.back());
    }

private:
    const Real& delta0_;
    Real dd_, dt_, tt_;
};

}  // namespace

SymmetricMatrix cholesky(SymmetricMatrix A, Work& work)
{
    const std::size_t n = A.size();
    Real sum(n > 0 ? A.at(0, 0).precision() : MPFR_PREC_MIN);
    work.checkpoint();
    for (std::size_t j = 0; j < n; ++j) {
        factor_column(A, j, sum, work);
        work.advance();
    }
    return A;
}

Series factor_and_solve_series(SymmetricMatrix A, const Real& delta0, const Real& t_plus1, const Real& t_minus1,
                               Work& work, const OrderReady& on_order)
{
    const std::size_t n = A.size();
    const mpfr_prec_t prec = delta0.precision();
    std::vector<Real> y_delta = right_hand_side(n, prec, {{nested_index(0), &delta0}});
    std::vector<Real> y_t = right_hand_side(n, prec, {{nested_index(1), &t_plus1}, {nested_index(-1), &t_minus1}});
    Real sum(n > 0 ? A.at(0, 0).precision() : MPFR_PREC_MIN), solve_sum(prec);
    SeriesSums sums(delta0);
    Series series;
    work.checkpoint();
    for (std::size_t j = 0; j < n; ++j) {
        factor_column(A, j, sum, work);
        forward_entry(A, y_delta, j, solve_sum);
        forward_entry(A, y_t, j, solve_sum);
        sums.add(j, y_delta[j], y_t[j], series, on_order);
        work.advance(column_units(n, j));
    }
    return series;
}

std::vector<Real> forward_solve(const SymmetricMatrix& L, const std::vector<std::pair<std::size_t, const Real*>>& b,
                                Work& work)
{
    const std::size_t n = L.size();
    const mpfr_prec_t prec = n > 0 ? L.at(0, 0).precision() : MPFR_PREC_MIN;
    std::vector<Real> y = right_hand_side(n, prec, b);
    Real sum(prec);
    for (std::size_t i = 0; i < n; ++i) {
        forward_entry(L, y, i, sum);
        work.keep_going();
    }
    return y;
}

Series solve_series(const SymmetricMatrix& L, const Real& delta0, const Real& t_plus1, const Real& t_minus1,
                    Work& work)
{
    const std::vector<Real> y_delta = forward_solve(L, {{nested_index(0), &delta0}}, work);
    const std::vector<Real> y_t = forward_solve(L, {{nested_index(1), &t_plus1}, {nested_index(-1), &t_minus1}}, work);
    SeriesSums sums(delta0);
    Series series;
    for (std::size_t i = 0; i < L.size(); ++i) sums.add(i, y_delta[i], y_t[i], series, {});
    return series;
}

}  // namespace exact
