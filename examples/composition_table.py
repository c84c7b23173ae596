"""Neon-xenon at 500 K and 2 bar over the whole composition range: one row per mole
fraction of neon, computed in parallel by sweep(), written as CSV (to a file or to
stdout) with every float at full precision.

    python examples/composition_table.py [--order N] [--points K] [ne-xe.csv | -]
"""

import argparse
import csv
import io
import os
import sys

import numpy as np

from fluxmere_transport import Mixture, __version__, sweep

NE_XE = Mixture((20.1797, 131.293), (2.58, 4.85), 0.5, mass_unit="u", length_unit="angstrom")
T, P = 500.0, 2e5  # [K], [Pa]
COLUMNS = [("x1", "1"), ("D12", "m^2/s"), ("k_T", "1"), ("alpha_T", "1"), ("D_T", "m^2/s"),
           ("lambda", "W/(m K)"), ("digits_D12", "1")]


def write(path, text):
    """``text`` to stdout for "-", else to ``path`` all at once: a temporary file
    beside it, renamed over it only when complete."""
    if path == "-":
        sys.stdout.write(text)
        return
    temporary = f"{path}.{os.getpid()}.tmp"
    try:
        with open(temporary, "w", newline="") as f:
            f.write(text)
        os.replace(temporary, path)
    finally:
        if os.path.exists(temporary):
            os.remove(temporary)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output", nargs="?", default="-", help="CSV file, or - for stdout")
    parser.add_argument("--order", type=int, default=6, help="Sonine order N (default 6)")
    parser.add_argument("--points", type=int, default=9,
                        help="mole fractions strictly between 0 and 1 (default 9)")
    args = parser.parse_args()

    fractions = np.linspace(0.0, 1.0, args.points + 2)[1:-1]
    mixtures = [NE_XE.with_mole_fractions(float(x1)) for x1 in fractions]
    results = sweep(mixtures, args.order, T=T, p=P)

    out = io.StringIO()
    out.write(f"# Ne-Xe hard spheres, T = {T:g} K, p = {P:g} Pa, Sonine order N = "
              f"{args.order}, exact engine, fluxmere {__version__}\n")
    writer = csv.writer(out)
    writer.writerow([f"{name} [{unit}]" for name, unit in COLUMNS])
    for x1, r in zip(fractions, results):
        writer.writerow([repr(float(x1)), repr(r.D12), repr(r.k_T), repr(r.alpha_T),
                         repr(r.D_T), repr(r.lambda_), r.certified_digits["D12"]])
    write(args.output, out.getvalue())


if __name__ == "__main__":
    main()
