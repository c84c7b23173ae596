#pragma once

#include <gmpxx.h>

#include <vector>

namespace brackets {

// One term c v^m c^n of a Gaussian average (v = g^2, c = g . g').
struct AverageTerm {
    unsigned m, n;
    mpq_class coefficient;
};

// The average of u^i (G.g)^j (G.g')^k over the centre-of-mass velocity G with the
// weight pi^(-3/2) exp(-G^2), u = G^2, for fixed g, g' of equal length:
//
//   <u^i h> = <h> (3/2 + d/2)(5/2 + d/2)...(i + 1/2 + d/2)   for h homogeneous of degree d = j + k,
//   <(G.g)^j (G.g')^k> = sum_mu C(j,mu) C(k,mu) mu! (j-mu-1)!! (k-mu-1)!! (c/2)^mu (v/2)^((j+k)/2-mu)
//
// (Isserlis: each component of G has variance 1/2; mu pairs join a g with a g', the
// rest pair among themselves). Empty when j + k is odd.
std::vector<AverageTerm> gaussian_average(unsigned i, unsigned j, unsigned k);

}  // namespace brackets
