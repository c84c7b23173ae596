#pragma once

#include <cstddef>
#include <new>
#include <string>

namespace exact {

// The engine ran out of memory: a std::bad_alloc (Python's MemoryError) that says
// what it was doing.
class OutOfMemory : public std::bad_alloc {
public:
    explicit OutOfMemory(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// GMP aborts the process when an allocation fails, and its allocation functions may
// neither return null nor throw (GMP's C frames have no defined unwinding). The
// functions installed here therefore never fail inside GMP: when malloc fails they
// give back a reserve of address space kept for the purpose, count the failure and
// retry; the computation sees the count between items of work and throws
// OutOfMemory from plain C++ code. Only when even the reserve does not suffice do
// they abort, with a message. Installs once per process; call it before any thread
// uses GMP.
void install_gmp_memory_functions();

// Failures seen by those functions since the process started.
unsigned long gmp_allocation_failures();

// For one computation: makes sure the reserve is in place, and that `bytes` (the
// computation's estimated peak) can be mapped now, else throws OutOfMemory naming
// `what` and the size; then remembers the failure count, which check() compares.
class MemoryAccount {
public:
    MemoryAccount(const char* what, double bytes);
    // Throws OutOfMemory when an allocation has failed since construction.
    void check() const;

private:
    std::string what_;
    unsigned long failures_at_start_;
};

// While one is alive, malloc extends its heaps in steps of 64 MiB instead of a page
// or so at a time (glibc's M_TOP_PAD; elsewhere it does nothing). Each extension of a
// thread's heap takes the process's memory-map lock for writing, which every page
// fault of every other thread then waits for: with several threads storing fresh
// sums, that lock costs a tenth of the time. The default (128 KiB) comes back when
// the last one ends, so freed memory is returned as before.
class WideHeapSteps {
public:
    WideHeapSteps();
    ~WideHeapSteps();
    WideHeapSteps(const WideHeapSteps&) = delete;
    WideHeapSteps& operator=(const WideHeapSteps&) = delete;
};

}  // namespace exact
