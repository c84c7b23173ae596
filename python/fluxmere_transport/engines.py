"""The engines: every matrix construction goes through :func:`build_system`, every
solve through :func:`run` (an engine's ``solve``), which answers with the typed
per-order results of :mod:`fluxmere_transport.interface`. Another engine is one more
entry in :data:`ENGINES`.

Two engines:

- ``"exact"`` (the default): the package's own extension ``fluxmere_transport._core.rigid_sphere``.
  The bracket sums are exact rationals (GMP), the matrix elements and the solves are in
  MPFR at ``precision`` bits (default 256), and every order is solved a second time at
  twice that precision to certify its digits. Orders up to :data:`MAX_EXACT_ORDER`.
- ``"double"``: the ``fluxmere`` extension's double-precision model, with a refined
  float solve of each order; its digits are certified against the exact engine at the
  same order. Those exact series (and the viscosity's) depend on the mixture, the
  order and the precision only: the last few are kept (``_memo``) and found again
  across temperatures, pressures and repeated calls. Its sums lose digits beyond
  N ~ 8 (see ``Engine.limits``); from N = 24 they overflow, and such orders are
  refused before anything runs.

A mixture given as pair potentials (``Mixture.potentials``) is the exact engine's
alone: its matrix comes from the energy-node form of
:mod:`fluxmere_transport.potential_engine`, built at every temperature (through T* =
kT/eps of each pair, with the same reference constants), and its digits are estimates
(see there). The double engine is the rigid-sphere model only.

Both also give the shear viscosity eta from the exact viscosity engine
(``fluxmere_transport._core.rigid_sphere.ExactViscosityModel``: exact sums, solves at ``precision``
bits and again at twice it), since the viscosity problem has no double-precision model;
the double engine rounds its values to floats and certifies them against the check
precision. Its orders stop at :data:`MAX_VISCOSITY_ORDER`: the orders of a series
beyond have no eta (None), and the run says so in its ``notes``. A mixture of pair
potentials takes its viscosity from the energy-node form instead
(:func:`potential_viscosity`, up to
:data:`~fluxmere_transport.potential_engine.MAX_POTENTIAL_VISCOSITY_ORDER`, digits
estimated); :func:`mixture_viscosity` picks one by the mixture, joined to its engine by
:func:`with_viscosity`.

Both build the rigid-sphere matrices once at the extension's reference temperature and
constants (:data:`~fluxmere_transport.constants.MODEL_T`, ``MODEL_KB``, ``MODEL_PI_KB``);
:func:`to_si` rescales their solutions to the requested temperature and to the SI
constants, by exact ratios in the engine's arithmetic.
"""

from __future__ import annotations

import contextlib
import dataclasses
import functools
import math
import time
from decimal import Decimal, getcontext, localcontext
from typing import Callable, Dict, Iterator, NamedTuple, Optional, Tuple

import numpy as np

from . import _extensions
from ._memo import Memo
from ._validate import callback, integer, order
from .constants import MODEL_KB, MODEL_PI_KB, MODEL_T, decimal_pi, kB
# The bounds, in a module without numpy that the command line's --help reads.
from .engine_bounds import (DEFAULT_ENGINE, DEFAULT_PRECISION, DOUBLE_OVERFLOW_ORDER,
                            MAX_DOUBLE_MODEL_ORDER, MAX_EXACT_ORDER, MAX_PRECISION, MAX_THREADS,
                            MAX_VISCOSITY_ORDER, MIN_PRECISION)
from .interface import VISCOSITY_PROJECTION, EngineRun, Number, OrderSolution, Request
from .mixture import Mixture
from .solve import SolveError, solve_spd_each

System = Tuple[np.ndarray, np.ndarray]
Progress = Optional[Callable[[int, int], None]]

#: Significant digits a double holds: floor(53 log10 2).
DOUBLE_DIGITS = 15
#: The double model's construction [s] at order 18 on one core (measured), and the
#: power of N it grows with at high orders, for the estimate in its refusal.
DOUBLE_BUILD_AT_18, DOUBLE_BUILD_POWER = 0.85, 7.5


