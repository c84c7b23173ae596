/*
 * Assembles the _collision extension module: sets its docstring, then has three binding functions
 * register their parts on it.
 */
#include "pybind_collision.hpp"

PYBIND11_MODULE(_collision, m)
{
    m.doc() = "Collision integrals of spherically symmetric potentials (reduced units) and the expansion "
              "matrix and the viscosity of any potentials in the energy-node form of the exact engine.";
    bind_potentials(m);
    bind_energy_nodes(m);
    bind_viscosity_nodes(m);
}
