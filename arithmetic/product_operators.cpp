/*
 * Turns multiplication into list appends, so a full list is refused by Product itself. The binary
 * forms append to a local result and leave their operands unchanged.
 */
#include "product_operators.hpp"

Product operator*=(Product& p, std::int32_t i)
{
    p.append_int(i);
    // The returned copy is a separate Product with its own id; changing it does not reach p.
    return p;
}

Product operator*=(Product& p, double d)
{
    p.append_double(d);
    return p;
}

Product operator*=(Product& p, const Product& q)
{
    p.append(q);
    return p;
}

Product operator*(const Product& p, const Product& q)
{
    Product result(p);
    result.append(q);
    return result;
}

Product operator*(std::int32_t i, const Product& p)
{
    Product result(p);
    // The left operand lands last: 7 times a product holding 2, 3 gives 2, 3, 7.
    result.append_int(i);
    return result;
}

Product operator*(double d, const Product& p)
{
    Product result(p);
    result.append_double(d);
    return result;
}

Product operator*(Fac a, Fac b)
{
    Product result;
    result.append_factorial(a.n);
    result.append_factorial(b.n);
    return result;
}

Product operator*(Fac a, double d)
{
    Product result(a);
    result.append_double(d);
    return result;
}

Product operator*(double d, Fac a) { return a * d; }
