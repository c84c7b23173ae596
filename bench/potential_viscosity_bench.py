"""Timings of the viscosity matrix of He-Ar with Lennard-Jones potentials
(Lorentz-Berthelot unlike pair) at order N, one precision (256 bits), in a fresh
process: the cross-section tables (shared with diffusion), the model (the
generating-function tables of the mass ratio and the energy-node rule, built once per
mixture and order), the first temperature (moments, contraction, matrix, solve) and
each further one; beside it, the energy-node diffusion matrix of the same order, the
peer that every temperature computes too (ratios in the same run).

    taskset -c 0 python bench/potential_viscosity_bench.py [--orders 10 20 40]
"""

import argparse
import statistics
import subprocess
import sys
import time

from fluxmere_transport import LennardJones, Mixture, _core
from fluxmere_transport.potential_engine import reduced_temperatures

TEMPERATURES = (300.0, 350.0, 400.0, 500.0, 650.0, 800.0, 1000.0)


def mixture():
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    return Mixture((4.002602, 39.948), (he, ar), 0.5, mass_unit="u")


def measure(N):
    m = mixture()
    cores = [p._core for p in m.potentials]
    args = (m.masses[0], m.masses[1], *m.diameters, m.sigma12, m.x1, N, 256)
    t0 = time.perf_counter()
    for core in cores:
        _core.potentials.prepare_cross_sections(core, N + 2)
    t1 = time.perf_counter()
    eta_model = _core.potentials.NodeViscosityModel(*args)
    t2 = time.perf_counter()
    eta_model.eta_series(*cores, *reduced_temperatures(m, TEMPERATURES[0]))
    t3 = time.perf_counter()
    further = []
    for T in TEMPERATURES[1:]:
        start = time.perf_counter()
        eta_model.eta_series(*cores, *reduced_temperatures(m, T))
        further.append(time.perf_counter() - start)
    t4 = time.perf_counter()
    diffusion = _core.potentials.EnergyNodeModel(*args)
    t5 = time.perf_counter()
    peer = []
    for T in TEMPERATURES[1:]:
        start = time.perf_counter()
        diffusion.series(*cores, *reduced_temperatures(m, T))
        peer.append(time.perf_counter() - start)
    return (t1 - t0, t2 - t1, t3 - t2, statistics.median(further), t5 - t4, statistics.median(peer))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orders", type=int, nargs="+", default=[10, 20, 40])
    parser.add_argument("--measure", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure is not None:
        print(" ".join(map(repr, measure(args.measure))))
        return
    print("He-Ar Lennard-Jones, viscosity matrix and eta of every order, 256 bits, one process per order")
    print("   N  tables [s]  model [s]  first T [ms]  further T [ms]  | diffusion: model [s]  further T [ms]  ratio")
    for N in args.orders:
        out = subprocess.run([sys.executable, __file__, "--measure", str(N)], check=True, capture_output=True,
                             text=True)
        tables, model, first, further, d_model, d_further = map(float, out.stdout.split())
        print(f"{N:4d} {tables:11.3f} {model:10.3f} {first * 1e3:13.2f} {further * 1e3:15.2f}  |"
              f" {d_model:20.3f} {d_further * 1e3:15.2f} {further / d_further:6.2f}")


if __name__ == "__main__":
    main()
