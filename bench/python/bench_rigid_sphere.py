"""Rigid spheres through the package's ``series``, the exact engine, one thread: the
test mixture's series N = 0..N (matrix, solves at two precisions, coefficients) without
eta and with it (the viscosity matrix and its solves beside the others); the six limit
fits of a light tracer's series; the order chosen from the convergence against a fixed
one. The engines alone are timed in bench_bindings.py."""

import pytest

from fluxmere_transport import COEFFICIENTS, DEFAULT_MIXTURE, Mixture, series
from mixtures import MASSES, SIGMA, X

T, P = 300.0, 101325.0
TEST_MIXTURE = Mixture(MASSES, (SIGMA[0][0], SIGMA[1][1]), X, SIGMA[0][1],
                       mass_unit="u", length_unit="angstrom")
#: (N, with eta, rounds): a few seconds a case, N = 200 about fifteen (with eta, half a
#: minute a round: left out).
SERIES = [(20, False, 20), (50, False, 10), (100, False, 5), (200, False, 3),
          (20, True, 20), (50, True, 10), (100, True, 3)]


@pytest.mark.benchmark(group="rigid spheres: series N = 0..N")
@pytest.mark.parametrize("N, viscosity, rounds", SERIES,
                         ids=[f"{N}-{'with' if v else 'no'} eta" for N, v, _ in SERIES])
def bench_series(benchmark, N, viscosity, rounds):
    benchmark.pedantic(series, args=(TEST_MIXTURE, N, T, P), kwargs={"viscosity": viscosity},
                       rounds=rounds, warmup_rounds=1)


@pytest.fixture(scope="module")
def tracer_series():
    """A light tracer's series N = 0..100 (mass ratio 0.01, x1 = 0.001), no eta."""
    tracer = Mixture((0.39948, 39.948), (2.18, 3.64), 0.001, mass_unit="u", length_unit="angstrom")
    return series(tracer, 100, T, P, viscosity=False)


@pytest.mark.benchmark(group="rigid spheres: the six limit fits of a series N = 0..100")
def bench_limits(benchmark, tracer_series):
    benchmark(lambda: [tracer_series.limit(k) for k in COEFFICIENTS])


@pytest.mark.benchmark(group="rigid spheres: order chosen from the convergence, He-Ar with eta")
@pytest.mark.parametrize("N_max", [20, "auto"])
def bench_order_choice(benchmark, N_max):
    benchmark.pedantic(series, args=(DEFAULT_MIXTURE, N_max, T, P), rounds=10, warmup_rounds=1)
