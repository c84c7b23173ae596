"""Many independent mixtures over any concurrent.futures-style executor.

The default executor is a process pool whose workers start from a fresh server
process (``forkserver``; ``spawn`` where that is unavailable), never by forking the
caller: a fork copies every lock another thread holds at that moment (the exact
engine's table cache while it builds, a logging lock, ...), and the copies are never
released in the workers. Like every spawning pool it re-imports the caller's main
module in the workers: a script that sweeps keeps its work under
``if __name__ == "__main__":``.

A worker that dies (killed, out of memory) breaks the whole pool, and every mixture
still pending fails with it. The lost mixtures are each run once more, alone in a
fresh pool of one worker: only one that fails again there is reported as failed.
"""

from __future__ import annotations

import multiprocessing
import os
import sys
import threading
import time
from concurrent.futures import BrokenExecutor, Executor, Future, ProcessPoolExecutor
from concurrent.futures import ThreadPoolExecutor
from typing import Callable, Dict, List, Optional, Sequence, Union

from ._threads import one_blas_thread
from ._validate import flag, state
from .coefficients import Series, Transport, order_plan, series, transport
from .engines.admission import check_request
from .engines.caps import DEFAULT_ENGINE, DEFAULT_PRECISION
from .engines.registry import check_mixture, check_options
from .mixture import Mixture, check_dilute_state

Result = Union[Transport, Series]
#: Most worker processes a sweep starts.
MAX_WORKERS = 1024


class SweepError(Exception):
    """Some mixtures of a sweep failed; the message names the first five.

    Attributes
    ----------
    errors : dict of int to BaseException
        Each failed mixture's index, and its exception.
    results : list of Transport or Series or None
        Every result in input order, None where the mixture failed.
    """

    def __init__(self, errors: Dict[int, BaseException], results: List[Optional[Result]]):
        self.errors = errors
        self.results = results
        shown = "; ".join(f"mixtures[{i}]: {type(e).__name__}: {e}"
                          for i, e in sorted(errors.items())[:5])
        more = f"; and {len(errors) - 5} more" if len(errors) > 5 else ""
        super().__init__(f"{len(errors)} of {len(results)} mixtures failed: {shown}{more}")


class WorkerDied(BrokenExecutor):
    """The worker computing a mixture died, in the shared pool and again alone in a
    fresh one: the mixture itself kills its worker (memory, a signal)."""


def _one(mixture: Mixture, N: Union[int, str], T: float, p: Optional[float],
         n: Optional[float], engine: str, precision: int, threads: int, as_series: bool,
         viscosity: bool, rtol: Optional[float] = None) -> Result:
    # Module level, so that a process pool can pickle it.
    if as_series:
        return series(mixture, N, T, p, n=n, engine=engine, precision=precision,
                      threads=threads, viscosity=viscosity, rtol=rtol)
    return transport(mixture, N, T, p, n=n, engine=engine, precision=precision,
                     threads=threads, viscosity=viscosity, rtol=rtol)


def _start_method() -> str:
    methods = multiprocessing.get_all_start_methods()
    return "forkserver" if "forkserver" in methods else "spawn"


def process_pool(max_workers: int) -> ProcessPoolExecutor:
    """A process pool whose workers inherit no lock of this process (see the module
    docstring), with the package loaded once in the fork server, and one BLAS thread
    in each worker (the parallelism is the pool's)."""
    context = multiprocessing.get_context(_start_method())
    if context.get_start_method() == "forkserver":
        # Takes effect when the server starts (the first such pool of this process).
        # The computing modules by name: the package itself loads them lazily.
        context.set_forkserver_preload(["fluxmere_transport.coefficients"])
    return ProcessPoolExecutor(max_workers=max_workers, mp_context=context,
                               initializer=one_blas_thread)


def _stderr_progress(done: int, total: int, elapsed: float) -> None:
    print(f"sweep: {done}/{total} mixtures done, {elapsed:.2f} s", file=sys.stderr, flush=True)


def _alone(task: tuple) -> Result:
    # One mixture in a pool of its own: if its worker dies, nothing else is lost.
    with process_pool(1) as pool:
        return pool.submit(_one, *task).result()


