#pragma once

// What the energy-node bindings share: the exact engine's interrupt check (it takes
// the GIL only for the check), a runner without the GIL that turns a stop into
// KeyboardInterrupt, a block that is not positive definite into _exact's
// NotPositiveDefinite and a cross-section that is not a positive number into a
// ValueError, and a pair's cross-sections as the energy-node models take them.

#include "module/collision/pybind_collision.hpp"

#include <memory>
#include <stdexcept>
#include <string>

#include "module/collision/python_calls.hpp"
#include "numeric/cholesky.hpp"
#include "potentials/cross_section_table.hpp"
#include "potentials/energy_nodes.hpp"
#include "runtime/work.hpp"

inline exact::Control exact_interrupt_control()
{
    exact::Control control;
    control.should_stop = [] {
        const py::gil_scoped_acquire gil;
        return PyErr_CheckSignals() != 0;
    };
    return control;
}

// For a construction without a Work: throws exact::Interrupted once a signal handler
// asks to stop (it takes the GIL for the check only).
inline void python_keep_going()
{
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw exact::Interrupted();
}

template <typename Computation>
auto run_exact(Computation computation)
{
    try {
        return without_gil(computation);
    } catch (const exact::Interrupted&) {
        if (PyErr_Occurred()) throw py::error_already_set();
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        throw py::error_already_set();
    } catch (const exact::NotPositiveDefinite& e) {
        // one Python type for both extensions: the one _exact registers (imported at
        // this module's initialisation, so the look-up finds it in sys.modules)
        const py::object type = py::module_::import("fluxmere_transport._exact").attr("NotPositiveDefinite");
        PyErr_SetString(type.ptr(), e.what());
        throw py::error_already_set();
    } catch (const std::domain_error& e) {
        throw py::value_error(e.what());
    }
}

// The cross-sections of a pair at T* = t, with where they are not smooth (the
// orbiting energy and the joins of the table's pieces) for the energy rule, and with
// the table's relative error estimate where asked (for the moments' view of it).
inline exact::PairCrossSections pair_cross_sections(const std::shared_ptr<const collision::CrossSectionSource>& q,
                                                    double t, bool with_relative_error = false)
{
    exact::PairCrossSections pair{[q](int l, double g) { return q->Q(l, g); }, t, q->g_crit(), q->g_breaks(),
                                  [q](double g, int l_max, double* out) { q->Q_all(g, l_max, out); }};
    if (with_relative_error) pair.relative_error = [q](int l, double g) { return q->Q_relative_error(l, g); };
    return pair;
}

// The composite rule's shape from the bindings' panel_points: 0 for the default, else
// the Gauss-Legendre points per panel, its Gauss-Laguerre tail 6 fewer.
inline exact::CompositeShape composite_shape(int panel_points)
{
    if (panel_points == 0) return {};
    if (panel_points < 7 || panel_points > 60) {
        throw py::value_error("panel_points must be 0 (the default) or between 7 and 60; got " +
                              std::to_string(panel_points));
    }
    return exact::CompositeShape{panel_points, panel_points - 6};
}
