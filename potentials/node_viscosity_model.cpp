/*
 * Builds the viscosity matrix of a binary mixture from moments of its three pairs, then solves it
 * for eta at every order. The constructor checks and prices the request before allocating, then
 * prepares the moment model and five coefficient tables, which depend on the masses but not on
 * temperature. For one temperature, matrix() forms the moments and matrix_of_moments() contracts
 * them with the tables and weights the results into the elements. solve_series() then factorises
 * that matrix. Tables and sums use more bits than the matrix, to absorb cancellation.
 */
#include "potentials/node_viscosity_model.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "numeric/cholesky.hpp"
#include "runtime/request_bounds.hpp"

namespace viscosity {

namespace {

using exact::Real;

int checked_order(int N)
{
    if (N < 0 || N > NodeViscosityModel::max_order) {
        throw std::invalid_argument("order N must be between 0 and " + std::to_string(NodeViscosityModel::max_order) +
                                    " for the viscosity of potentials; got " + std::to_string(N));
    }
    return N;
}

const exact::Mixture& checked_mixture(const exact::Mixture& m)
{
    // Written as a negation so that NaN fractions are refused too.
    if (!(m.x1 > 0 && m.x2 > 0)) {
        throw std::invalid_argument("mole_fractions must both be > 0 for the viscosity (a pure gas is two identical "
                                    "species); got " + std::to_string(m.x1) + ", " + std::to_string(m.x2));
    }
    return m;
}

mpfr_prec_t checked_precision(mpfr_prec_t precision)
{
    if (precision < 53 || precision > 65000) {
        throw std::invalid_argument("precision must be between 53 and 65000 bits; got " + std::to_string(precision));
    }
    return precision;
}

// the moments of order N + 1 need a rule of at least 2(N+1) + 3 nodes
int checked_nodes(int nodes, int N)
{
    // A zero passes through unchanged, leaving the default to the moment model. At N = 40 the
    // least explicit count is 85.
    if (nodes != 0 && (nodes < 2 * N + 5 || nodes > 2000)) {
        throw std::invalid_argument("nodes must be 0 (the default) or between 2N+5 = " + std::to_string(2 * N + 5) +
                                    " and 2000; got " + std::to_string(nodes));
    }
    return nodes;
}

// the tables' cancellation grows by about 8 bits per order
mpfr_prec_t working_bits(mpfr_prec_t precision, int N) { return precision + 64 + 8 * N; }

// One half is exact in binary, so the equal-mass tables start from masses without rounding error.
Real half(mpfr_prec_t prec) { return exact::real_of(mpq_class(1, 2), prec); }

// x * y * 8 * g
Real weight(const Real& x, const Real& y, const Real& g)
{
    // The result takes the precision of g. The final shift by 3 bits multiplies by 8 without
    // rounding.
    Real w(g.precision());
    mpfr_mul(w.get(), x.get(), y.get(), MPFR_RNDN);
    mpfr_mul(w.get(), w.get(), g.get(), MPFR_RNDN);
    mpfr_mul_2ui(w.get(), w.get(), 3, MPFR_RNDN);
    return w;
}

// Takes a by value and accumulates into that copy; b must cover at least the shape of a.
GeneratingTable::Table2 sum_of(GeneratingTable::Table2 a, const GeneratingTable::Table2& b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < a[i].size(); ++j) mpfr_add(a[i][j].get(), a[i][j].get(), b[i][j].get(), MPFR_RNDN);
    }
    return a;
}

// the moments' model: order N + 1 at precision + 4N bits (its working precision is then
// precision + 8N + 68 bits)
mpfr_prec_t moment_bits(mpfr_prec_t precision, int N) { return precision + 4 * N; }

std::string request_name(int N, mpfr_prec_t precision)
{
    return "NodeViscosityModel with N = " + std::to_string(N) + " at " + std::to_string(precision) + " bits";
}

}  // namespace

exact::Cost NodeViscosityModel::construction_cost(int N, mpfr_prec_t precision, int nodes)
{
    // At N = 40 and 256 bits this is 256 + 64 + 320 = 640 bits, while the moments are requested at
    // 256 + 160 = 416.
    const mpfr_prec_t wp = working_bits(precision, N);
    const exact::Cost moments = exact::EnergyNodeModel::construction_cost(N + 1, moment_bits(precision, N), nodes);
    // the five tables: about N^4 products at the working bits (the whole 1.2 s at N = 40,
    // 256 bits; 24 s at 8192 bits)
    const double tables = 0.3 * std::pow(N + 1.0, 4) * exact::multiply_add_seconds(wp);
    return {moments.seconds + tables, moments.bytes + 5 * GeneratingTable::numbers(N) * exact::number_bytes(wp)};
}

