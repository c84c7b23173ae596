/*
 * Expands the integrand of one bracket, Sonine polynomial times contraction times Sonine
 * polynomial, as a sparse polynomial in u, s, s', v and c. It is then averaged over G0 term by
 * term with gaussian_average, and the powers of v and cos chi that remain are summed into the
 * kappa table. The same templates run over rationals and over MassPolynomial, because rho enters
 * only through its square M1 M2 and no square root is needed.
 */
#include "brackets/bracket_coefficients.hpp"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

#include "brackets/gaussian_average.hpp"
#include "brackets/sonine.hpp"

namespace brackets {

namespace {

// Exponents of u, s, s', v, c, packed one byte each.
using Key = std::uint64_t;
// Each value is a byte position in Key, so u^2 s has the key 0x0102.
enum Invariant : unsigned { u = 0, s = 1, s_prime = 2, v = 3, c = 4 };

unsigned exponent(Key key, unsigned which) { return static_cast<unsigned>((key >> (8 * which)) & 0xffu); }
Key unit(unsigned which) { return Key{1} << (8 * which); }

// A polynomial in the five invariants.
template <typename Ring>
using Polynomial = std::unordered_map<Key, Ring>;

// Like monomials merge here; a sum that cancels to zero keeps its entry.
template <typename Ring>
void add_term(Polynomial<Ring>& x, Key key, const Ring& coefficient)
{
    const auto [it, inserted] = x.emplace(key, coefficient);
    if (!inserted) it->second += coefficient;
}

// Adding keys multiplies monomials as long as no byte carries into the next. The total degree is
// at most p + q + rank, which bracket_coefficients limits to 120, well below 256.
template <typename Ring>
Polynomial<Ring> times(const Polynomial<Ring>& a, const Polynomial<Ring>& b)
{
    Polynomial<Ring> product;
    for (const auto& [ka, ca] : a) {
        for (const auto& [kb, cb] : b) add_term(product, ka + kb, Ring(ca * cb));  // exponents add bytewise
    }
    return product;
}

template <typename Ring>
Polynomial<Ring> plus(Polynomial<Ring> a, const Polynomial<Ring>& b)
{
    for (const auto& [k, x] : b) add_term(a, k, x);
    return a;
}

template <typename Ring>
Polynomial<Ring> scaled(Polynomial<Ring> a, const Ring& factor)
{
    for (auto& term : a) term.second = Ring(term.second * factor);
    return a;
}

template <typename Ring>
Polynomial<Ring> linear(std::initializer_list<std::pair<unsigned, Ring>> terms)
{
    Polynomial<Ring> x;
    for (const auto& [which, coefficient] : terms) add_term(x, unit(which), coefficient);
    return x;
}

// S^(n)(X) = sum_k s_k X^k by Horner's rule.
template <typename Ring>
Polynomial<Ring> sonine_of(const Polynomial<Ring>& X, int rank, int n)
{
    const std::vector<mpq_class> s = sonine_coefficients(mpq_class(2 * rank + 1, 2), n);
    Polynomial<Ring> y;
    add_term(y, Key{0}, Ring(s[static_cast<std::size_t>(n)]));
    // For n = 2, y runs through s_2, s_2 X + s_1 and (s_2 X + s_1) X + s_0; for n = 0 the constant
    // is already the result.
    for (int k = n - 1; k >= 0; --k) {
        y = times(y, X);
        add_term(y, Key{0}, Ring(s[static_cast<std::size_t>(k)]));
    }
    return y;
}

template <typename Ring>
Ring power(const Ring& x, unsigned e)
{
    Ring y(1);
    for (unsigned i = 0; i < e; ++i) y = Ring(y * x);
    return y;
}

}  // namespace

template <typename Ring>
CollisionCoefficients<Ring> bracket_coefficients(Bracket kind, int rank, int p, int q, const Ring& M1,
                                                 const Ring& M2)
{
    if (rank != 1 && rank != 2) throw std::invalid_argument("rank must be 1 or 2");
    if (p < 0 || q < 0 || p + q + rank > 120) throw std::invalid_argument("orders must be >= 0 and small");
    const Ring one(1), two(2), rho2(M1 * M2);
    // X = C1^2 (before the collision), Y = C1'^2 or C2'^2 (after), Z = C1 . (C1' or rho C2')
    const Polynomial<Ring> X = linear<Ring>({{u, M1}, {s, Ring(-2)}, {v, M2}});
    Polynomial<Ring> Y, Z;
    if (kind == Bracket::self) {
        Y = linear<Ring>({{u, M1}, {s_prime, Ring(-2)}, {v, M2}});
        Z = linear<Ring>({{u, M1}, {s, Ring(-1)}, {s_prime, Ring(-1)}, {c, M2}});
    } else {
        Y = linear<Ring>({{u, M2}, {s_prime, two}, {v, M1}});
        // This is rho C1 . C2' multiplied out: the extra rho makes every coefficient a polynomial
        // in M1 and M2. Negation is written as 0 - x because MassPolynomial has no unary minus.
        Z = linear<Ring>({{u, rho2}, {s, Ring(Ring(0) - M2)}, {s_prime, M1}, {c, Ring(Ring(0) - rho2)}});
    }
    // the full contraction: Z (vectors), Z^2 - X Y / 3 (traceless tensors; rho^2 X Y across)
    Polynomial<Ring> contraction = Z;
    if (rank == 2) {
        // The cross Z carries rho, so Z^2 carries M1 M2, and X Y needs the same factor before the
        // trace is subtracted.
        const Ring third(Ring(mpq_class(-1, 3)) * (kind == Bracket::self ? one : rho2));
        contraction = plus(times(Z, Z), scaled(times(X, Y), third));
    }
    const Polynomial<Ring> integrand = times(times(sonine_of(X, rank, p), contraction), sonine_of(Y, rank, q));

    // Bounds both indices: averaging turns s^j s'^k into degree (j + k) / 2 in v and c, so l <= r
    // <= top, and the unchecked kappa(l, r) stays inside its table.
    const int top = p + q + rank;  // the degree in the invariants
    CollisionCoefficients<Ring> kappa(top, top);
    for (const auto& [key, coefficient] : integrand) {
        const unsigned j = exponent(key, s), k = exponent(key, s_prime);
        // Odd Gaussian moments vanish. Skipping them also leaves a whole power of M1 M2 below: s^3
        // s' gives (M1 M2)^2.
        if ((j + k) % 2 != 0) continue;
        const Ring scale(coefficient * power(rho2, (j + k) / 2));  // s, s' carry rho
        for (const AverageTerm& t : gaussian_average(exponent(key, u), j, k)) {
            // v^m c^n with c = v cos chi
            const int l = static_cast<int>(exponent(key, c) + t.n);
            // Each factor c also brings one v. For s s' v the average is c/2 (m = 0, n = 1), so l
            // = 1, r = 1 + 0 + 1 = 2, and kappa(1, 2) gains M1 M2 / 2 times the coefficient.
            const int r = static_cast<int>(exponent(key, v) + t.m) + l;
            if (l == 0) continue;  // 1 - cos^0 chi = 0
            kappa(l, r) += Ring(scale * Ring(t.coefficient));
        }
    }
    return kappa;
}

// The template body is visible only here, so a further ring needs its own instantiation.
template CollisionCoefficients<mpq_class> bracket_coefficients(Bracket, int, int, int, const mpq_class&,
                                                               const mpq_class&);
template CollisionCoefficients<MassPolynomial> bracket_coefficients(Bracket, int, int, int, const MassPolynomial&,
                                                                    const MassPolynomial&);

}  // namespace brackets
