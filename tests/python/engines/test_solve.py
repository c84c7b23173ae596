"""The refined solve against exact rational solutions, and the systems it refuses."""

from fractions import Fraction

import numpy as np
import pytest

import fluxmere
from fluxmere_transport import DEFAULT_MIXTURE, SolveError, build_system, series, solve_spd
from fluxmere_transport import transport
from fluxmere_transport import _core
from fluxmere_transport.solve import (MAX_REFINEMENT_STEPS, _exact_residual, _integer_rows,
                                      _Scaled, check_system, refined_in_python, solve_spd_each)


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


def model_system(spheres, N=6, engine="exact"):
    A, _ = build_system(spheres(0.01, 0.2, (2.0, 4.0)), N, engine=engine)
    return A, np.linspace(-1.0, 2.0, len(A))


def double_engine_system(N):
    # The double engine's own matrix and right-hand side, as transport() solves them.
    return build_system(DEFAULT_MIXTURE, N, engine="double")


def scaled(A, b, e):
    # The same system times 2**e, exactly: entries near the ends of the double range.
    return np.ldexp(A, e), np.ldexp(b, e)


SYSTEMS = {
    "model-N6": lambda spheres: model_system(spheres),
    "double-engine-N5": lambda spheres: double_engine_system(5),
    "double-engine-N8": lambda spheres: double_engine_system(8),
    # cond ~ 1.5e10, ~ 5e14 and ~ 1.6e13: an unrefined Cholesky solve keeps only a few digits
    "hilbert8": lambda spheres: (hilbert(8), np.ones(8)),
    "hilbert11": lambda spheres: (hilbert(11), np.arange(1.0, 12.0)),
    "hilbert10-alternating": lambda spheres: (hilbert(10), (-1.0) ** np.arange(10)),
    "hilbert9-tiny": lambda spheres: scaled(hilbert(9), np.ones(9), -1000),
    "hilbert9-huge": lambda spheres: scaled(hilbert(9), np.ones(9), 960),
    "model-N4-spread": lambda spheres: (model_system(spheres, 4)[0],
                                        np.ldexp(1.0, np.arange(-400, 500, 100))),
}


@pytest.mark.parametrize("system", SYSTEMS.values(), ids=SYSTEMS.keys())
def test_refined_solution_is_that_of_the_given_matrix(spheres, system):
    A, b = system(spheres)
    x = solve_spd(A, b)
    x_exact = exact_solution(A, b)
    assert np.all(np.abs(x - x_exact) <= 2 * np.spacing(np.abs(x_exact)))


def rational_residual(A, b, x):
    """b - A x in exact rationals, each entry rounded once."""
    xq = [Fraction(v) for v in x.tolist()]
    return [float(Fraction(bi) - sum(Fraction(a) * v for a, v in zip(row, xq)))
            for row, bi in zip(A.tolist(), b.tolist())]


def nearby_solution(A, b):
    # What the refinement meets: a float x close to the solution, so that b - A x
    # cancels down to the last bits of the products.
    return exact_solution(np.asarray(A), np.asarray(b)) * (1.0 + 1e-15)


@pytest.mark.parametrize("system", list(SYSTEMS.values()) + [
    # zeros, signs, integers, a subnormal: every kind of float in one system
    lambda spheres: (np.array([[2.0, -0.0, 5e-324], [0.0, 3.0, -1.5], [5e-324, -1.5, 1e300]]),
                     np.array([1.0, -2.0 ** 70, 0.1])),
], ids=list(SYSTEMS.keys()) + ["mixed-floats"])
def test_integer_residual_is_the_rational_one_to_the_bit(spheres, system):
    A, b = system(spheres)
    x = nearby_solution(A, b)
    rows, exponent = _integer_rows(np.asarray(A, dtype=np.float64))
    got = _exact_residual(rows, exponent, _Scaled(np.asarray(b, dtype=np.float64).tolist()),
                          x.tolist())
    assert [v.hex() for v in got] == [v.hex() for v in rational_residual(A, b, x)]


