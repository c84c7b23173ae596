"""Times cpp_Fluxmere(...) against the plain-Python model, side by side.

    python bench/time_construction.py [N ...]      (default: 1 to 10; Python up to 8)

Two Python baselines: "operators" builds every term as a chain of Product
multiplications, the way the arithmetic defines it; "direct" builds each term's
lists in place, the same shortcut the extension takes.
"""

import os
import sys
import time

import fluxmere

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from mixtures import TEST_MIXTURE as ARGS  # noqa: E402
from oracles import python_operator_model, python_reference  # noqa: E402
PYTHON_UP_TO = 8


def best_of(make, n, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        make(*ARGS, n)
        best = min(best, time.perf_counter() - start)
    return best


def main(orders):
    print(f"{'N':>3} {'C++ [ms]':>10} {'C++ growth':>10} {'operators [ms]':>15} {'ratio':>7} "
          f"{'direct [ms]':>12} {'ratio':>7}")
    previous = None
    for n in orders:
        cpp = best_of(fluxmere.cpp_Fluxmere, n, 20 if n <= 8 else 5)
        growth = f"{cpp / previous:9.2f}x" if previous else ""
        line = f"{n:3d} {cpp * 1e3:10.3f} {growth:>10}"
        if n <= PYTHON_UP_TO:
            for baseline in (python_operator_model.Model, python_reference.Model):
                py = best_of(baseline, n, 1)
                line += f" {py * 1e3:{15 if baseline is python_operator_model.Model else 12}.1f} {py / cpp:6.0f}x"
        print(line)
        previous = cpp


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or list(range(1, 11)))
