// Potentials for Python, in reduced units (r in sigma, U in eps), each with its
// cross-section cache; a user function is called with r in metres and returns U in
// joules, under the GIL for the call only.

#include "module/core/core.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/core/py_potential.hpp"
#include "module/core/python_control.hpp"
#include "potentials/cache.hpp"
#include "potentials/omega.hpp"
#include "potentials/panel_omega.hpp"

namespace {

using collision::CrossSectionCache;

// Seventeen significant digits identify a double exactly, so a user can call U again at the very
// distance an error names. std::to_string would print 3.5e-10 as 0.000000.
std::string metres(double r)
{
    std::ostringstream s;
    s.precision(17);
    s << r << " m";
    return s.str();
}

// U*(r*) = U(r* sigma)/eps from a Python callable of SI values.
std::function<double(double)> reduced_callable(py::object U, double sigma, double eps)
{
    // released under the GIL when the last copy goes, whichever thread that is on
    const std::shared_ptr<py::object> owner(new py::object(std::move(U)), [](py::object* o) {
        // Deleting the object drops a Python reference, which is only allowed under the GIL. The
        // last copy may go on a thread that has released it, so the deleter takes it itself.
        const py::gil_scoped_acquire gil;
        delete o;
    });
    // The lambda captures the shared_ptr, not the py::object, so copying the std::function without
    // the GIL changes an atomic C++ count and not a Python reference count.
    return [owner, sigma, eps](double r) {
        // The table side works in units of sigma: r = 1.5 with sigma = 3e-10 calls U at 4.5e-10 m.
        const double r_si = r * sigma;
        // Declared outside the block so that the checks below run on a plain double, after the GIL
        // has been given back.
        double value;
        {
            // The methods of Potential release the GIL around their work, so a call from there
            // must take it back. Taking it while already held, as when the potential is sampled at
            // construction, simply nests. The handlers stay inside this scope because matches and
            // repr touch Python objects.
            const py::gil_scoped_acquire gil;
            try {
                // Two different failures can come out of this line: error_already_set when U
                // itself raises, and cast_error when its result does not convert to a double.
                value = py::cast<double>((*owner)(r_si));
            } catch (py::error_already_set& e) {
                // Ctrl-C inside U (KeyboardInterrupt), sys.exit (SystemExit): not U's failure
                if (!e.matches(PyExc_Exception)) throw;
                // its repr, as the sampling at construction shows it (what() adds the traceback)
                throw CallableFailed("U raised at r = " + metres(r_si) + ": " + std::string(py::repr(e.value())));
            } catch (const py::cast_error&) {
                throw CallableFailed("U must return a real number; it did not at r = " + metres(r_si));
            }
        }
        // NaN must be caught first, since it compares unequal to -inf and is not infinite, and so
        // would pass both tests below.
        if (std::isnan(value)) throw CallableFailed("U returned NaN at r = " + metres(r_si));
        // +inf is a hard core; an attraction without bound (-inf, or beyond the double
        // range in units of eps) is no potential
        const double reduced = value / eps;
        // True for U = -inf and also for a finite attraction whose quotient overflows: U = -1e10 J
        // with eps = 1e-300 J gives -1e310, which becomes -inf. The message prints U itself, so
        // the two cases can be told apart.
        if (reduced == -std::numeric_limits<double>::infinity()) {
            std::ostringstream v;
            v.precision(17);
            v << value;
            throw CallableFailed("U returned " + v.str() + " J at r = " + metres(r_si) +
                                 ", an attraction without bound (U/eps = -inf); U must be finite, or +inf "
                                 "inside a hard core");
        }
        // a finite U that the reduction overflows means an energy scale far below the
        // potential's, which no table could follow
        if (std::isinf(reduced) && std::isfinite(value)) {
            // Only +inf is left here, and a finite U tells an overflow from a hard core: U = 1e10
            // J with eps = 1e-300 J is refused, while U = +inf passes.
            throw CallableFailed("U / eps overflows at r = " + metres(r_si) + " (U = " + std::to_string(value) +
                                 " J): eps must be an energy scale of U");
        }
        // What leaves here is either finite or the +inf of a hard core; callers meet no NaN and no
        // -inf.
        return reduced;
    };
}


// A null U stands for rigid spheres, as rigid_sphere passes it. Each call creates a new cache, so
// two potentials made from equal arguments do not share a table.
PyPotential make(std::shared_ptr<const collision::Potential> U)
{
    return {std::make_shared<CrossSectionCache>(std::move(U))};
}

// Takes a factory instead of a finished potential so that the constructor runs inside the try
// block. A std::invalid_argument it throws becomes a ValueError with the same text; other
// exceptions pass through unchanged.
template <typename F>
PyPotential constructed(F f)
{
    try {
        return make(f());
    } catch (const std::invalid_argument& e) {
        throw py::value_error(e.what());
    }
}

}  // namespace

