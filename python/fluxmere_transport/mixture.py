"""The binary mixture: masses, the pair potentials (or rigid-sphere diameters) and mole
fractions."""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import TYPE_CHECKING, List, Optional, Sequence, Tuple, Union

from ._validate import positive, real
from .constants import AMU, AVOGADRO, kB

if TYPE_CHECKING:
    from .potentials import Potential
#: One ångström [m].
ANGSTROM = 1e-10
#: One standard atmosphere [Pa].
ATM = 101325.0

#: Mass units accepted by :class:`Mixture` [kg per unit]; a molar mass in g/mol is one
#: particle's mass times the Avogadro constant.
MASS_UNITS = {"kg": 1.0, "u": AMU, "amu": AMU, "Da": AMU, "g/mol": 1e-3 / AVOGADRO}
#: Length units accepted by :class:`Mixture` [m per unit].
LENGTH_UNITS = {"m": 1.0, "nm": 1e-9, "angstrom": ANGSTROM, "Å": ANGSTROM, "A": ANGSTROM}
#: Energy units of the potentials' eps [J per unit]; "K" is eps/kB in kelvin.
ENERGY_UNITS = {"J": 1.0, "eV": 1.602176634e-19, "meV": 1.602176634e-22, "K": kB,
                "kJ/mol": 1e3 / AVOGADRO, "kcal/mol": 4184.0 / AVOGADRO}

#: The heavier particle's mass [kg]: from a tenth of an electron's mass to a grain of
#: about a micron (6e11 u). Far outside, the numbers are in another unit: 4 "kg" are
#: 4 u, 6.6e-27 "u" are 6.6e-27 kg. The lighter species may be any fraction of it (a
#: tracer towards the Lorentz limit m1/m2 -> 0).
MASS_RANGE = (1e-31, 1e-15)
#: The larger like-pair diameter or potential length scale, and the unlike one [m]: a
#: hundredth of an ångström to 100 nm (large molecules, clusters, aerosol particles);
#: the smaller like pair may be any fraction of it (a point-like tracer).
LENGTH_RANGE = (1e-12, 1e-7)
#: The highest reduced density n sigma^3 of a state (sigma^3 averaged over the pairs as
#: sum_ij x_i x_j sigma_ij^3): the hard-sphere fluid freezes at n sigma^3 = 0.943
#: (packing fraction 0.494). The coefficients are those of a dilute gas, where the
#: Boltzmann equation holds (n sigma^3 = 0.0012 for argon at 300 K and 1 atm); beyond
#: this no fluid of the molecules exists at all.
MAX_REDUCED_DENSITY = 0.94

# A molecule's usual size, by which the likelier of two units is chosen for a hint.
_TYPICAL = {"mass": 1e-25, "length": 3e-10}
_RANGES = {"mass": MASS_RANGE, "length": LENGTH_RANGE}
_TABLES = {"mass": MASS_UNITS, "length": LENGTH_UNITS}
# The units a hint may suggest, and how the hint names them.
_HINT_UNITS = {"mass": {"u": "atomic mass units or g/mol", "kg": "kilograms"},
               "length": {"angstrom": "ångström", "nm": "nanometres", "m": "metres"}}


def likely_unit(kind: str, value: float, unit: str) -> Optional[str]:
    """The usual unit of ``kind`` ("mass" or "length"), other than ``unit``, in which the
    number ``value`` lies within the kind's range (the one nearest a molecule's usual
    size if several do); None if none."""
    table = _TABLES[kind]
    best: Optional[Tuple[float, str]] = None
    for other in _HINT_UNITS[kind]:
        if other == unit or table[other] == table.get(unit):
            continue
        si = value * table[other]
        if in_range(kind, si):
            distance = abs(math.log10(si / _TYPICAL[kind]))
            if best is None or distance < best[0]:
                best = (distance, other)
    return None if best is None else best[1]


def unit_name(kind: str, unit: str) -> str:
    """How a hint names a unit of :func:`likely_unit`: "ångström", "atomic mass units"..."""
    return _HINT_UNITS[kind][unit]


