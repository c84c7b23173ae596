// NodeViscosityModel for Python: the viscosity of every order for three potentials
// at one temperature, at one precision.

#include "module/core/core.hpp"

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "module/core/energy_node_calls.hpp"
#include "module/core/py_potential.hpp"
#include "module/core/python_control.hpp"
#include "potentials/node_viscosity_model.hpp"

namespace {

// Wraps one model for Python. The unique_ptr makes the wrapper move-only, and its methods are
// const because a model is only read once built. matrix_texts and eta follow the same path: refuse
// bad temperatures, release the GIL, fetch the three pair tables, tie a memory account to the
// work, then have the model form the matrix. Only the last step differs: one returns the matrix
// entries as text, the other solves the matrix for the viscosity series.
struct PyNodeViscosityModel {
    std::unique_ptr<viscosity::NodeViscosityModel> model;

    // The pair's cross-sections for l = 1..N+2 (built or taken from the cache).
    std::shared_ptr<const collision::CrossSectionSource> table(const PyPotential& p) const
    {
        // Order N needs l up to N + 2, so N = 3 asks for l = 1..5. The control is made without a
        // progress callable, so it holds no Python object and this may run inside without_gil, as
        // both callers do.
        return p.cache->get(model->N() + 2, python_control());
    }

    // The 2(N+1) x 2(N+1) matrix at one temperature, as decimal strings with every digit.
    py::list matrix_texts(const PyPotential& p11, const PyPotential& p22, const PyPotential& p12, double t11,
                          double t22, double t12, const std::string& part) const
    {
        // A bad part name or temperature is refused here, before any table is built.
        const exact::MatrixPart which = matrix_part(part);
        check_pair_temperatures(t11, t22, t12);
        // All engine work happens inside the lambda without the GIL. Only the finished matrix
        // comes out, so no Python object may be created or touched in there.
        const exact::SymmetricMatrix M = without_gil([&] {
            const auto q11 = table(p11), q22 = table(p22), q12 = table(p12);
            // false leaves the relative-error function unset, since no error estimate is asked of
            // the matrix below. The closures inside the result share ownership of q, so the table
            // lives as long as they do.
            const auto pair = [](const std::shared_ptr<const collision::CrossSectionSource>& q, double t) {
                return pair_cross_sections(q, t, false);
            };
            const exact::Control control = python_control();
            // The amount is the model's own cost estimate for one temperature at its order and
            // precision. The account is declared before work, so it is destroyed after the work
            // that watches it.
            const exact::MemoryAccount memory(
                "NodeViscosityModel.matrix_str",
                viscosity::NodeViscosityModel::temperature_cost(model->N(), model->precision()).bytes);
            exact::Work work(control);
            work.watch(memory);
            // The two null pointers decline the omega22 values and the moment errors; which
            // selects the brackets that go into the matrix.
            return model->matrix(pair(q11, t11), pair(q22, t22), pair(q12, t12), work, nullptr, nullptr, which);
        });
        py::list rows;
        // Runs with the GIL held again, as building Python lists requires. The matrix is written
        // out in full although it is symmetric: N = 1 gives 4 rows of 4 strings.
        for (std::size_t i = 0; i < M.size(); ++i) {
            py::list row;
            for (std::size_t j = 0; j < M.size(); ++j) row.append(M.at(i, j).to_string());
            rows.append(row);
        }
        return rows;
    }

    // moment_errors: where not null, also each pair's moment_cross_section_error of order N + 1
    // (l = 1, 2, N+2; NaN without orbiting), from the same rule and cross-sections as the moments
    viscosity::EtaSeries eta(const PyPotential& p11, const PyPotential& p22, const PyPotential& p12, double t11,
                             double t22, double t12, viscosity::NodeViscosityModel::Omega22& omega22,
                             std::array<double, 3>* moment_errors = nullptr) const
    {
        check_pair_temperatures(t11, t22, t12);
        return without_gil([&] {
            const auto q11 = table(p11), q22 = table(p22), q12 = table(p12);
            // One flag decides both halves of the request: the pairs carry their relative-error
            // function exactly when the caller gave an array for matrix to fill.
            const bool errors = moment_errors != nullptr;
            const auto pair = [errors](const std::shared_ptr<const collision::CrossSectionSource>& q, double t) {
                return pair_cross_sections(q, t, errors);
            };
            const exact::Control control = python_control();
            const exact::MemoryAccount memory(
                "NodeViscosityModel.eta_series",
                viscosity::NodeViscosityModel::temperature_cost(model->N(), model->precision()).bytes);
            exact::Work work(control);
            work.watch(memory);
            // omega22 and moment_errors point at the caller's storage. That is sound because
            // without_gil runs the lambda to its end before eta returns.
            const exact::SymmetricMatrix M =
                model->matrix(pair(q11, t11), pair(q22, t22), pair(q12, t12), work, &omega22, moment_errors);
            // The solve continues with the same work object, so the interrupt check and the memory
            // account cover it as well as the matrix.
            return model->solve_series(M, work);
        });
    }
};

}  // namespace

