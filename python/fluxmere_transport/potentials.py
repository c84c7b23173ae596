"""Pair potentials as values, and their collision integrals.

Each potential has a length scale ``sigma`` [m] and an energy scale ``eps`` [J]
(give ``eps_over_k`` [K] instead to use eps/kB); lengths may be given in
``length_unit`` ("m", "nm", "angstrom"), eps in ``energy_unit`` ("J", "eV", "meV", "K"
for eps/kB, "kJ/mol", "kcal/mol": the units of the command line's ``--epsilon``). The reduced collision integrals
Omega^(l,s)*(T*), T* = kB T / eps, are 1 for rigid spheres; ``collision_integral``
returns pi sigma^2 Omega^(l,s)* [m^2]. Each potential computes its cross-section
table Q^(l)*(g) once, on first use, and keeps it for every temperature.

>>> from fluxmere_transport.potentials import LennardJones, reduced_collision_integral
>>> ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
>>> reduced_collision_integral(ar, 2, 2, 1.0)   # (1.5931..., estimated relative error)
"""

from __future__ import annotations

import math
import numbers
from typing import Callable, Optional, Sequence, Tuple

from . import _extensions
from ._validate import MAX_DOUBLE, MIN_NORMAL, kB, positive
from .mixture import ENERGY_UNITS, LENGTH_UNITS

_core = _extensions.load("fluxmere_transport._core")

__all__ = [
    "Potential", "RigidSphere", "InversePower", "LennardJones", "Mie", "Tabulated", "Custom",
    "lorentz_berthelot", "reduced_collision_integral", "collision_integral", "T_STAR_RANGE",
    "reduced_temperature_range", "temperature_range", "check_temperature",
]


# Potentials of one reduced shape (a family with its exponents) share one core, and
# so one cross-section table: every Lennard-Jones pair uses the same Q^(l)*(g).
_shared_cores: dict = {}


def _shared(key: tuple, make: Callable[[], object]) -> object:
    core = _shared_cores.get(key)
    if core is None:
        core = _shared_cores.setdefault(key, make())
    return core


def _length_scale(length_unit: object) -> float:
    if not isinstance(length_unit, str) or length_unit not in LENGTH_UNITS:
        raise ValueError(f"length_unit must be one of {sorted(LENGTH_UNITS)}; got {length_unit!r}")
    return LENGTH_UNITS[length_unit]


def _energy_scale(energy_unit: object, eps: object, eps_over_k: object) -> float:
    """Joules per ``energy_unit``, the unit of eps (and of a table's U)."""
    if not isinstance(energy_unit, str) or energy_unit not in ENERGY_UNITS:
        raise ValueError(f"energy_unit must be one of {list(ENERGY_UNITS)}; got {energy_unit!r}")
    if energy_unit != "J" and eps is None and eps_over_k is not None:
        raise ValueError("energy_unit: it is the unit of eps; eps_over_k is always eps/kB in K "
                         "(give eps=... with energy_unit, or eps_over_k alone)")
    return ENERGY_UNITS[energy_unit]


def _eps_in_joules(eps: object, energy_unit: object, eps_over_k: object) -> object:
    """eps, given in ``energy_unit``, in J (None stays None)."""
    scale = _energy_scale(energy_unit, eps, eps_over_k)
    return eps if eps is None or scale == 1.0 else positive("eps", eps) * scale


