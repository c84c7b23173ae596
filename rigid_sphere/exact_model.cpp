/*
 * Estimates a request's time and memory, refuses it if too large, and only then computes the exact
 * sums, the matrix and the solves. Construction goes through a Request, which checks the inputs
 * and opens the memory and work accounts before the members are filled. The sums do not depend on
 * the precision, so matrix_at and solve_series reuse them with fresh prefactors and accounts of
 * their own.
 */
#include "rigid_sphere/exact_model.hpp"

#include "rigid_sphere/sums_cost.hpp"

#include <string>
#include <utility>

namespace exact {

namespace {

constexpr long long most_bits = 1 << 20;

// The exact:: qualifier is needed: unqualified, the name would find this one-argument function,
// which hides the two-argument one.
mpfr_prec_t checked_precision(mpfr_prec_t precision) { return exact::checked_precision(precision, most_bits); }

// A bound for the sizes' arithmetic only: the cost estimates refuse far lower orders.
int checked_order(int N)
{
    if (N < 0 || N > 100000) {
        throw std::invalid_argument("order N must be between 0 and 100000; got " + std::to_string(N));
    }
    return N;
}

std::string request_name(const char* what, int N, mpfr_prec_t precision)
{
    return std::string(what) + " with N = " + std::to_string(N) + " at " + std::to_string(precision) + " bits";
}

// Refuses a construction beyond the limits, before any work; else what it keeps.
// A model is built to be solved: one solve at the working precision (a second matrix
// for the factor, the factorisation) counts too, so that a model that could never be
// solved is refused at once rather than after its matrix.
Cost refuse_construction(const MassFractions& mass, int N, mpfr_prec_t precision)
{
    const Cost sums = sums_cost(N, mass), matrix = matrix_cost(N, mass, precision), solve = solve_cost(N, precision);
    // The two matrices are the kept one and the solve's factor. With sums of 1 GiB and a matrix of
    // 3 GiB, 7 GiB are tested here but 4 GiB returned, since the factor is not part of the model.
    refuse_beyond_bounds(request_name("ExactModel", N, precision),
                         {sums.seconds + matrix.seconds + solve.seconds, sums.bytes + 2 * matrix.bytes});
    return {0, sums.bytes + matrix.bytes};
}

MemoryAccount admitted(const Mixture& mixture, int N, mpfr_prec_t precision)
{
    // The refusal comes before the account is opened, so an oversized request is reported as such.
    // N and precision must already be checked.
    const Cost kept = refuse_construction(MassFractions(mixture.m1, mixture.m2), N, precision);
    return MemoryAccount(request_name("ExactModel", N, precision).c_str(), kept.bytes);
}

// Refuses a solve at `precision` of a model of order N at `working` bits that holds
// `resident` bytes; else the bytes the solve adds (the factor: the matrix at that
// precision, built or copied, factorised in place).
double refuse_solve(const MassFractions& mass, int N, mpfr_prec_t working, mpfr_prec_t precision, double resident)
{
    const Cost matrix = matrix_cost(N, mass, precision), solve = solve_cost(N, precision);
    // At the working precision the matrix is copied, so its build time drops out, but the copy's
    // bytes still count.
    refuse_beyond_bounds(request_name("solve_series", N, precision),
                         {(precision == working ? 0 : matrix.seconds) + solve.seconds, resident + matrix.bytes});
    return matrix.bytes;
}

}  // namespace

void ExactModel::check_request(const Mixture& mixture, int N, mpfr_prec_t precision, mpfr_prec_t check_precision)
{
    const mpfr_prec_t working = checked_precision(precision), check = checked_precision(check_precision);
    const MassFractions mass(mixture.m1, mixture.m2);
    const Cost kept = refuse_construction(mass, checked_order(N), working);
    refuse_solve(mass, N, working, check, kept.bytes);
}

// Must add up the same stages that the private constructor passes its Work to; the solve is in the
// cost estimate but not in this count.
std::size_t ExactModel::work_units(int N) { return BracketSums::work_units(N) + matrix_work_units(N); }

struct ExactModel::Request {
    Request(const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
            const std::vector<double>& mole_fractions, int order, mpfr_prec_t bits, const Control& control)
        : mixture(mixture_from(masses, sigma_matrix, mole_fractions)),
          N(checked_order(order)),
          precision(checked_precision(bits)),
          memory(admitted(mixture, N, precision)),
          work(control, work_units(N))
    {
        work.watch(memory);
    }

