"""The shear viscosity of both families, from its own matrix: the exact viscosity
engine (``fluxmere_transport._core.rigid_sphere.ExactViscosityModel``: exact sums, solves at
``precision`` bits and again at twice it) for rigid spheres, up to
:data:`~fluxmere_transport.engines.caps.MAX_VISCOSITY_ORDER`; the energy-node form for
pair potentials (:func:`potential_viscosity`, up to
:data:`~fluxmere_transport.engines.potential.MAX_POTENTIAL_VISCOSITY_ORDER`, digits
estimated). The orders of a series beyond have no eta (None), and the run says so in
its ``notes``; :func:`with_viscosity` joins a viscosity to an engine's solve."""

from __future__ import annotations

import dataclasses
import time
from decimal import Decimal, localcontext
from typing import Callable, Dict, NamedTuple, Optional, Tuple

from ..constants import MODEL_T
from ..interface import VISCOSITY_PROJECTION, EngineRun, Number, OrderSolution, Request
from ..mixture import Mixture
from . import potential
from .admission import check_request
from .caps import DEFAULT_PRECISION, MAX_VISCOSITY_ORDER
from .digits import digits_of_precision
from .extensions import import_exact
from .failures import solve_failure
from .rigid_sphere import VISCOSITIES, remembered
from .si_scaling import decimal_si_factors
from .system import Progress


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
    return import_exact().ExactViscosityModel(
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
    return remembered(VISCOSITIES, request, N,
                       lambda: _eta_series(request, N, build_report, stage_report))


def rigid_sphere_viscosity(request: Request) -> ViscosityRun:
    """The rigid-sphere viscosity of the orders asked for, up to MAX_VISCOSITY_ORDER,
    from one viscosity model of the highest of them.

    The engine's eta = (5/2) w^T M^-1 w is built at MODEL_T with MODEL_KB and
    MODEL_PI_KB: M goes as sqrt(pi kB T) and w^T w as kB T, so w^T M^-1 w in SI at T is
    the model's times s rho of :func:`~.si_scaling.si_factors`, as t^T a of the thermal problem."""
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
    kB T, so it is the model's eta times 2 s rho / 5 of :func:`~.si_scaling.si_factors`, as t^T a of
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
    measured error on Omega^(2,2)* (see :mod:`fluxmere_transport.engines.potential`)."""
    top = potential.viscosity_order(request.N_max)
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
        raw = potential.eta_series(m, N, request.T, request.precision)
    working, check = _viscosity_projections(raw, orders, request.T)
    measured = potential.viscosity_rule_error(m, request.T, raw.working.omega22)
    # the cross-sections up to l = N + 2, as those of an energy-node model of order N + 1
    cap = potential.estimated_digits(m, N + 1, request.T,
                                            digits_of_precision(request.precision), measured,
                                            raw.moment_errors)
    return ViscosityRun(working, check, time.perf_counter() - start, notes, cap)


def mixture_viscosity(request: Request) -> ViscosityRun:
    """The viscosity of the request's mixture: :func:`potential_viscosity` for pair
    potentials, :func:`rigid_sphere_viscosity` for diameters."""
    if request.mixture.potentials is not None:
        return potential_viscosity(request)
    return rigid_sphere_viscosity(request)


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