def _energy(eps: object, eps_over_k: object, required: bool = True) -> Optional[float]:
    """eps [J] from exactly one of eps [J] and eps_over_k [K], both normal doubles (a
    subnormal eps has lost its digits, and T* = kB T / eps would overflow)."""
    if eps is not None and eps_over_k is not None:
        raise ValueError("eps, eps_over_k: give one of eps [J] and eps_over_k [K], not both")
    if eps is not None:
        name, value = "eps", positive("eps", eps)
    elif eps_over_k is not None:
        name, value = "eps_over_k", positive("eps_over_k", eps_over_k)
    elif required:
        raise ValueError("eps, eps_over_k: give the energy scale, eps [J] or eps_over_k [K]")
    else:
        return None
    joules, kelvin = (value * kB, value) if name == "eps_over_k" else (value, value / kB)
    if not (MIN_NORMAL <= joules and MIN_NORMAL <= kelvin <= MAX_DOUBLE):
        unit = "K" if name == "eps_over_k" else "J"
        raise ValueError(f"{name} must give eps [J] and eps/kB [K] within the normal double range "
                         f"({MIN_NORMAL:.4g} .. {MAX_DOUBLE:.4g}); got {value!r} {unit}")
    return joules


def _tail_exponent(name: str, value: object) -> float:
    """The exponent of a potential's long-range r^-k part: k > 2."""
    v = positive(name, value)
    if not v > 2:
        raise ValueError(f"{name} must be > 2 (a potential falling off as r^-2 or slower at large r is not "
                         f"supported; at r^-1 and slower the transport cross-sections diverge); got {v!r}")
    return v


class Potential:
    """A spherically symmetric pair potential U(r): the base of the potentials below.

    Immutable; equal potentials compare equal. Each computes its cross-section table
    once, on first use, and keeps it for every temperature.

    Attributes
    ----------
    sigma : float
        The length scale [m].
    eps : float
        The energy scale [J] (``eps_over_k``: eps / kB [K]).
    """

    family: str = "potential"
    __slots__ = ("sigma", "eps", "_core")

    def __init__(self, sigma: float, eps: float, core: object):
        # cross-sections go as sigma^2: it must be a normal double (1e-170 m gave 0.0)
        if not MIN_NORMAL <= sigma * sigma <= MAX_DOUBLE:
            raise ValueError(f"sigma must lie between {math.sqrt(MIN_NORMAL):.4g} m and {math.sqrt(MAX_DOUBLE):.4g} m "
                             f"(sigma^2 a normal double); got {sigma!r} m")
        object.__setattr__(self, "sigma", sigma)
        object.__setattr__(self, "eps", eps)
        object.__setattr__(self, "_core", core)

    def __setattr__(self, name: str, value: object) -> None:
        raise AttributeError(f"{type(self).__name__} is immutable")

    @property
    def eps_over_k(self) -> float:
        """The energy scale eps / kB [K]."""
        return self.eps / kB

    def _key(self) -> tuple:
        return (type(self).__name__, self.sigma, self.eps)

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Potential) and self._key() == other._key()

    def __hash__(self) -> int:
        return hash(self._key())

    def __repr__(self) -> str:
        return f"{type(self).__name__}(sigma={self.sigma!r} m, eps_over_k={self.eps_over_k!r} K)"

    def _arguments(self) -> Tuple[tuple, dict]:
        """The constructor's arguments in SI that rebuild this potential."""
        return (self.sigma, self.eps), {}

    def __reduce__(self):  # pickled by its arguments; the core is rebuilt (or shared) on load
        args, kwargs = self._arguments()
        return (_rebuild, (type(self), args, kwargs))


def _rebuild(cls: type, args: tuple, kwargs: dict) -> Potential:
    return cls(*args, **kwargs)


class RigidSphere(Potential):
    """Rigid spheres: every reduced collision integral Omega* is 1 at every temperature.

    Parameters
    ----------
    sigma : float
        The diameter [m, or ``length_unit``].
    length_unit : {"m", "nm", "angstrom", "Å", "A"}
        The unit of ``sigma``.

    Raises
    ------
    ValueError
        For a diameter that is not positive and finite, or an unknown unit.
    """

    family = "hs"
    __slots__ = ()

    def __init__(self, sigma: float, *, length_unit: str = "m"):
        # eps only sets the scale of T*, on which nothing depends
        super().__init__(positive("sigma", sigma) * _length_scale(length_unit), kB,
                         _shared(("hs",), _core.potentials.rigid_sphere))

    def __repr__(self) -> str:
        return f"RigidSphere(sigma={self.sigma!r} m)"

    def _arguments(self) -> Tuple[tuple, dict]:
        return (self.sigma,), {}


