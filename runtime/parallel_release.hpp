#pragma once

#include <functional>

namespace exact {

// Calls release(part) for part = 0..parts-1, each on its own thread (the calling
// thread takes part 0), and returns when all are done. For freeing what a parallel
// build left behind: hundreds of thousands of GMP numbers, each free a cache miss on
// its block's header, are a serial stretch of tens of milliseconds on one thread. Each
// part should hold what one thread of the build allocated: glibc gives each thread
// its own malloc arena and a free locks the arena of its block, so parts that mix
// arenas wait for each other's locks (measured: four times the CPU, no gain). A thread
// that cannot be started leaves its part to the calling thread. release must not throw.
void release_in_parallel(unsigned parts, const std::function<void(unsigned part)>& release) noexcept;

}  // namespace exact
