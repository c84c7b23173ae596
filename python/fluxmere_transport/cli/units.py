"""Quantities as a user types them: a number with an optional unit ("2bar", "300 K",
"2.18 angstrom"), converted to SI. A bare number is in the unit the caller names.

The coefficients can be written in other units than SI (``--units``): see
:func:`output_units`.

A small table of our own rather than pint: the command line has only a few kinds of
quantity, and pint (0.21.1, measured here) takes 0.12-0.15 s to import and 1.0-1.2 s more
to build its unit registry, against about 0.1 s for the whole of ``--help``.
"""

from __future__ import annotations

import math
import re
from typing import Dict, List, NamedTuple, Sequence, Tuple

from ..constants import kB
from ..mixture import ATM, ENERGY_UNITS, LENGTH_UNITS, MASS_UNITS

# Unit -> (factor, offset): value_SI = factor * value + offset.
Table = Dict[str, Tuple[float, float]]


def _scaled(table: Dict[str, float]) -> Table:
    return {unit: (factor, 0.0) for unit, factor in table.items()}


#: Pressures [Pa]; Torr is 1/760 atm, psi the avoirdupois pound-force per square inch.
PRESSURE: Table = _scaled({"Pa": 1.0, "hPa": 1e2, "kPa": 1e3, "MPa": 1e6, "mbar": 1e2,
                           "bar": 1e5, "atm": ATM, "Torr": ATM / 760.0,
                           "psi": 6894.757293168361})
#: Temperatures [K]; Celsius is an offset scale.
TEMPERATURE: Table = {"K": (1.0, 0.0), "degC": (1.0, 273.15), "°C": (1.0, 273.15)}
#: Particle masses [kg].
MASS: Table = _scaled(MASS_UNITS)
#: Lengths [m].
LENGTH: Table = _scaled({**LENGTH_UNITS, "pm": 1e-12})
#: Number densities [1/m^3].
DENSITY: Table = _scaled({"1/m^3": 1.0, "m^-3": 1.0, "1/cm^3": 1e6, "cm^-3": 1e6})
#: Well depths as eps/kB [K]: kelvin, or an energy (the potentials' energy units).
ENERGY: Table = _scaled({unit: (1.0 if unit == "K" else joules / kB)
                         for unit, joules in ENERGY_UNITS.items()})

#: The units the coefficients may be written in, by kind: unit -> k, the value in that
#: unit being the SI value times 10^k (a power of ten, so that a float is scaled by one
#: correctly rounded product and a decimal exactly).
OUTPUT_UNITS: Dict[str, Dict[str, int]] = {
    "diffusivity": {"m^2/s": 0, "cm^2/s": 4, "mm^2/s": 6},
    "conductivity": {"W/(m K)": 0, "mW/(m K)": 3, "erg/(s cm K)": 5},
    "viscosity": {"Pa s": 0, "mPa s": 3, "uPa s": 6, "µPa s": 6, "P": 1, "cP": 3,
                  "uP": 7, "µP": 7},
}
#: The kind of each coefficient with a unit (k_T and alpha_T have none).
COEFFICIENT_KIND = {"D12": "diffusivity", "D_self": "diffusivity", "D_T": "diffusivity",
                    "lambda_prime": "conductivity", "lambda": "conductivity", "eta": "viscosity"}
#: Unit systems for the coefficients: SI (the default) and CGS.
UNIT_SYSTEMS = {"si": {"diffusivity": "m^2/s", "conductivity": "W/(m K)", "viscosity": "Pa s"},
                "cgs": {"diffusivity": "cm^2/s", "conductivity": "erg/(s cm K)",
                        "viscosity": "P"}}

_NUMBER = re.compile(r"\s*([+-]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|(?i:nan|inf(?:inity)?)))"
                     r"\s*(.*?)\s*$")


class Quantity(NamedTuple):
    """One value as typed: ``number`` (the digits as given), ``unit`` (as given, or the
    default for a bare number) and ``si``, the value in SI units."""

    number: str
    unit: str
    si: float

    def __str__(self) -> str:
        return f"{self.number} {self.unit}"


class UnitError(ValueError):
    """A value that is not a number with a known unit; the message names the option."""


def _units_text(table: Table) -> str:
    return ", ".join(table)


def _split(option: str, text: str) -> Tuple[str, str]:
    m = _NUMBER.fullmatch(text)
    if m is None:
        raise UnitError(f"{option} must be a number with an optional unit, such as "
                        f"{_example(option)}; got {text!r}")
    return m.group(1), m.group(2)


def _example(option: str) -> str:
    return {"-p": "2bar", "-T": "300K", "--density": "2.4e25 1/m^3",
            "--masses": "'4.0026 u'"}.get(option, "'2.18 angstrom'")


