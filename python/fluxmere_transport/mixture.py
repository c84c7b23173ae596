"""The binary mixture: masses, the pair potentials (or rigid-sphere diameters) and mole
fractions."""

from __future__ import annotations

from dataclasses import dataclass
from typing import TYPE_CHECKING, List, Optional, Sequence, Tuple, Union

from ._validate import positive, real
from .constants import AMU

if TYPE_CHECKING:
    from .potentials import Potential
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


def _is_potential(value: object) -> bool:
    # By duck type, so that a mixture of diameters never loads the collision extension.
    return hasattr(value, "_core") and hasattr(value, "eps") and hasattr(value, "sigma")


#: How an unlike potential that was not given is made.
LORENTZ_BERTHELOT = "Lorentz-Berthelot"


@dataclass(frozen=True, init=False, repr=False)
class Mixture:
    """A binary mixture, stored in SI units.

    ``masses``: (m1, m2), mass of one particle [kg, or ``mass_unit``].
    ``diameters``: (sigma1, sigma2), like-pair collision diameters of rigid spheres
    [m, or ``length_unit``]; or the two like-pair potentials (p11, p22), instances of
    :class:`~fluxmere_transport.potentials.Potential` (which carry their own SI
    units), whose length scales then fill ``diameters`` and ``sigma12``.
    ``mole_fractions``: x1 alone, or the pair (x1, x2), each in [0, 1], summing to 1.
    ``sigma12``: unlike-pair diameter of rigid spheres [same unit]; default the
    arithmetic mean (sigma1 + sigma2) / 2, exact for hard spheres.
    ``unlike``: the unlike-pair potential p12, with potentials only; default the
    potential of the same family by the Lorentz-Berthelot rules (sigma12 the mean,
    eps12 = sqrt(eps1 eps2)), which the repr says.
    ``mass_unit``: "kg" or "u" (atomic mass units); ``length_unit``: "m", "nm" or
    "angstrom" (for diameters). Species 1 is index 0 throughout. A frozen dataclass:
    immutable, hashable, compared by value, picklable (and re-validated when
    unpickled; a Custom potential pickles with its callable). ``potentials`` is
    (p11, p22, p12), or None for diameters; ``unlike_rule`` "Lorentz-Berthelot" where
    p12 was made by that rule, else None.

    A pure gas (one species) is made by :meth:`pure`: it is computed as the binary of
    two mechanically identical halves (x1 = x2 = 1/2), and ``pure_gas`` is True; its
    results are the self-diffusion coefficient D_self, lambda and eta (thermal diffusion
    vanishes by symmetry and is not offered). :attr:`identical_species` tells whether
    the two species of any mixture are mechanically identical.
    """

    masses: Tuple[float, float]
    diameters: Tuple[float, float]
    mole_fractions: Tuple[float, float]
    sigma12: float
    potentials: Optional[Tuple["Potential", "Potential", "Potential"]]
    unlike_rule: Optional[str]
    pure_gas: bool

    def __init__(
        self,
        masses: Sequence[float],
        diameters: Sequence[object],
        mole_fractions: Union[float, Sequence[float]],
        sigma12: Optional[float] = None,
        *,
        unlike: Optional["Potential"] = None,
        mass_unit: str = "kg",
        length_unit: str = "m",
        potentials: Optional[Sequence["Potential"]] = None,
        unlike_rule: Optional[str] = None,
        pure_gas: bool = False,
    ) -> None:
        if potentials is not None:
            # The fields as dataclasses.replace passes them back.
            diameters, sigma12, unlike = self._from_fields(potentials, unlike_rule, diameters,
                                                           sigma12, unlike, length_unit)
        mass_scale = _unit("mass_unit", mass_unit, MASS_UNITS)
        length_scale = _unit("length_unit", length_unit, LENGTH_UNITS)
        m = tuple(positive(f"masses[{i}]", v) * mass_scale
                  for i, v in enumerate(_pair("masses", masses)))
        for i, v in enumerate(m):
            # Converting u to kg can underflow or overflow a number that was fine.
            positive(f"masses[{i}] in kg", v)
        like = _pair("diameters", diameters)
        potentials, rule = None, None
        if any(_is_potential(v) for v in like):
            potentials, rule = self._potentials(like, sigma12, unlike)
            s = (potentials[0].sigma, potentials[1].sigma)
            s12 = potentials[2].sigma
        else:
            if unlike is not None:
                raise ValueError("unlike: an unlike potential needs the like pairs as potentials "
                                 "(diameters mean rigid spheres; their unlike diameter is sigma12)")
            s = tuple(positive(f"diameters[{i}]", v) * length_scale
                      for i, v in enumerate(like))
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
        object.__setattr__(self, "potentials", potentials)
        object.__setattr__(self, "unlike_rule", rule)
        object.__setattr__(self, "pure_gas", self._checked_pure(pure_gas))

    @classmethod
    def pure(cls, mass: float, potential_or_diameter: object, *, mass_unit: str = "kg",
             length_unit: str = "m") -> "Mixture":
        """A pure gas: one species of particle mass ``mass`` [kg, or ``mass_unit``] with
        the like-pair potential, or the rigid-sphere diameter [m, or ``length_unit``],
        ``potential_or_diameter``.

        Parameters
        ----------
        mass : float
            Mass of one particle, in ``mass_unit``.
        potential_or_diameter : Potential or float
            The pair potential (which carries its SI units), or the diameter of rigid
            spheres in ``length_unit``.
        mass_unit, length_unit : str
            As for :class:`Mixture`.

        Returns
        -------
        Mixture
            Two mechanically identical halves (x1 = x2 = 1/2) with ``pure_gas`` True:
            their D12 is the self-diffusion coefficient D_self [m^2/s], their lambda and
            eta are the gas's.

        Raises
        ------
        ValueError
            For a mass or diameter that is not finite and positive, or a bad unit.
        """
        if isinstance(mass, (tuple, list)) or isinstance(potential_or_diameter, (tuple, list)):
            raise ValueError("Mixture.pure takes one mass and one potential or diameter; "
                             "for two species use Mixture(masses, diameters, x1)")
        positive("mass", mass)
        like = potential_or_diameter
        if _is_potential(like):
            return cls((mass, mass), (like, like), 0.5, unlike=like, mass_unit=mass_unit,
                       pure_gas=True)
        positive("diameter", like)
        return cls((mass, mass), (like, like), 0.5, mass_unit=mass_unit,
                   length_unit=length_unit, pure_gas=True)

    @property
    def identical_species(self) -> bool:
        """Whether the two species are mechanically identical: equal masses, equal
        like-pair potentials (or diameters) and the unlike pair the same as both. Their
        thermal diffusion (k_T, alpha_T, D_T) then vanishes by symmetry."""
        if self.masses[0] != self.masses[1]:
            return False
        if self.potentials is None:
            return self.diameters[0] == self.diameters[1] == self.sigma12
        p11, p22, p12 = self.potentials
        return p11 == p22 == p12

    def _checked_pure(self, pure_gas: object) -> bool:
        if not isinstance(pure_gas, bool):
            raise ValueError(f"pure_gas must be True or False; got {pure_gas!r}")
        if pure_gas and not self.identical_species:
            raise ValueError("pure_gas: a pure gas needs two mechanically identical species "
                             "(equal masses and pair potentials); make it with Mixture.pure")
        if pure_gas and self.mole_fractions != (0.5, 0.5):
            raise ValueError(f"mole_fractions: a pure gas has none of its own (it is computed "
                             f"as two halves, x1 = 0.5); got {self.mole_fractions!r}")
        return pure_gas

    @staticmethod
    def _from_fields(potentials: object, rule: object, diameters: object, sigma12: object,
                     unlike: object, length_unit: str):
        """(like, None, unlike) from the field values (p11, p22, p12) and unlike_rule; the
        diameters and sigma12 passed beside them must be their length scales."""
        items = list(potentials) if isinstance(potentials, (tuple, list)) else []
        if len(items) != 3:
            raise ValueError(f"potentials must be (p11, p22, p12); got {potentials!r}")
        if rule not in (None, LORENTZ_BERTHELOT):
            raise ValueError(f"unlike_rule must be None or {LORENTZ_BERTHELOT!r}; got {rule!r}")
        if unlike is not None:
            raise ValueError("unlike: give the unlike potential in potentials, not both")
        scale = _unit("length_unit", length_unit, LENGTH_UNITS)
        lengths = [getattr(p, "sigma", None) for p in items]
        given = list(_pair("diameters", diameters)) + [sigma12]
        for name, v, sigma in zip(("diameters[0]", "diameters[1]", "sigma12"), given, lengths):
            if v is not None and not _is_potential(v) and v * scale != sigma:  # type: ignore[operator]
                raise ValueError(f"{name}: with potentials the lengths are the potentials' "
                                 f"sigma; change the potentials instead")
        return (items[0], items[1]), None, (None if rule else items[2])

    @staticmethod
    def _potentials(like: Tuple[object, object], sigma12: object, unlike: object):
        from .potentials import Potential, lorentz_berthelot

        for i, v in enumerate(like):
            if not isinstance(v, Potential):
                raise ValueError(f"diameters[{i}]: give both like pairs as potentials or both as "
                                 f"diameters; got {v!r}")
        if sigma12 is not None:
            raise ValueError("sigma12: with potentials give the unlike pair as unlike=, a potential")
        if unlike is None:
            try:
                p12 = lorentz_berthelot(like[0], like[1])  # type: ignore[arg-type]
            except ValueError as e:
                raise ValueError(f"unlike: {str(e).split(': ', 1)[-1]}; give unlike=") from None
            return (like[0], like[1], p12), LORENTZ_BERTHELOT
        if not isinstance(unlike, Potential):
            raise ValueError(f"unlike must be a Potential; got {unlike!r}")
        return (like[0], like[1], unlike), None

    @property
    def like(self) -> Tuple[object, object]:
        """What the second argument took: the two potentials, or the two diameters [m]."""
        return self.diameters if self.potentials is None else self.potentials[:2]

    @property
    def _unlike_given(self) -> Optional["Potential"]:
        return None if self.potentials is None or self.unlike_rule else self.potentials[2]

    def __repr__(self) -> str:
        if self.pure_gas:
            what = (f"diameter={self.diameters[0]!r}" if self.potentials is None
                    else f"potential={self.potentials[0]!r}")
            return f"Mixture.pure(mass={self.masses[0]!r}, {what})"
        if self.potentials is None:
            return (f"Mixture(masses={self.masses!r}, diameters={self.diameters!r}, "
                    f"mole_fractions={self.mole_fractions!r}, sigma12={self.sigma12!r})")
        p11, p22, p12 = self.potentials
        how = f" by {self.unlike_rule}" if self.unlike_rule else ""
        return (f"Mixture(masses={self.masses!r}, potentials=({p11!r}, {p22!r}), "
                f"mole_fractions={self.mole_fractions!r}, unlike={p12!r}{how})")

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
        if self.pure_gas:
            return (_pure, (self.masses[0], self.like[0]))
        if self.potentials is not None:
            return (_of_potentials, (self.masses, self.like, self.mole_fractions,
                                     self._unlike_given))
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
        """The same mixture with the species relabelled (1 <-> 2); a pure gas itself."""
        if self.pure_gas:
            return self
        if self.potentials is not None:
            return _of_potentials(self.masses[::-1], self.like[::-1], self.mole_fractions[::-1],
                                  self._unlike_given)
        return Mixture(self.masses[::-1], self.diameters[::-1], self.mole_fractions[::-1],
                       self.sigma12)

    def with_mole_fractions(self, mole_fractions: Union[float, Sequence[float]]) -> "Mixture":
        """The same pair of species at other mole fractions (x1, or (x1, x2)); a pure
        gas has none to change (ValueError)."""
        if self.pure_gas:
            raise ValueError("mole_fractions: a pure gas has none of its own; for a binary of "
                             "two identical species use Mixture(masses, diameters, x1)")
        if self.potentials is not None:
            return _of_potentials(self.masses, self.like, mole_fractions, self._unlike_given)
        return Mixture(self.masses, self.diameters, mole_fractions, self.sigma12)


def _of_potentials(masses, like, mole_fractions, unlike) -> Mixture:
    # Module level, so that pickle can call it.
    return Mixture(masses, like, mole_fractions, unlike=unlike)


def _pure(mass: float, like: object) -> Mixture:
    # Module level, so that pickle can call it (SI values).
    return Mixture.pure(mass, like)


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
