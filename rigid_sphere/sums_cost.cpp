#include "rigid_sphere/sums_cost.hpp"

#include <cmath>

namespace exact {

namespace {

double bits(const mpz_class& x) { return static_cast<double>(mpz_sizeinbase(x.get_mpz_t(), 2)); }

}  // namespace

// From the growth of h^t and the factorials in the sums S' (the largest).
double bits_per_order(const MassFractions& mass) { return bits(mpz_class((mass.A - mass.B) * mass.D)) + 8; }

Cost sums_cost(int N, const MassFractions& mass)
{
    const double w = bits_per_order(mass), scale = static_cast<double>(N) / 100.0;
    return {std::pow(scale, 3.7) * (0.17 + 6.4e-4 * std::pow(w, 1.45)), std::pow(scale, 3) * (20 + 0.34 * w) * 1e6};
}

Cost matrix_cost(int N, const MassFractions& mass, mpfr_prec_t precision)
{
    return symmetric_matrix_cost(2.0 * N + 1, bits_per_order(mass) * N + 64, precision);
}

}  // namespace exact
