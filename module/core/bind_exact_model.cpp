// ExactModel for Python: converts the arguments, turns a Python progress callable
// and Ctrl-C into the engine's callbacks, and the results into Python values.

#include "module/core/arrays.hpp"
#include "module/core/python_control.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rigid_sphere/exact_model.hpp"
#include "rigid_sphere/mixture_free_tables.hpp"

namespace {

using exact::ExactModel;

// The exact model together with the number of threads its computations use.
struct PyExactModel {
    // Sole owner of the engine's model, so the wrapper can be moved into Python's object but not
    // copied.
    std::unique_ptr<ExactModel> model;
    // Kept from the constructor because solve_series and working_series pass it to the controls
    // they make for their own runs.
    unsigned threads;
};

// Row p+N, column q+N: element (p, q).
py::array_t<double> matrix_as_floats(const ExactModel& m)
{
    // Every element is rounded to a double and copied into a new array, so the result does not
    // depend on the model's lifetime. With N = 1 the array is 3 by 3 and its middle row is p = 0.
    const int N = m.N();
    const auto size = static_cast<std::size_t>(2 * N + 1);
    return float_matrix(size, size, [&m, N](std::size_t i, std::size_t j) {
        return m.matrix().element(static_cast<int>(i) - N, static_cast<int>(j) - N).to_double();
    });
}

// With the GIL held throughout; at high precision the decimal strings take long,
// so Ctrl-C is checked after every element.
py::list matrix_as_text(const ExactModel& m, std::size_t digits)
{
    const int N = m.N();
    py::list rows;
    // Walks the signed orders directly, so rows and columns come out in the same layout as
    // matrix_as_floats gives.
    for (int p = -N; p <= N; ++p) {
        py::list row;
        for (int q = -N; q <= N; ++q) {
            // Throwing here abandons the partly filled lists, which release themselves as the
            // exception unwinds. The Python exception set by the signal handler is the one the
            // caller sees.
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            row.append(m.matrix().element(p, q).to_string(digits));
        }
        rows.append(row);
    }
    return rows;
}

// Through hexadecimal: Python limits the digits of a decimal conversion (4300 by
// default), not of a power-of-two base, and the sums far exceed it from N = 150 on.
py::int_ python_int(const mpz_class& z)
{
    // get_str(16) writes a leading minus sign where needed and no 0x prefix, which base 16
    // accepts: -255 travels as -ff. The temporary string lives until the call returns, which is
    // long enough because Python builds its own integer from it.
    PyObject* value = PyLong_FromString(z.get_str(16).c_str(), nullptr, 16);
    if (value == nullptr) throw py::error_already_set();
    // PyLong_FromString returns a new reference, so it is taken over as it is. Borrowing it would
    // add a second count and leak one integer per call.
    return py::reinterpret_steal<py::int_>(value);
}

// The sum in lowest terms (the engine keeps it over its common denominator).
mpq_class bracket_sum(const ExactModel& m, const std::string& kind, int p, int q)
{
    // Unlike the matrix elements, the sums are indexed by orders from 0 to N only. The range is
    // checked before the kind, so a call with both wrong reports the orders.
    if (p < 0 || q < 0 || p > m.N() || q > m.N()) {
        throw py::value_error("orders p, q must be between 0 and N = " + std::to_string(m.N()) + "; got " +
                              std::to_string(p) + ", " + std::to_string(q));
    }
    const exact::BracketSums& S = m.sums();
    // The names are compared exactly, case included, so 'sx' falls through to the error at the
    // end.
    if (kind == "Sx") return S.Sx(p, q).reduced();
    if (kind == "Ss") return S.Ss(p, q).reduced();
    // Both S_prime kinds use the same accessor and differ only in the view passed to it.
    if (kind == "S_prime") return S.S_prime(p, q, exact::View::plain).reduced();
    if (kind == "S_prime_exchanged") return S.S_prime(p, q, exact::View::exchanged).reduced();
    throw py::value_error("kind must be 'Sx', 'Ss', 'S_prime' or 'S_prime_exchanged'; got '" + kind + "'");
}

// One precision's solves as Python sees them: decimal strings with every digit.
struct SeriesTexts {
    // Stored as long rather than as MPFR's own type, like the precision arguments taken from
    // Python.
    long precision;
    std::string delta0;
    // Entry n of each vector belongs to order n, so the three have equal length, N + 1.
    std::vector<std::string> d0, a0, tTa;
};

// Returns C++ strings and touches no Python object, so it may run without the GIL, as it does
// within solve_series. The function of the same name in the energy-node bindings builds a Python
// list and may not.
std::vector<std::string> texts(const std::vector<exact::Real>& values)
{
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const auto& v : values) out.push_back(v.to_string());
    return out;
}

