#pragma once

#include <mpfr.h>

#include <array>
#include <functional>
#include <vector>

#include "numeric/cholesky.hpp"
#include "numeric/composite_energy_rule.hpp"
#include "numeric/half_range_gauss.hpp"
#include "numeric/real.hpp"
#include "numeric/symmetric_matrix.hpp"
#include "rigid_sphere/exact_model.hpp"
#include "rigid_sphere/mass_fractions.hpp"
#include "rigid_sphere/mixture.hpp"
#include "rigid_sphere/prefactors.hpp"
#include "runtime/work.hpp"

namespace exact {

// The reduced cross-sections Q^(l)*(g) of one pair (l = 1..N+1, g the reduced
// speed, g^2 = E/eps), the pair's reduced temperature T* = kT/eps, and g_crit, the
// reduced speed of the critical orbiting energy where Q is not smooth (0: none),
// with the g where the pieces of an interpolated Q join.
struct PairCrossSections {
    std::function<double(int l, double g)> Q;
    double T_star;
    double g_crit = 0;
    std::vector<double> g_breaks = {};
    // optional: out[l-1] = Q(l, g) for l = 1..l_max at once, the same numbers
    std::function<void(double g, int l_max, double* out)> Q_all = {};
    // optional: the estimated relative error of Q(l, g), for the moments' view of it
    std::function<double(int l, double g)> relative_error = {};

    // out[l-1] = Q(l, g), l = 1..l_max: by Q_all where given
    void all(double g, int l_max, double* out) const
    {
        if (Q_all) {
            Q_all(g, l_max, out);
            return;
        }
        for (int l = 1; l <= l_max; ++l) out[l - 1] = Q(l, g);
    }
};

// Which brackets a matrix holds: all, only the unlike pair's (12, with its weight x1 x2
// g12) or only the like pairs' (11 and 22, with theirs); whole is unlike + like.
enum class MatrixPart { whole, unlike, like };

// The composite energy rule of a pair with g_crit > 0 at order N (the moments' highest
// power u^(4N+5)), graded at its u_c = g_crit / sqrt(T*) and split at its table's joins.
EnergyRule pair_energy_rule(const PairCrossSections& pair, int N, const CompositeShape& shape);

// The expansion matrix for any potentials, in the energy-node form of the bracket
// sums. Every bracket is sum_{(l,r)} coefficient(r) c_l M_l(r) with the moments
//   M_l(r) = int_0^inf e^-x x^(r+1) Q^(l)*(sqrt(x T*)) dx = int_0^inf e^(-u^2) 2 u^(2r+3) Q^(l)*(u sqrt(T*)) du
// ((r+1)! for rigid spheres), summed over the nodes u_i of the Gauss rule for
// e^(-u^2) on [0, inf) with the double cross-sections at the nodes and everything
// else in MPFR: sum_r coefficient(r) M_l(r) = sum_i W_i Q(u_i) P_l(u_i) with the
// polynomial P_l(u) = sum_r coefficient(r) 2 u^(2r+3), so the error of Q is
// amplified only by the size of P_l Q against the sum, not by the cancellation of
// the coefficients (that costs working bits only). The sums are regrouped as the
// exact engine's, with the collision order k outermost, but with the l- and
// r-dependence kept together in Phi_l(k, s) = sum_r f(r) M_l(r)/((r-k)! (s-1-r)!).
// n >= 2N+3 nodes make the rule exact for rigid spheres and Maxwell molecules
// (Q ~ 1/g): P_l Q is then a polynomial in u of degree < 2n.
//
// A pair with g_crit > 0 (orbiting: Q is only piecewise smooth) is summed instead
// over the composite rule of composite_energy_rule.hpp at its u_c = g_crit/sqrt(T*),
// built at each temperature with double nodes and weights: a fixed linear functional
// still, evaluated in MPFR, so the cancellation of the coefficients again costs only
// working bits, and a weight's rounding perturbs the functional by ~1e-16 relative.
//
// The matrix has the exact engine's basis, layout and prefactors (T = 100 K in the
// prefactors; the temperature enters only through T* of each pair), with the
// sigmas of the mixture the potentials' length scales.
class EnergyNodeModel {
public:
    // nodes = 0: 2N+3 + 24; composite: the shape of the rule for pairs with g_crit > 0.
    // Throws std::invalid_argument for bad inputs (N outside 0..200, a precision
    // outside 53..65536 bits, nodes outside 2N+3..2000), before any MPFR number is
    // made; RequestTooLarge when the construction and one temperature are estimated
    // beyond the limits of runtime/request_bounds.hpp, before any work; OutOfMemory when the
    // memory is not there.
    // control's interrupt check is consulted now and then during the construction
    // (Interrupted when it asks to stop).
    EnergyNodeModel(const Mixture& mixture, int N, mpfr_prec_t precision = 256, int nodes = 0,
                    const CompositeShape& composite = {}, const Control& control = {});

