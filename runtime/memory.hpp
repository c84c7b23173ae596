#pragma once

#include <atomic>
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
    // The computation's estimated peak.
    double bytes() const { return bytes_; }

private:
    std::string what_;
    double bytes_;
    unsigned long failures_at_start_;
};

// Makes room for about `bytes` (at most 48 MiB) in the malloc heap of the calling
// thread, ahead of a computation that will fill it. glibc extends the heap of a
// thread's own arena only as far as each allocation needs, a page at a time, and
// each extension (an mprotect) takes the process's memory-map lock for writing,
// which the page faults of every other thread then wait for: at N = 200 on 8
// threads, 94,000 extensions and 1.7 s instead of 1.0 s. Blocks of 120 KiB taken and
// freed at once extend it in those steps; the pages go back to the system as usual
// when freed, the heap's writable extent stays. Only this thread's arena is touched,
// no process-wide malloc setting (a mallopt would also fix glibc's adaptive mmap
// threshold for the rest of the process). Does nothing outside glibc.
void make_heap_room(double bytes);

}  // namespace exact
