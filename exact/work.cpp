// Progress, interruption and the deterministic spreading of independent items
// over threads.

#include "work.hpp"

#include <mpfr.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace exact {

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(20);

// The helper threads of one for_each. The destructor stops and joins them, so an
// exception on the calling thread (an interrupt, a throwing callback) never leaves
// a thread running on freed data.
class Team {
public:
    Team(unsigned helpers, std::size_t count, const std::function<void(std::size_t)>& body,
         const std::function<std::size_t(std::size_t)>& units)
        : count_(count), body_(body), units_(units)
    {
        threads_.reserve(helpers);
        // A thread that cannot be started (no memory left for its stack) is simply
        // not there: the items are shared among those that are, the calling thread
        // at least, with the same results.
        try {
            for (unsigned h = 0; h < helpers; ++h) threads_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
        }
    }
    ~Team()
    {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // The next unclaimed item, or count when none is left or a stop was asked.
    std::size_t claim() { return stop_ ? count_ : next_.fetch_add(1); }
    std::size_t count() const { return count_; }
    void item_done(std::size_t i)
    {
        finished_units_ += units_ ? units_(i) : 1;
        if (finished_.fetch_add(1) + 1 == count_) {
            const std::lock_guard<std::mutex> lock(mutex_);
            all_done_.notify_all();
        }
    }
    // Waits for the helpers' items, waking at least every interval.
    bool wait_all(std::chrono::milliseconds interval)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return all_done_.wait_for(lock, interval, [this] { return finished_ >= count_ || failed_; });
    }
    void fail(std::exception_ptr e)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = e;
        failed_ = true;
        stop_ = true;
        all_done_.notify_all();
    }
    void rethrow_failure()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (error_) std::rethrow_exception(error_);
    }
    std::size_t finished_units() const { return finished_units_; }

private:
    void run()
    {
        try {
            for (std::size_t i = claim(); i < count_; i = claim()) {
                body_(i);
                item_done(i);
            }
        } catch (...) {
            fail(std::current_exception());
        }
        // MPFR keeps per-thread caches (with thread-local storage); a thread that
        // ends must give its own back.
        mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    }

    const std::size_t count_;
    const std::function<void(std::size_t)>& body_;
    const std::function<std::size_t(std::size_t)>& units_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> finished_{0};
    std::atomic<std::size_t> finished_units_{0};
    std::atomic<bool> stop_{false};
    bool failed_ = false;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable all_done_;
    std::vector<std::thread> threads_;
};

}  // namespace

Work::Work(const Control& control, std::size_t total)
    : control_(control),
      threads_(control.threads == 0 ? 1 : control.threads),
      total_(total),
      last_poll_(std::chrono::steady_clock::now()),
      heap_steps_(threads_ > 1 ? std::optional<WideHeapSteps>(std::in_place) : std::nullopt)
{
}

void Work::poll(bool force)
{
    // whatever stops the calling thread (an interrupt, no memory, a callback that
    // throws) also stops the helpers' long items
    try {
        if (memory_ != nullptr) memory_->check();
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - last_poll_ < poll_interval) return;
        last_poll_ = now;
        if (control_.progress) control_.progress(done_, total_);
        if (control_.should_stop && control_.should_stop()) throw Interrupted();
    } catch (...) {
        stopping_ = true;
        throw;
    }
}

void Work::keep_going()
{
    if (std::this_thread::get_id() == caller_) poll(false);
    else if (stopping_) throw Interrupted();
}

void Work::advance(std::size_t units)
{
    done_ += units;
    poll(false);
}

void Work::checkpoint() { poll(true); }

void Work::finish()
{
    done_ = total_;
    if (control_.progress) control_.progress(done_, total_);
}

std::size_t cost_units(double factor, double cost)
{
    const double units = factor * cost;
    return units < 1.5 ? 1 : static_cast<std::size_t>(units + 0.5);
}

void Work::for_each(std::size_t count, const std::function<void(std::size_t)>& item_body, unsigned max_threads,
                    const std::function<std::size_t(std::size_t)>& units)
{
    checkpoint();
    // a failed allocation stops every thread after its item
    const std::function<void(std::size_t)> checked_body = [&](std::size_t i) {
        item_body(i);
        if (memory_ != nullptr) memory_->check();
    };
    const std::function<void(std::size_t)>& body = memory_ != nullptr ? checked_body : item_body;
    if (count == 0) return;
    const unsigned threads = max_threads != 0 ? std::min(threads_, max_threads) : threads_;
    const unsigned helpers = threads > 1 ? static_cast<unsigned>(std::min<std::size_t>(threads - 1, count - 1)) : 0;
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i) {
            body(i);
            advance(units ? units(i) : 1);
        }
        return;
    }
    Team team(helpers, count, body, units);
    std::size_t reported = 0;
    const auto account = [&] {
        const std::size_t now = team.finished_units();
        done_ += now - reported;
        reported = now;
    };
    // The calling thread works too, and is the only one that polls the callbacks.
    for (std::size_t i = team.claim(); i < count; i = team.claim()) {
        body(i);
        team.item_done(i);
        account();
        poll(false);
    }
    while (!team.wait_all(poll_interval)) {
        account();
        poll(false);
    }
    team.rethrow_failure();
    account();
    poll(false);
}

}  // namespace exact
