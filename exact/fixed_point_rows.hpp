#pragma once

#include <gmp.h>

#include <vector>

#include "real.hpp"

namespace exact {

// Dot products sum_i P[r][i] q_i of the rows of a fixed table of non-negative MPFR
// numbers with many vectors q of positive doubles (the moments of the energy rule:
// one table of weighted powers, one q per cross-section), in fixed point: row r is
// held as integers A[r][i] = floor(P[r][i] 2^(64K - E_r)), E_r the row's largest
// exponent and K one limb more than the numbers have, and q_i as one-limb integers
// in bands of 11 exponents (a band per accumulator), so each term costs one
// mpn_addmul_1 on K limbs instead of a rounded MPFR multiply and add. The truncations are below 2^-64 of the
// largest term each, far below the numbers' precision (every term is non-negative,
// so the sum is at least its largest term); the sum is rounded once at the end.
class FixedPointRows {
public:
    explicit FixedPointRows(const std::vector<std::vector<Real>>& P);
    // An empty table of rows x cols entries of at most `precision` bits, to be filled by
    // set(); exponent_bound[r] bounds the MPFR exponents of row r (a few bits over its
    // largest entry cost nothing: one limb is spare).
    FixedPointRows(std::size_t rows, std::size_t cols, mpfr_prec_t precision, std::vector<long> exponent_bound);
    // P[r][i] = p (non-negative, of at most the table's precision and exponent bound)
    void set(std::size_t r, std::size_t i, const Real& p);

    std::size_t rows() const { return rows_; }
    // out[r] = sum_i P[r][i] q[i] at out[r]'s precision; q.size() must be the row length.
    void dot(const std::vector<double>& q, std::vector<Real>& out) const;

private:
    std::size_t rows_ = 0, cols_ = 0, K_ = 0;
    std::vector<mp_limb_t> A_;  // [r][i][K]
    std::vector<long> E_;       // [r]
};

}  // namespace exact