exact::Cost NodeViscosityModel::temperature_cost(int N, mpfr_prec_t precision)
{
    const mpfr_prec_t wp = working_bits(precision, N);
    // the moments (as an energy-node model's matrix, which also forms them), the five
    // tables' sums, the matrix and its factorisation (the whole 0.23 s at N = 40, 256
    // bits; 4.1 s at 8192 bits)
    const exact::Cost moments = exact::EnergyNodeModel::temperature_cost(N + 1, moment_bits(precision, N));
    // Two species times N + 1 orders, so 82 rows at N = 40. The n (n + 1) numbers counted below
    // equal two triangles of n (n + 1) / 2, for the matrix and its factor; the five (N + 1)^2
    // blocks are the contracted sums.
    const double n = 2.0 * N + 2;
    const exact::Cost factor = exact::factorisation_cost(n, precision);
    return {moments.seconds + 0.05 * std::pow(N + 1.0, 4) * exact::multiply_add_seconds(wp) + factor.seconds,
            moments.bytes + 5 * std::pow(N + 1.0, 2) * exact::number_bytes(wp) + n * (n + 1) * exact::number_bytes(precision)};
}

const exact::Mixture& NodeViscosityModel::admitted(const exact::Mixture& mixture, int N, mpfr_prec_t precision,
                                                    int nodes, const exact::CompositeShape& composite)
{
    // The request is checked before the fractions. Returning the reference lets the constructor
    // run both checks inside its first initialiser.
    check_request(N, precision, nodes, composite);
    return checked_mixture(mixture);
}

void NodeViscosityModel::check_request(int N, mpfr_prec_t precision, int nodes, const exact::CompositeShape& composite)
{
    // Order and precision come first because the bit counts and estimates below are computed from
    // them.
    checked_order(N);
    checked_precision(precision);
    exact::EnergyNodeModel::check_request(N + 1, moment_bits(precision, N), checked_nodes(nodes, N), composite);
    const exact::Cost built = construction_cost(N, precision, nodes), one = temperature_cost(N, precision);
    // Construction and one temperature are added together, since the tables stay in memory while a
    // matrix is formed and solved.
    exact::refuse_beyond_bounds(request_name(N, precision), {built.seconds + one.seconds, built.bytes + one.bytes});
}

// Members initialise in their order of declaration, and this sequence relies on it: mixture_ runs
// the checks before anything costly, work_precision_ is set before memory_ and the tables use it,
// and memory_ exists before the tables receive its address. self_exchanged_ is self_plain_ with
// the two masses swapped, for the view from species 2. The simple tables use masses of one half,
// because partners in a like pair weigh the same.
NodeViscosityModel::NodeViscosityModel(const exact::Mixture& mixture, int N, mpfr_prec_t precision, int nodes,
                                       const exact::CompositeShape& composite, const exact::Control& control)
    : mixture_(admitted(mixture, N, precision, nodes, composite)),
      N_(N),
      precision_(precision),
      work_precision_(working_bits(precision, N)),
      mass_(mixture.m1, mixture.m2),
      factors_(mixture, mass_, precision),
      moments_(mixture, N + 1, moment_bits(precision, N), nodes, composite, control),
      memory_(request_name(N, precision).c_str(), 5 * GeneratingTable::numbers(N) * exact::number_bytes(work_precision_)),
      self_plain_(BracketKind::self, exact::real_of(mass_.M1, work_precision_), exact::real_of(mass_.M2, work_precision_),
                  N, work_precision_, &memory_),
      self_exchanged_(BracketKind::self, exact::real_of(mass_.M2, work_precision_),
                      exact::real_of(mass_.M1, work_precision_), N, work_precision_, &memory_),
      cross_(BracketKind::cross, exact::real_of(mass_.M1, work_precision_), exact::real_of(mass_.M2, work_precision_),
             N, work_precision_, &memory_),
      simple_self_(BracketKind::self, half(work_precision_), half(work_precision_), N, work_precision_, &memory_),
      simple_cross_(BracketKind::cross, half(work_precision_), half(work_precision_), N, work_precision_, &memory_)
{
}

exact::SymmetricMatrix NodeViscosityModel::matrix(const exact::PairCrossSections& pair11,
                                                  const exact::PairCrossSections& pair22,
                                                  const exact::PairCrossSections& pair12, exact::Work& work,
                                                  Omega22* omega22, std::array<double, 3>* moment_errors,
                                                  exact::MatrixPart part) const
{
    // Slots 0, 1 and 2 stand for pairs 11, 22 and 12. A null result tells the moment model that no
    // error is wanted.
    const auto error_of = [moment_errors](std::size_t k) { return moment_errors ? &(*moment_errors)[k] : nullptr; };
    // Phrased as exclusions so that the whole matrix switches both on.
    const bool with_unlike = part != exact::MatrixPart::like, with_like = part != exact::MatrixPart::unlike;
    GeneratingTable::Table2 M11, M22, M12;
    // The unlike pair passes false because its sums below use odd l as well; the like pairs pass
    // true.
    if (with_unlike) M12 = moments_.moments(pair12, false, error_of(2));
    if (with_like) {
        M11 = moments_.moments(pair11, true, error_of(0));
        M22 = moments_.moments(pair22, true, error_of(1));
    }
    if (omega22 != nullptr) {
        // Omega^(2,2)* = M_2(2) / 6
        const auto omega = [](const GeneratingTable::Table2& M) {
            // A pair left out by part has an empty table and reports NaN. For rigid spheres M_2(2)
            // = 3! = 6, which gives 1.
            return M.empty() ? std::nan("") : M[2][2].to_double() / 6.0;
        };
        *omega22 = {omega(M11), omega(M22), omega(M12)};
    }
    work.checkpoint();
    return matrix_of_moments(M11, M22, M12, work, part);
}

