#pragma once

#include "product.hpp"

// A quotient of two unevaluated Products. Evaluation first strikes out equal
// integer factors standing at matching positions above and below the line
// (writing 1 over both), then multiplies out each side and divides; this keeps
// terms such as 500!/499! finite.
struct Frac {
    Product numerator;
    Product denominator;

    // Empty lists above and below (value 1); the coefficient sums refill one
    // such record term after term instead of building temporaries.
    Frac() = default;
    Frac(const Product& num, const Product& den) : numerator(num), denominator(den) {}
    explicit Frac(const Product& num) : numerator(num), denominator(1) {}

    // Strikes out equal non-zero integer factors at matching positions (writing 1
    // over both): the numerator is walked in blocks as long as the denominator, each
    // matched against the denominator's positions 0, 1, ...; the one numerator
    // position after each block is compared with nothing.
    void cancel();

    // The value, after cancelling in place. Cancelled pairs become 1 over 1, so a
    // second evaluation compares the same positions and returns the same value.
    double eval();
};

Frac operator/(const Product& a, const Product& b);
Frac operator/(double d, const Product& p);
Frac operator/(const Product& p, double d);

Frac operator*(const Frac& f, const Frac& g);      // numerators joined, denominators joined
Frac operator*(const Frac& f, const Product& p);   // p joins the numerator
Frac operator*(const Product& p, const Frac& f);   // p joins the numerator, after f's
Frac operator*(const Frac& f, std::int32_t i);     // i appended to the numerator's integers
Frac operator*(const Frac& f, double d);           // d appended to the numerator's doubles

Frac operator/=(Frac& f, const Frac& g);     // g's denominator above, g's numerator below
Frac operator/=(Frac& f, const Product& p);  // p joins the denominator

// f.eval() + g.eval(), f first; both operands are left cancelled.
double operator+(Frac& f, Frac& g);
// Adds the value of a copy of f to x; the caller's Frac keeps its built state.
double operator+=(double& x, Frac f);