def digits_of_precision(bits: int) -> int:
    """Significant decimal digits that ``bits`` binary digits hold: floor(bits log10 2)."""
    return int(bits * math.log10(2.0))


class Engine(NamedTuple):
    """An engine. ``build(mixture, N, precision, threads, progress)`` returns (A, delta)
    of order N as float arrays of shape (2N+1, 2N+1) and (2N+1,), row and entry p+N
    for p = -N..N, at the extension's reference temperature and constants (only
    delta[N] non-zero, 1.5 sqrt(MODEL_KB MODEL_T / m0)). ``solve(request)`` returns
    the :class:`~fluxmere_transport.interface.EngineRun` of a request. ``refusal(N)``
    is None for an order it can do, else the reason it cannot."""

    build: Callable[[Mixture, int, int, int, Progress], System]
    solve: Callable[[Request], EngineRun]
    max_order: int
    description: str
    limits: str  #: what goes wrong at high orders, quoted when a solve fails
    refusal: Callable[[int], Optional[str]]
    #: None for a mixture (and order) it can do, else the reason it cannot
    mixture_refusal: Callable[[Mixture, int], Optional[str]] = lambda mixture, N: None
    #: ``admit(mixture, N, precision)`` raises the ValueError its extensions would raise
    #: for the request (the estimates of time and memory beyond their limits), before
    #: any work; the viscosity's is :func:`admit_viscosity`
    admit: Callable[[Mixture, int, int], None] = lambda mixture, N, precision: None


def _import_fluxmere():
    return _extensions.load("fluxmere")


def _import_core():
    return _extensions.load("fluxmere_transport._core")


def _import_exact():
    return _import_core().rigid_sphere


@contextlib.contextmanager
def solve_failure(precision: int, viscosity: bool = False) -> Iterator[None]:
    """Turns the extensions' NotPositiveDefinite (a leading block of an exact or
    energy-node matrix at ``precision`` bits) into a SolveError with its remedy:
    the exact engine's limits, or for the ``viscosity`` a higher precision."""
    try:
        yield
    except _import_core().NotPositiveDefinite as e:
        if viscosity:
            raise SolveError(f"viscosity: {e}; raise the precision (now {precision} "
                             f"bits)") from None
        raise SolveError(f"{e}; the exact engine is limited ({ENGINES['exact'].limits}, "
                         f"now {precision} bits)") from None


class Arithmetic(NamedTuple):
    """How an engine's numbers are made: ``number`` converts a float or a decimal
    string exactly, ``sqrt`` and ``pi`` at the arithmetic's precision."""

    number: Callable[[object], Number]
    sqrt: Callable[[Number], Number]
    pi: Number


FLOAT = Arithmetic(float, math.sqrt, math.pi)


def decimal_arithmetic(digits: int) -> Arithmetic:
    """Decimals; their square roots in the decimal context current at the call."""
    return Arithmetic(Decimal, lambda x: x.sqrt(), decimal_pi(digits))  # type: ignore[union-attr]


def si_factors(T: float, arithmetic: Arithmetic) -> Tuple[Number, Number]:
    """(s, rho) that carry a rigid-sphere system built at MODEL_T with MODEL_KB and
    MODEL_PI_KB to temperature T [K] and the SI constants: s = sqrt(kB T / (MODEL_KB
    MODEL_T)), rho = sqrt(MODEL_PI_KB / (pi MODEL_KB)), in the arithmetic's precision."""
    q = arithmetic.number
    return (arithmetic.sqrt(q(kB) * q(T) / (q(MODEL_KB) * q(MODEL_T))),
            arithmetic.sqrt(q(MODEL_PI_KB) / (arithmetic.pi * q(MODEL_KB))))


def decimal_si_factors(T: float) -> Tuple[Number, Number]:
    """:func:`si_factors` of T [K] in Decimals at the current context's precision and
    rounding, kept for the last few (T, precision, rounding): they do not depend on the
    mixture, and a call asks for them again for its reference and its eta, a
    composition sweep at every mixture."""
    ctx = getcontext()
    return _decimal_si_factors(T, ctx.prec, ctx.rounding)


