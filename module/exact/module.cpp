#include "pybind_exact.hpp"

PYBIND11_MODULE(_exact, m)
{
    m.doc() = "Exact-arithmetic engine of the fluxmere transport package: the bracket sums as exact "
              "rationals, the expansion matrix and its solves for every order in MPFR.";
    bind_exact_model(m);
    bind_viscosity(m);
}
