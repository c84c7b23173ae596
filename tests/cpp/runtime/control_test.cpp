// Progress, interruption (everything freed), bad input and failed factorisations.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "rigid_sphere/exact_model.hpp"
#include "rigid_sphere/mixture_free_tables.hpp"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<std::vector<double>>;

// Two species with a symmetric sigma matrix; the tests below share them and replace one argument
// at a time where they need a bad or singular case.
const Vec masses{5.5, 10.1}, x{0.3, 0.7};
const Mat sigma{{1.5, 2}, {2, 2.5}};

// Counts the blocks GMP (and MPFR, which allocates through GMP) holds.
std::atomic<long> live_blocks{0};
// Safe to call from several threads at once, since the counter is atomic; the helper threads
// allocate through it too.
void* counted_alloc(std::size_t n)
{
    ++live_blocks;
    return std::malloc(n);
}
// A resize trades one block for one block, so the count stays as it is.
void* counted_realloc(void* p, std::size_t, std::size_t n) { return std::realloc(p, n); }
void counted_free(void* p, std::size_t)
{
    --live_blocks;
    std::free(p);
}

// Installs the counting functions for the test's lifetime. Blocks allocated before
// are freed through the counter too, so only differences are meaningful.
class CountGmpBlocks {
public:
    // The functions in place are read before they are replaced, so that the destructor can put
    // them back. Blocks cross over in both directions, which works because GMP's default functions
    // use malloc and free as well.
    CountGmpBlocks()
    {
        mp_get_memory_functions(&alloc_, &realloc_, &free_);
        mp_set_memory_functions(counted_alloc, counted_realloc, counted_free);
    }
    // Blocks that outlive the counter, such as cached tables, are later freed by the restored
    // functions.
    ~CountGmpBlocks() { mp_set_memory_functions(alloc_, realloc_, free_); }
    long live() const
    {
        // MPFR keeps computed constants in caches of its own; emptying them first stops these from
        // showing up as blocks a computation kept.
        mpfr_free_cache();
        return live_blocks;
    }

private:
    void* (*alloc_)(std::size_t);
    void* (*realloc_)(void*, std::size_t, std::size_t);
    void (*free_)(void*, std::size_t);
};

}  // namespace

// The check says stop, at its first call or once half the work is done: the
// computation throws Interrupted without polling again, and every GMP/MPFR block
// it had is freed, with the helper threads joined.
TEST(ExactControl, InterruptionStopsAndFreesEverything)
{
    // Declared first and so destroyed last: the models below are allocated and freed while the
    // counting is on.
    const CountGmpBlocks blocks;
    constexpr int N = 60;
    {
        const exact::ExactModel warm(masses, sigma, x, N);  // leaves the mixture-free tables in the cache
    }
    for (const unsigned threads : {1u, 4u}) {
        for (const bool half_way : {false, true}) {
            // Taken afresh for each run, so a difference belongs to that run alone.
            const long before = blocks.live();
            // A total of 1 keeps the half-way test false (2 * 0 < 1) until the first progress
            // report arrives.
            std::size_t done = 0, total = 1;
            // -1 means no stop yet, 0 that the stop was given at the latest poll, and each poll
            // after that adds one.
            int checks_after_stop = -1;
            exact::Control control;
            control.threads = threads;
            control.progress = [&](std::size_t d, std::size_t t) { done = d, total = t; };
            control.should_stop = [&] {
                // With a total of 100 the half-way case goes on at done = 49 (98 < 100) and stops
                // at 50. Once the count has left -1 the answer stays true. Both callbacks use
                // plain variables, so this relies on their never running at the same time.
                if (checks_after_stop >= 0 || !half_way || 2 * done >= total) ++checks_after_stop;
                return checks_after_stop >= 0;
            };
            EXPECT_THROW(exact::ExactModel(masses, sigma, x, N, 256, control), exact::Interrupted)
                << threads << " threads, half way " << half_way;
            EXPECT_EQ(checks_after_stop, 0) << "polled again after the stop";
            if (half_way) {
                EXPECT_LT(done, total);
            }
            EXPECT_EQ(blocks.live(), before) << threads << " threads, half way " << half_way;
        }
        // The same balance for a run that finishes: the inner scope destroys the model, and the
        // unused series goes at the end of its statement, before the blocks are counted again.
        const long before_model = blocks.live();
        {
            exact::Control control;
            control.threads = threads;
            const exact::ExactModel model(masses, sigma, x, 20, 256, control);
            (void)model.solve_series(512, control);
        }
        EXPECT_EQ(blocks.live(), before_model) << "a completed computation kept blocks, " << threads << " threads";
        const exact::ExactModel model(masses, sigma, x, 20);
        for (const int stop_at : {1, 2}) {  // in the matrix at 1024 bits, at the factorisation
            // The model already exists here, so its own blocks are part of the baseline and only
            // those of the interrupted solve can make a difference.
            const long before = blocks.live();
            int checks = 0;
            exact::Control control;
            control.threads = threads;
            // For stop_at = 2 the first poll answers false and the second true; a further poll
            // would raise checks to 3 and fail the comparison below.
            control.should_stop = [&] { return ++checks >= stop_at; };
            EXPECT_THROW(model.solve_series(1024, control), exact::Interrupted);
            EXPECT_EQ(checks, stop_at);
            EXPECT_EQ(blocks.live(), before);
        }
    }
}