class InversePower(Potential):
    """The inverse-power repulsion U = eps (sigma/r)^n (n = 4: Maxwell molecules).

    Parameters
    ----------
    sigma : float
        The length scale [m, or ``length_unit``].
    eps : float, optional
        The energy scale [J, or ``energy_unit``]; give either eps or eps_over_k.
    n : float
        The exponent, > 2.
    eps_over_k : float, optional
        eps / kB [K], in place of eps.
    length_unit : {"m", "nm", "angstrom", "Å", "A"}
        The unit of ``sigma``.
    energy_unit : {"J", "eV", "meV", "K", "kJ/mol", "kcal/mol"}
        The unit of ``eps`` (K: eps/kB).

    Raises
    ------
    ValueError
        For a bad argument (the message names it): a scale that is not positive and
        finite, both or neither of eps and eps_over_k, an unknown unit, n <= 2.
    """

    family = "ipl"
    __slots__ = ("n",)

    def __init__(self, sigma: float, eps: Optional[float] = None, n: float = 12.0, *,
                 eps_over_k: Optional[float] = None, length_unit: str = "m",
                 energy_unit: str = "J"):
        n_ = _tail_exponent("n", n)
        eps = _eps_in_joules(eps, energy_unit, eps_over_k)
        super().__init__(positive("sigma", sigma) * _length_scale(length_unit), _energy(eps, eps_over_k),
                         _shared(("ipl", n_), lambda: _core.potentials.inverse_power(n_)))
        object.__setattr__(self, "n", n_)

    def _key(self) -> tuple:
        return super()._key() + (self.n,)

    def __repr__(self) -> str:
        return f"InversePower(sigma={self.sigma!r} m, eps_over_k={self.eps_over_k!r} K, n={self.n!r})"

    def _arguments(self) -> Tuple[tuple, dict]:
        return (self.sigma, self.eps, self.n), {}


class Mie(Potential):
    """The Mie n-m potential U = C eps ((sigma/r)^n - (sigma/r)^m), with
    C = (n/(n-m)) (n/m)^(m/(n-m)): well depth eps, U(sigma) = 0.

    Parameters
    ----------
    sigma : float
        The length scale, where U = 0 [m, or ``length_unit``].
    eps : float, optional
        The well depth [J, or ``energy_unit``]; give either eps or eps_over_k.
    n, m : float
        The repulsive and attractive exponents, n > m > 2.
    eps_over_k : float, optional
        eps / kB [K], in place of eps.
    length_unit : {"m", "nm", "angstrom", "Å", "A"}
        The unit of ``sigma``.
    energy_unit : {"J", "eV", "meV", "K", "kJ/mol", "kcal/mol"}
        The unit of ``eps`` (K: eps/kB).

    Raises
    ------
    ValueError
        For a bad argument (the message names it): a scale that is not positive and
        finite, both or neither of eps and eps_over_k, an unknown unit, n <= m, or
        m <= 2 (an attraction falling off as r^-2 or slower is not supported).
    """

    family = "mie"
    __slots__ = ("n", "m")

    def __init__(self, sigma: float, eps: Optional[float] = None, n: float = 12.0, m: float = 6.0, *,
                 eps_over_k: Optional[float] = None, length_unit: str = "m",
                 energy_unit: str = "J"):
        eps = _eps_in_joules(eps, energy_unit, eps_over_k)
        m_ = _tail_exponent("m", m)
        n_ = positive("n", n)
        if not n_ > m_:
            raise ValueError(f"n, m: a Mie potential needs n > m; got n = {n_!r}, m = {m_!r}")
        super().__init__(positive("sigma", sigma) * _length_scale(length_unit), _energy(eps, eps_over_k),
                         _shared(("mie", n_, m_), lambda: _core.potentials.mie(n_, m_)))
        object.__setattr__(self, "n", n_)
        object.__setattr__(self, "m", m_)

    def _key(self) -> tuple:
        return super()._key() + (self.n, self.m)

    def __repr__(self) -> str:
        return (f"{type(self).__name__}(sigma={self.sigma!r} m, eps_over_k={self.eps_over_k!r} K, "
                f"n={self.n!r}, m={self.m!r})")

    def _arguments(self) -> Tuple[tuple, dict]:
        return (self.sigma, self.eps, self.n, self.m), {}


