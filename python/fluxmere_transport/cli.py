"""Command line: the convergence table of one mixture, with JSON, CSV and plot output."""

from __future__ import annotations

import argparse
import csv
import io
import json
import os
import sys
import tempfile
from pathlib import Path
from typing import Dict, List, Optional, Sequence

from .coefficients import Series, series
from .engines import DEFAULT_ENGINE, ENGINES
from .mixture import (ATM, DEFAULT_DIAMETERS_ANGSTROM, DEFAULT_MASSES_U, DEFAULT_P, DEFAULT_T,
                      DEFAULT_X1, LENGTH_UNITS, MASS_UNITS, Mixture)
from .solve import SolveError

PROG = "fluxmere-transport"
PRESSURE_UNITS = {"Pa": 1.0, "kPa": 1e3, "bar": 1e5, "atm": ATM}
PLOT_FORMATS = {".png": "png", ".svg": "svg"}
PLOT_HINT = ("--plot needs matplotlib, which is not installed: "
             "install the plot extra with  python -m pip install 'fluxmere[plot]'  "
             "(or  pip install '.[plot]'  from a checkout)")
# Columns of the CSV and keys of each order in the JSON.
COLUMNS = ["N", "D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda",
           "rel_change_D12", "rel_change_k_T", "rel_change_lambda", "solve_time_s"]


class UsageError(Exception):
    """A bad argument: one line on stderr, exit status 2."""


class _Parser(argparse.ArgumentParser):
    def error(self, message: str):  # type: ignore[override]
        raise UsageError(message)


def _parser() -> argparse.ArgumentParser:
    p = _Parser(
        prog=PROG,
        description="Transport coefficients of a binary hard-sphere mixture against the "
                    "Sonine order N: D12, k_T, alpha_T and lambda with their relative "
                    "change per order. The default is a helium-argon-like pair at 300 K "
                    "and 1 atm, orders 0 to 5.")
    g = p.add_argument_group("mixture")
    g.add_argument("--masses", nargs=2, type=float, metavar=("M1", "M2"),
                   default=list(DEFAULT_MASSES_U),
                   help="particle masses (default %(default)s u, helium and argon)")
    g.add_argument("--mass-unit", choices=sorted(MASS_UNITS), default="u",
                   help="unit of --masses (default u)")
    g.add_argument("--diameters", nargs=2, type=float, metavar=("SIGMA1", "SIGMA2"),
                   default=list(DEFAULT_DIAMETERS_ANGSTROM),
                   help="like-pair hard-sphere diameters (default %(default)s angstrom)")
    g.add_argument("--sigma12", type=float, default=None,
                   help="unlike-pair diameter (default the mean of the two)")
    g.add_argument("--length-unit", choices=sorted(LENGTH_UNITS), default="angstrom",
                   help="unit of --diameters and --sigma12 (default angstrom)")
    g.add_argument("--x1", type=float, default=DEFAULT_X1,
                   help="mole fraction of species 1 (default %(default)s)")
    g = p.add_argument_group("state")
    g.add_argument("-T", "--temperature", type=float, default=DEFAULT_T,
                   help="temperature [K] (default 300)")
    s = g.add_mutually_exclusive_group()
    s.add_argument("-p", "--pressure", type=float, default=None,
                   help="pressure (default 1 atm)")
    s.add_argument("--density", type=float, default=None,
                   help="number density [1/m^3], instead of a pressure")
    g.add_argument("--pressure-unit", choices=list(PRESSURE_UNITS), default=None,
                   help="unit of --pressure (default Pa; atm when -p is not given)")
    g = p.add_argument_group("orders")
    g.add_argument("-N", "--max-order", type=int, default=5,
                   help="highest Sonine order N (default 5)")
    g.add_argument("--min-order", type=int, default=0,
                   help="lowest order shown in the table and files (default 0)")
    g.add_argument("--engine", choices=sorted(ENGINES), default=DEFAULT_ENGINE,
                   help=f"how the matrix is built (default {DEFAULT_ENGINE})")
    g = p.add_argument_group("output")
    g.add_argument("--json", type=Path, metavar="FILE", help="write the results as JSON")
    g.add_argument("--csv", type=Path, metavar="FILE", help="write the table as CSV")
    g.add_argument("--plot", type=Path, metavar="FILE",
                   help="write a convergence plot, PNG or SVG by the suffix (plot extra)")
    g.add_argument("--progress", action="store_true",
                   help="one line per order on stderr (default only when stderr is a terminal)")
    return p


