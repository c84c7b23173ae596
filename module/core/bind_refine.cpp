// refined_spd_solve(s) for Python: float64 arrays in, the refinement's outcome and x out.

#include "module/core/core.hpp"

#include <pybind11/numpy.h>

#include <cmath>
#include <string>
#include <utility>

#include "refine/refined_solve.hpp"

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A and L square of size n, all three finite (the exact sums take finite doubles only),
// max_steps >= 0; else ValueError naming the argument.
void check_arguments(const Array& A, const Array& L, const Array& B, const char* B_name, std::size_t n,
                     int max_steps)
{
    // ndim is tested first because asking for an axis that an array lacks throws an error of its
    // own. n comes from the right-hand side, so the message blames A and L for a mismatch.
    for (const Array* M : {&A, &L}) {
        if (M->ndim() != 2 || static_cast<std::size_t>(M->shape(0)) != n ||
            static_cast<std::size_t>(M->shape(1)) != n)
            throw py::value_error("A and L must be square matrices of the size of " + std::string(B_name) + " (" +
                                  std::to_string(n) + ")");
    }
    if (max_steps < 0) throw py::value_error("max_steps must be >= 0; got " + std::to_string(max_steps));
    // B_name travels along so that one check can say "b" for a single solve and "a row of B" for
    // several.
    const std::pair<const char*, const Array*> arrays[] = {{"A", &A}, {"L", &L}, {B_name, &B}};
    for (const auto& [name, M] : arrays) {
        // A flat walk reaches every entry whatever the number of dimensions, because the Array
        // type forces a contiguous C-ordered block of doubles.
        for (py::ssize_t k = 0; k < M->size(); ++k)
            if (!std::isfinite(M->data()[k]))
                throw py::value_error(std::string(name) + " must hold finite numbers only");
    }
}

// Copies x into a new NumPy array, so the result does not depend on the lifetime of r. It creates
// Python objects and therefore needs the GIL.
py::tuple as_python(const refine::Refined& r)
{
    Array x(static_cast<py::ssize_t>(r.x.size()));
    for (std::size_t k = 0; k < r.x.size(); ++k) x.mutable_at(static_cast<py::ssize_t>(k)) = r.x[k];
    // The last branch takes whatever is neither converged nor not_converged.
    const char* outcome = r.outcome == refine::Outcome::converged       ? "converged"
                          : r.outcome == refine::Outcome::not_converged ? "not_converged"
                                                                        : "out_of_range";
    return py::make_tuple(outcome, x);
}

// The solver receives bare pointers and one size, so the checks before the call are all that ties
// n to the real extents of A and L. They must come first. Input of another dtype or layout has
// already been converted to C-ordered float64 by the Array type.
py::tuple refined_spd_solve(const Array& A, const Array& L, const Array& b, int max_steps)
{
    // The order of the tests matters: a scalar has no axis 0, and the first test stops before its
    // shape is asked for.
    if (b.ndim() != 1 || b.shape(0) == 0)
        throw py::value_error("b must be a non-empty vector; got " + std::to_string(b.ndim()) +
                              " dimensions");
    const auto n = static_cast<std::size_t>(b.shape(0));
    check_arguments(A, L, b, "b", n, max_steps);
    return as_python(refine::refined_solve(A.data(), L.data(), b.data(), n, max_steps));
}

// Same sequence as refined_spd_solve, with the number of unknowns taken from the columns of B.
py::list refined_spd_solves(const Array& A, const Array& L, const Array& B, int max_steps)
{
    if (B.ndim() != 2 || B.shape(0) == 0 || B.shape(1) == 0)
        throw py::value_error("B must be a non-empty matrix, one right-hand side a row; got " +
                              std::to_string(B.ndim()) + " dimensions");
    // B of shape (3, 5) means three systems of five unknowns: A and L must be 5 x 5, and the list
    // gets three tuples. In C order, row i starts at element i * n of B.data().
    const auto k = static_cast<std::size_t>(B.shape(0));
    const auto n = static_cast<std::size_t>(B.shape(1));
    check_arguments(A, L, B, "a row of B", n, max_steps);
    py::list out;
    for (const refine::Refined& r : refine::refined_solves(A.data(), L.data(), B.data(), k, n, max_steps))
        out.append(as_python(r));
    return out;
}

}  // namespace

// The lambdas of the other bindings are not needed here: pybind11 converts the arguments to Array
// and calls the functions directly.
void bind_refine(py::module_& m)
{
    m.def("refined_spd_solve", &refined_spd_solve, py::arg("A"), py::arg("L"), py::arg("b"),
          py::arg("max_steps"),
          "(outcome, x [shape (n,)]) for A x = b, A [shape (n, n)] symmetric positive definite\n"
          "and L its lower Cholesky factor (A = L L^T): triangular solves, then iterative\n"
          "refinement with residuals b - A x summed exactly and rounded once per entry, until\n"
          "every component changes by at most 2 ulp (or normwise by 4 ulp of the largest).\n"
          "outcome: 'converged'; 'not_converged' after max_steps steps (numerically\n"
          "singular); 'out_of_range' when a residual leaves the double range (x unfinished).\n"
          "A, L and b must be finite (ValueError); symmetry and definiteness are not checked.");
    m.def("refined_spd_solves", &refined_spd_solves, py::arg("A"), py::arg("L"), py::arg("B"),
          py::arg("max_steps"),
          "[(outcome, x_k), ...] for A x_k = b_k, one for each row b_k of B [shape (k, n)]: each\n"
          "what refined_spd_solve(A, L, b_k, max_steps) gives, with A turned into integers once.\n"
          "A, L and B must be finite (ValueError).");
}
