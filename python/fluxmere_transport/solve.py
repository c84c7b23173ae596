"""Symmetric positive definite solves: Cholesky, then iterative refinement with exact
residuals, so the result is the solution of the given float matrix to about an ulp."""

from __future__ import annotations

from fractions import Fraction
from typing import List, Sequence

import numpy as np


class SolveError(ValueError):
    """The system cannot be solved: non-finite, singular or not positive definite."""


#: Refinement steps before a system is declared numerically singular. Each step
#: shrinks the error by about cond(A) * 2**-53, so a system that needs more is too
#: ill-conditioned for a double-precision factorisation.
MAX_REFINEMENT_STEPS = 20


def _forward(L: np.ndarray, b: np.ndarray) -> np.ndarray:
    y = np.empty_like(b)
    for i in range(len(b)):
        y[i] = (b[i] - L[i, :i] @ y[:i]) / L[i, i]
    return y


def _backward(L: np.ndarray, y: np.ndarray) -> np.ndarray:
    # Solves L^T x = y.
    x = np.empty_like(y)
    for i in range(len(y) - 1, -1, -1):
        x[i] = (y[i] - L[i + 1:, i] @ x[i + 1:]) / L[i, i]
    return x


def _exact_residual(A_exact: List[List[Fraction]], b_exact: Sequence[Fraction],
                    x: np.ndarray) -> np.ndarray:
    # r = b - A x with every float taken at its exact value; rounded once at the end
    # (int / int true division, hence Fraction -> float, rounds correctly).
    xq = [Fraction(float(v)) for v in x]
    return np.array([float(bi - sum(a * v for a, v in zip(row, xq)))
                     for row, bi in zip(A_exact, b_exact)])


def check_system(A: object, b: object) -> tuple:
    """A and b as float arrays after the checks of :func:`solve_spd`."""
    A_ = np.asarray(A, dtype=np.float64)
    b_ = np.asarray(b, dtype=np.float64)
    if A_.ndim != 2 or A_.shape[0] != A_.shape[1] or A_.shape[0] == 0:
        raise SolveError(f"A must be a non-empty square matrix; got shape {A_.shape}")
    if b_.shape != (A_.shape[0],):
        raise SolveError(f"b must have shape ({A_.shape[0]},) to match A; got {b_.shape}")
    bad = np.argwhere(~np.isfinite(A_))
    if len(bad):
        i, j = bad[0]
        raise SolveError(f"A holds {len(bad)} non-finite entries (the first {A_[i, j]!r} "
                         f"at row {i}, column {j})")
    if not np.isfinite(b_).all():
        raise SolveError("b holds non-finite entries")
    if not np.array_equal(A_, A_.T):
        raise SolveError("A must be symmetric")
    return A_, b_


def solve_spd(A: object, b: object) -> np.ndarray:
    """x [shape (n,)] with A x = b for a symmetric positive definite A [shape (n, n)].

    Cholesky factorisation (LAPACK through numpy), then iterative refinement with the
    residual b - A x computed exactly from the float entries, until every component
    changes by at most 2 ulp. Raises :class:`SolveError` for a non-finite, non-symmetric,
    indefinite or (numerically) singular A.
    """
    A_, b_ = check_system(A, b)
    try:
        L = np.linalg.cholesky(A_)
    except np.linalg.LinAlgError:
        raise SolveError("A is not positive definite (the Cholesky factorisation failed): "
                         "it is singular or indefinite") from None
    if not np.isfinite(L).all() or not (np.diag(L) > 0).all():
        raise SolveError("A is singular (zero pivot in the Cholesky factorisation)")
    x = _backward(L, _forward(L, b_))
    A_exact = [[Fraction(v) for v in row] for row in A_.tolist()]
    b_exact = [Fraction(v) for v in b_.tolist()]
    eps = np.finfo(np.float64).eps
    for _ in range(MAX_REFINEMENT_STEPS):
        r = _exact_residual(A_exact, b_exact, x)
        if not r.any():
            return x
        dx = _backward(L, _forward(L, r))
        x_new = x + dx
        if not np.isfinite(x_new).all():
            break
        converged = (np.abs(dx) <= 2 * eps * np.abs(x_new)).all()
        x = x_new
        if converged:
            return x
    # Components that are zero in exact arithmetic can wobble at a few ulp of the
    # largest one and never meet the componentwise test: accept those normwise.
    if np.isfinite(x).all() and np.max(np.abs(dx)) <= 4 * eps * np.max(np.abs(x)):
        return x
    raise SolveError(f"A is numerically singular: iterative refinement did not converge in "
                     f"{MAX_REFINEMENT_STEPS} steps (condition number about "
                     f"{np.linalg.cond(A_):.1e})")
