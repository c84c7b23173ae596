"""The compiled engines called directly, one thread: the exact rigid-sphere diffusion
matrix of the test mixture (masses 5.5, 10.1; diameters 1.5, 2, 2.5; x 0.3, 0.7; exact
bracket sums and 256-bit elements) cold, with the mixture-independent tables built
too; the exact viscosity matrix and its eta series at two precisions; the exact sums
against the Python fractions oracle; the working energy-node model of He-Ar with
Lennard-Jones potentials alone at a further temperature (its series at 256 bits, the
work every temperature needs before any Python). The package's own entry points are
timed in bench_rigid_sphere.py and bench_potentials.py."""

import itertools

import pytest

from fluxmere_transport import kB
from fluxmere_transport._core import potentials, rigid_sphere
from cases import AMU, he_ar_potentials
from mixtures import MASSES, SIGMA, X
from oracles.exact_sums import bracket_sums

#: Rounds at each order: a few seconds a case, N = 200 about ten.
ROUNDS = {4: 20, 6: 20, 20: 20, 50: 10, 100: 5, 200: 3}


@pytest.mark.benchmark(group="rigid spheres: exact diffusion matrix, cold")
@pytest.mark.parametrize("N", [20, 50, 100, 200])
def bench_exact_matrix_cold(benchmark, N):
    benchmark.pedantic(rigid_sphere.ExactModel, args=(MASSES, SIGMA, X, N), setup=rigid_sphere.clear_table_cache,
                       rounds=ROUNDS[N])


@pytest.mark.benchmark(group="rigid spheres: exact viscosity matrix")
@pytest.mark.parametrize("N", [20, 50, 100])
def bench_viscosity_matrix(benchmark, N):
    # order 100 takes over two seconds: three rounds
    benchmark.pedantic(rigid_sphere.ExactViscosityModel, args=(MASSES, SIGMA, X, N),
                       rounds=3 if N == 100 else ROUNDS[N], warmup_rounds=1)


@pytest.mark.benchmark(group="rigid spheres: eta series at two precisions")
@pytest.mark.parametrize("N", [20, 50, 100])
def bench_eta_series(benchmark, N):
    model = rigid_sphere.ExactViscosityModel(MASSES, SIGMA, X, N)
    benchmark(model.eta_series)


# The same sums: the engine's at N (with its 256-bit matrix), the oracle's term by term
# in the standard library's fractions, its coefficient values cached after the first
# round.
@pytest.mark.benchmark(group="rigid spheres: exact sums, C++ against Python fractions")
@pytest.mark.parametrize("N", [4, 6])
@pytest.mark.parametrize("side", ["engine", "python fractions"])
def bench_exact_sums(benchmark, side, N):
    if side == "engine":
        benchmark.pedantic(rigid_sphere.ExactModel, args=(MASSES, SIGMA, X, N), setup=rigid_sphere.clear_table_cache,
                           rounds=ROUNDS[N])
    else:
        benchmark.pedantic(bracket_sums, args=(MASSES[0], MASSES[1], N), rounds=3, warmup_rounds=1)


@pytest.mark.benchmark(group="potentials: further temperature, energy-node model alone")
@pytest.mark.parametrize("N", [5, 10, 20])
def bench_energy_node_model(benchmark, N):
    pots = he_ar_potentials()
    cores = [p._core for p in pots]
    model = potentials.EnergyNodeModel(4.002602 * AMU, 39.948 * AMU, *(p.sigma for p in pots), 0.5, N, 256)
    temperatures = itertools.cycle([350.0 + 10.0 * k for k in range(60)])

    def at_next_temperature():
        T = next(temperatures)
        model.series(*cores, *(kB * T / p.eps for p in pots))

    at_next_temperature()
    benchmark.pedantic(at_next_temperature, rounds=30)