def _check_output(option: str, path: Optional[Path]) -> None:
    if path is None:
        return
    if path.is_dir():
        raise UsageError(f"{option}: {str(path)!r} is a directory")
    parent = path.parent if str(path.parent) else Path(".")
    if not parent.is_dir():
        raise UsageError(f"{option}: the directory {str(parent)!r} does not exist")
    if not os.access(parent, os.W_OK):
        raise UsageError(f"{option}: the directory {str(parent)!r} is not writable")


def _plot_format(path: Path) -> str:
    fmt = PLOT_FORMATS.get(path.suffix.lower())
    if fmt is None:
        raise UsageError(f"--plot: the file name must end in .png or .svg; got {str(path)!r}")
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        raise UsageError(PLOT_HINT) from None
    return fmt


def _arguments(argv: Optional[Sequence[str]]):
    args = _parser().parse_args(argv)
    if args.pressure_unit is not None and args.pressure is None:
        raise UsageError("--pressure-unit: needs --pressure")
    try:
        mixture = Mixture(args.masses, args.diameters, args.x1, args.sigma12,
                          mass_unit=args.mass_unit, length_unit=args.length_unit)
    except ValueError as e:
        raise UsageError(str(e)) from None
    if args.density is not None:
        p, n = None, args.density
    elif args.pressure is not None:
        p, n = args.pressure * PRESSURE_UNITS[args.pressure_unit or "Pa"], None
    else:
        p, n = DEFAULT_P, None
    if args.max_order < 0:
        raise UsageError(f"--max-order must be an integer >= 0; got {args.max_order}")
    if not 0 <= args.min_order <= args.max_order:
        raise UsageError(f"--min-order must lie in [0, --max-order = {args.max_order}]; "
                         f"got {args.min_order}")
    max_order = ENGINES[args.engine].max_order
    if args.max_order > max_order:
        raise UsageError(f"--max-order must be <= {max_order} for the {args.engine} engine; "
                         f"got {args.max_order}")
    for option in ("json", "csv", "plot"):
        _check_output(f"--{option}", getattr(args, option))
    plot_format = None
    if args.plot is not None:
        plot_format = _plot_format(args.plot)
        if args.max_order < 1:
            raise UsageError("--plot: the convergence plot needs --max-order >= 1 "
                             "(the thermal quantities need N >= 1)")
    return args, mixture, p, n, plot_format


def _rows(s: Series, min_order: int) -> List[Dict[str, Optional[float]]]:
    rel = {k: s.relative_change(k) for k in ("D12", "k_T", "lambda")}
    rows = []
    for r, t in zip(s.results, s.solve_times):
        if r.N < min_order:
            continue
        row: Dict[str, Optional[float]] = {"N": r.N}
        for k, v in r.coefficients().items():
            row[k] = v
        for k, v in rel.items():
            row[f"rel_change_{k}"] = v[r.N]
        row["solve_time_s"] = t
        rows.append(row)
    return rows


def _fmt(v: Optional[float], spec: str) -> str:
    return "-" if v is None else format(v, spec)


def format_table(s: Series, mixture: Mixture, min_order: int = 0) -> str:
    """The readable table: one line per order."""
    r0 = s.results[0]
    lines = [
        f"binary hard-sphere mixture: m1 = {mixture.m1:.6e} kg, m2 = {mixture.m2:.6e} kg, "
        f"sigma1 = {mixture.sigma1:.4e} m, sigma2 = {mixture.sigma2:.4e} m, "
        f"sigma12 = {mixture.sigma12:.4e} m, x1 = {mixture.x1:g}",
        f"T = {r0.T:g} K, p = {r0.p:.6g} Pa (n = {r0.n:.6e} 1/m^3); matrix of order "
        f"{s.N_max} ({r0.engine} engine) built in {s.build_time * 1e3:.2f} ms",
        f"{'N':>3} {'D12 [m^2/s]':>13} {'k_T':>13} {'alpha_T':>13} {'lambda [W/(m K)]':>16}"
        f" {'dD12/D12':>10} {'dk_T/k_T':>10} {'dlam/lam':>10} {'solve [ms]':>10}",
    ]
    for row in _rows(s, min_order):
        lines.append(
            f"{row['N']:>3} {_fmt(row['D12'], '13.6e')} {_fmt(row['k_T'], '13.6e'):>13}"
            f" {_fmt(row['alpha_T'], '13.6e'):>13} {_fmt(row['lambda'], '16.6e'):>16}"
            f" {_fmt(row['rel_change_D12'], '+10.2e'):>10}"
            f" {_fmt(row['rel_change_k_T'], '+10.2e'):>10}"
            f" {_fmt(row['rel_change_lambda'], '+10.2e'):>10}"
            f" {row['solve_time_s'] * 1e3:10.3f}")  # type: ignore[operator]
    return "\n".join(lines) + "\n"


