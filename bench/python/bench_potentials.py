"""Pair potentials, He-Ar with Lennard-Jones potentials (Lorentz-Berthelot unlike pair)
unless named: the cross-section tables of a reduced shape (Lennard-Jones 12-6 and Mie
9-6) for l up to a bound, and reduced collision integrals from a built table; the
energy-node engine through the package's ``series`` at the first temperature (the
cross-section tables and the energy-node models built first) and at each further one,
without eta and with it; a temperature sweep at fixed orders and with the order chosen
from the convergence. The energy-node model alone is timed in bench_bindings.py."""

import itertools

import pytest

from fluxmere_transport import Mie, reduced_collision_integral, series, temperature_sweep
from cases import forget_cross_section_tables, he_ar, he_ar_potentials

P = 101325.0
#: The further temperatures [K], one a round, after a first at 300 K.
FURTHER = itertools.cycle([350.0 + 10.0 * k for k in range(60)])
SHAPES = {"Lennard-Jones 12-6": (12.0, 6.0), "Mie 9-6": (9.0, 6.0)}


@pytest.mark.benchmark(group="potentials: cross-section table")
@pytest.mark.parametrize("l_max", [11, 23])
@pytest.mark.parametrize("shape", SHAPES)
def bench_cross_section_table(benchmark, shape, l_max):
    n, m = SHAPES[shape]

    def fresh_core():
        forget_cross_section_tables()
        return (Mie(1e-10, eps_over_k=100.0, n=n, m=m)._core, l_max), {}

    benchmark.pedantic(lambda core, l: core.prepare(l), setup=fresh_core, rounds=3)


@pytest.mark.benchmark(group="potentials: reduced collision integral, table built")
@pytest.mark.parametrize("l, s", [(1, 1), (2, 2)])
def bench_reduced_collision_integral(benchmark, l, s):
    he, _, _ = he_ar_potentials()
    T_star = itertools.cycle([0.5 + 0.25 * k for k in range(40)])
    reduced_collision_integral(he, l, s, 1.0)
    benchmark.pedantic(lambda: reduced_collision_integral(he, l, s, next(T_star)), rounds=200)


@pytest.mark.benchmark(group="potentials: first temperature, tables and models built")
@pytest.mark.parametrize("N", [5, 10, 20])
def bench_first_temperature(benchmark, N):
    x1 = (0.5 + 1e-9 * k for k in itertools.count(1))  # a mixture no model is kept for

    def cold():
        forget_cross_section_tables()
        return (he_ar(next(x1)), N, 300.0, P), {"viscosity": False}

    benchmark.pedantic(series, setup=cold, rounds=3)


@pytest.mark.benchmark(group="potentials: further temperature")
@pytest.mark.parametrize("viscosity", [False, True], ids=["no eta", "with eta"])
@pytest.mark.parametrize("N", [5, 10, 20])
def bench_further_temperature(benchmark, N, viscosity):
    m = he_ar()
    series(m, N, 300.0, P, viscosity=viscosity)
    benchmark.pedantic(lambda: series(m, N, next(FURTHER), P, viscosity=viscosity),
                       rounds=10 if viscosity and N == 20 else 30, warmup_rounds=1)


@pytest.mark.benchmark(group="potentials: sweep of 9 temperatures 200-1000 K, with eta")
@pytest.mark.parametrize("N", [10, 20, "auto"])
def bench_temperature_sweep(benchmark, N):
    m = he_ar()
    temperatures = [200.0 + 100.0 * k for k in range(9)]
    benchmark.pedantic(temperature_sweep, args=(m, N, temperatures, P), rounds=3, warmup_rounds=1)
