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
from typing import Callable, List, Optional, Sequence, Union

import numpy as np

from ._validate import callback, flag, state
from .coefficients import (Series, Transport, _name, auto_series, check_temperature,
                           coefficient_frame, mixture_dict,
                           order_plan, series)
from .engines.caps import DEFAULT_ENGINE, DEFAULT_PRECISION
from .engines.registry import check_mixture, check_options
from .formulas import UNITS
from .extrapolation import Limit
from .mixture import Mixture, check_dilute_state

#: Most temperatures of one sweep.
MAX_TEMPERATURES = 10000


@dataclass(frozen=True, eq=False)
class TemperatureSweep:
    """The series of one mixture at each temperature, made by :func:`temperature_sweep`.

    Attributes
    ----------
    mixture : Mixture
        The mixture.
    temperatures : numpy.ndarray
        Shape (count,), float64: the temperatures [K].
    series : list of Series
        Length count: ``series[i]`` is the series at ``temperatures[i]``.
    p : float or None
        The pressure held fixed [Pa], or None when n was.
    n : float or None
        The number density held fixed [1/m^3], or None when p was.
    engine : str
        "exact" or "double".

    Notes
    -----
    Where the order was chosen from the convergence (``N_max="auto"`` or ``rtol=``),
    each temperature has its own (``orders_used``; each series' ``order_choice`` says
    why), the highest order is each series' own and ``N_max`` the highest of them.
    """

    mixture: Mixture
    temperatures: np.ndarray
    series: List[Series] = field(repr=False)
    p: Optional[float]
    n: Optional[float]
    engine: str

    @property
    def N_max(self) -> int:
        """The highest order computed at any temperature."""
        return max(s.N_max for s in self.series)

    @property
    def orders_used(self) -> List[int]:
        """The highest order of the series at each temperature."""
        return [s.N_max for s in self.series]

    def values(self, name: str, N: Optional[int] = None) -> np.ndarray:
        """One coefficient against T.

        Parameters
        ----------
        name : str
            "D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda", "lambda_" or "eta";
            for a pure gas "D_self", "lambda" or "eta".
        N : int, optional
            The order (default each series' highest), 0 up to the lowest order
            computed at every temperature.

        Returns
        -------
        numpy.ndarray
            Shape (count,), float64, in SI units; NaN where it is not defined.

        Raises
        ------
        ValueError
            For an unknown name or an order outside 0..N_max.
        """
        key = _name(name, self.mixture)
        # The one order of each series, not its whole column.
        return np.array([math.nan if v is None else v
                         for v in (r.coefficients()[key] for r in self._results(N))],
                        dtype=np.float64)

    def certified_digits(self, name: str, N: Optional[int] = None) -> List[Optional[int]]:
        """The certified digits of one coefficient against T.

        Parameters
        ----------
        name : str
            A coefficient's name, as for :meth:`values`.
        N : int, optional
            The order (default each series' highest), 0 up to the lowest order
            computed at every temperature.

        Returns
        -------
        list of int or None
            Length count; None where the coefficient is not defined. Estimates, not
            bounds, for pair potentials.

        Raises
        ------
        ValueError
            For an unknown name or an order outside 0..N_max.
        """
        key = _name(name, self.mixture)
        return [r.certified_digits[key] for r in self._results(N)]

    def limits(self, name: str) -> List[Optional[Limit]]:
        """The limit N -> infinity of one coefficient at each temperature.

        Parameters
        ----------
        name : str
            A coefficient's name, as for :meth:`values`.

        Returns
        -------
        list of Limit or None
            Length count; None where fewer than 8 orders have a value.

        Raises
        ------
        ValueError
            For an unknown name.
        """
        key = _name(name, self.mixture)
        return [s.limit(key) for s in self.series]

    def _results(self, N: Optional[int]) -> List[Transport]:
        # The result of order N (None: the highest) at each temperature.
        if N is None:
            return [s.results[-1] for s in self.series]
        top = min(self.orders_used)
        if isinstance(N, bool) or not isinstance(N, int) or not 0 <= N <= top:
            raise ValueError(f"N must be an integer between 0 and {top} (the lowest order "
                             f"computed at every temperature); got {N!r}")
        return [s.results[N] for s in self.series]

    def _names(self) -> List[str]:
        return list(self.series[0].results[0].coefficients())

    def to_dict(self) -> dict:
        """The sweep as plain Python values, ready for ``json.dump``.

        Returns
        -------
        dict
            The mixture in SI units, the state, the engine, whether the digits are
            estimates, the order, and each coefficient and its digits at the highest
            order against T (lists of length count, None where undefined), the units.
        """
        return {
            "mixture": mixture_dict(self.mixture), "p_Pa": self.p, "n_per_m3": self.n,
            "engine": self.engine, "digits_are_estimates": self.mixture.potentials is not None,
            "N": self.N_max, "orders_used": self.orders_used,
            "T_K": [float(T) for T in self.temperatures],
            "coefficients": {k: [None if math.isnan(v) else float(v) for v in self.values(k)]
                             for k in self._names()},
            "certified_digits": {k: self.certified_digits(k) for k in self._names()},
            "units": {k: UNITS.get(k) for k in self._names()},
        }

    def to_dataframe(self):
        """The sweep as a table.

        Returns
        -------
        pandas.DataFrame
            One row per temperature, indexed by T [K]: each coefficient at the highest
            order in SI units (NaN where undefined) and its digits as
            ``digits_<name>`` (nullable ints); where the order was chosen at each
            temperature, that order first, as the column ``N`` (``orders_used``); the
            state and the units in ``DataFrame.attrs`` (``N`` the highest order).

        Raises
        ------
        ImportError
            Without pandas (``pip install pandas``).
        """
        frame = coefficient_frame("TemperatureSweep.to_dataframe", self, self.temperatures, "T_K")
        if any(s.order_choice is not None for s in self.series):
            frame.insert(0, "N", self.orders_used)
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


