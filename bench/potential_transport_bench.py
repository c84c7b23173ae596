"""Timings of the transport coefficients of He-Ar with Lennard-Jones potentials
(Lorentz-Berthelot unlike pair) at N = 10, through the package's own entry points
(series, temperature_sweep) and for the engine alone (the two energy-node models'
series at 256 and 512 bits, the work every temperature needs before any Python):
the first temperature with the cross-section tables, each further temperature, and
a sweep over 200-1000 K. The package adds the coefficients, their estimated digits
(the cross-sections' error, the independent Omega^(1,1)* check) and the results.
Each measurement runs in a fresh process (no table cached before it); the rounds
alternate package and engine, so that both see the same load. The package leaves the
viscosity out (the engine alone has none) unless --viscosity is given.

    taskset -c 0 python bench/potential_transport_bench.py [--order N] [--temperatures K] [--rounds R]
                                                          [--viscosity]
"""

import argparse
import inspect
import statistics
import subprocess
import sys
import time

from fluxmere_transport import LennardJones, Mixture, series, temperature_sweep

#: The further temperatures of the warm measurement (after one at 300 K).
WARM = tuple(350.0 + 50.0 * k for k in range(12))
#: Whether the package computes eta too (set by --viscosity).
VISCOSITY = False


def mixture():
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    return Mixture((4.002602, 39.948), (he, ar), 0.5, mass_unit="u")


def sweep_temperatures(count):
    return [200.0 + 800.0 * i / (count - 1) for i in range(count)] if count > 1 else [300.0]


def engine(m, N):
    """One temperature of the engine alone: the package's working and check models of
    order N (made at the first call, as the package does) and their series at T."""
    from fluxmere_transport.engines import potential as potential_engine

    pots = m.potentials
    models = []

    def at(T):
        if not models:
            models.extend(potential_engine.models(m, N, 256))
        t = potential_engine.reduced_temperatures(m, T)
        for model in models:
            model.series(*(p._core for p in pots), *t)
    return at


def measure(side, mode, N, count):
    """(CPU seconds of the process, wall seconds) of one measurement."""
    m = mixture()
    one = engine(m, N) if side == "engine" else lambda T: series(m, N, T, 101325.0, viscosity=VISCOSITY)
    clocks = (time.process_time, time.perf_counter)
    start = [c() for c in clocks]
    if mode == "cold":
        one(300.0)
    elif mode == "warm":
        one(300.0)
        start = [c() for c in clocks]
        for T in WARM:
            one(T)
    elif side == "engine":
        for T in sweep_temperatures(count):
            one(T)
    else:
        # an earlier package's sweep may take no viscosity= (it had no eta of potentials)
        takes = "viscosity" in inspect.signature(temperature_sweep).parameters
        temperature_sweep(m, N, sweep_temperatures(count), 101325.0,
                          **({"viscosity": VISCOSITY} if takes else {}))
    per = len(WARM) if mode == "warm" else 1
    return [(c() - s) / per for c, s in zip(clocks, start)]


def paired(N):
    """The package's cost over the engine's at each further temperature, in one process
    with both warm and alternating (so both see the same load): the medians of the
    package's and the engine's CPU time per temperature [s]."""
    m = mixture()
    alone = engine(m, N)
    series(m, N, 300.0, 101325.0, viscosity=VISCOSITY)
    alone(300.0)
    package_times, engine_times = [], []
    for T in WARM * 3:
        start = time.process_time()
        series(m, N, T, 101325.0, viscosity=VISCOSITY)
        middle = time.process_time()
        alone(T)
        package_times.append(middle - start)
        engine_times.append(time.process_time() - middle)
    return statistics.median(package_times), statistics.median(engine_times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--order", type=int, default=10)
    parser.add_argument("--temperatures", type=int, default=50)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--viscosity", action="store_true", help="the package computes eta too")
    parser.add_argument("--measure", nargs=2, metavar=("SIDE", "MODE"),
                        help="one measurement in this process, SIDE package|engine|both, MODE "
                             "cold|warm|sweep|paired: prints CPU and wall seconds")
    args = parser.parse_args()
    global VISCOSITY
    VISCOSITY = args.viscosity
    if args.measure:
        side, mode = args.measure
        print(*(paired(args.order) if mode == "paired" else measure(side, mode, args.order, args.temperatures)))
        return

    def run(side, mode):
        out = subprocess.run([sys.executable, __file__, "--measure", side, mode, "--order", str(args.order),
                              "--temperatures", str(args.temperatures)] + (["--viscosity"] if args.viscosity else []),
                             check=True, capture_output=True,
                             text=True)
        return [float(v) for v in out.stdout.split()]

    modes = (("cold", "first temperature, tables included", "s", 1.0),
             ("warm", f"each further temperature (mean of {len(WARM)})", "ms", 1e3),
             ("sweep", f"{args.temperatures} temperatures 200-1000 K, from cold", "s", 1.0))
    times = {(side, mode): [] for side in ("package", "engine") for mode, *_ in modes}
    for _ in range(args.rounds):
        for mode, *_ in modes:
            for side in ("package", "engine"):
                times[side, mode].append(run(side, mode))
    print(f"He-Ar Lennard-Jones, transport coefficients N = 0..{args.order}; CPU time of the process "
          f"[wall time], median of {args.rounds} rounds (min-max of the CPU times)")
    for mode, text, unit, scale in modes:
        print(f"  {text}:")
        for side, name in (("package", "package"), ("engine", "engine alone")):
            cpu, wall = ([t[k] * scale for t in times[side, mode]] for k in (0, 1))
            print(f"    {name:13s} {statistics.median(cpu):8.3f} {unit} [{statistics.median(wall):.3f}] "
                  f"({min(cpu):.3f}-{max(cpu):.3f})")
        ratios = [p[0] / e[0] for p, e in zip(times["package", mode], times["engine", mode])]
        print(f"    package / engine, same round: {statistics.median(ratios):.3f} "
              f"({min(ratios):.3f}-{max(ratios):.3f})")
    pairs = [run("both", "paired") for _ in range(args.rounds)]
    print(f"  further temperatures, package and engine alternating in one process ({3 * len(WARM)} "
          f"each, medians):")
    for p, e in pairs:
        print(f"    package {p * 1e3:7.2f} ms, engine {e * 1e3:7.2f} ms: +{(p - e) * 1e3:.2f} ms, "
              f"ratio {p / e:.3f}")


if __name__ == "__main__":
    main()
