#pragma once

// What every binding of fluxmere_transport._exact needs to run an engine computation
// from Python: the engine's callbacks made of a Python progress callable and Ctrl-C,
// the release of the GIL around the work, and the checked thread count.

#include "module/exact/pybind_exact.hpp"

#include "runtime/work.hpp"

// progress(done, total) calls the Python callable; the interrupt check runs Python's
// signal handlers (Ctrl-C raises KeyboardInterrupt there). Both take the GIL, which
// the computation has released; the engine calls them only between items of work.
exact::Control python_control(const py::object& progress, unsigned threads);

// The same for one stage of a multi-stage call: progress(stage, done, total).
exact::Control staged_control(const py::object& progress, unsigned threads, const char* stage);

// 1..1024, else ValueError naming the argument.
unsigned checked_threads(int threads);

// A count of significant digits for decimal strings, refused above what `precision`
// bits hold: more would be noise, and a huge count would run for minutes without a
// chance to interrupt it.
std::size_t checked_digits(std::size_t digits, long precision);

// Runs a computation without the GIL; an interruption resurfaces as the Python
// exception that the signal handler set (KeyboardInterrupt for Ctrl-C).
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
    }
}
