#pragma once

#include <cstdint>

#include "fac.hpp"

// Entries per factor list of a Product.
constexpr int factor_capacity = 1000;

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
    // after the entries already there.
    void append_int(std::int32_t i);
    void append_double(double d);
    void append(const Product& q);              // q's integers, then q's doubles
    void append_factorial(std::int64_t n);      // 2, 3, ..., n (nothing for n <= 1)
    void append_power(std::int32_t base, std::int64_t power);  // the factors of ipow
    void clear() { int_count = 0; double_count = 0; }

private:
    void reserve_ints(std::int64_t extra) const;
    void reserve_doubles(std::int64_t extra) const;
};

// base to the power `power` as a Product: [1] for power 0, the floating factor
// pow(base, power) for a negative power, [+1] or [-1] for base -1, otherwise power
// integer factors base.
Product ipow(std::int32_t base, std::int32_t power);