def _convert(option: str, number: str, unit: str, table: Table, text: str) -> Quantity:
    if unit not in table:
        raise UnitError(f"{option}: unknown unit {unit!r} in {text!r}; use one of "
                        f"{_units_text(table)}")
    factor, offset = table[unit]
    return Quantity(number, unit, factor * float(number) + offset)


def quantity(option: str, text: str, table: Table, default_unit: str) -> Quantity:
    """``text`` ("2bar", "2 bar" or "2", then in ``default_unit``) as a Quantity."""
    number, unit = _split(option, text)
    return _convert(option, number, unit or default_unit, table, text)


def quantities(option: str, texts: Sequence[str], table: Table, default_unit: str,
               count: int) -> List[Quantity]:
    """``count`` values from the words of ``texts``: each value a number with its own
    unit ("4.0026 u" "39.948 u"), or bare numbers with one unit after the last, which
    then applies to all ("4.0026 39.948 u"), or bare numbers in ``default_unit``."""
    words = [w for t in texts for w in re.split(r"\s+", t.strip()) if w]
    values: List[List[str]] = []  # [number, unit]
    for w in words:
        if _NUMBER.fullmatch(w) is not None:
            number, unit = _split(option, w)
            values.append([number, unit])
        elif values and not values[-1][1]:
            values[-1][1] = w  # the unit of the number before it
        else:
            what = ("one number, with an optional unit" if count == 1 else
                    f"{count} numbers, each with an optional unit")
            raise UnitError(f"{option} must be {what}; got {' '.join(texts)!r}")
    if len(values) != count:
        raise UnitError(f"{option} needs {count} values (species 1, species 2); got "
                        f"{len(values)} in {' '.join(texts)!r}")
    units = [u for _, u in values]
    if units[-1] and not any(units[:-1]):
        units = [units[-1]] * count  # one unit after the last number: for all of them
    elif any(units) and not all(units):
        raise UnitError(f"{option}: give a unit with every value, or one after the last; "
                        f"got {' '.join(texts)!r}")
    return [_convert(option, number, unit or default_unit, table, " ".join(texts))
            for (number, _), unit in zip(values, units)]


def positive(option: str, q: Quantity) -> float:
    """The SI value of ``q``, refused unless finite and positive."""
    if not (math.isfinite(q.si) and q.si > 0.0):
        raise UnitError(f"{option} must be finite and positive; got {q}")
    return q.si


def has_unit(texts: Sequence[str]) -> bool:
    """Whether the words of ``texts`` name a unit anywhere (else every number is bare)."""
    for w in (w for t in texts for w in t.split()):
        m = _NUMBER.fullmatch(w)
        if m is None or m.group(2):
            return True
    return False


def _unit_words(item: str) -> str:
    # "W/(m*K)", "uPa·s" and "uPa  s" are spelt as the tables spell them.
    return " ".join(item.replace("*", " ").replace("·", " ").split())


def output_units(option: str, texts: Sequence[str]) -> Dict[str, Tuple[str, int]]:
    """The coefficients' output units, as ``--units`` gives them.

    Parameters
    ----------
    option : str
        The option's name, for messages.
    texts : sequence of str
        Unit systems (si, cgs; any case) and units of OUTPUT_UNITS, separated by commas
        or spaces ("cgs", "cm^2/s, uPa s", "cgs mW/(m*K)"); a later one overrides an
        earlier one of its kind.

    Returns
    -------
    dict
        {coefficient: (unit, k)} for the coefficients of COEFFICIENT_KIND, the value in
        that unit being the SI value times 10^k.

    Raises
    ------
    UnitError
        For a word that is neither a system nor a unit, naming the choices.
    """
    chosen = dict(UNIT_SYSTEMS["si"])
    words = _unit_words(" ".join(texts).replace(",", " ")).split(" ")
    if words == [""]:
        raise UnitError(f"{option} needs a unit system or units")
    i = 0
    while i < len(words):
        for length in (3, 2, 1):  # the longest run of words that names a unit
            item = " ".join(words[i:i + length])
            if length > len(words) - i:
                continue
            if item.lower() in UNIT_SYSTEMS:
                chosen = dict(UNIT_SYSTEMS[item.lower()])
                break
            kind = next((k for k, table in OUTPUT_UNITS.items() if item in table), None)
            if kind is not None:
                chosen[kind] = item
                break
        else:
            units = "; ".join(f"{kind} {', '.join(table)}" for kind, table in OUTPUT_UNITS.items())
            raise UnitError(f"{option}: unknown unit system or unit {words[i]!r} in "
                            f"{' '.join(texts)!r}; use si, cgs, or units of {units}")
        i += length
    return {name: (chosen[kind], OUTPUT_UNITS[kind][chosen[kind]])
            for name, kind in COEFFICIENT_KIND.items()}