class LennardJones(Mie):
    """The Lennard-Jones 12-6 potential U = 4 eps ((sigma/r)^12 - (sigma/r)^6).

    Parameters
    ----------
    sigma : float
        The length scale, where U = 0 [m, or ``length_unit``].
    eps : float, optional
        The well depth [J, or ``energy_unit``]; give either eps or eps_over_k.
    eps_over_k : float, optional
        eps / kB [K], in place of eps.
    length_unit : {"m", "nm", "angstrom", "Å", "A"}
        The unit of ``sigma``.
    energy_unit : {"J", "eV", "meV", "K", "kJ/mol", "kcal/mol"}
        The unit of ``eps`` (K: eps/kB).

    Raises
    ------
    ValueError
        For a bad argument (the message names it): a scale that is not positive and
        finite, both or neither of eps and eps_over_k, an unknown unit.
    """

    family = "lj"
    __slots__ = ()

    def __init__(self, sigma: float, eps: Optional[float] = None, *, eps_over_k: Optional[float] = None,
                 length_unit: str = "m", energy_unit: str = "J"):
        super().__init__(sigma, eps, 12.0, 6.0, eps_over_k=eps_over_k, length_unit=length_unit,
                         energy_unit=energy_unit)

    def __repr__(self) -> str:
        return f"LennardJones(sigma={self.sigma!r} m, eps_over_k={self.eps_over_k!r} K)"

    def _arguments(self) -> Tuple[tuple, dict]:
        return (self.sigma, self.eps), {}


def _reals(name: str, values: object) -> Tuple[float, ...]:
    try:
        items = tuple(values)  # type: ignore[arg-type]
    except TypeError:
        raise ValueError(f"{name} must be a sequence of real numbers; got {values!r}") from None
    out = []
    for i, v in enumerate(items):
        if isinstance(v, bool) or not isinstance(v, numbers.Real) or not math.isfinite(float(v)):
            raise ValueError(f"{name}[{i}] must be a finite real number; got {v!r}")
        out.append(float(v))
    return tuple(out)


