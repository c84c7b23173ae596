// Freeing large tables over several threads.

#include "runtime/parallel_release.hpp"

#include <exception>
#include <thread>
#include <vector>

namespace exact {

void release_in_parallel(unsigned parts, const std::function<void(unsigned)>& release) noexcept
{
    std::vector<std::thread> helpers;
    unsigned started = 1;  // parts 1..started-1 run on their own threads
    try {
        if (parts > 1) helpers.reserve(parts - 1);
        for (; started < parts; ++started) helpers.emplace_back([&release, part = started] { release(part); });
    } catch (const std::exception&) {
    }
    if (parts > 0) release(0);
    for (unsigned part = started; part < parts; ++part) release(part);
    for (auto& t : helpers) t.join();
}

}  // namespace exact
