// EnergyNodeModel for Python: the expansion matrix and the series d0, a0, t^T a
// for three potentials at one temperature, at one precision.

#include "module/core/core.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "module/core/arrays.hpp"
#include "module/core/energy_node_calls.hpp"
#include "module/core/py_potential.hpp"
#include "module/core/python_control.hpp"
#include "potentials/energy_nodes.hpp"
#include "potentials/moment_error.hpp"

namespace {

// The functions below refuse a larger N before any table is built. At the limit the matrix has 2 *
// 80 + 1 = 161 rows and columns.
constexpr int max_order = 80;  // Q^(l) tables up to l = 81 and O(N^4) work per temperature

// Owns the engine's model and adds what a call from Python needs: the tables from each potential's
// cache, a stretch without the GIL, an interrupt control and a memory account. The unique_ptr
// makes it movable but not copyable, so the factory in bind_energy_nodes hands it over by move.
struct PyEnergyNodeModel {
    std::unique_ptr<exact::EnergyNodeModel> model;

    // The pair's cross-sections for l = 1..N+1 (built or taken from the cache).
    std::shared_ptr<const collision::CrossSectionSource> table(const PyPotential& p) const
    {
        // The control goes along so that building a table can be interrupted. The caller gets a
        // share in the table's ownership, so the table stays alive for as long as the computation
        // holds the pointer, whatever the cache does meanwhile.
        return p.cache->get(model->N() + 1, python_control());
    }

    // moment_errors: where not null, also each pair's moment_cross_section_error for l = 1, 2, N+1
    // (NaN without orbiting), from the same rule and cross-sections as the moments
    exact::SymmetricMatrix matrix(const PyPotential& p11, const PyPotential& p22, const PyPotential& p12,
                                  double t11, double t22, double t12,
                                  std::array<double, 3>* moment_errors = nullptr,
                                  exact::MatrixPart part = exact::MatrixPart::whole) const
    {
        // Runs with the GIL still held and ahead of the tables, so that temperatures refused here
        // cost no table.
        check_pair_temperatures(t11, t22, t12);
        // Capturing by reference is enough, because the lambda has finished by the time
        // without_gil returns its value. Nothing inside may create or touch a Python object
        // without taking the GIL first.
        return without_gil([&] {
            const auto q11 = table(p11), q22 = table(p22), q12 = table(p12);
            // The pairs carry the table's relative error estimate only when the caller gave an
            // array to fill; a plain matrix call leaves it out.
            const bool errors = moment_errors != nullptr;
            const auto pair = [errors](const std::shared_ptr<const collision::CrossSectionSource>& q, double t) {
                return pair_cross_sections(q, t, errors);
            };
            // Declaration order matters from here on: work is built from control and watches
            // memory, so both must exist before it and are destroyed after it.
            const exact::Control control = python_control();
            // The account is opened with the model's own estimate of the bytes that one
            // temperature takes at this N and precision.
            const exact::MemoryAccount memory(
                "EnergyNodeModel.matrix", exact::EnergyNodeModel::temperature_cost(model->N(), model->precision()).bytes);
            exact::Work work(control);
            work.watch(memory);
            // The pairs go in as 11, 22, 12, the same order as the parameters and as the entries
            // of moment_errors.
            return model->matrix(pair(q11, t11), pair(q22, t22), pair(q12, t12), work, moment_errors, part);
        });
    }
};

// Builds Python objects, so it must be called with the GIL held; series calls it after its solve
// has returned.
py::list texts(const std::vector<exact::Real>& v)
{
    py::list out;
    for (const auto& x : v) out.append(x.to_string());
    return out;
}

}  // namespace