@functools.lru_cache(maxsize=32)
def _decimal_si_factors(T: float, digits: int, rounding: str) -> Tuple[Number, Number]:
    with localcontext() as ctx:
        ctx.prec, ctx.rounding = digits, rounding
        return si_factors(T, decimal_arithmetic(digits))


def to_si(N: int, delta0: object, d0: object, a0: object, tTa: object,
          factors: Tuple[Number, Number], arithmetic: Arithmetic, precision: int,
          digits: int, **vectors) -> OrderSolution:
    """The solution of order N at temperature T [K] in SI constants, from the values of
    a rigid-sphere system built at MODEL_T with MODEL_KB and MODEL_PI_KB, and the
    factors (s, rho) = :func:`si_factors` (T).

    Every element of A is proportional to sqrt(pi kB T) and delta, t to sqrt(kB T), so
    delta0 -> s delta0, d0 -> rho d0, a0 -> rho a0, t^T a -> s rho t^T a."""
    q = arithmetic.number
    s, rho = factors
    return OrderSolution(N, s * q(delta0), rho * q(d0),
                         None if a0 is None else rho * q(a0),
                         None if tTa is None else s * rho * q(tTa), precision, digits,
                         **vectors)


def exact_model(mixture: Mixture, N: int, precision: int = DEFAULT_PRECISION,
                threads: int = 1, progress: Progress = None):
    """The exact engine's model of ``mixture`` at order N (arguments checked by the
    caller): exact sums, the matrix at ``precision`` bits; ``progress(done, total)``
    during its construction."""
    return _import_exact().ExactModel(
        list(mixture.masses), mixture.sigma_matrix, list(mixture.mole_fractions), N,
        precision=precision, threads=threads, progress=progress)


def _build_double(mixture: Mixture, N: int, precision: int, threads: int,
                  progress: Progress) -> System:
    model = _import_fluxmere().cpp_Fluxmere(
        list(mixture.masses), mixture.sigma_matrix, list(mixture.mole_fractions), N)
    return (np.array(model.A_matrix, dtype=np.float64),
            np.array(model.delta_vector, dtype=np.float64))


def _build_exact(mixture: Mixture, N: int, precision: int, threads: int,
                 progress: Progress) -> System:
    model = exact_model(mixture, N, precision, threads, progress)
    # The elements rounded once to the nearest double (float64 arrays).
    return model.A_matrix(), model.delta_vector()


def _rigid_sphere_series(request: Request, build_report: Progress, order: Callable):
    """The exact model of order N_max and its series at two precisions, each order of
    the working one to ``order`` as the factorisation reaches it; no cap."""
    model = exact_model(request.mixture, request.N_max, request.precision, request.threads,
                        build_report)
    built = time.perf_counter()
    with solve_failure(request.precision):
        raw = model.solve_series(2 * request.precision, progress=request.work_progress,
                                 order=order)
    return built, raw, None


def _potential_series(request: Request, build_report: Progress, order: Callable):
    """The energy-node series at T, checked at 64 more bits with more nodes;
    the digits capped by the cross-sections' estimate. Its orders are handed over by
    the caller once solved (``order`` is not called)."""
    from . import potential_engine

    with solve_failure(request.precision):
        raw = potential_engine.solve_series(request.mixture, request.N_max, request.T,
                                            request.precision)
    # The matrix and the solves run together: the whole is counted as the build.
    built = time.perf_counter()
    m = request.mixture
    s, rho = si_factors(request.T, FLOAT)
    D12_0_n = 2 * m.x1 * m.x2 * (s * float(raw.working.delta0)) * (rho * float(raw.working.d0[0])) / 3
    measured = potential_engine.first_approximation_error(m, request.T, D12_0_n)
    cap = potential_engine.estimated_digits(m, request.N_max, request.T,
                                            digits_of_precision(request.precision), measured,
                                            raw.moment_errors)
    return built, raw, cap


#: The double engine's exact series (its references, and its viscosity) by (mixture,
#: N, precision), for precisions up to MEMO_MAX_PRECISION bits (an entry of order 23
#: there holds about 0.5 MB of digits).
MEMO_SIZE, MEMO_MAX_PRECISION = 16, 4096
_REFERENCES: Memo = Memo(MEMO_SIZE)
_VISCOSITIES: Memo = Memo(MEMO_SIZE)