class Tabulated(Potential):
    """A potential given as a table of U(r), interpolated by a piecewise cubic that does
    not overshoot where the table is monotone.

    Below the first point the table's first segment continues as a power law (it must
    start positive and falling: a repulsive core); beyond the last, its last two
    points' power law (falling faster than r^-2), or 0 if the table ends at U = 0.

    Parameters
    ----------
    r : sequence of float
        At least 3 strictly increasing positive distances [m, or ``length_unit``].
    U : sequence of float
        The potential at each r [J, or ``energy_unit``], as many as r.
    sigma : float, optional
        The length scale of the reduction [m, or ``length_unit``]; default where U
        crosses zero.
    eps : float, optional
        The energy scale of the reduction [J, or ``energy_unit``]; default the depth of the well.
    eps_over_k : float, optional
        eps / kB [K], in place of eps.
    length_unit : {"m", "nm", "angstrom", "Å", "A"}
        The unit of ``r`` and ``sigma``.
    energy_unit : {"J", "eV", "meV", "K", "kJ/mol", "kcal/mol"}
        The unit of ``eps`` and ``U`` (K: eps/kB).

    Raises
    ------
    ValueError
        For a bad table (the message says what): lengths that differ or fewer than 3
        points, r not positive and increasing, no repulsive core at the start, no zero
        crossing or no well where sigma or eps must come from them.
    """

    family = "table"
    __slots__ = ("r", "U")

    def __init__(self, r: Sequence[float], U: Sequence[float], *, sigma: Optional[float] = None,
                 eps: Optional[float] = None, eps_over_k: Optional[float] = None, length_unit: str = "m",
                 energy_unit: str = "J"):
        scale = _length_scale(length_unit)
        r_ = tuple(x * scale for x in _reals("r", r))
        joules = _energy_scale(energy_unit, eps, eps_over_k)
        U_ = tuple(u * joules for u in _reals("U", U))
        eps = _eps_in_joules(eps, energy_unit, eps_over_k)
        if len(r_) != len(U_) or len(r_) < 3:
            raise ValueError(f"r, U: need the same length, at least 3; got {len(r_)} and {len(U_)}")
        for i in range(1, len(r_)):
            if not r_[i] > r_[i - 1]:
                raise ValueError(f"r must be strictly increasing; r[{i}] = {r_[i]!r} m is not above "
                                 f"r[{i - 1}] = {r_[i - 1]!r} m")
        if not r_[0] > 0:
            raise ValueError(f"r must be positive; got r[0] = {r_[0]!r}")
        if not (U_[0] > 0 and U_[1] < U_[0]):
            raise ValueError("U has no repulsive core: U must be positive and falling at the first points of the "
                             "table (U -> +infinity as r -> 0)")
        if sigma is None:
            crossing = next((i for i in range(1, len(U_)) if U_[i] <= 0), None)
            if crossing is None:
                raise ValueError("sigma: U never crosses zero in the table; give sigma (the length scale)")
            i = crossing
            sigma_ = r_[i - 1] + (r_[i] - r_[i - 1]) * U_[i - 1] / (U_[i - 1] - U_[i])
        else:
            sigma_ = positive("sigma", sigma) * scale
        eps_ = _energy(eps, eps_over_k, required=False)
        if eps_ is None:
            depth = -min(U_)
            if not depth > 0:
                raise ValueError("eps: U has no well in the table; give eps or eps_over_k (the energy scale)")
            eps_ = depth
        try:
            core = _core.potentials.tabulated([x / sigma_ for x in r_], [u / eps_ for u in U_])
        except ValueError as error:
            raise ValueError(f"r, U: {error}") from None
        super().__init__(sigma_, eps_, core)
        object.__setattr__(self, "r", r_)
        object.__setattr__(self, "U", U_)

    def _key(self) -> tuple:
        return super()._key() + (self.r, self.U)

    def __repr__(self) -> str:
        return (f"Tabulated({len(self.r)} points from {self.r[0]!r} to {self.r[-1]!r} m, sigma={self.sigma!r} m, "
                f"eps_over_k={self.eps_over_k!r} K)")

    def _arguments(self) -> Tuple[tuple, dict]:
        return (self.r, self.U), {"sigma": self.sigma, "eps": self.eps}


def _rounding(value: object) -> float:
    """The relative rounding of a number U returned: 2^-(p+1) for a numpy float of p
    fraction bits below a double's (float32: 2^-24), else 2^-53."""
    dtype = getattr(value, "dtype", None)
    if getattr(dtype, "kind", None) == "f" and dtype.itemsize < 8:  # type: ignore[union-attr]
        import numpy as np
        return 2.0 ** -(np.finfo(dtype).nmant + 1)
    return 2.0 ** -53


