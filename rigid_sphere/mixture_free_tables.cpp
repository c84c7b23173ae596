// Mixture-independent tables of the regrouped sums: phi as integers Phi, the
// weights c_l of the reduced collision integrals, and alpha_k, beta_k.

#include "rigid_sphere/mixture_free_tables.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace exact {

namespace {

mpz_class binomial(unsigned long n, unsigned long k)
{
    mpz_class c;
    mpz_bin_uiui(c.get_mpz_t(), n, k);
    return c;
}

// c_l = 1/2 for odd l, l/(2(l+1)) for even l: W(l, r) = (r+1)! c_l.
mpq_class c_weight(int l)
{
    mpq_class c = l % 2 != 0 ? mpq_class(1, 2) : mpq_class(l, 2 * (l + 1));
    c.canonicalize();
    return c;
}

}  // namespace

namespace {

// Work units in proportion to the time (factor: measured microseconds per unit of
// cost, one core): k+1 terms of k-sized numbers for alpha_k, beta_k; s steps of
// s-sized numbers for Phi(0, s); a row k of Phi 2N+2-k entries of N-sized numbers.
constexpr double table_factor = 0.00092;
std::size_t alpha_beta_units(int k) { return cost_units(table_factor, (k + 1.0) * (k + 1.0)); }
std::size_t first_row_units(int s) { return cost_units(table_factor, 1.0 * s * s); }
// column s of the rows k >= 1: min(s-1, N+1) entries of N-sized numbers
std::size_t column_units(int N, int s) { return cost_units(table_factor, std::min(s - 1, N + 1) * 2.0 * N); }

}  // namespace

std::size_t MixtureFreeTables::work_units(int N)
{
    std::size_t units = 0;
    for (int k = 0; k <= N; ++k) units += alpha_beta_units(k);
    for (int s = 1; s <= 2 * N + 2; ++s) units += first_row_units(s);
    for (int s = 2; s <= 2 * N + 2; ++s) units += column_units(N, s);
    return units;
}

MixtureFreeTables::MixtureFreeTables(int N, Work& work) : N_(N), factorials_(static_cast<std::size_t>(N) + 1)
{
    factorials_[0] = 1;
    for (int n = 1; n <= N; ++n) factorials_[n] = factorials_[n - 1] * static_cast<unsigned long>(n);
    const int l_max = N + 2;
    C_den_ = 1;
    for (int l = 1; l <= l_max; ++l) mpz_lcm(C_den_.get_mpz_t(), C_den_.get_mpz_t(), c_weight(l).get_den_mpz_t());
    c_scaled_.resize(static_cast<std::size_t>(l_max) + 1);
    for (int l = 1; l <= l_max; ++l) {
        const mpq_class scaled = c_weight(l) * C_den_;
        c_scaled_[l] = scaled.get_num();
    }
    build_alpha_beta(work);
    build_Phi(work);
}

// Phi(0, s) = sum_{r=0}^{s-1} x_r prod_{i=r+1}^{s-1} (2i+1), x_r = (-1)^r 2^r (r+1)! C(s-1, r),
// by Horner in r; then the rows k+1 from row k:
//   (s-1-k) phi(k, s) = phi(k+1, s) + phi(k, s-1)  =>  Phi(k+1, s) = Phi(k, s) - (2s-1) Phi(k, s-1).
void MixtureFreeTables::build_Phi(Work& work)
{
    const int k_max = N_ + 1, s_max = 2 * N_ + 2;
    Phi_.resize(static_cast<std::size_t>(k_max) + 1);
    for (int k = 0; k <= k_max; ++k) Phi_[k].resize(static_cast<std::size_t>(s_max - k));
    // the first row one s per item, the longest first
    const auto s_count = static_cast<std::size_t>(s_max);
    work.for_each(s_count, [&](std::size_t i) {
        const int s = static_cast<int>(s_count - i);
        mpz_class& acc = Phi_[0][s - 1];
        mpz_class x = 1;
        acc = x;
        for (int r = 1; r <= s - 1; ++r) {
            x *= -2L * (r + 1) * (s - r);
            mpz_divexact_ui(x.get_mpz_t(), x.get_mpz_t(), static_cast<unsigned long>(r));
            acc *= 2 * r + 1;
            acc += x;
        }
    }, 0, [&](std::size_t i) { return first_row_units(static_cast<int>(s_count - i)); });
    // The rows k >= 1 column by column, s = 2, 3, ... in the order the items are taken:
    // column s needs only column s-1 one row up, so each item follows its left
    // neighbour's progress (a wavefront) and never waits for a later one.
    struct alignas(64) Progress {
        std::atomic<int> rows{1};  // rows of the column done (row 0 above)
    };
    std::vector<Progress> done(static_cast<std::size_t>(s_max) + 1);
    work.for_each(static_cast<std::size_t>(s_max - 1), [&](std::size_t i) {
        const int s = static_cast<int>(i) + 2;
        for (int k = 0; k <= std::min(s - 2, k_max - 1); ++k) {
            while (done[s - 1].rows.load(std::memory_order_acquire) <= k) {
                work.keep_going();
                std::this_thread::yield();
            }
            mpz_class& next = Phi_[k + 1][s - k - 2];
            next = Phi(k, s - 1);
            next *= 2 * s - 1;
            next = Phi(k, s) - next;
            done[s].rows.store(k + 2, std::memory_order_release);
        }
    }, 0, [&](std::size_t i) { return column_units(N_, static_cast<int>(i) + 2); });
}

