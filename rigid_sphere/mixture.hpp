#pragma once

#include <vector>

namespace exact {

// The physical input of a binary mixture, as the double model reads it: masses
// [kg per particle], like-pair diameters sigma1, sigma2 and the unlike-pair
// diameter sigma12 [m], mole fractions x1, x2.
struct Mixture {
    double m1, m2;
    double sigma1, sigma2, sigma12;
    double x1, x2;
};

// From the model's input shapes (sigma_matrix[i][i] the like pairs, [0][1] the
// unlike pair, [1][0] ignored). Throws std::invalid_argument, saying what was
// wrong, for missing entries, non-finite numbers, masses or diameters <= 0, or
// negative mole fractions.
Mixture mixture_from(const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
                     const std::vector<double>& mole_fractions);

}  // namespace exact
