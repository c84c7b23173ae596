#pragma once

#include <mpfr.h>

#include <stdexcept>
#include <string>

namespace exact {

// What a request will take, estimated before any work: time on one core of the
// machine the constants were measured on (AMD EPYC, GMP 6.2, MPFR 4.1), and the peak
// memory. The estimates follow the measured growth (those of the rigid-sphere sums
// are in rigid_sphere/sums_cost.hpp):
//   one matrix: (2N+1)(N+1) MPFR numbers of `precision` bits, 48 + 8 ceil(prec/64)
//               bytes each; its elements 3 c(prec) + 3e-11 bits(S) s each;
//   a solve:    (2N+1)^3/6 + (2N+1)^2 multiply-adds at c(prec) each,
//   c(prec) = 0.25e-6 + 16.6e-6 (prec/8192)^1.5 s (Karatsuba-Toom growth).
struct Cost {
    double seconds = 0;
    double bytes = 0;
};

// One MPFR multiply-add at `precision` bits [s], and the bytes of one MPFR number.
double multiply_add_seconds(mpfr_prec_t precision);
double number_bytes(mpfr_prec_t precision);
// A symmetric matrix of order n at `precision` bits, its elements rounded from
// rationals of `sum_bits` bits; factorising it in place, and its solves.
Cost symmetric_matrix_cost(double n, double sum_bits, mpfr_prec_t precision);
Cost factorisation_cost(double n, mpfr_prec_t precision);

// Factorising a matrix of order N at `precision` bits in place, and the solves.
Cost solve_cost(int N, mpfr_prec_t precision);

// Beyond these a request is refused.
constexpr double max_seconds = 3600;  // one hour on one core
// 8 GiB, or 3/4 of the machine's memory where that is less.
double max_bytes();

// `precision` when it is between 53 and `most` bits, else std::invalid_argument
// naming the range (checked before any MPFR number is made of it).
mpfr_prec_t checked_precision(long long precision, long long most);

// Thrown (a std::invalid_argument, Python's ValueError) for a request beyond the limits.
class RequestTooLarge : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Throws RequestTooLarge, stating the estimate and the limit, when `cost` is beyond
// either limit; `what` names the request ("ExactModel with N = 2000 at 256 bits").
void refuse_beyond_bounds(const std::string& what, const Cost& cost);

}  // namespace exact
