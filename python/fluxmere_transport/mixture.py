"""The binary hard-sphere mixture: masses, diameters and mole fractions."""

from __future__ import annotations

from dataclasses import dataclass
from typing import List, Optional, Sequence, Tuple, Union

from ._validate import positive, real
from .constants import AMU
#: One ångström [m].
ANGSTROM = 1e-10
#: One standard atmosphere [Pa].
ATM = 101325.0

#: Mass units accepted by :class:`Mixture` [kg per unit].
MASS_UNITS = {"kg": 1.0, "u": AMU, "amu": AMU, "Da": AMU}
#: Length units accepted by :class:`Mixture` [m per unit].
LENGTH_UNITS = {"m": 1.0, "nm": 1e-9, "angstrom": ANGSTROM, "Å": ANGSTROM, "A": ANGSTROM}

#: Mole-fraction sums further than this from 1 are refused.
MOLE_FRACTION_SUM_TOLERANCE = 1e-12


def _unit(name: str, unit: object, table: dict) -> float:
    if not isinstance(unit, str) or unit not in table:
        raise ValueError(f"{name} must be one of {', '.join(map(repr, table))}; got {unit!r}")
    return table[unit]


def _pair(name: str, values: object) -> Tuple[object, object]:
    if isinstance(values, (str, bytes)) or not hasattr(values, "__len__"):
        raise ValueError(f"{name} needs 2 entries (species 1, species 2); got {values!r}")
    items = list(values)  # type: ignore[call-overload]
    if len(items) != 2:
        raise ValueError(f"{name} needs 2 entries (species 1, species 2); got {len(items)}")
    return items[0], items[1]


