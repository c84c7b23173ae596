"""Where the double-precision model goes wrong: for a mixture and a list of orders,
the largest relative difference of its matrix elements from the exact engine's, and
of d_0 (diffusion) from a double solve of its matrix against the exact series.

    python bench/exact_vs_double.py [m1 m2 [N ...]]   (default: the test mixture and
                                                       mass ratio 100, N = 5 8 10 15 20)
"""

import math
import sys

import numpy as np

import fluxmere
from fluxmere_transport import _core

SIGMA, X = [[1.5, 2.0], [2.0, 2.5]], [0.3, 0.7]


def compare(masses, N):
    doubles = fluxmere.cpp_Fluxmere(masses, SIGMA, X, N)
    exact = _core.rigid_sphere.ExactModel(masses, SIGMA, X, N)
    A_d, A_e = np.array(doubles.A_matrix), np.array(exact.A_matrix())
    with np.errstate(invalid="ignore"):
        element = np.nanmax(np.abs(A_d - A_e) / np.abs(A_e)) if np.all(np.isfinite(A_d)) else math.inf
    exact_d0 = float(exact.solve_series().working.d0[N])
    try:
        d0 = np.linalg.solve(A_d, np.array(doubles.delta_vector))[N]
        d0_error = abs(d0 - exact_d0) / exact_d0
    except np.linalg.LinAlgError:
        d0_error = math.inf
    return element, d0_error


def main(argv):
    mixtures = [[float(argv[1]), float(argv[2])]] if len(argv) > 2 else [[5.5, 10.1], [1.0, 100.0]]
    orders = [int(a) for a in argv[3:]] or [5, 8, 10, 15, 20]
    for masses in mixtures:
        print(f"masses {masses}, sigma {SIGMA}, x {X}")
        for N in orders:
            element, d0_error = compare(masses, N)
            print(f"  N = {N:3d}: largest element error {element:9.2e}, d0 error {d0_error:9.2e}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
