#pragma once

#include <gmpxx.h>

#include <functional>
#include <vector>

namespace exact {

// The binomial transform of y_0..y_K with weight h, for every t = 0..K:
//
//   Z_t = sum_{k=0}^{t} C(t, k) h^(t-k) y_k = (R^t y)_0,   (R y)_k = h y_k + y_{k+1},
//
// one multiplication by h and one addition per entry and step of R, no binomials.
// Each Z_t goes to emit(t, Z_t) as soon as it is known, in increasing t. y is
// overwritten; every entry and `scratch` need room for the growth of K steps (R y_k
// lands in scratch, which is then swapped in, so no product is written over its own
// operand). keep_going is called between steps, never inside GMP.
//
// Step t reads y_k and y_{k+1} of step t-1 only, so `levels` consecutive steps can go
// through y together as a skewed wavefront: at position j step t0+i updates k = j-i.
// The entries in flight are then the few near j, which stay in the core's cache,
// instead of the whole of y (about a megabyte at N = 200) once per step.
void binomial_transform(std::vector<mpz_class>& y, const mpz_class& h, mpz_class& scratch,
                        const std::function<void(int t, const mpz_class& Z_t)>& emit,
                        const std::function<void()>& keep_going, int levels = 16);

}  // namespace exact