def _remembered(memo: Memo, request: Request, N: int, compute: Callable[[], object]):
    # The rigid-sphere series do not depend on T (built at MODEL_T, rescaled after) nor
    # on the thread count: the mixture, the order and the precision make the key.
    if request.precision > MEMO_MAX_PRECISION:
        return compute()
    return memo.get((request.mixture, N, request.precision), compute)[0]


def _working_series(request: Request):
    """The exact model of order N_max solved at the working precision alone: the double
    engine certifies at most 15 digits against it, far fewer than the precision holds,
    so it needs no check of its own."""
    work = request.work_progress
    build_report = None
    if work is not None:
        def build_report(done: int, total: int) -> None:
            work("matrix", done, total)  # type: ignore[misc]
    model = exact_model(request.mixture, request.N_max, request.precision, request.threads,
                        build_report)
    with solve_failure(request.precision):
        return model.working_series(progress=work)


def _double_references(request: Request) -> Dict[int, OrderSolution]:
    """The exact engine's solutions of the orders asked for, at the working precision:
    from :func:`_working_series`, or from that of an earlier request with the same
    mixture, order and precision. Their Decimals are formed as the exact engine forms
    its own (in its check precision's digits and a few more)."""
    solved = _remembered(_REFERENCES, request, request.N_max, lambda: _working_series(request))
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


def _solve_exact(request: Request) -> EngineRun:
    """One exact model of order N_max, its series at two precisions (for potentials,
    the energy-node model built at T);
    each order's working solution goes to ``request.order_done`` as soon as it is known
    (rigid spheres: as the factorisation reaches it; potentials, whose matrix and
    solves run together: once solved)."""
    work = request.work_progress
    start = time.perf_counter()
    build_report = None
    if work is not None:
        def build_report(done: int, total: int) -> None:
            work("matrix", done, total)  # type: ignore[misc]
    # Enough digits for the check precision and the few operations that follow.
    context_digits = digits_of_precision(2 * request.precision) + 12
    with localcontext() as ctx:
        ctx.prec = context_digits
        arithmetic = decimal_arithmetic(ctx.prec)
        factors = decimal_si_factors(request.T)
    wanted = set(request.orders)
    streamed: Dict[int, OrderSolution] = {}
    cap: Optional[int] = None

    def solution(N: int, precision: int, delta0: str, d0: str, a0: str,
                 tTa: str) -> OrderSolution:
        digits = digits_of_precision(precision)
        if cap is not None:
            digits = min(digits, cap)
        with localcontext() as ctx:
            ctx.prec = context_digits
            return to_si(N, delta0, d0, a0 if N else None, tTa if N else None, factors,
                         arithmetic, precision, digits)

    def order_done(N: int, delta0: str, d0: str, a0: str, tTa: str) -> None:
        if N in wanted:
            streamed[N] = solution(N, request.precision, delta0, d0, a0, tTa)
            if request.order_done is not None:
                request.order_done(streamed[N])

    source = _rigid_sphere_series if request.mixture.potentials is None else _potential_series
    built, raw, cap = source(request, build_report, order_done)
    solved = time.perf_counter()
    w, check = raw.working, raw.check  # checked at twice the precision (potentials: 64 more bits)
    for N in request.orders:
        if N not in streamed:
            order_done(N, w.delta0, w.d0[N], w.a0[N], w.tTa[N])
    references = {N: solution(N, check.precision, check.delta0, check.d0[N], check.a0[N],
                              check.tTa[N]) for N in request.orders}
    return EngineRun({N: streamed[N] for N in request.orders}, references, built - start,
                     dict.fromkeys(request.orders), solved - built, None, check.precision)


class ViscosityRun(NamedTuple):
    """The viscosity projections w^T M^-1 w [Pa s] (see
    :data:`~fluxmere_transport.interface.VISCOSITY_PROJECTION`) by order, at the
    working precision and at the check precision, in SI constants at the requested
    temperature; ``seconds`` the whole computation; ``notes`` the orders left out;
    ``digits`` the most digits eta can be certified to where fewer than its solution's
    (None: no cap of its own)."""

    working: Dict[int, Number]
    check: Dict[int, Number]
    seconds: float
    notes: Tuple[str, ...]
    digits: Optional[int] = None


