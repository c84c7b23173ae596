"""transport and series for K-species mixtures."""

from __future__ import annotations

import math
from concurrent.futures import Executor
from typing import Dict, List, Optional, Sequence, Union

from .._validate import state
from ..engines.caps import DEFAULT_PRECISION, MAX_EXACT_ORDER, MAX_PRECISION, MAX_VISCOSITY_ORDER, MIN_PRECISION
from ..mixture import MAX_REDUCED_DENSITY
from .engine import solve_orders
from .results import SHAPES, SpeciesSeries, SpeciesTransport
from .mixture import SpeciesMixture

#: The largest system K (N + 1) solved: its factorisation in decimals takes about
#: (K (N+1))^3 / 6 multiply-adds (some 40 s at 600 unknowns and 256 bits on one core).
MAX_UNKNOWNS = 600


def _check(mixture: object, N: object, T: object, p: object, n: object, precision: object):
    if not isinstance(mixture, SpeciesMixture):
        raise ValueError(f"mixture must be a mixture of K species; got {type(mixture).__name__}")
    if isinstance(N, bool) or not isinstance(N, int) or N < 0:
        raise ValueError(f"N must be an int >= 0; got {N!r}")
    if isinstance(precision, bool) or not isinstance(precision, int) or not MIN_PRECISION <= precision <= MAX_PRECISION:
        raise ValueError(f"precision must be an int from {MIN_PRECISION} to {MAX_PRECISION} bits; got {precision!r}")
    if mixture.has_potentials:
        from ..engines.potential import MAX_POTENTIAL_ORDER, _check_precision, MAX_MODEL_PRECISION
        top = MAX_POTENTIAL_ORDER
        _check_precision(precision, MAX_MODEL_PRECISION, "a mixture of pair potentials")
    else:
        top = MAX_EXACT_ORDER
    if N > top:
        raise ValueError(f"N must be at most {top} for this mixture; got {N}")
    if mixture.K * (N + 1) > MAX_UNKNOWNS:
        raise ValueError(f"N: {mixture.K} species at N = {N} make {mixture.K * (N + 1)} unknowns, more "
                         f"than the {MAX_UNKNOWNS} solved (N <= {MAX_UNKNOWNS // mixture.K - 1} for "
                         f"{mixture.K} species)")
    _admit_pairs(mixture, N, precision)
    T_, p_, n_ = state(T, p, n)
    from ..coefficients import check_temperature
    for _, _, pair in mixture.pairs():
        check_temperature(pair, T_)
    x = mixture.mole_fractions
    cube = sum(x[i] * x[j] * mixture.sigma(i, j) ** 3 for i in range(mixture.K) for j in range(mixture.K))
    if n_ * cube > MAX_REDUCED_DENSITY:
        raise ValueError(f"the state at T = {T_:g} K is a reduced density n sigma^3 = {n_ * cube:.3g}: above "
                         f"{MAX_REDUCED_DENSITY:g} the molecules are no gas; lower p or n")
    return T_, p_, n_


def _admit_pairs(mixture: SpeciesMixture, N: int, precision: int) -> None:
    """Refuses, before any work, a pair whose binary models (working and check, of the
    diffusion and of the viscosity) the engines would refuse: their estimated time or
    memory beyond the limits."""
    eta_N = _eta_order(mixture, N)
    for i, j, pair in mixture.pairs():
        try:
            if mixture.has_potentials:
                from ..engines import potential as pe
                pe.check_request(pair, N, precision)
                pe.check_viscosity_request(eta_N, precision)
            else:
                from ..engines.extensions import import_exact
                _exact = import_exact()
                masses, sigma = list(pair.masses), [[pair.sigma1, pair.sigma12], [pair.sigma12, pair.sigma2]]
                _exact.ExactModel.check_request(masses, sigma, [0.5, 0.5], N, 2 * precision, 2 * precision)
                _exact.ExactViscosityModel.check_request(masses, sigma, [0.5, 0.5], eta_N, 2 * precision,
                                                         2 * precision)
        except ValueError as e:
            raise ValueError(f"species {i} and {j}: {e}") from None


def _eta_order(mixture: SpeciesMixture, N: int) -> int:
    if mixture.has_potentials:
        from ..engines.potential import viscosity_order
        return viscosity_order(N)
    return min(N, MAX_VISCOSITY_ORDER)


def _caps(mixture: SpeciesMixture, N_max: int, T: float, n: float, precision: int,
          first_order: dict) -> Dict[str, object]:
    """The most digits each coefficient of each order may claim: the working
    precision's, and for pair potentials the least estimate over the pairs of what
    their cross-sections carry, as the binary engine estimates it: with the measured
    error of the energy rule on each pair's first approximation of D (D_ij of order
    0, ``first_order``, is that of the pair alone) for all but eta, whose estimate
    goes without the measured error on Omega^(2,2)*."""
    from ..engines.digits import digits_of_precision
    working = digits_of_precision(precision)
    if not mixture.has_potentials:
        return {name: working for name in SHAPES}
    from ..engines.potential import estimated_digits, first_approximation_error, pair_moment_errors
    pairs = mixture.pairs()
    D0 = first_order["D_ij"]
    measured = [first_approximation_error(pair, T, float(D0[i][j]) * n) for i, j, pair in pairs]
    known: Dict[tuple, float] = {}  # a like pair's estimate serves every pair of its species

    def least(order: int, with_measured: bool) -> int:
        return min(estimated_digits(pair, order, T, working, e if with_measured else 0.0,
                                    pair_moment_errors(pair, order, T, known))
                   for (_, _, pair), e in zip(pairs, measured))
    diffusion = [least(N, True) for N in range(N_max + 1)]
    eta = [least(N + 1, False) for N in range(N_max + 1)]
    return {name: (eta if name == "eta" else diffusion) for name in SHAPES}


