#pragma once

// The one header every binding file of fluxmere_transport._exact includes first.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

void bind_exact_model(py::module_& m);
void bind_viscosity(py::module_& m);
void bind_refine(py::module_& m);
