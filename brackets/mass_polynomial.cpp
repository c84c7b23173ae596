/*
 * Keeps a polynomial as a map from exponent pairs to nonzero coefficients. Changes to single terms
 * go through add, which drops a coefficient as soon as it becomes zero; this makes is_zero a test
 * for an empty map and equality a plain comparison of maps.
 */
#include "brackets/mass_polynomial.hpp"

namespace brackets {

MassPolynomial::MassPolynomial(const mpq_class& constant)
{
    if (constant != 0) terms_.emplace(std::make_pair(0u, 0u), constant);
}

MassPolynomial MassPolynomial::monomial(unsigned a, unsigned b, const mpq_class& c)
{
    MassPolynomial x;
    x.add({a, b}, c);
    return x;
}

// An existing term that cancels is erased, so M1 plus -M1 leaves an empty map, equal to the
// constant 0.
void MassPolynomial::add(const std::pair<unsigned, unsigned>& exponents, const mpq_class& c)
{
    if (c == 0) return;
    const auto [it, inserted] = terms_.emplace(exponents, c);
    if (inserted) return;
    it->second += c;
    if (it->second == 0) terms_.erase(it);
}

MassPolynomial& MassPolynomial::operator+=(const MassPolynomial& other)
{
    for (const auto& [e, c] : other.terms_) add(e, c);
    return *this;
}

MassPolynomial& MassPolynomial::operator-=(const MassPolynomial& other)
{
    for (const auto& [e, c] : other.terms_) add(e, -c);
    return *this;
}

MassPolynomial operator*(const MassPolynomial& a, const MassPolynomial& b)
{
    MassPolynomial product;
    for (const auto& [ea, ca] : a.terms_) {
        for (const auto& [eb, cb] : b.terms_) product.add({ea.first + eb.first, ea.second + eb.second}, ca * cb);
    }
    return product;
}

// The product is built in a separate object before it is assigned, so x *= x reads unchanged
// terms.
MassPolynomial& MassPolynomial::operator*=(const MassPolynomial& other) { return *this = *this * other; }

// 3 M1^2 M2 at (1/4, 3/4) gives 9/64; the zero polynomial gives 0.
mpq_class MassPolynomial::at(const mpq_class& M1, const mpq_class& M2) const
{
    mpq_class sum = 0;
    for (const auto& [e, c] : terms_) {
        mpq_class term = c;
        for (unsigned i = 0; i < e.first; ++i) term *= M1;
        for (unsigned i = 0; i < e.second; ++i) term *= M2;
        sum += term;
    }
    return sum;
}

MassPolynomial MassPolynomial::exchanged() const
{
    MassPolynomial x;
    for (const auto& [e, c] : terms_) x.add({e.second, e.first}, c);
    return x;
}

std::string MassPolynomial::to_string() const
{
    if (terms_.empty()) return "0";
    std::string s;
    // The map's order, by the M1 exponent and then the M2 exponent, fixes the text: M1 - M2 prints
    // as (-1) M2^1 + (1) M1^1.
    for (const auto& [e, c] : terms_) {
        if (!s.empty()) s += " + ";
        s += "(" + c.get_str() + ")";
        if (e.first > 0) s += " M1^" + std::to_string(e.first);
        if (e.second > 0) s += " M2^" + std::to_string(e.second);
    }
    return s;
}

}  // namespace brackets
