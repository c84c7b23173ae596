#pragma once

#include <mpfr.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "brackets/rigid_sphere_viscosity.hpp"
#include "numeric/real.hpp"
#include "numeric/symmetric_matrix.hpp"
#include "rigid_sphere/mass_fractions.hpp"
#include "rigid_sphere/mixture.hpp"
#include "rigid_sphere/prefactors.hpp"
#include "runtime/work.hpp"

namespace viscosity {

// Position of the function of species 1 or 2 and order p in the nested basis
// (1,0), (2,0), (1,1), (2,1), ...: the matrix of every order n <= N is the leading
// 2(n+1) block, so one Cholesky factorisation serves every order.
inline std::size_t position(int species, int p) { return static_cast<std::size_t>(2 * p + species - 1); }

// Units of work that build_viscosity_matrix reports.
std::size_t matrix_work_units(int N);

// The Gram matrix of the viscosity basis (S_{5/2}^(p)(C_i^2) C_i°C_i of species i)
// in the mixture bracket x1^2 [,]_1 + x2^2 [,]_2 + x1 x2 [,]_12:
//   (1,p)(1,q): x1^2 8 g1 Ss(p,q) + x1 x2 8 g12 S'(p,q)
//   (2,p)(2,q): x2^2 8 g2 Ss(p,q) + x1 x2 8 g12 S'_exchanged(p,q)
//   (1,p)(2,q): x1 x2 8 g12 Sx(p,q)
// with the rigid-sphere sums S = sum kappa(l,r) W(l,r), so that 8 g S = sum 8 kappa Omega^(l)(r).
exact::SymmetricMatrix build_viscosity_matrix(const brackets::RigidSphereViscositySums& sums,
                                              const exact::Prefactors& factors, exact::Work& work);

// The viscosity of every order n = 0..N at one precision and temperature.
struct EtaSeries {
    mpfr_prec_t precision;
    double T;                      // [K]
    std::vector<exact::Real> eta;  // [Pa s]
};

// eta of every order from the Cholesky factor L of a viscosity matrix built with the
// 100 K prefactors f: with y = L^-1 r, r = (x1, x2) on the two p = 0 functions,
// eta_n = (5 kB / 2) sqrt(100 K T) |y|^2 over the first 2(n+1) entries (the matrix goes
// as sqrt(T) through its prefactors).
EtaSeries eta_from_factor(const exact::SymmetricMatrix& L, const exact::Prefactors& f, double T, exact::Work& work);

// The shear viscosity of a binary rigid-sphere mixture at every order 0..N, from the
// exact rigid-sphere sums. With Phi_i = -B_i(C_i) C_i°C_i : grad u and
// B_i = sum_p b_ip S_{5/2}^(p)(C_i^2), the Chapman-Enskog equations projected on the
// basis are M b = (5 / n) r, r = (x1, x2) on the two p = 0 functions (the moment
// <C°C : C°C> = 5/2 of a Maxwellian), and the pressure tensor gives
//   eta = (kT/2) sum_i n_i b_i0 = (5 kT / 2) r^T M^-1 r,
// a variational form (eta never decreases as N grows). Inputs as for the exact
// diffusion model (masses [kg], sigma_matrix 2x2 [m], mole_fractions), T = 100 K;
// every matrix element is proportional to sqrt(T), so eta(T) = eta(100 K) sqrt(T / 100 K).
class ExactViscosityModel {
public:
    // Throws std::invalid_argument for bad inputs, for N outside 0..max_order or a
    // precision outside 53..2^20 bits; exact::RequestTooLarge beyond the limits (see
    // check_request), exact::OutOfMemory when the memory is not there;
    // exact::Interrupted when the control's check asks to stop.
    ExactViscosityModel(const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
                        const std::vector<double>& mole_fractions, int N, mpfr_prec_t precision = 256,
                        const exact::Control& control = {});

    // The largest order accepted, and rough estimates of what an order costs on one
    // core: seconds, and the peak memory [bytes] of the exact sums.
    static constexpr int max_order = 150;
    static double estimated_seconds(int N);
    static double estimated_bytes(int N);
    static std::size_t work_units(int N);
    // Refuses, as the constructor and solve_series would, a model of this mixture and
    // order at `precision` bits solved at `precision` and at `check_precision` bits:
    // std::invalid_argument, or exact::RequestTooLarge (the estimated time or memory
    // beyond the limits of runtime/request_bounds.hpp), before any work.
    static void check_request(const exact::Mixture& mixture, int N, mpfr_prec_t precision,
                              mpfr_prec_t check_precision);

    int N() const { return N_; }
    mpfr_prec_t precision() const { return precision_; }
    const exact::Mixture& mixture() const { return mixture_; }
    const brackets::RigidSphereViscositySums& sums() const { return *sums_; }
    const exact::SymmetricMatrix& matrix() const { return matrix_; }

    // eta of every order at the given precision (0: the working one) and temperature
    // T [K], from one factorisation of the 100 K matrix. Throws exact::NotPositiveDefinite
    // when a leading block is not, std::invalid_argument unless 0 < T < inf.
    EtaSeries solve_series(mpfr_prec_t precision = 0, const exact::Control& control = {}, double T = 100.0) const;

private:
    exact::Mixture mixture_;
    mpfr_prec_t precision_;
    int N_;
    exact::MassFractions mass_;
    std::shared_ptr<const brackets::RigidSphereViscositySums> sums_;
    exact::SymmetricMatrix matrix_;
};

}  // namespace viscosity
