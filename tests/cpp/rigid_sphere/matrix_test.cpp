// The exact engine's matrix against the double model, its nesting of orders and
// its independence of the number of threads.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/fluxmere.hpp"
#include "rigid_sphere/exact_model.hpp"
#include "rigid_sphere/mixture_free_tables.hpp"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<std::vector<double>>;

struct MixtureCase {
    const char* name;
    Vec masses;
    Mat sigma;
    Vec x;
};

const MixtureCase test_mixture{"test mixture", {5.5, 10.1}, {{1.5, 2}, {2, 2.5}}, {0.3, 0.7}};
const MixtureCase mixtures[] = {
    test_mixture,
    {"mass ratio 8, physical units", {6.646476e-27, 5.3e-26}, {{2.2e-10, 3.0e-10}, {3.0e-10, 3.7e-10}}, {0.25, 0.75}},
    {"light tracer", {1.0, 20.0}, {{1.0, 1.5}, {1.5, 2.0}}, {0.05, 0.95}},
};

bool identical(const exact::Real& a, const exact::Real& b) { return mpfr_equal_p(a.get(), b.get()) != 0; }

}  // namespace

// Every element of the double model's matrix, up to order 5. The double model's
// alternating sums lose digits to cancellation as the orders grow, the faster the
// more the masses differ, so the bound widens at N = 4 and 5 for the mixtures other
// than the test mixture (by order 8 the double model is off by 1e-7 for a mass
// ratio of 20). A wrong formula in the exact engine shows at every order.
TEST(ExactMatrix, AgreesWithTheDoubleModelUpToOrder5)
{
    for (const auto& m : mixtures) {
        const bool test = &m == &mixtures[0];
        for (int N = 0; N <= 5; ++N) {
            const double bound = test || N <= 3 ? 1e-12 : N == 4 ? 1e-11 : 1e-10;
            const Fluxmere doubles(m.masses, m.sigma, m.x, N);
            const exact::ExactModel exact_model(m.masses, m.sigma, m.x, N);
            double worst = 0;
            for (int p = -N; p <= N; ++p) {
                for (int q = -N; q <= N; ++q) {
                    const double e = exact_model.matrix().element(p, q).to_double();
                    const double d = doubles.A_matrix[static_cast<std::size_t>(p + N)][static_cast<std::size_t>(q + N)];
                    const double rel = std::fabs(d - e) / std::fabs(e);
                    worst = std::max(worst, rel);
                    EXPECT_LE(rel, bound) << m.name << ", N = " << N << ", element (" << p << ", " << q << ")";
                }
            }
            std::printf("%-30s N = %d: largest relative difference exact vs double %.2e\n", m.name, N, worst);
        }
    }
}

TEST(ExactMatrix, ReproducesTheReferenceTableAtOrder2)
{
    const double table[5][5] = {
        {2.0184e-09, -1.8539e-10, 7.3099e-13, 2.9890e-11, -1.6933e-10},
        {-1.8539e-10, 7.6854e-10, 8.2935e-12, -1.2208e-10, 5.4889e-11},
        {7.3099e-13, 8.2935e-12, 3.7855e-11, -2.0638e-11, -3.3405e-12},
        {2.9890e-11, -1.2208e-10, -2.0638e-11, 3.8990e-10, -1.3036e-10},
        {-1.6933e-10, 5.4889e-11, -3.3405e-12, -1.3036e-10, 8.7281e-10},
    };
    const exact::ExactModel model(test_mixture.masses, test_mixture.sigma, test_mixture.x, 2);
    for (int p = -2; p <= 2; ++p) {
        for (int q = -2; q <= 2; ++q) {
            const double expected = table[p + 2][q + 2];
            EXPECT_NEAR(model.matrix().element(p, q).to_double(), expected, 5e-5 * std::fabs(expected))
                << p << "," << q;
        }
    }
}

// Lower orders are leading blocks, whether the mixture-free tables come from the
// cache (built for a larger order) or are built afresh.
TEST(ExactMatrix, LowerOrdersAreTheSameNumbersFromAnyTables)
{
    exact::clear_mixture_free_tables();
    const exact::ExactModel fresh(test_mixture.masses, test_mixture.sigma, test_mixture.x, 3);
    const exact::ExactModel large(test_mixture.masses, test_mixture.sigma, test_mixture.x, 9);
    ASSERT_TRUE(exact::mixture_free_tables_cached(3));
    const exact::ExactModel cached(test_mixture.masses, test_mixture.sigma, test_mixture.x, 3);
    for (int p = -3; p <= 3; ++p) {
        for (int q = -3; q <= 3; ++q) {
            EXPECT_TRUE(identical(fresh.matrix().element(p, q), large.matrix().element(p, q))) << p << "," << q;
            EXPECT_TRUE(identical(fresh.matrix().element(p, q), cached.matrix().element(p, q))) << p << "," << q;
        }
    }
}

