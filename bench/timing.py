"""Wall-clock timing for the benchmarks (run as python bench/NAME.py, beside this file)."""

import time


def best_of(f, repeat):
    """The shortest of ``repeat`` runs of ``f()`` [s]: the one least disturbed by load."""
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return min(times)
