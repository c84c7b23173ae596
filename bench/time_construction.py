"""Times cpp_Fluxmere(...) against the plain-Python model, side by side.

    python bench/time_construction.py [N ...]      (default: 1 to 10; Python up to 8)
"""

import os
import sys
import time

import fluxmere

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import python_reference  # noqa: E402

ARGS = ([5.5, 10.1], [[1.5, 2.0], [2.0, 2.5]], [0.3, 0.7])
PYTHON_UP_TO = 8


def best_of(make, n, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        make(*ARGS, n)
        best = min(best, time.perf_counter() - start)
    return best


def main(orders):
    print(f"{'N':>3} {'C++ [ms]':>11} {'Python [ms]':>12} {'ratio':>8} {'C++ growth':>11}")
    previous = None
    for n in orders:
        cpp = best_of(fluxmere.cpp_Fluxmere, n, 20 if n <= 8 else 5)
        py = best_of(python_reference.Model, n, 1) if n <= PYTHON_UP_TO else None
        growth = f"{cpp / previous:10.2f}x" if previous else ""
        py_text = f"{py * 1e3:12.1f} {py / cpp:7.0f}x" if py is not None else f"{'':12} {'':8}"
        print(f"{n:3d} {cpp * 1e3:11.3f} {py_text} {growth}")
        previous = cpp


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or list(range(1, 11)))
