#pragma once

// The one header every binding file includes first, so that every translation
// unit sees the same conversions.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

// A member function as a binding whose self is a reference. pybind11 wraps a member
// pointer with a pointer-typed self, which accepts None as a null pointer (a crash
// inside the member); a reference refuses None, and any object of another type, with
// pybind11's standard TypeError. The generated signature is the same.
template <typename R, typename C, typename... Args>
auto with_self_reference(R (C::*member)(Args...) const)
{
    return [member](const C& self, Args... args) -> R { return (self.*member)(args...); };
}
template <typename R, typename C, typename... Args>
auto with_self_reference(R (C::*member)(Args...))
{
    return [member](C& self, Args... args) -> R { return (self.*member)(args...); };
}

void bind_self_test(py::module_& m);
void bind_arithmetic(py::module_& m);
void bind_model(py::module_& m);
// Lets Ctrl-C (any Python signal handler that raises) stop long model computations.
void install_interrupt_hook();
