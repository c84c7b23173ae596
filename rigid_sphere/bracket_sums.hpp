#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "numeric/ratio.hpp"
#include "rigid_sphere/mass_fractions.hpp"
#include "rigid_sphere/mixture_free_tables.hpp"
#include "runtime/work.hpp"

namespace exact {

// Which way round the mass fractions enter S': plain is S'(p, q; M1, M2) (the
// bracket H_i with selector 12), exchanged is S'(p, q; M2, M1) (selector 21).
enum class View { plain, exchanged };

// The rational parts of the bracket integrals, exact, for all orders 0 <= p, q <= N:
//
//   Sx(p, q)     = sum_{(l,r) in F(p,q)} A(p,q,r,l) W(l,r)
//   Ss(p, q)     = sum_{(l,r) in E(p,q)} A'''(p,q,r,l) W(l,r)
//   S'(p, q; v)  = sum_{(l,r) in F(p,q)} A'(p,q,r,l) W(l,r)   (A' with M1, M2 as the view says)
//
// with W(l, r) = (r+1)! c_l the reduced collision integral. They are computed not
// term by term but regrouped with the collision order k outermost, through the
// tables phi, alpha, beta (mixture-free), U0, U1 (polynomials in E), G(L, k) and
// Omega(L, t); every sum is one integer over a known common denominator, kept as
// such (Ratio::reduced() gives lowest terms). All three are symmetric in p and q.
class BracketSums {
public:
    BracketSums(double m1, double m2, int N, Work& work);
    // Frees the sums on as many threads as built them, each thread what one of them built.
    ~BracketSums();
    BracketSums(const BracketSums&) = delete;
    BracketSums& operator=(const BracketSums&) = delete;

    // Units of work that the constructor reports to its Work.
    static std::size_t work_units(int N);

    int N() const { return N_; }
    const MassFractions& mass_fractions() const { return mass_; }
    const Ratio& Sx(int p, int q) const { return Sx_[pair_index(p, q)]; }
    const Ratio& Ss(int p, int q) const { return Ss_[pair_index(p, q)]; }
    const Ratio& S_prime(int p, int q, View view) const
    {
        return (view == View::plain ? S_plain_ : S_exchanged_)[pair_index(p, q)];
    }

private:
    static std::size_t pair_index(int p, int q)
    {
        const auto hi = static_cast<std::size_t>(p > q ? p : q), lo = static_cast<std::size_t>(p > q ? q : p);
        return hi * (hi + 1) / 2 + lo;
    }

    int N_;
    unsigned threads_;
    MassFractions mass_;
    std::vector<Ratio> Sx_, Ss_, S_plain_, S_exchanged_;
    std::vector<unsigned> built_by_;  // per block of pairs, the Work's thread_index() that built its sums
};

}  // namespace exact
