"""Timing of the transport results for N = 0..N_max of one mixture with the exact engine:
one matrix of order N_max (exact sums, 256-bit elements), every lower order a leading
block of its one Cholesky factorisation, the solves at 256 and at 512 bits, the
coefficients of every order in decimal arithmetic, and the limits N -> infinity.

    python bench/transport_series.py [N_max [threads]]   (default 100, one thread)

Runs it cold (the mixture-independent tables forgotten first) and warm, on the test
mixture and on a light tracer (mass ratio 0.01, x1 = 0.001).
"""

import sys
import time

from fluxmere_transport import Mixture, _core, series

MIXTURES = {
    "test mixture (5.5, 10.1 u; sigma 1.5, 2, 2.5 angstrom; x 0.3, 0.7)":
        Mixture((5.5, 10.1), (1.5, 2.5), (0.3, 0.7), 2.0, mass_unit="u", length_unit="angstrom"),
    "light tracer (0.39948 u, 39.948 u; x1 = 0.001)":
        Mixture((0.39948, 39.948), (2.18, 3.64), 0.001, mass_unit="u", length_unit="angstrom"),
}


def run(mixture, N_max, threads):
    start = time.perf_counter()
    s = series(mixture, N_max, 300.0, 101325.0, threads=threads)
    total = time.perf_counter() - start
    t0 = time.perf_counter()
    limits = {k: s.limit(k) for k in ("D12", "k_T", "alpha_T", "lambda")}
    limit_time = time.perf_counter() - t0
    return s, total, limit_time, limits


def main(argv):
    N_max = int(argv[1]) if len(argv) > 1 else 100
    threads = int(argv[2]) if len(argv) > 2 else 1
    print(f"transport series N = 0..{N_max}, exact engine, 256 bits checked at 512, "
          f"{threads} thread(s)")
    for name, mixture in MIXTURES.items():
        print(name)
        for label in ("cold", "warm"):
            if label == "cold":
                _core.rigid_sphere.clear_table_cache()
            s, total, limit_time, limits = run(mixture, N_max, threads)
            rest = total - s.build_time - s.solve_time
            print(f"  {label}: {total:7.3f} s for the series (matrix {s.build_time:.3f} s, "
                  f"solves at two precisions {s.solve_time:.3f} s, coefficients of "
                  f"{N_max + 1} orders {rest:.3f} s); limits {limit_time:.3f} s")
        D12 = limits["D12"]
        print(f"  D12(N={N_max}) = {s.results[-1].D12:.10e} m^2/s "
              f"({min(s.certified_digits('D12'))} certified digits or more), "
              f"N -> inf: {D12.value:.10e} +- {D12.uncertainty:.1e}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
