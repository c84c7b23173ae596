"""The multicomponent coefficients of one order from the solutions of its systems.

With phi_i^0 normalised as in :mod:`.pair_blocks`, the diffusion velocity of species i
is V_i = -(sqrt(kT) / n) a_i0 / sqrt(m_i) for a solution a of A a = b, so that

    V_i = sum_h F_ih d_h + F_iT grad ln T,   F_ih = -(sqrt(kT)/n) a^h_i0 / sqrt(m_i)

with a^h the solution for the force d_h (driving term 1.5 (delta_ih - y_i)
sqrt(kT/m_i) on phi_i^0) and a^T for the temperature gradient (t_i = -(15/4) x_i
sqrt(kT/m_i) on phi_i^1), each with sum_i x_i sqrt(m_i) a_i0 = 0 (sum_i rho_i V_i = 0).
From them, in SI units (rho = sum_i n_i m_i, rho_i = n_i m_i):

- D_multi (Curtiss-Hirschfelder, D_ii = 0):
  rho_i V_i = (n^2 m_i / rho) sum_j m_j D_ij d_j - D^T_i grad ln T, so
  D_ij = rho x_i (F_ij - F_ii) / (n m_j) and D^T_i = -rho_i F_iT;
- Stefan-Maxwell: sum_{j != i} (x_i x_j / Dsm_ij) (V_j - V_i) = d_i + k_T,i grad ln T,
  that is d + k_T grad ln T = G V with G_ij = x_i x_j / Dsm_ij (i != j) and zero row
  sums: G is the one matrix with G F d = d for every d with sum d = 0 and G 1 = 0,
  and k_T = G F_T;
- lambda' = (2 kB / 3) t^T a^T, the heat flux per -grad T at d = 0, and lambda, that
  of the steady state without diffusion (V = 0, so d = -k_T grad ln T):
  lambda = lambda' + kB n sum_h F_hT k_T,h (Onsager: the heat flux per unit d_h is
  -(2 kB T / 3) t^T a^h = kB T n F_hT).
"""

from __future__ import annotations

from decimal import Decimal
from typing import Dict, List, Optional, Sequence

from .linear_algebra import solve


def coefficients(x: Sequence[Decimal], masses: Sequence[Decimal], n: Decimal, kT: Decimal,
                 kB: Decimal, a_force: Sequence[Sequence[Decimal]],
                 a_thermal: Optional[Sequence[Decimal]], tTa: Optional[Decimal]) -> Dict[str, object]:
    """D_ij (Stefan-Maxwell, NaN-free lists with None on the diagonal), D_multi, and with
    the thermal solution k_T_i, D_T_i, lambda_prime, lambda_ (None without), from
    ``a_force[h][i]`` = a^h_i0 and ``a_thermal[i]`` = a^T_i0."""
    K = len(x)
    Gamma = -kT.sqrt() / n
    root_m = [m.sqrt() for m in masses]
    F = [[Gamma * a_force[h][i] / root_m[i] for h in range(K)] for i in range(K)]
    rho_i = [n * xi * m for xi, m in zip(x, masses)]
    rho = sum(rho_i, Decimal(0))
    D_multi = [[rho * x[i] * (F[i][j] - F[i][i]) / (n * masses[j]) for j in range(K)] for i in range(K)]
    # G^T solves (F Z | 1)^T G^T = (Z | 0)^T, Z the differences e_k - e_(K-1)
    last = K - 1
    M = [[F[i][k] - F[i][last] for k in range(last)] + [Decimal(1)] for i in range(K)]
    Mt = [[M[i][c] for i in range(K)] for c in range(K)]
    G = []
    for i in range(K):
        rhs = [Decimal(int(i == k)) - Decimal(int(i == last)) for k in range(last)] + [Decimal(0)]
        G.append(solve(Mt, rhs))
    D_ij: List[List[Optional[Decimal]]] = [
        [None if i == j else x[i] * x[j] / G[i][j] for j in range(K)] for i in range(K)]
    out: Dict[str, object] = {"D_ij": D_ij, "D_multi": D_multi}
    if a_thermal is None or tTa is None:
        out.update(k_T_i=None, D_T_i=None, lambda_prime=None, lambda_=None)
        return out
    FT = [Gamma * a_thermal[i] / root_m[i] for i in range(K)]
    k_T = [sum((G[i][j] * FT[j] for j in range(K)), Decimal(0)) for i in range(K)]
    lambda_prime = 2 * kB * tTa / 3
    out.update(k_T_i=k_T, D_T_i=[-r * f for r, f in zip(rho_i, FT)], lambda_prime=lambda_prime,
               lambda_=lambda_prime + kB * n * sum((f * k for f, k in zip(FT, k_T)), Decimal(0)))
    return out


def two_species(x1, x2, m1, m2, n, D12, k_T, D_T) -> Dict[str, object]:
    """The arrays of :func:`coefficients` for K = 2 from a binary's D12 [m^2/s], k_T [1]
    and D_T = k_T D12 [m^2/s] (k_T, D_T None at N = 0), in their arithmetic (floats or
    Decimals). With d_2 = -d_1 and rho_1 V_1 = (rho_1 rho_2 / rho) (V_1 - V_2) the laws
    above reduce to the binary's x1 x2 (V_2 - V_1) / D12 = d_1 + k_T grad ln T:

    - D_ij[0][1] = D_multi[0][1] = D12 (both conventions agree for two species);
    - k_T_i = (k_T, -k_T);
    - D_T_i = (D^T_1, -D^T_1), D^T_1 = rho_1 rho_2 D_T / (rho x1 x2) = n m1 m2 D_T / (x1 m1 + x2 m2).
    """
    out: Dict[str, object] = {"D_ij": [[None, D12], [D12, None]],
                              "D_multi": [[0 * D12, D12], [D12, 0 * D12]]}
    if k_T is None or D_T is None:
        out.update(k_T_i=None, D_T_i=None)
        return out
    D_T1 = n * m1 * m2 * D_T / (x1 * m1 + x2 * m2)
    out.update(k_T_i=[k_T, -k_T], D_T_i=[D_T1, -D_T1])
    return out
