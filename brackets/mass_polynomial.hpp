#pragma once

#include <gmpxx.h>

#include <map>
#include <string>
#include <utility>

namespace brackets {

// A polynomial in the two mass fractions M1, M2 with exact rational coefficients,
// sum_{a,b} c_ab M1^a M2^b. M1 + M2 = 1 is not used to simplify it, so the same
// coefficient can be read for either view of a mixture by exchanging M1 and M2.
class MassPolynomial {
public:
    MassPolynomial() = default;
    MassPolynomial(const mpq_class& constant);  // NOLINT: a constant is a polynomial
    MassPolynomial(int constant) : MassPolynomial(mpq_class(constant)) {}  // NOLINT

    static MassPolynomial M1() { return monomial(1, 0); }
    static MassPolynomial M2() { return monomial(0, 1); }
    static MassPolynomial monomial(unsigned a, unsigned b, const mpq_class& c = 1);

    MassPolynomial& operator+=(const MassPolynomial& other);
    MassPolynomial& operator-=(const MassPolynomial& other);
    MassPolynomial& operator*=(const MassPolynomial& other);
    friend MassPolynomial operator+(MassPolynomial a, const MassPolynomial& b) { return a += b; }
    friend MassPolynomial operator-(MassPolynomial a, const MassPolynomial& b) { return a -= b; }
    friend MassPolynomial operator*(const MassPolynomial& a, const MassPolynomial& b);
    friend bool operator==(const MassPolynomial& a, const MassPolynomial& b) { return a.terms_ == b.terms_; }
    friend bool operator!=(const MassPolynomial& a, const MassPolynomial& b) { return !(a == b); }

    bool is_zero() const { return terms_.empty(); }
    // The value at given mass fractions.
    mpq_class at(const mpq_class& M1, const mpq_class& M2) const;
    // The same polynomial with M1 and M2 exchanged.
    MassPolynomial exchanged() const;
    // (a, b) -> c_ab, no zero coefficients.
    const std::map<std::pair<unsigned, unsigned>, mpq_class>& terms() const { return terms_; }
    std::string to_string() const;

private:
    void add(const std::pair<unsigned, unsigned>& exponents, const mpq_class& c);

    std::map<std::pair<unsigned, unsigned>, mpq_class> terms_;
};

}  // namespace brackets
