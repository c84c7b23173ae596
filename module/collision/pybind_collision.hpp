#pragma once

// The one header every binding file of fluxmere_transport._collision includes first.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

void bind_potentials(py::module_& m);
void bind_energy_nodes(py::module_& m);
void bind_viscosity_nodes(py::module_& m);
