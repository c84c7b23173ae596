"""The coefficients in plain Python written the way the arithmetic defines them:
Product, Fac and Frac objects, every term a chain of Product multiplications
(each a new Product, its lists copied), evaluated with cancellation and added.

This is the algorithm as the extension's operators state it, without the
extension's shortcut of building each term's lists in place. python_reference
holds the same model with that shortcut; both give the extension's bits.
"""

import math

from . import python_reference


class Product:
    __slots__ = ("ints", "doubles")

    def __init__(self, ints=(), doubles=()):
        self.ints = list(ints)
        self.doubles = list(doubles)

    def __mul__(self, other):
        return Product(self.ints + other.ints, self.doubles + other.doubles)

    def __truediv__(self, other):
        return Frac(self, other)

    def eval(self):
        return python_reference.product(self.ints, self.doubles)


def integer(i):
    return Product([i])


def floating(d):
    return Product((), [d])


def fac(n):
    return Product(range(2, n + 1))


def ipow(base, power):
    ints, doubles = [], []
    python_reference.power(ints, doubles, base, power)
    return Product(ints, doubles)


class Frac:
    __slots__ = ("numerator", "denominator")

    def __init__(self, numerator, denominator):
        self.numerator = Product(numerator.ints, numerator.doubles)
        self.denominator = Product(denominator.ints, denominator.doubles)

    def times_int(self, m):
        return Frac(self.numerator * integer(m), self.denominator)

    def eval(self):
        t = python_reference.Term()
        t.num_ints, t.num_doubles = self.numerator.ints, self.numerator.doubles
        t.den_ints, t.den_doubles = self.denominator.ints, self.denominator.doubles
        return python_reference.evaluate(t)


def plus_equals(x, f):
    """x += f: the copy of f is evaluated, f keeps its lists."""
    return x + Frac(f.numerator, f.denominator).eval()


def a_denominator(p, q, r, l, k):
    return (fac(p - k) * fac(q - k)) * fac(l) * fac(k - l + 1) * fac(r - k) * fac(p + q + 1 - r - k) * \
        fac(2 * r + 2) * fac(p + q + 2 - k) * ipow(4, p + q + 1)


def A(p, q, r, l):
    K = min(p, q, r, p + q + 1 - r)
    if l - 1 > K:
        return 0.0
    S = 0.0
    for k in range(l - 1, K + 1):
        i = k - l + 1
        num = ipow(8, k) * fac(p + q - 2 * k) * ipow(-1, r + l + k) * fac(r + 1) * fac(2 * (p + q + 2 - k)) * \
            ipow(4, r)
        term = (num / a_denominator(p, q, r, l, k)).times_int(i * (p + q + 1 - r - k) - l * (r - k))
        S = plus_equals(S, term)
    return S


def A_prime(p, q, r, l, M1, M2):
    K = min(p, q, r, p + q + 1 - r)
    if l - 1 > K:
        return 0.0
    E = (M1 * M1 + M2 * M2) / ((2.0 * M1) * M2)
    F = (M1 - M2) / M2
    J = min(p, q, p + q + 1 - r)
    S = 0.0
    for k in range(l - 1, K + 1):
        for w in range(l - 1, min(k, l) + 1):
            P = math.pow(E, float(k - w))
            a = 1.0 if w == l else 0.0
            b = 1.0 if w == l - 1 else 0.0
            for j in range(0, J - k + 1):
                n = p + q + 1 - r - k - j
                t = (float(n) * M1) * a - (M2 * float(r - k)) * b
                first = ipow(8, k) * fac(p + q - 2 * k - j) * ipow(-1, k + r) * fac(r + 1) * \
                    fac(2 * (p + q + 2 - k - j)) * ipow(2, 2 * r) * floating(P) * floating(math.pow(F, float(j)))
                second = ipow(2, 2 * j - 1) * floating(math.pow(M1, float(k))) * \
                    floating(math.pow(M2, float(p + q - k - j))) * integer(2)
                num = first * second * floating(t)
                den = (fac(p - k - j) * fac(q - k - j)) * fac(r - k) * fac(n) * fac(2 * r + 2) * \
                    fac(p + q + 2 - k - j) * ipow(4, p + q + 1) * fac(w) * fac(k - w) * fac(j)
                S = plus_equals(S, num / den)
    return S


def A_trippleprime(p, q, r, l):
    if p == 0 or q == 0 or l % 2 != 0:
        return 0.0
    K = min(p, q, r, p + q + 1 - r)
    S = 0.0
    for k in range(l - 1, K + 1):
        i = k - l + 1
        m = i * (p + q + 1 - r - k) - l * (r - k)
        num = ipow(8, k) * fac(p + q - 2 * k) * integer(2) * ipow(-1, r + k) * fac(r + 1) * \
            fac(2 * (p + q + 2 - k)) * ipow(2, 2 * r) * integer(m)
        S = plus_equals(S, num / a_denominator(p, q, r, l, k))
    return math.pow(0.5, float(p + q + 1)) * S


class Model(python_reference.Model):
    """The plain-Python model with these coefficients."""

    coefficients = staticmethod(lambda: (A, A_prime, A_trippleprime))
