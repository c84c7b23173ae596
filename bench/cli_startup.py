"""Start-up of the command line of the package this interpreter imports: the wall time
of ``--help``, of the default run and of orders 0-20, and the import time of its
module; one line ``KEY SECONDS`` each, the median of --repeat runs.

    python bench/cli_startup.py [--repeat 7]

``bash bench/compare.sh BASE cli`` runs it with an earlier commit's package and this
tree's alternately and prints the two side by side.
"""

import argparse
import statistics
import subprocess
import sys
import time

RUNS = {"cli --help": ["--help"], "cli default run": [], "cli orders 0-20": ["--orders", "0-20"]}


def wall(args) -> float:
    start = time.perf_counter()
    subprocess.run([sys.executable, "-m", "fluxmere_transport", *args], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def import_time() -> float:
    out = subprocess.run([sys.executable, "-X", "importtime", "-c", "import fluxmere_transport.cli"],
                         check=True, capture_output=True, text=True).stderr
    line = next(x for x in out.splitlines() if x.rstrip().endswith("| fluxmere_transport.cli"))
    return int(line.split("|")[1]) * 1e-6  # cumulative microseconds


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--repeat", type=int, default=7, help="runs of each (default 7)")
    a = ap.parse_args()
    if a.repeat < 1:
        ap.error("--repeat must be at least 1")
    times = {run: [] for run in RUNS}
    imports = []
    for _ in range(a.repeat):
        for run, args in RUNS.items():
            times[run].append(wall(args))
        imports.append(import_time())
    for run in RUNS:
        print(f"{run} {statistics.median(times[run]):.6f}")
    print(f"cli import {statistics.median(imports):.6f}")


if __name__ == "__main__":
    main()