exact::SymmetricMatrix NodeViscosityModel::matrix_of_moments(const GeneratingTable::Table2& M11,
                                                             const GeneratingTable::Table2& M22,
                                                             const GeneratingTable::Table2& M12,
                                                             exact::Work& work, exact::MatrixPart part) const
{
    const bool with_unlike = part != exact::MatrixPart::like, with_like = part != exact::MatrixPart::unlike;
    GeneratingTable::Table2 S_plain, S_exchanged, X, S1, S2;
    if (with_unlike) {
        // All three sums read the same 12 moments: S_plain goes to the species 1 diagonal block,
        // S_exchanged to that of species 2, and X to the elements coupling the two.
        S_plain = self_plain_.sums(M12, false);
        S_exchanged = self_exchanged_.sums(M12, false);
        X = cross_.sums(M12, false);
        work.checkpoint();
    }
    if (with_like) {
        // Dropping odd l is valid only for this sum of self and cross, where those terms cancel;
        // neither table's result is meaningful alone here.
        S1 = sum_of(simple_self_.sums(M11, true), simple_cross_.sums(M11, true));
        S2 = sum_of(simple_self_.sums(M22, true), simple_cross_.sums(M22, true));
        work.checkpoint();
    }

    const exact::Prefactors& f = factors_;
    const mpfr_prec_t prec = precision_;
    // Each weight is 8 x_i x_j g for its pair, formed once because it does not depend on the
    // orders p and q.
    const Real x12 = weight(f.x1, f.x2, f.g12), x11 = weight(f.x1, f.x1, f.g1), x22 = weight(f.x2, f.x2, f.g2);
    const auto n = static_cast<std::size_t>(2 * N_ + 2);
    exact::SymmetricMatrix M(n, prec);
    Real a(prec), b(prec);
    for (std::size_t i = 0; i < n; ++i) {
        // Even rows belong to species 1 and odd rows to species 2, with the order rising every two
        // rows: i = 5 is species 2 at p = 2. The leading 2(k + 1) rows and columns are therefore
        // the matrix of order k.
        const int species_i = static_cast<int>(i % 2) + 1, p = static_cast<int>(i / 2);
        // Only j <= i is filled; the matrix is symmetric.
        for (std::size_t j = 0; j <= i; ++j) {
            const int species_j = static_cast<int>(j % 2) + 1, q = static_cast<int>(j / 2);
            const auto P = static_cast<std::size_t>(p), Q = static_cast<std::size_t>(q);
            Real& element = M.at(i, j);
            // Zeroed first because a like-only request skips the mixed-species elements below.
            mpfr_set_zero(element.get(), 1);
            if (species_i != species_j) {
                if (with_unlike) {
                    // the species-1 order first
                    mpfr_set(a.get(), (species_i == 1 ? X[P][Q] : X[Q][P]).get(), MPFR_RNDN);
                    mpfr_mul(element.get(), a.get(), x12.get(), MPFR_RNDN);
                }
                continue;
            }
            const bool first = species_i == 1;
            if (with_unlike) {
                // Copying into a rounds from the working bits to the matrix precision before the
                // weight is applied.
                mpfr_set(a.get(), (first ? S_plain : S_exchanged)[P][Q].get(), MPFR_RNDN);
                mpfr_mul(a.get(), a.get(), x12.get(), MPFR_RNDN);
            } else {
                // An exact zero lets the addition below serve every part. From the same moments,
                // the like and unlike matrices add up to the whole one.
                mpfr_set_zero(a.get(), 1);
            }
            if (with_like) {
                mpfr_set(b.get(), (first ? S1 : S2)[P][Q].get(), MPFR_RNDN);
                mpfr_mul(b.get(), b.get(), (first ? x11 : x22).get(), MPFR_RNDN);
            } else {
                mpfr_set_zero(b.get(), 1);
            }
            mpfr_add(element.get(), a.get(), b.get(), MPFR_RNDN);
        }
    }
    return M;
}

EtaSeries NodeViscosityModel::solve_series(const exact::SymmetricMatrix& M, exact::Work& work) const
{
    // In the nested basis, the leading blocks of L are the factors of the lower orders, so one
    // factorisation serves orders 0 to N. The 100.0 passed below must match the temperature of the
    // prefactors in factors_.
    const exact::SymmetricMatrix L = exact::cholesky(M, work);
    return eta_from_factor(L, factors_, 100.0, work);
}

}  // namespace viscosity
