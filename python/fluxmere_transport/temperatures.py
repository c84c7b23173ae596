"""One mixture over many temperatures: a series of orders 0..N at each T.

For pair potentials the matrix depends on T and is built at each one; what does not
(the cross-section tables of each potential shape, the energy-node polynomials and the
mass-fraction tables of the model) is made at the first temperature and reused by the
others. Rigid spheres need no more than one model per temperature.
"""

from __future__ import annotations

import math
import time
from dataclasses import dataclass, field
from typing import Callable, List, Optional, Sequence

import numpy as np

from ._validate import callback, flag, state
from .coefficients import Series, _name, check_temperature, mixture_dict, series
from .engines import DEFAULT_ENGINE, DEFAULT_PRECISION, check_mixture, check_options, check_order
from .formulas import UNITS
from .limits import Limit
from .mixture import Mixture

#: Most temperatures of one sweep.
MAX_TEMPERATURES = 10000


@dataclass(frozen=True, eq=False)
class TemperatureSweep:
    """The series of one mixture at each temperature.

    ``temperatures`` [K, shape (count,)]; ``series[i]`` the :class:`Series` at
    temperatures[i]; ``p`` [Pa] or ``n`` [1/m^3], the one given (the other follows
    from each T). ``values(name)`` one coefficient at the highest order against T;
    ``values(name, N)`` at order N; ``limits(name)`` N -> infinity at each T.
    """

    mixture: Mixture
    temperatures: np.ndarray
    series: List[Series] = field(repr=False)
    p: Optional[float]
    n: Optional[float]
    engine: str

    @property
    def N_max(self) -> int:
        return self.series[0].N_max

    def values(self, name: str, N: Optional[int] = None) -> np.ndarray:
        """The coefficient ``name`` at order N (default the highest) against T, as
        floats [shape (count,)]; NaN where it is not defined."""
        key = _name(name)
        N_ = self._order(N)
        return np.array([s.values(key)[N_] for s in self.series], dtype=np.float64)

    def certified_digits(self, name: str, N: Optional[int] = None) -> List[Optional[int]]:
        """The digits of ``name`` at order N (default the highest) against T; for pair
        potentials estimates, not bounds."""
        key = _name(name)
        N_ = self._order(N)
        return [s.certified_digits(key)[N_] for s in self.series]

    def limits(self, name: str) -> List[Optional[Limit]]:
        """The limit N -> infinity of ``name`` at each T (None below 8 orders)."""
        key = _name(name)
        return [s.limit(key) for s in self.series]

    def _order(self, N: Optional[int]) -> int:
        if N is None:
            return self.N_max
        if isinstance(N, bool) or not isinstance(N, int) or not 0 <= N <= self.N_max:
            raise ValueError(f"N must be an integer between 0 and {self.N_max}; got {N!r}")
        return N

    def _names(self) -> List[str]:
        return list(self.series[0].results[0].coefficients())

    def to_dict(self) -> dict:
        """Plain values (JSON-ready): the mixture in SI, the state, the engine, whether
        the digits are estimates, the order, and each coefficient and its digits at the
        highest order against T."""
        return {
            "mixture": mixture_dict(self.mixture), "p_Pa": self.p, "n_per_m3": self.n,
            "engine": self.engine, "digits_are_estimates": self.mixture.potentials is not None,
            "N": self.N_max, "T_K": [float(T) for T in self.temperatures],
            "coefficients": {k: [None if math.isnan(v) else float(v) for v in self.values(k)]
                             for k in self._names()},
            "certified_digits": {k: self.certified_digits(k) for k in self._names()},
            "units": {k: UNITS.get(k) for k in self._names()},
        }

    def to_dataframe(self):
        """A pandas DataFrame indexed by T [K]: each coefficient at the highest order
        and its digits as ``digits_<name>``. Needs pandas."""
        try:
            import pandas as pd
        except ImportError:
            raise ImportError("TemperatureSweep.to_dataframe needs pandas, which is not "
                              "installed: python -m pip install pandas") from None
        columns = {k: self.values(k) for k in self._names()}
        for k in self._names():
            columns[f"digits_{k}"] = pd.array(self.certified_digits(k), dtype="Int64")
        frame = pd.DataFrame(columns, index=pd.Index(self.temperatures, name="T_K"))
        frame.attrs.update({"N": self.N_max, "p_Pa": self.p, "n_per_m3": self.n,
                            "engine": self.engine,
                            "digits_are_estimates": self.mixture.potentials is not None,
                            "units": {k: UNITS.get(k) for k in self._names()}})
        return frame

    def __repr__(self) -> str:
        T = self.temperatures
        return (f"TemperatureSweep({len(T)} temperatures {T[0]:g}..{T[-1]:g} K, N=0..{self.N_max}, "
                f"engine={self.engine!r})")


def _temperatures(values: object) -> np.ndarray:
    if isinstance(values, (str, bytes)) or not hasattr(values, "__len__"):
        raise ValueError(f"temperatures must be a sequence of temperatures [K]; got {values!r}")
    items = list(values)  # type: ignore[call-overload]
    if not 1 <= len(items) <= MAX_TEMPERATURES:
        raise ValueError(f"temperatures must hold 1 to {MAX_TEMPERATURES} values; got {len(items)}")
    return np.array(items, dtype=object)


def temperature_sweep(mixture: Mixture, N_max: int, temperatures: Sequence[float],
                      p: Optional[float] = None, *, n: Optional[float] = None,
                      engine: str = DEFAULT_ENGINE, precision: int = DEFAULT_PRECISION,
                      threads: int = 1,
                      progress: Optional[Callable[[int, int, float], None]] = None,
                      viscosity: bool = True) -> TemperatureSweep:
    """The series N = 0..N_max of ``mixture`` at each of ``temperatures`` [K], at
    pressure p [Pa] or number density n [1/m^3] (the one held fixed); ``engine``,
    ``precision``, ``threads`` and ``viscosity`` as for :func:`~fluxmere_transport.series`
    (``viscosity=False`` leaves eta out, NaN, and saves its part of every temperature).
    ``progress(done, total, elapsed_seconds)`` after each temperature. Every temperature is checked
    before any is computed. For pair potentials the digits are estimates, not bounds.
    """
    if not isinstance(mixture, Mixture):
        raise ValueError(f"mixture must be a Mixture; got {type(mixture).__name__}")
    items = _temperatures(temperatures)
    checked = []
    for i, T in enumerate(items):
        try:
            checked.append(state(T, p, n)[0])
            check_temperature(mixture, checked[-1])
        except ValueError as e:
            raise ValueError(f"temperatures[{i}]: {e}") from None
    e, precision_, threads_ = check_options(engine, precision, threads)
    N_ = check_order("N_max", N_max, e)
    check_mixture("mixture", mixture, N_, e)
    callback("progress", progress)
    viscosity_ = flag("viscosity", viscosity)
    start = time.perf_counter()
    out = []
    for i, T in enumerate(checked):
        out.append(series(mixture, N_, T, p, n=n, engine=engine, precision=precision_,
                          threads=threads_, viscosity=viscosity_))
        if progress is not None:
            progress(i + 1, len(checked), time.perf_counter() - start)
    return TemperatureSweep(mixture, np.array(checked, dtype=np.float64), out,
                            out[0].p if n is None else None, n, engine)
