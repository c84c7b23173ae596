"""The double engine: the ``fluxmere`` extension's double-precision model, with a
refined float solve of each order; its digits are certified against the exact engine at
the same order (:func:`double_references`, kept in the memo of
:mod:`.rigid_sphere` across temperatures, pressures and repeated calls). Its sums lose
digits beyond N ~ 8; from N = 24 they overflow, and such orders are refused before
anything runs."""

from __future__ import annotations

import math
import time
from decimal import localcontext
from typing import Dict, Optional, Tuple

import numpy as np

from ..interface import EngineRun, Number, OrderSolution, Request
from ..mixture import Mixture
from ..solve import SolveError, solve_spd_each
from .caps import DOUBLE_OVERFLOW_ORDER, MAX_EXACT_ORDER
from .digits import DOUBLE_DIGITS, digits_of_precision
from .extensions import import_fluxmere
from .rigid_sphere import REFERENCES, remembered, working_series
from .si_scaling import FLOAT, decimal_arithmetic, decimal_si_factors, si_factors, to_si
from .system import Progress, System

#: The double model's construction [s] at order 18 on one core (measured), and the
#: power of N it grows with at high orders, for the estimate in its refusal.
DOUBLE_BUILD_AT_18, DOUBLE_BUILD_POWER = 0.85, 7.5
#: What goes wrong with the double engine at high orders, quoted when a solve fails.
DOUBLE_BREAKDOWN = ("its sums lose digits beyond N ~ 8, the matrix stops being positive "
                    "definite from N ~ 13 for unequal masses and overflows from N ~ 24")


def build_double(mixture: Mixture, N: int, precision: int, threads: int,
                  progress: Progress) -> System:
    model = import_fluxmere().cpp_Fluxmere(
        list(mixture.masses), mixture.sigma_matrix, list(mixture.mole_fractions), N)
    return (np.array(model.A_matrix, dtype=np.float64),
            np.array(model.delta_vector, dtype=np.float64))


def double_references(request: Request) -> Dict[int, OrderSolution]:
    """The exact engine's solutions of the orders asked for, at the working precision:
    from :func:`~.rigid_sphere.working_series`, or from that of an earlier request with the same
    mixture, order and precision. Their Decimals are formed as the exact engine forms
    its own (in its check precision's digits and a few more)."""
    solved = remembered(REFERENCES, request, request.N_max, lambda: working_series(request))
    digits = digits_of_precision(request.precision)
    references = {}
    with localcontext() as ctx:
        ctx.prec = digits_of_precision(2 * request.precision) + 12
        arithmetic = decimal_arithmetic(ctx.prec)
        factors = decimal_si_factors(request.T)
        for N in request.orders:
            d0, a0, tTa = solved.order(N)
            references[N] = to_si(N, solved.delta0, d0, a0 if N else None, tTa if N else None,
                                  factors, arithmetic, request.precision, digits)
    return references


def _thermal_rhs(mixture: Mixture, delta0: float, N: int) -> np.ndarray:
    # t_{+1} = -(15/4) x1 sqrt(kT/m1), t_{-1} = -(15/4) x2 sqrt(kT/m2), at the model's
    # temperature, read off delta0 = 1.5 sqrt(kT/m0).
    t = np.zeros(2 * N + 1)
    if N >= 1:
        v0 = delta0 / 1.5
        t[N + 1] = -3.75 * mixture.x1 * v0 * math.sqrt(mixture.m0 / mixture.m1)
        t[N - 1] = -3.75 * mixture.x2 * v0 * math.sqrt(mixture.m0 / mixture.m2)
    return t


def _solve_double_order(mixture: Mixture, A: np.ndarray, delta: np.ndarray, N: int,
                        factors: Tuple[Number, Number]) -> OrderSolution:
    """The refined float solves of the system of order N (A, delta exactly that order)."""
    try:
        if not np.isfinite(A).all():
            bad = np.argwhere(~np.isfinite(A))
            p, q = bad[0] - N
            raise SolveError(f"A_matrix holds {len(bad)} non-finite entries, the first at "
                             f"(p, q) = ({p}, {q})")
        t = _thermal_rhs(mixture, delta[N], N)
        if N >= 1:
            d, a = solve_spd_each(A, (delta, t))
        else:
            (d,), a = solve_spd_each(A, (delta,)), None
    except SolveError as e:
        raise SolveError(f"order N = {N}: {e}; the double engine is limited "
                         f"({DOUBLE_BREAKDOWN})") from None
    return to_si(N, delta[N], d[N], None if a is None else a[N],
                 None if a is None else float(t @ a), factors, FLOAT, 53, DOUBLE_DIGITS,
                 d=d, a=a)


def solve_double(request: Request) -> EngineRun:
    """Each order a refined float solve of the middle block of one double matrix; the
    references from the exact engine at the same orders."""
    start = time.perf_counter()
    N_max = request.N_max
    A, delta = build_double(request.mixture, N_max, request.precision, request.threads, None)
    build_time = time.perf_counter() - start
    # The float solves first: their failures are the double engine's to report.
    solutions, solve_times = {}, {}
    factors = si_factors(request.T, FLOAT)
    for N in request.orders:
        t0 = time.perf_counter()
        block = slice(N_max - N, N_max + N + 1)
        solutions[N] = _solve_double_order(request.mixture, A[block, block], delta[block], N,
                                           factors)
        solve_times[N] = time.perf_counter() - t0
        if request.order_done is not None:
            request.order_done(solutions[N])
    t0 = time.perf_counter()
    references = double_references(request)
    # eta's digits are checked at twice the precision, as the exact engine's
    return EngineRun(solutions, references, build_time, solve_times,
                     sum(solve_times.values()), time.perf_counter() - t0,
                     2 * request.precision)


def mixture_refusal(mixture: Mixture, N: int) -> Optional[str]:
    if mixture.potentials is None:
        return None
    return ("the double engine is the rigid-sphere model only (it takes diameters); a "
            "mixture of pair potentials needs engine='exact'")


def _duration(seconds: float) -> str:
    if seconds < 120:
        return f"{seconds:.0f} s"
    if seconds < 2 * 3600:
        return f"{seconds / 60:.0f} minutes"
    return f"{seconds / 3600:.0f} hours"


def refusal(N: int) -> Optional[str]:
    if N < DOUBLE_OVERFLOW_ORDER:
        return None
    estimate = DOUBLE_BUILD_AT_18 * (N / 18.0) ** DOUBLE_BUILD_POWER
    return (f"the double engine cannot succeed from N = {DOUBLE_OVERFLOW_ORDER}: its "
            f"double-precision sums overflow there and every such order fails, after a "
            f"construction that grows like N^{DOUBLE_BUILD_POWER:g} (about "
            f"{_duration(estimate)} at N = {N}); use engine='exact' (N <= {MAX_EXACT_ORDER})")
