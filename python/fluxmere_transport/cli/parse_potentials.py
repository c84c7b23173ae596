"""The command line's pair potentials and temperature ranges, parsed from the options
as typed: ``--potential lj|mie|ipl|hs`` with ``--sigma``, ``--epsilon`` (eps/kB),
``--exponents``, ``--sigma12``, ``--epsilon12``; and ``-T start:stop:step``.

Every refusal is a :class:`~fluxmere_transport.cli.units.UnitError` (one line, naming the
option); nothing here imports numpy or an extension until a potential is made.
"""

from __future__ import annotations

import math
import re
import sys
from dataclasses import dataclass
from typing import Dict, List, Optional, Tuple

from ..constants import kB
from .units import (ENERGY, LENGTH, TEMPERATURE, Quantity, UnitError, positive, quantities,
                    quantity)

#: The families of --potential: name -> (what it is, exponents it takes).
FAMILIES = {"lj": ("Lennard-Jones 12-6", 0), "mie": ("Mie n-m", 2),
            "ipl": ("inverse power eps (sigma/r)^n", 1), "hs": ("rigid spheres", None)}
#: Most temperatures of one -T range.
MAX_TEMPERATURES = 10000

#: A number in any float notation ("50", "+5.", ".5", "1e-9", "2.5E+3"), or a non-finite
#: one (refused later with its own message, not as an unknown unit).
_FLOAT = r"[+-]?(?:(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|(?i:nan|inf(?:inity)?))"
#: start:stop:step, then an optional unit ("200:1000:50K", "25:125:25 degC").
_RANGE = re.compile(rf"\s*({_FLOAT})\s*:\s*({_FLOAT})\s*:\s*({_FLOAT})\s*([^:\s][^:]*?)?\s*$")


@dataclass(frozen=True)
class PotentialInputs:
    """The potential options as typed: the family, sigma of each like pair, eps/kB of
    each (None for hs), the exponents, and the unlike pair's (None: Lorentz-Berthelot)."""

    family: str
    sigma: Tuple[Quantity, Quantity]
    epsilon: Optional[Tuple[Quantity, Quantity]]
    exponents: Tuple[float, ...]
    sigma12: Optional[Quantity]
    epsilon12: Optional[Quantity]

    def text(self) -> str:
        exps = f" {'-'.join(f'{e:g}' for e in self.exponents)}" if self.exponents else ""
        if len(self.sigma) == 1:  # a pure gas
            eps = "" if self.epsilon is None else f"; eps/kB {self.epsilon[0]}"
            return f"potential {self.family}{exps}: sigma {self.sigma[0]}{eps}"
        eps = "" if self.epsilon is None else f"; eps/kB {self.epsilon[0]}, {self.epsilon[1]}"
        unlike = []
        if self.family != "hs":
            unlike.append(f"sigma12 {self.sigma12 or 'the mean'}")
            unlike.append(f"eps12/kB {self.epsilon12 or 'the geometric mean'}")
        else:
            unlike.append(f"sigma12 {self.sigma12 or 'the mean'}")
        rule = "" if self.sigma12 or self.epsilon12 else " (Lorentz-Berthelot)"
        return (f"potential {self.family}{exps}: sigma {self.sigma[0]}, {self.sigma[1]}{eps}; "
                f"{', '.join(unlike)}{rule}")

    def as_dict(self) -> Dict[str, object]:
        def q(v: Optional[Quantity]) -> Optional[Dict[str, object]]:
            return None if v is None else {"value": float(v.number), "unit": v.unit, "si": v.si}
        return {"family": self.family, "sigma": [q(s) for s in self.sigma],
                "eps_over_k": None if self.epsilon is None else [q(e) for e in self.epsilon],
                "exponents": list(self.exponents), "sigma12": q(self.sigma12),
                "eps12_over_k": q(self.epsilon12),
                "unlike_rule": (None if self.sigma12 or self.epsilon12 or len(self.sigma) == 1
                                else "Lorentz-Berthelot")}


