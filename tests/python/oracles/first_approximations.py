"""The classical first approximations of a gas mixture of K species, from their
closed forms: an oracle of the transport coefficients at the lowest Sonine orders,
independent of the package's engines.

Inputs, all in SI: the particle masses m_i [kg] (K), the pair diameters sigma_ij [m]
(K x K, symmetric; the diameter or length scale of each pair's potential), the mole
fractions x_i (K; only their ratios matter), T [K], n [1/m^3] (diffusion only) and
the reduced collision integrals Omega*(l,s) of every pair, a K x K table for each
(l, s) in (1,1), (1,2), (1,3), (2,2) (all 1 for rigid spheres; for a potential its
Omega*(l,s)(kB T / eps_ij)).

Formulas (Hirschfelder, Curtiss & Bird, *Molecular Theory of Gases and Liquids*,
section 8.2, the first approximations of the pure gas, of a binary and of a mixture
of K species; Chapman & Cowling, *The Mathematical Theory of Non-Uniform Gases*,
ch. 18), with 2 mu_ij = 2 m_i m_j / (m_i + m_j) and kT = kB T:

    A*_ij = Omega*_ij(2,2) / Omega*_ij(1,1)
    B*_ij = (5 Omega*_ij(1,2) - 4 Omega*_ij(1,3)) / Omega*_ij(1,1)
    eta_ij = (5/16) sqrt(pi 2mu_ij kT) / (pi sigma_ij^2 Omega*_ij(2,2))
    lambda_ij = (15/4) (kB / 2mu_ij) eta_ij

eta_ii and lambda_ii are the pure gas's first approximations, lambda_ii = (15/4)
(kB/m_i) eta_ii the Eucken relation of a monatomic gas; eta_ij (i != j) is that of a
fictitious pure gas of particles of mass 2 mu_ij with the pair's cross-sections.

- Diffusion, order N = 0: the binary first approximation of each pair, independent of
  the composition (for i = j the self-diffusion coefficient)

      D_ij = (3/16) sqrt(2 pi kT / mu_ij) / (n pi sigma_ij^2 Omega*_ij(1,1))

- Viscosity, order N = 0: eta = -det[[H, x], [x^T, 0]] / det H = x^T H^-1 x with

      H_ii = x_i^2 / eta_ii + sum_{k != i} (2 x_i x_k / eta_ik) m_i m_k / (m_i + m_k)^2
                                            (5 / (3 A*_ik) + m_k / m_i)
      H_ij = -(2 x_i x_j / eta_ij) m_i m_j / (m_i + m_j)^2 (5 / (3 A*_ij) - 1)   (i != j)

- Thermal conductivity, order N = 1: lambda = 4 det[[L, x], [x^T, 0]] / det L =
  -4 x^T L^-1 x with

      L_ii = -4 x_i^2 / lambda_ii - sum_{k != i} 2 x_i x_k (15/2 m_i^2 + 25/4 m_k^2
                 - 3 m_k^2 B*_ik + 4 m_i m_k A*_ik) / ((m_i + m_k)^2 A*_ik lambda_ik)
      L_ij = 2 x_i x_j m_i m_j (55/4 - 3 B*_ij - 4 A*_ij) / ((m_i + m_j)^2 A*_ij lambda_ij)
                                                                            (i != j)

  L is, up to the sign and a scale of each function, the bracket matrix of the K
  functions S^(1)_{3/2}(C_i^2) C_i alone, without the diffusion (p = 0) functions
  (checked: it equals the package's to 1e-15 and differs from lambda_prime by up to
  4.5 % in the binaries tested), so this lambda is the conductivity of a steady state
  without diffusion (every V_i = 0): the package's ``lambda`` at N = 1, not its
  ``lambda_prime`` (the conductivity at zero diffusion forces, which also carries the
  heat of thermal diffusion). For K = 1, L = -4/lambda_11 and lambda = lambda_11.

The pair quantities are doubles; H, L and their determinants are formed exactly in
rationals of those doubles, so the result is the closed form to a few roundings for
any K and any composition (a trace of 1e-12 included).
"""

