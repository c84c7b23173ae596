"""The six limit fits of a command-line run (D12, k_T, alpha_T, D_T, lambda', lambda of
a light tracer, N = 0..N_max, exact engine) on one series computed first: the best of
five, one line ``limits N=N_MAX SECONDS``.

    python bench/limits_speed.py [N_max]    (default 100)

``bash bench/compare.sh BASE limits`` runs it with an earlier commit's package and this
tree's alternately.
"""

import sys
import time

from fluxmere_transport import COEFFICIENTS, Mixture, series


def main(N_max: int) -> None:
    tracer = Mixture((0.39948, 39.948), (2.18, 3.64), 0.001, mass_unit="u", length_unit="angstrom")
    s = series(tracer, N_max, 300.0, 101325.0, viscosity=False)
    times = []
    for _ in range(5):
        t0 = time.perf_counter()
        for k in COEFFICIENTS:
            s.limit(k)
        times.append(time.perf_counter() - t0)
    print(f"limits N={N_max} {min(times):.6f}")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 100)