// k! alpha_k = sum_l (-1)^l C(k, l) c_l and k! beta_k = sum_l (-1)^l C(k, l-1) c_l, over the
// common denominator D_ab = C_den N!.
void MixtureFreeTables::build_alpha_beta(Work& work)
{
    const auto size = static_cast<std::size_t>(N_) + 1;
    a_.assign(size, 0);
    b_.assign(size, 0);
    a_even_.assign(size, 0);
    b_even_.assign(size, 0);
    D_ab_ = C_den_ * factorial(N_);
    // one k per item, the largest first
    work.for_each(size, [&](std::size_t i) {
        const int k = static_cast<int>(size - 1 - i);
        mpz_class a, b, a_even, b_even, term;
        for (int l = 1; l <= k + 1; ++l) {
            const bool even = l % 2 == 0;
            const long sign = even ? 1 : -1;
            if (l <= k) {
                term = binomial(static_cast<unsigned long>(k), static_cast<unsigned long>(l)) * c_scaled_[l] * sign;
                a += term;
                if (even) a_even += term;
            }
            term = binomial(static_cast<unsigned long>(k), static_cast<unsigned long>(l - 1)) * c_scaled_[l] * sign;
            b += term;
            if (even) b_even += term;
        }
        // N!/k! brings each row to the common denominator
        mpz_class scale;
        mpz_divexact(scale.get_mpz_t(), factorial(N_).get_mpz_t(), factorial(k).get_mpz_t());
        a_[k] = a * scale;
        b_[k] = b * scale;
        a_even_[k] = a_even * scale;
        b_even_[k] = b_even * scale;
    }, 0, [&](std::size_t i) { return alpha_beta_units(static_cast<int>(size - 1 - i)); });
}

// The cache. Its mutex guards only the map, for a few instructions at a time: no table
// is built, no table freed and no callback run while it is held. The callbacks of a
// build take the interpreter lock, so a thread waiting for this mutex while holding
// that lock would otherwise wait for ever. Two threads asking for the same new order
// at once may both build it; the first to finish is kept.
//
// fork: a child copies the mutex as it was. The handlers below take it before the fork
// and release it on both sides after, so the child never starts with it held by a
// thread it does not have.
namespace {

using Cache = std::map<int, std::shared_ptr<const MixtureFreeTables>>;

std::mutex cache_mutex;
Cache& cache()
{
    static Cache tables;
    return tables;
}

void lock_cache() { cache_mutex.lock(); }
void unlock_cache() { cache_mutex.unlock(); }

const bool fork_handlers_installed = pthread_atfork(lock_cache, unlock_cache, unlock_cache) == 0;

// The cached tables serving order N, or none.
std::shared_ptr<const MixtureFreeTables> cached(int N)
{
    const std::lock_guard<std::mutex> lock(cache_mutex);
    const auto found = cache().lower_bound(N);
    return found != cache().end() ? found->second : nullptr;
}

}  // namespace

std::shared_ptr<const MixtureFreeTables> mixture_free_tables(int N, Work& work)
{
    if (auto found = cached(N)) {
        work.advance(MixtureFreeTables::work_units(N));
        return found;
    }
    auto built = std::make_shared<const MixtureFreeTables>(N, work);
    Cache dropped;  // freed after the lock is released
    {
        const std::lock_guard<std::mutex> lock(cache_mutex);
        auto& tables = cache();
        if (const auto found = tables.lower_bound(N); found != tables.end()) {
            return found->second;  // another thread was faster
        }
        // every table left is for a smaller order, which the new one serves as well
        dropped.swap(tables);
        tables.emplace(N, built);
    }
    return built;
}

bool mixture_free_tables_cached(int N) { return cached(N) != nullptr; }

void clear_mixture_free_tables()
{
    Cache dropped;
    {
        const std::lock_guard<std::mutex> lock(cache_mutex);
        dropped.swap(cache());
    }
}

bool mixture_free_tables_fork_safe() { return fork_handlers_installed; }

}  // namespace exact
