"""The exact engine's rigid-sphere model: exact rational bracket sums (GMP), the
matrix and its solves in MPFR at ``precision`` bits, built once at the extension's
reference temperature and constants (rescaled after by :mod:`.si_scaling`); and the
memo of its series, which depend on the mixture, the order and the precision alone."""

from __future__ import annotations

import time
from typing import Callable

import numpy as np

from ..interface import Request
from ..mixture import Mixture
from .caps import DEFAULT_PRECISION
from .extensions import import_exact
from .failures import solve_failure
from .memo import Memo
from .system import Progress, System


def exact_model(mixture: Mixture, N: int, precision: int = DEFAULT_PRECISION,
                threads: int = 1, progress: Progress = None):
    """The exact engine's model of ``mixture`` at order N (arguments checked by the
    caller): exact sums, the matrix at ``precision`` bits; ``progress(done, total)``
    during its construction."""
    return import_exact().ExactModel(
        list(mixture.masses), mixture.sigma_matrix, list(mixture.mole_fractions), N,
        precision=precision, threads=threads, progress=progress)


def build_exact(mixture: Mixture, N: int, precision: int, threads: int,
                 progress: Progress) -> System:
    model = exact_model(mixture, N, precision, threads, progress)
    # The elements rounded once to the nearest double.
    return model.A_matrix(), model.delta_vector()


def rigid_sphere_series(request: Request, build_report: Progress, order: Callable):
    """The exact model of order N_max and its series at two precisions, each order of
    the working one to ``order`` as the factorisation reaches it; no cap."""
    model = exact_model(request.mixture, request.N_max, request.precision, request.threads,
                        build_report)
    built = time.perf_counter()
    with solve_failure(request.precision):
        raw = model.solve_series(2 * request.precision, progress=request.work_progress,
                                 order=order)
    return built, raw, None


#: The double engine's exact series (its references, and its viscosity) by (mixture,
#: N, precision), for precisions up to MEMO_MAX_PRECISION bits (an entry of order 23
#: there holds about 0.5 MB of digits).
MEMO_SIZE, MEMO_MAX_PRECISION = 16, 4096
REFERENCES: Memo = Memo(MEMO_SIZE)
VISCOSITIES: Memo = Memo(MEMO_SIZE)


def remembered(memo: Memo, request: Request, N: int, compute: Callable[[], object]):
    # The rigid-sphere series do not depend on T (built at MODEL_T, rescaled after) nor
    # on the thread count: the mixture, the order and the precision make the key.
    if request.precision > MEMO_MAX_PRECISION:
        return compute()
    return memo.get((request.mixture, N, request.precision), compute)[0]


def working_series(request: Request):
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
