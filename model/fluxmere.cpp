// Model state: the inputs, the derived mass and mole fractions and diameters, and
// the construction that fills the matrix and the right-hand side.

#include "fluxmere.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "constants.hpp"

namespace {

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(what); }

// The entries the constructor reads: [i][i] of every row, [0][1], masses[i] for
// every row, and two mole fractions.
void check_shapes(const std::vector<double>& masses, const std::vector<std::vector<double>>& sigma_matrix,
                  const std::vector<double>& mole_fractions)
{
    const std::size_t rows = sigma_matrix.size();
    if (rows < 2) {
        refuse("sigma_matrix needs at least 2 rows, one per species; got " + std::to_string(rows));
    }
    for (std::size_t i = 0; i < rows; ++i) {
        // Row 0 must reach column 1 because sigma12 is read from [0][1]; a later row must only
        // reach its diagonal, so row 1 needs 2 entries and row 2 needs 3. Rows may therefore
        // differ in length.
        const std::size_t needed = i == 0 ? 2 : i + 1;
        if (sigma_matrix[i].size() < needed) {
            refuse("sigma_matrix row " + std::to_string(i) + " needs at least " + std::to_string(needed) +
                   " entries; got " + std::to_string(sigma_matrix[i].size()));
        }
    }
    // Surplus masses are accepted but never enter m0, whose sum runs over the rows of
    // sigma_matrix.
    if (masses.size() < rows) {
        refuse("masses needs at least " + std::to_string(rows) + " entries, one per row of sigma_matrix; got " +
               std::to_string(masses.size()));
    }
    if (mole_fractions.size() < 2) {
        refuse("mole_fractions needs at least 2 entries, one per species; got " +
               std::to_string(mole_fractions.size()));
    }
}

}  // namespace

Fluxmere::Fluxmere(const std::vector<double>& masses_in, const std::vector<std::vector<double>>& sigma_matrix_in,
                   const std::vector<double>& mole_fractions_in, std::int32_t N_in)
    : masses(masses_in),
      sigma_matrix(sigma_matrix_in),
      mole_fractions(mole_fractions_in),
      N(N_in),
      T(100.0),
      M1(0.0),
      M2(0.0),
      x1(0.0),
      x2(0.0),
      sigma1(0.0),
      sigma2(0.0),
      sigma12(0.0),
      m0(0.0)
{
    // Must come before the first element is read below, since operator[] checks no bounds.
    check_shapes(masses, sigma_matrix, mole_fractions);

    // N is widened before doubling, so the product cannot overflow. N = 0 gives n = 1, N = -1
    // gives -1 and is refused, and N = 1073741824 gives 2147483649, too large for 32 bits.
    const std::int64_t n = 2 * std::int64_t{N} + 1;
    if (n < 0 || n > std::numeric_limits<std::int32_t>::max()) {
        throw std::length_error("cannot create std::vector larger than max_size()");
    }
    // Tested before the allocation, so an order such as 83 is refused without first claiming its
    // 167 x 167 matrix.
    if (N > max_order) {
        throw std::overflow_error("order N = " + std::to_string(N) +
                                  " needs factor lists beyond their capacity of 1000 entries; the largest order is " +
                                  std::to_string(max_order));
    }
    const auto size = static_cast<std::size_t>(n);
    A_matrix.assign(size, std::vector<double>(size, 0.0));
    delta_vector.assign(size, 0.0);

    // Every row adds its mass, so with a third row M1 + M2 falls below 1.
    for (std::size_t i = 0; i < sigma_matrix.size(); ++i) {
        sigma.push_back(sigma_matrix[i][i]);
        m0 = masses[i] + m0;
    }
    x1 = mole_fractions[0];
    x2 = mole_fractions[1];
    sigma1 = sigma[0];
    sigma2 = sigma[1];
    sigma12 = sigma_matrix[0][1];
    // The divisions wait for the loop because m0 is complete only after the last row.
    M1 = masses[0] / m0;
    M2 = masses[1] / m0;

    // Runs once the diameters, the fractions and the zeroed matrix are in place.
    assemble();

    // 1.5 sqrt(kB T / m0), a speed [m/s]
    delta_vector[static_cast<std::size_t>(N)] = std::sqrt((T * constants::kB) / m0) * 1.5;
}
