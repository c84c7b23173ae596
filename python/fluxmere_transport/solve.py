"""Symmetric positive definite solves: Cholesky, then iterative refinement with exact
residuals, so the result is the solution of the given float matrix to about an ulp.
The refinement runs in the package's extension (refine/ in C++); this module checks
the system, factorises it and states the same refinement in Python integers.

The residuals b - A x are exact: every float is an integer times a power of two, so
with one common exponent for A, one for x and one for b the whole residual is an
integer sum (Python's unbounded ints), rounded once to a float at the end by int/int
true division, which rounds correctly. That is the value the exact rational sum
rounds to, at a small fraction of the cost of rational arithmetic."""

from __future__ import annotations

import math
from operator import mul
from typing import List, Optional, Sequence, Tuple

import numpy as np

from . import _extensions


class SolveError(ValueError):
    """The system cannot be solved: malformed, non-finite, singular or not positive
    definite (a ValueError)."""


#: Refinement steps before a system is declared numerically singular. Each step
#: shrinks the error by about cond(A) * 2**-53, so a system that needs more is too
#: ill-conditioned for a double-precision factorisation.
MAX_REFINEMENT_STEPS = 20


class _Cholesky:
    """A = L L^T (LAPACK through numpy) and the triangular solves with L, as Python
    lists: for the small systems of the expansion the interpreter's loops beat the
    per-call cost of numpy on slices."""

    __slots__ = ("lower_rows", "lower_columns", "diagonal")

    def __init__(self, L: np.ndarray) -> None:
        n = L.shape[0]
        rows = L.tolist()
        self.lower_rows = [rows[i][:i] for i in range(n)]  # row i left of the diagonal
        self.lower_columns = [[rows[k][i] for k in range(i + 1, n)] for i in range(n)]
        self.diagonal = [rows[i][i] for i in range(n)]

    def solve(self, b: Sequence[float]) -> List[float]:
        """x with L L^T x = b: forward substitution, then back substitution."""
        y: List[float] = []
        for row, d, bi in zip(self.lower_rows, self.diagonal, b):
            y.append((bi - sum(map(mul, row, y))) / d)
        n = len(y)
        x = [0.0] * n
        for i in range(n - 1, -1, -1):
            x[i] = (y[i] - sum(map(mul, self.lower_columns[i], x[i + 1:]))) / self.diagonal[i]
        return x


class _Scaled:
    """Floats v_k as integers V_k over one exponent e: v_k = V_k * 2**e exactly."""

    __slots__ = ("ints", "exponent")

    def __init__(self, values: Sequence[float]) -> None:
        pairs = [v.as_integer_ratio() for v in values]  # (m, 2**s): v = m / 2**s
        shifts = [d.bit_length() - 1 for _, d in pairs]
        top = max(shifts)
        self.ints: List[int] = [m << (top - s) for (m, _), s in zip(pairs, shifts)]
        self.exponent: int = -top


def _integer_rows(A: np.ndarray) -> Tuple[List[List[int]], int]:
    # The entries of A over one common exponent, row by row: A_ij = M_ij 2**E_ij with
    # M_ij = frexp mantissa * 2**53 (an integer, subnormals included), all shifted to
    # the smallest E of a non-zero entry.
    n = A.shape[0]
    mantissas, exponents = np.frexp(A.ravel())
    M = (mantissas * 2.0 ** 53).astype(np.int64)
    E = exponents.astype(np.int64) - 53
    nonzero = M != 0
    low = int(E[nonzero].min()) if nonzero.any() else 0
    shifts = np.where(nonzero, E - low, 0)
    ints = [m << k for m, k in zip(M.tolist(), shifts.tolist())]
    return [ints[i * n:(i + 1) * n] for i in range(n)], low


def _exact_residual(A_rows: List[List[int]], A_exponent: int, b: _Scaled,
                    x: Sequence[float]) -> List[float]:
    # r = b - A x with every float at its exact value, each entry rounded once.
    xs = _Scaled(x)
    e_Ax = A_exponent + xs.exponent
    e = min(e_Ax, b.exponent)
    shift_b, shift_Ax = b.exponent - e, e_Ax - e
    X = xs.ints
    R = [(bi << shift_b) - (sum(map(mul, row, X)) << shift_Ax) for row, bi in zip(A_rows, b.ints)]
    if e >= 0:
        return [float(Ri << e) for Ri in R]
    scale = 1 << -e
    return [Ri / scale for Ri in R]  # int / int rounds correctly


def check_system(A: object, b: object) -> tuple:
    """A and b as float arrays after the checks of :func:`solve_spd`."""
    A_ = check_matrix(A)
    return A_, check_rhs(b, A_.shape[0])


def check_matrix(A: object) -> np.ndarray:
    """A as a float array: square, non-empty, finite and symmetric, else SolveError."""
    A_ = np.asarray(A, dtype=np.float64)
    if A_.ndim != 2 or A_.shape[0] != A_.shape[1] or A_.shape[0] == 0:
        raise SolveError(f"A must be a non-empty square matrix; got shape {A_.shape}")
    if not np.isfinite(A_).all():
        bad = np.argwhere(~np.isfinite(A_))
        i, j = bad[0]
        raise SolveError(f"A holds {len(bad)} non-finite entries (the first {A_[i, j]!r} "
                         f"at row {i}, column {j})")
    if not np.array_equal(A_, A_.T):
        raise SolveError("A must be symmetric")
    return A_