def series(mixture: SpeciesMixture, N_max: int, T: float, p: Optional[float] = None, *,
           n: Optional[float] = None, precision: int = DEFAULT_PRECISION,
           viscosity: bool = True) -> SpeciesSeries:
    """The coefficients of a K-species mixture at every order 0..N_max.

    Parameters
    ----------
    mixture : SpeciesMixture
        K species of rigid spheres or pair potentials (``Mixture`` with K masses).
    N_max : int
        The highest Sonine order (rigid spheres: up to 200; potentials: 80, eta 40),
        with K (N_max + 1) <= :data:`MAX_UNKNOWNS`.
    T : float
        Temperature [K].
    p, n : float
        Pressure [Pa] or number density [1/m^3]; one of them.
    precision : int
        Bits of the binary engines' matrices (default 256); the systems are solved in
        decimals of as many digits and 12 more, and again at the check's precision
        (twice the bits for rigid spheres; 64 more bits and a finer energy rule for
        potentials), whose agreement gives the certified digits.
    viscosity : bool
        False leaves eta out (None).

    Returns
    -------
    SpeciesSeries

    Raises
    ------
    ValueError
        For a bad argument, an order or size beyond the limits, a temperature outside a
        pair's cross-section tables or a state that is no dilute gas, before any work.
    SolveError
        When a system is not positive definite at the precision (raise it).
    """
    T_, p_, n_ = _check(mixture, N_max, T, p, n, precision)
    eta_order = _eta_order(mixture, N_max) if viscosity else None
    working = solve_orders(mixture, N_max, T_, n_, precision, False, eta_order)
    check = solve_orders(mixture, N_max, T_, n_, precision, True, eta_order)
    return SpeciesSeries(mixture, T_, p_, n_, working, check,
                         _caps(mixture, N_max, T_, n_, precision, working[0]))


def transport(mixture: SpeciesMixture, N: int, T: float, p: Optional[float] = None, *,
              n: Optional[float] = None, precision: int = DEFAULT_PRECISION,
              viscosity: bool = True) -> SpeciesTransport:
    """The coefficients of a K-species mixture at order N: :func:`series` (same
    parameters and errors) at its highest order.

    Returns
    -------
    SpeciesTransport
    """
    return series(mixture, N, T, p, n=n, precision=precision, viscosity=viscosity).at(N)


def temperature_sweep(mixture: SpeciesMixture, N_max: int, temperatures: Sequence[float],
                      p: Optional[float] = None, *, n: Optional[float] = None,
                      precision: int = DEFAULT_PRECISION, viscosity: bool = True) -> List[SpeciesSeries]:
    """The series of orders 0..N_max at each temperature, the pair models built once.

    Parameters
    ----------
    mixture, N_max, p, n, precision, viscosity
        As for :func:`series` (p or n held fixed).
    temperatures : sequence of float
        Temperatures [K], at least one.

    Returns
    -------
    list of SpeciesSeries
        One per temperature, in their order.

    Raises
    ------
    ValueError
        As :func:`series`, for every temperature before any work.
    """
    Ts = list(temperatures) if hasattr(temperatures, "__len__") else None
    if not Ts:
        raise ValueError(f"temperatures must be a non-empty sequence [K]; got {temperatures!r}")
    for T in Ts:
        _check(mixture, N_max, T, p, n, precision)
    return [series(mixture, N_max, T, p, n=n, precision=precision, viscosity=viscosity) for T in Ts]


def sweep(mixtures: Sequence[SpeciesMixture], N: int, T: float, p: Optional[float] = None, *,
          n: Optional[float] = None, precision: int = DEFAULT_PRECISION, viscosity: bool = True,
          executor: Optional[Executor] = None) -> List[SpeciesTransport]:
    """:func:`transport` of many K-species mixtures, mapped over ``executor``.

    Parameters
    ----------
    mixtures : sequence of SpeciesMixture
    N, T, p, n, precision, viscosity
        As for :func:`transport`.
    executor : concurrent.futures.Executor, optional
        Anything with ``submit`` (a process or thread pool, Dask's
        ``Client.get_executor()``); without one, the mixtures run in this process, one
        after the other.

    Returns
    -------
    list of SpeciesTransport
        In input order.

    Raises
    ------
    ValueError
        For a bad argument of any mixture (its index named), before any is computed;
        the first failure of a mixture, re-raised, otherwise.
    """
    mixtures = list(mixtures)
    for i, m in enumerate(mixtures):
        try:
            _check(m, N, T, p, n, precision)
        except ValueError as e:
            raise ValueError(f"mixtures[{i}]: {e}") from None
    if executor is None:
        return [transport(m, N, T, p, n=n, precision=precision, viscosity=viscosity) for m in mixtures]
    futures = [executor.submit(transport, m, N, T, p, n=n, precision=precision, viscosity=viscosity)
               for m in mixtures]
    return [f.result() for f in futures]


__all__ = ["series", "transport", "temperature_sweep", "sweep", "MAX_UNKNOWNS"]