def _exponents(family: str, texts: Optional[List[str]]) -> Tuple[float, ...]:
    count = FAMILIES[family][1]
    if count == 0 or count is None:
        if texts:
            raise UnitError(f"--exponents: --potential {family} has fixed exponents; leave it out")
        return (12.0, 6.0) if family == "lj" else ()
    if not texts:
        what = "n m (n > m > 2)" if count == 2 else "n (n > 2)"
        raise UnitError(f"--exponents: --potential {family} needs {what}")
    words = [w for t in texts for w in t.split()]
    try:
        values = tuple(float(w) for w in words)
    except ValueError:
        raise UnitError(f"--exponents must be numbers; got {' '.join(texts)!r}") from None
    if len(values) != count or not all(math.isfinite(v) and v > 0 for v in values):
        raise UnitError(f"--exponents: --potential {family} needs {count} finite positive "
                        f"number{'s' if count > 1 else ''}; got {' '.join(texts)!r}")
    if count == 2 and not values[0] > values[1]:
        raise UnitError(f"--exponents: a Mie potential needs n > m; got n = {values[0]:g}, "
                        f"m = {values[1]:g}")
    # the long-range exponent: m of Mie, n of an inverse power
    if not values[-1] > 2:
        what = "a Mie potential needs m > 2" if count == 2 else "an inverse power needs n > 2"
        raise UnitError(f"--exponents: {what} (a potential falling off as r^-2 or slower is not "
                        f"supported); got {values[-1]:g}")
    return values


def species_count(option: str, texts: List[str], table, default_unit: str) -> int:
    """How many values the words of ``texts`` hold (a unit after a number is not one)."""
    count = 0
    for word in (w for t in texts for w in t.split()):
        try:
            quantity(option, word, table, default_unit)
        except UnitError:
            continue
        count += 1
    return count


def species_values(option: str, texts: List[str], table, default_unit: str,
                   count: Optional[int] = None) -> Tuple[Quantity, ...]:
    """One value of ``option`` per species: ``count`` of them (None: the one or two
    given, one for a pure gas); refused when the words hold one where two are needed
    or the reverse."""
    given = species_count(option, texts, table, default_unit)
    if count is None:
        count = 1 if given == 1 else 2
    elif given in (1, 2) and given != count:
        raise UnitError(f"{option}: one value per species, as --masses: {count} "
                        f"({'a pure gas' if count == 1 else 'two species'}); got {given}")
    return tuple(quantities(option, texts, table, default_unit, count))


def _length_scale(option: str, q: Quantity) -> None:
    """Refuses a length scale [m] that is not positive, or whose square (the scale of
    the cross-sections) is not a normal double."""
    positive(option, q)
    if not sys.float_info.min <= q.si * q.si <= sys.float_info.max:
        raise UnitError(f"{option}: the length scale must lie between {math.sqrt(sys.float_info.min):.4g} m and "
                        f"{math.sqrt(sys.float_info.max):.4g} m (its square a normal double); got {q}")


def _energy_scale(option: str, q: Quantity) -> None:
    """Refuses an eps/kB [K] that is not positive, or whose eps = kB eps/kB [J] or
    itself is not a normal double (a subnormal energy scale has lost its digits)."""
    positive(option, q)
    if not (sys.float_info.min <= q.si and sys.float_info.min <= q.si * kB):
        raise UnitError(f"{option}: the well depth must be a normal double in K and in J "
                        f"(eps/kB >= {sys.float_info.min / kB:.4g} K); got {q}")


def potential_inputs(args, count: int = 2) -> Optional[PotentialInputs]:
    """The potential options, checked, with ``count`` like pairs (1: a pure gas); None
    without --potential (refusing the potential options then)."""
    given = [o for o, v in (("--sigma", args.sigma), ("--epsilon", args.epsilon),
                            ("--epsilon12", args.epsilon12), ("--exponents", args.exponents))
             if v is not None]
    family = args.potential
    if family is None:
        if given:
            raise UnitError(f"{given[0]}: needs --potential (lj, mie, ipl or hs); rigid "
                            f"spheres also take --diameters")
        return None
    if args.diameters is not None:
        raise UnitError("--diameters: not with --potential; give the length scales as --sigma")
    if args.sigma is None:
        what = "the length scale" if count == 1 else "the two like-pair length scales"
        raise UnitError(f"--sigma: --potential {family} needs {what}")
    sigma = species_values("--sigma", args.sigma, LENGTH, args.length_unit, count)
    for s in sigma:
        _length_scale("--sigma", s)
    sigma12 = None
    if args.sigma12 is not None:
        sigma12 = quantity("--sigma12", args.sigma12, LENGTH, args.length_unit)
        _length_scale("--sigma12", sigma12)
    exponents = _exponents(family, args.exponents)
    if family == "hs":
        for option, v in (("--epsilon", args.epsilon), ("--epsilon12", args.epsilon12)):
            if v is not None:
                raise UnitError(f"{option}: rigid spheres (--potential hs) have no energy scale")
        return PotentialInputs(family, sigma, None, (), sigma12, None)  # type: ignore[arg-type]
    if args.epsilon is None:
        what = "the well depth" if count == 1 else "the two like-pair well depths"
        units = ", ".join(u for u in ENERGY if u != "K")
        raise UnitError(f"--epsilon: --potential {family} needs {what} "
                        f"eps/kB (in K, or with a unit: {units})")
    epsilon = species_values("--epsilon", args.epsilon, ENERGY, "K", count)
    for e in epsilon:
        _energy_scale("--epsilon", e)
    epsilon12 = None
    if args.epsilon12 is not None:
        epsilon12 = quantity("--epsilon12", args.epsilon12, ENERGY, "K")
        _energy_scale("--epsilon12", epsilon12)
    return PotentialInputs(family, sigma, epsilon, exponents, sigma12, epsilon12)  # type: ignore[arg-type]


