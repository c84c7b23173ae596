"""Transport coefficients from the Sonine system: D12, k_T, alpha_T, D_T, lambda', lambda.

The matrix A and delta come at the engine's reference temperature; every rigid-sphere
collision integral and delta scale as sqrt(kB T), so the solutions d = A^-1 delta and
a = A^-1 t do not depend on T, and the real T and p enter only through the prefactors.
"""

from __future__ import annotations

import math
import time
from dataclasses import dataclass, field
from typing import Callable, List, Optional, Sequence

import numpy as np

from ._validate import kB, order, state
from .engines import DEFAULT_ENGINE, build_system, engine_named
from .mixture import Mixture
from .solve import SolveError, solve_spd


@dataclass(frozen=True, eq=False)
class Transport:
    """Transport coefficients of one mixture at Sonine order N, temperature T, pressure p.

    D12 [m^2/s] binary diffusion coefficient; k_T thermal diffusion ratio; alpha_T =
    k_T / (x1 x2) thermal diffusion factor; D_T = k_T D12 [m^2/s]; lambda_prime and
    lambda_ [W/(m K)] the thermal conductivities at zero diffusion flux and at zero mass
    flux (lambda_ is the measured one). k_T > 0 sends species 1 to the cold side. The
    thermal quantities need N >= 1 and are None at N = 0. d [shape (2N+1,)] solves A d =
    delta and a [shape (2N+1,), None at N = 0] solves A a = t, entry p+N for p = -N..N
    (positive p species 1, negative p species 2), independent of T.
    """

    mixture: Mixture
    N: int
    T: float  #: temperature [K]
    p: float  #: pressure [Pa]
    n: float  #: number density [1/m^3], p = n kB T
    engine: str
    D12: float
    k_T: Optional[float]
    alpha_T: Optional[float]
    D_T: Optional[float]
    lambda_prime: Optional[float]
    lambda_: Optional[float]
    d: np.ndarray = field(repr=False)
    a: Optional[np.ndarray] = field(repr=False)

    def coefficients(self) -> dict:
        """The scalar results by name (D12, k_T, alpha_T, D_T, lambda_prime, lambda)."""
        return {"D12": self.D12, "k_T": self.k_T, "alpha_T": self.alpha_T, "D_T": self.D_T,
                "lambda_prime": self.lambda_prime, "lambda": self.lambda_}


def _thermal_rhs(mixture: Mixture, delta0: float, N: int) -> np.ndarray:
    # t_{+1} = -(15/4) x1 sqrt(kT/m1), t_{-1} = -(15/4) x2 sqrt(kT/m2), at the engine's
    # reference temperature, read off delta0 = 1.5 sqrt(kT/m0).
    t = np.zeros(2 * N + 1)
    if N >= 1:
        v0 = delta0 / 1.5
        t[N + 1] = -3.75 * mixture.x1 * v0 * math.sqrt(mixture.m0 / mixture.m1)
        t[N - 1] = -3.75 * mixture.x2 * v0 * math.sqrt(mixture.m0 / mixture.m2)
    return t


def _check_both_species(mixture: Mixture) -> None:
    if not 0.0 < mixture.x1 < 1.0:
        # At x1 = 0 or 1 the rows of the absent species vanish and A is singular.
        raise ValueError(
            f"mixture.mole_fractions: transport coefficients need both species present "
            f"(0 < x1 < 1); got x1 = {mixture.x1!r} (for a tracer use a small x1 such as 1e-8)")


def _coefficients(mixture: Mixture, A: np.ndarray, delta: np.ndarray, N: int,
                  T: float, p: float, n: float, engine: str) -> Transport:
    """Solves the system of order N (A, delta are exactly that order) and forms the
    coefficients at the real T and n."""
    try:
        bad = np.argwhere(~np.isfinite(A))
        if len(bad):
            p, q = bad[0] - N
            raise SolveError(f"A_matrix holds {len(bad)} non-finite entries, the first at "
                             f"(p, q) = ({p}, {q})")
        d = solve_spd(A, delta)
        a = solve_spd(A, _thermal_rhs(mixture, delta[N], N)) if N >= 1 else None
    except SolveError as e:
        raise SolveError(f"order N = {N}: {e}; the {engine} engine is limited "
                         f"({engine_named(engine).limits})") from None
    x1, x2 = mixture.mole_fractions
    c = math.sqrt(kB * T / mixture.m0)  # sqrt(kT/m0) at the real temperature
    D12 = x1 * x2 * c * d[N] / n
    k_T = alpha_T = D_T = lambda_prime = lambda_ = None
    if a is not None:
        scale = c / (delta[N] / 1.5)  # sqrt(T / T_ref): t at the real temperature
        t = _thermal_rhs(mixture, delta[N], N) * scale
        k_T = float(a[N] / d[N])
        alpha_T = k_T / (x1 * x2)
        D_T = k_T * D12
        lambda_prime = float(2.0 * kB / 3.0 * (t @ a))
        lambda_ = float(lambda_prime - 2.0 * kB / 3.0 * (1.5 * c) * a[N] ** 2 / d[N])
    return Transport(mixture, N, T, p, n, engine, float(D12), k_T, alpha_T, D_T,
                     lambda_prime, lambda_, d, a)


