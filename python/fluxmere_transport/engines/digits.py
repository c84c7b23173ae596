"""Decimal digits: those a precision holds, and those two values agree to (the
certified digits of a value against its independent reference)."""

from __future__ import annotations

import math
from decimal import MAX_EMAX, MAX_PREC, MIN_EMIN, Context, Decimal
from typing import Optional

#: Significant digits a double holds: floor(53 log10 2).
DOUBLE_DIGITS = 15


def digits_of_precision(bits: int) -> int:
    """Significant decimal digits that ``bits`` binary digits hold: floor(bits log10 2)."""
    return int(bits * math.log10(2.0))


# Rounds nothing in agreement_digits: the difference of a float and a Decimal, and its
# scaling by a power of ten, are exact at this precision and exponent range.
_EXACT = Context(prec=MAX_PREC, Emax=MAX_EMAX, Emin=MIN_EMIN)


def agreement_digits(value: Optional[object], reference: Optional[object],
                     cap: int) -> Optional[int]:
    """floor(-log10(|value - reference| / |reference|)) in [0, cap]; None if either is
    None; 0 if the reference is zero but the value is not.

    Exact: the largest k with |value - reference| 10^k <= |reference|, from the exact
    difference and two comparisons of Decimals (no logarithm to round)."""
    if value is None or reference is None:
        return None
    x, r = Decimal(value), Decimal(reference)  # exact for floats and Decimals
    if not (x.is_finite() and r.is_finite()):
        return 0
    if x == r:
        return cap
    if r == 0:
        return 0
    diff = _EXACT.subtract(x, r).copy_abs()
    # |diff| in [10^a, 10^(a+1)) and |r| in [10^b, 10^(b+1)): k is b - a or b - a - 1.
    k = r.adjusted() - diff.adjusted()
    if _EXACT.scaleb(diff, k) > r.copy_abs():
        k -= 1
    return max(0, min(cap, k))
