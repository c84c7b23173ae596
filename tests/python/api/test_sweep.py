"""Sweeps over the default process pool and a thread pool: input order, failures, a
lock held by another thread while the pool starts, and a worker that dies."""

import os
import signal
import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor

import pytest

from fluxmere_transport import Series, SweepError, sweep, transport
from fluxmere_transport.sweep import process_pool
from sweep_helpers import blas_threads


@pytest.fixture
def compositions(spheres):
    # Different enough that a mix-up of the order shows in every coefficient.
    return [spheres(0.1, x1, (2.2, 3.6)) for x1 in (0.1, 0.35, 0.6, 0.85)]


def test_default_process_pool_keeps_input_order(compositions):
    results = sweep(compositions, 3, 300.0, 1e5, max_workers=2)
    assert [r.mixture for r in results] == compositions
    for m, r in zip(compositions, results):
        assert r.coefficients() == transport(m, 3, 300.0, 1e5).coefficients()


def test_thread_pool_series_and_progress(compositions):
    seen = []
    with ThreadPoolExecutor(max_workers=3) as pool:
        results = sweep(compositions, 2, 300.0, n=2e25, executor=pool, as_series=True,
                        precision=96,
                        progress=lambda done, total, elapsed: seen.append((done, total)))
    assert all(isinstance(s, Series) and s.N_max == 2 for s in results)
    assert [s.results[0].mixture for s in results] == compositions
    assert [s.results[2].n for s in results] == [2e25] * 4
    assert all(s.results[2].precision == 96 and s.check_precision == 192 for s in results)
    assert sorted(seen) == [(1, 4), (2, 4), (3, 4), (4, 4)]


@pytest.mark.parametrize("pool", ["process", "thread"])
def test_failure_names_its_index_and_keeps_the_others(compositions, pool):
    # x1 = 0 is a valid mixture description but leaves nothing to diffuse: it fails
    # inside the worker, not at submission.
    mixtures = compositions[:2] + [compositions[0].with_mole_fractions(0.0)] + compositions[2:]
    with pytest.raises(SweepError, match=r"1 of 5 mixtures failed: mixtures\[2\]: "
                                         r"ValueError: .*both species") as info:
        if pool == "thread":
            with ThreadPoolExecutor(max_workers=2) as executor:
                sweep(mixtures, 1, 300.0, 1e5, executor=executor)
        else:
            sweep(mixtures, 1, 300.0, 1e5, max_workers=2)
    err = info.value
    assert list(err.errors) == [2] and err.results[2] is None
    assert [r.mixture for i, r in enumerate(err.results) if i != 2] == compositions


def test_bad_arguments_fail_before_anything_runs(compositions):
    with pytest.raises(ValueError, match=r"mixtures\[1\] must be a Mixture"):
        sweep([compositions[0], "He-Ar"], 1, 300.0, 1e5)
    with pytest.raises(ValueError, match=r"N must be an integer >= 0"):
        sweep(compositions, -1, 300.0, 1e5)
    for workers in (0, 1025, 10 ** 6, 2.0, True):
        with pytest.raises(ValueError, match=r"max_workers must be None or an integer between 1 and 1024"):
            sweep(compositions, 1, 300.0, 1e5, max_workers=workers)
    assert sweep([], 1, 300.0, 1e5) == []


def run_python(code, timeout=120):
    """Runs ``code`` in a fresh interpreter (its own session, so that a hang is killed
    with every worker it started) that can import the shared test helpers; returns
    (status, stdout, stderr). A hang fails the test after ``timeout`` seconds."""
    helpers = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(filter(None, [helpers, os.environ.get("PYTHONPATH")]))}
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=env, start_new_session=True)
    try:
        out, err = child.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        child.communicate()
        pytest.fail(f"hung for {timeout} s")
    return child.returncode, out, err


def test_default_pool_starts_while_another_thread_holds_the_table_cache_lock():
    # The background build reports progress from inside the table build, where it
    # holds the cache's lock; the sweep starts its pool right then. Workers forked
    # from this process would start with that lock taken and wait for ever.
    status, out, err = run_python("""
        import os, threading
        from fluxmere_transport import Mixture, _core, sweep
        from mixtures import TEST_MIXTURE

        held, go_on = threading.Event(), threading.Event()

        def progress(done, total):
            held.set()
            go_on.wait(60)

        _core.rigid_sphere.clear_table_cache()
        threading.Thread(target=lambda: _core.rigid_sphere.ExactModel(
            *TEST_MIXTURE, 200, precision=64, progress=progress), daemon=True).start()
        assert held.wait(60)
        mixtures = [Mixture((4.0, 40.0), (2.2, 3.6), x1, mass_unit="u", length_unit="angstrom")
                    for x1 in (0.2, 0.8)]
        results = sweep(mixtures, 3, 300.0, 1e5, max_workers=2)
        print("done", [r.mixture.x1 for r in results], flush=True)
        os._exit(0)  # without waiting for the order-200 build
    """, timeout=60)
    assert status == 0, err
    assert out == "done [0.2, 0.8]\n"


KILLED_WORKER = """
    import sys
    from fluxmere_transport import Mixture, SweepError, sweep, transport
    from sweep_helpers import KillsItsWorker

    mixtures = [Mixture((4.0, 40.0), (2.2, 3.6), 0.05 + 0.9 * i / 11, mass_unit="u",
                        length_unit="angstrom") for i in range(12)]
    marker = sys.argv[1] if len(sys.argv) > 1 else None
    sent = list(mixtures)
    sent[5] = KillsItsWorker(mixtures[5], marker)
    seen = []
    try:
        results, failed = sweep(sent, 2, 300.0, 1e5, max_workers=3,
                                progress=lambda done, total, t: seen.append((done, total))), {}
    except SweepError as e:
        results, failed = e.results, e.errors
    expected = [transport(m, 2, 300.0, 1e5).coefficients() for m in mixtures]
    good = [i for i, r in enumerate(results) if r is not None]
    assert all(results[i].coefficients() == expected[i] for i in good)
    print(sorted(failed), {type(e).__name__ for e in failed.values()}, len(good))
    print(seen == [(k, 12) for k in range(1, 13)])
"""


def test_a_killed_worker_loses_nothing_when_its_mixture_runs_again(tmp_path):
    marker = tmp_path / "killed"
    status, out, err = run_python(KILLED_WORKER.replace("sys.argv[1] if len(sys.argv) > 1 else None",
                                                        repr(str(marker))))
    assert status == 0, err
    assert marker.exists()  # a worker was killed
    assert out.splitlines() == ["[] set() 12", "True"]


def test_a_mixture_that_kills_every_worker_fails_alone():
    status, out, err = run_python(KILLED_WORKER)
    assert status == 0, err
    assert out.splitlines() == ["[5] {'WorkerDied'} 11", "True"]


def test_workers_run_one_blas_thread():
    # numpy's BLAS starts a thread per core by default; the pool's workers, whose
    # parallelism is the pool's, keep one.
    with process_pool(2) as pool:
        assert [f.result() for f in [pool.submit(blas_threads) for _ in range(2)]] == [1, 1]
