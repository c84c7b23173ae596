"""The limit fits as they were before they were vectorised, kept as the baseline of
bench/limits_speed.py: the same least squares y = a + b n^-c and windows, one window at
a time, the exponent found by a grid and then a golden-section search (two numpy
evaluations per step). Returns the window estimates and exponents only: the
uncertainty rules are not part of the comparison."""

import math

import numpy as np

from fluxmere_transport.limits import _GRID, MIN_WINDOW, _windows


def _rss(n, y, c):
    u = n[None, :] ** -c[:, None]
    su = u - u.mean(axis=1, keepdims=True)
    sy = y - y.mean()
    b = (su @ sy) / np.einsum("ij,ij->i", su, su)
    r = sy[None, :] - b[:, None] * su
    a = y.mean() - b * u.mean(axis=1)
    return a, np.einsum("ij,ij->i", r, r)


def fit_power_tail(n, y):
    n_, y_ = np.asarray(n, dtype=float), np.asarray(y, dtype=float)
    _, rss = _rss(n_, y_, _GRID)
    i = int(np.argmin(rss))
    lo, hi = math.log(_GRID[max(i - 1, 0)]), math.log(_GRID[min(i + 1, len(_GRID) - 1)])
    g = (math.sqrt(5.0) - 1.0) / 2.0
    for _ in range(40):
        c1, c2 = hi - g * (hi - lo), lo + g * (hi - lo)
        r1, r2 = _rss(n_, y_, np.exp(np.array([c1, c2])))[1]
        if r1 < r2:
            hi = c2
        else:
            lo = c1
    c = math.exp(0.5 * (lo + hi))
    a, _ = _rss(n_, y_, np.array([c]))
    return float(a[0]), c


def window_fits(orders, values):
    """(estimates, exponents) of every window, as extrapolate forms them."""
    pairs = [(N, v) for N, v in zip(orders, values) if v is not None]
    last = pairs[-1][1]
    n = [N + 1.0 for N, _ in pairs]
    y = [float((v - last) / last) for _, v in pairs]
    K = len(pairs)
    out = []
    for length, shift in _windows(K):
        window = slice(K - length - shift, K - shift)
        out.append(fit_power_tail(n[window], y[window]))
    assert MIN_WINDOW <= K
    return [a for a, _ in out], [c for _, c in out]
