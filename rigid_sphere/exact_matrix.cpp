// Matrix elements in MPFR from the exact bracket sums.

#include "rigid_sphere/exact_matrix.hpp"

#include <cstdlib>
#include <utility>

namespace exact {

namespace {

// The element (p, q), q <= p, by the signs of p and q as the double model forms it;
// x12 = x1 x2 (8 g12), the like-pair weights x_i^2 (8 g_i) and the powers M1^n, M2^n
// (each rounded once, as mpfr_pow_ui gives it) are shared.
class ElementFormula {
public:
    ElementFormula(const BracketSums& sums, const Prefactors& f)
        : S(sums), f(f), prec(f.g12.precision()), weights(f)
    {
        for (int n = 0; n <= sums.N(); ++n) {
            M1_pow.emplace_back(prec);
            M2_pow.emplace_back(prec);
            mpfr_pow_ui(M1_pow.back().get(), f.M1.get(), static_cast<unsigned long>(n), MPFR_RNDN);
            mpfr_pow_ui(M2_pow.back().get(), f.M2.get(), static_cast<unsigned long>(n), MPFR_RNDN);
        }
    }

    Real operator()(int p, int q) const
    {
        Real a = real_of(sum(p, q), prec);
        Real w(prec);
        if (p == 0 && q == 0) {
            mpfr_mul(a.get(), a.get(), f.M1.get(), MPFR_RNDN);
        } else if (p > 0 && q == 0) {
            mpfr_mul(a.get(), a.get(), f.sqrt_M1.get(), MPFR_RNDN);
        } else if (p == 0 && q < 0) {
            mpfr_mul(a.get(), a.get(), f.sqrt_M2.get(), MPFR_RNDN);
            mpfr_neg(a.get(), a.get(), MPFR_RNDN);
        } else if (p > 0 && q < 0) {
            // M2^p M1^-q sqrt(M1 M2)
            mpfr_mul(a.get(), a.get(), M2_pow[p].get(), MPFR_RNDN);
            mpfr_mul(a.get(), a.get(), M1_pow[-q].get(), MPFR_RNDN);
            mpfr_mul(a.get(), a.get(), f.sqrt_M1M2.get(), MPFR_RNDN);
        }
        mpfr_mul(a.get(), a.get(), weights.x12_g12.get(), MPFR_RNDN);
        if ((p > 0 && q > 0) || (p < 0 && q < 0)) {
            // the like-pair bracket of the species
            const bool first = p > 0;
            w = real_of(S.Ss(std::abs(p), std::abs(q)), prec);
            mpfr_mul(w.get(), w.get(), (first ? weights.x11_g1 : weights.x22_g2).get(), MPFR_RNDN);
            mpfr_add(a.get(), a.get(), w.get(), MPFR_RNDN);
        }
        return a;
    }

private:
    // The unlike-pair sum of the element: S' of the species' view, or Sx across.
    const Ratio& sum(int p, int q) const
    {
        if (p >= 0 && q >= 0) return S.S_prime(p, q, View::plain);
        if (p <= 0 && q <= 0) return S.S_prime(-p, -q, View::exchanged);
        return S.Sx(p, -q);  // p > 0 > q
    }

    const BracketSums& S;
    const Prefactors& f;
    const mpfr_prec_t prec;
    const PairWeights weights;
    std::vector<Real> M1_pow, M2_pow;
};

// Row i has i+1 elements (microseconds each at N = 200, one core, 256 bits)
std::size_t row_units(std::size_t i) { return cost_units(1.45, static_cast<double>(i) + 1); }

}  // namespace

std::size_t matrix_work_units(int N)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(2 * N + 1); ++i) units += row_units(i);
    return units;
}

SymmetricMatrix build_matrix(const BracketSums& sums, const Prefactors& factors, Work& work)
{
    const int N = sums.N();
    const auto n = static_cast<std::size_t>(2 * N + 1);
    SymmetricMatrix A(n, factors.g12.precision());
    const ElementFormula element(sums, factors);
    // without thread-local MPFR caches the elements are computed on one thread
    const unsigned threads = mpfr_buildopt_tls_p() ? 0 : 1;
    // one row of the lower triangle (nested basis) per item, the longest rows first; at
    // high precision a row takes long, so every element asks whether to go on
    work.for_each(
        n,
        [&](std::size_t item) {
            const std::size_t i = n - 1 - item;
            for (std::size_t j = 0; j <= i; ++j) {
                work.keep_going();
                int p = order_at(i), q = order_at(j);
                if (q > p) std::swap(p, q);
                // copied into the entry made on the calling thread (a move would hand that
                // entry's limbs to this thread to free, into another thread's malloc arena);
                // named, since mpfr_set is a macro that outlives a temporary argument
                const Real a = element(p, q);
                mpfr_set(A.at(i, j).get(), a.get(), MPFR_RNDN);
            }
        },
        threads, [n](std::size_t item) { return row_units(n - 1 - item); });
    return A;
}

}  // namespace exact
