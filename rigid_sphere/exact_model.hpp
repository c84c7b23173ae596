#pragma once

#include <mpfr.h>

#include <memory>
#include <vector>

#include "numeric/cholesky.hpp"
#include "rigid_sphere/bracket_sums.hpp"
#include "rigid_sphere/exact_matrix.hpp"
#include "rigid_sphere/mixture.hpp"
#include "rigid_sphere/prefactors.hpp"
#include "runtime/request_bounds.hpp"
#include "runtime/work.hpp"

namespace exact {

// The transport quantities of every order 0..N at one precision (see solve_series):
// d0[n], a0[n], tTa[n] for the order-n system, and delta0 = 1.5 sqrt(kB T / m0).
struct SeriesAtPrecision {
    mpfr_prec_t precision;
    Real delta0;
    Series series;
};

// The exact-arithmetic counterpart of the double model for one binary mixture:
// the bracket sums as exact rationals for all orders up to N, the matrix at a
// working precision (default 256 bits) from them, and the solves of every order
// from one Cholesky factorisation. Inputs as for the double model (masses [kg],
// sigma_matrix 2x2 [m], mole_fractions), T = 100 K.
class ExactModel {
public:
    // Throws std::invalid_argument for bad inputs (see mixture_from), for N < 0 or
    // a precision outside 53..2^20 bits; RequestTooLarge (an invalid_argument) when
    // the estimated time or memory of the sums, the matrix and one solve at the
    // working precision (what a model is built for) is beyond the limits
    // (runtime/request_bounds.hpp: one hour on one core, 8 GiB or 3/4 of the machine's
    // memory), before any work; OutOfMemory (a bad_alloc) when the estimate cannot be
    // allocated now or an allocation fails on the way; Interrupted when control's
    // check asks to stop (it is polled at least every few tens of milliseconds).
    ExactModel(const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
               const std::vector<double>& mole_fractions, int N, mpfr_prec_t precision = 256,
               const Control& control = {});

    // Refuses, as the constructor and solve_series would, a model of this mixture and
    // order at `precision` bits solved at `precision` and at `check_precision` bits:
    // std::invalid_argument, or RequestTooLarge, before any work.
    static void check_request(const Mixture& mixture, int N, mpfr_prec_t precision, mpfr_prec_t check_precision);

    // Units of work the constructor reports (for progress).
    static std::size_t work_units(int N);

    int N() const { return N_; }
    mpfr_prec_t precision() const { return precision_; }
    const Mixture& mixture() const { return mixture_; }
    const BracketSums& sums() const { return *sums_; }
    const Prefactors& prefactors() const { return factors_; }
    // The matrix at the working precision (nested basis; element(p, q) by orders).
    const SymmetricMatrix& matrix() const { return matrix_; }

    // The same matrix at another precision, from the same exact sums.
    SymmetricMatrix matrix_at(mpfr_prec_t precision, const Control& control = {}) const;

    // d0, a0, t^T a for every order 0..N at the given precision (0: the working
    // one), from one factorisation of the order-N matrix; on_order, when set, gets
    // each order as soon as the factorisation has reached it. Throws
    // NotPositiveDefinite when a leading block is not (at that precision), and
    // RequestTooLarge, OutOfMemory and Interrupted as the constructor does, for the
    // matrix at that precision, its factorisation and the solves.
    SeriesAtPrecision solve_series(mpfr_prec_t precision = 0, const Control& control = {},
                                   const OrderReady& on_order = {}) const;

private:
    // The checked inputs of a construction, its memory and work accounts: they live
    // through the whole construction, sums then matrix.
    struct Request;
    explicit ExactModel(Request&& request);
    // What the model holds once built: its sums and its matrix.
    Cost resident_cost() const;

    Mixture mixture_;
    mpfr_prec_t precision_;
    int N_;
    std::shared_ptr<const BracketSums> sums_;  // holds the mass fractions
    Prefactors factors_;
    SymmetricMatrix matrix_;
};

}  // namespace exact
