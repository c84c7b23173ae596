"""How fast the Sonine expansion converges for a light tracer in a heavy gas: every
coefficient for N = 0..N_max from one matrix, its limit N -> infinity, and the first
order within a tolerance of that limit. Written as CSV; with --plot, the distance from
the limit against N + 1 on log-log axes.

    python examples/convergence_study.py [--mass-ratio R] [--x1 X] [--orders N_max]
        [--tolerance TOL] [--plot convergence.png] [study.csv | -]
"""

import argparse
import csv
import io
import math
import os
import sys

from fluxmere_transport import Mixture, series

NAMES = ("D12", "k_T", "alpha_T", "lambda")


def first_order_within(values, limit, tolerance):
    """The first N from which every order stays within ``tolerance`` (relative) of the
    limit, or None (NaN where an order has no value)."""
    found = None
    for N, v in enumerate(values):
        if math.isnan(v) or abs(v - limit) > tolerance * abs(limit):
            found = None
        elif found is None:
            found = N
    return found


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
    parser.add_argument("--mass-ratio", type=float, default=0.01, help="m1/m2 (default 0.01)")
    parser.add_argument("--x1", type=float, default=0.001, help="tracer fraction (0.001)")
    parser.add_argument("--orders", type=int, default=60, help="N_max (default 60)")
    parser.add_argument("--tolerance", type=float, default=1e-4, help="relative (1e-4)")
    parser.add_argument("--plot", help="write the figure to this file (.png, .svg)")
    args = parser.parse_args()

    # Equal diameters, argon's mass and size for the heavy species; 300 K, 1 atm.
    tracer = Mixture((39.948 * args.mass_ratio, 39.948), (3.64, 3.64), args.x1,
                     mass_unit="u", length_unit="angstrom")
    s = series(tracer, args.orders, T=300.0, p=101325.0)

    out = io.StringIO()
    out.write(f"# tracer m1/m2 = {args.mass_ratio!r}, x1 = {args.x1!r}, equal diameters, "
              f"N = 0..{args.orders}, exact engine\n")
    writer = csv.writer(out)
    writer.writerow(["coefficient", "first approximation", "N_max value", "limit",
                     "uncertainty", "exponent", f"first N within {args.tolerance:g}"])
    for name in NAMES:
        values, lim = s.values(name), s.limit(name)
        first = next(v for v in values if not math.isnan(v))
        # repr of a float: every digit, and no numpy type name (numpy 2 writes one)
        writer.writerow([name, *(repr(float(v)) for v in (first, values[-1], lim.value,
                                                          lim.uncertainty, lim.exponent)),
                         first_order_within(values, lim.value, args.tolerance)])
    write(args.output, out.getvalue())

    if args.plot:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt

        fig, ax = plt.subplots(figsize=(6, 4), constrained_layout=True)
        # k_T's relative distance is alpha_T's: alpha_T = k_T / (x1 x2).
        labels = {"D12": "D12", "alpha_T": "α_T", "lambda": "λ"}
        for name in labels:
            lim = s.limit(name)
            points = [(N + 1, abs(v - lim.value) / abs(lim.value))
                      for N, v in zip(s.orders, s.values(name)) if not math.isnan(v)]
            ax.loglog(*zip(*points), ".-", label=f"{labels[name]}: c = {lim.exponent:.2f}")
        ax.axhline(args.tolerance, color="grey", ls="--", lw=1, label="tolerance")
        ax.set(xlabel="N + 1", ylabel="|X(N) − X(∞)| / |X(∞)|",
               title=f"light tracer, m1/m2 = {args.mass_ratio:g}, x1 = {args.x1:g}")
        ax.legend(loc="lower left", fontsize="small")
        fig.savefig(args.plot)


if __name__ == "__main__":
    main()
