"""The exact engine under concurrency, fork, huge requests and exhausted memory.

Each scenario runs in a subprocess with a timeout, so that a regression (a hang or an
abort) fails the test instead of stopping the suite."""

import subprocess
import sys
import textwrap

import pytest

PRELUDE = """
import os, sys, threading, time, warnings
from fluxmere_transport import _exact
M, S, X = [5.5, 10.1], [[1.5, 2.0], [2.0, 2.5]], [0.3, 0.7]
"""


def run(script, timeout=120):
    """Runs the script in a fresh interpreter; its last line of output, or a failure
    naming the timeout or the exit status."""
    try:
        done = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(script)],
                              capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        pytest.fail(f"hung for {timeout} s")
    assert done.returncode == 0, f"exit status {done.returncode}: {done.stderr[-2000:]}"
    return done.stdout.strip().splitlines()[-1]


# Both used to wait for ever: the builder held the cache's lock while its progress
# callback waited for the interpreter lock, which the clearing thread held while it
# waited for the cache's lock. At N = 300 the tables take long enough for the progress
# to be reported while they are built; the build is stopped from its callback after
# a few reports, and then a whole model at N = 40, built the same way, is checked
# against one built alone.
CLEAR_SCENARIOS = {
    "from another thread": """
        def build(N, calls):
            def progress(done, total):
                calls.append(done)
                if N == 300 and len(calls) == 6:
                    raise StopIteration("enough")
            try:
                result[N] = _exact.ExactModel(M, S, X, N, progress=progress)
            except StopIteration:
                pass
        for N in (300, 40):
            _exact.clear_table_cache()
            result, calls = {}, []
            builder = threading.Thread(target=build, args=(N, calls))
            builder.start()
            while builder.is_alive():
                _exact.clear_table_cache()
            builder.join()
            assert calls
        model = result[40]
    """,
    "from inside a progress callback": """
        for N in (300, 40):
            _exact.clear_table_cache()
            calls = []
            def progress(done, total):
                calls.append(done)
                _exact.clear_table_cache()
                if N == 300 and len(calls) == 6:
                    raise StopIteration("enough")
            try:
                model = _exact.ExactModel(M, S, X, N, threads=2, progress=progress)
            except StopIteration:
                pass
            assert calls
    """,
}


@pytest.mark.parametrize("scenario", list(CLEAR_SCENARIOS))
def test_clearing_the_table_cache_during_a_cold_build(scenario):
    check = """
        _exact.clear_table_cache()
        alone = _exact.ExactModel(M, S, X, 40)
        same = all(model.bracket_sum(k, p, q) == alone.bracket_sum(k, p, q)
                   for k in ("Sx", "Ss", "S_prime", "S_prime_exchanged") for p in range(41) for q in range(41))
        print(same and model.A_matrix_str() == alone.A_matrix_str())
    """
    assert run(textwrap.dedent(CLEAR_SCENARIOS[scenario]) + textwrap.dedent(check), timeout=60) == "True"


def test_fork_while_a_build_runs_in_a_thread():
    # Forks every few milliseconds while a cold build runs; each child builds a model
    # of its own (it needs the cache) and exits. A child that started with the cache's
    # lock taken would wait for ever.
    script = """
        _exact.clear_table_cache()
        builder = threading.Thread(target=lambda: _exact.ExactModel(M, S, X, 120))
        builder.start()
        children, hung = 0, 0
        while builder.is_alive() or children < 5:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                pid = os.fork()
            if pid == 0:
                ok = len(_exact.ExactModel(M, S, X, 3).solve_series()["d0"]) == 4
                os._exit(0 if ok else 1)
            children += 1
            deadline = time.monotonic() + 20
            while True:
                done, status = os.waitpid(pid, os.WNOHANG)
                if done:
                    assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
                    break
                if time.monotonic() > deadline:
                    os.kill(pid, 9)
                    os.waitpid(pid, 0)
                    hung += 1
                    break
                time.sleep(0.001)
            if hung:
                break
            time.sleep(0.01)
        builder.join()
        print(children, hung)
    """
    children, hung = map(int, run(script, timeout=180).split())
    assert hung == 0 and children >= 5