def in_range(kind: str, si: float) -> bool:
    """Whether ``si`` [kg for "mass", m for "length"] lies in MASS_RANGE or LENGTH_RANGE
    (up to rounding: 100 nm is 1.0000000000000001e-07 m)."""
    lo, hi = _RANGES[kind]
    return lo * (1.0 - 1e-12) <= si <= hi * (1.0 + 1e-12)


def range_text(kind: str) -> str:
    """The range of ``kind`` in words, for messages."""
    lo, hi = _RANGES[kind]
    if kind == "mass":
        return (f"{lo:g} .. {hi:g} kg (particles from a tenth of an electron's mass to "
                f"micron-sized grains)")
    return f"{lo:g} .. {hi:g} m (from a hundredth of an ångström to 100 nm)"


def _range_problem(subject: str, typed: Sequence[float], unit: str, si: Sequence[float],
                   kind: str, fix: str) -> Optional[str]:
    """A sentence for the largest of ``si`` (typed as ``typed`` in ``unit``) out of its
    range, None if it is in it, with the unit it looks like: ``fix`` says how to pass it."""
    i = max(range(len(si)), key=lambda k: si[k])
    if in_range(kind, si[i]):
        return None
    got = " and ".join(f"{v!r}" for v in typed)
    text = f"{subject} must lie within {range_text(kind)}; got {got} {unit}"
    hint = likely_unit(kind, typed[i], unit)
    if hint is not None:
        pronoun = "they look" if len(typed) > 1 else "it looks"
        text += f" ({pronoun} like {unit_name(kind, hint)}: {fix.format(unit=repr(hint))})"
    return text


def reduced_density(mixture: "Mixture", n: float) -> float:
    """How densely the molecules fill space: n sum_ij x_i x_j sigma_ij^3.

    Parameters
    ----------
    mixture : Mixture
        Its mole fractions and length scales sigma_ij [m] (diameters or the potentials').
    n : float
        Number density [1/m^3].

    Returns
    -------
    float
        The reduced density [1]: 0.0012 for argon at 300 K and 1 atm; the hard-sphere
        fluid freezes at 0.943.
    """
    x1, x2 = mixture.mole_fractions
    cube = (x1 * x1 * mixture.sigma1 ** 3 + 2.0 * x1 * x2 * mixture.sigma12 ** 3
            + x2 * x2 * mixture.sigma2 ** 3)
    return n * cube


def check_dilute(mixture: "Mixture", T: float, n: float, subject: str, hint: str) -> None:
    """Refuses a state denser than any fluid of the molecules.

    Parameters
    ----------
    mixture : Mixture
    T : float
        Temperature [K], for the message.
    n : float
        Number density [1/m^3].
    subject : str
        The state as given, which starts the message ("p: p = 1e10 Pa").
    hint : str
        How to mend it, which ends the message.

    Raises
    ------
    ValueError
        If :func:`reduced_density` exceeds MAX_REDUCED_DENSITY.
    """
    rho = reduced_density(mixture, n)
    if rho > MAX_REDUCED_DENSITY:
        raise ValueError(
            f"{subject} at T = {T:g} K is a number density of {n:.4g} 1/m^3, a reduced "
            f"density n sigma^3 = {rho:.3g} for these molecules: above "
            f"{MAX_REDUCED_DENSITY:g} (the hard-sphere fluid freezes at 0.943) they are no "
            f"gas, and the coefficients are those of a dilute gas (the Boltzmann equation); "
            f"{hint}")


def check_dilute_state(mixture: "Mixture", T: float, p: float, n: float,
                       pressure_given: bool) -> None:
    """:func:`check_dilute` for the library's arguments: the state (T [K], p [Pa], n
    [1/m^3]), named by the one given, p or n."""
    if pressure_given:
        check_dilute(mixture, T, n, f"p: p = {p!r} Pa", "p is in Pa (1 atm = 101325 Pa)")
    else:
        check_dilute(mixture, T, n, f"n: n = {n!r} 1/m^3", "n is in 1/m^3")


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


def _sized(value: object) -> bool:
    return hasattr(value, "__len__") and not isinstance(value, (str, bytes))