def _json(s: Series, mixture: Mixture, min_order: int) -> bytes:
    r0 = s.results[0]
    doc = {
        "mixture": {"masses_kg": list(mixture.masses), "diameters_m": list(mixture.diameters),
                    "sigma12_m": mixture.sigma12, "mole_fractions": list(mixture.mole_fractions)},
        "T_K": r0.T, "p_Pa": r0.p, "n_per_m3": r0.n, "engine": r0.engine,
        "N_max": s.N_max, "build_time_s": s.build_time,
        "orders": _rows(s, min_order),
    }
    return (json.dumps(doc, indent=2) + "\n").encode()


def _csv(s: Series, min_order: int) -> bytes:
    buf = io.StringIO()
    w = csv.writer(buf, lineterminator="\n")
    w.writerow(COLUMNS)
    for row in _rows(s, min_order):
        w.writerow(["" if row[k] is None else repr(row[k]) for k in COLUMNS])
    return buf.getvalue().encode()


def _plot(s: Series, mixture: Mixture, fmt: str) -> bytes:
    import matplotlib
    from matplotlib.figure import Figure  # no pyplot: no global state, no display

    N = s.orders
    D12, k_T, lam = s.values("D12"), s.values("k_T"), s.values("lambda")
    fig = Figure(figsize=(7.0, 4.8))
    ax = fig.add_subplot()
    ax.plot(N, [v / D12[0] for v in D12], "o-", label="D12(N) / D12(0)")
    if k_T[1]:
        ax.plot(N[1:], [v / k_T[1] for v in k_T[1:]], "s-", label="k_T(N) / k_T(1)")
    ax.plot(N[1:], [v / lam[1] for v in lam[1:]], "^-", label="lambda(N) / lambda(1)")
    ax.set_xlabel("Sonine order N")
    ax.set_ylabel("ratio to the lowest order")
    ax.set_xticks(N)
    r0 = s.results[0]
    k_text = "k_T(1) = 0" if not k_T[1] else f"k_T(1) = {k_T[1]:.4g}"
    ax.set_title(
        f"m1/m2 = {mixture.m1 / mixture.m2:.4g}, x1 = {mixture.x1:g}, T = {r0.T:g} K, "
        f"p = {r0.p:.6g} Pa\nD12(0) = {D12[0]:.4g} m²/s, {k_text}, "
        f"lambda(1) = {lam[1]:.4g} W/(m K)", fontsize=10)
    ax.grid(True, alpha=0.3)
    ax.legend()
    fig.tight_layout()
    buf = io.BytesIO()
    # SVG text stays text (searchable, editable); no date, so equal runs give equal files.
    with matplotlib.rc_context({"svg.fonttype": "none", "svg.hashsalt": "fluxmere"}):
        fig.savefig(buf, format=fmt, metadata={"Date": None} if fmt == "svg" else None)
    return buf.getvalue()


def write_atomic(path: Path, data: bytes) -> None:
    """Writes ``data`` to a temporary file beside ``path`` and renames it over ``path``, so
    a reader sees the old file or the whole new one, never a part."""
    fd, tmp = tempfile.mkstemp(dir=str(path.parent) or ".", prefix=f".{path.name}.",
                               suffix=".tmp")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(tmp, 0o666 & ~umask)  # mkstemp makes 0600; give the usual mode
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line; returns the exit status (0, 1 on a failed solve or write,
    2 on a bad argument)."""
    try:
        args, mixture, p, n, plot_format = _arguments(argv)
    except UsageError as e:
        print(f"{PROG}: error: {e}", file=sys.stderr)
        return 2
    show_progress = args.progress or sys.stderr.isatty()

    def progress(N: int, elapsed: float) -> None:
        print(f"order {N}/{args.max_order} done, {elapsed:.3f} s elapsed",
              file=sys.stderr, flush=True)

    try:
        s = series(mixture, args.max_order, args.temperature, p, n=n, engine=args.engine,
                   progress=progress if show_progress else None)
    except SolveError as e:
        print(f"{PROG}: error: {e}", file=sys.stderr)
        return 1
    except ValueError as e:  # temperature, pressure, density, both species present
        print(f"{PROG}: error: {e}", file=sys.stderr)
        return 2
    # Everything is rendered before anything is written.
    outputs = []
    if args.json is not None:
        outputs.append((args.json, _json(s, mixture, args.min_order)))
    if args.csv is not None:
        outputs.append((args.csv, _csv(s, args.min_order)))
    if args.plot is not None:
        outputs.append((args.plot, _plot(s, mixture, plot_format)))
    try:
        for path, data in outputs:
            write_atomic(path, data)
    except OSError as e:
        print(f"{PROG}: error: cannot write {e.filename}: {e.strerror}", file=sys.stderr)
        return 1
    sys.stdout.write(format_table(s, mixture, args.min_order))
    return 0
