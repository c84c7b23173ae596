// fluxmere_transport._core: every engine of the package in one extension module, so
// that each static library, and with it each piece of process-wide state (GMP's
// allocation functions and their reserve, the rigid-sphere table cache), is there
// once. The submodules group the bindings by domain.

#include "module/core/core.hpp"

#include "numeric/cholesky.hpp"
#include "runtime/memory.hpp"

namespace {

// A submodule of m, also importable by its full name (import fluxmere_transport._core.potentials).
py::module_ submodule(py::module_& m, const char* name, const char* doc)
{
    py::module_ sub = m.def_submodule(name, doc);
    py::module_::import("sys").attr("modules")[sub.attr("__name__")] = sub;
    return sub;
}

}  // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The compiled engines of the fluxmere transport package: rigid_sphere (exact sums, viscosity), "
              "refine (refined double solves) and potentials (cross-sections, energy-node engines).";
    // before any model: a failed GMP allocation becomes MemoryError, not an abort
    exact::install_gmp_memory_functions();
    // raised by every engine that factorises the expansion matrix
    py::register_exception<exact::NotPositiveDefinite>(m, "NotPositiveDefinite", PyExc_ArithmeticError);

    py::module_ rigid_sphere = submodule(
        m, "rigid_sphere",
        "Exact-arithmetic engine of rigid spheres: the bracket sums as exact rationals, the expansion matrix and "
        "its solves for every order in MPFR, the shear viscosity, the bracket coefficients.");
    bind_exact_model(rigid_sphere);
    bind_viscosity(rigid_sphere);

    py::module_ refine = submodule(m, "refine", "Refined solves of double systems with exactly summed residuals.");
    bind_refine(refine);

    py::module_ potentials = submodule(
        m, "potentials",
        "Collision integrals of spherically symmetric potentials (reduced units) and the expansion matrix and "
        "the viscosity of any potentials in the energy-node form of the exact engine.");
    bind_potentials(potentials);
    bind_energy_nodes(potentials);
    bind_viscosity_nodes(potentials);
}
