"""The Sonine order chosen from the convergence of the series (``N="auto"``, ``rtol=``).

The order grows until the relative change per order, |X(N)/X(N-1) - 1|, of every
coefficient is at most its tolerance: ``rtol`` when the caller gives one, else what the
coefficient's digits support, one unit in the last of its d digits relative to X(N)
(:func:`digit_unit`, between 10^-d and 10^(1-d)) for d = min(its certified (or
estimated) digits at that order, :data:`PRINTED_DIGITS`): no digit it vouches for
changes by more than one unit. A coefficient that is zero (exactly, such as k_T of
identical species, or to rounding, with no digits) or has no value at N or N - 1
claims nothing and is passed over. The search stops at a cap, and says so when the
tolerance was not reached there.

Each step is one engine run of some order N_run: every order 0..N_run comes from the one
matrix of order N_run (the exact engine solves them all from one factorisation), so the
first order that meets the tolerance is read off the run, and the series is cut there.
When none does, the next N_run is where the slowest coefficient's changes, extrapolated
as a power of N + 1 from the last orders, fall below its tolerance (at least one more
order; for rigid spheres 15% beyond it and at most twice as many, for pair potentials at
most half as many again). Rigid-sphere orders do not depend on the order of the matrix
they come from: the cut series is to the bit the run of its own order. Those of pair potentials do, slightly (the energy rule and the
digit estimates follow the run's order, and the digits estimated for a higher order are
never more): the note says which run they were read from.
"""

from __future__ import annotations

import dataclasses
import math
from dataclasses import dataclass
from typing import Callable, Dict, List, Optional, Tuple

from ._validate import real

#: Digits the command line's table prints (%.6e): the default tolerance is never
#: tighter than one unit in the last of them.
PRINTED_DIGITS = 7
#: The lowest order chosen: the thermal coefficients have their first change at N = 2.
MIN_ORDER = 2
#: The first order tried, and the caps (engine runs above them cost seconds to
#: minutes): rigid spheres (exact engine), pair potentials (whose viscosity stops at 40),
#: and the double engine (whose matrix of unequal masses stops being positive definite
#: from about N = 13).
START = {"rigid": 20, "potential": 6, "double": 8}
CAP = {"rigid": 100, "potential": 40, "double": 12}
#: How far beyond the extrapolated order the next run of rigid spheres goes (their
#: orders cut from a higher run are exact): a little more work in place of one more run.
NESTED_MARGIN = 1.15


@dataclass(frozen=True)
class OrderChoice:
    """How the order of a result was chosen.

    ``N`` the order used; ``converged`` whether every coefficient's relative change per
    order met its tolerance (at order ``first``, the lowest that did; None if none did
    up to the cap); ``rtol`` the tolerance asked for (None: the digits', see the module
    docstring); ``cap`` the highest order the search could take; ``runs`` the orders of
    the engine runs made; ``slowest`` the coefficient whose change at N is the largest
    against its tolerance, ``change`` that relative change and ``tolerance`` its
    tolerance; ``reason`` all of this as a sentence.
    """

    N: int
    converged: bool
    first: Optional[int]
    rtol: Optional[float]
    cap: int
    runs: Tuple[int, ...]
    slowest: Optional[str]
    change: Optional[float]
    tolerance: Optional[float]
    reason: str

    def as_dict(self) -> dict:
        """Plain values (JSON-ready)."""
        return dataclasses.asdict(self)


def check_rtol(rtol: object) -> Optional[float]:
    """None, or a relative tolerance in (0, 1)."""
    if rtol is None:
        return None
    v = real("rtol", rtol)
    if not 0.0 < v < 1.0:
        raise ValueError(f"rtol must lie strictly between 0 and 1 (a relative change per "
                         f"order, such as 1e-6); got {v!r}")
    return v


def kind(mixture, engine: str) -> str:
    """The key of :data:`START` and :data:`CAP` for a mixture (None: rigid spheres) and
    engine."""
    if engine == "double":
        return "double"
    return "rigid" if mixture is None or mixture.potentials is None else "potential"


def digit_unit(value: float, digits: int) -> float:
    """One unit in the last of ``digits`` significant digits of ``value``, relative to
    it: 10^(e - digits + 1) / |value| for |value| in [10^e, 10^(e+1)), which lies in
    (10^-digits, 10^(1-digits)]."""
    size = abs(value)
    return 10.0 ** (math.floor(math.log10(size)) - digits + 1) / size


def _tolerance(value: Optional[float], digits: Optional[int],
               rtol: Optional[float]) -> Optional[float]:
    if not digits or value is None or not value or math.isnan(value):
        return None  # zero to rounding, or undefined: claims nothing
    if rtol is not None:
        return rtol
    return digit_unit(value, min(digits, PRINTED_DIGITS))


def _gaps(s, N: int, rtol: Optional[float]) -> Dict[str, Tuple[float, float]]:
    """(|relative change|, tolerance) at order N of every coefficient that has both."""
    out = {}
    for name in s.results[0].coefficients():
        change = s.relative_change(name)[N]
        tol = _tolerance(float(s.values(name)[N]), s.certified_digits(name)[N], rtol)
        if tol is not None and not math.isnan(change):
            out[name] = (abs(float(change)), tol)
    return out


