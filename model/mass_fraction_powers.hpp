#pragma once

#include <array>
#include <cmath>
#include <cstdint>

// pow(base, e) for integer exponents, each computed once. The terms of the
// mass-dependent coefficient share a handful of powers of the mass fractions, and
// so do all the coefficients of one bracket.
class PowerCache {
public:
    explicit PowerCache(double base) : base_(base) {}

    double operator()(std::int64_t e)
    {
        if (e < 0 || e >= capacity) return std::pow(base_, static_cast<double>(e));
        if (!known_[e]) {
            value_[e] = std::pow(base_, static_cast<double>(e));
            known_[e] = true;
        }
        return value_[e];
    }

private:
    static constexpr std::int64_t capacity = 512;
    const double base_;
    std::array<double, capacity> value_;
    std::array<bool, capacity> known_{};
};

// The quantities of A_prime that depend on the mass fractions alone, for the
// fractions as they stand when it is made (exchanged or not):
// E = (M1^2 + M2^2)/(2 M1 M2), F = (M1 - M2)/M2, and their powers.
struct MassFractionPowers {
    MassFractionPowers(double M1, double M2)
        : E((M1 * M1 + M2 * M2) / ((2.0 * M1) * M2)),
          F((M1 - M2) / M2),
          E_to(E),
          F_to(F),
          M1_to(M1),
          M2_to(M2)
    {
    }

    const double E;
    const double F;
    PowerCache E_to;
    PowerCache F_to;
    PowerCache M1_to;
    PowerCache M2_to;
};
