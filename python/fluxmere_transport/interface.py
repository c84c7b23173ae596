"""The one interface between the engines and the physics.

An engine answers a :class:`Request` with an :class:`EngineRun`: for every order asked
for, one :class:`OrderSolution` at its working precision and one independent reference
of the same order (the same solves at twice the precision, or another engine's), from
which the certified digits follow. An order's solution holds the few numbers that the
coefficients need, already at the requested temperature and in SI constants; the
formulas of :mod:`fluxmere_transport.formulas` turn any of them, floats or Decimals,
into D12, k_T, ... without knowing which engine made it.

A temperature-dependent matrix (a realistic potential, built at each T) is an engine
that builds at ``Request.T``; rigid spheres build once at a reference temperature and
rescale (their solutions do not depend on T). A further problem with its own matrix
puts its projection into ``OrderSolution.extra`` and registers its formula beside the
others: the viscosity's is ``extra["wTb"]`` (:data:`VISCOSITY_PROJECTION`), whichever
engine or potential made its matrix.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from decimal import Decimal
from typing import Callable, Dict, List, Mapping, Optional, Tuple, Union

import numpy as np

from .mixture import Mixture

#: A number of an engine's arithmetic: a float, or a Decimal carrying more digits.
Number = Union[float, Decimal]
#: work_progress(stage, done, total): stage "matrix", "solve" or "check", and for the
#: viscosity "eta_matrix", "eta_solve", "eta_check".
WorkProgress = Optional[Callable[[str, int, int], None]]
#: The key of ``OrderSolution.extra`` that holds the viscosity problem's projection
#: w^T M^-1 w [Pa s], with M the viscosity matrix of the order (in SI constants, at the
#: requested temperature) and w = sqrt(kB T) (x1, x2) its right-hand side on the two
#: functions of order 0 (one per species); eta = (5/2) w^T M^-1 w.
VISCOSITY_PROJECTION = "wTb"
#: order_done(solution): an order's working solution, as soon as the engine has it.
OrderDone = Optional[Callable[["OrderSolution"], None]]


@dataclass(frozen=True)
class Request:
    """What an engine is asked for.

    Attributes
    ----------
    mixture : Mixture
        The mixture.
    N_max : int
        The order of the matrix built.
    orders : list of int
        The orders whose systems are solved, each <= N_max.
    T : float
        Temperature [K].
    precision : int
        Working precision [bits], where the engine has one.
    threads : int
        Threads, where the engine has such.
    work_progress : callable, optional
        ``work_progress(stage, done, total)``, told of the engine's stages.
    viscosity : bool
        False: the viscosity problem is not built nor solved (no
        :data:`VISCOSITY_PROJECTION` in any solution).
    order_done : callable, optional
        ``order_done(solution)`` receives the working solution of each order asked
        for, in increasing order, as soon as the engine has it: while the work goes on
        (the exact engine hands order n over once its factorisation has reached it),
        and before the independent reference of any order is computed. They carry the
        solves of the order's own system; projections of further problems solved after
        it (``extra``, such as the viscosity's) join the solutions of the final
        :class:`EngineRun` only.
    """

    mixture: Mixture
    N_max: int
    orders: List[int]
    T: float
    precision: int
    threads: int
    work_progress: WorkProgress = None
    viscosity: bool = True
    order_done: OrderDone = None


@dataclass(frozen=True)
class OrderSolution:
    """An engine's solution of the system of order N, at the requested temperature.

    With A in the SI constants, its numbers give every coefficient (see
    :func:`form_coefficients`). Numbers are floats or Decimals, as the engine's
    arithmetic.

    Attributes
    ----------
    N : int
        The order.
    delta0 : float or decimal.Decimal
        1.5 sqrt(kB T / m0) [m/s], the one entry of the diffusion right-hand side delta.
    d0 : float or decimal.Decimal
        The entry 0 of d = A^-1 delta.
    a0, tTa : float or decimal.Decimal or None
        The entry 0 of a = A^-1 t and t^T a for the thermal right-hand side t; None at
        N = 0 (t lives on the orders +1 and -1).
    precision : int
        The precision of the arithmetic [bits].
    digits : int
        The significant decimal digits it holds (the most a value can be certified to).
    d, a : numpy.ndarray or None
        Shape (2N+1,), entry p+N: the solution vectors of the engine's own system (as
        :func:`~fluxmere_transport.engines.registry.build_system` returns it, at the
        extension's reference temperature and constants) where the engine forms them,
        else None.
    extra : mapping of str to number
        Projections of further problems by name, for coefficients beyond the six:
        :data:`VISCOSITY_PROJECTION` for the viscosity (absent for an order that the
        viscosity engine does not take).
    caps : mapping of str to int
        The most digits a coefficient by name can be certified to where that is fewer
        than ``digits`` (eta of pair potentials, whose estimate is its own).
    """

    N: int
    delta0: Number
    d0: Number
    a0: Optional[Number]
    tTa: Optional[Number]
    precision: int
    digits: int
    d: Optional[np.ndarray] = field(default=None, repr=False, compare=False)
    a: Optional[np.ndarray] = field(default=None, repr=False, compare=False)
    extra: Mapping[str, Number] = field(default_factory=dict)
    caps: Mapping[str, int] = field(default_factory=dict)


@dataclass(frozen=True)
class EngineRun:
    """An engine's answer to a :class:`Request`.

    Attributes
    ----------
    solutions, references : dict of int to OrderSolution
        For every order asked for: the working solution, and the independent one its
        digits are certified against.
    build_time : float
        The matrix construction [s].
    solve_times : dict of int to float or None
        The solve of order N [s] where each order is solved alone, else None.
    solve_time : float
        All the working solves [s].
    reference_time : float or None
        The reference [s] where it is a separate computation, else None.
    check_precision : int
        The precision of the check solves behind the references [bits] (for references
        that are another engine's working solves, that of the check of the further
        problems, such as eta's).
    viscosity_time : float or None
        The viscosity problem [s] (its matrix and both precisions' solves) where it is
        a separate computation, else None.
    notes : tuple of str
        What a user should know about the run (orders left without a coefficient, and
        why).
    """

    solutions: Dict[int, OrderSolution]
    references: Dict[int, OrderSolution]
    build_time: float
    solve_times: Dict[int, Optional[float]]
    solve_time: float
    reference_time: Optional[float]
    check_precision: int
    viscosity_time: Optional[float] = None
    notes: Tuple[str, ...] = ()
