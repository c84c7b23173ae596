"""Timings of the transport coefficients of He-Ar with Lennard-Jones potentials
(Lorentz-Berthelot unlike pair) at N = 10 through the package's own entry points
(series, temperature_sweep): each temperature builds the matrix at 256 and 512 bits
with two energy rules, solves every order, forms the coefficients and their estimated
digits. Each measurement runs in a fresh process (no table cached before it).

    taskset -c 0 python bench/potential_transport_bench.py [--order N] [--temperatures K]
"""

import argparse
import subprocess
import sys
import time

from fluxmere_transport import LennardJones, Mixture, series, temperature_sweep


def mixture():
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    return Mixture((4.002602, 39.948), (he, ar), 0.5, mass_unit="u")


def measure(mode, N, count):
    m = mixture()
    start = time.perf_counter()
    if mode == "cold":
        series(m, N, 300.0, 101325.0)
        return time.perf_counter() - start
    if mode == "warm":
        series(m, N, 300.0, 101325.0)
        start = time.perf_counter()
        for T in (400.0, 500.0, 600.0, 700.0, 800.0):
            series(m, N, T, 101325.0)
        return (time.perf_counter() - start) / 5
    temperature_sweep(m, N, [200.0 + 800.0 * i / (count - 1) for i in range(count)], 101325.0)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--order", type=int, default=10)
    parser.add_argument("--temperatures", type=int, default=50)
    parser.add_argument("--mode", choices=("cold", "warm", "sweep"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.mode:
        print(measure(args.mode, args.order, args.temperatures))
        return

    def run(mode):
        out = subprocess.run([sys.executable, __file__, "--mode", mode, "--order", str(args.order),
                              "--temperatures", str(args.temperatures)], check=True, capture_output=True,
                             text=True)
        return float(out.stdout)

    print(f"He-Ar Lennard-Jones, transport coefficients N = 0..{args.order}")
    print(f"  first temperature, tables included: {run('cold'):8.3f} s")
    print(f"  each further temperature:           {run('warm') * 1e3:8.1f} ms")
    print(f"  {args.temperatures} temperatures 200-1000 K:         {run('sweep'):8.3f} s")


if __name__ == "__main__":
    main()