TEST(ExactMatrix, IsPositiveAndTheSameForAnyNumberOfThreads)
{
    constexpr int N = 14;
    exact::Control four;
    four.threads = 4;
    const exact::ExactModel one_thread(test_mixture.masses, test_mixture.sigma, test_mixture.x, N);
    const exact::ExactModel four_threads(test_mixture.masses, test_mixture.sigma, test_mixture.x, N, 256, four);
    for (int p = 0; p <= N; ++p) {
        for (int q = 0; q <= N; ++q) {
            EXPECT_EQ(one_thread.sums().Sx(p, q).reduced(), four_threads.sums().Sx(p, q).reduced());
            EXPECT_EQ(one_thread.sums().Ss(p, q).reduced(), four_threads.sums().Ss(p, q).reduced());
            for (const auto view : {exact::View::plain, exact::View::exchanged}) {
                EXPECT_EQ(one_thread.sums().S_prime(p, q, view).reduced(),
                          four_threads.sums().S_prime(p, q, view).reduced());
            }
        }
    }
    for (int p = -N; p <= N; ++p) {
        EXPECT_GT(mpfr_sgn(one_thread.matrix().element(p, p).get()), 0);
        for (int q = -N; q <= N; ++q) {
            EXPECT_TRUE(identical(one_thread.matrix().element(p, q), four_threads.matrix().element(p, q)));
        }
    }
}

// The physics behind the matrix's symmetry: exchanging the two species (masses,
// diameters, mole fractions) exchanges the roles of the positive and negative
// orders, A'(p, q) = s_p s_q A(-p, -q), with s_0 = -1 (the order-0 function is the
// velocity of species 1 relative to species 2, which turns round) and s_p = 1 else.
// The exchanged model takes the other branch of the
// element formula for every sign pattern (like pairs of the other species, the
// other view of S', the cross bracket with its powers of M1 and M2 the other way
// round), so a wrong formula or view breaks it; only the order of the rounded
// multiplications differs, hence a tolerance of a few units in the last place.
TEST(ExactMatrix, ExchangingTheSpeciesMapsOrderPToMinusP)
{
    constexpr int N = 10;
    for (const auto& m : mixtures) {
        const Vec masses{m.masses[1], m.masses[0]}, x{m.x[1], m.x[0]};
        const Mat sigma{{m.sigma[1][1], m.sigma[0][1]}, {m.sigma[0][1], m.sigma[0][0]}};
        const exact::ExactModel model(m.masses, m.sigma, m.x, N), exchanged(masses, sigma, x, N);
        exact::Real difference(256);
        for (int p = -N; p <= N; ++p) {
            for (int q = -N; q <= N; ++q) {
                const exact::Real& a = model.matrix().element(p, q);
                const exact::Real& b = exchanged.matrix().element(-p, -q);
                if ((p == 0) != (q == 0)) mpfr_add(difference.get(), a.get(), b.get(), MPFR_RNDN);
                else mpfr_sub(difference.get(), a.get(), b.get(), MPFR_RNDN);
                mpfr_div(difference.get(), difference.get(), a.get(), MPFR_RNDN);
                EXPECT_LT(std::fabs(mpfr_get_d(difference.get(), MPFR_RNDN)), 0x1p-250)
                    << m.name << ", element (" << p << ", " << q << ")";
            }
        }
    }
}

// The sums are kept over their common denominators, not in lowest terms; rounded to
// any precision they are the same numbers as their lowest terms.
TEST(ExactMatrix, SumsRoundAsTheirLowestTermsDo)
{
    constexpr int N = 16;
    const exact::ExactModel model(mixtures[1].masses, mixtures[1].sigma, mixtures[1].x, N);
    int not_in_lowest_terms = 0;
    for (const mpfr_prec_t precision : {53, 256, 1021}) {
        for (int p = 0; p <= N; ++p) {
            for (int q = 0; q <= p; ++q) {
                const exact::Ratio* sums[] = {&model.sums().Sx(p, q), &model.sums().Ss(p, q),
                                              &model.sums().S_prime(p, q, exact::View::plain),
                                              &model.sums().S_prime(p, q, exact::View::exchanged)};
                for (const exact::Ratio* S : sums) {
                    const mpq_class lowest = S->reduced();
                    if (lowest.get_den() != S->den) ++not_in_lowest_terms;
                    EXPECT_TRUE(identical(exact::real_of(*S, precision), exact::real_of(lowest, precision)))
                        << "(" << p << ", " << q << ") at " << precision << " bits";
                }
            }
        }
    }
    EXPECT_GT(not_in_lowest_terms, 0);
}
