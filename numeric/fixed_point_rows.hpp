#pragma once

#include <gmp.h>

#include <cstdint>
#include <vector>

#include "numeric/real.hpp"

namespace exact {

// Dot products sum_i P[r][i] q_i of the rows of a fixed table of non-negative MPFR
// numbers with many vectors q of positive doubles (the moments of the energy rule:
// one table of weighted powers, one q per cross-section), in fixed point: row r is
// held as integers A[r][i] = floor(P[r][i] 2^(64K - E_r)), E_r a bound on the row's
// exponents and 64K a few bits over the numbers' precision and log2 of the row's
// length, and q_i as one-limb integers
// in bands of 11 exponents (an accumulator per band), so each term costs K one-limb
// products instead of a rounded MPFR multiply and add. The truncations together stay
// below rho 2^-(precision + 4) of the sum, rho the range of q (every term is
// non-negative, so the sum is at least its largest term); the sum is rounded once at
// the end. Limb j of every entry of a row is stored contiguously, and its products
// are summed along the row in registers (three limbs, no carry chain per term) over
// the stretch of entries where it is not zero; the K column sums are joined once.
class FixedPointRows {
public:
    // The table of the rows P (of equal length, non-negative entries).
    explicit FixedPointRows(const std::vector<std::vector<Real>>& P);
    // An empty table of rows x cols entries of at most `precision` bits, to be filled by
    // set() or set_powers(); exponent_bound[r] bounds the MPFR exponents of row r, at
    // most 4 over its largest (the precision holds with that much slack).
    FixedPointRows(std::size_t rows, std::size_t cols, mpfr_prec_t precision, std::vector<long> exponent_bound);
    // P[r][i] = p (non-negative, of at most the table's precision and exponent bound)
    void set(std::size_t r, std::size_t i, const Real& p);
    // P[r][i] = a x^r for every row r (a > 0, x > 0 of at most two limbs), the powers
    // formed in fixed point with the table's K limbs, truncated (2^-(64K-1) relative
    // per step, far below the numbers' precision).
    void set_powers(std::size_t i, const Real& a, const Real& x);
    // P[r][i] = 2 W u^(2r+3) for every row r, the energy rule's weighted powers of a node
    // u with weight W (both finite and > 0): set_powers with a = 2 W u^3 and x = u^2,
    // formed exactly from the doubles' mantissas (as MPFR forms them at 212 bits or more).
    void set_moment_powers(std::size_t i, double u, double W);

    std::size_t rows() const { return rows_; }
    // out[v][r] = sum_i P[r][i] q[v][i] for every vector q[v], each the row length, at
    // out[v][r]'s precision (out[v] holds at least rows() numbers); rows below
    // first_row[v] (if given) are left out and come out zero.
    void dot(const std::vector<std::vector<double>>& q, std::vector<std::vector<Real>*>& out,
             const std::vector<std::size_t>& first_row = {}) const;

private:
    // the rows of column i from a = m 2^(e - 64K) (m: K limbs, then K + 2 of room) and x = X 2^(e_x - 128)
    void set_power_rows(std::size_t i, mp_limb_t* m, long e, const mp_limb_t X[2], long e_x);

    std::size_t rows_ = 0, cols_ = 0, K_ = 0;
    mpfr_prec_t precision_ = 53;
    std::vector<mp_limb_t> A_;                  // [r][i][j]: limb j of A[r][i]
    std::vector<std::uint32_t> top_;            // [r][i]: the limbs of A[r][i] from top_ on are 0
    std::vector<long> E_;                       // [r]
    std::vector<mp_limb_t> scratch_;            // set_powers' power, product and shift
};

}  // namespace exact