def viscosity_model(mixture: Mixture, N: int, precision: int = DEFAULT_PRECISION,
                    threads: int = 1, progress: Progress = None):
    """The exact viscosity engine's model of ``mixture`` at order N (N <=
    MAX_VISCOSITY_ORDER, arguments checked by the caller), at 100 K with the
    extension's constants."""
    return _import_exact().ExactViscosityModel(
        list(mixture.masses), mixture.sigma_matrix, list(mixture.mole_fractions), N,
        precision=precision, threads=threads, progress=progress)


def _eta_series(request: Request, N: int, build_report: Progress, stage_report: Callable):
    """The viscosity model of order N and its eta series at both precisions, at MODEL_T."""
    model = viscosity_model(request.mixture, N, request.precision, request.threads,
                            build_report)
    with solve_failure(request.precision, viscosity=True):
        return model.eta_series(MODEL_T, progress=stage_report)


def _remembered_eta_series(request: Request, N: int, build_report: Progress,
                           stage_report: Callable):
    """:func:`_eta_series`, or that of an earlier request with the same mixture, order
    and precision (then no progress is reported)."""
    return _remembered(_VISCOSITIES, request, N,
                       lambda: _eta_series(request, N, build_report, stage_report))


def rigid_sphere_viscosity(request: Request) -> ViscosityRun:
    """The rigid-sphere viscosity of the orders asked for, up to MAX_VISCOSITY_ORDER,
    from one viscosity model of the highest of them.

    The engine's eta = (5/2) w^T M^-1 w is built at MODEL_T with MODEL_KB and
    MODEL_PI_KB: M goes as sqrt(pi kB T) and w^T w as kB T, so w^T M^-1 w in SI at T is
    the model's times s rho of :func:`si_factors`, as t^T a of the thermal problem."""
    return _viscosity_of(request, _eta_series)


def remembered_rigid_sphere_viscosity(request: Request) -> ViscosityRun:
    """:func:`rigid_sphere_viscosity` with its series found again for a mixture, order
    and precision asked for before (the double engine's: the same few orders and
    precisions come back across temperatures and pressures)."""
    return _viscosity_of(request, _remembered_eta_series)


def _viscosity_of(request: Request, eta_series: Callable) -> ViscosityRun:
    if request.mixture.potentials is not None:
        # this viscosity matrix would be of rigid spheres of the potentials' sigmas
        return potential_viscosity(request)
    orders = [N for N in request.orders if N <= MAX_VISCOSITY_ORDER]
    left_out = len(request.orders) - len(orders)
    notes: Tuple[str, ...] = ()
    if left_out:
        notes = (f"eta: the viscosity engine stops at N = {MAX_VISCOSITY_ORDER} (about "
                 f"40 s there); the {left_out} orders above it have no eta (NaN)",)
    if not orders:
        return ViscosityRun({}, {}, 0.0, notes)
    start = time.perf_counter()
    work = request.work_progress
    build_report = stage_report = None
    if work is not None:
        def build_report(done: int, total: int) -> None:
            work("eta_matrix", done, total)  # type: ignore[misc]

        def stage_report(stage: str, done: int, total: int) -> None:
            work(f"eta_{stage}", done, total)  # type: ignore[misc]
    raw = eta_series(request, max(orders), build_report, stage_report)
    working, check = _viscosity_projections(raw, orders, request.T)
    return ViscosityRun(working, check, time.perf_counter() - start, notes)


def _viscosity_projections(raw, orders, T: float) -> Tuple[Dict[int, Number], Dict[int, Number]]:
    """w^T M^-1 w in SI at T of the orders, working and check, from a viscosity model's
    eta at MODEL_T with MODEL_KB and MODEL_PI_KB: M goes as sqrt(pi kB T) and w^T w as
    kB T, so it is the model's eta times 2 s rho / 5 of :func:`si_factors`, as t^T a of
    the thermal problem."""
    parts = []
    with localcontext() as ctx:
        ctx.prec = digits_of_precision(raw.check.precision) + 12
        s, rho = decimal_si_factors(T)
        scale = 2 * s * rho / 5  # eta -> w^T M^-1 w, and to SI at T
        for part in (raw.working, raw.check):
            parts.append({N: scale * Decimal(part.eta[N]) for N in orders})
    return parts[0], parts[1]


