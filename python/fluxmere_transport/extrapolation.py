"""The converged value (N -> infinity) of a coefficient from the tail of its series.

Far from equal masses the coefficients approach their limits like a power of the order
(near the Lorentz limit D12 and alpha_T roughly as N^-2). The tail is fitted to

    X(N) = a + b n^-c,    n = N + 1 (the number of the classical approximation),

by least squares: a and b are linear for fixed c, and c (searched in [0.2, 12]) makes the
residual smallest. The fit is repeated over several windows of the last orders (lengths
a quarter, a third and a half of the orders available, each ending at the highest order
and one, two and a quarter-window below it), all windows and exponents at once. The
estimate is the fit of the last third; ``spread`` is the largest distance of any
window's estimate from it.

The uncertainty is the largest of:

- the spread between the windows;
- the whole correction |a - X(N_max)| that the extrapolation applies, so that the band
  always reaches back to the highest computed order (for D12 and lambda, which never
  decrease with N, a lower bound of the limit);
- where the tail has not settled on one power, the tail bound max|dX| n_max / c_low,
  with dX the changes of the last three orders and c_low = min(1, the smallest exponent
  any window found). If the rest of the series is a sum of parts that each fall off
  like a power n^-c with c >= c_low, their changes fall at least as fast as
  (n/n_max)^-(c_low+1) and their sum beyond N_max is at most |dX| n_max / c_low. This
  covers two-part tails, where a fast part (the bulk) hides a slow one (a trace of a
  light species): the fit then sees mostly the fast part, and its correction misses the
  slow remainder. Such a tail shows itself in the local power of the changes,
  -d ln|dX| / d ln n - 1, which still falls at the end of the series, where a single
  power law holds it steady;
- the arithmetic uncertainty of X(N_max) (its certified digits), and the rounding of
  the returned float (one unit in its last place).
"""

from __future__ import annotations

import math
import numbers
from dataclasses import dataclass
from decimal import Decimal
from typing import List, Optional, Sequence, Tuple, Union

import numpy as np

#: Orders with a value needed for an estimate, and the shortest window fitted.
MIN_TAIL_ORDERS = 8
MIN_WINDOW = 6
#: Range of the exponent c searched, the first grid over it and the refinements.
EXPONENT_RANGE = (0.2, 12.0)
_GRID = np.exp(np.linspace(math.log(EXPONENT_RANGE[0]), math.log(EXPONENT_RANGE[1]), 160))
_REFINEMENTS, _REFINED_POINTS = 6, 17
#: The slowest power of the remainder that the tail bound assumes (the Lorentz tails
#: fall as N^-2: a factor two to spare), unless a window found a slower one.
SLOWEST_EXPONENT = 1.0
#: Changes of the last orders that enter the tail bound.
TAIL_CHANGES = 3
#: A local power of the changes below this fraction of its value three quarters of the
#: way is still falling (a single power law holds it steady).
SLOWING = 0.95

Number = Union[float, Decimal]


@dataclass(frozen=True)
class Limit:
    """An estimate of a coefficient's value at N -> infinity, in its unit.

    Attributes
    ----------
    value : float
        The estimate, in the coefficient's SI unit.
    uncertainty : float
        The half-width of the band [value - uncertainty, value + uncertainty], same
        unit; it always reaches back to ``last``.
    spread : float
        The part of it that the fits over different windows disagree by, same unit.
    exponent : float
        The c of the central fit a + b (N+1)^-c.
    last : float
        The value at the highest order, same unit.
    orders : tuple of int
        The first and the last order fitted.
    windows : int
        The number of fits.
    """

    value: float
    uncertainty: float
    spread: float
    exponent: float
    last: float
    orders: Tuple[int, int]
    windows: int

    def as_dict(self) -> dict:
        """The fields by name, as plain Python values (``orders`` as a list)."""
        return {"value": self.value, "uncertainty": self.uncertainty, "spread": self.spread,
                "exponent": self.exponent, "last": self.last, "orders": list(self.orders),
                "windows": self.windows}