def like_and_unlike(p: PotentialInputs):
    """(like, unlike): the like-pair values for Mixture's second argument (one for a
    pure gas) and the unlike potential (None: Lorentz-Berthelot). For hs the like pairs
    are the diameters [m] and the unlike is sigma12 [m] (rigid spheres of the exact
    engine)."""
    if p.family == "hs":
        return tuple(s.si for s in p.sigma), None if p.sigma12 is None else p.sigma12.si
    from ..potentials import InversePower, LennardJones, Mie

    def make(sigma: float, eps_over_k: float):
        if p.family == "lj":
            return LennardJones(sigma, eps_over_k=eps_over_k)
        if p.family == "mie":
            return Mie(sigma, None, p.exponents[0], p.exponents[1], eps_over_k=eps_over_k)
        return InversePower(sigma, None, p.exponents[0], eps_over_k=eps_over_k)

    eps = p.epsilon
    assert eps is not None
    like = tuple(make(s.si, e.si) for s, e in zip(p.sigma, eps))
    if len(like) == 1 or p.sigma12 is None and p.epsilon12 is None:
        return like, None
    s12 = p.sigma12.si if p.sigma12 is not None else 0.5 * (like[0].sigma + like[1].sigma)
    e12 = p.epsilon12.si if p.epsilon12 is not None else math.sqrt(eps[0].si * eps[1].si)
    return like, make(s12, e12)


def temperatures(text: str) -> Optional[List[Quantity]]:
    """-T start:stop:step [unit] as the temperatures start, start + step, ... up to stop
    (stop included when it lands on it, to 1e-9 of a step); None for one temperature."""
    if ":" not in text:
        return None
    m = _RANGE.fullmatch(text)
    if m is None:
        if text.count(":") != 2:
            raise UnitError(f"-T: a range is start:stop:step with an optional unit after it, such "
                            f"as 200:2000:50 or 20:100:10degC; got {text!r}")
        raise UnitError(f"-T: start, stop and step must be numbers (such as 200, 2.5e2, .5), "
                        f"with one optional unit after the step; got {text!r}")
    unit = m.group(4) or "K"
    if unit not in TEMPERATURE:
        raise UnitError(f"-T: unknown unit {unit!r} in {text!r}; use one of {', '.join(TEMPERATURE)}")
    start, stop, step = (float(g) for g in m.group(1, 2, 3))
    if not all(math.isfinite(v) for v in (start, stop, step)):
        raise UnitError(f"-T: start, stop and step must be finite numbers; got {text!r}")
    if not step > 0:
        raise UnitError(f"-T: a range needs step > 0; got {text!r}")
    if stop < start:
        raise UnitError(f"-T: a range needs start <= stop; got {text!r}")
    # As a float first: (stop - start) / step may be beyond any integer (or overflow to inf).
    steps = (stop - start) / step + 1e-9
    if not steps < MAX_TEMPERATURES:
        many = f"{math.floor(steps) + 1}" if math.isfinite(steps) else "too many to count"
        raise UnitError(f"-T: at most {MAX_TEMPERATURES} temperatures in a range; {text!r} has {many}")
    count = int(math.floor(steps)) + 1
    out: List[Quantity] = []
    for k in range(count):
        value = repr(start + k * step) if k else m.group(1)
        q = quantity("-T", f"{value} {unit}", TEMPERATURE, "K")
        positive("-T", q)
        if out and not q.si > out[-1].si:
            raise UnitError(f"-T: the step is below the rounding of the temperatures (they "
                            f"repeat from {out[-1]}); got {text!r}")
        out.append(q)
    return out