def _met(gaps: Dict[str, Tuple[float, float]]) -> bool:
    return bool(gaps) and all(change <= tol for change, tol in gaps.values())


def first_met(s, rtol: Optional[float]) -> Optional[int]:
    """The lowest order >= MIN_ORDER of the series at which every coefficient meets its
    tolerance, or None."""
    for N in range(MIN_ORDER, s.N_max + 1):
        if _met(_gaps(s, N, rtol)):
            return N
    return None


def _needed(s, name: str, tol: float) -> float:
    """The order at which the changes of ``name``, as a power of N + 1 fitted to the
    last order and the order 0.7 of the way, fall to ``tol`` (inf if they do not fall)."""
    N = s.N_max
    M = max(MIN_ORDER, int(round(0.7 * N)))
    changes = [abs(float(c)) for c in s.relative_change(name)]
    if M >= N or not (changes[N] > 0 and changes[M] > 0):
        return math.inf
    power = -math.log(changes[N] / changes[M]) / math.log((N + 1) / (M + 1))
    if not power > 0:
        return math.inf
    return (N + 1) * (changes[N] / tol) ** (1.0 / power) - 1


def next_order(s, rtol: Optional[float], cap: int, cheap: bool) -> int:
    """The order of the next run after the series ``s`` missed its tolerance; with
    ``cheap`` (rigid spheres: a run's cost grows as N^3, and its orders beyond the one
    chosen change nothing) NESTED_MARGIN beyond the extrapolated order, so that one
    more run rarely falls short."""
    N = s.N_max
    need = max([_needed(s, name, tol) for name, (change, tol) in _gaps(s, N, rtol).items()
                if change > tol] or [math.inf])
    if cheap:
        need *= NESTED_MARGIN
    # an overshoot costs rigid spheres little (N^3), pair potentials more (N^4)
    most = 2 * N if cheap else N + max(1, N // 2)
    grown = N + 1 if need <= N + 1 else most if need >= most else math.ceil(need)
    return min(cap, max(grown, MIN_ORDER))


def _slowest(s, N: int, rtol: Optional[float]):
    gaps = _gaps(s, N, rtol)
    if not gaps:
        return None, None, None
    name = max(gaps, key=lambda k: gaps[k][0] / gaps[k][1])
    return name, gaps[name][0], gaps[name][1]


def tolerance_text(rtol: Optional[float], estimated: bool) -> str:
    """The tolerance of an automatic order in words: ``rtol``, or (None) the digits' of
    certified or (``estimated``) estimated digits."""
    if rtol is not None:
        return f"rtol = {rtol:g}"
    return (f"what its digits support (one unit in its last "
            f"{'estimated' if estimated else 'certified'} digit, of at most the "
            f"{PRINTED_DIGITS} printed)")


def choose(compute: Callable[[int], object], start: int, cap: int,
           rtol: Optional[float], exact_cut: bool, cut: Callable[[object, int], object]):
    """The series of the order chosen, with its :class:`OrderChoice` (its field
    ``order_choice``, and the reason among its ``notes``).

    ``compute(N)`` the series 0..N of one engine run; ``cut(series, N)`` the series up
    to N; ``exact_cut``: whether that is exactly what a run of order N gives (rigid
    spheres: overshooting then costs time only; otherwise pair potentials, whose digits
    are estimates)."""
    N = min(cap, max(MIN_ORDER, start))
    runs: List[int] = []
    while True:
        s = compute(N)
        runs.append(N)
        first = first_met(s, rtol)
        if first is not None or N >= cap:
            break
        N = next_order(s, rtol, cap, exact_cut)
    run = s.N_max  # type: ignore[attr-defined]
    if first is not None and first < run:
        s = cut(s, first)
    used = s.N_max  # type: ignore[attr-defined]
    slowest, change, tol = _slowest(s, used, rtol)
    searched = ", ".join(map(str, runs))
    tolerance = tolerance_text(rtol, not exact_cut)
    if first is not None:
        met = ("" if exact_cut or first == run else
               f" (read from the matrix of order {run}, with its energy rule and digits)")
        reason = (f"order N = {used} chosen: the relative change per order of every "
                  f"coefficient is within {tolerance}{met}; runs of order {searched}")
    else:
        detail = ("" if slowest is None else
                  f": the relative change per order of {slowest} is still {change:.1e} "
                  f"there, above {tol:.0e}")
        reason = (f"order N = {used}, the cap of the automatic order, did not converge to "
                  f"{tolerance}{detail} (raise the cap, or loosen rtol); runs of order "
                  f"{searched}")
    choice = OrderChoice(used, first is not None, first, rtol, cap, tuple(runs), slowest,
                         change, tol, reason)
    return dataclasses.replace(s, order_choice=choice,  # type: ignore[call-arg]
                               notes=s.notes + (reason,))  # type: ignore[attr-defined]