def _fits(log_n: np.ndarray, y: np.ndarray, W: np.ndarray, c: np.ndarray):
    """Least squares y = a + b n^-c over each window (rows of the 0/1 weights W, shape
    (windows, K)) for each of its exponents (rows of c, shape (windows, C)): (a, rss),
    each of shape (windows, C). Centred within each window before any product, so that
    the residual of a near-perfect fit keeps its digits."""
    L = W.sum(axis=1)
    u = np.exp(-c[:, :, None] * log_n[None, None, :])
    mean_u = np.einsum("wck,wk->wc", u, W) / L[:, None]
    mean_y = W @ y / L
    su = (u - mean_u[:, :, None]) * W[:, None, :]
    sy = (y[None, :] - mean_y[:, None]) * W
    b = np.einsum("wck,wk->wc", su, sy) / np.einsum("wck,wck->wc", su, su)
    r = sy[:, None, :] - b[:, :, None] * su
    return mean_y[:, None] - b * mean_u, np.einsum("wck,wck->wc", r, r)


def _best_fits(n: np.ndarray, y: np.ndarray, W: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
    """(a, c) of the best fit of every window: the grid of exponents, then brackets
    around each window's best one, narrowed a few times over."""
    used = np.flatnonzero(W.any(axis=0))  # the points some window covers
    log_n, y, W = np.log(n[used]), y[used], W[:, used]
    c = np.broadcast_to(_GRID, (len(W), len(_GRID)))
    rows = np.arange(len(W))
    _, rss = _fits(log_n, y, W, c)
    i = np.argmin(rss, axis=1)
    lo = np.log(c[rows, np.maximum(i - 1, 0)])
    hi = np.log(c[rows, np.minimum(i + 1, c.shape[1] - 1)])
    t = np.linspace(0.0, 1.0, _REFINED_POINTS)
    for _ in range(_REFINEMENTS):
        logs = lo[:, None] + (hi - lo)[:, None] * t[None, :]
        _, rss = _fits(log_n, y, W, np.exp(logs))
        i = np.argmin(rss, axis=1)
        lo = logs[rows, np.maximum(i - 1, 0)]
        hi = logs[rows, np.minimum(i + 1, len(t) - 1)]
    best = np.exp(0.5 * (lo + hi))
    a, _ = _fits(log_n, y, W, best[:, None])
    return a[:, 0], best


def fit_power_tail(n: Sequence[float], y: Sequence[float]) -> Tuple[float, float]:
    """(a, c) of the least-squares fit y = a + b n^-c (n > 0, at least 3 points)."""
    n_, y_ = np.asarray(n, dtype=float), np.asarray(y, dtype=float)
    a, c = _best_fits(n_, y_, np.ones((1, len(n_))))
    return float(a[0]), float(c[0])


def _windows(K: int) -> List[Tuple[int, int]]:
    # (length, shift below the last order), for K orders available
    out = []
    for length in sorted({max(MIN_WINDOW, K // 4), max(MIN_WINDOW, K // 3),
                          max(MIN_WINDOW, K // 2)}):
        for shift in sorted({0, 1, 2, max(1, length // 4)}):
            if length + shift <= K:
                out.append((length, shift))
    return out


def _checked(orders: object, values: object, last_digits: object):
    """The (order, value) pairs with a value, after the checks of :func:`extrapolate`."""
    if isinstance(orders, (str, bytes)) or not hasattr(orders, "__len__"):
        raise ValueError(f"orders must be a sequence of orders; got {orders!r}")
    if isinstance(values, (str, bytes)) or not hasattr(values, "__len__"):
        raise ValueError(f"values must be a sequence of numbers; got {values!r}")
    orders, values = list(orders), list(values)  # type: ignore[call-overload]
    if len(orders) != len(values):
        raise ValueError(f"orders and values must have the same length; got {len(orders)} "
                         f"and {len(values)}")
    for i, N in enumerate(orders):
        if isinstance(N, bool) or not isinstance(N, numbers.Integral) or N < 0:
            raise ValueError(f"orders[{i}] must be an integer >= 0; got {N!r}")
        if i and N <= orders[i - 1]:
            raise ValueError(f"orders must increase strictly (no duplicates); got "
                             f"orders[{i - 1}] = {orders[i - 1]} then orders[{i}] = {N}")
    for i, v in enumerate(values):
        if v is None:
            continue
        if isinstance(v, bool) or not isinstance(v, (numbers.Real, Decimal)):
            raise ValueError(f"values[{i}] must be a real number or None; got {v!r}")
        finite = v.is_finite() if isinstance(v, Decimal) else math.isfinite(v)
        if not finite:
            raise ValueError(f"values[{i}] must be finite; got {v!r}")
    if last_digits is not None and (isinstance(last_digits, bool) or
                                    not isinstance(last_digits, numbers.Integral) or
                                    last_digits < 0):
        raise ValueError(f"last_digits must be None or an integer >= 0; got {last_digits!r}")
    return [(int(N), v) for N, v in zip(orders, values) if v is not None]


def _local_exponent(n: np.ndarray, y: np.ndarray, j: int) -> float:
    # The power c of the changes |y_i - y_(i-1)| ~ n^-(c+1) between 0.8 n_j and n_j.
    i = max(1, int(round(0.8 * j)))
    if i >= j:
        return math.nan
    dj, di = abs(y[j] - y[j - 1]), abs(y[i] - y[i - 1])
    if dj == 0.0 or di == 0.0:
        return math.nan
    return -math.log(dj / di) / math.log(n[j] / n[i]) - 1.0


def _still_slowing(n: np.ndarray, y: np.ndarray) -> bool:
    """Whether the local power of the changes still falls at the end of the series
    (at the last order against three quarters of the way): the tail has not reached
    its asymptotic power, and a slower part may lie beneath a fast one."""
    K = len(y)
    late, early = _local_exponent(n, y, K - 1), _local_exponent(n, y, (3 * (K - 1)) // 4)
    return math.isfinite(late) and math.isfinite(early) and late < SLOWING * early


def extrapolate(orders: Sequence[int], values: Sequence[Optional[Number]],
                last_digits: Optional[int] = None) -> Optional[Limit]:
    """The limit N -> infinity of a series of values against the order.

    The tail is fitted to a + b (N+1)^-c (least squares, c free) over several windows
    of the last orders; the fit of the last third is the estimate.

    Parameters
    ----------
    orders : sequence of int
        Distinct, increasing orders >= 0, as many as ``values``.
    values : sequence of float or decimal.Decimal or None
        The coefficient at each order, in any unit; None where undefined.
    last_digits : int, optional
        The certified digits of the last value (its arithmetic uncertainty joins the
        band).

    Returns
    -------
    Limit or None
        In the unit of ``values``; None with fewer than :data:`MIN_TAIL_ORDERS` values
        or a zero last value.

    Raises
    ------
    ValueError
        For orders that are negative, repeated, unsorted or not as many as the values,
        or values that are not finite.
    """
    pairs = _checked(orders, values, last_digits)
    if len(pairs) < MIN_TAIL_ORDERS or pairs[-1][1] == 0:
        return None
    last = pairs[-1][1]
    # Relative to the last value, differences first (exact for Decimals before they
    # are rounded), so that the small differences of a converging tail keep their
    # digits as floats.
    n = np.array([N + 1.0 for N, _ in pairs])
    y = np.array([float((v - last) / last) for _, v in pairs])  # type: ignore[operator]
    K = len(pairs)
    windows = _windows(K)
    W = np.zeros((len(windows), K))
    for w, (length, shift) in enumerate(windows):
        W[w, K - length - shift:K - shift] = 1.0
    estimates, exponents = _best_fits(n, y, W)
    central = windows.index((max(MIN_WINDOW, K // 3), 0))
    last_f = float(last)
    scale = abs(last_f)
    value = last_f * (1.0 + float(estimates[central]))
    spread = scale * float(np.max(np.abs(estimates - estimates[central])))
    tail = 0.0
    if _still_slowing(n, y):
        changes = np.abs(np.diff(y[-(TAIL_CHANGES + 1):]))
        slowest = min(SLOWEST_EXPONENT, float(np.min(exponents)))
        tail = scale * float(np.max(changes)) * n[-1] / slowest
    floor = 0.0 if last_digits is None else scale * 10.0 ** -last_digits
    uncertainty = max(spread, abs(value - last_f), tail, floor, float(np.spacing(abs(value))))
    return Limit(value, uncertainty, spread, float(exponents[central]), last_f,
                 (pairs[0][0], pairs[-1][0]), len(windows))
