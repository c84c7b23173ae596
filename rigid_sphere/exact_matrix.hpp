#pragma once

#include <mpfr.h>

#include <cstddef>
#include <vector>

#include "numeric/real.hpp"
#include "numeric/symmetric_matrix.hpp"
#include "rigid_sphere/bracket_sums.hpp"
#include "rigid_sphere/mixture.hpp"
#include "rigid_sphere/prefactors.hpp"
#include "runtime/work.hpp"

namespace exact {

// Units of work that build_matrix reports.
std::size_t matrix_work_units(int N);

// The (2N+1)x(2N+1) expansion matrix at the given precision from the exact sums:
// the double model's element formulas (by the signs of p and q), with the
// brackets H_i = 8 g12 S', H_ij = 8 M2^(p+1/2) M1^(q+1/2) g12 Sx, H_simple = 8 g_i Ss.
SymmetricMatrix build_matrix(const BracketSums& sums, const Prefactors& factors, Work& work);

}  // namespace exact