void bind_energy_nodes(py::module_& m)
{
    m.def(
        "moment_cross_section_error",
        [](const PyPotential& p, const std::vector<int>& ls, double T_star, int N) {
            // N is checked first because the upper bound for each l, N + 2, depends on it.
            if (N < 0 || N > max_order) {
                throw py::value_error("N must be between 0 and " + std::to_string(max_order) + "; got " + std::to_string(N));
            }
            // Starting at 2 means that an empty ls or ls = [1] still asks the cache for a table up
            // to l = 2. With N = 3 and ls = [1, 5] it rises to 5, which is the highest l allowed
            // there; l = 6 is refused.
            int l_max = 2;
            for (const int l : ls) {
                if (l < 1 || l > N + 2) {
                    throw py::value_error("ls: every l must be between 1 and N + 2; got " + std::to_string(l));
                }
                l_max = std::max(l_max, l);
            }
            // The negated comparison also refuses NaN, for which T_star > 0 is false. Infinity
            // passes that half and is caught by isfinite.
            if (!(T_star > 0) || !std::isfinite(T_star)) throw py::value_error("T_star must be finite and positive");
            return without_gil([&] {
                // The table reaches only as far as the largest l asked for, not to N + 2. It is
                // local to the lambda and outlives the call below, which is why the error function
                // may capture it by reference.
                const auto q = p.cache->get(l_max, python_control());
                // The error estimate is passed as a separate function here, so the pair is made
                // without one.
                return exact::largest_moment_error(pair_cross_sections(q, T_star),
                                                   [&q](int l, double g) { return q->Q_relative_error(l, g); }, ls, N);
            });
        },
        py::arg("potential"), py::arg("ls"), py::arg("T_star"), py::arg("N"),
        "The relative error of the moments M_l(r), r <= 2N+1, of order N that the table's error estimate of "
        "Q^(l)* implies, the largest over ls, by the working energy rule at T* (NaN for cross-sections "
        "without orbiting, which that rule does not sum; inf for a NaN estimate).");

    py::class_<PyEnergyNodeModel>(m, "EnergyNodeModel",
                                  "The expansion matrix of a binary mixture for any potentials (energy-node form), "
                                  "with the exact engine's basis, layout and prefactors (T = 100 K in the "
                                  "prefactors; the temperature enters through T* = kT/eps of each pair).")
        .def(py::init([](double m1, double m2, double sigma1, double sigma2, double sigma12, double x1, int N,
                         long precision, int nodes, int panel_points) {
                 // This limit belongs to the binding and is tested ahead of the engine's own
                 // checks. check_request repeats it with the same message, so a change here must
                 // be made there too.
                 if (N < 0 || N > max_order) {
                     throw py::value_error("N must be between 0 and " + std::to_string(max_order) + "; got " +
                                           std::to_string(N));
                 }
                 // Written as a negated range test so that NaN is refused as well. The ends 0 and
                 // 1 are allowed.
                 if (!(x1 >= 0 && x1 <= 1)) throw py::value_error("x1 must be between 0 and 1");
                 try {
                     // sigma12 fills both off-diagonal places, which keeps the diameters
                     // symmetric, and the second mole fraction is derived from the first: x1 =
                     // 0.25 gives the pair 0.25, 0.75.
                     const exact::Mixture mix = exact::mixture_from({m1, m2}, {{sigma1, sigma12}, {sigma12, sigma2}},
                                                                    {x1, 1 - x1});
                     const exact::CompositeShape shape = composite_shape(panel_points);
                     // Only the construction runs without the GIL. The arguments are plain C++
                     // values by now, and the finished model comes back as a unique_ptr to be
                     // moved into the wrapper.
                     auto model = without_gil([&] {
                         return std::make_unique<exact::EnergyNodeModel>(mix, N, static_cast<mpfr_prec_t>(precision),
                                                                         nodes, shape, python_control());
                     });
                     return PyEnergyNodeModel{std::move(model)};
                 } catch (const std::invalid_argument& e) {
                     // Arguments refused with std::invalid_argument reach Python as a ValueError
                     // with the same text.
                     throw py::value_error(e.what());
                 }
             }),
             py::arg("m1"), py::arg("m2"), py::arg("sigma1"), py::arg("sigma2"), py::arg("sigma12"), py::arg("x1"),
             py::arg("N"), py::arg("precision") = 256, py::arg("nodes") = 0, py::arg("panel_points") = 0,
             "Masses [kg], the potentials' length scales sigma1, sigma2, sigma12 [m], x1, the order N <= 80, the "
             "precision in bits, the number of energy nodes of the Gauss rule for smooth cross-sections (0: "
             "2N+27), the Gauss-Legendre points per panel of the composite rule for cross-sections with "
             "orbiting (0: the default, 12; its Gauss-Laguerre tail gets 6 fewer nodes). A model whose construction "
             "and one temperature are estimated beyond an hour on one core or the memory limit is refused with "
             "ValueError before any work (check_request gives that refusal alone); MemoryError when the memory is "
             "not there; Ctrl-C stops the construction.")
        .def_static(
            "check_request",
            [](int N, long precision, int nodes, int panel_points) {
                // The same test as in the constructor, so that both refuse the same orders.
                if (N < 0 || N > max_order) {
                    throw py::value_error("N must be between 0 and " + std::to_string(max_order) + "; got " +
                                          std::to_string(N));
                }
                try {
                    // Takes only what determines the cost: the order, the precision and the two
                    // rules' sizes. Masses, diameters and x1 are not arguments here, so a request
                    // that passes can still be refused by the constructor because of them.
                    exact::EnergyNodeModel::check_request(N, static_cast<mpfr_prec_t>(precision), nodes,
                                                          composite_shape(panel_points));
                } catch (const std::invalid_argument& e) {
                    throw py::value_error(e.what());
                }
            },
            py::arg("N"), py::arg("precision") = 256, py::arg("nodes") = 0, py::arg("panel_points") = 0,
            "Raises the ValueError that the constructor would raise for these arguments (the estimate of its "
            "construction and one temperature beyond the limits included), without doing any of the work.")
        .def_property_readonly("panel_points", [](const PyEnergyNodeModel& s) { return s.model->composite().points; })
        .def_property_readonly("N", [](const PyEnergyNodeModel& s) { return s.model->N(); })
        .def_property_readonly("nodes", [](const PyEnergyNodeModel& s) { return s.model->nodes(); })
        .def_property_readonly("precision", [](const PyEnergyNodeModel& s) { return s.model->precision(); })
        .def(
            "matrix",
            [](const PyEnergyNodeModel& s, const PyPotential& p11, const PyPotential& p22, const PyPotential& p12,
               double t11, double t22, double t12) {
                // The defaults apply: no moment errors, and the whole matrix rather than one part.
                const exact::SymmetricMatrix A = s.matrix(p11, p22, p12, t11, t22, t12);
                const int N = s.model->N();
                const auto size = static_cast<std::size_t>(2 * N + 1);
                // The array counts from 0, the engine from -N. With N = 2 the array is 5 by 5, i =
                // 0 is p = -2 and i = 2 is p = 0. Each element is rounded to a double here;
                // matrix_str keeps all the digits.
                return float_matrix(size, size, [&A, N](std::size_t i, std::size_t j) {
                    return A.element(static_cast<int>(i) - N, static_cast<int>(j) - N).to_double();
                });
            },
            py::arg("pair11"), py::arg("pair22"), py::arg("pair12"), py::arg("T_star11"), py::arg("T_star22"),
            py::arg("T_star12"), "The matrix as a float64 array of shape (2N+1, 2N+1), row p+N, column q+N.")
        .def(
            "matrix_str",
            [](const PyEnergyNodeModel& s, const PyPotential& p11, const PyPotential& p22, const PyPotential& p12,
               double t11, double t22, double t12, const std::string& part) {
                // Converted before the matrix is computed, so that a name refused here costs no
                // work.
                const exact::MatrixPart which = matrix_part(part);
                // The nullptr fills the place of moment_errors, which comes before part in the
                // parameter list.
                const exact::SymmetricMatrix A = s.matrix(p11, p22, p12, t11, t22, t12, nullptr, which);
                const int N = s.model->N();
                py::list rows;
                // Both triangles are written out although the matrix is symmetric, so that callers
                // can index it like the float array: N = 1 gives three rows of three strings.
                for (int p = -N; p <= N; ++p) {
                    py::list row;
                    for (int q = -N; q <= N; ++q) row.append(A.element(p, q).to_string());
                    rows.append(row);
                }
                return rows;
            },
            py::arg("pair11"), py::arg("pair22"), py::arg("pair12"), py::arg("T_star11"), py::arg("T_star22"),
            py::arg("T_star12"), py::arg("part") = "whole",
            "The matrix of `matrix` as decimal strings with all the digits of the working precision; with part "
            "'unlike' only the brackets of the pair 12 (with their weight x1 x2 g12), with 'like' only those of "
            "the pairs 11 and 22 (with theirs): the matrix is their sum, and each forms only its pairs' moments.")
        .def(
            "series",
            [](const PyEnergyNodeModel& s, const PyPotential& p11, const PyPotential& p22, const PyPotential& p12,
               double t11, double t22, double t12, bool cross_section_errors) {
                // Filled by the matrix call only when cross_section_errors is set; otherwise the
                // zeros stay unused.
                std::array<double, 3> errors{};
                const exact::SymmetricMatrix A =
                    s.matrix(p11, p22, p12, t11, t22, t12, cross_section_errors ? &errors : nullptr);
                // A second stretch without the GIL, with its own control and account, since those
                // of the matrix call ended with it. A stays alive in this frame while it is
                // solved.
                const exact::SeriesAtPrecision r = without_gil([&] {
                    const exact::Control control = python_control();
                    // The factorisation is charged by its number of rows, 2N + 1, formed as a
                    // double: N = 80 gives 161.
                    const exact::MemoryAccount memory("EnergyNodeModel.series",
                                                      exact::factorisation_cost(2.0 * s.model->N() + 1,
                                                                                s.model->precision()).bytes);
                    exact::Work work(control);
                    work.watch(memory);
                    return s.model->solve_series(A, work);
                });
                // The GIL is held again from here, as the dict, its strings and its lists are
                // Python objects.
                py::dict out;
                out["precision"] = r.precision;
                out["delta0"] = r.delta0.to_string();
                out["d0"] = texts(r.series.d0);
                out["a0"] = texts(r.series.a0);
                out["tTa"] = texts(r.series.tTa);
                // The key is absent, not None, when the errors were not asked for. The entries
                // belong to the pairs 11, 22 and 12, in that order.
                if (cross_section_errors) out["moment_cross_section_errors"] = py::make_tuple(errors[0], errors[1], errors[2]);
                return out;
            },
            py::arg("pair11"), py::arg("pair22"), py::arg("pair12"), py::arg("T_star11"), py::arg("T_star22"),
            py::arg("T_star12"), py::arg("cross_section_errors") = false,
            "d0, a0, t^T a for every order 0..N (decimal strings, all digits) and delta0, from one "
            "factorisation; raises NotPositiveDefinite when a block is not. With "
            "cross_section_errors, also 'moment_cross_section_errors': moment_cross_section_error of the "
            "pairs 11, 22, 12 for l = 1, 2, N+1 at their T* (NaN without orbiting), from the moments' own "
            "rule and cross-sections.");
}
