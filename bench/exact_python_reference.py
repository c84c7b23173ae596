"""The C++ exact engine (fluxmere_transport._core.rigid_sphere) against exact-rational Python sums
(the standard library's fractions, term by term: tests/python/oracles/exact_sums.py),
side by side on the test mixture, with a check that both give the same rationals.

    python bench/exact_python_reference.py [N]        (default N = 15)
"""

import os
import sys
import time
from fractions import Fraction

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from mixtures import MASSES, SIGMA, X  # noqa: E402
from oracles.exact_sums import bracket_sums  # noqa: E402


def main(argv):
    from fluxmere_transport import _core

    N = int(argv[1]) if len(argv) > 1 else 15
    start = time.perf_counter()
    python_sums = bracket_sums(MASSES[0], MASSES[1], N)
    python_seconds = time.perf_counter() - start

    _core.rigid_sphere.clear_table_cache()
    start = time.perf_counter()
    model = _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, N)
    cpp_seconds = time.perf_counter() - start
    repeats = max(1, int(0.5 / max(cpp_seconds, 1e-6)))
    start = time.perf_counter()
    for _ in range(repeats):
        _core.rigid_sphere.clear_table_cache()
        _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, N)
    cpp_seconds = (time.perf_counter() - start) / repeats

    mismatches = [key for key, value in python_sums.items() if Fraction(*model.bracket_sum(*key)) != value]
    print(f"N = {N}, test mixture, one core")
    print(f"  Python fractions, term by term, cached coefficients: {python_seconds:10.4f} s (exact sums only)")
    print(f"  C++ exact engine (exact sums and 256-bit matrix):    {cpp_seconds:10.4f} s (mean of {repeats})")
    print(f"  ratio: {python_seconds / cpp_seconds:.0f}x")
    print(f"  {len(python_sums)} sums compared, {len(mismatches)} differ" + (f": {mismatches[:5]}" if mismatches else ""))
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
