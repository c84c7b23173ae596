// ExactViscosityModel for Python: converts the arguments, the progress callable and
// Ctrl-C into the engine's callbacks, and the results into Python values.

#include "module/core/arrays.hpp"
#include "module/core/python_control.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brackets/bracket_coefficients.hpp"
#include "rigid_sphere/mass_fractions.hpp"
#include "rigid_sphere/mixture.hpp"
#include "rigid_sphere/viscosity_model.hpp"

namespace {

using viscosity::ExactViscosityModel;

// What Python holds as ExactViscosityModel. The unique_ptr makes it movable but not copyable, so
// there is one owner of the computed sums and matrix.
struct PyViscosityModel {
    std::unique_ptr<ExactViscosityModel> model;
    // Kept from construction because eta_series builds new controls later and takes no thread
    // count of its own.
    unsigned threads;
};

// Each entry is rounded to a double, so digits beyond 53 bits are lost here; matrix_as_text is the
// way to keep them.
py::array_t<double> matrix_as_floats(const ExactViscosityModel& m)
{
    const exact::SymmetricMatrix& M = m.matrix();
    return float_matrix(M.size(), M.size(), [&M](std::size_t i, std::size_t j) { return M.at(i, j).to_double(); });
}

// Goes through strings because a Python float could not carry the precision. digits must already
// have passed checked_digits, as matrix_str does; this function does not check it.
py::list matrix_as_text(const ExactViscosityModel& m, std::size_t digits)
{
    const exact::SymmetricMatrix& M = m.matrix();
    py::list rows;
    for (std::size_t i = 0; i < M.size(); ++i) {
        py::list row;
        for (std::size_t j = 0; j < M.size(); ++j) row.append(M.at(i, j).to_string(digits));
        rows.append(row);
    }
    return rows;
}

// Picks one of the four families of exact sums by name and returns the rational by value, so the
// caller holds its own copy. The orders are checked before the kind, so a call wrong in both
// reports the orders.
mpq_class bracket_sum(const ExactViscosityModel& m, const std::string& kind, int p, int q)
{
    // The sums exist for orders 0 to N of this model. With N = 10, p = 10 is accepted and p = 11
    // is refused before any lookup.
    if (p < 0 || q < 0 || p > m.N() || q > m.N()) {
        throw py::value_error("orders p, q must be between 0 and N = " + std::to_string(m.N()) + "; got " +
                              std::to_string(p) + ", " + std::to_string(q));
    }
    const brackets::RigidSphereViscositySums& S = m.sums();
    if (kind == "self") return S.self_plain(p, q);
    if (kind == "self_exchanged") return S.self_exchanged(p, q);
    if (kind == "cross") return S.cross(p, q);
    if (kind == "simple") return S.simple(p, q);
    throw py::value_error("kind must be 'self', 'self_exchanged', 'cross' or 'simple'; got '" + kind + "'");
}

// A GMP integer can be wider than any C++ integer type, so it travels as decimal text that
// Python's int parses.
py::int_ python_int(const mpz_class& z) { return py::int_(py::str(z.get_str())); }

// One precision's eta series as Python sees it: decimal strings with every digit.
struct EtaTexts {
    long precision;
    // The index is the order: eta[n] belongs to order n.
    std::vector<std::string> eta;
};

// Produces plain C++ strings and no Python objects, which is what lets eta_series call it while
// the GIL is released.
EtaTexts texts(const viscosity::EtaSeries& s)
{
    EtaTexts out{static_cast<long>(s.precision), {}};
    out.eta.reserve(s.eta.size());
    for (const auto& v : s.eta) out.eta.push_back(v.to_string());
    return out;
}

// What eta_series returns: the working precision's series and the check's.
struct EtaSolvedSeries {
    // Runs parallel to the strings: orders[i] is the order of both working.eta[i] and
    // check.eta[i].
    std::vector<int> orders;
    double T;
    EtaTexts working;
    EtaTexts check;
};

// The general method's coefficients kappa(l, r) of one bracket, as {(l, r): (num, den)}.
py::dict collision_coefficients(const std::string& kind, int rank, int p, int q, const std::vector<double>& masses)
{
    // Every unknown kind has to be refused here, because the call below treats anything that is
    // not "self" as cross.
    if (kind != "self" && kind != "cross") throw py::value_error("kind must be 'self' or 'cross'; got '" + kind + "'");
    if (rank != 1 && rank != 2) throw py::value_error("rank must be 1 or 2; got " + std::to_string(rank));
    // the expansion grows as (p+q)^6: p + q = 16 takes about a second
    if (p < 0 || q < 0 || p + q > 16) {
        // The limit is on the sum and not on each order: p = 16 with q = 0 is accepted, p = 9 with
        // q = 8 is not.
        throw py::value_error("orders p, q must be >= 0 with p + q <= 16; got " + std::to_string(p) + ", " +
                              std::to_string(q));
    }
    // Must come before the next statement, which reads masses[0] and masses[1] without a bounds
    // check.
    if (masses.size() != 2) {
        throw py::value_error("masses needs 2 entries, one per species; got " + std::to_string(masses.size()));
    }
    const exact::MassFractions mass(masses[0], masses[1]);
    // kappa is a C++ result, so the expansion can run without the GIL; the dict is filled only
    // after it is held again.
    const auto kappa = without_gil([&] {
        return brackets::bracket_coefficients(kind == "self" ? brackets::Bracket::self : brackets::Bracket::cross,
                                              rank, p, q, mass.M1, mass.M2);
    });
    py::dict out;
    // l starts at 1 and r at 0, both up to the limits the result reports.
    for (int l = 1; l <= kappa.l_max(); ++l) {
        for (int r = 0; r <= kappa.r_max(); ++r) {
            const mpq_class c = kappa.at(l, r);
            // Zero coefficients are left out, so a caller must read a missing (l, r) as 0. A
            // coefficient 3/4 at l = 2, r = 3 appears as {(2, 3): (3, 4)}.
            if (c != 0) out[py::make_tuple(l, r)] = py::make_tuple(python_int(c.get_num()), python_int(c.get_den()));
        }
    }
    return out;
}

}  // namespace

