"""The converged value (N -> infinity) of a coefficient from the tail of its series.

Far from equal masses the coefficients approach their limits like a power of the order
(near the Lorentz limit D12 and alpha_T roughly as N^-2). The tail is fitted to

    X(N) = a + b n^-c,    n = N + 1 (the number of the classical approximation),

by least squares: a and b are linear for fixed c, and c (searched in [0.2, 12]) makes the
residual smallest. The fit is repeated over several windows of the last orders (lengths
a quarter, a third and a half of the orders available, each ending at the highest order
and one, two and a quarter-window below it). The estimate is the fit of the last third;
``spread`` is the largest distance of any window's estimate from it.

The uncertainty is the largest of the spread, the whole correction |a - X(N_max)| that
the extrapolation applies, and the arithmetic uncertainty of X(N_max) (its certified
digits). Quoting at least the correction keeps the band honest where the power law is
only a model of the tail: it always reaches back to the highest computed order, which for
D12 and lambda (never decreasing with N) is a lower bound of the limit.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from decimal import Decimal
from typing import List, Optional, Sequence, Tuple, Union

import numpy as np

#: Orders with a value needed for an estimate, and the shortest window fitted.
MIN_TAIL_ORDERS = 8
MIN_WINDOW = 6
#: Range of the exponent c searched.
EXPONENT_RANGE = (0.2, 12.0)
_GRID = np.exp(np.linspace(math.log(EXPONENT_RANGE[0]), math.log(EXPONENT_RANGE[1]), 160))

Number = Union[float, Decimal]


@dataclass(frozen=True)
class Limit:
    """An estimate of a coefficient's value at N -> infinity, in its unit.

    ``value`` the estimate; ``uncertainty`` the half-width of the band [value -
    uncertainty, value + uncertainty]; ``spread`` the part of it that the fits over
    different windows disagree by; ``exponent`` the c of the central fit a + b (N+1)^-c;
    ``last`` the value at the highest order; ``orders`` the first and last order fitted;
    ``windows`` the number of fits.
    """

    value: float
    uncertainty: float
    spread: float
    exponent: float
    last: float
    orders: Tuple[int, int]
    windows: int

    def as_dict(self) -> dict:
        return {"value": self.value, "uncertainty": self.uncertainty, "spread": self.spread,
                "exponent": self.exponent, "last": self.last, "orders": list(self.orders),
                "windows": self.windows}


def _rss(n: np.ndarray, y: np.ndarray, c: np.ndarray):
    # Least squares y = a + b u, u = n^-c, for every c at once: (a, rss) per c.
    u = n[None, :] ** -c[:, None]
    su = u - u.mean(axis=1, keepdims=True)
    sy = y - y.mean()
    b = (su @ sy) / np.einsum("ij,ij->i", su, su)
    r = sy[None, :] - b[:, None] * su
    a = y.mean() - b * u.mean(axis=1)
    return a, np.einsum("ij,ij->i", r, r)


def fit_power_tail(n: Sequence[float], y: Sequence[float]) -> Tuple[float, float]:
    """(a, c) of the least-squares fit y = a + b n^-c (n > 0, at least 3 points)."""
    n_, y_ = np.asarray(n, dtype=float), np.asarray(y, dtype=float)
    _, rss = _rss(n_, y_, _GRID)
    i = int(np.argmin(rss))
    lo, hi = math.log(_GRID[max(i - 1, 0)]), math.log(_GRID[min(i + 1, len(_GRID) - 1)])
    g = (math.sqrt(5.0) - 1.0) / 2.0
    for _ in range(40):  # golden section in log c between the neighbours on the grid
        c1, c2 = hi - g * (hi - lo), lo + g * (hi - lo)
        r1, r2 = _rss(n_, y_, np.exp(np.array([c1, c2])))[1]
        if r1 < r2:
            hi = c2
        else:
            lo = c1
    c = math.exp(0.5 * (lo + hi))
    a, _ = _rss(n_, y_, np.array([c]))
    return float(a[0]), c


def _windows(K: int) -> List[Tuple[int, int]]:
    # (length, shift below the last order), for K orders available
    out = []
    for length in sorted({max(MIN_WINDOW, K // 4), max(MIN_WINDOW, K // 3),
                          max(MIN_WINDOW, K // 2)}):
        for shift in sorted({0, 1, 2, max(1, length // 4)}):
            if length + shift <= K:
                out.append((length, shift))
    return out


def extrapolate(orders: Sequence[int], values: Sequence[Optional[Number]],
                last_digits: Optional[int] = None) -> Optional[Limit]:
    """The :class:`Limit` of the series ``values`` (floats or Decimals, None where
    undefined) over ``orders``; None with fewer than :data:`MIN_TAIL_ORDERS` values or
    a zero last value. ``last_digits``: the certified digits of the last value."""
    pairs = [(N, v) for N, v in zip(orders, values) if v is not None]
    if len(pairs) < MIN_TAIL_ORDERS or pairs[-1][1] == 0:
        return None
    last = pairs[-1][1]
    # Relative to the last value, differences first (exact for Decimals before they
    # are rounded), so that the small differences of a converging tail keep their
    # digits as floats.
    n = [N + 1.0 for N, _ in pairs]
    y = [float((v - last) / last) for _, v in pairs]
    K = len(pairs)
    central_length = max(MIN_WINDOW, K // 3)
    estimates, central, exponent = [], None, math.nan
    for length, shift in _windows(K):
        window = slice(K - length - shift, K - shift)
        a, c = fit_power_tail(n[window], y[window])
        estimates.append(a)
        if shift == 0 and length == central_length:
            central, exponent = a, c
    assert central is not None  # the central window always fits: central_length <= K
    last_f = float(last)
    value = last_f * (1.0 + central)
    spread = abs(last_f) * max(abs(a - central) for a in estimates)
    floor = 0.0 if last_digits is None else abs(last_f) * 10.0 ** -last_digits
    uncertainty = max(spread, abs(value - last_f), floor)
    return Limit(value, uncertainty, spread, exponent, last_f, (pairs[0][0], pairs[-1][0]),
                 len(estimates))
