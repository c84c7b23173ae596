"""Checks at the boundary: each failure is a ValueError naming the argument and the rule."""

from __future__ import annotations

import math
import numbers
import sys
from decimal import Decimal
from typing import Callable, Collection, Dict, Optional, Tuple

from .constants import kB

#: The normal double range: a float of smaller magnitude has lost significant bits.
MIN_NORMAL, MAX_DOUBLE = sys.float_info.min, sys.float_info.max


def real(name: str, value: object) -> float:
    """``value`` as a float; bools, strings, other non-numbers and numbers beyond the
    double range (such as the int 10**400) are refused."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise ValueError(f"{name} must be a real number; got {value!r}")
    try:
        return float(value)
    except OverflowError:
        raise ValueError(f"{name} must be a real number within the double range "
                         f"(|{name}| <= {MAX_DOUBLE:.4g}); got a number of about "
                         f"10^{_magnitude(value)} ({type(value).__name__})") from None


def _magnitude(value: object) -> str:
    # The decimal exponent of a huge rational (math.log10 takes ints of any size); "?"
    # for other kinds of number.
    if isinstance(value, numbers.Rational):
        return str(int(math.log10(abs(value.numerator)) - math.log10(value.denominator)))
    return "?"


def positive(name: str, value: object) -> float:
    v = real(name, value)
    if not (math.isfinite(v) and v > 0.0):
        raise ValueError(f"{name} must be finite and positive; got {v!r}")
    return v


def order(name: str, value: object, minimum: int = 0, maximum: Optional[int] = None) -> int:
    """A Sonine order: an int (not a bool) in [minimum, maximum]."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError(f"{name} must be an integer >= {minimum}; got {value!r}")
    v = int(value)
    if v < minimum:
        raise ValueError(f"{name} must be an integer >= {minimum}; got {v}")
    if maximum is not None and v > maximum:
        raise ValueError(f"{name} must be <= {maximum}; got {v}")
    return v


def state(T: object, p: object, n: object) -> Tuple[float, float, float]:
    """(T [K], p [Pa], n [1/m^3]) from T and exactly one of p and n, with p = n kB T."""
    T_ = positive("T", T)
    if (p is None) == (n is None):
        raise ValueError(
            "p, n: give exactly one of the pressure p [Pa] and the number density n [1/m^3]")
    kT = kB * T_
    if not (math.isfinite(kT) and kT > 0.0):
        raise ValueError(f"T must make kB*T a positive finite double; got T = {T_!r}")
    if p is not None:
        p_ = positive("p", p)
        n_ = p_ / kT
        if not (math.isfinite(n_) and n_ > 0.0):
            raise ValueError(f"p must give a positive finite number density p/(kB T); got p = {p_!r} "
                             f"at T = {T_!r}")
        return T_, p_, n_
    n_ = positive("n", n)
    p_ = n_ * kT
    if not (math.isfinite(p_) and p_ > 0.0):
        raise ValueError(f"n must give a positive finite pressure n kB T; got n = {n_!r} at T = {T_!r}")
    return T_, p_, n_


def representable(values: Dict[str, object], digits: Dict[str, Optional[int]],
                  may_vanish: Collection[str], T: float, p: float, n: float,
                  x1x2: float = 1.0, with_x1x2: Collection[str] = ()) -> None:
    """Refuses a state whose coefficients leave the normal double range (they scale
    with powers of T, n and the diameters, so extreme but finite inputs can overflow or
    underflow, and a subnormal float cannot carry the digits certified for it). A value
    of ``may_vanish`` that is exactly 0 (k_T of identical species), or has no
    certified digits (zero to rounding), claims nothing and may be as small as it is;
    but a value of ``with_x1x2`` (proportional to x1 x2 = ``x1x2``) that falls below the
    range only by that factor is refused whatever its digits, blaming the mole
    fractions."""
    for name, v in values.items():
        if v is None:
            continue
        size = abs(float(v))  # type: ignore[arg-type]
        if size < MIN_NORMAL and name in with_x1x2 and x1x2 < 1.0 and size / x1x2 >= MIN_NORMAL:
            raise ValueError(
                f"mole_fractions: {name} = {float(v)!r} (proportional to x1 x2 = {x1x2:.4g}) lies below "  # type: ignore[arg-type]
                f"the normal double range {MIN_NORMAL:.4g} .. {MAX_DOUBLE:.4g}; use a larger x1 "
                f"(such as 1e-8 for a tracer)")
        if name in may_vanish and (v == 0 or size < MIN_NORMAL and not digits.get(name)):
            continue
        if not MIN_NORMAL <= size <= MAX_DOUBLE:
            raise ValueError(
                f"mixture, T, p, n: {name} = {float(v)!r} (about {Decimal(v):.3e}) lies outside the "  # type: ignore[arg-type]
                f"normal double range {MIN_NORMAL:.4g} .. {MAX_DOUBLE:.4g}, at T = {T!r} K, "
                f"p = {p!r} Pa, n = {n!r} 1/m^3 and these diameters and masses")


def integer(name: str, value: object, minimum: int, maximum: int) -> int:
    """An int (not a bool) in [minimum, maximum]."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError(f"{name} must be an integer between {minimum} and {maximum}; "
                         f"got {value!r}")
    v = int(value)
    if not minimum <= v <= maximum:
        raise ValueError(f"{name} must be an integer between {minimum} and {maximum}; got {v}")
    return v


def flag(name: str, value: object) -> bool:
    """A bool (True or False, nothing that merely converts to one)."""
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be True or False; got {value!r}")
    return value


def callback(name: str, value: object) -> Optional[Callable]:
    """None or a callable."""
    if value is not None and not callable(value):
        raise ValueError(f"{name} must be None or a callable; got {value!r}")
    return value  # type: ignore[return-value]