class Custom(Potential):
    """A potential given as a Python callable U(r).

    The callable is sampled at construction (a repulsive core is required) and called
    during the cross-section computation without other locks held; an Exception it
    raises there, or a NaN or -inf, becomes a ValueError naming the r
    (KeyboardInterrupt and SystemExit pass through as themselves). U may return numpy
    floats: for float32 (or float16) values the derivatives and integrals are formed
    for their rounding, and the cross-sections' error estimates include it.

    Parameters
    ----------
    U : callable
        U(r) [J] of r [m], a real number.
    sigma : float
        The length scale of the reduction [m, or ``length_unit``].
    eps : float, optional
        The energy scale of the reduction [J, or ``energy_unit``]; give either eps or eps_over_k.
    eps_over_k : float, optional
        eps / kB [K], in place of eps.
    length_unit : {"m", "nm", "angstrom", "Å", "A"}
        The unit of ``sigma``.
    energy_unit : {"J", "eV", "meV", "K", "kJ/mol", "kcal/mol"}
        The unit of ``eps`` (K: eps/kB).

    Raises
    ------
    ValueError
        For a bad argument (the message names it): a scale that is not positive and
        finite, both or neither of eps and eps_over_k, an unknown unit, U not
        callable, or no repulsive core (U must rise above eps as r falls below sigma).
    """

    family = "custom"
    __slots__ = ("U",)

    def __init__(self, U: Callable[[float], float], *, sigma: float, eps: Optional[float] = None,
                 eps_over_k: Optional[float] = None, length_unit: str = "m", energy_unit: str = "J"):
        if not callable(U):
            raise ValueError(f"U must be a callable U(r) [J] of r [m]; got {U!r}")
        sigma_ = positive("sigma", sigma) * _length_scale(length_unit)
        eps = _eps_in_joules(eps, energy_unit, eps_over_k)
        eps_ = _energy(eps, eps_over_k)
        # a repulsive core: U rises (to well above eps) towards r -> 0
        samples = [sigma_ * f for f in (0.3, 0.5, 0.7)]
        values = []
        rounding = 2.0 ** -53
        for r in samples:
            try:
                v = U(r)
            except Exception as error:
                raise ValueError(f"U raised at r = {r!r} m: {error!r}") from None
            if (isinstance(v, bool) or not isinstance(v, numbers.Real) or math.isnan(float(v))
                    or float(v) == -math.inf):
                raise ValueError(f"U must return a real number, not NaN or -inf; got {v!r} at r = {r!r} m")
            rounding = max(rounding, _rounding(v))
            values.append(float(v))
        if not (values[0] > values[1] > values[2] and values[0] > eps_):
            raise ValueError("U has no repulsive core: U must rise above eps as r falls below sigma "
                             f"(U at 0.3, 0.5, 0.7 sigma: {values})")
        super().__init__(sigma_, eps_, _core.potentials.custom(U, sigma_, eps_, rounding))
        object.__setattr__(self, "U", U)

    def _key(self) -> tuple:
        return super()._key() + (id(self.U),)

    def __repr__(self) -> str:
        return f"Custom({self.U!r}, sigma={self.sigma!r} m, eps_over_k={self.eps_over_k!r} K)"

    def _arguments(self) -> Tuple[tuple, dict]:
        return (self.U,), {"sigma": self.sigma, "eps": self.eps}


