#pragma once

// The one header every binding file includes first, so that every translation
// unit sees the same conversions.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

void bind_self_test(py::module_& m);
void bind_arithmetic(py::module_& m);
void bind_model(py::module_& m);
// Lets Ctrl-C (any Python signal handler that raises) stop long model computations.
void install_interrupt_hook();
