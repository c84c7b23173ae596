"""The exact rigid-sphere engines on the test mixture (masses 5.5, 10.1; diameters 1.5,
2, 2.5; x 0.3, 0.7), one thread: the diffusion matrix (exact bracket sums and 256-bit
elements) cold, with the mixture-independent tables built too; the package's series
N = 0..N (matrix, solves at two precisions, coefficients, without eta); the viscosity
matrix and its eta series at two precisions; the exact sums against the Python
fractions oracle; the limit fits; the order chosen from the convergence."""

import pytest

from fluxmere_transport import _exact
from fluxmere_transport import COEFFICIENTS, DEFAULT_MIXTURE, Mixture, series
from mixtures import MASSES, SIGMA, X
from oracles.exact_sums import bracket_sums

T, P = 300.0, 101325.0
TEST_MIXTURE = Mixture(MASSES, (SIGMA[0][0], SIGMA[1][1]), X, SIGMA[0][1],
                       mass_unit="u", length_unit="angstrom")


#: Rounds at each order: a few seconds a case, N = 200 about ten.
ROUNDS = {4: 20, 6: 20, 20: 20, 50: 10, 100: 5, 200: 3}


@pytest.mark.benchmark(group="rigid spheres: exact diffusion matrix, cold")
@pytest.mark.parametrize("N", [20, 50, 100, 200])
def bench_exact_matrix_cold(benchmark, N):
    benchmark.pedantic(_exact.ExactModel, args=(MASSES, SIGMA, X, N), setup=_exact.clear_table_cache,
                       rounds=ROUNDS[N])


@pytest.mark.benchmark(group="rigid spheres: series N = 0..N, no eta")
@pytest.mark.parametrize("N", [20, 50, 100, 200])
def bench_series(benchmark, N):
    benchmark.pedantic(series, args=(TEST_MIXTURE, N, T, P), kwargs={"viscosity": False},
                       rounds=ROUNDS[N], warmup_rounds=1)


@pytest.mark.benchmark(group="rigid spheres: exact viscosity matrix")
@pytest.mark.parametrize("N", [20, 50, 100])
def bench_viscosity_matrix(benchmark, N):
    benchmark.pedantic(_exact.ExactViscosityModel, args=(MASSES, SIGMA, X, N),
                       rounds=ROUNDS[N], warmup_rounds=1)


@pytest.mark.benchmark(group="rigid spheres: eta series at two precisions")
@pytest.mark.parametrize("N", [20, 50, 100])
def bench_eta_series(benchmark, N):
    model = _exact.ExactViscosityModel(MASSES, SIGMA, X, N)
    benchmark(model.eta_series)


# The same sums: the engine's at N (with its 256-bit matrix), the oracle's term by term
# in the standard library's fractions, its coefficient values cached after the first
# round.
@pytest.mark.benchmark(group="rigid spheres: exact sums, C++ against Python fractions")
@pytest.mark.parametrize("N", [4, 6])
@pytest.mark.parametrize("side", ["engine", "python fractions"])
def bench_exact_sums(benchmark, side, N):
    if side == "engine":
        benchmark.pedantic(_exact.ExactModel, args=(MASSES, SIGMA, X, N), setup=_exact.clear_table_cache,
                           rounds=ROUNDS[N])
    else:
        benchmark.pedantic(bracket_sums, args=(MASSES[0], MASSES[1], N), rounds=3, warmup_rounds=1)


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
