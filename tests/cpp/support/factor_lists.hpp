#pragma once

#include <cstdint>
#include <vector>

#include "arithmetic/product.hpp"

// The used entries of a Product's lists, for comparing factor orders.
inline std::vector<std::int32_t> ints_of(const Product& p)
{
    return std::vector<std::int32_t>(p.int_factors, p.int_factors + p.int_count);
}

inline std::vector<double> doubles_of(const Product& p)
{
    return std::vector<double>(p.double_factors, p.double_factors + p.double_count);
}

// A Product holding exactly the given integer and floating factors.
inline Product product_of(const std::vector<std::int32_t>& ints, const std::vector<double>& doubles = {})
{
    Product p;
    for (const std::int32_t i : ints) p.append_int(i);
    for (const double d : doubles) p.append_double(d);
    return p;
}
