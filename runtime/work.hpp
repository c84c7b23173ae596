#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "runtime/control.hpp"
#include "runtime/memory.hpp"
#include <stdexcept>
#include <thread>

namespace exact {

// The running account of one computation: counts units of work, and between items
// reports progress and consults the interrupt check, at most every poll_interval
// (both are cheap next to an item, but a Python callback is not free).
// Units of work for an item of the given cost: the cost in some measure (operations
// times their operands' size) times a factor that turns it into about a microsecond
// per unit, at least 1.
std::size_t cost_units(double factor, double cost);

class Work {
public:
    explicit Work(const Control& control, std::size_t total = 0);
    // The account keeps a reference to the caller's control: a temporary would be
    // gone before the first poll.
    Work(Control&&, std::size_t = 0) = delete;
    // Stops and joins the helper threads.
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    unsigned threads() const { return threads_; }
    // Which of the threads() threads runs the current item: 0 on the calling thread,
    // 1..threads()-1 on the helpers (what a thread allocates lands in its own malloc
    // arena, which those who free it later may want to know).
    unsigned thread_index() const;
    // From now on every item and every poll also checks the account (a failed GMP
    // allocation becomes OutOfMemory there). The account must outlive the Work.
    void watch(const MemoryAccount& memory) { memory_ = &memory; }
    void add_to_total(std::size_t units) { total_ += units; }

    // Runs body(i) for i in [0, count), spread over threads(); each i is handled
    // exactly once (the helper threads start at the first call that shares items and
    // serve every later one, until the Work ends; called from inside an item, it runs
    // the items on that thread alone), so results written to slot i do not depend on the number of
    // threads (max_threads, when not 0, caps them). Throws Interrupted when the
    // check asks to stop, after every worker has finished its current item;
    // rethrows the first exception of a worker. Item i counts units(i) units of work
    // (1 when units is empty): weights that follow its cost keep the progress in step
    // with the time.
    void for_each(std::size_t count, const std::function<void(std::size_t)>& body, unsigned max_threads = 0,
                  const std::function<std::size_t(std::size_t)>& units = {});

    // Counts units done outside for_each and polls the callbacks.
    void advance(std::size_t units = 1);
    // For long loops inside an item, from any thread: on the calling thread it polls
    // (now and then, as advance does); on a helper it throws Interrupted once a stop
    // was asked, so that no thread finishes a long item in vain.
    void keep_going();
    // Reports, checks for a stop now, regardless of the poll interval.
    void checkpoint();
    // Reports the end: done = total.
    void finish();

private:
    class Helpers;
    void poll(bool force);

    const Control& control_;
    const unsigned threads_;
    std::size_t total_;
    std::atomic<std::size_t> done_{0};
    std::chrono::steady_clock::time_point last_poll_;
    const MemoryAccount* memory_ = nullptr;
    const std::thread::id caller_ = std::this_thread::get_id();
    std::atomic<bool> stopping_{false};
    std::unique_ptr<Helpers> helpers_;
    bool sharing_ = false;  // a for_each is spreading its items
};

}  // namespace exact