// The values follow the member order of SeriesTexts, so reordering the members there means
// changing this line too. The cast keeps the braces free of a narrowing conversion whatever
// integer type the precision has.
SeriesTexts add_series(const exact::SeriesAtPrecision& s)
{
    return {static_cast<long>(s.precision), s.delta0.to_string(), texts(s.series.d0), texts(s.series.a0),
            texts(s.series.tTa)};
}

// The working precision's solves kept as numbers: an order's decimal strings are made
// only when asked for (a single transport call reads one order of N + 1).
struct WorkingSeries {
    // Moved in from the solver and not changed afterwards; order reads from it on each call.
    exact::SeriesAtPrecision solved;
    // Converted once when the object is made, since a single delta0 serves all the orders.
    std::string delta0;

    // The length of d0 stands for all three series, which hold one entry per order. It is N + 1,
    // not N.
    std::size_t orders() const { return solved.series.d0.size(); }
    py::tuple order(int n) const
    {
        // With N = 3 there are 4 orders, so n = 3 passes and n = 4 is refused. Negative n is
        // refused too; it does not count from the end as a Python index would.
        if (n < 0 || static_cast<std::size_t>(n) >= orders())
            throw py::value_error("n must be between 0 and N = " + std::to_string(orders() - 1) + "; got " +
                                  std::to_string(n));
        const auto k = static_cast<std::size_t>(n);
        const exact::Series& s = solved.series;
        // The strings are made anew on each call and not kept, so a caller that needs an order
        // repeatedly should hold on to the tuple. It runs with the GIL held, because it builds a
        // Python tuple.
        return py::make_tuple(s.d0[k].to_string(), s.a0[k].to_string(), s.tTa[k].to_string());
    }
};

// The result of solve_series: the working precision's solves and the check's.
struct SolvedSeries {
    // Holds 0..N, so that a position in this list is also the position in every vector of working
    // and check.
    std::vector<int> orders;
    SeriesTexts working;
    SeriesTexts check;
};

}  // namespace