def _is_potential(value: object) -> bool:
    # By duck type, so that a mixture of diameters never loads the collision extension.
    return hasattr(value, "_core") and hasattr(value, "eps") and hasattr(value, "sigma")


#: How an unlike potential that was not given is made.
LORENTZ_BERTHELOT = "Lorentz-Berthelot"


@dataclass(frozen=True, init=False, repr=False)
class Mixture:
    """A binary mixture, stored in SI units.

    Species 1 is index 0 throughout. A frozen dataclass: immutable, hashable, compared
    by value, picklable (and re-validated when unpickled; a Custom potential pickles
    with its callable).

    Parameters
    ----------
    masses : sequence of 2 float
        (m1, m2), the mass of one particle [kg, or ``mass_unit``].
    diameters : sequence of 2 float, or of 2 Potential
        (sigma1, sigma2), the like-pair collision diameters of rigid spheres [m, or
        ``length_unit``]; or the two like-pair potentials (p11, p22),
        :class:`~fluxmere_transport.potentials.Potential` instances (which carry their
        own SI units), whose length scales then fill ``diameters`` and ``sigma12``.
    mole_fractions : float or sequence of 2 float
        x1 alone, or the pair (x1, x2), each in [0, 1], summing to 1 (the transport
        coefficients need 0 < x1 < 1).
    sigma12 : float, optional
        The unlike-pair diameter of rigid spheres [same unit as the diameters];
        default the arithmetic mean (sigma1 + sigma2) / 2, exact for hard spheres.
    unlike : Potential, optional
        The unlike-pair potential p12, with potentials only; default the potential of
        the same family by the Lorentz-Berthelot rules (sigma12 the mean,
        eps12 = sqrt(eps1 eps2)), which the repr says.
    mass_unit : {"kg", "u", "amu", "Da", "g/mol"}
        The unit of ``masses`` (u: atomic mass units; g/mol: a molar mass, the
        particle's mass times the Avogadro constant).
    length_unit : {"m", "nm", "angstrom", "Å", "A"}
        The unit of the diameters and ``sigma12``.
    potentials, unlike_rule, pure_gas : optional
        The fields of these names, as :func:`dataclasses.replace` passes them back.

    Attributes
    ----------
    masses : tuple of 2 float
        (m1, m2) [kg].
    diameters : tuple of 2 float
        (sigma1, sigma2) [m]; for potentials, their length scales.
    mole_fractions : tuple of 2 float
        (x1, x2).
    sigma12 : float
        The unlike-pair diameter or length scale [m].
    potentials : tuple of 3 Potential, or None
        (p11, p22, p12), or None for rigid spheres given by their diameters.
    unlike_rule : str or None
        "Lorentz-Berthelot" where p12 was made by that rule, else None.
    pure_gas : bool
        True for a pure gas made by :meth:`pure`.

    Raises
    ------
    ValueError
        For a bad argument: the message names it (a mass or diameter that is not
        positive and finite, also once converted to SI; mole fractions outside [0, 1]
        or not summing to 1; an unknown unit; ``unlike`` without potentials; like-pair
        potentials without a combination rule and no ``unlike``), and for values no
        molecule has, with the unit the numbers look like (see Notes).

    Notes
    -----
    The heavier mass must lie in ``MASS_RANGE`` = 1e-31 .. 1e-15 kg (a tenth of an
    electron's mass to a grain of about a micron), the larger like-pair diameter (or
    potential sigma) and the unlike one in ``LENGTH_RANGE`` = 1e-12 .. 1e-7 m; the
    lighter species and the smaller diameter may be any fraction of those (tracers
    towards the Lorentz limit). Masses of 4 and 40 "kg" are refused with "pass
    mass_unit='u'". The computations refuse states denser than
    ``MAX_REDUCED_DENSITY``: n sum_ij x_i x_j sigma_ij^3 <= 0.94, where hard spheres
    freeze (the coefficients are a dilute gas's).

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

    def __new__(cls, *args, **kwargs):
        # K >= 3 masses with K mole fractions, or unlike pairs as a dict, make a mixture
        # of K species (multicomponent.SpeciesMixture)
        masses = args[0] if args else kwargs.get("masses")
        x = args[2] if len(args) > 2 else kwargs.get("mole_fractions")
        if cls is Mixture and (isinstance(kwargs.get("unlike"), dict) or (
                _sized(masses) and len(masses) >= 3 and _sized(x))):
            from .multicomponent import SpeciesMixture
            return SpeciesMixture(*args, **kwargs)
        return super().__new__(cls)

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
        typed_m = tuple(positive(f"masses[{i}]", v)
                        for i, v in enumerate(_pair("masses", masses)))
        m = tuple(v * mass_scale for v in typed_m)
        for i, v in enumerate(m):
            # Converting u to kg can underflow or overflow a number that was fine.
            positive(f"masses[{i}] in kg", v)
        problems = [_range_problem("masses: the heavier", typed_m, mass_unit, m, "mass",
                                   "pass mass_unit={unit}")]
        like = _pair("diameters", diameters)
        potentials, rule = None, None
        if any(_is_potential(v) for v in like):
            potentials, rule = self._potentials(like, sigma12, unlike)
            s = (potentials[0].sigma, potentials[1].sigma)
            s12 = potentials[2].sigma
            for subject, lengths in (("the like potentials' larger sigma", s),
                                     ("the unlike potential's sigma", (s12,))):
                problems.append(_range_problem(subject, lengths, "m", lengths, "length",
                                               "pass length_unit={unit} to the potentials"))
        else:
            if unlike is not None:
                raise ValueError("unlike: an unlike potential needs the like pairs as potentials "
                                 "(diameters mean rigid spheres; their unlike diameter is sigma12)")
            typed_s = tuple(positive(f"diameters[{i}]", v) for i, v in enumerate(like))
            s = tuple(v * length_scale for v in typed_s)
            for i, v in enumerate(s):
                positive(f"diameters[{i}] in m", v)
            if sigma12 is None:
                s12 = 0.5 * (s[0] + s[1])
            else:
                s12 = positive("sigma12", sigma12) * length_scale
            positive("sigma12 in m", s12)
            problems.append(_range_problem("diameters: the larger", typed_s, length_unit, s,
                                           "length", "pass length_unit={unit}"))
            if sigma12 is not None:
                problems.append(_range_problem("sigma12", (float(sigma12),), length_unit, (s12,),
                                               "length", "pass length_unit={unit}"))
        found = [p for p in problems if p is not None]
        if found:
            raise ValueError("; ".join(found))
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
        like-pair potentials (or diameters) and the unlike pair the same as both. Such a
        mixture is one gas with its particles labelled: its thermal diffusion (k_T,
        alpha_T, D_T) vanishes by symmetry at every order, and D12 is its
        self-diffusion coefficient."""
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
        """The same mixture with the species relabelled (1 <-> 2); a pure gas itself.

        Returns
        -------
        Mixture
            Masses, diameters or potentials and mole fractions in the other order.
        """
        if self.pure_gas:
            return self
        if self.potentials is not None:
            return _of_potentials(self.masses[::-1], self.like[::-1], self.mole_fractions[::-1],
                                  self._unlike_given)
        return Mixture(self.masses[::-1], self.diameters[::-1], self.mole_fractions[::-1],
                       self.sigma12)

    def with_mole_fractions(self, mole_fractions: Union[float, Sequence[float]]) -> "Mixture":
        """The same pair of species at other mole fractions.

        Parameters
        ----------
        mole_fractions : float or sequence of 2 float
            x1, or (x1, x2), as for :class:`Mixture`.

        Returns
        -------
        Mixture
            The same species (and unlike pair) at the new composition.

        Raises
        ------
        ValueError
            For mole fractions outside [0, 1] or not summing to 1, and for a pure gas,
            which has none to change.
        """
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
           "MASS_UNITS", "LENGTH_UNITS", "ENERGY_UNITS", "MASS_RANGE", "LENGTH_RANGE",
           "MAX_REDUCED_DENSITY"]
