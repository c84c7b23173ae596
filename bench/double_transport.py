"""Timing of the double engine's transport() at order N and of its refined solves.

    python bench/double_transport.py [N]        (default 5)

Prints the whole call and its split (the double model's matrix, the two refined
solves, the exact engine's reference for the certified digits), best of several runs
in one process, and the two refined solves alone; then the same split for a new
mixture at every call (a new mole fraction: nothing a call leaves behind serves the
next), min and median over FRESH calls of the engine's own times.
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import best_of  # noqa: E402

from fluxmere_transport import DEFAULT_MIXTURE, Mixture, build_system, series, solve_spd, transport
from fluxmere_transport.engines.double import _thermal_rhs
from fluxmere_transport.engines.registry import ENGINES
from fluxmere_transport.interface import Request

REPEATS, FRESH = 30, 500


def best(f, repeats=REPEATS):
    return best_of(f, repeats)


def main(N):
    args = (DEFAULT_MIXTURE, N, 300.0, 101325.0)
    transport(*args, engine="double")
    total = best(lambda: transport(*args, engine="double"))
    s = series(*args, engine="double")
    print(f"transport(N = {N}, engine='double'): {total * 1e3:.2f} ms best of {REPEATS}")
    print(f"  this run: matrix {s.build_time * 1e3:.2f} ms, refined solves "
          f"{s.solve_times[-1] * 1e3:.2f} ms, exact reference {s.reference_time * 1e3:.2f} ms")

    A, delta = build_system(DEFAULT_MIXTURE, N, engine="double")
    t = _thermal_rhs(DEFAULT_MIXTURE, delta[N], N)
    solves = best(lambda: (solve_spd(A, delta), solve_spd(A, t)))
    print(f"the two refined solves: {solves * 1e3:.3f} ms best of {REPEATS}")
    fresh_split(N)


def fresh_split(N):
    base = DEFAULT_MIXTURE
    stages = {"transport": [], "matrix": [], "refined solves": [], "exact reference": []}
    for i in range(2 * FRESH):
        m = Mixture(base.masses, base.diameters, 0.2 + 0.6 * i / (2 * FRESH), base.sigma12)
        if i % 2:
            t0 = time.perf_counter()
            transport(m, N, 300.0, 101325.0, engine="double", viscosity=False)
            stages["transport"].append(time.perf_counter() - t0)
        else:
            run = ENGINES["double"].solve(Request(m, N, [N], 300.0, 256, 1, viscosity=False))
            stages["matrix"].append(run.build_time)
            stages["refined solves"].append(run.solve_time)
            stages["exact reference"].append(run.reference_time)
    print(f"a new mixture every call, N = {N}, no eta ({FRESH} calls each, min / median ms):")
    for name, times in stages.items():
        print(f"  {name:16s} {min(times) * 1e3:.3f} / {statistics.median(times) * 1e3:.3f}")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 5)
