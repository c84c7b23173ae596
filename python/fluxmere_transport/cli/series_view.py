"""What the outputs read from a :class:`~fluxmere_transport.Series`, in one place: the
table, the JSON, the CSV and the plot see plain floats (None where a value is
undefined), ints and strings only, whatever shape the series' own fields take."""

from __future__ import annotations

import math
from decimal import Decimal
from typing import Dict, List, Optional, Sequence, Tuple

from ..formulas import UNITS

#: Every coefficient of a binary mixture by name.
COEFFICIENTS = ("D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda", "eta")
#: The coefficients of the table, extrapolated to N -> infinity.
SHOWN = ("D12", "k_T", "alpha_T", "lambda", "eta")
#: Whose relative change per order is reported.
CHANGED = ("D12", "k_T", "lambda", "eta")
#: A pure gas's coefficients: every one shown, extrapolated and its change reported.
PURE_GAS = ("D_self", "lambda", "eta")


def pure_gas(s) -> bool:
    """Whether the series (or sweep) is of a pure gas (``Mixture.pure``)."""
    return bool(getattr(s.mixture, "pure_gas", False))


def coefficients(s) -> Tuple[str, ...]:
    """Every coefficient of the series by name (a pure gas has its own three)."""
    return PURE_GAS if pure_gas(s) else COEFFICIENTS


def shown(s) -> Tuple[str, ...]:
    """The coefficients of the table, extrapolated to N -> infinity."""
    return PURE_GAS if pure_gas(s) else SHOWN


def changed(s) -> Tuple[str, ...]:
    """The coefficients whose relative change per order is reported."""
    return PURE_GAS if pure_gas(s) else CHANGED


def units(s) -> Dict[str, str]:
    """The unit of every coefficient of ``s`` (:func:`coefficients`) as it gives them:
    SI, or the units asked for (``--units``, through :mod:`.in_units`)."""
    table = getattr(s, "output_units", UNITS)
    return {name: table[name] for name in coefficients(s)}


def _float(v: object) -> Optional[float]:
    if v is None:
        return None
    f = float(v)  # type: ignore[arg-type]
    return None if math.isnan(f) else f


def values(s, name: str) -> List[Optional[float]]:
    """The coefficient ``name`` against N."""
    return [_float(v) for v in s.values(name)]


def orders(s) -> List[int]:
    return [int(N) for N in s.orders]


def state(s) -> Tuple[float, float, float]:
    """(T [K], p [Pa], n [1/m^3]) of the series."""
    return float(s.T), float(s.p), float(s.n)


def engine(s) -> str:
    return str(s.engine)


def precision(s) -> int:
    return int(s.precision)


def notes(s) -> List[str]:
    """What the run left out, as sentences."""
    return [str(n) for n in getattr(s, "notes", ())]


def order_choice(s) -> Optional[Dict[str, object]]:
    """How the order was chosen from the convergence, as plain values (None: given)."""
    choice = getattr(s, "order_choice", None)
    return None if choice is None else choice.as_dict()


def matrix_order(s) -> int:
    """The order of the matrix the series was read from (that of the last run of a
    search for the order, which may lie above the order chosen)."""
    choice = getattr(s, "order_choice", None)
    return int(s.N_max if choice is None else choice.runs[-1])


def viscosity_time(s) -> Optional[float]:
    """The viscosity engine's time [s], None where it did not run apart."""
    return _float(getattr(s, "viscosity_time", None))


def rows(s, min_order: int) -> List[Dict[str, object]]:
    """One dict per order from ``min_order``: N, the coefficients, their relative
    changes, the solve time [s] (None for the exact engine) and the certified digits."""
    names, changing = coefficients(s), changed(s)
    columns = {k: values(s, k) for k in names}
    changes = {k: [_float(v) for v in s.relative_change(k)] for k in changing}
    digits = {k: s.certified_digits(k) for k in names}
    out = []
    for i, N in enumerate(orders(s)):
        if N < min_order:
            continue
        row: Dict[str, object] = {"N": N}
        row.update({k: columns[k][i] for k in names})
        row.update({f"rel_change_{k}": changes[k][i] for k in changing})
        t = s.solve_times[i]
        row["solve_time_s"] = None if t is None else float(t)
        row.update({f"digits_{k}": None if digits[k][i] is None else int(digits[k][i])
                    for k in names})
        out.append(row)
    return out


def limits(s, names: Optional[Sequence[str]] = None) -> Dict[str, Optional[object]]:
    """The limit N -> infinity of each of ``names`` (default :func:`shown`; None where
    the series is too short)."""
    return {k: s.limit(k) for k in (shown(s) if names is None else names)}


def limit_dict(lim) -> Optional[Dict[str, object]]:
    return None if lim is None else lim.as_dict()


def decimals(s, min_order: int) -> Optional[Dict[str, List[Optional[str]]]]:
    """The exact engine's values rounded to their certified digits, as decimal strings
    (None without any digit); None for the double engine."""
    results = [r for r in s.results if r.N >= min_order]
    if not results or results[0].decimals is None:
        return None
    out: Dict[str, List[Optional[str]]] = {}
    for k in coefficients(s):
        texts: List[Optional[str]] = []
        for r in results:
            v: Optional[Decimal] = r.decimals[k]
            digits = r.certified_digits[k]
            texts.append(None if v is None or not digits else
                         "0" if v == 0 else format(v, f".{digits - 1}e"))
        out[k] = texts
    return out
