#pragma once

#include <mpfr.h>

#include <array>
#include <functional>
#include <vector>

#include "numeric/real.hpp"
#include "numeric/symmetric_matrix.hpp"
#include "potentials/energy_nodes.hpp"
#include "potentials/generating_tables.hpp"
#include "rigid_sphere/mass_fractions.hpp"
#include "rigid_sphere/mixture.hpp"
#include "rigid_sphere/prefactors.hpp"
#include "rigid_sphere/viscosity_model.hpp"
#include "runtime/work.hpp"

namespace viscosity {

// The viscosity matrix and eta of every order for any potentials: the brackets
//   S(p, q) = sum_{l, r} kappa_pq(l, r) c_l M_l(r)
// from the generating-function tables of the mixture's mass ratio (built once) and
// the energy-node moments M_l(r) of each pair at one temperature (l <= N+2, r <= 2N+2:
// those of an energy-node model of order N+1), in the nested basis and with the
// 100 K prefactors of the rigid-sphere viscosity model (sigma the potentials' length
// scales), so that rigid spheres (M_l(r) = (r+1)!) give the same matrix. The like
// pairs take even l only (their odd-l parts of self + cross cancel).
class NodeViscosityModel {
public:
    // The largest order: the tables hold O(N^3) numbers of O(N) bits; measured on one
    // core at 256 bits, order 40 builds in 3.5 s and takes 0.45 s per temperature,
    // order 60 12.6 s and 2 s.
    static constexpr int max_order = 40;

    // nodes = 0: the energy-node model's default at order N+1; composite: the shape of
    // its rule for cross-sections with orbiting. Throws
    // std::invalid_argument for bad inputs, for N outside 0..max_order, for a mole
    // fraction that is not > 0.
    // Before any work: exact::RequestTooLarge when the construction and one temperature
    // are estimated beyond the limits of runtime/request_bounds.hpp; exact::OutOfMemory
    // when the memory is not there.
    // control: as for the energy-node model, which it passes it to.
    NodeViscosityModel(const exact::Mixture& mixture, int N, mpfr_prec_t precision = 256, int nodes = 0,
                       const exact::CompositeShape& composite = {}, const exact::Control& control = {});

    // Estimates of the construction and of one temperature's eta series.
    static exact::Cost construction_cost(int N, mpfr_prec_t precision, int nodes);
    static exact::Cost temperature_cost(int N, mpfr_prec_t precision);
    // Refuses, as the constructor would, a model of these arguments (the arguments,
    // then the estimate), before any work.
    static void check_request(int N, mpfr_prec_t precision, int nodes = 0, const exact::CompositeShape& composite = {});

    int N() const { return N_; }
    int nodes() const { return moments_.nodes(); }
    const exact::CompositeShape& composite() const { return moments_.composite(); }
    mpfr_prec_t precision() const { return precision_; }

    // Omega^(2,2)* = M_2(2) / 3! of the pairs 11, 22, 12 by this model's energy rule, for a
    // check of the rule against an independent quadrature.
    using Omega22 = std::array<double, 3>;

    // The 2(N+1) x 2(N+1) matrix for the pairs 11, 22, 12 at one temperature (their
    // cross-sections for l = 1..N+2); with omega22 set, their Omega^(2,2)* too; with
    // moment_errors, the moments' view of each pair's relative_error (that of an
    // energy-node model of order N + 1: EnergyNodeModel::matrix). With part unlike or
    // like, only those brackets, as EnergyNodeModel::matrix (omega22 and moment_errors
    // then only of the pairs whose moments are formed).
    exact::SymmetricMatrix matrix(const exact::PairCrossSections& pair11, const exact::PairCrossSections& pair22,
                                  const exact::PairCrossSections& pair12, exact::Work& work,
                                  Omega22* omega22 = nullptr, std::array<double, 3>* moment_errors = nullptr,
                                  exact::MatrixPart part = exact::MatrixPart::whole) const;
    // The same from moment tables M[l][r] (the like pairs' even l only), for callers
    // that have them (those of the pairs that part leaves out are not read).
    exact::SymmetricMatrix matrix_of_moments(const GeneratingTable::Table2& M11, const GeneratingTable::Table2& M22,
                                             const GeneratingTable::Table2& M12, exact::Work& work,
                                             exact::MatrixPart part = exact::MatrixPart::whole) const;
    // eta of every order 0..N at the 100 K prefactors. Throws exact::NotPositiveDefinite.
    EtaSeries solve_series(const exact::SymmetricMatrix& M, exact::Work& work) const;

private:
    // `mixture` once the request is checked (check_request) and its fractions are > 0.
    static const exact::Mixture& admitted(const exact::Mixture& mixture, int N, mpfr_prec_t precision, int nodes,
                                          const exact::CompositeShape& composite);

    exact::Mixture mixture_;
    int N_;
    mpfr_prec_t precision_, work_precision_;
    exact::MassFractions mass_;
    exact::Prefactors factors_;
    exact::EnergyNodeModel moments_;
    exact::MemoryAccount memory_;  // of the tables, checked as they fill
    GeneratingTable self_plain_, self_exchanged_, cross_, simple_self_, simple_cross_;
};

}  // namespace viscosity
