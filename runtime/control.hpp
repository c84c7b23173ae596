#pragma once

// How a caller steers a long computation of any engine (the rigid-sphere sums, the
// viscosity, the energy nodes, the cross-section tables), and how the computation
// stops when asked. Header only, so that plain C++ code without GMP (the
// cross-sections) shares it.

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace exact {

// Thrown when the interrupt check asks a computation to stop. Everything built so
// far is released by the destructors on the way out.
class Interrupted : public std::runtime_error {
public:
    Interrupted() : std::runtime_error("computation interrupted") {}
};

// What a caller hands to a long computation: a progress report (units done, units
// in total), an interrupt check (true = stop), and the number of threads. Both
// callbacks are called only on the calling thread, between items of work.
struct Control {
    std::function<void(std::size_t done, std::size_t total)> progress;
    std::function<bool()> should_stop;
    unsigned threads = 1;
};

// Throws Interrupted when the control's check asks to stop (no check: never).
inline void stop_if_asked(const Control& control)
{
    if (control.should_stop && control.should_stop()) throw Interrupted();
}

}  // namespace exact
