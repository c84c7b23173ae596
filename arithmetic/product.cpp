/*
 * Builds, copies, joins and multiplies out factor lists. The value constructors start from empty
 * counts and then append, so the capacity check covers them too. The counts alone decide which
 * entries belong to the product.
 */
#include "product.hpp"

#include <stdexcept>
#include <string>

#include "object_id.hpp"

void throw_factor_capacity(const char* list, std::int64_t needed)
{
    throw std::overflow_error(std::string("Product factor list overflow: the ") + list +
                              " list holds at most " + std::to_string(factor_capacity) +
                              " entries, " + std::to_string(needed) + " needed");
}

Product::Product() : id(draw_object_id()), int_count(0), double_count(0) {}

Product::Product(std::int32_t i) : Product() { append_int(i); }

Product::Product(double d) : Product() { append_double(d); }

Product::Product(Fac f) : Product() { append_factorial(f.n); }

Product::Product(const Product& other)
    : id(draw_object_id()), int_count(other.int_count), double_count(other.double_count)
{
    // Entries past the counts stay uninitialised: copying a product of Fac(5) and 0.5 copies four
    // integers and one double.
    for (std::int32_t k = 0; k < int_count; ++k) int_factors[k] = other.int_factors[k];
    for (std::int32_t k = 0; k < double_count; ++k) double_factors[k] = other.double_factors[k];
}

double Product::eval() const
{
    double value = 1.0;
    // Converting each factor first avoids integer overflow, but a long list can still reach
    // infinity, as 171! does.
    for (std::int32_t k = 0; k < int_count; ++k) value *= static_cast<double>(int_factors[k]);
    for (std::int32_t k = 0; k < double_count; ++k) value *= double_factors[k];
    return value;
}

void Product::append(const Product& q)
{
    // Counts are read before writing, so p.append(p) doubles p's lists.
    const std::int32_t q_ints = q.int_count;
    const std::int32_t q_doubles = q.double_count;
    // Both lists are checked before either is written, so a throw leaves the product unchanged.
    // With 990 integers present, 10 more fit and 11 throw.
    if (q_ints > factor_capacity - int_count) throw_factor_capacity("integer", std::int64_t{int_count} + q_ints);
    if (q_doubles > factor_capacity - double_count) {
        throw_factor_capacity("floating", std::int64_t{double_count} + q_doubles);
    }
    for (std::int32_t k = 0; k < q_ints; ++k) int_factors[int_count + k] = q.int_factors[k];
    for (std::int32_t k = 0; k < q_doubles; ++k) double_factors[double_count + k] = q.double_factors[k];
    // The counts advance last because the loops above use them as the offset of the first free
    // entry.
    int_count += q_ints;
    double_count += q_doubles;
}

Product ipow(std::int32_t base, std::int32_t power)
{
    Product result;
    result.append_power(base, power);
    return result;
}