// Registers the table warm-up function and the model class on the given submodule. Argument checks
// sit in the lambdas, so that they answer with a ValueError before the engine starts.
void bind_viscosity_nodes(py::module_& m)
{
    m.def(
        "prepare_cross_sections",
        [](const PyPotential& p, int l_max) {
            // Both ends are allowed. A model of order N asks for l up to N + 2, so l_max = 42
            // covers order 40.
            if (l_max < 1 || l_max > 200) throw py::value_error("l_max must be between 1 and 200; got " + std::to_string(l_max));
            without_gil([&] {
                // The returned table is dropped on purpose: the call is made for what it leaves in
                // the potential's cache, which models using the same potential read through
                // table().
                p.cache->get(l_max, python_control());
                return 0;
            });
        },
        py::arg("potential"), py::arg("l_max"),
        "Builds the potential's cross-section table up to l = l_max (once per potential shape), so that every "
        "model that needs l <= l_max shares it.");
    py::class_<PyNodeViscosityModel>(
        m, "NodeViscosityModel",
        "The shear viscosity of a binary mixture for any potentials: the viscosity brackets from exact "
        "generating-function tables of the mass ratio (built once, at the working precision plus 8 bits per "
        "order) and the energy-node moments of each pair's cross-sections (l <= N+2), the rigid-sphere viscosity "
        "model's basis and prefactors (T = 100 K in the prefactors; the temperature enters through T* = kT/eps "
        "of each pair).")
        .def(py::init([](double m1, double m2, double sigma1, double sigma2, double sigma12, double x1, int N,
                         long precision, int nodes, int panel_points) {
                 // Tested ahead of the mixture and the rule's shape, so a bad order is reported
                 // first when several arguments are wrong.
                 if (N < 0 || N > viscosity::NodeViscosityModel::max_order) {
                     throw py::value_error("N must be between 0 and " +
                                           std::to_string(viscosity::NodeViscosityModel::max_order) + "; got " +
                                           std::to_string(N));
                 }
                 // Written as a negation so that NaN, for which both comparisons are false, is
                 // refused too.
                 if (!(x1 > 0 && x1 < 1)) throw py::value_error("x1 must be strictly between 0 and 1");
                 try {
                     // sigma12 fills both off-diagonal places, which keeps the length matrix
                     // symmetric. The second mole fraction is derived, not passed: x1 = 0.3 gives
                     // 0.7.
                     const exact::Mixture mix = exact::mixture_from({m1, m2}, {{sigma1, sigma12}, {sigma12, sigma2}},
                                                                    {x1, 1 - x1});
                     // panel_points = 0 gives the default shape, 12 gives 12 panel points with a
                     // tail of 6, and 5 is refused. That refusal is a py::value_error, not a
                     // std::invalid_argument, so it passes the catch below unchanged.
                     const exact::CompositeShape shape = composite_shape(panel_points);
                     // The tables of the mass ratio are built here without the GIL, so other
                     // Python threads can run meanwhile. The control lets Ctrl-C stop the
                     // construction, but reports no progress.
                     auto model = without_gil([&] {
                         return std::make_unique<viscosity::NodeViscosityModel>(
                             mix, N, static_cast<mpfr_prec_t>(precision), nodes, shape, python_control());
                     });
                     // Ownership moves into the wrapper, which pybind11 in turn moves into the new
                     // Python object.
                     return PyNodeViscosityModel{std::move(model)};
                 } catch (const std::invalid_argument& e) {
                     throw py::value_error(e.what());
                 }
             }),
             py::arg("m1"), py::arg("m2"), py::arg("sigma1"), py::arg("sigma2"), py::arg("sigma12"), py::arg("x1"),
             py::arg("N"), py::arg("precision") = 256, py::arg("nodes") = 0, py::arg("panel_points") = 0,
             "Masses [kg], the potentials' length scales sigma1, sigma2, sigma12 [m], 0 < x1 < 1, the order N "
             "(0..40), the precision in bits, the energy nodes of the moments for smooth cross-sections (0: the "
             "default of the energy-node model of order N+1, 2N+29), the Gauss-Legendre points per panel of the "
             "composite rule for cross-sections with orbiting (0: the default, 12). Refused before any work, and "
             "MemoryError, as for EnergyNodeModel (check_request gives the refusal alone).")
        .def_static(
            "check_request",
            [](int N, long precision, int nodes, int panel_points) {
                try {
                    // Masses, lengths and x1 are not arguments here, so a refusal that depends on
                    // them can only come from the constructor. The GIL stays held, as no long
                    // computation is started.
                    viscosity::NodeViscosityModel::check_request(N, static_cast<mpfr_prec_t>(precision), nodes,
                                                                 composite_shape(panel_points));
                } catch (const std::invalid_argument& e) {
                    throw py::value_error(e.what());
                }
            },
            py::arg("N"), py::arg("precision") = 256, py::arg("nodes") = 0, py::arg("panel_points") = 0,
            "Raises the ValueError that the constructor would raise for these arguments (the estimate of its "
            "construction and one temperature beyond the limits included), without doing any of the work.")
        .def_property_readonly("N", [](const PyNodeViscosityModel& s) { return s.model->N(); })
        .def_property_readonly("nodes", [](const PyNodeViscosityModel& s) { return s.model->nodes(); })
        .def_property_readonly("panel_points",
                               [](const PyNodeViscosityModel& s) { return s.model->composite().points; })
        .def_property_readonly("precision", [](const PyNodeViscosityModel& s) { return s.model->precision(); })
        .def("matrix_str", &PyNodeViscosityModel::matrix_texts, py::arg("pair11"), py::arg("pair22"),
             py::arg("pair12"), py::arg("T_star11"), py::arg("T_star22"), py::arg("T_star12"),
             py::arg("part") = "whole",
             "The 2(N+1)x2(N+1) viscosity matrix at the 100 K prefactors (the temperature through T* of each "
             "pair) as decimal strings with every digit, in the order (species 1, p=0), (species 2, p=0), "
             "(species 1, p=1), ...; with part 'unlike' only the brackets of the pair 12 (with their weight "
             "x1 x2 g12), with 'like' only those of the pairs 11 and 22 (with theirs): the matrix is their sum, "
             "and each forms only its pairs' moments.")
        .def(
            "eta_series",
            [](const PyNodeViscosityModel& s, const PyPotential& p11, const PyPotential& p22, const PyPotential& p12,
               double t11, double t22, double t12, bool cross_section_errors) {
                // Zero-initialised storage that eta fills through references and pointers while
                // the GIL is released; it is read only after eta has returned.
                viscosity::NodeViscosityModel::Omega22 omega22{};
                std::array<double, 3> errors{};
                // A null pointer, when errors are not wanted, also keeps the relative-error
                // functions from being attached to the pairs.
                const viscosity::EtaSeries r =
                    s.eta(p11, p22, p12, t11, t22, t12, omega22, cross_section_errors ? &errors : nullptr);
                py::list eta;
                for (const auto& x : r.eta) eta.append(x.to_string());
                py::dict out;
                // The cast gives pybind11 a plain long, whatever integer type MPFR uses for
                // precisions.
                out["precision"] = static_cast<long>(r.precision);
                out["eta"] = eta;
                out["omega22"] = py::make_tuple(omega22[0], omega22[1], omega22[2]);
                // Without the flag the key is absent, not None, so callers must not look it up
                // unless they asked for it.
                if (cross_section_errors) out["moment_cross_section_errors"] = py::make_tuple(errors[0], errors[1], errors[2]);
                return out;
            },
            py::arg("pair11"), py::arg("pair22"), py::arg("pair12"), py::arg("T_star11"), py::arg("T_star22"),
            py::arg("T_star12"), py::arg("cross_section_errors") = false,
            "eta [Pa s] of every order 0..N at the 100 K prefactors (decimal strings, all digits), the "
            "precision, and omega22: Omega^(2,2)* of the pairs 11, 22, 12 by the energy rule (to check it), from "
            "one factorisation; raises NotPositiveDefinite when a block is not. With "
            "cross_section_errors, also 'moment_cross_section_errors': moment_cross_section_error of order N + 1 "
            "of the pairs 11, 22, 12 (NaN without orbiting), from the moments' own rule and cross-sections.");
}
