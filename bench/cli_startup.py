"""Start-up of the command line: wall time of --help and of the default run, and the
import time of its module, for the installed package against the package of another
git revision (default main), side by side in one run.

The other revision's Python files are taken with ``git archive`` into a scratch
directory and run with the installed extensions copied beside them, so both sides use
the same compiled engines and only the Python start-up differs.

    python bench/cli_startup.py [--before REV] [--repeat 7]
"""

import argparse
import glob
import io
import os
import shutil
import statistics
import subprocess
import sys
import tarfile
import tempfile
import time

import fluxmere_transport

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = {"--help": ["--help"], "default run": [], "orders 0-20": ["--orders", "0-20"]}


def package_of(rev: str, scratch: str) -> str:
    """A copy of the package at ``rev`` with the installed extensions; its parent dir."""
    tar = subprocess.run(["git", "-C", ROOT, "archive", rev, "python/fluxmere_transport"],
                         check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as t:
        t.extractall(scratch)
    target = os.path.join(scratch, "python", "fluxmere_transport")
    installed = os.path.dirname(fluxmere_transport.__file__)
    for so in glob.glob(os.path.join(installed, "*.so")):
        shutil.copy(so, target)
    return os.path.join(scratch, "python")


def wall(args, env) -> float:
    start = time.perf_counter()
    subprocess.run([sys.executable, "-m", "fluxmere_transport", *args], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def import_time(env) -> float:
    out = subprocess.run([sys.executable, "-X", "importtime", "-c",
                          "import fluxmere_transport.cli"], env=env, check=True,
                         capture_output=True, text=True).stderr
    line = next(x for x in out.splitlines() if x.rstrip().endswith("| fluxmere_transport.cli"))
    return int(line.split("|")[1]) * 1e-6  # cumulative microseconds


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--before", default="main", help="git revision to compare with")
    ap.add_argument("--repeat", type=int, default=7)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        envs = {"after": dict(os.environ),
                a.before: {**os.environ, "PYTHONPATH": package_of(a.before, scratch)}}
        times = {(side, run): [] for side in envs for run in RUNS}
        imports = {side: [] for side in envs}
        for _ in range(a.repeat):  # interleaved, so that load changes hit both sides
            for side, env in envs.items():
                for run, args in RUNS.items():
                    times[side, run].append(wall(args, env))
                imports[side].append(import_time(env))
    print(f"median of {a.repeat} runs, {os.cpu_count()} cores; seconds")
    print(f"{'':22}" + "".join(f"{side:>14}" for side in envs))
    for run in RUNS:
        print(f"{run:22}" + "".join(f"{statistics.median(times[side, run]):14.3f}"
                                    for side in envs))
    print(f"{'import of the cli':22}" + "".join(f"{statistics.median(imports[side]):14.3f}"
                                                 for side in envs))


if __name__ == "__main__":
    main()
