#pragma once

#include <cstdint>

// n! as a double, correctly rounded (exact through 22!, round-to-nearest-even
// beyond, +infinity from 171! on, 1 for n <= 1).
double factorial_as_double(std::int64_t n);