def lorentz_berthelot(p1: Potential, p2: Potential) -> Potential:
    """The unlike-pair potential of two like-pair potentials by the Lorentz-Berthelot
    rules: sigma12 = (sigma1 + sigma2)/2, eps12 = sqrt(eps1 eps2).

    Parameters
    ----------
    p1, p2 : Potential
        Two potentials of the same family (rigid spheres, Lennard-Jones, or Mie or
        inverse power with equal exponents).

    Returns
    -------
    Potential
        Of the same family.

    Raises
    ------
    ValueError
        For potentials of different families or exponents, or of a family without
        the rule (Tabulated, Custom: give the unlike potential explicitly).
    """
    for name, p in (("p1", p1), ("p2", p2)):
        if not isinstance(p, Potential):
            raise ValueError(f"{name} must be a Potential; got {p!r}")
    if type(p1) is not type(p2):
        raise ValueError(f"p1, p2: Lorentz-Berthelot combines potentials of one family; got "
                         f"{type(p1).__name__} and {type(p2).__name__}")
    sigma = 0.5 * (p1.sigma + p2.sigma)
    eps = math.sqrt(p1.eps * p2.eps)
    if isinstance(p1, RigidSphere):
        return RigidSphere(sigma)
    if isinstance(p1, LennardJones):
        return LennardJones(sigma, eps)
    if isinstance(p1, Mie):
        if (p1.n, p1.m) != (p2.n, p2.m):  # type: ignore[attr-defined]
            raise ValueError("p1, p2: Mie exponents differ; give the unlike potential explicitly")
        return Mie(sigma, eps, p1.n, p1.m)  # type: ignore[attr-defined]
    if isinstance(p1, InversePower):
        if p1.n != p2.n:  # type: ignore[attr-defined]
            raise ValueError("p1, p2: inverse-power exponents differ; give the unlike potential explicitly")
        return InversePower(sigma, eps, p1.n)  # type: ignore[attr-defined]
    raise ValueError(f"p1, p2: no combination rule for {type(p1).__name__}; give the unlike potential explicitly")


def _ls(l: object, s: object) -> Tuple[int, int]:
    for name, v in (("l", l), ("s", s)):
        if isinstance(v, bool) or not isinstance(v, numbers.Integral) or not 1 <= int(v) <= 100:
            raise ValueError(f"{name} must be an integer between 1 and 100; got {v!r}")
    return int(l), int(s)  # type: ignore[arg-type]


#: The reduced temperatures T* = kB T / eps that cross-section tables serve: the tables
#: span g^2 = E/eps from 4e-4 to 1e6, and the energy integrals at T* weigh E/kT from
#: about 1e-2 to 1e2 (beyond the tables their power-law ends continue).
T_STAR_RANGE = (1e-3, 1e4)


def reduced_temperature_range(potential: Potential) -> Tuple[float, float]:
    """The reduced temperatures T* at which the collision integrals of ``potential`` are
    computed (and transport coefficients of mixtures of it).

    Returns
    -------
    (T*_min, T*_max)
        :data:`T_STAR_RANGE` for a potential whose cross-sections are a table in the
        energy (Lennard-Jones, Mie, Tabulated, Custom); the normal double range for
        rigid spheres and inverse powers, whose cross-sections are exact power laws of
        the energy at every T*.
    """
    if isinstance(potential, (RigidSphere, InversePower)):
        return MIN_NORMAL, MAX_DOUBLE
    return T_STAR_RANGE


def temperature_range(potential: Potential) -> Tuple[float, float]:
    """(T_min, T_max) [K]: :func:`reduced_temperature_range` as temperatures, T = T* eps / kB."""
    lo, hi = reduced_temperature_range(potential)
    return lo * potential.eps_over_k, min(hi * potential.eps_over_k, MAX_DOUBLE)


def check_temperature(potentials: Sequence[Potential], T: float, names: Sequence[str] = ("11", "22", "12")) -> None:
    """Refuses a temperature T [K] outside the :func:`temperature_range` of any of the
    ``potentials`` (the pairs ``names``).

    Raises
    ------
    ValueError
        Naming T and the range in kelvin that every pair admits, or naming the
        potentials when no temperature suits all of them (well depths too far apart).
    """
    ranges = [temperature_range(p) for p in potentials]
    lo, hi = max(r[0] for r in ranges), min(r[1] for r in ranges)
    depths = ", ".join(f"{name}: {p.eps_over_k:.6g} K" for name, p in zip(names, potentials))
    t_lo, t_hi = T_STAR_RANGE
    if not lo <= hi:
        raise ValueError(f"potentials: no temperature puts every pair at a reduced temperature "
                         f"T* = kB T / eps between {t_lo:g} and {t_hi:g}, the range of their "
                         f"cross-section tables; the well depths eps/kB ({depths}) lie more than "
                         f"a factor {t_hi / t_lo:g} apart")
    if not lo <= T <= hi:
        out = next(i for i, r in enumerate(ranges) if not r[0] <= T <= r[1])
        T_star = T / potentials[out].eps_over_k
        raise ValueError(f"T must lie between {lo:.6g} K and {hi:.6g} K with these potentials "
                         f"(T* = kB T / eps between {t_lo:g} and {t_hi:g}, the range of the "
                         f"cross-section tables; eps/kB {depths}); got T = {T!r} K, T* = "
                         f"{T_star:.4g} for the pair {names[out]}")


