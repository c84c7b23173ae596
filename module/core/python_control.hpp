#pragma once

// What every binding of fluxmere_transport._core needs to run an engine computation
// from Python: the engines' one Control made of a Python progress callable and
// Ctrl-C, the release of the GIL around the work, and the checked arguments.

#include "module/core/core.hpp"

#include <cstddef>

#include "module/core/callable_failed.hpp"
#include "runtime/control.hpp"

// The engines' control from Python: the interrupt check runs Python's signal handlers
// (Ctrl-C raises KeyboardInterrupt there), and progress, unless null or None, is
// called as progress(done, total), or progress(stage, done, total) with a stage. Both
// take the GIL, which the computation has released, for the call only; the engine
// calls them only between items of work. Without a progress callable it touches no
// Python object, so it may be made without the GIL.
exact::Control python_control(const py::object& progress = py::object(), unsigned threads = 1,
                              const char* stage = nullptr);

// 1..1024, else ValueError naming the argument.
unsigned checked_threads(int threads);

// A count of significant digits for decimal strings, refused above what `precision`
// bits hold: more would be noise, and a huge count would run for minutes without a
// chance to interrupt it.
std::size_t checked_digits(std::size_t digits, long precision);

// Runs a computation without the GIL. A stop resurfaces as the Python exception that
// the signal handler set (KeyboardInterrupt for Ctrl-C), a user callable's failure as
// ValueError. The engines' other exceptions pass to their translations: the
// registered NotPositiveDefinite, and pybind11's (std::domain_error and
// std::invalid_argument as ValueError, std::bad_alloc as MemoryError).
template <typename Computation>
auto without_gil(Computation computation)
{
    try {
        const py::gil_scoped_release release;
        return computation();
    } catch (const exact::Interrupted&) {
        if (PyErr_Occurred()) throw py::error_already_set();
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    } catch (const CallableFailed& e) {
        throw py::value_error(e.what());
    }
}