// The two result classes are registered before the model, so that the signature pybind11 writes
// for eta_series can show the Python class name. Neither has a constructor bound; Python gets them
// only as results.
void bind_viscosity(py::module_& m)
{
    py::class_<EtaTexts>(m, "EtaAtPrecision",
                         "The viscosity of every order n = 0..N at one precision, as decimal strings with all\n"
                         "their digits.")
        .def_readonly("precision", &EtaTexts::precision, "The precision of the solves [bits].")
        .def_readonly("eta", &EtaTexts::eta, "eta of each order n [Pa s] (N+1 strings).")
        .def("__repr__", [](const EtaTexts& s) {
            // There is one string per order from 0, so the highest order is the count less one: 6
            // strings print as orders 0..5.
            return "<EtaAtPrecision: orders 0.." + std::to_string(s.eta.size() - 1) + " at " +
                   std::to_string(s.precision) + " bits>";
        });
    py::class_<EtaSolvedSeries>(m, "EtaSolvedSeries",
                                "What eta_series returns: the viscosity at the working precision (working) and at\n"
                                "the check precision (check), for the orders 0..N at temperature T [K].")
        .def_readonly("orders", &EtaSolvedSeries::orders, "The orders 0..N.")
        .def_readonly("T", &EtaSolvedSeries::T, "The temperature [K].")
        .def_readonly("working", &EtaSolvedSeries::working, "eta at the working precision.")
        .def_readonly("check", &EtaSolvedSeries::check, "eta at the check precision.")
        .def("__repr__", [](const EtaSolvedSeries& s) {
            // Names both precisions so that a printed result shows what it was checked against. T
            // goes through std::to_string and has six decimals, as in 100.000000 K.
            return "<EtaSolvedSeries: orders 0.." + std::to_string(s.orders.size() - 1) + " at T = " +
                   std::to_string(s.T) + " K, " + std::to_string(s.working.precision) + " bits, checked at " +
                   std::to_string(s.check.precision) + ">";
        });

    m.def("bracket_coefficients", &collision_coefficients, py::arg("kind"), py::arg("rank"), py::arg("p"),
          py::arg("q"), py::arg("masses"),
          "The exact coefficients kappa(l, r) of a bracket of Sonine test functions, for any\n"
          "potential: bracket = 8 sum_{l,r} kappa(l, r) Omega^(l)(r) with the unlike-pair collision\n"
          "integrals. rank 1: S_{3/2}^(p)(C^2) C (diffusion, conduction), rank 2: S_{5/2}^(p)(C^2) C°C\n"
          "(viscosity); kind 'self': both functions of species 1, 'cross': order p of species 1 and\n"
          "order q of species 2, returned times (M1 M2)^(rank/2). masses: 2 particle masses (their\n"
          "ratio is used, exactly). Returns {(l, r): (numerator, denominator)} of the non-zero\n"
          "coefficients; p + q <= 16.");

    py::class_<PyViscosityModel>(
        m, "ExactViscosityModel",
        "The shear viscosity of a binary rigid-sphere mixture: the viscosity bracket sums of every\n"
        "order up to N as exact rationals and the 2(N+1)x2(N+1) matrix at `precision` bits.\n\n"
        "masses: 2 particle masses [kg]; sigma_matrix: 2x2 collision diameters [m] ([0][0], [1][1]\n"
        "the like pairs, [0][1] the unlike pair, [1][0] ignored); mole_fractions: 2 numbers > 0;\n"
        "N: the order (0..150); precision: MPFR bits (>= 53); threads: threads for the rows of the\n"
        "exact sums and of the matrix (the results do not depend on them);\n"
        "progress: None or a callable progress(done, total) called now and then. Ctrl-C raises\n"
        "KeyboardInterrupt. The matrix is at T = 100 K with the constants of fluxmere.cpp_Fluxmere.\n\n"
        "Requests whose sums, matrix and one solve are estimated beyond an hour on one core or the\n"
        "memory limit are refused before any work with ValueError, as for ExactModel (check_request\n"
        "gives that refusal alone); MemoryError when the memory is not there.")
        .def(py::init([](const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
                         const std::vector<double>& mole_fractions, int N, long precision, int threads,
                         const py::object& progress) {
                 // The count is checked while it is still a signed int; converted unchecked, -1
                 // would become a huge unsigned number. The checked value serves both the control
                 // and the stored model.
                 const unsigned n_threads = checked_threads(threads);
                 // Built while the GIL is held, because it is made from the Python object
                 // progress. The engine then uses it from inside the GIL-free block.
                 const exact::Control control = python_control(progress, n_threads);
                 // The constructor does the long exact work, so it runs without the GIL and other
                 // Python threads can go on. If it throws, no Python object is created.
                 auto model = without_gil([&] {
                     return std::make_unique<ExactViscosityModel>(masses, sigma_matrix, mole_fractions, N,
                                                                  static_cast<mpfr_prec_t>(precision), control);
                 });
                 // The model has to be moved in, since a unique_ptr cannot be copied.
                 return PyViscosityModel{std::move(model), n_threads};
             }),
             py::arg("masses"), py::arg("sigma_matrix"), py::arg("mole_fractions"), py::arg("N"),
             py::arg("precision") = 256, py::arg("threads") = 1, py::arg("progress") = py::none())
        .def_static(
            "check_request",
            [](const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
               const std::vector<double>& mole_fractions, int N, long precision, long check_precision) {
                // Static, so a request can be tested without paying for a model. A check_precision
                // of 0 becomes twice the precision, the same rule as in eta_series: 256 gives 512.
                // The two must stay in step, or this would answer for a different request than the
                // one eta_series makes.
                ExactViscosityModel::check_request(exact::mixture_from(masses, sigma_matrix, mole_fractions), N,
                                                   static_cast<mpfr_prec_t>(precision),
                                                   static_cast<mpfr_prec_t>(check_precision != 0 ? check_precision
                                                                                                 : 2 * precision));
            },
            py::arg("masses"), py::arg("sigma_matrix"), py::arg("mole_fractions"), py::arg("N"),
            py::arg("precision") = 256, py::arg("check_precision") = 0,
            "Raises the ValueError that the constructor or eta_series would raise for a model of\n"
            "these arguments solved at `precision` and at check_precision bits (0: twice it), the\n"
            "estimate beyond the limits included, without doing any of the work; returns None.")
        .def_property_readonly("N", [](const PyViscosityModel& self) { return self.model->N(); }, "The order N.")
        .def_property_readonly("precision", [](const PyViscosityModel& self) { return self.model->precision(); },
                               "The working precision [bits].")
        .def_property_readonly("threads", [](const PyViscosityModel& self) { return self.threads; })
        .def("matrix", [](const PyViscosityModel& self) { return matrix_as_floats(*self.model); },
             "The matrix at 100 K as a float64 array of shape (2N+2, 2N+2) [m^3/s], in the order\n"
             "(species 1, p=0), (species 2, p=0), (species 1, p=1), (species 2, p=1), ...")
        .def("matrix_str",
             [](const PyViscosityModel& self, std::size_t digits) {
                 // The digits are checked against the model's own precision before any entry is
                 // converted. A negative number does not get this far: pybind11 cannot convert it
                 // to size_t and raises TypeError.
                 return matrix_as_text(*self.model, checked_digits(digits, self.model->precision()));
             },
             py::arg("digits") = 0, "The matrix as decimal strings of `digits` significant digits (0: all).")
        .def("bracket_sum",
             [](const PyViscosityModel& self, const std::string& kind, int p, int q) {
                 // S is kept as a named value because its numerator and denominator are read
                 // separately below; a sum of 3/4 comes back as (3, 4).
                 const mpq_class S = bracket_sum(*self.model, kind, p, q);
                 return py::make_tuple(python_int(S.get_num()), python_int(S.get_den()));
             },
             py::arg("kind"), py::arg("p"), py::arg("q"),
             "The exact rigid-sphere sum sum_{l,r} kappa(l,r) W(l,r) of a viscosity bracket (the\n"
             "bracket is 8 g S with the pair factor g) as (numerator, denominator) in lowest terms,\n"
             "0 <= p, q <= N. kind: 'self' (species 1 through the unlike pair), 'self_exchanged'\n"
             "(species 2), 'cross' (order p of species 1, q of species 2) or 'simple' (a simple gas).")
        .def("eta_series",
             [](const PyViscosityModel& self, double T, long check_precision, const py::object& progress) {
                 const ExactViscosityModel& model = *self.model;
                 // 0 means twice the working precision, so a model at 256 bits is checked at 512.
                 const long check = check_precision != 0 ? check_precision : 2 * model.precision();
                 // Two controls over the same callable, differing in the stage name that progress
                 // receives first. Both are made here, before the GIL is released, and use the
                 // thread count stored with the model.
                 const exact::Control solve_control = python_control(progress, self.threads, "solve");
                 const exact::Control check_control = python_control(progress, self.threads, "check");
                 // the working precision first (reported and blamed first), then the check
                 EtaSolvedSeries out;
                 out.T = T;
                 // a check beyond the limits is refused before the working solve
                 ExactViscosityModel::check_request(model.mixture(), model.N(), model.precision(),
                                                    static_cast<mpfr_prec_t>(check));
                 // The solves run one after the other and fill out by reference. If the first
                 // throws, the second does not start, so an error met at the working precision is
                 // the one reported.
                 without_gil([&] {
                     // The precision 0 selects the model's working precision. The result is turned
                     // into text at once, so only strings outlive the solve.
                     out.working = texts(model.solve_series(0, solve_control, T));
                     // Same temperature as the first solve, so the two series differ by precision
                     // alone and can be compared order by order.
                     out.check = texts(model.solve_series(static_cast<mpfr_prec_t>(check), check_control, T));
                     // The value is not used; the results are already in out.
                     return 0;
                 });
                 // N = 3 gives 0, 1, 2, 3: N + 1 entries, one for each eta string.
                 for (int n = 0; n <= model.N(); ++n) out.orders.push_back(n);
                 return out;
             },
             py::arg("T") = 100.0, py::arg("check_precision") = 0, py::arg("progress") = py::none(),
             "The shear viscosity eta [Pa s] of every order n = 0..N at temperature T [K] (rigid\n"
             "spheres: eta grows as sqrt(T) and does not depend on the pressure), from one Cholesky\n"
             "factorisation, at the working precision, then again at check_precision bits (0: twice\n"
             "the working one). progress(stage, done, total) is called with stage 'solve', then\n"
             "'check'. Returns an EtaSolvedSeries: orders [0..N], T, working and check (each an\n"
             "EtaAtPrecision: precision, eta as N+1 decimal strings). Raises NotPositiveDefinite\n"
"(an ArithmeticError) when a leading block is not.");
}