def check_rhs(b: object, n: int) -> np.ndarray:
    """b as a finite float array of shape (n,), else SolveError."""
    b_ = np.asarray(b, dtype=np.float64)
    if b_.shape != (n,):
        raise SolveError(f"b must have shape ({n},) to match A; got {b_.shape}")
    if not np.isfinite(b_).all():
        raise SolveError("b holds non-finite entries")
    return b_


# The last matrix factorised, by its bytes: a caller of solve_spd may solve several
# systems with the same matrix one after the other. One pair, replaced whole.
_last_factor: Optional[Tuple[bytes, np.ndarray]] = None


def _factor(A_: np.ndarray) -> np.ndarray:
    """L with A_ = L L^T (the last one again when A_ is the last matrix, bit for bit)."""
    global _last_factor
    key = A_.tobytes()
    last = _last_factor
    if last is not None and last[0] == key:
        return last[1]
    try:
        L = np.linalg.cholesky(A_)
    except np.linalg.LinAlgError:
        raise SolveError("A is not positive definite (the Cholesky factorisation failed): "
                         "it is singular or indefinite") from None
    if not np.isfinite(L).all() or not (np.diag(L) > 0).all():
        raise SolveError("A is singular (zero pivot in the Cholesky factorisation)")
    L.setflags(write=False)
    _last_factor = (key, L)
    return L


def solve_spd(A: object, b: object) -> np.ndarray:
    """Solves A x = b for a symmetric positive definite A.

    Cholesky factorisation (LAPACK through numpy), then iterative refinement with the
    residual b - A x computed exactly from the float entries, until every component
    changes by at most 2 ulp.

    Parameters
    ----------
    A : array_like
        Shape (n, n): symmetric positive definite, finite floats.
    b : array_like
        Shape (n,).

    Returns
    -------
    numpy.ndarray
        x, shape (n,), float64.

    Raises
    ------
    SolveError
        For shapes that do not match, a non-finite, non-symmetric, indefinite or
        (numerically) singular A, non-finite b, or a solution or residual beyond the
        double range.

    Notes
    -----
    The refinement runs in the package's extension (``refined_spd_solve``, the
    residuals' integer sums in GMP), operation for operation as
    :func:`refined_in_python` states it. A solution or residual beyond the double range
    is a :class:`SolveError` too.
    """
    A_, b_ = check_system(A, b)
    L = _factor(A_)
    return _accepted(A_, *_extensions.load("fluxmere_transport._core").refine.refined_spd_solve(
        A_, L, b_, MAX_REFINEMENT_STEPS))


def solve_spd_each(A: object, bs: Sequence[object]) -> List[np.ndarray]:
    """[x_k] with A x_k = b_k for each right-hand side b_k of ``bs`` (at least one):
    each the x that ``solve_spd(A, b_k)`` gives, to the bit, from one check and one
    factorisation of A and one pass into the extension (``refined_spd_solves``, A's
    integers formed once). Raises :class:`SolveError` as :func:`solve_spd` does: for A,
    then for the first b_k that is not a finite vector of A's size, then for the first
    b_k whose refinement fails."""
    A_ = check_matrix(A)
    B = np.array([check_rhs(b, A_.shape[0]) for b in bs], dtype=np.float64)
    L = _factor(A_)
    solved = _extensions.load("fluxmere_transport._core").refine.refined_spd_solves(
        A_, L, B, MAX_REFINEMENT_STEPS)
    return [_accepted(A_, outcome, x) for outcome, x in solved]


def _accepted(A_: np.ndarray, outcome: str, x: np.ndarray) -> np.ndarray:
    # x where the refinement converged, else the SolveError of its outcome
    if outcome == "converged":
        return x
    if outcome == "not_converged":
        raise _singular(A_)
    raise SolveError("the solution leaves the double range (a component of x or of a "
                     "residual b - A x is not finite as a double): the system is too badly "
                     "scaled for double precision")


def _singular(A_: np.ndarray) -> SolveError:
    return SolveError(f"A is numerically singular: iterative refinement did not converge in "
                      f"{MAX_REFINEMENT_STEPS} steps (condition number about "
                      f"{np.linalg.cond(A_):.1e})")


def refined_in_python(A_: np.ndarray, L: np.ndarray, b_: np.ndarray) -> np.ndarray:
    """The refinement of :func:`solve_spd` for A_ = L L^T (checked float arrays) in
    Python floats and integers: its definition, which the extension's matches bit for
    bit (tested). Raises OverflowError or ValueError where the extension reports a value
    beyond the double range."""
    factor = _Cholesky(L)
    A_rows, A_exponent = _integer_rows(A_)
    x = factor.solve(b_.tolist())
    b_scaled = _Scaled(b_.tolist())
    eps = float(np.finfo(np.float64).eps)
    dx = x
    for _ in range(MAX_REFINEMENT_STEPS):
        r = _exact_residual(A_rows, A_exponent, b_scaled, x)
        if not any(r):
            return np.array(x)
        dx = factor.solve(r)
        x_new = [xi + di for xi, di in zip(x, dx)]
        if not all(map(math.isfinite, x_new)):
            break
        converged = all(abs(di) <= 2 * eps * abs(xi) for di, xi in zip(dx, x_new))
        x = x_new
        if converged:
            return np.array(x)
    # Components that are zero in exact arithmetic can wobble at a few ulp of the
    # largest one and never meet the componentwise test: accept those normwise.
    if all(map(math.isfinite, x)) and max(map(abs, dx)) <= 4 * eps * max(map(abs, x)):
        return np.array(x)
    raise _singular(A_)
