"""The mixture model in plain Python, the same algorithm step by step.

Factor lists are Python lists; every term is built as a numerator and a
denominator list, cancelled position by position and multiplied out in list
order, exactly as the extension does. Python floats are IEEE doubles and
math.pow / math.sqrt are the C library's, so the results agree with the
extension bit for bit. Used as an independent oracle by the tests and as the
baseline of the construction benchmark.
"""

import math

KB = 1.38064852e-23
PI_KB = 4.337435247621906e-23
TWO_PI_KB = 8.674870495243812e-23


class Term:
    """One fraction: integer and floating factors above and below the line."""

    __slots__ = ("num_ints", "num_doubles", "den_ints", "den_doubles")

    def __init__(self):
        self.num_ints, self.num_doubles, self.den_ints, self.den_doubles = [], [], [], []


def fac(ints, n):
    ints.extend(range(2, n + 1))


def power(ints, doubles, base, exponent):
    if exponent == 0:
        ints.append(1)
    elif exponent < 0:
        doubles.append(math.pow(float(base), float(exponent)))
    elif base == -1:
        ints.append(1 if exponent % 2 == 0 else -1)
    else:
        ints.extend([base] * exponent)


def product(ints, doubles):
    value = 1.0
    for i in ints:
        value *= float(i)
    for d in doubles:
        value *= d
    return value


def evaluate(t):
    num, den = t.num_ints, t.den_ints
    n, m = len(num), len(den)
    if n > 0 and m > 0:
        i = 0
        while i < n:
            j = 0
            while True:
                if num[i + j] == den[j] and num[i + j] != 0:
                    num[i + j] = 1
                    den[j] = 1
                if i + j + 1 == n or j + 1 == m:
                    break
                j += 1
            i = i + j + 2
    return product(num, t.num_doubles) / product(den, t.den_doubles)


def a_denominator(t, p, q, r, l, k):
    L = p + q
    d, dd = t.den_ints, t.den_doubles
    fac(d, p - k)
    fac(d, q - k)
    fac(d, l)
    fac(d, k - l + 1)
    fac(d, r - k)
    fac(d, L + 1 - r - k)
    fac(d, 2 * r + 2)
    fac(d, L + 2 - k)
    power(d, dd, 4, L + 1)


def A(p, q, r, l):
    L = p + q
    K = min(p, q, r, L + 1 - r)
    if l - 1 > K:
        return 0.0
    S = 0.0
    for k in range(l - 1, K + 1):
        i = k - l + 1
        t = Term()
        n, nd = t.num_ints, t.num_doubles
        power(n, nd, 8, k)
        fac(n, L - 2 * k)
        power(n, nd, -1, r + l + k)
        fac(n, r + 1)
        fac(n, 2 * (L + 2 - k))
        power(n, nd, 4, r)
        a_denominator(t, p, q, r, l, k)
        n.append(i * (L + 1 - r - k) - l * (r - k))
        S = S + evaluate(t)
    return S


def A_prime(p, q, r, l, M1, M2):
    L = p + q
    K = min(p, q, r, L + 1 - r)
    if l - 1 > K:
        return 0.0
    E = (M1 * M1 + M2 * M2) / ((2.0 * M1) * M2)
    F = (M1 - M2) / M2
    J = min(p, q, L + 1 - r)
    S = 0.0
    for k in range(l - 1, K + 1):
        for w in range(l - 1, min(k, l) + 1):
            P = math.pow(E, float(k - w))
            a = 1.0 if w == l else 0.0
            b = 1.0 if w == l - 1 else 0.0
            for j in range(0, J - k + 1):
                nn = L + 1 - r - k - j
                tt = (float(nn) * M1) * a - (M2 * float(r - k)) * b
                t = Term()
                n, nd = t.num_ints, t.num_doubles
                power(n, nd, 8, k)
                fac(n, L - 2 * k - j)
                power(n, nd, -1, k + r)
                fac(n, r + 1)
                fac(n, 2 * (L + 2 - k - j))
                power(n, nd, 2, 2 * r)
                nd.append(P)
                nd.append(math.pow(F, float(j)))
                power(n, nd, 2, 2 * j - 1)
                nd.append(math.pow(M1, float(k)))
                nd.append(math.pow(M2, float(L - k - j)))
                n.append(2)
                nd.append(tt)
                d, dd = t.den_ints, t.den_doubles
                fac(d, p - k - j)
                fac(d, q - k - j)
                fac(d, r - k)
                fac(d, nn)
                fac(d, 2 * r + 2)
                fac(d, L + 2 - k - j)
                power(d, dd, 4, L + 1)
                fac(d, w)
                fac(d, k - w)
                fac(d, j)
                S = S + evaluate(t)
    return S


