// Progress, interruption and the deterministic spreading of independent items
// over threads.

#include "runtime/work.hpp"

#include <mpfr.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace exact {

namespace {

constexpr auto poll_interval = std::chrono::milliseconds(20);

// 1 + the index of the helper this thread is (0 on any other thread)
thread_local unsigned helper_number = 0;

// The items of one for_each, shared by the calling thread and the helpers that join
// them: each claims the next unclaimed item until none is left.
class Batch {
public:
    Batch(std::size_t count, const std::function<void(std::size_t)>& body,
          const std::function<std::size_t(std::size_t)>& units)
        : count_(count), body_(body), units_(units)
    {
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // The next unclaimed item, or count when none is left or a stop was asked.
    std::size_t claim() { return stop_ ? count_ : next_.fetch_add(1); }
    void stop() { stop_ = true; }
    void item_done(std::size_t i)
    {
        finished_units_ += units_ ? units_(i) : 1;
        if (finished_.fetch_add(1) + 1 == count_) {
            const std::lock_guard<std::mutex> lock(mutex_);
            all_done_.notify_all();
        }
    }
    // A helper's share: items until none is left; its exception stops the others.
    void help()
    {
        try {
            for (std::size_t i = claim(); i < count_; i = claim()) {
                body_(i);
                item_done(i);
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }
    // Waits for the helpers' items, waking at least every interval.
    bool wait_all(std::chrono::milliseconds interval)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return all_done_.wait_for(lock, interval, [this] { return finished_ >= count_ || failed_; });
    }
    void rethrow_failure()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (error_) std::rethrow_exception(error_);
    }
    std::size_t finished_units() const { return finished_units_; }

private:
    void fail(std::exception_ptr e)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = e;
        failed_ = true;
        stop_ = true;
        all_done_.notify_all();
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
};

}  // namespace

// The helper threads of one Work, started once and kept for all its for_each calls:
// each makes room in its malloc heap once, and keeps its arena and caches from one
// table to the next. They wait for a batch, work on it until it has no items left,
// and check out; the destructor stops and joins them, so an exception on the calling
// thread never leaves a thread running on freed data.
class Work::Helpers {
public:
    Helpers(unsigned count, double heap_room)
    {
        threads_.reserve(count);
        // A thread that cannot be started (no memory left for its stack or its state)
        // is simply not there: the items are shared among those that are, the calling
        // thread at least, with the same results; the destructor joins those started.
        try {
            for (unsigned h = 0; h < count; ++h) threads_.emplace_back([this, h, heap_room] { run(h, heap_room); });
        } catch (const std::exception&) {
        }
    }
    ~Helpers()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()); }

    // Opens the batch to the first n helpers; those that wake in time join it. The
    // destructor closes it and waits until every helper that joined has left, so a
    // helper slow to wake (busy elsewhere, descheduled) delays no one.
    class Session {
    public:
        Session(Helpers& helpers, Batch& batch, unsigned n) : helpers_(helpers), batch_(batch)
        {
            {
                const std::lock_guard<std::mutex> lock(helpers_.mutex_);
                helpers_.batch_ = &batch;
                helpers_.joining_ = n;
                ++helpers_.generation_;
            }
            helpers_.wake_.notify_all();
        }
        // On every way out (the items done, an interrupt, an exception): no new items,
        // and each helper inside finishes the one it has before the batch goes.
        ~Session()
        {
            batch_.stop();
            std::unique_lock<std::mutex> lock(helpers_.mutex_);
            helpers_.batch_ = nullptr;
            helpers_.left_.wait(lock, [this] { return helpers_.inside_ == 0; });
        }
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

    private:
        Helpers& helpers_;
        Batch& batch_;
    };

private:
    void run(unsigned index, double heap_room)
    {
        helper_number = index + 1;
        make_heap_room(heap_room);
        unsigned long seen = 0;
        for (;;) {
            Batch* batch = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
                if (quit_) break;
                seen = generation_;
                if (batch_ == nullptr || index >= joining_) continue;
                batch = batch_;
                ++inside_;
            }
            batch->help();
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (--inside_ == 0) left_.notify_all();
            }
        }
        // MPFR keeps per-thread caches (with thread-local storage); a thread that
        // ends must give its own back.
        mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE);
    }

    std::mutex mutex_;
    std::condition_variable wake_, left_;
    Batch* batch_ = nullptr;
    unsigned joining_ = 0;  // helpers 0..joining_-1 may join the open batch
    unsigned inside_ = 0;   // helpers working on it now
    unsigned long generation_ = 0;
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

Work::Work(const Control& control, std::size_t total)
    : control_(control),
      threads_(control.threads == 0 ? 1 : control.threads),
      total_(total),
      last_poll_(std::chrono::steady_clock::now())
{
}

Work::~Work() = default;

unsigned Work::thread_index() const
{
    return std::this_thread::get_id() == caller_ ? 0 : helper_number;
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
        stop_if_asked(control_);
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
    // from inside an item (or a callback) the helpers are busy: this thread alone, no polls
    const bool nested = std::this_thread::get_id() != caller_ || sharing_;
    if (!nested) checkpoint();
    // a failed allocation stops every thread after its item
    const std::function<void(std::size_t)> checked_body = [&](std::size_t i) {
        item_body(i);
        if (memory_ != nullptr) memory_->check();
    };
    const std::function<void(std::size_t)>& body = memory_ != nullptr ? checked_body : item_body;
    if (count == 0) return;
    const unsigned threads = max_threads != 0 ? std::min(threads_, max_threads) : threads_;
    unsigned helpers = threads > 1 ? static_cast<unsigned>(std::min<std::size_t>(threads - 1, count - 1)) : 0;
    if (nested) {
        for (std::size_t i = 0; i < count; ++i) {
            body(i);
            done_ += units ? units(i) : 1;
        }
        return;
    }
    if (helpers > 0 && !helpers_) {
        // every thread stores its share of what the computation keeps
        helpers_ = std::make_unique<Helpers>(threads_ - 1, memory_ != nullptr ? memory_->bytes() / threads_ : 0);
    }
    if (helpers_) helpers = std::min(helpers, helpers_->size());
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i) {
            body(i);
            advance(units ? units(i) : 1);
        }
        return;
    }
    Batch batch(count, body, units);
    const struct Sharing {
        bool& flag;
        explicit Sharing(bool& f) : flag(f) { flag = true; }
        ~Sharing() { flag = false; }
    } sharing(sharing_);
    const Helpers::Session session(*helpers_, batch, helpers);
    std::size_t reported = 0;
    const auto account = [&] {
        const std::size_t now = batch.finished_units();
        done_ += now - reported;
        reported = now;
    };
    // The calling thread works too, and is the only one that polls the callbacks.
    for (std::size_t i = batch.claim(); i < count; i = batch.claim()) {
        body(i);
        batch.item_done(i);
        account();
        poll(false);
    }
    while (!batch.wait_all(poll_interval)) {
        account();
        poll(false);
    }
    batch.rethrow_failure();
    account();
    poll(false);
}

}  // namespace exact
