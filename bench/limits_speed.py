"""The six limit fits of a command-line run (D12, k_T, alpha_T, D_T, lambda', lambda of
a light tracer, N = 0..N_max, exact engine) on one series computed first: the best of
five, one line ``limits N=N_MAX SECONDS``.

    python bench/limits_speed.py [N_max]    (default 100)

``bash bench/compare.sh BASE limits`` runs it with an earlier commit's package and this
tree's alternately.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from timing import best_of  # noqa: E402
from fluxmere_transport import COEFFICIENTS, Mixture, series  # noqa: E402


def main(N_max: int) -> None:
    tracer = Mixture((0.39948, 39.948), (2.18, 3.64), 0.001, mass_unit="u", length_unit="angstrom")
    s = series(tracer, N_max, 300.0, 101325.0, viscosity=False)
    best = best_of(lambda: [s.limit(k) for k in COEFFICIENTS], 5)
    print(f"limits N={N_max} {best:.6f}")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 100)
