"""The six limit fits of a command-line run (D12, k_T, alpha_T, D_T, lambda', lambda of
a light tracer, N = 0..N_max), vectorised over windows and exponents, against the
baseline that fitted one window at a time (bench/limits_baseline.py), in the same run
on the same series; and the largest difference of their window estimates.

    python bench/limits_speed.py [N_max]    (default 100)
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import numpy as np  # noqa: E402

import limits_baseline  # noqa: E402
from timing import best_of  # noqa: E402
from fluxmere_transport import COEFFICIENTS, Mixture, series  # noqa: E402
from fluxmere_transport.limits import _best_fits, _windows  # noqa: E402

N_max = int(sys.argv[1]) if len(sys.argv) > 1 else 100
tracer = Mixture((0.39948, 39.948), (2.18, 3.64), 0.001, mass_unit="u", length_unit="angstrom")
s = series(tracer, N_max, 300.0, 101325.0)


before = best_of(lambda: [limits_baseline.window_fits(s.orders, s._precise(k)) for k in COEFFICIENTS], 5)
after = best_of(lambda: [s.limit(k) for k in COEFFICIENTS], 5)
worst = 0.0
for k in COEFFICIENTS:
    old, _ = limits_baseline.window_fits(s.orders, s._precise(k))
    values = [v for v in s._precise(k) if v is not None]
    last = values[-1]
    n = np.array([N + 1.0 for N, v in zip(s.orders, s._precise(k)) if v is not None])
    y = np.array([float((v - last) / last) for v in values])
    K = len(y)
    W = np.zeros((len(_windows(K)), K))
    for w, (length, shift) in enumerate(_windows(K)):
        W[w, K - length - shift:K - shift] = 1.0
    new, _ = _best_fits(n, y, W)
    worst = max(worst, float(np.max(np.abs(np.array(old) - new))))
print(f"six limit fits, N = 0..{N_max}: baseline {before * 1e3:.1f} ms, vectorised "
      f"{after * 1e3:.1f} ms ({before / after:.1f}x); window estimates differ by at most "
      f"{worst:.1e} (relative to the last value)")