def A_trippleprime(p, q, r, l):
    if p == 0 or q == 0 or l % 2 != 0:
        return 0.0
    L = p + q
    K = min(p, q, r, L + 1 - r)
    S = 0.0
    for k in range(l - 1, K + 1):
        i = k - l + 1
        t = Term()
        n, nd = t.num_ints, t.num_doubles
        power(n, nd, 8, k)
        fac(n, L - 2 * k)
        n.append(2)
        power(n, nd, -1, r + k)
        fac(n, r + 1)
        fac(n, 2 * (L + 2 - k))
        power(n, nd, 2, 2 * r)
        n.append(i * (L + 1 - r - k) - l * (r - k))
        a_denominator(t, p, q, r, l, k)
        S = S + evaluate(t)
    return math.pow(0.5, float(L + 1)) * S


def omega_reduced(l, r):
    f = float(math.factorial(r + 1)) if r + 1 >= 2 else 1.0
    if l % 2 != 0:
        return 0.5 * f
    return f * (0.25 * (2.0 - 2.0 / float(l + 1)))


class Model:
    """The model of a binary mixture at order N, built on construction."""

    T = 100.0
    # The coefficient functions; python_operator_model swaps in its own.
    coefficients = staticmethod(lambda: (A, A_prime, A_trippleprime))

    def __init__(self, masses, sigma_matrix, mole_fractions, N):
        self.A, self.A_prime, self.A_trippleprime = self.coefficients()
        self.masses = list(masses)
        self.sigma = [row[i] for i, row in enumerate(sigma_matrix)]
        self.m0 = 0.0
        for i in range(len(sigma_matrix)):
            self.m0 = masses[i] + self.m0
        self.x1, self.x2 = mole_fractions[0], mole_fractions[1]
        self.sigma12 = sigma_matrix[0][1]
        self.M1 = masses[0] / self.m0
        self.M2 = masses[1] / self.m0
        self.N = N
        n = 2 * N + 1
        self.A_matrix = [[0.0] * n for _ in range(n)]
        for p in range(-N, N + 1):
            for q in range(-N, p + 1):
                a = self.matrix_element(p, q)
                self.A_matrix[p + N][q + N] = a
                self.A_matrix[q + N][p + N] = a
        self.delta_vector = [0.0] * n
        self.delta_vector[N] = math.sqrt((self.T * KB) / self.m0) * 1.5

    def omega_pair(self, ij, l, r, M1, M2):
        if ij in (1, 2):
            i = ij - 1
            g = math.sqrt((self.T * PI_KB) / self.masses[i]) * (self.sigma[i] * self.sigma[i])
        else:
            g = ((self.sigma12 * self.sigma12) * 0.5) * math.sqrt((self.T * TWO_PI_KB) / ((self.m0 * M1) * M2))
        return omega_reduced(l, r) * g

    def fractions(self, ij):
        return (self.M2, self.M1) if ij == 21 else (self.M1, self.M2)

    def H_ij(self, p, q, ij):
        M1, M2 = self.fractions(ij)
        S = 0.0
        for l in range(1, min(p, q) + 2):
            for r in range(l, p + q + 3 - l):
                S = S + self.omega_pair(12, l, r, M1, M2) * self.A(p, q, r, l)
        return ((math.pow(M2, float(p) + 0.5) * 8) * math.pow(M1, float(q) + 0.5)) * S

    def H_i(self, p, q, ij):
        M1, M2 = self.fractions(ij)
        S = 0.0
        for l in range(1, min(p, q) + 2):
            for r in range(l, p + q + 3 - l):
                S = S + self.omega_pair(12, l, r, M1, M2) * self.A_prime(p, q, r, l, M1, M2)
        return S * 8

    def H_simple(self, p, q, ij):
        S = 0.0
        for l in range(2, min(p, q) + 2, 2):
            for r in range(l, p + q + 3 - l):
                S = S + self.omega_pair(ij, l, r, self.M1, self.M2) * self.A_trippleprime(p, q, r, l)
        return S * 8

    def matrix_element(self, p, q):
        M1, M2, x1, x2 = self.M1, self.M2, self.x1, self.x2
        if p == 0 and q == 0:
            return ((M1 * x1) * x2) * self.H_i(0, 0, 12)
        if p > 0 and q == 0:
            return ((math.sqrt(M1) * x1) * x2) * self.H_i(p, 0, 12)
        if p == 0 and q < 0:
            return ((-math.sqrt(M2) * x1) * x2) * self.H_i(0, -q, 21)
        if p > 0 and q > 0:
            return (x1 * x2) * self.H_i(p, q, 12) + (x1 * x1) * self.H_simple(p, q, 1)
        if p < 0 and q < 0:
            return (x2 * x1) * self.H_i(-p, -q, 21) + (x2 * x2) * self.H_simple(-p, -q, 2)
        return (x1 * x2) * self.H_ij(p, -q, 12)
