"""The exact engine under concurrency, fork, huge requests and exhausted memory.

Each scenario runs in a subprocess with a timeout, so that a regression (a hang or an
abort) fails the test instead of stopping the suite."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

PRELUDE = """
import os, sys, threading, time, warnings
from fluxmere_transport import _core
M, S, X = [5.5, 10.1], [[1.5, 2.0], [2.0, 2.5]], [0.3, 0.7]
"""
MASSES, SIGMA, X = [5.5, 10.1], [[1.5, 2.0], [2.0, 2.5]], [0.3, 0.7]
# AddressSanitizer maps terabytes of shadow memory, which no address-space limit
# leaves room for, and aborts on a failed allocation by design.
limited_memory = pytest.mark.skipif(
    os.environ.get("FLUXMERE_UNDER_SANITIZER") == "1",
    reason="an address-space limit cannot be set under AddressSanitizer")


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
                result[N] = _core.rigid_sphere.ExactModel(M, S, X, N, progress=progress)
            except StopIteration:
                pass
        for N in (300, 40):
            _core.rigid_sphere.clear_table_cache()
            result, calls = {}, []
            builder = threading.Thread(target=build, args=(N, calls))
            builder.start()
            while builder.is_alive():
                _core.rigid_sphere.clear_table_cache()
            builder.join()
            assert calls
        model = result[40]
    """,
    "from inside a progress callback": """
        for N in (300, 40):
            _core.rigid_sphere.clear_table_cache()
            calls = []
            def progress(done, total):
                calls.append(done)
                _core.rigid_sphere.clear_table_cache()
                if N == 300 and len(calls) == 6:
                    raise StopIteration("enough")
            try:
                model = _core.rigid_sphere.ExactModel(M, S, X, N, threads=2, progress=progress)
            except StopIteration:
                pass
            assert calls
    """,
}


@pytest.mark.parametrize("scenario", list(CLEAR_SCENARIOS))
def test_clearing_the_table_cache_during_a_cold_build(scenario):
    check = """
        _core.rigid_sphere.clear_table_cache()
        alone = _core.rigid_sphere.ExactModel(M, S, X, 40)
        same = all(model.bracket_sum(k, p, q) == alone.bracket_sum(k, p, q)
                   for k in ("Sx", "Ss", "S_prime", "S_prime_exchanged") for p in range(41) for q in range(41))
        print(same and model.A_matrix_str() == alone.A_matrix_str())
    """
    assert run(textwrap.dedent(CLEAR_SCENARIOS[scenario]) + textwrap.dedent(check), timeout=60) == "True"


@pytest.mark.skipif(
    os.environ.get("FLUXMERE_UNDER_SANITIZER") == "1",
    reason="a child forked under the sanitizer runtime while the builder thread allocates "
           "can stop in the runtime's own allocator (the C++ fork test covers the cache there)")
