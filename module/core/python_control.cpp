/*
 * Builds the hooks through which an engine running without the GIL reaches Python, and bounds
 * integer arguments before they reach an engine. Each hook takes the GIL back for the length of
 * its own call.
 */
#include "module/core/python_control.hpp"

#include <cmath>
#include <string>

exact::Control python_control(const py::object& progress, unsigned threads, const char* stage)
{
    exact::Control control;
    control.threads = threads;
    control.should_stop = [] {
        const py::gil_scoped_acquire gil;
        // A nonzero result means a signal handler raised; its exception stays set, and without_gil
        // rethrows it once the engine has stopped.
        return PyErr_CheckSignals() != 0;
    };
    if (progress && !progress.is_none()) {
        if (stage != nullptr) {
            // The closure owns a reference to progress, so a control with a callable must be made,
            // copied and destroyed under the GIL. stage is kept as a bare pointer and must outlive
            // the control.
            control.progress = [progress, stage](std::size_t done, std::size_t total) {
                const py::gil_scoped_acquire gil;
                progress(stage, done, total);
            };
        } else {
            control.progress = [progress](std::size_t done, std::size_t total) {
                const py::gil_scoped_acquire gil;
                progress(done, total);
            };
        }
    }
    return control;
}

unsigned checked_threads(int threads)
{
    if (threads < 1 || threads > 1024) {
        throw py::value_error("threads must be between 1 and 1024; got " + std::to_string(threads));
    }
    return static_cast<unsigned>(threads);
}

std::size_t checked_digits(std::size_t digits, long precision)
{
    // At 256 bits, 256 * log10(2) is about 77.06, which rounds up to 78, and one more makes 79.
    const auto held = static_cast<std::size_t>(std::ceil(static_cast<double>(precision) * std::log10(2.0))) + 1;
    if (digits > held) {
        throw py::value_error("digits must be between 0 and " + std::to_string(held) + " at a precision of " +
                              std::to_string(precision) + " bits; got " + std::to_string(digits));
    }
    return digits;
}