def temperature_sweep(mixture: Mixture, N_max: Union[int, str], temperatures: Sequence[float],
                      p: Optional[float] = None, *, n: Optional[float] = None,
                      engine: str = DEFAULT_ENGINE, precision: int = DEFAULT_PRECISION,
                      threads: int = 1,
                      progress: Optional[Callable[[int, int, float], None]] = None,
                      viscosity: bool = True, rtol: Optional[float] = None) -> TemperatureSweep:
    """The series N = 0..N_max of one mixture at each of several temperatures.

    For pair potentials the matrix is built at each temperature; the cross-section
    tables and the model's temperature-independent parts are made at the first and kept
    for the others. Every temperature is checked before any is computed.

    Parameters
    ----------
    mixture : Mixture
        The mixture.
    N_max : int or "auto"
        The highest Sonine order, >= 0; "auto", or an int with ``rtol``, chooses the
        order at each temperature as :func:`~fluxmere_transport.series` does, the
        search at each starting from the order of the last run at the one before
        (whose models are kept).
    temperatures : sequence of float
        1 to 10000 temperatures [K].
    p : float, optional
        The pressure held fixed [Pa]; give either p or n.
    n : float, optional
        The number density held fixed [1/m^3], in place of p.
    engine, precision, threads, viscosity, rtol
        As for :func:`~fluxmere_transport.series` (``viscosity=False`` leaves eta out,
        NaN, and saves its part of every temperature).
    progress : callable, optional
        ``progress(done, total, elapsed_seconds)``, called after each temperature.

    Returns
    -------
    TemperatureSweep
        The series at each temperature; for pair potentials their digits are
        estimates, not bounds.

    Raises
    ------
    ValueError
        For a bad argument, before any temperature is computed (a bad temperature is
        named by its index).
    TypeError
        When ``viscosity`` is not a bool.
    """
    if not isinstance(mixture, Mixture):
        raise ValueError(f"mixture must be a Mixture; got {type(mixture).__name__}")
    items = _temperatures(temperatures)
    checked = []
    for i, T in enumerate(items):
        try:
            T_, p_, n_ = state(T, p, n)
            check_temperature(mixture, T_)
            check_dilute_state(mixture, T_, p_, n_, p is not None)
            checked.append(T_)
        except ValueError as e:
            raise ValueError(f"temperatures[{i}]: {e}") from None
    e, precision_, threads_ = check_options(engine, precision, threads)
    N_, rtol_, auto = order_plan("N_max", N_max, rtol, e, engine, mixture)
    check_mixture("mixture", mixture, N_, e)
    callback("progress", progress)
    viscosity_ = flag("viscosity", viscosity)
    start = time.perf_counter()
    out: List[Series] = []
    for i, T in enumerate(checked):
        if auto:
            T_, p_, n_ = state(T, p, n)
            out.append(auto_series(mixture, N_, rtol_, T_, p_, n_, engine, precision_,
                                   threads_, None, None, viscosity_,
                                   out[-1].order_choice.runs[-1] if out else None))
        else:
            out.append(series(mixture, N_, T, p, n=n, engine=engine, precision=precision_,
                              threads=threads_, viscosity=viscosity_))
        if progress is not None:
            progress(i + 1, len(checked), time.perf_counter() - start)
    return TemperatureSweep(mixture, np.array(checked, dtype=np.float64), out,
                            out[0].p if n is None else None, n, engine)