def potential_viscosity(request: Request) -> ViscosityRun:
    """The viscosity of a mixture of pair potentials for the orders asked for, up to
    MAX_POTENTIAL_VISCOSITY_ORDER, from one viscosity model of the highest of them at T
    (energy-node form, checked at 64 more bits with more nodes). Its digits are
    capped as those of the other coefficients of potentials, with the energy rule's
    measured error on Omega^(2,2)* (see :mod:`fluxmere_transport.potential_engine`)."""
    from . import potential_engine

    top = potential_engine.viscosity_order(request.N_max)
    orders = [N for N in request.orders if N <= top]
    left_out = len(request.orders) - len(orders)
    notes: Tuple[str, ...] = ()
    if left_out:
        notes = (f"eta: the viscosity of pair potentials stops at N = {top} (its tables grow "
                 f"as N^3 numbers of N bits); the {left_out} orders above it have no eta (NaN)",)
    if not orders:
        return ViscosityRun({}, {}, 0.0, notes)
    start = time.perf_counter()
    N = max(orders)
    m = request.mixture
    with solve_failure(request.precision, viscosity=True):
        raw = potential_engine.eta_series(m, N, request.T, request.precision)
    working, check = _viscosity_projections(raw, orders, request.T)
    measured = potential_engine.viscosity_rule_error(m, request.T, raw.working.omega22)
    # the cross-sections up to l = N + 2, as those of an energy-node model of order N + 1
    cap = potential_engine.estimated_digits(m, N + 1, request.T,
                                            digits_of_precision(request.precision), measured,
                                            raw.moment_errors)
    return ViscosityRun(working, check, time.perf_counter() - start, notes, cap)


def mixture_viscosity(request: Request) -> ViscosityRun:
    """The viscosity of the request's mixture: :func:`potential_viscosity` for pair
    potentials, :func:`rigid_sphere_viscosity` for diameters."""
    if request.mixture.potentials is not None:
        return potential_viscosity(request)
    return rigid_sphere_viscosity(request)


def _rigid_sphere_arguments(mixture: Mixture) -> tuple:
    return list(mixture.masses), mixture.sigma_matrix, list(mixture.mole_fractions)


def _admit_exact(mixture: Mixture, N: int, precision: int) -> None:
    """The exact engine's model of order N, solved at the working precision and at
    twice it (pair potentials: the energy-node models of :mod:`.potential_engine`)."""
    if mixture.potentials is not None:
        from . import potential_engine
        potential_engine.check_request(mixture, N, precision)
        return
    _import_exact().ExactModel.check_request(*_rigid_sphere_arguments(mixture), N, precision,
                                             2 * precision)


def _admit_double(mixture: Mixture, N: int, precision: int) -> None:
    """The exact reference of the double engine: its model solved at the working
    precision alone."""
    if mixture.potentials is None:
        _import_exact().ExactModel.check_request(*_rigid_sphere_arguments(mixture), N, precision,
                                                 precision)


def admit_viscosity(mixture: Mixture, N: int, precision: int) -> None:
    """Raises the ValueError that the viscosity engine of ``mixture`` would raise for a
    series of order N at ``precision`` bits (its orders up to its own bound), before any
    work."""
    if mixture.potentials is not None:
        from . import potential_engine
        potential_engine.check_viscosity_request(potential_engine.viscosity_order(N), precision)
        return
    _import_exact().ExactViscosityModel.check_request(
        *_rigid_sphere_arguments(mixture), min(N, MAX_VISCOSITY_ORDER), precision, 2 * precision)