def test_fork_while_a_build_runs_in_a_thread():
    # Forks every few milliseconds while a cold build runs; each child builds a model
    # of its own (it needs the cache) and exits. A child that started with the cache's
    # lock taken would wait for ever.
    script = """
        _core.rigid_sphere.clear_table_cache()
        builder = threading.Thread(target=lambda: _core.rigid_sphere.ExactModel(M, S, X, 120))
        builder.start()
        children, hung = 0, 0
        while builder.is_alive() or children < 5:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                pid = os.fork()
            if pid == 0:
                ok = len(_core.rigid_sphere.ExactModel(M, S, X, 3).solve_series().working.d0) == 4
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


@pytest.mark.parametrize(
    "N, precision, message",
    [
        (2000, 256, r"ExactModel with N = 2000 at 256 bits would take about [\d.]+ h on one core, beyond"),
        (600, 256, r"ExactModel with N = 600 at 256 bits would need about [\d.]+ GB of memory, beyond"),
        (200, 2**19, r"ExactModel with N = 200 at 524288 bits would take about [\d.]+ h on one core"),
    ],
)
def test_a_request_beyond_reason_is_refused_at_once(N, precision, message):
    from fluxmere_transport import _core

    # Refused before any work: the engine reports progress from its first item on.
    progress = []
    with pytest.raises(ValueError, match=message):
        _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, N, precision=precision, progress=lambda *p: progress.append(p))
    assert progress == []


def test_a_solve_beyond_reason_is_refused_at_once():
    from fluxmere_transport import _core

    model = _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 60)
    progress = []
    with pytest.raises(ValueError, match=r"solve_series with N = 60 at 1048576 bits would take about [\d.]+ h"):
        model.solve_series(2**20, progress=lambda *p: progress.append(p))
    # refused before any work: the check at 2**20 bits is estimated before the working solve
    assert progress == []
    assert len(model.solve_series().working.d0) == 61  # the model is untouched


# Long accepted requests, each a setup and the one call of work(), stopped by Ctrl-C
# wherever the work is (a cold table build and the sums, the elements of a
# high-precision matrix, the columns of its factorisation, its decimal strings).
INTERRUPTED = {
    "sums": ("_core.rigid_sphere.clear_table_cache()", "_core.rigid_sphere.ExactModel(M, S, X, 250)"),
    "matrix elements": ("", "_core.rigid_sphere.ExactModel(M, S, X, 40, precision=2**18)"),
    "factorisation": ("model = _core.rigid_sphere.ExactModel(M, S, X, 40, precision=2**16)", "model.solve_series(2**17)"),
    "decimal strings": ("model = _core.rigid_sphere.ExactModel(M, S, X, 40, precision=2**17)", "model.A_matrix_str()"),
}


@pytest.mark.parametrize("stage", list(INTERRUPTED))
def test_every_accepted_request_stops_at_ctrl_c(stage):
    # SIGINT every 10 ms; only those reaching the handler from inside work() raise
    # (interrupt_inside), so the stop is the stage's own, on any machine.
    setup, call = INTERRUPTED[stage]
    script = PRELUDE + textwrap.dedent(f"""
        import signal
        sys.path.insert(0, {os.path.dirname(os.path.dirname(__file__))!r})
        from interrupt_inside import raise_inside
        {setup}
        def work():
            return {call}
        signal.signal(signal.SIGINT, raise_inside(work.__code__))
        print("ready", flush=True)
        try:
            work()
            outcome = "finished"
        except KeyboardInterrupt:
            outcome = "interrupted"
        signal.signal(signal.SIGINT, signal.SIG_IGN)  # the presses that follow, until the exit
        print(outcome)
    """)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    try:
        assert child.stdout.readline() == "ready\n", child.communicate(timeout=120)[1]
        for _ in range(12000):  # a hang fails after 120 s
            child.send_signal(signal.SIGINT)
            try:
                child.wait(timeout=0.01)
                break
            except subprocess.TimeoutExpired:
                pass
        out, err = child.communicate(timeout=10)
    finally:
        child.kill()
        child.wait()
    assert child.returncode == 0, err[-2000:]
    assert out == "interrupted\n"


# Under a limit of the address space, 400 MB above what the interpreter maps already.
MEMORY_LIMIT = """
    import resource
    def mapped():
        with open("/proc/self/status") as status:
            return next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize"))
    resource.setrlimit(resource.RLIMIT_AS, (mapped() + (400 << 20), resource.RLIM_INFINITY))
"""


@limited_memory
def test_more_than_the_memory_there_is_a_memory_error_at_once():
    script = textwrap.dedent(MEMORY_LIMIT) + textwrap.dedent("""
        progress = []  # stays empty when the error comes before any work
        try:
            _core.rigid_sphere.ExactModel(M, S, X, 250, progress=lambda *p: progress.append(p))  # about 900 MB
            print("built")
        except MemoryError as e:
            print(progress == [], "needs about" in str(e), len(_core.rigid_sphere.ExactModel(M, S, X, 20).solve_series().working.d0))
    """)
    assert run(script) == "True True 21"


@limited_memory
@pytest.mark.parametrize("threads", [1, 3])
def test_an_allocation_that_fails_inside_gmp_is_a_memory_error(threads):
    # The progress callback takes all the memory left, so GMP's next allocations fail
    # in the middle of the sums. GMP's own handling would abort the process.
    script = textwrap.dedent(MEMORY_LIMIT) + textwrap.dedent(f"""
        hog = []
        def progress(done, total):
            if not hog:
                try:
                    while True:
                        hog.append(bytearray(1 << 16))
                except MemoryError:
                    pass
                del hog[-16:]  # 1 MB for the interpreter
        try:
            _core.rigid_sphere.ExactModel(M, S, X, 150, threads={threads}, progress=progress)
            print("built")
        except MemoryError as e:
            hog.clear()
            print(type(e).__name__, len(_core.rigid_sphere.ExactModel(M, S, X, 20).solve_series().working.d0))
    """)
    assert run(script) == "MemoryError 21"
