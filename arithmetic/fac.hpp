#pragma once

#include <cstdint>

// n!, kept symbolic: a Product built from it holds the factors 2, 3, ..., n.
struct Fac {
    std::int32_t n;

    explicit Fac(std::int32_t n) : n(n) {}

    // n! as a signed 64-bit integer; 1 for n <= 1. Exact up to 20!; throws
    // std::overflow_error for n >= 21, whose factorial does not fit.
    std::int64_t eval() const;
};