def sweep(mixtures: Sequence[Mixture], N: Union[int, str], T: float,
          p: Optional[float] = None, *,
          n: Optional[float] = None, engine: str = DEFAULT_ENGINE,
          precision: int = DEFAULT_PRECISION, threads: int = 1, as_series: bool = False,
          executor: Optional[Executor] = None, max_workers: Optional[int] = None,
          progress: Union[None, bool, Callable[[int, int, float], None]] = None,
          viscosity: bool = True, rtol: Optional[float] = None) -> List[Result]:
    """Transport coefficients of many mixtures, computed in parallel.

    The mixtures are mapped over ``executor``. Without one, a process pool of
    ``max_workers`` is made and shut down; if one of its workers dies, the mixtures
    lost with it are run again, each alone in a fresh pool. Its workers start from a
    fork server, never by forking the caller, so a script that sweeps keeps its work
    under ``if __name__ == "__main__":``.

    Parameters
    ----------
    mixtures : sequence of Mixture
        The mixtures.
    N : int or "auto"
        The Sonine order (with ``as_series``, the highest order); "auto", or an int
        with ``rtol``, chooses each mixture's order from its own convergence (each
        result's ``order_choice``).
    T : float
        Temperature [K].
    p : float, optional
        Pressure [Pa]; give either p or n.
    n : float, optional
        Number density [1/m^3], in place of p.
    engine, precision, threads, viscosity, rtol
        As for :func:`transport` (``threads`` per mixture).
    as_series : bool
        True for the :class:`Series` N = 0..N of each mixture, False for its
        :class:`Transport` at order N.
    executor : concurrent.futures.Executor, optional
        Anything with ``submit`` returning futures with ``result`` and
        ``add_done_callback`` (a thread or process pool, Dask's
        ``Client.get_executor()``, ...).
    max_workers : int, optional
        Processes of the pool made without ``executor`` (1 to 1024; default one per
        CPU, at most one per mixture).
    progress : bool or callable, optional
        True for one line per finished mixture on stderr, or
        ``progress(done, total, elapsed_seconds)``; a mixture counts as done when its
        result or its final failure is known.

    Returns
    -------
    list of Transport or Series
        One result per mixture, in input order.

    Raises
    ------
    ValueError
        For a bad argument, before any mixture is computed (the message names it, and
        the mixture's index).
    SweepError
        When any mixture fails: it names the failed indices and still carries every
        other result.
    """
    mixtures = list(mixtures)
    for i, m in enumerate(mixtures):
        if not isinstance(m, Mixture):
            raise ValueError(f"mixtures[{i}] must be a Mixture; got {type(m).__name__}")
    e, precision_, threads_ = check_options(engine, precision, threads)
    # N itself, then the highest order each mixture may take (the cap of "auto")
    N_, rtol_, _ = order_plan("N", N, rtol, e, engine, None)
    highest = [order_plan("N", N, rtol, e, engine, m)[0] for m in mixtures]
    for i, m in enumerate(mixtures):
        check_mixture(f"mixtures[{i}]", m, highest[i], e)
    N_ = N if isinstance(N, str) else N_  # type: ignore[assignment]
    T_, p_, n_ = state(T, p, n)  # fail here, not once per mixture
    for i, m in enumerate(mixtures):
        try:
            check_dilute_state(m, T_, p_, n_, p is not None)
        except ValueError as error:
            raise ValueError(f"mixtures[{i}]: {error}") from None
    viscosity_ = flag("viscosity", viscosity)
    for i, m in enumerate(mixtures):  # every estimate before the first mixture runs
        check_request(f"mixtures[{i}]", m, highest[i], e.admit, precision_, viscosity_)
    if progress is True:
        report: Optional[Callable[[int, int, float], None]] = _stderr_progress
    elif progress is None or progress is False:
        report = None
    elif callable(progress):
        report = progress
    else:
        raise ValueError(f"progress must be None, a bool or a callable; got {progress!r}")
    if max_workers is not None and (isinstance(max_workers, bool) or
                                    not isinstance(max_workers, int) or
                                    not 1 <= max_workers <= MAX_WORKERS):
        raise ValueError(f"max_workers must be None or an integer between 1 and "
                         f"{MAX_WORKERS} (one process each); got {max_workers!r}")
    if not mixtures:
        return []
    own = executor is None
    workers = min(len(mixtures), max_workers or os.cpu_count() or 1)
    if own:
        executor = process_pool(workers)
    tasks = [(m, N_, T, p, n, engine, precision_, threads_, as_series, viscosity_, rtol_)
             for m in mixtures]
    start = time.perf_counter()
    lock = threading.Lock()
    done = [0]

    def count() -> None:
        with lock:
            done[0] += 1
            if report is not None:
                report(done[0], len(mixtures), time.perf_counter() - start)

    def finished(future: Future) -> None:
        # Runs on whichever thread completes the future. A mixture lost with a broken
        # pool of our own is not done: it runs again.
        if own and not future.cancelled() and isinstance(future.exception(), BrokenExecutor):
            return
        count()

    results: List[Optional[Result]] = [None] * len(mixtures)
    errors: Dict[int, BaseException] = {}
    futures: List[Future] = []
    try:
        for task in tasks:
            f = executor.submit(_one, *task)  # type: ignore[union-attr]
            f.add_done_callback(finished)
            futures.append(f)
        lost = []
        for i, f in enumerate(futures):
            try:
                results[i] = f.result()
            except BrokenExecutor as error:
                if not own:
                    errors[i] = error
                else:
                    lost.append(i)
            except Exception as error:  # one mixture's failure must not lose the others
                errors[i] = error
    except BaseException:
        for f in futures:
            f.cancel()
        raise
    finally:
        if own:
            executor.shutdown(wait=True)  # type: ignore[union-attr]
    if lost:
        _run_alone(tasks, lost, min(workers, len(lost)), results, errors, count)
    if errors:
        raise SweepError(errors, results)
    return results  # type: ignore[return-value]


def _run_alone(tasks: List[tuple], lost: List[int], workers: int,
               results: List[Optional[Result]], errors: Dict[int, BaseException],
               count: Callable[[], None]) -> None:
    """Runs each lost task once more in a pool of its own, ``workers`` at a time."""
    with ThreadPoolExecutor(max_workers=workers) as runner:
        again = {i: runner.submit(_alone, tasks[i]) for i in lost}
        for i, f in again.items():
            try:
                results[i] = f.result()
            except BrokenExecutor:
                errors[i] = WorkerDied(
                    "the worker computing this mixture died, in the shared pool and again "
                    "alone in a fresh one (killed by a signal or out of memory; or a "
                    "script that sweeps on import: guard it with if __name__ == "
                    "'__main__')")
            except Exception as error:
                errors[i] = error
            count()