// The computing methods share one path: check the arguments and raise ValueError, release the GIL,
// get a table from the cache that reaches the needed l, and return plain C++ numbers that pybind11
// converts once the GIL is held again. The factories below differ only in the potential they put
// behind that cache.
void bind_potentials(py::module_& m)
{
    py::class_<PyPotential>(m, "Potential",
                            "A pair potential in reduced units with its cross-section table (built on first use "
                            "and kept).")
        .def(
            "reduced_collision_integral",
            [](const PyPotential& p, int l, int s, double T_star) {
                if (l < 1 || l > 200) throw py::value_error("l must be between 1 and 200; got " + std::to_string(l));
                if (s < 1 || s > 170) throw py::value_error("s must be between 1 and 170; got " + std::to_string(s));
                // Written as !(T_star > 0) because a NaN fails every comparison: T_star <= 0 would
                // let it through.
                if (!(T_star > 0) || !std::isfinite(T_star)) {
                    throw py::value_error("T_star must be finite and positive; got " + std::to_string(T_star));
                }
                // Nothing in this block may touch a Python object. A user function reached while
                // the table is built takes the GIL back for itself.
                return without_gil([&] {
                    // At least l = 2 is asked for, so calls with l = 1 and l = 2 make the same
                    // request of the cache.
                    const auto table = p.cache->get(std::max(l, 2), python_control());
                    const auto o = collision::reduced_collision_integral(*table, l, s, T_star);
                    return std::make_pair(o.value, o.relative_error);
                });
            },
            py::arg("l"), py::arg("s"), py::arg("T_star"),
            "(Omega^(l,s)*(T*), estimated relative error); 1 for rigid spheres.")
        .def(
            "panel_collision_integral",
            [](const PyPotential& p, int l, int s, double T_star, int panels_per_decade) {
                if (l < 1 || l > 200) throw py::value_error("l must be between 1 and 200; got " + std::to_string(l));
                if (s < 1 || s > 3) throw py::value_error("s must be between 1 and 3; got " + std::to_string(s));
                if (!(T_star > 0) || !std::isfinite(T_star)) {
                    throw py::value_error("T_star must be finite and positive; got " + std::to_string(T_star));
                }
                // The error estimate compares with half the panels; 2 is the smallest count whose
                // half is still a whole panel.
                if (panels_per_decade < 2 || panels_per_decade > 1000) {
                    throw py::value_error("panels_per_decade must be between 2 and 1000; got " +
                                          std::to_string(panels_per_decade));
                }
                return without_gil([&] {
                    const auto table = p.cache->get(std::max(l, 2), python_control());
                    const auto o = collision::panel_collision_integral(*table, l, s, T_star, panels_per_decade);
                    return std::make_pair(o.value, o.relative_error);
                });
            },
            py::arg("l"), py::arg("s"), py::arg("T_star"), py::arg("panels_per_decade"),
            "(Omega^(l,s)*(T*) by Gauss-Legendre panels geometric in E/kT, its relative change from half the "
            "panels); a rule independent of the energy nodes, s <= 3.")
        .def(
            "largest_relative_error",
            [](const PyPotential& p, const std::vector<int>& ls, const std::vector<double>& gs) {
                // Both lists are checked in full before any table is requested, so a bad last
                // entry does not cost a build.
                for (const int l : ls) {
                    if (l < 1 || l > 200) throw py::value_error("ls: every l must be between 1 and 200; got " + std::to_string(l));
                }
                for (const double g : gs) {
                    if (!(g > 0) || !std::isfinite(g)) throw py::value_error("gs: every g must be finite and positive");
                }
                // Same floor of 2 as in the other methods. ls = {1, 5, 3} requests a table up to
                // 5; an empty ls still requests one up to 2, and the result is then 0.
                int l_max = 2;
                for (const int l : ls) l_max = std::max(l_max, l);
                return without_gil([&] {
                    const auto table = p.cache->get(l_max, python_control());
                    double worst = 0;
                    for (const int l : ls) {
                        for (const double g : gs) {
                            // Q = 0 with a non-zero error gives inf, and 0/0 gives NaN. The NaN
                            // needs its own test because std::max(worst, NaN) returns worst and
                            // would hide it. Once worst is inf, no later entry lowers it.
                            const double r = std::fabs(table->Q_error(l, g) / table->Q(l, g));
                            // a NaN estimate vouches for nothing
                            worst = std::isnan(r) ? std::numeric_limits<double>::infinity() : std::max(worst, r);
                        }
                    }
                    return worst;
                });
            },
            py::arg("ls"), py::arg("gs"),
            "max |Q_error / Q| of Q^(l)*(g) over every l of ls and g of gs (0 for none; inf if one is NaN).")
        .def(
            "cross_section",
            [](const PyPotential& p, int l, double g) {
                if (l < 1 || l > 200) throw py::value_error("l must be between 1 and 200; got " + std::to_string(l));
                if (!(g > 0) || !std::isfinite(g)) throw py::value_error("g must be finite and positive");
                return without_gil([&] {
                    const auto table = p.cache->get(std::max(l, 2), python_control());
                    return std::make_pair(table->Q(l, g), table->Q_error(l, g));
                });
            },
            py::arg("l"), py::arg("g"), "(Q^(l)*(g), its estimated absolute error); g^2 = E/eps.")
        .def(
            "prepare",
            [](const PyPotential& p, int l_max) {
                if (l_max < 1 || l_max > 202) throw py::value_error("l_max must be between 1 and 202");
                // Called for its effect on the cache; the returned bool is dropped.
                without_gil([&] { return p.cache->get(l_max, python_control()) != nullptr; });
            },
            py::arg("l_max"), "Builds (or keeps) the cross-section table for l = 1..l_max.")
        .def_property_readonly(
            "table_l_max",
            [](const PyPotential& p) {
                // Looks at the kept table without requesting one, so reading the property starts
                // no build.
                const auto t = p.cache->kept();
                return t ? t->l_max() : 0;
            },
            "l_max of the kept table (0: none yet).");

    m.def("rigid_sphere", [] { return make(nullptr); }, "Rigid spheres of diameter 1.");
    // The range of n is not tested here: a std::invalid_argument from the InversePower constructor
    // reaches Python as ValueError through constructed.
    m.def(
        "inverse_power", [](double n) { return constructed([n] { return std::make_shared<collision::InversePower>(n); }); },
        py::arg("n"), "U = r^-n, n > 2.");
    // The second exponent is called mm because m is already the module in this function; Python
    // still sees it as m.
    m.def(
        "mie", [](double n, double mm) { return constructed([n, mm] { return std::make_shared<collision::Mie>(n, mm); }); },
        py::arg("n"), py::arg("m"), "Mie n-m with depth 1 and zero at r = 1 (12-6: Lennard-Jones).");
    m.def(
        "tabulated",
        [](std::vector<double> r, std::vector<double> U) {
            // The vectors are this call's own copies of the Python data, so they can be moved on.
            // Capturing by reference is enough because constructed runs the lambda before it
            // returns.
            return constructed([&] { return std::make_shared<collision::Tabulated>(std::move(r), std::move(U)); });
        },
        py::arg("r"), py::arg("U"), "A table in reduced units.");
    m.def(
        "custom",
        [](py::object U, double sigma, double eps, double rounding) {
            // the scales reduce every r and U: a length and an energy, positive, and eps a
            // normal number (U / eps of a subnormal eps overflows for any real U)
            if (!(sigma > 0) || !std::isfinite(sigma)) {
                throw py::value_error("sigma must be a finite length > 0 [m]; got " + metres(sigma));
            }
            // min() is the smallest normal double, about 2.2e-308. The negated comparison also
            // refuses NaN, and isfinite refuses +inf.
            if (!(eps >= std::numeric_limits<double>::min()) || !std::isfinite(eps)) {
                // A stream is used because std::to_string would show such tiny energies as
                // 0.000000.
                std::ostringstream text;
                text.precision(17);
                text << "eps must be a finite energy >= " << std::numeric_limits<double>::min() << " J; got " << eps;
                throw py::value_error(text.str());
            }
            // Tested before anything is built, so an argument that cannot be called is reported as
            // such and not as a failed evaluation of U.
            if (!PyCallable_Check(U.ptr())) throw py::value_error("U must be a callable U(r) [J] of r [m]");
            return constructed([&] {
                return std::make_shared<collision::Callable>(reduced_callable(std::move(U), sigma, eps), rounding);
            });
        },
        py::arg("U"), py::arg("sigma"), py::arg("eps"), py::arg("rounding") = collision::Callable::double_rounding,
        "A callable U(r) [J] of r [m], reduced by sigma [m] and eps [J]; rounding: the relative rounding of its "
        "values (2^-53 for doubles, 2^-24 for float32).");
}