def check_request(name: str, mixture: Mixture, N: int, admit: Callable[[Mixture, int, int], None],
                  precision: int, viscosity: bool) -> None:
    """Raises, before any work, the ValueError that a run of order N at ``precision``
    bits would raise at some stage: every estimate of time and memory (the engine's
    models at both precisions by its ``admit``, the viscosity's when asked for) against
    the extensions' limits. ``name`` (may be empty) prefixes the message."""
    try:
        admit(mixture, N, precision)
        if viscosity:
            admit_viscosity(mixture, N, precision)
    except ValueError as error:
        if not name:
            raise
        raise ValueError(f"{name}: {error}") from None


def with_viscosity(solve: Callable[[Request], EngineRun],
                   viscosity: Callable[[Request], ViscosityRun],
                   admit: Callable[[Mixture, int, int], None]) -> Callable[[Request], EngineRun]:
    """An engine's solve that adds the viscosity projections of ``viscosity`` to the
    solutions of ``solve``: the working ones (as floats where the solution is in floats)
    to its solutions, the check ones to its references; just ``solve`` (``viscosity``
    never called) when the request has ``viscosity`` False. Every estimate of the
    request (``admit``'s, the viscosity's) is checked before either runs."""
    def solve_both(request: Request) -> EngineRun:
        check_request("", request.mixture, request.N_max, admit, request.precision,
                      request.viscosity)
        run = solve(request)
        if not request.viscosity:
            return dataclasses.replace(run, notes=run.notes + (
                "eta: not computed (viscosity off); its matrix was not built",))
        eta = viscosity(request)

        def joined(solutions: Dict[int, OrderSolution],
                   values: Dict[int, Number]) -> Dict[int, OrderSolution]:
            out = {}
            for N, sol in solutions.items():
                if N not in values:
                    out[N] = sol
                    continue
                v = float(values[N]) if isinstance(sol.d0, float) else values[N]
                caps = sol.caps if eta.digits is None else {**sol.caps, "eta": eta.digits}
                out[N] = dataclasses.replace(sol, extra={**sol.extra, VISCOSITY_PROJECTION: v},
                                             caps=caps)
            return out

        return dataclasses.replace(run, solutions=joined(run.solutions, eta.working),
                                   references=joined(run.references, eta.check),
                                   viscosity_time=eta.seconds, notes=run.notes + eta.notes)
    solve_both.__doc__ = f"{solve.__doc__} With the viscosity of {viscosity.__name__}."
    return solve_both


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
                         f"({ENGINES['double'].limits})") from None
    return to_si(N, delta[N], d[N], None if a is None else a[N],
                 None if a is None else float(t @ a), factors, FLOAT, 53, DOUBLE_DIGITS,
                 d=d, a=a)


def _solve_double(request: Request) -> EngineRun:
    """Each order a refined float solve of the middle block of one double matrix; the
    references from the exact engine at the same orders."""
    start = time.perf_counter()
    N_max = request.N_max
    A, delta = _build_double(request.mixture, N_max, request.precision, request.threads, None)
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
    references = _double_references(request)
    # eta's digits are checked at twice the precision, as the exact engine's
    return EngineRun(solutions, references, build_time, solve_times,
                     sum(solve_times.values()), time.perf_counter() - t0,
                     2 * request.precision)


def _potential_refusal(mixture: Mixture, N: int) -> Optional[str]:
    if mixture.potentials is None:
        return None
    from .potential_engine import MAX_POTENTIAL_ORDER
    if N > MAX_POTENTIAL_ORDER:
        return (f"a mixture of pair potentials goes to N = {MAX_POTENTIAL_ORDER} (its "
                f"cross-section tables reach l = N + 1; the work per temperature grows "
                f"like N^4)")
    return None


def _double_mixture_refusal(mixture: Mixture, N: int) -> Optional[str]:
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


def _double_refusal(N: int) -> Optional[str]:
    if N < DOUBLE_OVERFLOW_ORDER:
        return None
    estimate = DOUBLE_BUILD_AT_18 * (N / 18.0) ** DOUBLE_BUILD_POWER
    return (f"the double engine cannot succeed from N = {DOUBLE_OVERFLOW_ORDER}: its "
            f"double-precision sums overflow there and every such order fails, after a "
            f"construction that grows like N^{DOUBLE_BUILD_POWER:g} (about "
            f"{_duration(estimate)} at N = {N}); use engine='exact' (N <= {MAX_EXACT_ORDER})")


