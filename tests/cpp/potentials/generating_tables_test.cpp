// The generating-function tables of the viscosity brackets against the general
// bracket method, coefficient by coefficient: each kappa_pq(l, r) read through the
// contraction with a moment table that has one entry, 1/c_l at (l, r).

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "brackets/bracket_coefficients.hpp"
#include "numeric/real.hpp"
#include "potentials/generating_tables.hpp"

namespace {

using brackets::Bracket;
using exact::Real;
using viscosity::BracketKind;
using viscosity::GeneratingTable;

constexpr mpfr_prec_t precision = 320;

mpq_class c_of(int l) { return l % 2 != 0 ? mpq_class(1, 2) : mpq_class(l, 2 * (l + 1)); }

// The moment table with 1/c_l at (l, r) and zeros elsewhere.
GeneratingTable::Table2 unit_moments(int N, int l, int r)
{
    GeneratingTable::Table2 M(static_cast<std::size_t>(GeneratingTable::l_max(N) + 1));
    for (std::size_t k = 1; k < M.size(); ++k) {
        M[k].assign(static_cast<std::size_t>(GeneratingTable::r_max(N) + 1), Real(precision));
    }
    M[static_cast<std::size_t>(l)][static_cast<std::size_t>(r)] = exact::real_of(1 / c_of(l), precision);
    return M;
}

// |a - b| / max(|b|, 1e-30 scale)
double difference(const Real& a, const mpq_class& b)
{
    const Real B = exact::real_of(b, precision);
    Real d(precision);
    mpfr_sub(d.get(), a.get(), B.get(), MPFR_RNDN);
    const double scale = std::max(std::fabs(B.to_double()), 1.0);
    return std::fabs(d.to_double()) / scale;
}

struct Case {
    const char* name;
    BracketKind kind;
    mpq_class M1;
};

// GoogleTest would print the raw bytes (padding included) of a parameter without it.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class GeneratingTables : public ::testing::TestWithParam<Case> {};

// Every coefficient of every bracket up to order N = 5 (l <= 7, r <= 12), against the
// exact rationals of the general method (cross: returned there times M1 M2).
TEST_P(GeneratingTables, EqualTheGeneralMethodCoefficientByCoefficient)
{
    constexpr int N = 5;
    const Case& c = GetParam();
    const mpq_class M1 = c.M1, M2 = 1 - M1;
    const GeneratingTable table(c.kind, exact::real_of(M1, precision), exact::real_of(M2, precision), N, precision);
    const Bracket kind = c.kind == BracketKind::self ? Bracket::self : Bracket::cross;
    std::vector<std::vector<brackets::CollisionCoefficients<mpq_class>>> kappa(N + 1);
    for (int p = 0; p <= N; ++p) {
        for (int q = 0; q <= N; ++q) kappa[p].push_back(brackets::bracket_coefficients(kind, 2, p, q, M1, M2));
    }
    const mpq_class scale = c.kind == BracketKind::cross ? mpq_class(1 / (M1 * M2)) : mpq_class(1);
    int nonzero = 0;
    for (int l = 1; l <= GeneratingTable::l_max(N); ++l) {
        for (int r = 0; r <= GeneratingTable::r_max(N); ++r) {
            const auto S = table.sums(unit_moments(N, l, r), false);
            for (int p = 0; p <= N; ++p) {
                for (int q = 0; q <= N; ++q) {
                    const mpq_class expected = kappa[p][q].at(l, r) * scale;
                    nonzero += expected != 0;
                    ASSERT_LT(difference(S[p][q], expected), 1e-80)
                        << "p=" << p << " q=" << q << " l=" << l << " r=" << r << " expected " << expected;
                }
            }
        }
    }
    EXPECT_GT(nonzero, 500);  // the comparison saw the coefficients, not only zeros
}

INSTANTIATE_TEST_SUITE_P(Views, GeneratingTables,
                         ::testing::Values(Case{"self_light_first", BracketKind::self, mpq_class(4, 44)},
                                           Case{"self_heavy_first", BracketKind::self, mpq_class(40, 44)},
                                           Case{"self_equal", BracketKind::self, mpq_class(1, 2)},
                                           Case{"cross_light_first", BracketKind::cross, mpq_class(4, 44)},
                                           Case{"cross_heavy_first", BracketKind::cross, mpq_class(99, 100)},
                                           Case{"cross_equal", BracketKind::cross, mpq_class(1, 2)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The like pairs take only even l: for identical species the odd-l parts of self and
// cross cancel (g' -> -g' turns C1' into C2'), coefficient by coefficient.
TEST(GeneratingTables, SimpleGasHasNoOddLegendreOrders)
{
    constexpr int N = 5;
    const Real half = exact::real_of(mpq_class(1, 2), precision);
    const GeneratingTable self(BracketKind::self, half, half, N, precision);
    const GeneratingTable cross(BracketKind::cross, half, half, N, precision);
    int nonzero = 0;
    for (int l = 1; l <= GeneratingTable::l_max(N); l += 2) {
        for (int r = 0; r <= GeneratingTable::r_max(N); ++r) {
            const auto M = unit_moments(N, l, r);
            const auto a = self.sums(M, false), b = cross.sums(M, false);
            for (int p = 0; p <= N; ++p) {
                for (int q = 0; q <= N; ++q) {
                    nonzero += !mpfr_zero_p(a[p][q].get());
                    Real sum(precision);
                    mpfr_add(sum.get(), a[p][q].get(), b[p][q].get(), MPFR_RNDN);
                    ASSERT_LT(std::fabs(sum.to_double()), 1e-80 * std::max(1.0, std::fabs(a[p][q].to_double())))
                        << "p=" << p << " q=" << q << " l=" << l << " r=" << r;
                }
            }
        }
    }
    EXPECT_GT(nonzero, 100);  // each alone has odd orders
}

}  // namespace
