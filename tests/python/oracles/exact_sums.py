"""Exact-rational bracket sums in plain Python (the standard library's fractions),
term by term as the coefficient formulas define them, with cached coefficient
values: the oracle of the exact engine's sums (tests/python/engines/test_exact_oracle.py),
timed against it by bench/python/bench_bindings.py."""

from fractions import Fraction
from functools import lru_cache
from math import factorial

@lru_cache(maxsize=None)
def fac(n):
    return factorial(n)


def sign(e):
    return 1 if e % 2 == 0 else -1


@lru_cache(maxsize=None)
def A(p, q, r, l):
    """sum_k (-1)^(r+l+k) 8^k (p+q-2k)! (r+1)! (2p+2q+4-2k)! 4^r [i(p+q+1-r-k) - l(r-k)]
    / [(p-k)! (q-k)! l! i! (r-k)! (p+q+1-r-k)! (2r+2)! (p+q+2-k)! 4^(p+q+1)], i = k-l+1."""
    L = p + q
    S = Fraction(0)
    for k in range(l - 1, min(p, q, r, L + 1 - r) + 1):
        i = k - l + 1
        num = 8**k * fac(L - 2 * k) * fac(r + 1) * fac(2 * L + 4 - 2 * k) * 4**r * (i * (L + 1 - r - k) - l * (r - k))
        den = (fac(p - k) * fac(q - k) * fac(l) * fac(i) * fac(r - k) * fac(L + 1 - r - k) * fac(2 * r + 2)
               * fac(L + 2 - k) * 4 ** (L + 1))
        S += sign(r + l + k) * Fraction(num, den)
    return S


@lru_cache(maxsize=None)
def A_prime(p, q, r, l, M1, M2):
    """sum_k sum_{w=l-1}^{min(k,l)} sum_{j=0}^{J-k} (-1)^(k+r) 8^k (p+q-2k-j)! (r+1)! (2p+2q+4-2k-2j)!
    2^(2r) E^(k-w) F^j 2^(2j-1) M1^k M2^(p+q-k-j) 2 t / [(p-k-j)! (q-k-j)! (r-k)! n! (2r+2)!
    (p+q+2-k-j)! 4^(p+q+1) w! (k-w)! j!], n = p+q+1-r-k-j, t = n M1 (w = l) or -(r-k) M2."""
    L = p + q
    K, J = min(p, q, r, L + 1 - r), min(p, q, L + 1 - r)
    E = (M1 * M1 + M2 * M2) / (2 * M1 * M2)
    F = (M1 - M2) / M2
    S = Fraction(0)
    for k in range(l - 1, K + 1):
        for w in range(l - 1, min(k, l) + 1):
            for j in range(0, J - k + 1):
                n = L + 1 - r - k - j
                t = n * M1 if w == l else -(r - k) * M2
                num = (8**k * fac(L - 2 * k - j) * fac(r + 1) * fac(2 * L + 4 - 2 * k - 2 * j) * 2 ** (2 * r)
                       * 2 ** (2 * j))  # 2^(2j-1) * 2
                den = (fac(p - k - j) * fac(q - k - j) * fac(r - k) * fac(n) * fac(2 * r + 2) * fac(L + 2 - k - j)
                       * 4 ** (L + 1) * fac(w) * fac(k - w) * fac(j))
                S += sign(k + r) * Fraction(num, den) * E ** (k - w) * F**j * M1**k * M2 ** (L - k - j) * t
    return S


@lru_cache(maxsize=None)
def A_trippleprime(p, q, r, l):
    """(1/2)^(p+q+1) sum_k 2 (-1)^(r+k) 8^k (p+q-2k)! (r+1)! (2p+2q+4-2k)! 2^(2r) [i(p+q+1-r-k) - l(r-k)]
    / [the denominator of A]; 0 when p q = 0 or l is odd."""
    if p * q == 0 or l % 2 != 0:
        return Fraction(0)
    L = p + q
    S = Fraction(0)
    for k in range(l - 1, min(p, q, r, L + 1 - r) + 1):
        i = k - l + 1
        num = (2 * 8**k * fac(L - 2 * k) * fac(r + 1) * fac(2 * L + 4 - 2 * k) * 2 ** (2 * r)
               * (i * (L + 1 - r - k) - l * (r - k)))
        den = (fac(p - k) * fac(q - k) * fac(l) * fac(i) * fac(r - k) * fac(L + 1 - r - k) * fac(2 * r + 2)
               * fac(L + 2 - k) * 4 ** (L + 1))
        S += sign(r + k) * Fraction(num, den)
    return S / 2 ** (L + 1)


def W(l, r):
    """The reduced collision integral: (r+1)!/2 for odd l, (r+1)! (2 - 2/(l+1))/4 for even l."""
    return fac(r + 1) * (Fraction(1, 2) if l % 2 else (2 - Fraction(2, l + 1)) / 4)


def bracket_sums(m1, m2, N):
    """{(kind, p, q): Fraction} for 0 <= q <= p <= N, kind 'Sx', 'Ss', 'S_prime', 'S_prime_exchanged':
    the sums over F(p, q) (l = 1..min(p,q)+1, r = l..p+q+2-l) of A W, A_prime W (both views), and
    over E(p, q) (even l) of A_trippleprime W."""
    M1 = Fraction(m1) / (Fraction(m1) + Fraction(m2))
    M2 = 1 - M1
    sums = {}
    for p in range(N + 1):
        for q in range(p + 1):
            Sx = Ss = S1 = S2 = Fraction(0)
            for l in range(1, q + 2):
                for r in range(l, p + q + 3 - l):
                    w = W(l, r)
                    Sx += A(p, q, r, l) * w
                    S1 += A_prime(p, q, r, l, M1, M2) * w
                    S2 += A_prime(p, q, r, l, M2, M1) * w
                    if l % 2 == 0:
                        Ss += A_trippleprime(p, q, r, l) * w
            sums.update({("Sx", p, q): Sx, ("Ss", p, q): Ss, ("S_prime", p, q): S1, ("S_prime_exchanged", p, q): S2})
    return sums
