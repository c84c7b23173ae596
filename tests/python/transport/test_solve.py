"""The refined solve against exact rational solutions, and the systems it refuses."""

import time
from fractions import Fraction

import numpy as np
import pytest

from fluxmere_transport import DEFAULT_MIXTURE, SolveError, build_system, series, solve_spd
from fluxmere_transport import transport


def exact_solution(A, b):
    """The solution of the float system in exact rationals, rounded once to floats."""
    n = len(b)
    M = [[Fraction(v) for v in row] + [Fraction(bi)] for row, bi in zip(A.tolist(), b.tolist())]
    for k in range(n):  # Gaussian elimination; SPD needs no pivoting
        for i in range(k + 1, n):
            f = M[i][k] / M[k][k]
            M[i] = [a - f * c for a, c in zip(M[i], M[k])]
    x = [Fraction(0)] * n
    for i in range(n - 1, -1, -1):
        x[i] = (M[i][n] - sum(M[i][j] * x[j] for j in range(i + 1, n))) / M[i][i]
    return np.array([float(v) for v in x])


def hilbert(n):
    return np.array([[1.0 / (i + j + 1) for j in range(n)] for i in range(n)])


def model_system(spheres):
    A, _ = build_system(spheres(0.01, 0.2, (2.0, 4.0)), 6)
    return A, np.linspace(-1.0, 2.0, len(A))


@pytest.mark.parametrize("system", [
    lambda spheres: model_system(spheres),
    # cond ~ 1.5e10 and ~ 5e14: an unrefined Cholesky solve keeps only a few digits
    lambda spheres: (hilbert(8), np.ones(8)),
    lambda spheres: (hilbert(11), np.arange(1.0, 12.0)),
], ids=["model-N6", "hilbert8", "hilbert11"])
def test_refined_solution_is_that_of_the_given_matrix(spheres, system):
    A, b = system(spheres)
    x = solve_spd(A, b)
    x_exact = exact_solution(A, b)
    assert np.all(np.abs(x - x_exact) <= 2 * np.spacing(np.abs(x_exact)))


@pytest.mark.parametrize("A, b, message", [
    ([[1.0, np.nan], [np.nan, 1.0]], [1.0, 1.0], "non-finite"),
    ([[np.inf, 0.0], [0.0, 1.0]], [1.0, 1.0], "non-finite"),
    ([[1.0, 0.0], [0.0, 1.0]], [1.0, np.nan], "b holds non-finite"),
    ([[1.0, 2.0], [2.0, 1.0]], [1.0, 1.0], "not positive definite"),
    ([[1.0, 1.0], [1.0, 1.0]], [1.0, 1.0], "not positive definite"),
    ([[0.0, 0.0], [0.0, 0.0]], [1.0, 1.0], "not positive definite"),
    (hilbert(13), np.ones(13), "numerically singular"),
    ([[2.0, 1.0], [0.5, 2.0]], [1.0, 1.0], "symmetric"),
    ([[1.0, 0.0, 0.0]], [1.0], "square"),
    (np.eye(3), [1.0, 1.0], "shape"),
])
def test_refuses_systems_it_cannot_solve(A, b, message):
    with pytest.raises(SolveError, match=message):
        solve_spd(A, b)


def test_high_orders_of_the_double_engine_are_refused_with_their_order():
    # Lost digits make the matrix indefinite from N = 14 for He-Ar; the orders below,
    # middle blocks of the same matrix, still solve.
    with pytest.raises(SolveError, match=r"order N = 14: A is not positive definite"):
        series(DEFAULT_MIXTURE, 14, 300.0, 1e5, engine="double")
    assert series(DEFAULT_MIXTURE, 13, 300.0, 1e5, engine="double").results[13].D12 > 0


@pytest.mark.parametrize("call", [
    lambda N: transport(DEFAULT_MIXTURE, N, 300.0, 1e5, engine="double"),
    lambda N: series(DEFAULT_MIXTURE, N, 300.0, 1e5, engine="double"),
    lambda N: build_system(DEFAULT_MIXTURE, N, "double"),
], ids=["transport", "series", "build_system"])
@pytest.mark.parametrize("N", [24, 40, 82])
def test_orders_where_the_double_engine_overflows_are_refused_at_once(call, N):
    # From N = 24 the double engine's sums overflow (every order fails) and its
    # construction takes from seconds to hours: refused before anything is built.
    start = time.perf_counter()
    with pytest.raises(ValueError, match=rf"N(_max)? = {N}: the double engine cannot succeed "
                                         r"from N = 24: .*overflow.*\(about \d+ (s|minutes|hours) "
                                         rf"at N = {N}.*engine='exact'"):
        call(N)
    assert time.perf_counter() - start < 0.5


def test_highest_order_the_double_engine_takes_still_builds():
    # N = 23, the last order below the overflow, is accepted and built; its matrix is
    # finite (solving it fails for unequal masses, as every order from 14 does).
    A, delta = build_system(DEFAULT_MIXTURE, 23, "double")
    assert np.isfinite(A).all() and delta[23] > 0
