#pragma once

#include "fac.hpp"
#include "product.hpp"

// Multiplication never multiplies out: it places factors into the lists in a fixed
// order. In-place forms change the left operand and return a copy of it.

Product operator*=(Product& p, std::int32_t i);    // i appended to the integers
Product operator*=(Product& p, double d);          // d appended to the doubles
Product operator*=(Product& p, const Product& q);  // q's lists appended to p's

Product operator*(const Product& p, const Product& q);  // p's factors, then q's
Product operator*(std::int32_t i, const Product& p);    // p's integers, then i
Product operator*(double d, const Product& p);          // p's doubles, then d

Product operator*(Fac a, Fac b);     // 2..a.n, then 2..b.n
Product operator*(Fac a, double d);  // 2..a.n and the double d
Product operator*(double d, Fac a);  // the same as Fac a * d
