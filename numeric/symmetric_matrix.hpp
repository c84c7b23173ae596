#pragma once

#include <mpfr.h>

#include <cstddef>
#include <vector>

#include "numeric/real.hpp"

namespace exact {

// Position of the expansion order p (-N..N) in the nested basis 0, +1, -1, +2, -2, ...,
// in which the matrix of every order n <= N is the leading (2n+1) block.
inline std::size_t nested_index(int p)
{
    return p == 0 ? 0 : p > 0 ? static_cast<std::size_t>(2 * p - 1) : static_cast<std::size_t>(-2 * p);
}
// The order p at a position of the nested basis.
inline int order_at(std::size_t i)
{
    return i == 0 ? 0 : i % 2 == 1 ? static_cast<int>((i + 1) / 2) : -static_cast<int>(i / 2);
}

// A symmetric matrix stored as its lower triangle, indexed in the nested basis.
class SymmetricMatrix {
public:
    SymmetricMatrix(std::size_t n, mpfr_prec_t precision) : n_(n), entries_(n * (n + 1) / 2, Real(precision)) {}

    std::size_t size() const { return n_; }
    Real& at(std::size_t i, std::size_t j) { return entries_[slot(i, j)]; }
    const Real& at(std::size_t i, std::size_t j) const { return entries_[slot(i, j)]; }
    // Element (p, q) in the model's orders, -N <= p, q <= N.
    const Real& element(int p, int q) const { return at(nested_index(p), nested_index(q)); }

private:
    static std::size_t slot(std::size_t i, std::size_t j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

    std::size_t n_;
    std::vector<Real> entries_;
};

}  // namespace exact
