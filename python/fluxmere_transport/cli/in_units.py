"""A series or temperature sweep as the outputs see it in the units the user asked for
(``--units``): the same object, its coefficients scaled from SI by powers of ten.

Only what the outputs read is scaled: ``values``, ``limit`` and the exact decimals of
``results``; everything else (digits, relative changes, orders, times, the state) passes
through unchanged. ``output_units`` names the unit of every coefficient, which the table,
the CSV, the JSON and the plot print.
"""

from __future__ import annotations

import dataclasses
from decimal import Decimal
from typing import Dict, Optional, Tuple

from ..formulas import UNITS

#: The library's other spelling of a coefficient's name.
_ALIASES = {"lambda_": "lambda", "lambda_prime_": "lambda_prime"}


def _shifted(v: Optional[Decimal], k: int) -> Optional[Decimal]:
    # v times 10^k, exactly (a Decimal product would round to the context's digits).
    if v is None or not k or not v.is_finite():
        return v
    t = v.as_tuple()
    return Decimal((t.sign, t.digits, int(t.exponent) + k))


class _Result:
    """One order's result with its decimals in the chosen units."""

    def __init__(self, result, powers: Dict[str, int]):
        self._result = result
        decimals = result.decimals
        self.decimals = None if decimals is None else {
            name: _shifted(v, powers.get(name, 0)) for name, v in decimals.items()}

    def __getattr__(self, name: str):
        return getattr(self._result, name)


class InUnits:
    """``data`` (a Series or TemperatureSweep) with its coefficients in ``units``
    ({coefficient: (unit, k)}, the value in that unit being the SI value times 10^k)."""

    def __init__(self, data, units: Dict[str, Tuple[str, int]]):
        self._data = data
        self._powers = {name: k for name, (_, k) in units.items()}
        #: The unit of every coefficient, as the outputs print it.
        self.output_units = {**UNITS, **{name: unit for name, (unit, _) in units.items()}}

    def _factor(self, name: str) -> float:
        return 10.0 ** self._powers.get(_ALIASES.get(name, name), 0)

    def values(self, name: str, *args, **kwargs):
        """The coefficient ``name`` (numpy array), in its chosen unit."""
        return self._data.values(name, *args, **kwargs) * self._factor(name)

    def limit(self, name: str):
        """The limit N -> infinity in the chosen unit (None where there is none)."""
        lim = self._data.limit(name)
        f = self._factor(name)
        if lim is None or f == 1.0:
            return lim
        return dataclasses.replace(lim, value=lim.value * f, uncertainty=lim.uncertainty * f,
                                   spread=lim.spread * f, last=lim.last * f)

    @property
    def results(self):
        return [_Result(r, self._powers) for r in self._data.results]

    def __getattr__(self, name: str):
        return getattr(self._data, name)


def in_units(data, units: Dict[str, Tuple[str, int]]) -> InUnits:
    """``data`` as the outputs see it in ``units`` (see :class:`InUnits`)."""
    return InUnits(data, units)
