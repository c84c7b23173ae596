// The expansion matrix: element (p, q) from the bracket integrals, weighted by the
// mole fractions, and the lower-triangle walk that fills and mirrors it.

#include <cmath>
#include <cstdint>

#include "fluxmere.hpp"
#include "interrupt.hpp"

// Species 1 is the plain view (selector 12, like pair 1, weight x1), species 2 the
// exchanged view (selector 21, like pair 2, weight x2); index 0 enters with the
// weight sqrt(M1) next to species 1 and -sqrt(M2) next to species 2.
double Fluxmere::matrix_element(std::int32_t p, std::int32_t q)
{
    if (p == 0 && q == 0) return ((M1 * x1) * x2) * H_i(0, 0, 12);
    if (p > 0 && q == 0) return ((std::sqrt(M1) * x1) * x2) * H_i(p, 0, 12);
    if (p == 0 && q < 0) return ((-std::sqrt(M2) * x1) * x2) * H_i(0, -q, 21);
    if (p > 0 && q > 0) return (x1 * x2) * H_i(p, q, 12) + (x1 * x1) * H_simple(p, q, 1);
    if (p < 0 && q < 0) return (x2 * x1) * H_i(-p, -q, 21) + (x2 * x2) * H_simple(-p, -q, 2);
    return (x1 * x2) * H_ij(p, -q, 12);  // p > 0 > q
}

void Fluxmere::assemble()
{
    for (std::int32_t p = -N; p <= N; ++p) {
        for (std::int32_t q = -N; q <= p; ++q) {
            check_interrupt();
            const double a = matrix_element(p, q);
            A_matrix[p + N][q + N] = a;
            A_matrix[q + N][p + N] = a;
        }
    }
}
