#pragma once

// What the bindings need to run the collision code without the GIL: an interrupt
// check that takes the GIL only for the check, and a runner that turns a stop
// into KeyboardInterrupt (or the exception a signal handler raised) and a user
// potential's failure into a ValueError.

#include "module/collision/pybind_collision.hpp"

#include <stdexcept>

#include "potentials/cross_section.hpp"

// The failure of a user potential U(r) (it raised an Exception, or returned no real
// number), carried out of the collision code as a C++ exception: no Python state is
// touched without the GIL. KeyboardInterrupt and SystemExit are not converted: they
// leave as themselves (py::error_already_set).
struct CallableFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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
    } catch (const CallableFailed& e) {
        throw py::value_error(e.what());
    }
}