ENGINES: Dict[str, Engine] = {
    "exact": Engine(_build_exact, with_viscosity(_solve_exact, mixture_viscosity, _admit_exact),
                    MAX_EXACT_ORDER,
                    "exact rational bracket sums, matrix and solves at a chosen precision",
                    "a leading block is not positive definite at the working precision: "
                    "raise the precision", lambda N: None, _potential_refusal, _admit_exact),
    # The model's own range; from DOUBLE_OVERFLOW_ORDER on its orders cannot succeed.
    "double": Engine(_build_double,
                     with_viscosity(_solve_double, remembered_rigid_sphere_viscosity,
                                    _admit_double), MAX_DOUBLE_MODEL_ORDER,
                     "the fluxmere extension's double-precision sums",
                     "its sums lose digits beyond N ~ 8, the matrix stops being positive "
                     "definite from N ~ 13 for unequal masses and overflows from N ~ 24",
                     _double_refusal, _double_mixture_refusal, _admit_double),
}


def engine_named(engine: object) -> Engine:
    """The registered engine called ``engine``; ValueError for any other name."""
    if not isinstance(engine, str) or engine not in ENGINES:
        raise ValueError(f"engine must be one of {', '.join(map(repr, ENGINES))}; got {engine!r}")
    return ENGINES[engine]


def check_options(engine: object, precision: object, threads: object) -> Tuple[Engine, int, int]:
    """The engine, the precision [bits] and the thread count after their checks (the
    same for both engines: the double engine's certified digits come from an exact model
    at this precision)."""
    e = engine_named(engine)
    return (e, integer("precision", precision, MIN_PRECISION, MAX_PRECISION),
            integer("threads", threads, 1, MAX_THREADS))


def check_order(name: str, N: object, e: Engine) -> int:
    """The order N after its checks: an int in [0, max_order] that the engine can do."""
    N_ = order(name, N, 0, e.max_order)
    reason = e.refusal(N_)
    if reason is not None:
        raise ValueError(f"{name} = {N_}: {reason}")
    return N_


def check_mixture(name: str, mixture: Mixture, N: int, e: Engine) -> None:
    """ValueError naming ``name`` if the engine cannot do this mixture at order N."""
    reason = e.mixture_refusal(mixture, N)
    if reason is not None:
        raise ValueError(f"{name}: {reason}")


def build_system(mixture: Mixture, N: int, engine: str = DEFAULT_ENGINE, *,
                 precision: int = DEFAULT_PRECISION, threads: int = 1,
                 progress: Progress = None) -> System:
    """The linear system of order N of a rigid-sphere mixture, as floats.

    Parameters
    ----------
    mixture : Mixture
        A mixture of rigid spheres (the matrix of pair potentials depends on T).
    N : int
        The Sonine order.
    engine : {"exact", "double"}
        For the exact engine the elements are its ``precision``-bit ones rounded to
        doubles.
    precision : int
        The exact engine's working precision [bits].
    threads : int
        The exact engine's threads.
    progress : callable, optional
        ``progress(done, total)``, called during the construction (exact engine only).

    Returns
    -------
    A : numpy.ndarray
        Shape (2N+1, 2N+1), symmetric, row p+N and column q+N for p, q = -N..N.
    delta : numpy.ndarray
        Shape (2N+1,): the diffusion right-hand side, a speed [m/s] at the
        extension's reference temperature (100 K).

    Raises
    ------
    ValueError
        For a bad argument (the message names it), an order beyond the engine's, or a
        mixture of pair potentials.
    """
    if not isinstance(mixture, Mixture):
        raise ValueError(f"mixture must be a Mixture; got {type(mixture).__name__}")
    e, precision_, threads_ = check_options(engine, precision, threads)
    N = check_order("N", N, e)
    check_mixture("mixture", mixture, N, e)
    if mixture.potentials is not None:
        raise ValueError("mixture: the matrix of pair potentials depends on the temperature; "
                         "build_system gives the rigid-sphere matrix only (use transport or "
                         "series with T)")
    return e.build(mixture, N, precision_, threads_, callback("progress", progress))
