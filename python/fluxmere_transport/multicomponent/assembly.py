"""The K-species systems from the pair brackets.

The mixture bracket is a sum over the pairs of collisions,

    B(F, G) = sum_i x_i^2 [F_i, G_i]_ii + sum_{i<j} x_i x_j [F_i + F_j, G_i + G_j]_ij,

so in the basis phi_i^p (species i = 0..K-1, Sonine order p = 0..N), ordered by p
first (index p K + i: the system of every order n <= N is the leading K(n+1) block),

    block (i, i) = x_i^2 like_i + sum_{l != i} x_i x_l self_i(l)
    block (i, j) = x_i x_j cross_ij                                (i != j)

with the blocks of :mod:`.pair_blocks`, the same for the diffusion problem (vector
functions) and the viscosity problem (traceless tensors).
"""

from __future__ import annotations

from decimal import Decimal
from typing import Dict, List, Optional, Sequence, Tuple

from .pair_blocks import Block, PairBlocks

Matrix = List[List[Decimal]]


def assemble(K: int, N: int, x: Sequence[Decimal],
             pairs: Dict[Tuple[int, int], PairBlocks],
             likes: Optional[Dict[int, Block]] = None) -> Matrix:
    """The K(N+1) x K(N+1) matrix from the pair blocks of every pair (i, j), i < j, and
    the like-pair block of every species (``likes``; None: those of the pair blocks,
    :func:`likes_of`)."""
    n = K * (N + 1)
    A = [[Decimal(0)] * n for _ in range(n)]

    def add(i: int, j: int, weight: Decimal, block: Block) -> None:
        for p in range(N + 1):
            row = A[p * K + i]
            bp = block[p]
            for q in range(N + 1):
                row[q * K + j] += weight * bp[q]

    likes = likes if likes is not None else likes_of(pairs)
    like_done = set()
    for (i, j), b in sorted(pairs.items()):
        w = x[i] * x[j]
        add(i, i, w, b.self_i)
        add(j, j, w, b.self_j)
        add(i, j, w, b.cross)
        add(j, i, w, [list(r) for r in zip(*b.cross)])
        for s in (i, j):
            if s not in like_done:  # the like pair of a species, once
                like_done.add(s)
                add(s, s, x[s] * x[s], likes[s])
    return A


def likes_of(pairs: Dict[Tuple[int, int], PairBlocks]) -> Dict[int, Block]:
    """The like-pair block of every species, from the first pair (in order) that holds it."""
    likes: Dict[int, Block] = {}
    for (i, j), b in sorted(pairs.items()):
        likes.setdefault(i, b.like_i)
        likes.setdefault(j, b.like_j)
    return likes


def like_pairs(K: int) -> List[Tuple[int, int]]:
    """Pairs (i, j), i < j, that hold every species, about K/2 of them: (0, 1), (2, 3), ...
    and (K-2, K-1) for an odd K."""
    pairs = [(i, i + 1) for i in range(0, K - 1, 2)]
    if K % 2:
        pairs.append((K - 2, K - 1))
    return pairs


def scaled(A: Matrix, factor: Decimal) -> Matrix:
    """factor * A."""
    return [[factor * a for a in row] for row in A]
