"""The brackets of one pair of species, without the mole-fraction weights, from the
binary engines' matrices.

A binary matrix at mole fractions (x1, x2) is x1^2 L1 + x2^2 L2 + x1 x2 U, with L_i
the like-pair brackets of species i (orders p, q >= 1 of the diffusion problem, every
order of the viscosity's) and U the unlike pair's (self brackets of either species
scattered by the other, and the cross brackets). Two binaries, at (1/2, 1/2) and at
(1/4, 3/4), give them apart: with E and F their matrices,

    species 1 block:  U = 8F - 2E,           L1 = 6E - 8F
    species 2 block:  L2 = (8F - 6E) / 3,   U = 4E - L2
    cross block:      U = 4E

(x1 x2 = 1/4 and x_i^2 = 1/4 scale exactly, so U of the cross blocks is the binary's
own bracket to the last bit; the species blocks lose the few bits of the difference).

The diffusion problem's functions of order 0 are one combination b_0 in the binary.
The pair bracket is singular along the momentum m_1 c_1 + m_2 c_2, that is along
sqrt(m_1) phi_1^0 + sqrt(m_2) phi_2^0 with phi_i^0 ~ C_i = sqrt(m_i / 2kT) c_i; so the
bracket of phi_1^0 (phi_2^0) with any function is that of b_0 divided by sqrt(M1)
(by -sqrt(M2)), M_i = m_i / (m_1 + m_2), and the functions of order p >= 1 are the
binary's own (b_p of species 1, b_-p of species 2). That normalisation of phi_i^0
makes the driving term of the force d_h on phi_i^0 equal to
1.5 (delta_ih - y_i) sqrt(kT / m_i), the binary's delta_0 = 1.5 sqrt(kT / m0) on b_0
for d_1 = -d_2, beside its t_i = -(15/4) x_i sqrt(kT / m_i) on phi_i^1.

Every block is a list of lists of Decimals in the current decimal context, indexed by
the orders p, q = 0..N of each species.
"""

from __future__ import annotations

from decimal import Decimal
from typing import List, NamedTuple, Sequence

Block = List[List[Decimal]]


class PairBlocks(NamedTuple):
    """The brackets of the pair (i, j) (species i first), orders 0..N each: ``self_i``
    (phi_i with phi_i, species i scattered by j), ``self_j``, ``cross`` (phi_i^p with
    phi_j^q) and the like-pair blocks ``like_i``, ``like_j``."""

    self_i: Block
    self_j: Block
    cross: Block
    like_i: Block
    like_j: Block


def _decimals(rows: Sequence[Sequence[str]]) -> Block:
    return [[Decimal(v) for v in row] for row in rows]


def _zeros(n: int) -> Block:
    return [[Decimal(0)] * n for _ in range(n)]


def diffusion_blocks(E_text, F_text, N: int, M1: Decimal, M2: Decimal) -> PairBlocks:
    """The pair blocks of the diffusion problem from the binary matrices at (1/2, 1/2)
    (``E_text``) and (1/4, 3/4) (``F_text``), row p + N and column q + N (decimal
    strings), the mass fractions M1, M2 of the pair."""
    E, F = _decimals(E_text), _decimals(F_text)
    n = N + 1
    self_i, self_j, cross = _zeros(n), _zeros(n), _zeros(n)
    like_i, like_j = _zeros(n), _zeros(n)
    r1, r2 = M1.sqrt(), M2.sqrt()
    for p in range(1, n):
        for q in range(1, n):
            e, f = E[N + p][N + q], F[N + p][N + q]
            like_i[p][q] = 6 * e - 8 * f
            self_i[p][q] = 4 * e - like_i[p][q]
            e, f = E[N - p][N - q], F[N - p][N - q]
            like_j[p][q] = (8 * f - 6 * e) / 3
            self_j[p][q] = 4 * e - like_j[p][q]
            cross[p][q] = 4 * E[N + p][N - q]
    b00 = 4 * E[N][N]
    self_i[0][0] = b00 / M1
    self_j[0][0] = b00 / M2
    cross[0][0] = -b00 / (r1 * r2)
    for q in range(1, n):
        b0_1, b0_2 = 4 * E[N][N + q], 4 * E[N][N - q]  # b_0 with phi_1^q, with phi_2^q
        self_i[0][q] = self_i[q][0] = b0_1 / r1
        self_j[0][q] = self_j[q][0] = -b0_2 / r2
        cross[0][q] = b0_2 / r1        # phi_1^0 with phi_2^q
        cross[q][0] = -b0_1 / r2       # phi_1^q with phi_2^0
    return PairBlocks(self_i, self_j, cross, like_i, like_j)


def viscosity_blocks(E_text, F_text, N: int) -> PairBlocks:
    """The pair blocks of the viscosity problem from the binary viscosity matrices at
    (1/2, 1/2) and (1/4, 3/4), in their order (species 1, p=0), (species 2, p=0),
    (species 1, p=1), ... (decimal strings)."""
    E, F = _decimals(E_text), _decimals(F_text)
    n = N + 1
    self_i, self_j, cross = _zeros(n), _zeros(n), _zeros(n)
    like_i, like_j = _zeros(n), _zeros(n)
    for p in range(n):
        for q in range(n):
            e, f = E[2 * p][2 * q], F[2 * p][2 * q]
            like_i[p][q] = 6 * e - 8 * f
            self_i[p][q] = 4 * e - like_i[p][q]
            e, f = E[2 * p + 1][2 * q + 1], F[2 * p + 1][2 * q + 1]
            like_j[p][q] = (8 * f - 6 * e) / 3
            self_j[p][q] = 4 * e - like_j[p][q]
            cross[p][q] = 4 * E[2 * p][2 * q + 1]
    return PairBlocks(self_i, self_j, cross, like_i, like_j)
