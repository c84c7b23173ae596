#pragma once

#include <gmpxx.h>

#include <memory>
#include <vector>

#include "runtime/work.hpp"

namespace exact {

// The tables of the regrouped bracket sums that do not depend on the mixture, for
// every (p, q) up to order N, all as integers over known denominators:
//
//   Phi(k, s) = 2 (2s-1)!! (s-1-k)! phi(k, s),   0 <= k <= N+1, k < s <= 2N+2,
//     phi(k, s) = sum_{r=k}^{s-1} f(r) / ((r-k)! (s-1-r)!),
//     f(r) = (-1)^r 4^r ((r+1)!)^2 / (2r+2)!;
//   c_scaled(l) = C_den c_l, 1 <= l <= N+2, with c_l = 1/2 (odd l), l/(2(l+1)) (even l);
//   alpha_k = a(k)/D_ab, beta_k = b(k)/D_ab, 0 <= k <= N,
//     alpha_k = sum_{l=1}^{k} (-1)^l c_l / (l! (k-l)!),
//     beta_k  = sum_{l=1}^{k+1} (-1)^l c_l / ((l-1)! (k+1-l)!),
//   and a_even, b_even the same with even l only;
//   factorial(n) = n!, 0 <= n <= N.
class MixtureFreeTables {
public:
    MixtureFreeTables(int N, Work& work);

    int N() const { return N_; }
    const mpz_class& Phi(int k, int s) const { return Phi_[k][s - k - 1]; }
    const mpz_class& C_den() const { return C_den_; }
    const mpz_class& c_scaled(int l) const { return c_scaled_[l]; }
    const mpz_class& D_ab() const { return D_ab_; }
    const mpz_class& a(int k) const { return a_[k]; }
    const mpz_class& b(int k) const { return b_[k]; }
    const mpz_class& a_even(int k) const { return a_even_[k]; }
    const mpz_class& b_even(int k) const { return b_even_[k]; }
    const mpz_class& factorial(int n) const { return factorials_[n]; }

    // Units of work that building the tables for order N counts.
    static std::size_t work_units(int N);

private:
    void build_Phi(Work& work);
    void build_alpha_beta(Work& work);

    int N_;
    std::vector<std::vector<mpz_class>> Phi_;
    mpz_class C_den_;
    std::vector<mpz_class> c_scaled_;
    mpz_class D_ab_;
    std::vector<mpz_class> a_, b_, a_even_, b_even_;
    std::vector<mpz_class> factorials_;
};

// The tables for order N from a process-wide cache: tables built for an order
// N' >= N serve N as well; otherwise they are built (reporting to work) and kept.
// The cache's lock is never held while tables are built or callbacks run, so every
// function here may be called from any thread, from inside a progress callback, and
// in a child process forked at any moment.
std::shared_ptr<const MixtureFreeTables> mixture_free_tables(int N, Work& work);
// True when mixture_free_tables(N, ...) would not build anything.
bool mixture_free_tables_cached(int N);
// Empties the cache (the next request builds afresh).
// The tables in use elsewhere are freed once their last user lets go of them.
void clear_mixture_free_tables();
// True when the fork handlers that keep the cache usable in a child are installed.
bool mixture_free_tables_fork_safe();

}  // namespace exact
