#include "module/exact/pybind_exact.hpp"

#include "runtime/memory.hpp"

PYBIND11_MODULE(_exact, m)
{
    m.doc() = "Exact-arithmetic engine of the fluxmere transport package: the bracket sums as exact "
              "rationals, the expansion matrix and its solves for every order in MPFR.";
    // before any model: a failed GMP allocation becomes MemoryError, not an abort
    exact::install_gmp_memory_functions();
    // for the other extension module, which links its own copy of the allocator's code
    m.attr("_gmp_memory_state") = py::capsule(exact::gmp_memory_state(), "fluxmere_transport._exact.gmp_memory_state");
    bind_exact_model(m);
    bind_viscosity(m);
    bind_refine(m);
}
