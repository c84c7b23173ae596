#include "pybind_exact.hpp"

#include "../../exact/memory.hpp"

PYBIND11_MODULE(_exact, m)
{
    m.doc() = "Exact-arithmetic engine of the fluxmere transport package: the bracket sums as exact "
              "rationals, the expansion matrix and its solves for every order in MPFR.";
    // before any model: a failed GMP allocation becomes MemoryError, not an abort
    exact::install_gmp_memory_functions();
    bind_exact_model(m);
    bind_viscosity(m);
    bind_refine(m);
}
