#pragma once

#include "frac.hpp"

// Fracs evaluated side by side: at most this many per call.
constexpr int lockstep_width = 4;

// values[b] = terms[b].eval() for b < count (1 <= count <= lockstep_width), bit for
// bit: the same cancellation, then each side multiplied out in its own list order,
// integers first, then divided. Only the independent products of the different
// Fracs are interleaved, so that their multiplications overlap instead of each one
// waiting on the one before it in the same list. The Fracs are used up: their lists
// are left partly cancelled and padded, to be cleared and built anew.
void eval_in_lockstep(Frac* terms, int count, double* values);