@pytest.mark.parametrize("system", SYSTEMS.values(), ids=SYSTEMS.keys())
def test_extension_refinement_is_the_python_one_to_the_bit(spheres, system):
    A_, b_ = check_system(*system(spheres))
    L = np.linalg.cholesky(A_)
    outcome, x = _core.refine.refined_spd_solve(A_, L, b_, MAX_REFINEMENT_STEPS)
    assert outcome == "converged"
    assert x.tobytes() == refined_in_python(A_, L, b_).tobytes()
    # several right-hand sides at once: each row as if it were alone
    B = np.array([b_[::-1], b_, -3.0 * b_])
    each = _core.refine.refined_spd_solves(A_, L, B, MAX_REFINEMENT_STEPS)
    assert [(o, x.tobytes()) for o, x in each] == [
        ("converged", refined_in_python(A_, L, b).tobytes()) for b in B]
    assert [x.tobytes() for x in solve_spd_each(A_, B)] == [solve_spd(A_, b).tobytes() for b in B]


@pytest.mark.parametrize("which, message", [
    ("A", "A must hold finite"), ("L", "L must hold finite"), ("b", "b must hold finite")])
def test_extension_refinement_refuses_non_finite_arguments(which, message):
    args = {"A": np.eye(2), "L": np.eye(2), "b": np.ones(2)}
    args[which] = args[which].copy()
    args[which].flat[-1] = np.nan
    with pytest.raises(ValueError, match=message):
        _core.refine.refined_spd_solve(args["A"], args["L"], args["b"], MAX_REFINEMENT_STEPS)
    B = np.array([np.ones(2), args["b"]])  # the bad entry in the second row
    with pytest.raises(ValueError, match=message.replace("b must", "a row of B must")):
        _core.refine.refined_spd_solves(args["A"], args["L"], B, MAX_REFINEMENT_STEPS)


@pytest.mark.parametrize("B, message", [
    (np.ones(2), "B must be a non-empty matrix"), (np.ones((0, 2)), "B must be a non-empty matrix"),
    (np.ones((2, 3)), r"A and L must be square matrices of the size of a row of B \(3\)")])
def test_extension_refinement_refuses_right_hand_sides_of_another_shape(B, message):
    with pytest.raises(ValueError, match=message):
        _core.refine.refined_spd_solves(np.eye(2), np.eye(2), B, MAX_REFINEMENT_STEPS)


@pytest.mark.parametrize("A, b", [
    ([[1e-300, 0.0], [0.0, 1.0]], [1e300, 1.0]),  # x_0 = 1e600
    ([[1.0, 0.5], [0.5, 1.0]], [1.7e308, -1.7e308]),  # x = (1.7e308, -1.7e308) / 0.5
])
def test_solution_beyond_the_double_range_is_refused(A, b):
    with pytest.raises(SolveError, match="leaves the double range"):
        solve_spd(A, b)
    # also when it is not the first of several right-hand sides
    with pytest.raises(SolveError, match="leaves the double range"):
        solve_spd_each(A, [np.ones(2), b])
    # the Python statement of the refinement fails on it as well
    A_, b_ = check_system(A, b)
    with pytest.raises((OverflowError, ValueError)):
        refined_in_python(A_, np.linalg.cholesky(A_), b_)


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
def test_orders_where_the_double_engine_overflows_are_refused_at_once(call, N, monkeypatch):
    # From N = 24 the double engine's sums overflow (every order fails) and its
    # construction takes from seconds to hours: refused before anything is built.
    built = []
    monkeypatch.setattr(fluxmere, "cpp_Fluxmere", lambda *args: built.append(args))
    with pytest.raises(ValueError, match=rf"N(_max)? = {N}: the double engine cannot succeed "
                                         r"from N = 24: .*overflow.*\(about \d+ (s|minutes|hours) "
                                         rf"at N = {N}.*engine='exact'"):
        call(N)
    assert built == []


def test_highest_order_the_double_engine_takes_still_builds():
    # N = 23, the last order below the overflow, is accepted and built; its matrix is
    # finite (solving it fails for unequal masses, as every order from 14 does).
    A, delta = build_system(DEFAULT_MIXTURE, 23, "double")
    assert np.isfinite(A).all() and delta[23] > 0
