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
The energy-node models give the two parts of the matrix at (1/2, 1/2) apart, the
unlike pair's E_u and the like pairs' E_l, so that U = 4 E_u and L_i = 4 E_l from one
matrix each, without the difference.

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
from typing import List, NamedTuple, Sequence, Tuple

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


def _apart(E_text, F_text, species) -> Tuple[Block, Block]:
    """4 E_u and 4 E_l (the unlike and the like brackets at weight 1) of the binary
    matrices at (1/2, 1/2) (``E_text``) and (1/4, 3/4) (``F_text``); ``species(k)`` is
    the species (1, 2; 0 for the diffusion's b_0) of row and column k."""
    E, F = _decimals(E_text), _decimals(F_text)
    n = len(E)
    U, L = _zeros(n), _zeros(n)
    for r in range(n):
        for c in range(n):
            e, f, s = E[r][c], F[r][c], species(r)
            if s == 0 or species(c) != s:
                U[r][c] = 4 * e
                continue
            L[r][c] = 6 * e - 8 * f if s == 1 else (8 * f - 6 * e) / 3
            U[r][c] = 4 * e - L[r][c]
    return U, L


def _by_parts(unlike_text, like_text) -> Tuple[Block, Block]:
    """4 E_u and 4 E_l from the parts of the binary matrix at (1/2, 1/2) (None: zeros)."""
    n = len(unlike_text if unlike_text is not None else like_text)

    def times4(text) -> Block:
        return _zeros(n) if text is None else [[4 * Decimal(v) for v in row] for row in text]
    return times4(unlike_text), times4(like_text)


def _diffusion(U: Block, L: Block, N: int, M1: Decimal, M2: Decimal) -> PairBlocks:
    n = N + 1
    self_i, self_j, cross = _zeros(n), _zeros(n), _zeros(n)
    like_i, like_j = _zeros(n), _zeros(n)
    r1, r2 = M1.sqrt(), M2.sqrt()
    for p in range(1, n):
        for q in range(1, n):
            like_i[p][q] = L[N + p][N + q]
            self_i[p][q] = U[N + p][N + q]
            like_j[p][q] = L[N - p][N - q]
            self_j[p][q] = U[N - p][N - q]
            cross[p][q] = U[N + p][N - q]
    b00 = U[N][N]
    self_i[0][0] = b00 / M1
    self_j[0][0] = b00 / M2
    cross[0][0] = -b00 / (r1 * r2)
    for q in range(1, n):
        b0_1, b0_2 = U[N][N + q], U[N][N - q]  # b_0 with phi_1^q, with phi_2^q
        self_i[0][q] = self_i[q][0] = b0_1 / r1
        self_j[0][q] = self_j[q][0] = -b0_2 / r2
        cross[0][q] = b0_2 / r1        # phi_1^0 with phi_2^q
        cross[q][0] = -b0_1 / r2       # phi_1^q with phi_2^0
    return PairBlocks(self_i, self_j, cross, like_i, like_j)


def _viscosity(U: Block, L: Block, N: int) -> PairBlocks:
    n = N + 1
    self_i, self_j, cross = _zeros(n), _zeros(n), _zeros(n)
    like_i, like_j = _zeros(n), _zeros(n)
    for p in range(n):
        for q in range(n):
            like_i[p][q] = L[2 * p][2 * q]
            self_i[p][q] = U[2 * p][2 * q]
            like_j[p][q] = L[2 * p + 1][2 * q + 1]
            self_j[p][q] = U[2 * p + 1][2 * q + 1]
            cross[p][q] = U[2 * p][2 * q + 1]
    return PairBlocks(self_i, self_j, cross, like_i, like_j)


def _diffusion_species(N: int):
    return lambda k: 1 if k > N else (2 if k < N else 0)


def _viscosity_species(k: int) -> int:
    return 1 + k % 2


def diffusion_blocks(E_text, F_text, N: int, M1: Decimal, M2: Decimal) -> PairBlocks:
    """The pair blocks of the diffusion problem from the binary matrices at (1/2, 1/2)
    (``E_text``) and (1/4, 3/4) (``F_text``), row p + N and column q + N (decimal
    strings), the mass fractions M1, M2 of the pair."""
    return _diffusion(*_apart(E_text, F_text, _diffusion_species(N)), N, M1, M2)


def diffusion_part_blocks(unlike_text, like_text, N: int, M1: Decimal, M2: Decimal) -> PairBlocks:
    """The pair blocks of the diffusion problem from the unlike and the like parts of
    the binary matrix at (1/2, 1/2) (decimal strings, laid out as for
    :func:`diffusion_blocks`; either None for blocks of zeros)."""
    return _diffusion(*_by_parts(unlike_text, like_text), N, M1, M2)


def viscosity_blocks(E_text, F_text, N: int) -> PairBlocks:
    """The pair blocks of the viscosity problem from the binary viscosity matrices at
    (1/2, 1/2) and (1/4, 3/4), in their order (species 1, p=0), (species 2, p=0),
    (species 1, p=1), ... (decimal strings)."""
    return _viscosity(*_apart(E_text, F_text, _viscosity_species), N)


def viscosity_part_blocks(unlike_text, like_text, N: int) -> PairBlocks:
    """The pair blocks of the viscosity problem from the unlike and the like parts of
    the binary viscosity matrix at (1/2, 1/2) (decimal strings; either None for
    blocks of zeros)."""
    return _viscosity(*_by_parts(unlike_text, like_text), N)