    // Estimates (runtime/request_bounds.hpp) of the construction, and of one temperature's
    // matrix and series (nodes: as for the constructor).
    static Cost construction_cost(int N, mpfr_prec_t precision, int nodes);
    static Cost temperature_cost(int N, mpfr_prec_t precision);
    // Refuses, as the constructor would, a model of these arguments: the arguments,
    // then the estimate of its construction and one temperature; before any work.
    static void check_request(int N, mpfr_prec_t precision, int nodes = 0, const CompositeShape& composite = {});

    int N() const { return N_; }
    int nodes() const { return static_cast<int>(u_.size()); }
    const CompositeShape& composite() const { return composite_; }
    mpfr_prec_t precision() const { return precision_; }
    const Prefactors& prefactors() const { return factors_; }

    // The (2N+1)^2 matrix for the pairs 11, 22, 12 at one temperature. With
    // moment_errors, also the relative error of the moments that each pair's
    // relative_error implies (largest_moment_error of moment_error.hpp for l = 1, 2, N+1,
    // from the same rule and cross-sections; NaN for a pair without orbiting or without
    // relative_error). With part unlike or like, only those brackets (the other pairs'
    // moments are not formed, nor their moment_errors).
    SymmetricMatrix matrix(const PairCrossSections& pair11, const PairCrossSections& pair22,
                           const PairCrossSections& pair12, Work& work,
                           std::array<double, 3>* moment_errors = nullptr, MatrixPart part = MatrixPart::whole) const;
    // d0, a0, t^T a for every order 0..N from that matrix.
    SeriesAtPrecision solve_series(const SymmetricMatrix& A, Work& work) const;

    using Table2 = std::vector<std::vector<Real>>;
    using Table3 = std::vector<Table2>;
    // The moments M[l][r] of a pair at the working precision (l = 1..N+1, only even l
    // when even_only), r = 0..2N+1: the rule's only contact with the cross-sections,
    // so any other bracket sums (viscosity) built on them share its accuracy. With
    // moment_error, also the moments' view of pair.relative_error (as in matrix).
    Table2 moments(const PairCrossSections& pair, bool even_only, double* moment_error = nullptr) const;

private:
    // `mixture` once the other arguments are checked (std::invalid_argument).
    static const Mixture& checked(const Mixture& mixture, int N, mpfr_prec_t precision, int nodes,
                                  const CompositeShape& composite);
    // The moments by the composite rule of a pair with g_crit > 0 (from_l: only the
    // M_l(r), r >= l, that the brackets use; the others zero).
    // moment_error: where not null, the moments' view of pair.relative_error (see matrix).
    Table2 composite_moments(const PairCrossSections& pair, bool even_only, bool from_l,
                             double* moment_error = nullptr) const;
    // The moments the brackets use: M_l(r) for r >= l.
    Table2 bracket_moments(const PairCrossSections& pair, bool even_only, double* moment_error = nullptr) const;
    // Phi[l][k][s] = sum_{r=k}^{s-1} f(r) M[l][r] / ((r-k)! (s-1-r)!) for 1 <= l <= k <= N+1, k < s <= 2N+2
    Table3 Phi(const Table2& M, bool even_only) const;
    // G[L][k] = sum_l a_kl Phi_l(k, L+1-k) - sum_l b_kl Phi_l(k+1, L+2-k) (even l only)
    Table2 G_table(const Table3& Phi, bool even_only) const;
    // Sx(p, q) = sum_k P_k(p, q) G[L][k] (Ss: even l, divided by 2^L)
    Real regrouped_sum(int p, int q, const Table2& G, bool even_only) const;
    // V1[k][s] = sum_w u1_kw Phi_w(k, s) (one) or V0[k][s] = sum_w u0_kw Phi_(w+1)(k+1, s+1)
    Table2 V_table(const Table3& Phi, bool one) const;
    // S'(p, q) = sum_{k,j} Pi_kj [M1 V1(k, s) - M2 V0(k, s)], s = L+1-k-j, of the view
    Real S_prime(int p, int q, const Table2& V1, const Table2& V0, bool exchanged) const;

    Mixture mixture_;
    int N_;
    CompositeShape composite_;
    mpfr_prec_t precision_, work_precision_;
    MassFractions mass_;
    Prefactors factors_;
    std::vector<double> u_;  // the nodes, for the cross-sections
    Table2 omega_;           // [r][i] = W_i 2 u_i^(2r+3), r = 0..2N+1
    std::vector<Real> f_;          // [r] = (-1)^r 4^r (r+1)!/(2r+2)!
    std::vector<Real> factorial_;  // [d] = d!
    Table2 a_, b_;           // [k][l] = (-1)^l c_l/(l!(k-l)!), (-1)^l c_l/((l-1)!(k+1-l)!)
    Table2 u1_, u0_;         // [k][w] = E^(k-w) c_w/(w!(k-w)!), E^(k-w) c_(w+1)/(w!(k-w)!)
    Table3 P_;               // [p][q][k], p <= q
    std::vector<Table3> Pi_plain_, Pi_exchanged_;  // [p][q][k][j] with the mass powers of the view
    Real M1_, M2_;           // at the working precision
};

}  // namespace exact
