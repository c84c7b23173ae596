#pragma once

// What the energy-node bindings share: a pair's cross-sections as the energy-node
// models take them, and the composite rule's shape.

#include "module/core/core.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "potentials/cross_section_table.hpp"
#include "potentials/energy_nodes.hpp"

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

// ValueError unless every pair's reduced temperature is finite and positive.
inline void check_pair_temperatures(double t11, double t22, double t12)
{
    for (const double t : {t11, t22, t12}) {
        if (!(t > 0) || !std::isfinite(t)) throw py::value_error("T_star must be finite and positive for every pair");
    }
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

// The brackets a matrix_str holds, by the bindings' name of them.
inline exact::MatrixPart matrix_part(const std::string& part)
{
    if (part == "whole") return exact::MatrixPart::whole;
    if (part == "unlike") return exact::MatrixPart::unlike;
    if (part == "like") return exact::MatrixPart::like;
    throw py::value_error("part must be 'whole', 'unlike' or 'like'; got '" + part + "'");
}
