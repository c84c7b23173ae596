/*
 * Builds each factorial exactly as a multi-limb integer and rounds it to a double once, so no
 * error carries from one factorial to the next. The first lookup fills a table by multiplying one
 * running integer by 1, 2, 3 and so on, converting it after each step. Later lookups only read
 * that table.
 */
#include "factorial.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr int largest_finite = 170;  // 171! exceeds the largest double

// n! for n <= 170 in base 2^32, least significant limb first: 170! < 2^1020.
class BigFactorial {
public:
    void multiply(std::uint32_t k)
    {
        std::uint64_t carry = 0;
        for (int i = 0; i < used_; ++i) {
            // Cannot overflow: with limb, k and carry at most 2^32 - 1, x is at most (2^32 - 1) *
            // 2^32.
            const std::uint64_t x = std::uint64_t{limbs_[i]} * k + carry;
            limbs_[i] = static_cast<std::uint32_t>(x);
            carry = x >> 32;
        }
        if (carry != 0) limbs_[used_++] = static_cast<std::uint32_t>(carry);
    }

    // Round to the nearest double, ties to even.
    double to_double() const
    {
        const int top = used_ - 1;
        // __builtin_clz(0) is undefined, so the top limb must be non-zero; starting from 1 and
        // multiplying by k >= 1 keeps it so.
        const int top_bits = 32 - __builtin_clz(limbs_[top]);
        const int bits = 32 * top + top_bits;
        if (bits <= 64) {
            std::uint64_t v = 0;
            for (int i = top; i >= 0; --i) v = (v << 32) | limbs_[i];
            return round_to_double(v, false, 0);
        }
        // The leading 64 bits, and whether anything below them is non-zero.
        const int shift = bits - 64;
        // 23! has 75 bits: shift is 11, rounding drops 11 more, and the 53-bit mantissa is scaled
        // by 2^22.
        std::uint64_t lead = 0;
        for (int b = bits - 1; b >= shift; --b) lead = (lead << 1) | bit(b);
        bool sticky = false;
        for (int b = shift - 1; b >= 0 && !sticky; --b) sticky = bit(b) != 0;
        return round_to_double(lead, sticky, shift);
    }

private:
    std::uint64_t bit(int b) const { return (limbs_[b / 32] >> (b % 32)) & 1u; }

    // v * 2^exponent, with `sticky` standing for non-zero bits below v.
    static double round_to_double(std::uint64_t v, bool sticky, int exponent)
    {
        const int v_bits = 64 - __builtin_clzll(v);
        if (v_bits <= 53) return std::ldexp(static_cast<double>(v), exponent);
        const int drop = v_bits - 53;
        std::uint64_t mantissa = v >> drop;
        const std::uint64_t rest = v & ((std::uint64_t{1} << drop) - 1);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        // At exactly half, sticky bits put the true value above the tie; without them only an odd
        // mantissa goes up. A carry to 2^53 still converts exactly.
        if (rest > half || (rest == half && (sticky || (mantissa & 1u)))) ++mantissa;
        return std::ldexp(static_cast<double>(mantissa), exponent + drop);
    }

    std::array<std::uint32_t, 34> limbs_{1};
    int used_ = 1;
};

std::array<double, largest_finite + 1> make_table()
{
    std::array<double, largest_finite + 1> table{};
    BigFactorial f;
    table[0] = 1.0;
    for (int n = 1; n <= largest_finite; ++n) {
        f.multiply(static_cast<std::uint32_t>(n));
        table[n] = f.to_double();
    }
    return table;
}

}  // namespace

double factorial_as_double(std::int64_t n)
{
    static const std::array<double, largest_finite + 1> table = make_table();
    // Also keeps negative n from indexing the table.
    if (n <= 1) return 1.0;
    if (n > largest_finite) return std::numeric_limits<double>::infinity();
    return table[n];
}
