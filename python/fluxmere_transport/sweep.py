"""Many independent mixtures over any concurrent.futures-style executor."""

from __future__ import annotations

import os
import sys
import threading
import time
from concurrent.futures import Executor, ProcessPoolExecutor
from typing import Callable, Dict, List, Optional, Sequence, Union

from ._validate import state
from .coefficients import Series, Transport, series, transport
from .engines import DEFAULT_ENGINE, DEFAULT_PRECISION, check_options, check_order
from .mixture import Mixture

Result = Union[Transport, Series]


class SweepError(Exception):
    """Some mixtures of a sweep failed. ``errors`` maps each failed mixture's index to its
    exception; ``results`` holds every result in input order, None where it failed."""

    def __init__(self, errors: Dict[int, BaseException], results: List[Optional[Result]]):
        self.errors = errors
        self.results = results
        shown = "; ".join(f"mixtures[{i}]: {type(e).__name__}: {e}"
                          for i, e in sorted(errors.items())[:5])
        more = f"; and {len(errors) - 5} more" if len(errors) > 5 else ""
        super().__init__(f"{len(errors)} of {len(results)} mixtures failed: {shown}{more}")


def _one(mixture: Mixture, N: int, T: float, p: Optional[float], n: Optional[float],
         engine: str, precision: int, threads: int, as_series: bool) -> Result:
    # Module level, so that a process pool can pickle it.
    if as_series:
        return series(mixture, N, T, p, n=n, engine=engine, precision=precision,
                      threads=threads)
    return transport(mixture, N, T, p, n=n, engine=engine, precision=precision,
                     threads=threads)


def _stderr_progress(done: int, total: int, elapsed: float) -> None:
    print(f"sweep: {done}/{total} mixtures done, {elapsed:.2f} s", file=sys.stderr, flush=True)


def sweep(mixtures: Sequence[Mixture], N: int, T: float, p: Optional[float] = None, *,
          n: Optional[float] = None, engine: str = DEFAULT_ENGINE,
          precision: int = DEFAULT_PRECISION, threads: int = 1, as_series: bool = False,
          executor: Optional[Executor] = None, max_workers: Optional[int] = None,
          progress: Union[None, bool, Callable[[int, int, float], None]] = None,
          ) -> List[Result]:
    """Transport coefficients (or, with ``as_series``, the series N = 0..N) of every
    mixture at order N, T [K] and p [Pa] (or n [1/m^3]), in input order; ``engine``,
    ``precision`` [bits] and ``threads`` (per mixture) as for :func:`transport`.

    The mixtures are mapped over ``executor``: anything with ``submit`` returning futures
    with ``result`` and ``add_done_callback`` (a thread or process pool, Dask's
    ``Client.get_executor()``, ...). Without one, a process pool of ``max_workers``
    (default: one per CPU) is made and shut down. ``progress`` is True for one line per
    finished mixture on stderr, or a callable ``progress(done, total, elapsed_seconds)``.
    If any mixture fails, :class:`SweepError` names the failed indices and still carries
    all the other results.
    """
    mixtures = list(mixtures)
    for i, m in enumerate(mixtures):
        if not isinstance(m, Mixture):
            raise ValueError(f"mixtures[{i}] must be a Mixture; got {type(m).__name__}")
    e, precision_, threads_ = check_options(engine, precision, threads)
    N_ = check_order("N", N, e)
    state(T, p, n)  # fail here, not once per mixture
    if progress is True:
        report: Optional[Callable[[int, int, float], None]] = _stderr_progress
    elif progress is None or progress is False:
        report = None
    elif callable(progress):
        report = progress
    else:
        raise ValueError(f"progress must be None, a bool or a callable; got {progress!r}")
    if not mixtures:
        return []
    own = executor is None
    if own:
        workers = max_workers or min(len(mixtures), os.cpu_count() or 1)
        executor = ProcessPoolExecutor(max_workers=workers)
    start = time.perf_counter()
    lock = threading.Lock()
    done = [0]

    def finished(_future) -> None:
        # Runs on whichever thread completes the future: count under the lock.
        with lock:
            done[0] += 1
            if report is not None:
                report(done[0], len(mixtures), time.perf_counter() - start)

    try:
        futures = []
        for m in mixtures:
            f = executor.submit(  # type: ignore[union-attr]
                _one, m, N_, T, p, n, engine, precision_, threads_, as_series)
            f.add_done_callback(finished)
            futures.append(f)
        results: List[Optional[Result]] = []
        errors: Dict[int, BaseException] = {}
        for i, f in enumerate(futures):
            try:
                results.append(f.result())
            except Exception as e:  # one mixture's failure must not lose the others
                errors[i] = e
                results.append(None)
    finally:
        if own:
            executor.shutdown(wait=True)  # type: ignore[union-attr]
    if errors:
        raise SweepError(errors, results)
    return results  # type: ignore[return-value]
