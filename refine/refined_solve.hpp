#pragma once

// x with A x = b for a symmetric positive definite double matrix A, given its Cholesky
// factor L (A = L L^T, as LAPACK computes it): the triangular solves, then iterative
// refinement with the exact residuals of exact_residual.hpp until every component
// changes by at most 2 ulp. Every sum runs left to right in plain double operations, so
// the result is defined to the bit.

#include <cstddef>
#include <vector>

namespace refine {

enum class Outcome {
    converged,       // x solves the system to about an ulp
    not_converged,   // the refinement did not settle: numerically singular
    out_of_range,    // a residual beyond the double range: not decided here
};

struct Refined {
    Outcome outcome;
    std::vector<double> x;
};

// L L^T x = b: forward substitution, then back substitution (L row-major, lower part).
std::vector<double> cholesky_solve(const double* L, std::size_t n, const std::vector<double>& b);

// The refined solution of A x = b (A and L row-major n x n) after at most max_steps
// refinement steps.
Refined refined_solve(const double* A, const double* L, const double* b, std::size_t n,
                      int max_steps);

// The refined solutions of A x_k = b_k for the k rows b_k of B (row-major k x n), with
// A turned into integers once: each the Refined that refined_solve gives for b_k alone.
std::vector<Refined> refined_solves(const double* A, const double* L, const double* B,
                                    std::size_t k, std::size_t n, int max_steps);

}  // namespace refine