TEST(ExactControl, ProgressClimbsToTheTotal)
{
    // Cleared once, ahead of the loop, so the first run starts without cached tables; the run on 3
    // threads must still report the same total.
    exact::clear_mixture_free_tables();
    for (const unsigned threads : {1u, 3u}) {
        std::vector<std::pair<std::size_t, std::size_t>> calls;
        exact::Control control;
        control.threads = threads;
        control.progress = [&](std::size_t done, std::size_t total) { calls.emplace_back(done, total); };
        const exact::ExactModel model(masses, sigma, x, 25, 256, control);
        // An assertion rather than an expectation, because calls.back() below needs a non-empty
        // list.
        ASSERT_GE(calls.size(), 2u);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].second, exact::ExactModel::work_units(25));
            EXPECT_LE(calls[i].first, calls[i].second);
            if (i > 0) {
                // Equal neighbours are allowed: progress may repeat a value but not fall back.
                EXPECT_GE(calls[i].first, calls[i - 1].first);
            }
        }
        EXPECT_EQ(calls.back().first, calls.back().second);
    }
}

TEST(ExactControl, RefusesBadInputSayingWhatWasWrong)
{
    // One constructor call with a single bad argument, and a fragment its error message must
    // contain. Fragments ending in "and" leave out the upper limit, so that limit can change
    // without touching the table.
    struct Case {
        Vec m;
        Mat s;
        Vec x;
        int N;
        long precision;
        const char* message;
    };
    const Case cases[] = {
        {{5.5}, sigma, x, 3, 256, "masses needs 2 entries"},
        {{5.5, -1}, sigma, x, 3, 256, "masses[1] must be finite and positive"},
        {{5.5, 10.1}, {{1.5, 2}}, x, 3, 256, "sigma_matrix must be 2x2"},
        {{5.5, 10.1}, {{0, 2}, {2, 2.5}}, x, 3, 256, "sigma_matrix[0][0] must be finite and positive"},
        {{5.5, 10.1}, sigma, {0.3}, 3, 256, "mole_fractions needs 2 entries"},
        {{5.5, 10.1}, sigma, {0.3, std::nan("")}, 3, 256, "mole_fractions[1] must be finite"},
        {{5.5, 10.1}, sigma, x, -1, 256, "order N must be between 0 and"},
        {{5.5, 10.1}, sigma, x, 3, 20, "precision must be between 53 and"},
    };
    for (const auto& c : cases) {
        try {
            const exact::ExactModel model(c.m, c.s, c.x, c.N, c.precision);
            ADD_FAILURE() << "accepted: expected " << c.message;
        } catch (const std::invalid_argument& e) {
            // Only std::invalid_argument is caught; an exception of another type leaves the loop
            // and fails the test.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A species that is absent (x1 = 0) makes the order-0 matrix singular.
TEST(ExactControl, SingularMatrixIsReportedWithItsOrder)
{
    // The constructor accepts a zero mole fraction; the failure comes only when the matrix is
    // factorised in solve_series.
    const exact::ExactModel model(masses, sigma, {0.0, 1.0}, 3);
    try {
        (void)model.solve_series();
        ADD_FAILURE() << "a singular matrix was factorised";
    } catch (const exact::NotPositiveDefinite& e) {
        EXPECT_EQ(e.order, 0);
    }
}

// A stop asked on the calling thread also ends the helpers' long items at their next
// keep_going(), instead of letting them run to the end.
TEST(ExactControl, AStopEndsTheHelpersLongItemsToo)
{
    // Atomic because whichever thread starts an item first sets it, while should_stop reads it.
    std::atomic<bool> stop{false};
    std::atomic<int> helper_items_finished{0};
    exact::Control control;
    control.threads = 3;
    control.should_stop = [&] { return stop.load(); };
    exact::Work work(control);
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    const std::thread::id caller = std::this_thread::get_id();
    // Three items for three threads, each looping until keep_going() throws. The 10 s limit turns
    // a stop that never reaches an item into a failed test instead of a hang.
    EXPECT_THROW(work.for_each(3,
                               [&](std::size_t) {
                                   const bool on_caller = std::this_thread::get_id() == caller;
                                   stop = true;
                                   while (elapsed() < std::chrono::seconds(10)) work.keep_going();
                                   // Reached only when the loop ran its full 10 s, since an
                                   // exception from keep_going() skips it.
                                   if (!on_caller) ++helper_items_finished;
                               }),
                 exact::Interrupted);
    // Measured after for_each has thrown: had it waited for a helper to run its item out, about 10
    // s would have passed.
    EXPECT_LT(elapsed(), std::chrono::seconds(1));
    EXPECT_EQ(helper_items_finished, 0);
}