def reduced_collision_integral(potential: Potential, l: int, s: int, T_star: float) -> Tuple[float, float]:
    """The reduced collision integral Omega^(l,s)* of a potential (1 for rigid spheres).

    Parameters
    ----------
    potential : Potential
        The pair potential.
    l, s : int
        The orders, 1 to 100.
    T_star : float
        The reduced temperature kB T / eps, within :func:`reduced_temperature_range`
        (1e-3 .. 1e4 for tabulated cross-sections).

    Returns
    -------
    value : float
        Omega^(l,s)*(T*) [1].
    error : float
        Its estimated relative error: the cross-sections' own estimate (three
        resolutions of their impact-parameter quadrature) integrated as they are, plus
        the energy quadrature's; an estimate, not a bound.

    Raises
    ------
    ValueError
        For arguments out of range (the message names it), and when a Custom
        potential's U fails (raises an Exception, returns NaN, -inf or no number) during
        the computation.
    """
    if not isinstance(potential, Potential):
        raise ValueError(f"potential must be a Potential; got {potential!r}")
    l_, s_ = _ls(l, s)
    t = positive("T_star", T_star)
    lo, hi = reduced_temperature_range(potential)
    if not lo <= t <= hi:
        raise ValueError(f"T_star must be between {lo:g} and {hi:g} (the reduced temperatures that the "
                         f"cross-section tables serve); got {t!r}")
    value, error = potential._core.reduced_collision_integral(l_, s_, t)
    return value, error


def collision_integral(potential: Potential, l: int, s: int, T: float) -> Tuple[float, float]:
    """The collision integral pi sigma^2 Omega^(l,s)*(kB T / eps) of a potential.

    Parameters
    ----------
    potential : Potential
        The pair potential.
    l, s : int
        The orders, 1 to 100.
    T : float
        Temperature [K], within :func:`temperature_range`.

    Returns
    -------
    value : float
        pi sigma^2 Omega^(l,s)* [m^2].
    error : float
        Its estimated relative error, as for :func:`reduced_collision_integral`.

    Raises
    ------
    ValueError
        As :func:`reduced_collision_integral`, naming T; and when pi sigma^2 Omega*
        leaves the normal double range (sigma too large or too small).
    """
    if not isinstance(potential, Potential):
        raise ValueError(f"potential must be a Potential; got {potential!r}")
    T_ = positive("T", T)
    lo, hi = temperature_range(potential)
    if not lo <= T_ <= hi:
        t_lo, t_hi = reduced_temperature_range(potential)
        raise ValueError(f"T must lie between {lo:.6g} K and {hi:.6g} K for this potential (T* = kB T / eps "
                         f"between {t_lo:g} and {t_hi:g}, with eps/kB = {potential.eps_over_k:.6g} K); "
                         f"got {T_!r} K")
    value, error = reduced_collision_integral(potential, l, s, kB * T_ / potential.eps)
    area = math.pi * potential.sigma * potential.sigma * value  # sigma ** 2 raises OverflowError
    if not MIN_NORMAL <= area <= MAX_DOUBLE:
        raise ValueError(f"sigma: pi sigma^2 Omega* = {area!r} m^2 lies outside the normal double range "
                         f"{MIN_NORMAL:.4g} .. {MAX_DOUBLE:.4g}; got sigma = {potential.sigma!r} m")
    return area, error
