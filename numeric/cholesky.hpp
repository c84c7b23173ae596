#pragma once

#include <functional>
#include <stdexcept>
#include <vector>

#include "numeric/real.hpp"
#include "numeric/symmetric_matrix.hpp"
#include "runtime/work.hpp"

namespace exact {

// The matrix of some order is not positive definite at the working precision.
class NotPositiveDefinite : public std::domain_error {
public:
    NotPositiveDefinite(int order, mpfr_prec_t precision);
    int order;
};

// Units of work that cholesky reports for a matrix of order N.
std::size_t cholesky_work_units(int N);

// The Cholesky factor L (A = L L^T) of a symmetric matrix in the nested basis, in
// place of its lower triangle. Because every lower order is a leading block, the
// leading (2n+1) block of L is the factor of the order-n matrix. Throws
// NotPositiveDefinite, naming the lowest order whose block is not.
SymmetricMatrix cholesky(SymmetricMatrix A, Work& work);

// y = L^-1 b, b given by its non-zero entries (position, value) in the nested
// basis. The first 2n+1 entries of y are those of the order-n system.
// Polls work's callbacks now and then (it counts no units).
std::vector<Real> forward_solve(const SymmetricMatrix& L, const std::vector<std::pair<std::size_t, const Real*>>& b,
                                Work& work);

// Per order n = 0..N, from one factorisation: with A_n d = delta, A_n a = t
// (delta = delta0 e_0, t = t_{+1} e_{+1} + t_{-1} e_{-1}) and y_b = L^-1 b,
//   d_0 = delta^T A_n^-1 delta / delta0 = |y_delta|^2 / delta0,
//   a_0 = delta^T A_n^-1 t / delta0 = y_delta . y_t / delta0,
//   t^T a = |y_t|^2,
// each over the first 2n+1 entries.
struct Series {
    std::vector<Real> d0, a0, tTa;
};
Series solve_series(const SymmetricMatrix& L, const Real& delta0, const Real& t_plus1, const Real& t_minus1,
                    Work& work);

// Units of work that factor_and_solve_series reports for a matrix of order N: column
// j of n = 2N+1 takes about j (n - j) multiply-adds, and the units follow them.
std::size_t series_work_units(int N);

// Called with order n and its d_0, a_0, t^T a as soon as they are known.
using OrderReady = std::function<void(int n, const Real& d0, const Real& a0, const Real& tTa)>;

// The same series from the matrix itself: the factorisation and the forward solves
// go column by column together, since entry j of y = L^-1 b needs only the first j+1
// columns of L; so order n is ready once column 2n is, and on_order (when set) gets
// it then, on the calling thread, long before the last column. Every operation is
// the one cholesky and solve_series would do, in the same order: the numbers are
// identical. Throws NotPositiveDefinite as cholesky does (after the lower orders
// were reported).
Series factor_and_solve_series(SymmetricMatrix A, const Real& delta0, const Real& t_plus1, const Real& t_minus1,
                               Work& work, const OrderReady& on_order = {});

}  // namespace exact
