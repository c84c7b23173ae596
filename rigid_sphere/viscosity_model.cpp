#include "rigid_sphere/viscosity_model.hpp"

#include <cmath>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

#include "model/constants.hpp"
#include "numeric/cholesky.hpp"
#include "numeric/ratio.hpp"
#include "rigid_sphere/sums_cost.hpp"
#include "runtime/request_bounds.hpp"

namespace viscosity {

namespace {

constexpr double T = 100.0;  // the model's temperature [K]

mpfr_prec_t checked_precision(mpfr_prec_t precision) { return exact::checked_precision(precision, 1 << 20); }

int checked_order(int N)
{
    if (N < 0 || N > ExactViscosityModel::max_order) {
        std::ostringstream s;
        s << "order N must be between 0 and " << ExactViscosityModel::max_order << "; got " << N;
        if (N > ExactViscosityModel::max_order) {
            s << std::fixed << std::setprecision(0) << " (it would take about "
              << ExactViscosityModel::estimated_seconds(N) << " s and " << ExactViscosityModel::estimated_bytes(N) / 1e6
              << " MB)";
        }
        throw std::invalid_argument(s.str());
    }
    return N;
}

std::string request_name(const char* what, int N, mpfr_prec_t precision)
{
    return std::string(what) + " with N = " + std::to_string(N) + " at " + std::to_string(precision) + " bits";
}

// The 2(N+1) x 2(N+1) matrix at `precision` bits (its sums grow about as the
// diffusion's), and its factorisation.
exact::Cost viscosity_matrix_cost(int N, const exact::MassFractions& mass, mpfr_prec_t precision)
{
    return exact::symmetric_matrix_cost(2.0 * N + 2, exact::bits_per_order(mass) * N + 64, precision);
}

exact::Cost viscosity_solve_cost(int N, mpfr_prec_t precision) { return exact::factorisation_cost(2.0 * N + 2, precision); }

// Refuses a construction beyond the limits, before any work (the sums, the matrix and
// one solve at the working precision, what a model is built for); else what it keeps.
exact::Cost refuse_construction(const exact::MassFractions& mass, int N, mpfr_prec_t precision)
{
    const exact::Cost sums{ExactViscosityModel::estimated_seconds(N), ExactViscosityModel::estimated_bytes(N)};
    const exact::Cost matrix = viscosity_matrix_cost(N, mass, precision), solve = viscosity_solve_cost(N, precision);
    exact::refuse_beyond_bounds(request_name("ExactViscosityModel", N, precision),
                                {sums.seconds + matrix.seconds + solve.seconds, sums.bytes + 2 * matrix.bytes});
    return {0, sums.bytes + matrix.bytes};
}

// Refuses a solve at `precision` of a model at `working` bits that keeps `resident`
// bytes; else the bytes the solve adds (the matrix at that precision and its factor).
double refuse_solve(const exact::MassFractions& mass, int N, mpfr_prec_t working, mpfr_prec_t precision,
                    double resident)
{
    const exact::Cost matrix = viscosity_matrix_cost(N, mass, precision), solve = viscosity_solve_cost(N, precision);
    const double added = (precision == working ? 1 : 2) * matrix.bytes;
    exact::refuse_beyond_bounds(request_name("ExactViscosityModel.solve_series", N, precision),
                                {(precision == working ? 0 : matrix.seconds) + solve.seconds, resident + added});
    return added;
}

// x * y * 8 * g, the weight of a bracket sum in an element
exact::Real weight(const exact::Real& x, const exact::Real& y, const exact::Real& g)
{
    exact::Real w(g.precision());
    mpfr_mul(w.get(), x.get(), y.get(), MPFR_RNDN);
    mpfr_mul(w.get(), w.get(), g.get(), MPFR_RNDN);
    mpfr_mul_2ui(w.get(), w.get(), 3, MPFR_RNDN);
    return w;
}

using Table = brackets::RigidSphereViscositySums::Table;

exact::Real rounded(const brackets::Fraction& x, mpfr_prec_t prec) { return exact::real_of(x.num, x.den, prec); }

}  // namespace

std::size_t matrix_work_units(int N) { return static_cast<std::size_t>(2 * N + 2); }

exact::SymmetricMatrix build_viscosity_matrix(const brackets::RigidSphereViscositySums& S,
                                              const exact::Prefactors& f, exact::Work& work)
{
    const int N = S.N();
    const mpfr_prec_t prec = f.g12.precision();
    const auto n = static_cast<std::size_t>(2 * N + 2);
    exact::SymmetricMatrix M(n, prec);
    const exact::Real x12 = weight(f.x1, f.x2, f.g12), x11 = weight(f.x1, f.x1, f.g1), x22 = weight(f.x2, f.x2, f.g2);
    const unsigned threads = mpfr_buildopt_tls_p() ? 0 : 1;  // MPFR caches must be thread-local
    work.for_each(
        n,
        [&](std::size_t i) {
            const int species_i = static_cast<int>(i % 2) + 1, p = static_cast<int>(i / 2);
            exact::Real a(prec), b(prec);
            for (std::size_t j = 0; j <= i; ++j) {
                const int species_j = static_cast<int>(j % 2) + 1, q = static_cast<int>(j / 2);
                exact::Real& element = M.at(i, j);
                if (species_i != species_j) {
                    // the species-1 order first
                    a = rounded(species_i == 1 ? S.unreduced(Table::cross, p, q) : S.unreduced(Table::cross, q, p),
                                prec);
                    mpfr_mul(element.get(), a.get(), x12.get(), MPFR_RNDN);
                    continue;
                }
                const bool first = species_i == 1;
                a = rounded(S.unreduced(first ? Table::self_plain : Table::self_exchanged, p, q), prec);
                mpfr_mul(a.get(), a.get(), x12.get(), MPFR_RNDN);
                b = rounded(S.unreduced(Table::simple, p, q), prec);
                mpfr_mul(b.get(), b.get(), (first ? x11 : x22).get(), MPFR_RNDN);
                mpfr_add(element.get(), a.get(), b.get(), MPFR_RNDN);
            }
        },
        threads);
    return M;
}

double ExactViscosityModel::estimated_seconds(int N)
{
    // measured on one core (the exact sums, machine at load 7): 5.9 s at N = 100, 33 s at
    // N = 150, about N^4.25
    return 5.9 * std::pow(static_cast<double>(N) / 100.0, 4.25);
}

double ExactViscosityModel::estimated_bytes(int N)
{
    // measured: 116 MB at N = 100, 310 MB at N = 140, about N^2.9
    return 1.16e8 * std::pow(static_cast<double>(N) / 100.0, 2.9);
}

void ExactViscosityModel::check_request(const exact::Mixture& mixture, int N, mpfr_prec_t precision,
                                        mpfr_prec_t check_precision)
{
    const mpfr_prec_t working = checked_precision(precision), check = checked_precision(check_precision);
    const exact::MassFractions mass(mixture.m1, mixture.m2);
    const exact::Cost kept = refuse_construction(mass, checked_order(N), working);
    refuse_solve(mass, N, working, check, kept.bytes);
}

std::size_t ExactViscosityModel::work_units(int N)
{
    return brackets::RigidSphereViscositySums::item_count(N) + matrix_work_units(N);
}

ExactViscosityModel::ExactViscosityModel(const std::vector<double>& masses,
                                         const std::vector<std::vector<double>>& sigma_matrix,
                                         const std::vector<double>& mole_fractions, int N, mpfr_prec_t precision,
                                         const exact::Control& control)
    : mixture_(exact::mixture_from(masses, sigma_matrix, mole_fractions)),
      precision_(checked_precision(precision)),
      N_(checked_order(N)),
      mass_(mixture_.m1, mixture_.m2),
      matrix_(0, precision_)
{
    // a species with no molecules has an empty row in the matrix
    if (!(mixture_.x1 > 0 && mixture_.x2 > 0)) {
        throw std::invalid_argument("mole_fractions must both be > 0 for the viscosity (a pure gas is two identical "
                                    "species); got " + std::to_string(mixture_.x1) + ", " + std::to_string(mixture_.x2));
    }
    const exact::MemoryAccount memory(request_name("ExactViscosityModel", N_, precision_).c_str(),
                                      refuse_construction(mass_, N_, precision_).bytes);
    exact::Work work(control, work_units(N_));
    work.watch(memory);
    // the rows of the exact sums spread over the threads, one unit of work each
    sums_ = std::make_shared<const brackets::RigidSphereViscositySums>(
        mass_.M1, mass_.M2, N_,
        [&work](std::size_t count, const std::function<void(std::size_t)>& body) { work.for_each(count, body); });
    const exact::Prefactors factors(mixture_, mass_, precision_);
    matrix_ = build_viscosity_matrix(*sums_, factors, work);
    work.finish();
}

EtaSeries eta_from_factor(const exact::SymmetricMatrix& L, const exact::Prefactors& factors, double T_eta,
                          exact::Work& work)
{
    const mpfr_prec_t prec = factors.x1.precision();
    // y = L^-1 r; r^T M_n^-1 r = |y|^2 over the first 2(n+1) entries
    const std::vector<exact::Real> y =
        exact::forward_solve(L, {{position(1, 0), &factors.x1}, {position(2, 0), &factors.x2}}, work);
    // eta(T) = (5 kB T / 2) r^T M(T)^-1 r with M(T) = M(100 K) sqrt(T / 100 K): (5 kB / 2) sqrt(100 K T) |y|^2
    exact::Real five_kT_2 = exact::real_of(mpq_class(T) * mpq_class(T_eta), prec);
    mpfr_sqrt(five_kT_2.get(), five_kT_2.get(), MPFR_RNDN);
    const exact::Real five_kB_2 = exact::real_of(mpq_class(constants::kB) * 5 / 2, prec);
    mpfr_mul(five_kT_2.get(), five_kT_2.get(), five_kB_2.get(), MPFR_RNDN);
    EtaSeries series{prec, T_eta, {}};
    exact::Real sum(prec);
    for (std::size_t i = 0; i < y.size(); ++i) {
        mpfr_fma(sum.get(), y[i].get(), y[i].get(), sum.get(), MPFR_RNDN);
        if (i % 2 == 0) continue;  // order n ends at position 2n + 1
        exact::Real eta(prec);
        mpfr_mul(eta.get(), sum.get(), five_kT_2.get(), MPFR_RNDN);
        series.eta.push_back(eta);
    }
    return series;
}

EtaSeries ExactViscosityModel::solve_series(mpfr_prec_t precision, const exact::Control& control,
                                            double T_eta) const
{
    if (!(std::isfinite(T_eta) && T_eta > 0)) {
        throw std::invalid_argument("T must be finite and > 0 [K]; got " + std::to_string(T_eta));
    }
    const mpfr_prec_t prec = precision == 0 ? precision_ : checked_precision(precision);
    const bool working = prec == precision_;
    const exact::Cost kept = {0, estimated_bytes(N_) + viscosity_matrix_cost(N_, mass_, precision_).bytes};
    const exact::MemoryAccount memory(request_name("ExactViscosityModel.solve_series", N_, prec).c_str(),
                                      refuse_solve(mass_, N_, precision_, prec, kept.bytes));
    const exact::Prefactors factors(mixture_, mass_, prec);
    exact::Work work(control, (working ? 0 : matrix_work_units(N_)) + exact::cholesky_work_units(N_) + 1);
    work.watch(memory);
    const exact::SymmetricMatrix L =
        exact::cholesky(working ? matrix_ : build_viscosity_matrix(*sums_, factors, work), work);
    EtaSeries series = eta_from_factor(L, factors, T_eta, work);
    work.finish();
    return series;
}

}  // namespace viscosity
