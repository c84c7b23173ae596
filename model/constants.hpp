#pragma once

// Physical constants as fixed doubles. The two products take pi as 3.14159265359;
// these are the exact doubles of those products.
namespace constants {
constexpr double kB = 1.38064852e-23;              // Boltzmann constant [J/K]
constexpr double pi_kB = 4.337435247621906e-23;    // pi * kB
constexpr double two_pi_kB = 8.674870495243812e-23;  // 2 * pi * kB
}  // namespace constants
