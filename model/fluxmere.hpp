#pragma once

#include <cstdint>
#include <vector>

class BracketSum;
struct MassFractionPowers;

// A binary mixture of hard-sphere molecules and the linear system of its
// Sonine-polynomial expansion to order N: the (2N+1)x(2N+1) matrix A_matrix
// (row p+N, column q+N for orders p, q in -N..N; positive orders belong to
// species 1, negative ones to species 2) and the right-hand side delta_vector.
// The constructor does all the work; afterwards the model is a read-only
// container of results and the context for the coefficients and brackets.
//
// Species 1 is index 0 and species 2 index 1 of every input. Masses are in kg per
// particle, diameters in metres; the temperature is fixed at 100 K.
class Fluxmere {
public:
    // Throws std::invalid_argument for inputs too short for the entries it reads,
    // std::length_error when 2N+1 is negative or does not fit in 32 bits, and
    // std::overflow_error when N > max_order (factor lists would overflow).
    Fluxmere(const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
             const std::vector<double>& mole_fractions, std::int32_t N);

    // The largest order whose matrix fits the factor lists of the coefficient terms.
    static constexpr std::int32_t max_order = 82;

    std::vector<std::vector<double>> get_A_matrix() const { return A_matrix; }
    std::vector<double> get_delta_vector() const { return delta_vector; }

    // Combinatorial coefficients of the expansion (Sonine orders p, q; collision
    // order l, r). A and A_trippleprime depend on their arguments alone, A_prime
    // also on the mass fractions.
    double A(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t l) const;
    double A_prime(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t l) const;
    double A_trippleprime(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t l) const;

    // Dimensionless rigid-sphere collision integral W(l, r).
    double omega_reduced(std::int32_t l, std::int32_t r) const;
    // Collision integral of a pair: 1 and 2 the like pairs, anything else the unlike pair.
    double omega_pair(std::int32_t ij, std::int32_t l, std::int32_t r) const;

    // Bracket integrals. For ij = 21, H_ij and H_i see the mass fractions exchanged
    // (species 2 in the role of species 1) for the duration of the call.
    double H_ij(std::int32_t p, std::int32_t q, std::int32_t ij);
    double H_i(std::int32_t p, std::int32_t q, std::int32_t ij);
    double H_simple(std::int32_t p, std::int32_t q, std::int32_t ij) const;

    // Element (p, q) of A_matrix, for -N <= q <= p <= N.
    double matrix_element(std::int32_t p, std::int32_t q);

    // Inputs and derived values; read-only after construction except for the
    // temporary exchange of M1 and M2 inside H_ij and H_i.
    std::vector<double> masses;
    std::vector<std::vector<double>> sigma_matrix;
    std::vector<double> sigma;  // like-pair diameters sigma_matrix[i][i]
    std::vector<double> mole_fractions;
    std::int32_t N;
    double T;    // temperature [K]
    double M1;   // mass fraction masses[0] / m0
    double M2;   // mass fraction masses[1] / m0
    double x1;   // mole fraction of species 1
    double x2;   // mole fraction of species 2
    double sigma1;
    double sigma2;
    double sigma12;  // unlike-pair diameter sigma_matrix[0][1]
    double m0;       // total mass, summed over the rows of sigma_matrix
    std::vector<std::vector<double>> A_matrix;
    std::vector<double> delta_vector;

private:
    // The terms of one coefficient appended to a bracket sum whose coefficient is
    // open, which they then close; A_prime with the powers of the current mass
    // fractions shared across calls.
    void A_terms(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t l, BracketSum& S) const;
    void A_prime_terms(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t l, MassFractionPowers& powers,
                       BracketSum& S) const;
    void A_trippleprime_terms(std::int32_t p, std::int32_t q, std::int32_t r, std::int32_t l, BracketSum& S) const;
    void assemble();
};
