#pragma once

// What the bindings need to run the collision code without the GIL: an interrupt
// check that takes the GIL only for the check, and a runner that turns a stop
// into KeyboardInterrupt (or the exception a signal handler raised).

#include "pybind_collision.hpp"

#include "../../collision/cross_section.hpp"

inline collision::StopCheck python_stop_check()
{
    return [] {
        const py::gil_scoped_acquire gil;
        return PyErr_CheckSignals() != 0;
    };
}

template <typename Computation>
auto without_gil(Computation computation)
{
    try {
        const py::gil_scoped_release release;
        return computation();
    } catch (const collision::Stopped&) {
        if (PyErr_Occurred()) throw py::error_already_set();
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    }
}
