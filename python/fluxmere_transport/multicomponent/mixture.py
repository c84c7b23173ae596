"""A gas mixture of K >= 2 species: masses, like-pair potentials (or rigid-sphere
diameters), the unlike pairs, mole fractions; every pair is kept as the binary
:class:`~fluxmere_transport.Mixture` of its two species, which checks and converts it."""

from __future__ import annotations

import math
from typing import Dict, Mapping, Optional, Sequence, Tuple

from .._validate import real
from ..mixture import MOLE_FRACTION_SUM_TOLERANCE, Mixture, _is_potential

#: The most species a mixture takes: K(K+1)/2 pair models, and a system of K(N+1)
#: unknowns solved in Python's decimals.
MAX_SPECIES = 20


class SpeciesMixture:
    """A mixture of K >= 2 species (species i is index i, 0-based).

    Parameters
    ----------
    masses : sequence of K float
        Particle masses [``mass_unit``].
    diameters : sequence of K
        Rigid-sphere diameters [``length_unit``], or K like-pair potentials
        (:class:`~fluxmere_transport.Potential`), not mixed.
    mole_fractions : sequence of K float
        Mole fractions, each > 0, summing to 1 (within 1e-12).
    unlike : dict, optional
        ``{(i, j): value}`` with 0 <= i < j < K: the unlike pair's potential, or its
        diameter for rigid spheres [``length_unit``]. Pairs not given follow the
        Lorentz-Berthelot rules (potentials) or the mean diameter (rigid spheres).
    mass_unit, length_unit : str
        As for :class:`~fluxmere_transport.Mixture`.

    Raises
    ------
    ValueError
        For sequences of different lengths or fewer than 2 or more than
        :data:`MAX_SPECIES` species, a mole fraction that is not > 0 or fractions that do
        not sum to 1, a malformed ``unlike``, and for every refusal of the binary
        :class:`~fluxmere_transport.Mixture` of a pair (named by its species).
    """

    def __init__(self, masses: Sequence[float], diameters: Sequence[object],
                 mole_fractions: Sequence[float], *, unlike: Optional[Mapping] = None,
                 mass_unit: str = "kg", length_unit: str = "m") -> None:
        masses, like, x = (self._sequence(name, v) for name, v in
                           (("masses", masses), ("diameters", diameters),
                            ("mole_fractions", mole_fractions)))
        K = len(masses)
        if not 2 <= K <= MAX_SPECIES:
            raise ValueError(f"masses: a mixture needs 2 to {MAX_SPECIES} species; got {K}")
        if len(like) != K or len(x) != K:
            raise ValueError(f"masses, diameters (or potentials) and mole_fractions need one entry per "
                             f"species; got {K}, {len(like)} and {len(x)}")
        kinds = {_is_potential(v) for v in like}
        if len(kinds) > 1:
            raise ValueError("diameters: give K potentials or K diameters, not both")
        self.has_potentials = kinds == {True}
        self.mole_fractions = self._fractions(x)
        pairs = self._unlike(unlike, K)
        self._pairs: Dict[Tuple[int, int], Mixture] = {}
        for i in range(K):
            for j in range(i + 1, K):
                given = pairs.get((i, j))
                try:
                    if self.has_potentials:
                        pair = Mixture((masses[i], masses[j]), (like[i], like[j]), 0.5, unlike=given,
                                       mass_unit=mass_unit, length_unit=length_unit)
                    else:
                        pair = Mixture((masses[i], masses[j]), (like[i], like[j]), 0.5, given,
                                       mass_unit=mass_unit, length_unit=length_unit)
                except ValueError as e:
                    raise ValueError(f"species {i} and {j}: {e}") from None
                self._pairs[(i, j)] = pair
        self.masses = tuple([self._pairs[(0, 1)].masses[0]] +
                            [self._pairs[(0, j)].masses[1] for j in range(1, K)])
        self.like = tuple(like)

    @staticmethod
    def _sequence(name: str, value: object) -> tuple:
        if isinstance(value, (str, bytes)) or not hasattr(value, "__len__"):
            raise ValueError(f"{name} must be a sequence with one entry per species; got {value!r}")
        return tuple(value)  # type: ignore[arg-type]

    @staticmethod
    def _fractions(x: Sequence[object]) -> Tuple[float, ...]:
        values = tuple(real(f"mole_fractions[{i}]", v) for i, v in enumerate(x))
        for i, v in enumerate(values):
            if not (math.isfinite(v) and 0.0 < v <= 1.0):
                raise ValueError(f"mole_fractions[{i}] must lie in (0, 1]; got {v!r} (a species of "
                                 f"mole fraction 0 is not in the mixture: leave it out)")
        total = math.fsum(values)
        if abs(total - 1.0) > MOLE_FRACTION_SUM_TOLERANCE:
            raise ValueError(f"mole_fractions must sum to 1 (within {MOLE_FRACTION_SUM_TOLERANCE:g}); "
                             f"got a sum of {total!r}")
        return values

    @staticmethod
    def _unlike(unlike: Optional[Mapping], K: int) -> Dict[Tuple[int, int], object]:
        if unlike is None:
            return {}
        if not isinstance(unlike, Mapping):
            raise ValueError(f"unlike must be a dict {{(i, j): value}} with i < j; got {unlike!r}")
        out = {}
        for key, value in unlike.items():
            if (not isinstance(key, tuple) or len(key) != 2 or
                    not all(isinstance(k, int) and not isinstance(k, bool) for k in key) or
                    not 0 <= key[0] < key[1] < K):
                raise ValueError(f"unlike: keys must be pairs (i, j) of species with 0 <= i < j < {K}; "
                                 f"got {key!r}")
            out[key] = value
        return out

    @property
    def K(self) -> int:
        """The number of species."""
        return len(self.masses)

    def pair(self, i: int, j: int) -> Mixture:
        """The binary mixture of species i < j (i first; its mole fraction is a
        placeholder), with their like pairs and their unlike pair."""
        return self._pairs[(i, j)]

    def sigma(self, i: int, j: int) -> float:
        """The diameter or potential length scale of the pair (i, j) [m] (i == j: the
        like pair)."""
        if i == j:
            return self.pair(0, 1).sigma1 if i == 0 else self.pair(0, i).sigma2
        return self.pair(min(i, j), max(i, j)).sigma12

    def key(self) -> tuple:
        """What the pair models depend on: every pair's binary mixture (hashable)."""
        return tuple(p for _, _, p in self.pairs())

    def pairs(self):
        """(i, j, pair) for every i < j."""
        return [(i, j, p) for (i, j), p in sorted(self._pairs.items())]

    def __repr__(self) -> str:
        return (f"SpeciesMixture(K={self.K}, masses={self.masses!r}, "
                f"mole_fractions={self.mole_fractions!r})")
