// The cache of mixture-free tables under concurrency: a fork while another thread
// uses the cache, and clearing while models are built; the tables built on threads.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "rigid_sphere/exact_model.hpp"
#include "rigid_sphere/mixture_free_tables.hpp"

namespace {

using namespace std::chrono_literals;

// Waits up to the deadline for the child; kills it if it is still running.
// Returns true when it exited with status 0 in time.
bool exits_in_time(pid_t child, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(1ms);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

}  // namespace

// One thread takes and releases the cache's lock as fast as it can, with builds and
// clears in between; the main thread forks meanwhile. Every child must be able to use
// the cache at once: a child that inherited the lock taken would wait for ever.
TEST(TableCache, AChildForkedAtAnyMomentCanUseTheCache)
{
#if defined(__SANITIZE_ADDRESS__)
    // This toolchain's AddressSanitizer allocator takes no part in fork: a child forked
    // while the other thread allocates can stop in it, whatever the cache does.
    GTEST_SKIP() << "a forked child may stop in the sanitizer's allocator";
#endif
    ASSERT_TRUE(exact::mixture_free_tables_fork_safe());
    std::atomic<bool> stop{false};
    std::thread user([&] {
        const exact::Control quiet;
        for (int i = 0; !stop; ++i) {
            exact::Work work(quiet);
            (void)exact::mixture_free_tables(1 + i % 4, work);
            for (int j = 0; j < 10000; ++j) (void)exact::mixture_free_tables_cached(j % 5);
            if (i % 8 == 0) exact::clear_mixture_free_tables();
        }
    });
    int hung = 0;
    for (int k = 0; k < 200 && hung == 0; ++k) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const exact::Control control;
            exact::Work work{control};
            const bool ok = exact::mixture_free_tables(3, work)->N() >= 3 && exact::mixture_free_tables_cached(3);
            _exit(ok ? 0 : 1);
        }
        if (!exits_in_time(child, 2s)) ++hung;
    }
    stop = true;
    user.join();
    EXPECT_EQ(hung, 0) << "a child could not use the cache";
}

// Clearing from another thread, and from inside the progress callback of the build
// itself, while cold builds run: nothing waits for ever, and the models are the
// same numbers as one built alone.
TEST(TableCache, ClearingDuringBuildsChangesNoResult)
{
    const std::vector<double> masses{5.5, 10.1}, x{0.3, 0.7};
    const std::vector<std::vector<double>> sigma{{1.5, 2}, {2, 2.5}};
    constexpr int N = 30;
    const exact::ExactModel alone(masses, sigma, x, N);
    std::atomic<bool> stop{false};
    std::thread clearer([&] {
        while (!stop) exact::clear_mixture_free_tables();
    });
    exact::Control control;
    control.threads = 2;
    control.progress = [](std::size_t, std::size_t) { exact::clear_mixture_free_tables(); };
    for (int round = 0; round < 3; ++round) {
        exact::clear_mixture_free_tables();
        const exact::ExactModel model(masses, sigma, x, N, 256, control);
        for (int p = 0; p <= N; ++p) {
            for (int q = 0; q <= p; ++q) {
                ASSERT_EQ(model.sums().S_prime(p, q, exact::View::plain).reduced(), alone.sums().S_prime(p, q, exact::View::plain).reduced());
                ASSERT_EQ(model.sums().Sx(p, q).reduced(), alone.sums().Sx(p, q).reduced());
            }
        }
    }
    stop = true;
    clearer.join();
}

namespace {

mpq_class factorial_q(int n)
{
    mpz_class f;
    mpz_fac_ui(f.get_mpz_t(), static_cast<unsigned long>(n));
    return mpq_class(f);
}

// Phi(k, s) = 2 (2s-1)!! (s-1-k)! phi(k, s), phi(k, s) = sum_{r=k}^{s-1} f(r) / ((r-k)! (s-1-r)!),
// f(r) = (-1)^r 4^r ((r+1)!)^2 / (2r+2)!, term by term in rationals.
mpz_class Phi_by_definition(int k, int s)
{
    mpq_class phi = 0;
    for (int r = k; r <= s - 1; ++r) {
        mpq_class f = factorial_q(r + 1) * factorial_q(r + 1) / factorial_q(2 * r + 2);
        mpz_class four_r;
        mpz_ui_pow_ui(four_r.get_mpz_t(), 4, static_cast<unsigned long>(r));
        f *= mpq_class(four_r);
        if (r % 2 != 0) f = -f;
        phi += f / (factorial_q(r - k) * factorial_q(s - 1 - r));
    }
    mpz_class double_factorial = 1;
    for (int i = 2 * s - 1; i > 1; i -= 2) double_factorial *= i;
    const mpq_class Phi = 2 * mpq_class(double_factorial) * factorial_q(s - 1 - k) * phi;
    EXPECT_EQ(Phi.get_den(), 1) << "Phi(" << k << ", " << s << ") is not an integer";
    return Phi.get_num();
}

}  // namespace

// The tables' rows k >= 1 are built column by column on several threads, each column
// following the one before: every entry equals its definition (N = 12), and the same
// tables come out on any number of threads (N = 60, where the columns are long).
TEST(MixtureFreeTables, PhiIsItsDefinitionOnAnyNumberOfThreads)
{
    for (const unsigned threads : {1u, 3u, 8u}) {
        exact::Control control;
        control.threads = threads;
        exact::Work work(control);
        const exact::MixtureFreeTables small(12, work);
        for (int k = 0; k <= 13; ++k) {
            for (int s = k + 1; s <= 26; ++s) {
                ASSERT_EQ(small.Phi(k, s), Phi_by_definition(k, s)) << threads << " threads, k = " << k << ", s = " << s;
            }
        }
    }
    constexpr int N = 60;
    const exact::Control one;
    exact::Work one_work(one);
    const exact::MixtureFreeTables reference(N, one_work);
    for (const unsigned threads : {3u, 8u}) {
        exact::Control control;
        control.threads = threads;
        exact::Work work(control);
        const exact::MixtureFreeTables tables(N, work);
        for (int k = 0; k <= N + 1; ++k) {
            for (int s = k + 1; s <= 2 * N + 2; ++s) {
                ASSERT_EQ(tables.Phi(k, s), reference.Phi(k, s)) << threads << " threads, k = " << k << ", s = " << s;
            }
        }
    }
}
