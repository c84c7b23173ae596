#include "module/collision/pybind_collision.hpp"

#include "runtime/memory.hpp"

PYBIND11_MODULE(_collision, m)
{
    m.doc() = "Collision integrals of spherically symmetric potentials (reduced units) and the expansion "
              "matrix and the viscosity of any potentials in the energy-node form of the exact engine.";
    // GMP's allocation functions are the process's, installed by _exact: this module's
    // accounts count the failures in _exact's state, so that a failed allocation here
    // becomes MemoryError as there
    const py::capsule state = py::module_::import("fluxmere_transport._exact").attr("_gmp_memory_state");
    exact::adopt_gmp_memory_state(
        static_cast<exact::GmpMemoryState*>(PyCapsule_GetPointer(state.ptr(), "fluxmere_transport._exact.gmp_memory_state")));
    // a block that is not positive definite raises _exact's type (see run_exact)
    m.attr("NotPositiveDefinite") = py::module_::import("fluxmere_transport._exact").attr("NotPositiveDefinite");
    m.attr("_gmp_memory_state") = py::capsule(exact::gmp_memory_state(), "fluxmere_transport._exact.gmp_memory_state");
    bind_potentials(m);
    bind_energy_nodes(m);
    bind_viscosity_nodes(m);
}
