"""Cholesky factorisation and forward substitution in Decimals (the current decimal
context), for systems whose leading blocks are the systems of the lower orders: the
factor of the whole matrix holds the factor of every leading block, and with
y = L^-1 b, the quadratic form b^T A_n^-1 c of a leading block of size k is the sum of
the first k products y_b y_c."""

from __future__ import annotations

from decimal import Decimal
from operator import mul
from typing import List, Sequence

from ..engines.extensions import import_core


def cholesky(A: Sequence[Sequence[Decimal]]) -> List[List[Decimal]]:
    """The lower factor L of A = L L^T, row i holding its i + 1 entries; raises
    the engines' NotPositiveDefinite, naming the row, where a pivot is not positive."""
    n = len(A)
    L: List[List[Decimal]] = []
    for i in range(n):
        row: List[Decimal] = []
        Li = row
        for j in range(i):
            Lj = L[j]
            row.append((A[i][j] - sum(map(mul, Li[:j], Lj[:j]), Decimal(0))) / Lj[j])
        pivot = A[i][i] - sum(map(mul, row, row), Decimal(0))
        if not pivot > 0:
            raise import_core().NotPositiveDefinite(
                f"the matrix is not positive definite at row {i} (pivot {pivot:.3e})")
        row.append(pivot.sqrt())
        L.append(row)
    return L


def forward(L: Sequence[Sequence[Decimal]], b: Sequence[Decimal]) -> List[Decimal]:
    """y with L y = b."""
    y: List[Decimal] = []
    for row, bi in zip(L, b):
        y.append((bi - sum(map(mul, row[:-1], y), Decimal(0))) / row[-1])
    return y


def inner(u: Sequence[Decimal], v: Sequence[Decimal], k: int) -> Decimal:
    """The sum of the first k products u_i v_i."""
    return sum(map(mul, u[:k], v[:k]), Decimal(0))


def solve(A: Sequence[Sequence[Decimal]], b: Sequence[Decimal]) -> List[Decimal]:
    """x with A x = b for a small square A, by Gaussian elimination with partial
    pivoting; raises ZeroDivisionError for a singular A."""
    n = len(A)
    M = [list(A[i]) + [b[i]] for i in range(n)]
    for c in range(n):
        r = max(range(c, n), key=lambda k: abs(M[k][c]))
        if M[r][c] == 0:
            raise ZeroDivisionError("singular matrix")
        M[c], M[r] = M[r], M[c]
        for k in range(c + 1, n):
            f = M[k][c] / M[c][c]
            if f:
                M[k] = [a - f * p for a, p in zip(M[k], M[c])]
    x = [Decimal(0)] * n
    for i in range(n - 1, -1, -1):
        x[i] = (M[i][n] - sum((M[i][k] * x[k] for k in range(i + 1, n)), Decimal(0))) / M[i][i]
    return x
