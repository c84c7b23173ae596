"""The exact engine's solve: one model of order N_max, its series at the working
precision and at a check precision (twice it for rigid spheres; for pair potentials
64 more bits with more energy nodes), rescaled to the requested temperature and the SI
constants in Decimals."""

from __future__ import annotations

import time
from decimal import localcontext
from typing import Dict, Optional

from ..interface import EngineRun, OrderSolution, Request
from .digits import digits_of_precision
from .potential import potential_series
from .rigid_sphere import rigid_sphere_series
from .si_scaling import decimal_arithmetic, decimal_si_factors, to_si


def solve_exact(request: Request) -> EngineRun:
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

    source = rigid_sphere_series if request.mixture.potentials is None else potential_series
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
