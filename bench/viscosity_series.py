"""Timing of the viscosity series N = 0..N_max with the exact viscosity engine: one matrix
of order N_max (exact rigid-sphere sums, 256-bit elements), every lower order a leading
block of its one Cholesky factorisation, the solves at 256 and at 512 bits.

    python bench/viscosity_series.py [N_max [threads]]   (default 100, one thread)

Prints, for a simple gas and for the test mixture (masses 5.5, 10.1; diameters 1.5, 2,
2.5; x 0.3, 0.7), eta(N)/eta(0) at some orders, the change from the order before, the
digits the check at twice the precision confirms, and the times.
"""

import sys
import time
from decimal import Decimal, localcontext

from fluxmere_transport import _core

GASES = {
    "simple gas (argon-like rigid spheres)": ([6.63e-26, 6.63e-26], [[3.6e-10, 3.6e-10], [3.6e-10, 3.6e-10]], [0.5, 0.5]),
    "test mixture": ([5.5, 10.1], [[1.5, 2.0], [2.0, 2.5]], [0.3, 0.7]),
}


def main(argv):
    N_max = int(argv[1]) if len(argv) > 1 else 100
    threads = int(argv[2]) if len(argv) > 2 else 1
    print(f"viscosity series N = 0..{N_max}, 256 bits checked at 512, {threads} thread(s)")
    for name, args in GASES.items():
        start = time.perf_counter()
        model = _core.rigid_sphere.ExactViscosityModel(*args, N_max, threads=threads)
        built = time.perf_counter()
        s = model.eta_series()
        solved = time.perf_counter()
        print(f"\n{name}: matrix {built - start:.2f} s, both series {solved - built:.2f} s")
        with localcontext() as ctx:
            ctx.prec = 90
            eta = [Decimal(x) for x in s.working.eta]
            check = [Decimal(x) for x in s.check.eta]
            shown = sorted({n for n in (0, 1, 2, 3, 5, 10, 20, 40, 60, 80, 100, N_max) if n <= N_max})
            for n in shown:
                change = eta[n] / eta[n - 1] - 1 if n > 0 else Decimal(0)
                agree = abs(eta[n] / check[n] - 1)
                digits = min(77, int(-agree.log10())) if agree > 0 else 77
                print(f"  N = {n:3d}  eta/eta0 = {str(+(eta[n] / eta[0]))[:40]}  change {float(change):.3e}  "
                      f"digits {digits}")


if __name__ == "__main__":
    main(sys.argv)
