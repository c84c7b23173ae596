#include "runtime/memory.hpp"

#include <gmp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace exact {

namespace {

// Address space only (never touched), so it costs no physical memory: it is there
// for the limits malloc meets first (RLIMIT_AS, the commit limit).
constexpr std::size_t reserve_bytes = std::size_t{32} << 20;

// What the functions share with the accounts: the reserve and the failures counted.
// GMP, a shared library, has one set of allocation functions per process, so this
// state is one per process too: the package links this code into one module only.
struct GmpMemoryState {
    std::atomic<void*> reserve{nullptr};
    std::atomic<unsigned long> failures{0};
} state;

void give_back_reserve()
{
    GmpMemoryState& s = state;
    std::free(s.reserve.exchange(nullptr));
    ++s.failures;
}

[[noreturn]] void abort_out_of_memory(std::size_t n)
{
    std::fprintf(stderr, "fluxmere_transport._core: out of memory inside GMP (%zu bytes), even after "
                         "giving back the reserve; cannot continue\n", n);
    std::abort();
}

void* allocate(std::size_t n)
{
    void* p = std::malloc(n);
    if (p == nullptr) {
        give_back_reserve();
        p = std::malloc(n);
        if (p == nullptr) abort_out_of_memory(n);
    }
    return p;
}

void* reallocate(void* old, std::size_t, std::size_t n)
{
    void* p = std::realloc(old, n);
    if (p == nullptr) {
        give_back_reserve();
        p = std::realloc(old, n);
        if (p == nullptr) abort_out_of_memory(n);
    }
    return p;
}

void release(void* p, std::size_t) { std::free(p); }

std::string in_megabytes(double bytes) { return std::to_string(static_cast<long long>(bytes / 1e6 + 0.5)) + " MB"; }

}  // namespace

void install_gmp_memory_functions()
{
    static std::once_flag once;
    std::call_once(once, [] {
        state.reserve = std::malloc(reserve_bytes);
        mp_set_memory_functions(allocate, reallocate, release);
    });
}

unsigned long gmp_allocation_failures() { return state.failures; }

MemoryAccount::MemoryAccount(const char* what, double bytes) : what_(what), bytes_(bytes), failures_at_start_(0)
{
    GmpMemoryState& s = state;
    if (s.reserve.load() == nullptr) {
        void* fresh = std::malloc(reserve_bytes);
        if (fresh == nullptr) throw OutOfMemory(what_ + ": out of memory (not even the reserve of 32 MB is free)");
        void* expected = nullptr;
        if (!s.reserve.compare_exchange_strong(expected, fresh)) std::free(fresh);
    }
    // Mapping the estimate (untouched, then unmapped) fails now, not hours later
    // inside GMP, when the address space or the commit limit cannot hold it.
    void* trial = bytes < 1.0 ? nullptr : std::malloc(static_cast<std::size_t>(bytes));
    if (bytes >= 1.0 && trial == nullptr) {
        throw OutOfMemory(what_ + " needs about " + in_megabytes(bytes) + ", more than this process can allocate now");
    }
    std::free(trial);
    failures_at_start_ = s.failures;
}

void MemoryAccount::check() const
{
    if (gmp_allocation_failures() != failures_at_start_) throw OutOfMemory(what_ + ": out of memory");
}

void make_heap_room([[maybe_unused]] double bytes)
{
#ifdef __GLIBC__
    // below the smallest mmap threshold glibc chooses (128 KiB), so the blocks come from the heap
    constexpr std::size_t block = std::size_t{120} << 10;
    constexpr double most = 48.0 * (1 << 20);
    const auto count = static_cast<std::size_t>(std::min(bytes, most) / block);
    if (count < 2) return;
    // freed in the order taken, so that they merge into one free run and the heap
    // gives its pages back once
    struct Blocks {
        void* taken[static_cast<std::size_t>(most) / block] = {};
        std::size_t n = 0;
        ~Blocks()
        {
            for (std::size_t i = 0; i < n; ++i) std::free(taken[i]);
        }
    } blocks;
    for (; blocks.n < count; ++blocks.n) {
        blocks.taken[blocks.n] = std::malloc(block);
        if (blocks.taken[blocks.n] == nullptr) return;
    }
#endif
}

}  // namespace exact