def transport(mixture: Mixture, N: int, T: float, p: Optional[float] = None, *,
              n: Optional[float] = None, engine: str = DEFAULT_ENGINE) -> Transport:
    """Transport coefficients of ``mixture`` at Sonine order N (N >= 0; the thermal ones
    need N >= 1), temperature T [K] and pressure p [Pa] or number density n [1/m^3]."""
    T_, p_, n_ = _check_inputs(mixture, T, p, n)
    N_ = order("N", N, 0, engine_named(engine).max_order)
    A, delta = build_system(mixture, N_, engine)
    return _coefficients(mixture, A, delta, N_, T_, p_, n_, engine)


def _check_inputs(mixture: object, T: object, p: object, n: object):
    if not isinstance(mixture, Mixture):
        raise ValueError(f"mixture must be a Mixture; got {type(mixture).__name__}")
    _check_both_species(mixture)
    return state(T, p, n)


def _relative_change(values: Sequence[Optional[float]]) -> List[Optional[float]]:
    # X_N / X_{N-1} - 1; None where either is missing or the previous one is zero.
    out: List[Optional[float]] = [None]
    for prev, cur in zip(values, values[1:]):
        out.append(None if prev is None or cur is None or prev == 0.0 else cur / prev - 1.0)
    return out


@dataclass(frozen=True, eq=False)
class Series:
    """Transport coefficients for N = 0..N_max from one matrix of order N_max.

    ``results[N]`` is the :class:`Transport` at order N; ``build_time`` [s] the time to
    build the matrix of order N_max; ``solve_times[N]`` [s] the time of the solves of order
    N (with refinement).
    """

    results: List[Transport]
    build_time: float
    solve_times: List[float]

    @property
    def N_max(self) -> int:
        return len(self.results) - 1

    @property
    def orders(self) -> List[int]:
        return [r.N for r in self.results]

    def values(self, name: str) -> List[Optional[float]]:
        """One coefficient ("D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda")
        against N; None where it is not defined (thermal ones at N = 0)."""
        return [r.coefficients()[name] for r in self.results]

    def relative_change(self, name: str) -> List[Optional[float]]:
        """X(N) / X(N-1) - 1 for the coefficient ``name``; None at N = 0 and wherever
        X(N-1) is missing or zero."""
        return _relative_change(self.values(name))


def series(mixture: Mixture, N_max: int, T: float, p: Optional[float] = None, *,
           n: Optional[float] = None, engine: str = DEFAULT_ENGINE,
           progress: Optional[Callable[[int, float], None]] = None) -> Series:
    """Transport coefficients for N = 0..N_max at T [K] and p [Pa] (or n [1/m^3]).

    One matrix of order N_max is built; the system of order N is its middle block
    (rows and columns N_max-N .. N_max+N), since the elements do not depend on the order.
    ``progress(N, elapsed_seconds)`` is called after each order.
    """
    T_, p_, n_ = _check_inputs(mixture, T, p, n)
    N_max_ = order("N_max", N_max, 0, engine_named(engine).max_order)
    start = time.perf_counter()
    A, delta = build_system(mixture, N_max_, engine)
    build_time = time.perf_counter() - start
    results, solve_times = [], []
    for N in range(N_max_ + 1):
        t0 = time.perf_counter()
        block = slice(N_max_ - N, N_max_ + N + 1)
        results.append(_coefficients(mixture, A[block, block], delta[block], N,
                                     T_, p_, n_, engine))
        solve_times.append(time.perf_counter() - t0)
        if progress is not None:
            progress(N, time.perf_counter() - start)
    return Series(results, build_time, solve_times)
