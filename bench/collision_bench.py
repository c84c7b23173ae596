"""Timings of the realistic-potential path, He-Ar with Lennard-Jones potentials, N = 10,
on one core: the cross-section tables, one temperature cold (tables included) and
warm, and a sweep of 50 temperatures. Each temperature builds the matrix at 256 and
at 512 bits (the two-precision check) and solves every order.

    python bench/collision_bench.py [--order N] [--temperatures K]
    python bench/collision_bench.py --table lj|mie96 [--order N]   (one table build, CPU s)

`bash bench/compare.sh BASE tables` times the table builds of an earlier commit and of
the working tree alternately.
"""

import argparse
import subprocess
import sys
import time

from fluxmere_transport import _core, kB
from fluxmere_transport.potentials import LennardJones, lorentz_berthelot

AMU = 1.66053906660e-27


def potentials():
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    return he, ar, lorentz_berthelot(he, ar)


def one_temperature(models, pots, T):
    he, ar, he_ar = pots
    return [m.series(he._core, ar._core, he_ar._core, kB * T / he.eps, kB * T / ar.eps, kB * T / he_ar.eps)
            for m in models]


def models_for(pots, N):
    return [_core.potentials.EnergyNodeModel(4.002602 * AMU, 39.948 * AMU, pots[0].sigma, pots[1].sigma, pots[2].sigma,
                                       0.5, N, precision) for precision in (256, 512)]


def table_build(kind, N):
    """CPU seconds to build one cross-section table for l <= N + 1 in this (fresh)
    process: Lennard-Jones 12-6 or Mie 9-6."""
    from fluxmere_transport.potentials import Mie
    n, m = {"lj": (12.0, 6.0), "mie96": (9.0, 6.0)}[kind]
    core = Mie(1e-10, eps_over_k=100.0, n=n, m=m)._core
    start = time.process_time()
    core.prepare(N + 1)
    return time.process_time() - start


def measure(mode, N, count):
    """One measurement in this (fresh) process: nothing is cached before it."""
    pots = potentials()
    start = time.perf_counter()
    if mode == "tables":
        for p in pots:
            p._core.prepare(N + 1)
        return time.perf_counter() - start
    models = models_for(pots, N)
    if mode == "cold":
        one_temperature(models, pots, 300.0)
        return time.perf_counter() - start
    if mode == "warm":
        one_temperature(models, pots, 300.0)
        start = time.perf_counter()
        one_temperature(models, pots, 400.0)
        return time.perf_counter() - start
    for i in range(count):  # sweep
        one_temperature(models, pots, 200.0 + 800.0 * i / (count - 1))
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--order", type=int, default=10)
    parser.add_argument("--temperatures", type=int, default=50)
    parser.add_argument("--mode", choices=("tables", "cold", "warm", "sweep"), help=argparse.SUPPRESS)
    parser.add_argument("--table", choices=("lj", "mie96"), help="time one table build and print its CPU seconds")
    args = parser.parse_args()
    if args.table:
        print(f"{table_build(args.table, args.order):.4f}")
        return
    if args.mode:
        print(measure(args.mode, args.order, args.temperatures))
        return
    # every measurement in a process of its own, so that no table is cached before it
    def run(mode):
        out = subprocess.run([sys.executable, __file__, "--mode", mode, "--order", str(args.order),
                              "--temperatures", str(args.temperatures)], check=True, capture_output=True, text=True)
        return float(out.stdout)

    N = args.order
    print(f"He-Ar Lennard-Jones (Lorentz-Berthelot unlike pair), N = {N}, one core")
    print(f"  cross-section tables (l <= {N + 1}; the three LJ pairs share one): {run('tables'):8.3f} s")
    print(f"  first temperature, tables included:                     {run('cold'):8.3f} s")
    print(f"  each further temperature:                               {run('warm') * 1e3:8.1f} ms")
    print(f"  {args.temperatures} temperatures, tables included:                    {run('sweep'):8.3f} s")


if __name__ == "__main__":
    main()
