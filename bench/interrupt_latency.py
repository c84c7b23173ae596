"""How soon Ctrl-C stops a long call: the seconds from a SIGINT, sent --delay seconds
into the call, to the KeyboardInterrupt in the interpreter that runs it (the clock is
the system's monotonic one, the same in both processes); one line ``KEY SECONDS``
each, the largest of --repeat runs.

    python bench/interrupt_latency.py [--delay 0.3] [--repeat 3] [KEY ...]

The tests check that each call stops at Ctrl-C; how soon is this script's.
"""

import argparse
import signal
import subprocess
import sys
import textwrap
import time

MIXTURE = "([5.5, 10.1], [[1.5, 2.0], [2.0, 2.5]], [0.3, 0.7])"
# Each a setup and the call it stops, minutes long without the interruption.
CALLS = {
    "core construction": ("import fluxmere", f"fluxmere.cpp_Fluxmere(*{MIXTURE}, 40)"),
    "core bracket": (f"import fluxmere; model = fluxmere.cpp_Fluxmere(*{MIXTURE}, 1)", "model.H_i(80, 80, 21)"),
    "potential table": ("from fluxmere_transport.potentials import Mie, reduced_collision_integral",
                        "reduced_collision_integral(Mie(3e-10, 1e-21, 13.25, 6.5), 1, 1, 1.0)"),
    "exact sums": ("from fluxmere_transport import _core; _core.rigid_sphere.clear_table_cache()",
                   f"_core.rigid_sphere.ExactModel(*{MIXTURE}, 250)"),
    "exact matrix elements": ("from fluxmere_transport import _core",
                              f"_core.rigid_sphere.ExactModel(*{MIXTURE}, 40, precision=2**18)"),
    "exact factorisation": (f"from fluxmere_transport import _core; "
                            f"model = _core.rigid_sphere.ExactModel(*{MIXTURE}, 40, precision=2**16)",
                            "model.solve_series(2**17)"),
    "exact decimal strings": (f"from fluxmere_transport import _core; "
                              f"model = _core.rigid_sphere.ExactModel(*{MIXTURE}, 40, precision=2**17)",
                              "model.A_matrix_str()"),
}


def latency(setup: str, call: str, delay: float) -> float:
    script = textwrap.dedent(f"""
        import signal, time
        signal.signal(signal.SIGINT, signal.default_int_handler)
        {setup}
        print("ready", flush=True)
        try:
            {call}
            print("finished")
        except KeyboardInterrupt:
            print(time.monotonic())
    """)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    try:
        if child.stdout.readline() != "ready\n":
            raise SystemExit(f"the setup failed: {setup}")
        time.sleep(delay)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=600)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    if out.strip() == "finished":
        raise SystemExit(f"{call} ended within {delay} s; nothing to interrupt")
    return float(out) - sent


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("keys", nargs="*", metavar="KEY",
                        help="the calls to measure (all of them by default): " + ", ".join(CALLS))
    parser.add_argument("--delay", type=float, default=0.3, help="seconds into the call [0.3]")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each [3]")
    args = parser.parse_args()
    unknown = [key for key in args.keys if key not in CALLS]
    if unknown:
        parser.error(f"unknown KEY {unknown[0]!r}; choose from: " + ", ".join(CALLS))
    for key in args.keys or CALLS:
        worst = max(latency(*CALLS[key], args.delay) for _ in range(args.repeat))
        print(f"{key} {worst:.4f}", flush=True)


if __name__ == "__main__":
    main()
