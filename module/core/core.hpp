#pragma once

// The one header every binding file of fluxmere_transport._core includes first, so
// that every translation unit sees the same conversions.
#include <pybind11/functional.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace py = pybind11;

// _core.rigid_sphere: the exact rigid-sphere engine, its viscosity, the bracket
// coefficients and the table cache.
void bind_exact_model(py::module_& m);
void bind_viscosity(py::module_& m);
// _core.refine: refined double solves with exact residuals.
void bind_refine(py::module_& m);
// _core.potentials: potentials, their cross-sections and collision integrals, the
// energy-node matrix and viscosity of any potentials.
void bind_potentials(py::module_& m);
void bind_energy_nodes(py::module_& m);
void bind_viscosity_nodes(py::module_& m);