@dataclass(frozen=True, init=False)
class Mixture:
    """A binary mixture of hard spheres, stored in SI units.

    ``masses``: (m1, m2), mass of one particle [kg, or ``mass_unit``].
    ``diameters``: (sigma1, sigma2), like-pair collision diameters [m, or ``length_unit``].
    ``mole_fractions``: x1 alone, or the pair (x1, x2), each in [0, 1], summing to 1.
    ``sigma12``: unlike-pair diameter [same unit]; default the arithmetic mean
    (sigma1 + sigma2) / 2, exact for hard spheres.
    ``mass_unit``: "kg" or "u" (atomic mass units); ``length_unit``: "m", "nm" or
    "angstrom". Species 1 is index 0 throughout. A frozen dataclass: immutable,
    hashable, compared by value, picklable (and re-validated when unpickled); its
    fields hold the SI values, so its repr rebuilds it.
    """

    masses: Tuple[float, float]
    diameters: Tuple[float, float]
    mole_fractions: Tuple[float, float]
    sigma12: float

    def __init__(
        self,
        masses: Sequence[float],
        diameters: Sequence[float],
        mole_fractions: Union[float, Sequence[float]],
        sigma12: Optional[float] = None,
        *,
        mass_unit: str = "kg",
        length_unit: str = "m",
    ) -> None:
        mass_scale = _unit("mass_unit", mass_unit, MASS_UNITS)
        length_scale = _unit("length_unit", length_unit, LENGTH_UNITS)
        m = tuple(positive(f"masses[{i}]", v) * mass_scale
                  for i, v in enumerate(_pair("masses", masses)))
        s = tuple(positive(f"diameters[{i}]", v) * length_scale
                  for i, v in enumerate(_pair("diameters", diameters)))
        for i, v in enumerate(m):
            # Converting u to kg can underflow or overflow a number that was fine.
            positive(f"masses[{i}] in kg", v)
        for i, v in enumerate(s):
            positive(f"diameters[{i}] in m", v)
        if sigma12 is None:
            s12 = 0.5 * (s[0] + s[1])
        else:
            s12 = positive("sigma12", sigma12) * length_scale
        positive("sigma12 in m", s12)
        object.__setattr__(self, "masses", m)
        object.__setattr__(self, "diameters", s)
        object.__setattr__(self, "mole_fractions", self._mole_fractions(mole_fractions))
        object.__setattr__(self, "sigma12", s12)

    @staticmethod
    def _mole_fractions(value: object) -> Tuple[float, float]:
        if isinstance(value, (str, bytes)) or not hasattr(value, "__len__"):
            x1 = real("mole_fractions", value)
            if not (0.0 <= x1 <= 1.0):
                raise ValueError(f"mole_fractions (x1) must lie in [0, 1]; got {x1!r}")
            return x1, 1.0 - x1
        x = tuple(real(f"mole_fractions[{i}]", v)
                  for i, v in enumerate(_pair("mole_fractions", value)))
        for i, v in enumerate(x):
            if not (0.0 <= v <= 1.0):
                raise ValueError(f"mole_fractions[{i}] must lie in [0, 1]; got {v!r}")
        if abs(x[0] + x[1] - 1.0) > MOLE_FRACTION_SUM_TOLERANCE:
            raise ValueError(
                f"mole_fractions must sum to 1 (within {MOLE_FRACTION_SUM_TOLERANCE:g}); "
                f"got {x[0]!r} + {x[1]!r} = {x[0] + x[1]!r}")
        return x  # type: ignore[return-value]

    def __reduce__(self):  # pickled by value, re-validated on load
        return (Mixture, (self.masses, self.diameters, self.mole_fractions, self.sigma12))

    # The model's symbols.
    @property
    def m1(self) -> float:
        """Mass of a particle of species 1 [kg]."""
        return self.masses[0]

    @property
    def m2(self) -> float:
        """Mass of a particle of species 2 [kg]."""
        return self.masses[1]

    @property
    def m0(self) -> float:
        """Total mass m1 + m2 [kg]."""
        return self.masses[0] + self.masses[1]

    @property
    def mu(self) -> float:
        """Reduced mass m1 m2 / (m1 + m2) [kg]."""
        return self.masses[0] * self.masses[1] / self.m0

    @property
    def sigma1(self) -> float:
        """Like-pair diameter of species 1 [m]."""
        return self.diameters[0]

    @property
    def sigma2(self) -> float:
        """Like-pair diameter of species 2 [m]."""
        return self.diameters[1]

    @property
    def x1(self) -> float:
        """Mole fraction of species 1."""
        return self.mole_fractions[0]

    @property
    def x2(self) -> float:
        """Mole fraction of species 2."""
        return self.mole_fractions[1]

    @property
    def sigma_matrix(self) -> List[List[float]]:
        """[[sigma1, sigma12], [sigma12, sigma2]] [m], as the model takes it."""
        return [[self.sigma1, self.sigma12], [self.sigma12, self.sigma2]]

    def swapped(self) -> "Mixture":
        """The same mixture with the species relabelled (1 <-> 2)."""
        return Mixture(self.masses[::-1], self.diameters[::-1], self.mole_fractions[::-1],
                       self.sigma12)

    def with_mole_fractions(self, mole_fractions: Union[float, Sequence[float]]) -> "Mixture":
        """The same pair of species at other mole fractions (x1, or (x1, x2))."""
        return Mixture(self.masses, self.diameters, mole_fractions, self.sigma12)


#: Helium-argon-like hard spheres: masses [u], rigid-sphere diameters [Å] of the size
#: fitted to viscosity near 0 °C, equimolar.
DEFAULT_MASSES_U = (4.002602, 39.948)
DEFAULT_DIAMETERS_ANGSTROM = (2.18, 3.64)
DEFAULT_X1 = 0.5
DEFAULT_MIXTURE = Mixture(DEFAULT_MASSES_U, DEFAULT_DIAMETERS_ANGSTROM, DEFAULT_X1,
                          mass_unit="u", length_unit="angstrom")
#: The default state of the command line: 300 K and one standard atmosphere.
DEFAULT_T = 300.0
DEFAULT_P = ATM

__all__ = ["Mixture", "DEFAULT_MIXTURE", "DEFAULT_T", "DEFAULT_P", "AMU", "ANGSTROM", "ATM",
           "MASS_UNITS", "LENGTH_UNITS"]
