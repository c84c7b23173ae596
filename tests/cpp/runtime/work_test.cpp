// The helper threads of a Work (kept for all its for_each calls) and what the engine
// leaves of malloc's behaviour in the host process.

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "rigid_sphere/exact_model.hpp"
#include "runtime/parallel_release.hpp"

namespace {

long kernel_thread_id() { return static_cast<long>(syscall(SYS_gettid)); }

}  // namespace

// Every for_each of one Work is served by the threads started for the first: over
// many calls no more threads take part than the Work has (no new thread, with a fresh
// stack, arena and heap, per table). Items of 0.2 ms, so that the helpers join.
TEST(WorkHelpers, ServeEveryForEachOfTheirWork)
{
    exact::Control control;
    control.threads = 4;
    exact::Work work(control);
    std::mutex mutex;
    std::set<long> ids;
    for (int call = 0; call < 6; ++call) {
        work.for_each(100, [&](std::size_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const std::lock_guard<std::mutex> lock(mutex);
            ids.insert(kernel_thread_id());
        });
    }
    EXPECT_GE(ids.size(), 2u) << "no helper took part";
    EXPECT_LE(ids.size(), 4u) << "new threads for later calls";
}

// thread_index() names the thread that runs an item: 0 for the calling thread, one
// index per helper below threads(), the same index for the same thread in every call.
TEST(WorkHelpers, NameEachThreadByItsOwnIndex)
{
    exact::Control control;
    control.threads = 4;
    exact::Work work(control);
    std::mutex mutex;
    std::map<long, std::set<unsigned>> indices;  // kernel thread id -> indices seen
    for (int call = 0; call < 3; ++call) {
        work.for_each(100, [&](std::size_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const unsigned index = work.thread_index();
            const std::lock_guard<std::mutex> lock(mutex);
            indices[kernel_thread_id()].insert(index);
        });
    }
    ASSERT_GE(indices.size(), 2u) << "no helper took part";
    std::set<unsigned> all;
    for (const auto& [id, seen] : indices) {
        ASSERT_EQ(seen.size(), 1u) << "thread " << id << " had several indices";
        EXPECT_LT(*seen.begin(), 4u);
        EXPECT_EQ(*seen.begin() == 0, id == kernel_thread_id()) << "index 0 is the calling thread's";
        all.insert(*seen.begin());
    }
    EXPECT_EQ(all.size(), indices.size()) << "two threads shared an index";
}

// Every part is released once, part 0 on the calling thread and the others on threads
// of their own, all of them before the call returns.
TEST(ParallelRelease, ReleasesEveryPartOnceOnItsOwnThreadBeforeReturning)
{
    for (const unsigned parts : {0u, 1u, 2u, 8u}) {
        std::vector<std::atomic<int>> runs(parts);
        std::vector<long> ids(parts);
        exact::release_in_parallel(parts, [&](unsigned part) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ids[part] = kernel_thread_id();
            ++runs[part];
        });
        for (unsigned part = 0; part < parts; ++part) ASSERT_EQ(runs[part], 1) << "part " << part << " of " << parts;
        if (parts > 0) {
            EXPECT_EQ(ids[0], kernel_thread_id());
        }
        EXPECT_EQ(std::set<long>(ids.begin(), ids.end()).size(), parts) << "parts shared a thread";
    }
}

// Each item runs exactly once whatever the count, the cap on threads or the calls
// before; a for_each called from inside an item runs there, on that thread alone.
TEST(WorkHelpers, RunEachItemOnceAndNestedCallsInline)
{
    exact::Control control;
    control.threads = 4;
    exact::Work work(control);
    struct Case {
        std::size_t count;
        unsigned max_threads;
    };
    for (const Case c : {Case{1, 0}, Case{3, 0}, Case{1000, 0}, Case{1000, 2}, Case{7, 1}}) {
        std::vector<std::atomic<int>> runs(c.count);
        work.for_each(c.count, [&](std::size_t i) { ++runs[i]; }, c.max_threads);
        for (std::size_t i = 0; i < c.count; ++i) ASSERT_EQ(runs[i], 1) << "item " << i << " of " << c.count;
    }
    constexpr std::size_t outer = 16, inner = 5;
    std::vector<std::atomic<int>> runs(outer * inner);
    std::atomic<int> elsewhere{0};
    work.for_each(outer, [&](std::size_t i) {
        const long id = kernel_thread_id();
        work.for_each(inner, [&](std::size_t j) {
            ++runs[i * inner + j];
            if (kernel_thread_id() != id) ++elsewhere;
        });
    });
    for (std::size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k], 1) << "nested item " << k;
    EXPECT_EQ(elsewhere, 0);
}

// An item that throws on a helper: the exception reaches the caller, and the same
// Work (and its helpers) go on serving the next calls. The caller's items wait for a
// helper to have thrown, so that one does even where threads run one at a time.
TEST(WorkHelpers, AFailingItemLeavesTheWorkUsable)
{
    exact::Control control;
    control.threads = 4;
    exact::Work work(control);
    const long caller = kernel_thread_id();
    for (int round = 0; round < 3; ++round) {
        std::atomic<bool> thrown{false};
        EXPECT_THROW(work.for_each(200,
                                   [&](std::size_t) {
                                       if (kernel_thread_id() != caller) {
                                           thrown = true;
                                           throw std::runtime_error("item");
                                       }
                                       const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                                       while (!thrown && std::chrono::steady_clock::now() < end) {
                                           std::this_thread::sleep_for(std::chrono::microseconds(100));
                                       }
                                   }),
                     std::runtime_error);
        std::atomic<std::size_t> done{0};
        work.for_each(300, [&](std::size_t) { ++done; });
        EXPECT_EQ(done, 300u) << "round " << round;
    }
}

// glibc raises its mmap threshold to the size of a mapped block freed, unless a
// mallopt of the heap's parameters has fixed it: a computation on several threads
// must not fix it for the host process. Checked in a child, whose malloc has seen
// nothing but this.
TEST(HostMalloc, KeepsItsAdaptiveMmapThresholdAfterAComputation)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "glibc's malloc only";
#else
    // larger than any block the computation maps and frees (its estimate at N = 20 is 0.6 MB),
    // below the largest threshold glibc adopts (32 MiB)
    constexpr std::size_t block = std::size_t{20} << 20;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        exact::Control control;
        control.threads = 4;
        {
            const exact::ExactModel model({5.5, 10.1}, {{1.5, 2.0}, {2.0, 2.5}}, {0.3, 0.7}, 20, 256, control);
        }
        const std::size_t mapped = mallinfo2().hblks;
        // volatile: the compiler may not drop an allocation freed unused
        void* volatile first = std::malloc(block);
        // another allocator (a sanitizer's, valgrind's) does not count glibc's mapped blocks
        if (mallinfo2().hblks != mapped + 1) _exit(2);
        std::free(first);
        void* volatile second = std::malloc(block);
        const bool from_heap = mallinfo2().hblks == mapped;
        std::free(second);
        _exit(from_heap ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "malloc is not glibc's here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a block of 20 MiB is still mapped on its own after one was freed: "
                                         "the threshold was fixed";
#endif
}