from fractions import Fraction
import math

import numpy as np

#: Boltzmann constant [J/K] (exact in the SI since 2019).
KB = 1.380649e-23

#: The reduced collision integrals that the first approximations use.
OMEGA_ORDERS = ((1, 1), (1, 2), (1, 3), (2, 2))


def rigid_sphere_omegas(K):
    """Omega*(l,s) = 1 of every pair: K x K tables of ones for each (l, s)."""
    return {ls: np.ones((K, K)) for ls in OMEGA_ORDERS}


def _checked(masses, sigma, omegas, x=None):
    m = np.asarray(masses, dtype=float)
    K = m.size
    if m.shape != (K,) or K < 1 or not np.all(m > 0):
        raise ValueError(f"masses must be K > 0 positive masses [kg]; got {masses!r}")
    s = np.asarray(sigma, dtype=float)
    if s.shape != (K, K) or not np.all(s > 0) or not np.array_equal(s, s.T):
        raise ValueError(f"sigma must be a symmetric {K} x {K} table of positive diameters [m]")
    om = {}
    for ls in OMEGA_ORDERS:
        table = np.asarray(omegas[ls], dtype=float)
        if table.shape != (K, K) or not np.all(table > 0) or not np.array_equal(table, table.T):
            raise ValueError(f"Omega*{ls} must be a symmetric {K} x {K} table of positive values")
        om[ls] = table
    if x is None:
        return m, s, om
    xs = np.asarray(x, dtype=float)
    if xs.shape != (K,) or not np.all(xs >= 0) or not xs.sum() > 0:
        raise ValueError(f"x must be {K} non-negative mole fractions, not all 0; got {x!r}")
    return m, s, om, xs


def a_star(omegas):
    """A*_ij = Omega*(2,2) / Omega*(1,1), K x K."""
    return np.asarray(omegas[2, 2], dtype=float) / np.asarray(omegas[1, 1], dtype=float)


def b_star(omegas):
    """B*_ij = (5 Omega*(1,2) - 4 Omega*(1,3)) / Omega*(1,1), K x K."""
    o11, o12, o13 = (np.asarray(omegas[ls], dtype=float) for ls in ((1, 1), (1, 2), (1, 3)))
    return (5 * o12 - 4 * o13) / o11


def two_mu(masses):
    """2 mu_ij = 2 m_i m_j / (m_i + m_j) [kg], K x K (m_i on the diagonal)."""
    m = np.asarray(masses, dtype=float)
    return 2 * np.outer(m, m) / np.add.outer(m, m)


def eta_pairs(masses, sigma, omegas, T):
    """eta_ij = (5/16) sqrt(pi 2mu_ij kT) / (pi sigma_ij^2 Omega*_ij(2,2)) [Pa s], K x K."""
    m, s, om = _checked(masses, sigma, omegas)
    return 5 / 16 * np.sqrt(math.pi * two_mu(m) * KB * T) / (math.pi * s ** 2 * om[2, 2])


def lambda_pairs(masses, sigma, omegas, T):
    """lambda_ij = (15/4) (kB / 2mu_ij) eta_ij [W/(m K)], K x K."""
    return 15 / 4 * KB / two_mu(masses) * eta_pairs(masses, sigma, omegas, T)


def diffusion_first(masses, sigma, omegas, T, n):
    """D_ij at N = 0 [m^2/s], K x K: (3/16) sqrt(2 pi kT / mu_ij) / (n pi sigma_ij^2
    Omega*_ij(1,1)), the binary first approximation of each pair (the self-diffusion
    coefficient on the diagonal), whatever the composition."""
    m, s, om = _checked(masses, sigma, omegas)
    mu = two_mu(m) / 2
    return 3 / 16 * np.sqrt(2 * math.pi * KB * T / mu) / (n * math.pi * s ** 2 * om[1, 1])