void bind_exact_model(py::module_& m)
{
    // The three result types are registered before ExactModel, whose methods return them, so that
    // the generated signatures show their Python names. None of them has a constructor for Python:
    // they come only from solve_series and working_series.
    py::class_<SeriesTexts>(m, "SeriesAtPrecision",
                            "The solves of every order n = 0..N at one precision, as decimal strings with\n"
                            "all their digits (T = 100 K and the double model's constants).")
        .def_readonly("precision", &SeriesTexts::precision, "The precision of the solves [bits].")
        .def_readonly("delta0", &SeriesTexts::delta0, "1.5 sqrt(kB T / m0) [m/s].")
        .def_readonly("d0", &SeriesTexts::d0, "d_0 of each order n (N+1 strings).")
        .def_readonly("a0", &SeriesTexts::a0, "a_0 of each order n (N+1 strings).")
        .def_readonly("tTa", &SeriesTexts::tTa, "t^T a of each order n (N+1 strings).")
        .def("__repr__", [](const SeriesTexts& s) {
            // The highest order is the length less one. The subtraction is unsigned and relies on
            // at least order 0 being present, which holds for any N >= 0.
            return "<SeriesAtPrecision: orders 0.." + std::to_string(s.d0.size() - 1) + " at " +
                   std::to_string(s.precision) + " bits>";
        });

    py::class_<SolvedSeries>(m, "SolvedSeries",
                             "What solve_series returns: the solves at the working precision (working) and\n"
                             "at the check precision (check), for the orders 0..N.")
        .def_readonly("orders", &SolvedSeries::orders, "The orders 0..N.")
        .def_readonly("working", &SolvedSeries::working, "The solves at the working precision.")
        .def_readonly("check", &SolvedSeries::check, "The solves at the check precision.")
        .def("__repr__", [](const SolvedSeries& s) {
            // Shows both precisions: a model at 256 bits solved with the default check reads 256
            // and 512.
            return "<SolvedSeries: orders 0.." + std::to_string(s.orders.size() - 1) + " at " +
                   std::to_string(s.working.precision) + " bits, checked at " +
                   std::to_string(s.check.precision) + ">";
        });

    py::class_<WorkingSeries>(m, "WorkingSeries",
                              "What working_series returns: the solves of every order n = 0..N at the working\n"
                              "precision, their decimal strings made on demand (T = 100 K and the double\n"
                              "model's constants).")
        .def_property_readonly(
            "precision", [](const WorkingSeries& s) { return static_cast<long>(s.solved.precision); },
            "The precision of the solves [bits].")
        .def_readonly("delta0", &WorkingSeries::delta0, "1.5 sqrt(kB T / m0) [m/s].")
        .def_property_readonly("N", [](const WorkingSeries& s) { return s.orders() - 1; }, "The highest order.")
        .def("order", &WorkingSeries::order, py::arg("n"),
             "(d0, a0, tTa) of order n (0 <= n <= N) as decimal strings with all their digits,\n"
             "the same strings as solve_series gives.")
        .def("__repr__", [](const WorkingSeries& s) {
            return "<WorkingSeries: orders 0.." + std::to_string(s.orders() - 1) + " at " +
                   std::to_string(s.solved.precision) + " bits>";
        });

    py::class_<PyExactModel>(m, "ExactModel",
                             "A binary hard-sphere mixture with the bracket sums of every order up to N as exact\n"
                             "rationals and the (2N+1)x(2N+1) expansion matrix at `precision` bits.\n\n"
                             "masses: 2 particle masses [kg]; sigma_matrix: 2x2 collision diameters [m]\n"
                             "([0][0], [1][1] the like pairs, [0][1] the unlike pair, [1][0] ignored);\n"
                             "mole_fractions: 2 numbers; N: the order (>= 0); precision: MPFR bits (>= 53);\n"
                             "threads: threads for the independent sums; progress: None or a callable\n"
                             "progress(done, total) called now and then. Ctrl-C raises KeyboardInterrupt\n"
                             "(within a fraction of a second). T = 100 K and the constants of the double model\n"
                             "fluxmere.cpp_Fluxmere.\n\n"
                             "Requests beyond reason are refused before any work with ValueError, stating the\n"
                             "estimate: more than one hour on one core, or more memory than 8 GiB (or 3/4 of the\n"
                             "machine's, if less). The estimates follow the measured growth: the sums' bits grow\n"
                             "by about bits((A-B)(A+B)) per order for m1 : m2 = A : B (110 for masses 5.5 and\n"
                             "10.1), their time like N^3.7 and their memory like N^3 (about 60 MB and 0.6 s at\n"
                             "N = 100, 460 MB and 8 s at N = 200); a matrix holds (2N+1)(N+1) numbers of\n"
                             "`precision` bits, and its factorisation takes (2N+1)^3/6 multiply-adds (N = 200\n"
                             "at 2**19 bits: over 15 GB and days). MemoryError when the memory is not there\n"
                             "(the interpreter stays usable).")
        .def(py::init([](const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
                         const std::vector<double>& mole_fractions, int N, long precision, int threads,
                         const py::object& progress) {
                 // The count is settled first, since both the control and the stored wrapper use
                 // the checked value and not the raw argument.
                 const unsigned n_threads = checked_threads(threads);
                 // Made before the GIL is released, because it is given the Python progress
                 // object. It stays in this frame, so it outlives the construction that refers to
                 // it.
                 const exact::Control control = python_control(progress, n_threads);
                 // The lists have already been converted to C++ vectors, so the construction needs
                 // no Python object and can leave other Python threads running.
                 auto model = without_gil([&] {
                     return std::make_unique<ExactModel>(masses, sigma_matrix, mole_fractions, N,
                                                         static_cast<mpfr_prec_t>(precision), control);
                 });
                 return PyExactModel{std::move(model), n_threads};
             }),
             py::arg("masses"), py::arg("sigma_matrix"), py::arg("mole_fractions"), py::arg("N"),
             py::arg("precision") = 256, py::arg("threads") = 1, py::arg("progress") = py::none())
        .def_static(
            "check_request",
            [](const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
               const std::vector<double>& mole_fractions, int N, long precision, long check_precision) {
                // Builds only the mixture and no model. A check_precision of 0 becomes twice the
                // working one, 512 for 256, which is the rule solve_series applies; the two must
                // stay in step for this answer to match.
                ExactModel::check_request(exact::mixture_from(masses, sigma_matrix, mole_fractions), N,
                                          static_cast<mpfr_prec_t>(precision),
                                          static_cast<mpfr_prec_t>(check_precision != 0 ? check_precision
                                                                                        : 2 * precision));
            },
            py::arg("masses"), py::arg("sigma_matrix"), py::arg("mole_fractions"), py::arg("N"),
            py::arg("precision") = 256, py::arg("check_precision") = 0,
            "Raises the ValueError that the constructor or solve_series would raise for a model of\n"
            "these arguments solved at `precision` and at check_precision bits (0: twice it), the\n"
            "estimate beyond the limits included, without doing any of the work; returns None.")
        .def_property_readonly("N", [](const PyExactModel& self) { return self.model->N(); }, "The order N.")
        .def_property_readonly("precision", [](const PyExactModel& self) { return self.model->precision(); },
                               "The working precision [bits].")
        .def_property_readonly("threads", [](const PyExactModel& self) { return self.threads; })
        .def("A_matrix", [](const PyExactModel& self) { return matrix_as_floats(*self.model); },
             "The matrix as a float64 array of shape (2N+1, 2N+1), row p+N, column q+N (the\n"
             "layout of fluxmere.cpp_Fluxmere.A_matrix).")
        .def("A_matrix_str",
             [](const PyExactModel& self, std::size_t digits) {
                 // The digits are checked against the working precision before any element is
                 // converted. The conversion then keeps the GIL, unlike the solves.
                 return matrix_as_text(*self.model, checked_digits(digits, self.model->precision()));
             },
             py::arg("digits") = 0,
             "The matrix as decimal strings ('d.ddde-NN') of `digits` significant digits\n"
             "(0: all that the working precision holds), same layout as A_matrix().")
        .def("delta_vector",
             [](const PyExactModel& self) {
                 // Starts as all zeros. Entry N is the place of p = 0 in the matrix layout, so
                 // with N = 2 it is the third of five entries.
                 std::vector<double> delta(static_cast<std::size_t>(2 * self.model->N() + 1), 0.0);
                 delta[static_cast<std::size_t>(self.model->N())] = self.model->prefactors().delta0.to_double();
                 // The array copies the numbers, so the local vector may go out of scope.
                 return float_vector(delta);
             },
             "The diffusion right-hand side, a float64 array of shape (2N+1,), only entry N non-zero:\n"
             "1.5 sqrt(kB T / m0) [m/s].")
        .def("bracket_sum",
             [](const PyExactModel& self, const std::string& kind, int p, int q) {
                 // Returned as two Python integers, so that nothing is rounded on the way. A
                 // caller can form a Fraction from them directly.
                 const mpq_class S = bracket_sum(*self.model, kind, p, q);
                 return py::make_tuple(python_int(S.get_num()), python_int(S.get_den()));
             },
             py::arg("kind"), py::arg("p"), py::arg("q"),
             "The exact rational bracket sum as (numerator, denominator), in lowest terms, for\n"
             "0 <= p, q <= N. kind: 'Sx' (sum of A W over F(p,q), the cross bracket H_ij),\n"
             "'Ss' (A_trippleprime W over E(p,q), H_simple), 'S_prime' (A_prime W, H_i with\n"
             "selector 12) or 'S_prime_exchanged' (the same with M1, M2 exchanged, selector 21).")
        .def("solve_series",
             [](const PyExactModel& self, long check_precision, const py::object& progress,
                const py::object& order) {
                 // Python holds the ExactModel object for the duration of the call, so this
                 // reference stays valid while the GIL is released.
                 const ExactModel& model = *self.model;
                 // Zero means twice the working precision. The value is fixed here, so the request
                 // check and the second solve use the same number.
                 const long check = check_precision != 0 ? check_precision : 2 * model.precision();
                 // Two controls are needed because each carries the stage name that the progress
                 // callable receives. Both are made while the GIL is held.
                 const exact::Control solve_control = python_control(progress, self.threads, "solve");
                 const exact::Control check_control = python_control(progress, self.threads, "check");
                 // Converted once up front, because every call of order receives the same text.
                 const std::string delta0 = model.prefactors().delta0.to_string();
                 // Stays empty when no order callable was given, and is passed to the solver in
                 // that state.
                 exact::OrderReady on_order;
                 if (!order.is_none()) {
                     // Capturing order and delta0 by reference is enough: both live in this call,
                     // and the solver that invokes the function finishes within it.
                     on_order = [&order, &delta0](int n, const exact::Real& d0, const exact::Real& a0,
                                                  const exact::Real& tTa) {
                         // The solver runs without the GIL, so it must be taken before the
                         // arguments are turned into Python objects. Declared first, it is
                         // released last, after those objects and the callable's return value are
                         // gone.
                         const py::gil_scoped_acquire gil;
                         order(n, delta0, d0.to_string(), a0.to_string(), tTa.to_string());
                     };
                 }
                 // Two statements, so that the working precision is solved (and reported,
                 // and blamed by NotPositiveDefinite) first and the check second.
                 SolvedSeries out;
                 // a check beyond the limits is refused before the working solve
                 ExactModel::check_request(model.mixture(), model.N(), model.precision(),
                                           static_cast<mpfr_prec_t>(check));
                 // Both solves and the conversion of their numbers to text run without the GIL, as
                 // the strings can take long at high precision. The results go into out by
                 // reference, and the returned 0 is not used.
                 without_gil([&] {
                     // The precision 0 selects the model's working precision. Only this solve gets
                     // on_order, so the callable is never called with numbers of the check.
                     out.working = add_series(model.solve_series(0, solve_control, on_order));
                     // If this solve throws, out is lost along with the working results in it,
                     // although order has already been called with them.
                     out.check = add_series(model.solve_series(static_cast<mpfr_prec_t>(check), check_control));
                     return 0;
                 });
                 // Done with the solves complete; N = 3 gives 0, 1, 2, 3.
                 for (int n = 0; n <= model.N(); ++n) out.orders.push_back(n);
                 return out;
             },
             py::arg("check_precision") = 0, py::arg("progress") = py::none(), py::arg("order") = py::none(),
             "Solves A_n d = delta and A_n a = t for every order n = 0..N from one Cholesky\n"
             "factorisation (basis 0, +1, -1, +2, -2, ...: every order is a leading block), at the\n"
             "working precision, then again at check_precision bits (0: twice the working one)\n"
             "from the same exact sums. t has t_{+1} = -(15/4) x1 sqrt(kB T/m1) and\n"
             "t_{-1} = -(15/4) x2 sqrt(kB T/m2). progress(stage, done, total) is called with\n"
             "stage 'solve' (working precision), then 'check'. order(n, delta0, d0, a0, tTa), when\n"
             "given, is called with the working precision's strings of each order n = 0..N as soon\n"
             "as the factorisation has reached it (before the check). Returns a SolvedSeries: orders\n"
             "[0..N], working and check (each a SeriesAtPrecision). Raises NotPositiveDefinite\n"
             "(an ArithmeticError) when a leading block is not, at the precision it names.")
        .def("working_series",
             [](const PyExactModel& self, const py::object& progress) {
                 // Shares the first half of solve_series: the same precision and the same stage
                 // name, but no second solve, no request check of its own and no order callable.
                 const ExactModel& model = *self.model;
                 const exact::Control control = python_control(progress, self.threads, "solve");
                 return without_gil([&] {
                     // The numbers are kept as they are and not turned into text here, which is
                     // what sets this apart from add_series.
                     exact::SeriesAtPrecision solved = model.solve_series(0, control);
                     // The text must be made before solved is moved from in the next line;
                     // afterwards its delta0 could no longer be relied on.
                     std::string delta0 = solved.delta0.to_string();
                     return WorkingSeries{std::move(solved), std::move(delta0)};
                 });
             },
             py::arg("progress") = py::none(),
             "The solves of solve_series at the working precision alone, without the check at a\n"
             "second precision (for a caller that certifies other numbers against these):\n"
             "a WorkingSeries. progress(stage, done, total) with stage 'solve'. Raises\n"
             "NotPositiveDefinite as solve_series does.");

    // The guard releases the GIL for the whole call, so another thread that needs it, such as one
    // reporting progress from a model under construction, can go on while this one clears or
    // waits.
    m.def("clear_table_cache", &exact::clear_mixture_free_tables, py::call_guard<py::gil_scoped_release>(),
          "Forgets the mixture-independent tables kept between models (for cold timings). Safe\n"
          "from any thread, also while a model is being built and from its progress callback.");
}