    // Members are initialised in this declared order: memory reads the three above it, and work
    // comes last so that it is destroyed before the account it watches.
    const Mixture mixture;
    const int N;
    const mpfr_prec_t precision;
    const MemoryAccount memory;
    Work work;
};

ExactModel::ExactModel(const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
                       const std::vector<double>& mole_fractions, int N, mpfr_prec_t precision,
                       const Control& control)
    : ExactModel(Request(masses, sigma_matrix, mole_fractions, N, precision, control))
{
}

// Each step reads members set before it: the sums need mixture_ and N_, the factors the sums' mass
// fractions, the matrix both. The order of the fields in the class decides this, so it must not
// change.
ExactModel::ExactModel(Request&& request)
    : mixture_(request.mixture),
      precision_(request.precision),
      N_(request.N),
      sums_(std::make_shared<const BracketSums>(mixture_.m1, mixture_.m2, N_, request.work)),
      factors_(mixture_, sums_->mass_fractions(), precision_),
      matrix_(build_matrix(*sums_, factors_, request.work))
{
    request.work.finish();
}

Cost ExactModel::resident_cost() const
{
    const Cost sums = sums_cost(N_, sums_->mass_fractions()), matrix = matrix_cost(N_, sums_->mass_fractions(), precision_);
    return {0, sums.bytes + matrix.bytes};
}

SymmetricMatrix ExactModel::matrix_at(mpfr_prec_t precision, const Control& control) const
{
    const mpfr_prec_t prec = checked_precision(precision);
    const std::string what = request_name("matrix_at", N_, prec);
    const Cost matrix = matrix_cost(N_, sums_->mass_fractions(), prec);
    // The limit is tested against the model's own bytes plus the new matrix, while the account
    // below covers the new matrix alone.
    refuse_beyond_bounds(what, {matrix.seconds, resident_cost().bytes + matrix.bytes});
    const MemoryAccount memory(what.c_str(), matrix.bytes);
    const Prefactors factors(mixture_, sums_->mass_fractions(), prec);
    Work work(control, matrix_work_units(N_));
    work.watch(memory);
    SymmetricMatrix A = build_matrix(*sums_, factors, work);
    work.finish();
    return A;
}

SeriesAtPrecision ExactModel::solve_series(mpfr_prec_t precision, const Control& control,
                                             const OrderReady& on_order) const
{
    const mpfr_prec_t prec = precision == 0 ? precision_ : checked_precision(precision);
    // Asking for the working precision by its number counts the same as 0: for a model at 256
    // bits, 0 and 256 both copy matrix_, and 512 builds a new matrix.
    const bool working = prec == precision_;
    const double factor_bytes = refuse_solve(sums_->mass_fractions(), N_, precision_, prec, resident_cost().bytes);
    const MemoryAccount memory(request_name("solve_series", N_, prec).c_str(), factor_bytes);
    const Prefactors factors(mixture_, sums_->mass_fractions(), prec);
    Work work(control, (working ? 0 : matrix_work_units(N_)) + series_work_units(N_));
    work.watch(memory);
    // The conditional yields a temporary, so at the working precision the factorisation gets a
    // copy and matrix_ stays intact.
    SeriesAtPrecision result{prec, factors.delta0,
                             factor_and_solve_series(working ? matrix_ : build_matrix(*sums_, factors, work),
                                                     factors.delta0, factors.t_plus1, factors.t_minus1, work,
                                                     on_order)};
    work.finish();
    return result;
}

}  // namespace exact
