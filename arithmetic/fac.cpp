/*
 * Multiplies n! out in 64-bit integers, rejecting an n that is too large before the loop so the
 * signed product cannot overflow.
 */
#include "fac.hpp"

#include <stdexcept>
#include <string>

std::int64_t Fac::eval() const
{
    constexpr std::int32_t largest_exact = 20;  // 21! > INT64_MAX
    if (n > largest_exact) {
        throw std::overflow_error("Fac(" + std::to_string(n) +
                                  ").eval(): n! does not fit in a signed 64-bit integer for n > 20");
    }
    std::int64_t value = 1;
    for (std::int32_t k = 1; k <= n; ++k) value *= k;
    return value;
}