def determinant(rows):
    """The determinant of a square matrix of Fractions, exactly (Gaussian elimination)."""
    a = [list(r) for r in rows]
    size, det = len(a), Fraction(1)
    for c in range(size):
        pivot = next((r for r in range(c, size) if a[r][c] != 0), None)
        if pivot is None:
            return Fraction(0)
        if pivot != c:
            a[c], a[pivot] = a[pivot], a[c]
            det = -det
        det *= a[c][c]
        for r in range(c + 1, size):
            f = a[r][c] / a[c][c]
            if f:
                a[r] = [a[r][k] - f * a[c][k] for k in range(size)]
    return det


def bordered_ratio(matrix, x):
    """det[[M, x], [x^T, 0]] / det M, exactly, for a K x K matrix M of Fractions."""
    K = len(x)
    bordered = [list(matrix[i]) + [x[i]] for i in range(K)] + [list(x) + [Fraction(0)]]
    return determinant(bordered) / determinant(matrix)


def _fractions(values):
    return [Fraction(float(v)) for v in values]


def viscosity_matrix(masses, sigma, omegas, x, T):
    """H (K x K, Fractions) of the viscosity's first approximation [1/(Pa s)]."""
    m_, s, om, x_ = _checked(masses, sigma, omegas, x)
    eta = [_fractions(r) for r in eta_pairs(m_, s, om, T)]
    A = [_fractions(r) for r in a_star(om)]
    m, x = _fractions(m_), _fractions(x_)
    K = len(m)

    def mass_factor(i, k):
        return m[i] * m[k] / (m[i] + m[k]) ** 2

    H = [[Fraction(0)] * K for _ in range(K)]
    for i in range(K):
        H[i][i] = x[i] ** 2 / eta[i][i] + sum(
            2 * x[i] * x[k] / eta[i][k] * mass_factor(i, k) * (Fraction(5, 3) / A[i][k] + m[k] / m[i])
            for k in range(K) if k != i)
        for j in range(K):
            if j != i:
                H[i][j] = -2 * x[i] * x[j] / eta[i][j] * mass_factor(i, j) * (Fraction(5, 3) / A[i][j] - 1)
    return H, x


def viscosity_first(masses, sigma, omegas, x, T):
    """eta of the mixture at N = 0 [Pa s]: -det[[H, x], [x^T, 0]] / det H."""
    H, xf = viscosity_matrix(masses, sigma, omegas, x, T)
    return float(-bordered_ratio(H, xf))


def conductivity_matrix(masses, sigma, omegas, x, T):
    """L (K x K, Fractions) of the conductivity's first approximation [m K/W]."""
    m_, s, om, x_ = _checked(masses, sigma, omegas, x)
    lam = [_fractions(r) for r in lambda_pairs(m_, s, om, T)]
    A = [_fractions(r) for r in a_star(om)]
    B = [_fractions(r) for r in b_star(om)]
    m, x = _fractions(m_), _fractions(x_)
    K = len(m)
    L = [[Fraction(0)] * K for _ in range(K)]
    for i in range(K):
        L[i][i] = -4 * x[i] ** 2 / lam[i][i] - sum(
            2 * x[i] * x[k] * (Fraction(15, 2) * m[i] ** 2 + Fraction(25, 4) * m[k] ** 2
                               - 3 * m[k] ** 2 * B[i][k] + 4 * m[i] * m[k] * A[i][k])
            / ((m[i] + m[k]) ** 2 * A[i][k] * lam[i][k])
            for k in range(K) if k != i)
        for j in range(K):
            if j != i:
                L[i][j] = (2 * x[i] * x[j] * m[i] * m[j] * (Fraction(55, 4) - 3 * B[i][j] - 4 * A[i][j])
                           / ((m[i] + m[j]) ** 2 * A[i][j] * lam[i][j]))
    return L, x


def conductivity_first(masses, sigma, omegas, x, T):
    """lambda of the mixture at N = 1 [W/(m K)]: 4 det[[L, x], [x^T, 0]] / det L, the
    conductivity without diffusion (every V_i = 0)."""
    L, xf = conductivity_matrix(masses, sigma, omegas, x, T)
    return float(4 * bordered_ratio(L, xf))
