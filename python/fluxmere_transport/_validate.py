"""Checks at the boundary: each failure is a ValueError naming the argument and the rule."""

from __future__ import annotations

import math
import numbers
from typing import Callable, Optional, Tuple

#: Boltzmann constant [J/K], the value the model uses, so that its fixed temperature
#: cancels exactly between the matrix and the right-hand sides.
kB = 1.38064852e-23


def real(name: str, value: object) -> float:
    """``value`` as a float; bools, strings and other non-numbers are refused."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise ValueError(f"{name} must be a real number; got {value!r}")
    return float(value)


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


def representable(values: dict, T: float, p: float, n: float) -> None:
    """Refuses a state whose coefficients leave the double range (they scale with
    powers of T and n, so extreme but finite states can overflow or underflow)."""
    for name, v in values.items():
        if v is not None and not (math.isfinite(v) and (v != 0.0 or name in ("k_T", "alpha_T", "D_T"))):
            raise ValueError(f"T, p, n: {name} is not a finite non-zero double at T = {T!r} K, "
                             f"p = {p!r} Pa, n = {n!r} 1/m^3")


def integer(name: str, value: object, minimum: int, maximum: int) -> int:
    """An int (not a bool) in [minimum, maximum]."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError(f"{name} must be an integer between {minimum} and {maximum}; "
                         f"got {value!r}")
    v = int(value)
    if not minimum <= v <= maximum:
        raise ValueError(f"{name} must be an integer between {minimum} and {maximum}; got {v}")
    return v


def callback(name: str, value: object) -> Optional[Callable]:
    """None or a callable."""
    if value is not None and not callable(value):
        raise ValueError(f"{name} must be None or a callable; got {value!r}")
    return value  # type: ignore[return-value]
