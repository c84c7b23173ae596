"""The registry of engines: every matrix construction goes through
:func:`build_system`, every solve through an engine's ``solve``, which answers a
:class:`~fluxmere_transport.interface.Request` with the typed per-order results of
:mod:`fluxmere_transport.interface`. Another engine is one more entry in
:data:`ENGINES`; the checks of an engine name, an order and a mixture against it are
here."""

from __future__ import annotations

from typing import Callable, Dict, NamedTuple, Optional, Tuple

from .._validate import callback, integer, order
from ..interface import EngineRun, Request
from ..mixture import Mixture
from . import double, potential
from .admission import admit_double, admit_exact
from .caps import (DEFAULT_ENGINE, DEFAULT_PRECISION, MAX_DOUBLE_MODEL_ORDER, MAX_EXACT_ORDER,
                   MAX_PRECISION, MAX_THREADS, MIN_PRECISION)
from .exact import solve_exact
from .failures import EXACT_BREAKDOWN
from .rigid_sphere import build_exact
from .system import Progress, System
from .viscosity import mixture_viscosity, remembered_rigid_sphere_viscosity, with_viscosity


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
    breakdown: str  #: what goes wrong at high orders, quoted when a solve fails
    refusal: Callable[[int], Optional[str]]
    #: None for a mixture (and order) it can do, else the reason it cannot
    mixture_refusal: Callable[[Mixture, int], Optional[str]] = lambda mixture, N: None
    #: ``admit(mixture, N, precision)`` raises the ValueError its extensions would raise
    #: for the request (the estimates of time and memory beyond their limits), before
    #: any work; the viscosity's is :func:`~.admission.admit_viscosity`
    admit: Callable[[Mixture, int, int], None] = lambda mixture, N, precision: None


ENGINES: Dict[str, Engine] = {
    "exact": Engine(build_exact, with_viscosity(solve_exact, mixture_viscosity, admit_exact),
                    MAX_EXACT_ORDER,
                    "exact rational bracket sums, matrix and solves at a chosen precision",
                    EXACT_BREAKDOWN, lambda N: None, potential.refusal, admit_exact),
    # The model's own range; from DOUBLE_OVERFLOW_ORDER on its orders cannot succeed.
    "double": Engine(double.build_double,
                     with_viscosity(double.solve_double, remembered_rigid_sphere_viscosity,
                                    admit_double), MAX_DOUBLE_MODEL_ORDER,
                     "the fluxmere extension's double-precision sums", double.DOUBLE_BREAKDOWN,
                     double.refusal, double.mixture_refusal, admit_double),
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
