#pragma once

#include <cmath>
#include <cstdint>

#include "fac.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Entries per factor list of a Product.
constexpr int factor_capacity = 1000;

// The refusal of a list that would grow beyond factor_capacity: std::overflow_error
// naming the list ("integer" or "floating") and the entries it would need.
[[noreturn]] void throw_factor_capacity(const char* list, std::int64_t needed);

// An unevaluated product: integer factors and floating factors, multiplied out only
// by eval(), in list order, integers first. The order of the entries is part of the
// value's state, because fraction cancellation pairs factors by position.
//
// A plain value record with fixed capacity: no heap memory. Copy construction copies
// only the used entries and draws a fresh id; assignment copies the whole record,
// the id included. Every append checks the capacity first and throws
// std::overflow_error without writing anything when a list would overflow.
struct Product {
    std::int32_t id;
    std::int32_t int_count;
    std::int32_t double_count;
    std::int32_t int_factors[factor_capacity];
    double double_factors[factor_capacity];

    // The empty product (value 1).
    Product();
    // Integer factors [i].
    explicit Product(std::int32_t i);
    // Floating factors [d].
    explicit Product(double d);
    // Integer factors [2, 3, ..., f.n]; empty for f.n <= 1.
    explicit Product(Fac f);

    Product(const Product& other);
    Product& operator=(const Product& other) = default;

    // 1.0 times every integer factor (converted to double) and then every floating
    // factor, one multiplication at a time in list order.
    double eval() const;

    // Builders used by the operators and by the coefficient sums. Each one appends
    // after the entries already there (through a FactorAppender, below).
    void append_int(std::int32_t i);
    void append_double(double d);
    // q's integers, then q's doubles (p.append(p) doubles p's lists).
    void append(const Product& q);
    // 2, 3, ..., n (nothing for n <= 1).
    void append_factorial(std::int64_t n);
    // The factors of ipow(base, power).
    void append_power(std::int32_t base, std::int64_t power);

    void clear()
    {
        int_count = 0;
        double_count = 0;
    }
};

// Appends factors to a Product, keeping its two counts in locals until commit().
// The counts and the integer list are both 32-bit ints, so with the counts in the
// record the compiler has to assume that any store into the list may change them,
// and reloads them after every store; the dozen appends of a coefficient term then
// wait on one another. Nothing changes in the Product before commit(); a refusal
// (std::overflow_error, nothing written within the counts) leaves it as it was.
class FactorAppender {
public:
    explicit FactorAppender(Product& p) : p_(p), ints_(p.int_count), doubles_(p.double_count) {}
    FactorAppender(const FactorAppender&) = delete;
    FactorAppender& operator=(const FactorAppender&) = delete;

    void append_int(std::int32_t i)
    {
        reserve_ints(1);
        p_.int_factors[ints_++] = i;
    }

    void append_double(double d)
    {
        reserve_doubles(1);
        p_.double_factors[doubles_++] = d;
    }

    // 2, 3, ..., n (nothing for n <= 1).
    void append_factorial(std::int64_t n)
    {
        if (n < 2) return;
        append_run(n - 1, 2, 1);
    }

    // The factors of ipow(base, power): [1] for power 0, the floating factor
    // pow(base, power) for a negative power, [+1] or [-1] for base -1, otherwise
    // power integer factors base.
    void append_power(std::int32_t base, std::int64_t power)
    {
        if (power == 0) {
            append_int(1);
        } else if (power < 0) {
            append_double(std::pow(static_cast<double>(base), static_cast<double>(power)));
        } else if (base == -1) {
            append_int(power % 2 == 0 ? 1 : -1);
        } else {
            append_run(power, base, 0);
        }
    }

    void commit()
    {
        p_.int_count = ints_;
        p_.double_count = doubles_;
    }

private:
    // extra entries first, first + step, first + 2 step, ... (step 0 or 1), refused
    // like every append when they do not fit. Where the list has room to spare,
    // whole blocks of run_block entries are stored, up to run_block - 1 past the new
    // end; those lie beyond the count and mean nothing. One block covers most runs
    // of a term, so the store loop runs the same number of times from term to term
    // and its exit is predicted instead of mispredicted at nearly every run.
    void append_run(std::int64_t extra, std::int32_t first, std::int32_t step)
    {
        std::int32_t* const out = p_.int_factors + ints_;
        std::int32_t k = 0;
#ifdef __SSE2__
        if (extra <= factor_capacity - (run_block - 1) - ints_) {
            const auto count = static_cast<std::int32_t>(extra);
            __m128i v = _mm_setr_epi32(first, first + step, first + 2 * step, first + 3 * step);
            const __m128i d = _mm_set1_epi32(4 * step);
            for (; k < count; k += run_block) {
                for (int s = 0; s < run_block; s += 4) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + s), v);
                    v = _mm_add_epi32(v, d);
                }
            }
            ints_ += count;
            return;
        }
#endif
        reserve_ints(extra);
        const auto count = static_cast<std::int32_t>(extra);
        for (; k < count; ++k) out[k] = first + step * k;
        ints_ += count;
    }

    void reserve_ints(std::int64_t extra) const
    {
        if (extra > factor_capacity - ints_) throw_factor_capacity("integer", ints_ + extra);
    }

    void reserve_doubles(std::int64_t extra) const
    {
        if (extra > factor_capacity - doubles_) throw_factor_capacity("floating", doubles_ + extra);
    }

    static constexpr int run_block = 16;  // entries, a multiple of four
    Product& p_;
    std::int32_t ints_;
    std::int32_t doubles_;
};

inline void Product::append_int(std::int32_t i)
{
    FactorAppender a(*this);
    a.append_int(i);
    a.commit();
}

inline void Product::append_double(double d)
{
    FactorAppender a(*this);
    a.append_double(d);
    a.commit();
}

inline void Product::append_factorial(std::int64_t n)
{
    FactorAppender a(*this);
    a.append_factorial(n);
    a.commit();
}

inline void Product::append_power(std::int32_t base, std::int64_t power)
{
    FactorAppender a(*this);
    a.append_power(base, power);
    a.commit();
}

// base to the power `power` as a Product: [1] for power 0, the floating factor
// pow(base, power) for a negative power, [+1] or [-1] for base -1, otherwise power
// integer factors base.
Product ipow(std::int32_t base, std::int32_t power);
