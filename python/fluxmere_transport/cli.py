"""Command line: the convergence table of one mixture, with certified digits, the limit
N -> infinity, and JSON, CSV and plot output."""

from __future__ import annotations

import argparse
import csv
import io
import json
import os
import re
import sys
import tempfile
import time
from decimal import Decimal
from pathlib import Path
from typing import Dict, List, Optional, Sequence, TextIO

from .coefficients import Series, series
from .engines import (DEFAULT_ENGINE, DEFAULT_PRECISION, ENGINES, MAX_PRECISION, MAX_THREADS,
                      MIN_PRECISION)
from .limits import MIN_TAIL_ORDERS, Limit
from .mixture import (ATM, DEFAULT_DIAMETERS_ANGSTROM, DEFAULT_MASSES_U, DEFAULT_P, DEFAULT_T,
                      DEFAULT_X1, LENGTH_UNITS, MASS_UNITS, Mixture)
from .solve import SolveError

PROG = "fluxmere-transport"
PRESSURE_UNITS = {"Pa": 1.0, "kPa": 1e3, "bar": 1e5, "atm": ATM}
PLOT_FORMATS = {".png": "png", ".svg": "svg"}
PLOT_HINT = ("--plot needs matplotlib, which is not installed: "
             "install the plot extra with  python -m pip install 'fluxmere[plot]'  "
             "(or  pip install '.[plot]'  from a checkout)")
# The coefficients of the table, and those extrapolated to N -> infinity.
SHOWN = ("D12", "k_T", "alpha_T", "lambda")
DIGITS_OF = ("D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda")
# Columns of the CSV and keys of each order in the JSON.
COLUMNS = (["N", "D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda",
            "rel_change_D12", "rel_change_k_T", "rel_change_lambda", "solve_time_s"]
           + [f"digits_{k}" for k in DIGITS_OF])
#: Exit status after Ctrl-C (128 + SIGINT, as a shell reports it).
INTERRUPTED = 130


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
                    "change per order, the digits each value can vouch for, and their "
                    "limit N -> infinity extrapolated from the tail. The default is a "
                    "helium-argon-like pair at 300 K and 1 atm, orders 0 to 5, with the "
                    "exact engine.")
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
    g = p.add_argument_group("orders and arithmetic")
    g.add_argument("-N", "--max-order", type=int, default=None,
                   help="highest Sonine order N (default 5)")
    g.add_argument("--min-order", type=int, default=None,
                   help="lowest order shown in the table and files (default 0)")
    g.add_argument("--orders", metavar="A-B", default=None,
                   help="the orders A to B: the same as --min-order A --max-order B")
    g.add_argument("--engine", choices=sorted(ENGINES), default=DEFAULT_ENGINE,
                   help=f"how the matrix is built and solved (default {DEFAULT_ENGINE}: "
                        f"exact sums, solves at --precision bits, N <= "
                        f"{ENGINES['exact'].max_order}; double: the double-precision "
                        f"model, N <= {ENGINES['double'].max_order})")
    g.add_argument("--precision", type=int, default=DEFAULT_PRECISION, metavar="BITS",
                   help=f"working precision of the exact engine (default {DEFAULT_PRECISION}; "
                        f"certified against twice as many bits)")
    g.add_argument("--threads", type=int, default=1, metavar="N",
                   help="threads of the exact engine (default 1; the results do not "
                        "depend on it)")
    g = p.add_argument_group("output")
    g.add_argument("--json", type=Path, metavar="FILE", help="write the results as JSON")
    g.add_argument("--csv", type=Path, metavar="FILE", help="write the table as CSV")
    g.add_argument("--plot", type=Path, metavar="FILE",
                   help="write a convergence plot, PNG or SVG by the suffix (plot extra)")
    g.add_argument("--progress", action="store_true",
                   help="progress on stderr: the exact engine's stages and one line per "
                        "order (default only when stderr is a terminal)")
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


def _orders(args) -> None:
    """Sets args.min_order and args.max_order from --orders, -N and --min-order."""
    if args.orders is not None:
        if args.max_order is not None or args.min_order is not None:
            raise UsageError("--orders: not allowed with --max-order or --min-order")
        m = re.fullmatch(r"\s*(\d+)\s*-\s*(\d+)\s*", args.orders)
        if m is None or int(m.group(1)) > int(m.group(2)):
            raise UsageError(f"--orders must be A-B with integers 0 <= A <= B; "
                             f"got {args.orders!r}")
        args.min_order, args.max_order = int(m.group(1)), int(m.group(2))
    else:
        args.max_order = 5 if args.max_order is None else args.max_order
        args.min_order = 0 if args.min_order is None else args.min_order
    if args.max_order < 0:
        raise UsageError(f"--max-order must be an integer >= 0; got {args.max_order}")
    if not 0 <= args.min_order <= args.max_order:
        raise UsageError(f"--min-order must lie in [0, --max-order = {args.max_order}]; "
                         f"got {args.min_order}")
    max_order = ENGINES[args.engine].max_order
    if args.max_order > max_order:
        raise UsageError(f"--max-order must be <= {max_order} for the {args.engine} engine; "
                         f"got {args.max_order}")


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
    _orders(args)
    if not MIN_PRECISION <= args.precision <= MAX_PRECISION:
        raise UsageError(f"--precision must be between {MIN_PRECISION} and {MAX_PRECISION} "
                         f"bits; got {args.precision}")
    if not 1 <= args.threads <= MAX_THREADS:
        raise UsageError(f"--threads must be between 1 and {MAX_THREADS}; got {args.threads}")
    for option in ("json", "csv", "plot"):
        _check_output(f"--{option}", getattr(args, option))
    plot_format = None
    if args.plot is not None:
        plot_format = _plot_format(args.plot)
        if args.max_order < 1:
            raise UsageError("--plot: the convergence plot needs --max-order >= 1 "
                             "(the thermal quantities need N >= 1)")
    return args, mixture, p, n, plot_format


def _rows(s: Series, min_order: int) -> List[Dict[str, object]]:
    rel = {k: s.relative_change(k) for k in ("D12", "k_T", "lambda")}
    rows = []
    for r, t in zip(s.results, s.solve_times):
        if r.N < min_order:
            continue
        row: Dict[str, object] = {"N": r.N}
        for k, v in r.coefficients().items():
            row[k] = v
        for k, v in rel.items():
            change = float(v[r.N])
            row[f"rel_change_{k}"] = None if change != change else change  # NaN: undefined
        row["solve_time_s"] = t
        for k in DIGITS_OF:
            row[f"digits_{k}"] = r.certified_digits[k]
        rows.append(row)
    return rows


def _limits(s: Series) -> Dict[str, Optional[Limit]]:
    return {k: s.limit(k) for k in SHOWN}


def _fmt(v: Optional[object], fmt: str) -> str:
    return "-" if v is None else format(v, fmt)


def _digits_text(row: Dict[str, object]) -> str:
    return "/".join("-" if row[f"digits_{k}"] is None else str(row[f"digits_{k}"])
                    for k in ("D12", "k_T", "lambda"))


def _arithmetic(s: Series) -> str:
    r0 = s.results[0]
    if s.engine == "exact":
        return (f"exact engine: exact sums, {r0.precision}-bit solves checked at "
                f"{s.check_precision} bits")
    return "double engine: digits checked against the exact engine at the same order"


def format_table(s: Series, mixture: Mixture, min_order: int = 0,
                 limits: Optional[Dict[str, Optional[Limit]]] = None) -> str:
    """The readable table: one line per order, then the limit N -> infinity."""
    if limits is None:
        limits = _limits(s)
    r0 = s.results[0]
    solve = (f"every order solved at two precisions in {s.solve_time * 1e3:.2f} ms"
             if s.engine == "exact" else f"solved in {s.solve_time * 1e3:.2f} ms")
    timed = s.engine != "exact"
    lines = [
        f"binary hard-sphere mixture: m1 = {mixture.m1:.6e} kg, m2 = {mixture.m2:.6e} kg, "
        f"sigma1 = {mixture.sigma1:.4e} m, sigma2 = {mixture.sigma2:.4e} m, "
        f"sigma12 = {mixture.sigma12:.4e} m, x1 = {mixture.x1:g}",
        f"T = {r0.T:g} K, p = {r0.p:.6g} Pa (n = {r0.n:.6e} 1/m^3); matrix of order "
        f"{s.N_max} ({r0.engine} engine) built in {s.build_time * 1e3:.2f} ms, {solve}",
        f"{_arithmetic(s)}; digits: significant digits certified (D12/k_T/lambda)",
        f"{'N':>3} {'D12 [m^2/s]':>13} {'k_T':>13} {'alpha_T':>13} {'lambda [W/(m K)]':>16}"
        f" {'dD12/D12':>10} {'dk_T/k_T':>10} {'dlam/lam':>10} {'digits':>9}"
        + (f" {'solve [ms]':>10}" if timed else ""),
    ]
    for row in _rows(s, min_order):
        line = (f"{row['N']:>3} {_fmt(row['D12'], '13.6e')} {_fmt(row['k_T'], '13.6e'):>13}"
                f" {_fmt(row['alpha_T'], '13.6e'):>13} {_fmt(row['lambda'], '16.6e'):>16}"
                f" {_fmt(row['rel_change_D12'], '+10.2e'):>10}"
                f" {_fmt(row['rel_change_k_T'], '+10.2e'):>10}"
                f" {_fmt(row['rel_change_lambda'], '+10.2e'):>10}"
                f" {_digits_text(row):>9}")
        if timed:
            line += f" {row['solve_time_s'] * 1e3:10.3f}"  # type: ignore[operator]
        lines.append(line)
    if any(v is not None for v in limits.values()):
        value = {k: None if v is None else v.value for k, v in limits.items()}
        error = {k: None if v is None else v.uncertainty for k, v in limits.items()}
        first, last = next(v.orders for v in limits.values() if v is not None)
        lines += [
            f"{'inf':>3} {_fmt(value['D12'], '13.6e')} {_fmt(value['k_T'], '13.6e'):>13}"
            f" {_fmt(value['alpha_T'], '13.6e'):>13} {_fmt(value['lambda'], '16.6e'):>16}"
            f"  N -> infinity: a + b (N+1)^-c fitted to the tail of N <= {last}",
            f"{'+-':>3} {_fmt(error['D12'], '13.1e')} {_fmt(error['k_T'], '13.1e'):>13}"
            f" {_fmt(error['alpha_T'], '13.1e'):>13} {_fmt(error['lambda'], '16.1e'):>16}"
            f"  (at least the whole correction from order {last})",
        ]
    else:
        lines.append(f"N -> infinity: the extrapolation needs at least {MIN_TAIL_ORDERS} "
                     f"orders with a value (--max-order >= {MIN_TAIL_ORDERS})")
    return "\n".join(lines) + "\n"


def _decimals(s: Series, min_order: int) -> Optional[Dict[str, List[Optional[str]]]]:
    # The exact engine's values, rounded to their certified digits (None without any).
    if s.results[0].decimals is None:
        return None
    out: Dict[str, List[Optional[str]]] = {}
    for k in DIGITS_OF:
        texts: List[Optional[str]] = []
        for r in s.results[min_order:]:
            v: Optional[Decimal] = r.decimals[k]  # type: ignore[index]
            digits = r.certified_digits[k]
            texts.append(None if v is None or not digits else format(v, f".{digits - 1}e"))
        out[k] = texts
    return out


def _json(s: Series, mixture: Mixture, min_order: int, threads: int,
          limits: Dict[str, Optional[Limit]]) -> bytes:
    r0 = s.results[0]
    doc = {
        "mixture": {"masses_kg": list(mixture.masses), "diameters_m": list(mixture.diameters),
                    "sigma12_m": mixture.sigma12, "mole_fractions": list(mixture.mole_fractions)},
        "T_K": r0.T, "p_Pa": r0.p, "n_per_m3": r0.n, "engine": r0.engine,
        "precision_bits": r0.precision, "check_precision_bits": s.check_precision,
        "threads": threads, "N_max": s.N_max, "build_time_s": s.build_time,
        "solve_time_s": s.solve_time, "reference_time_s": s.reference_time,
        "orders": _rows(s, min_order),
        "limits": {k: None if v is None else v.as_dict() for k, v in limits.items()},
        "decimals": _decimals(s, min_order),
    }
    return (json.dumps(doc, indent=2) + "\n").encode()


def _csv(s: Series, min_order: int, limits: Dict[str, Optional[Limit]]) -> bytes:
    buf = io.StringIO()
    w = csv.writer(buf, lineterminator="\n")
    w.writerow(COLUMNS)
    for row in _rows(s, min_order):
        w.writerow(["" if row[k] is None else repr(row[k]) for k in COLUMNS])
    # The limits as two more rows, N = "inf" and "inf_uncertainty".
    if any(v is not None for v in limits.values()):
        for label, attr in (("inf", "value"), ("inf_uncertainty", "uncertainty")):
            w.writerow([label] + ["" if limits.get(k) is None else repr(getattr(limits[k], attr))
                                  for k in COLUMNS[1:]])
    return buf.getvalue().encode()


def _plot(s: Series, mixture: Mixture, fmt: str, limits: Dict[str, Optional[Limit]]) -> bytes:
    import matplotlib
    from matplotlib.figure import Figure  # no pyplot: no global state, no display

    N = s.orders
    D12, k_T, lam = s.values("D12"), s.values("k_T"), s.values("lambda")
    known = [k for k in ("D12", "k_T", "lambda") if limits.get(k) is not None]
    fig = Figure(figsize=(7.0, 7.2 if known else 4.8))
    if known:
        ax, near = fig.subplots(2, 1, sharex=True, gridspec_kw={"height_ratios": [3, 2]})
    else:
        ax, near = fig.add_subplot(), None
    curves = [("D12", N, D12, D12[0], "o-", "D12(N) / D12(0)"),
              ("lambda", N[1:], lam[1:], lam[1], "^-", "lambda(N) / lambda(1)")]
    if k_T[1]:
        curves.insert(1, ("k_T", N[1:], k_T[1:], k_T[1], "s-", "k_T(N) / k_T(1)"))
    marker = len(N) <= 30
    for name, x, y, ref, style, label in curves:
        line, = ax.plot(x, [v / ref for v in y], style if marker else "-", label=label,
                        markersize=4)
        lim = limits.get(name)
        if lim is None:
            continue
        # The limit N -> infinity: its band and value, in the curve's colour.
        colour = line.get_color()
        lo, hi = sorted(((lim.value - lim.uncertainty) / ref,
                         (lim.value + lim.uncertainty) / ref))
        ax.axhspan(lo, hi, color=colour, alpha=0.25, linewidth=0)
        ax.axhline(lim.value / ref, color=colour, linestyle="--", linewidth=0.8)
        if near is not None:
            # How far each order is from the limit, against the limit's uncertainty.
            scale = abs(lim.value)
            gaps = [(n, abs(v - lim.value) / scale) for n, v in zip(x, y)
                    if v is not None and v != lim.value]
            near.semilogy([g[0] for g in gaps], [g[1] for g in gaps],
                          style if marker else "-", color=colour, markersize=4,
                          label=f"{name}: |X(N) - X(inf)| / |X(inf)|")
            near.axhline(lim.uncertainty / scale, color=colour, linestyle="--",
                         linewidth=0.8)
    ax.set_ylabel("ratio to the lowest order (band: limit N -> inf)")
    bottom = near if near is not None else ax
    bottom.set_xlabel("Sonine order N")
    if near is not None:
        near.set_ylabel("distance from the limit\n(dashed: its uncertainty)")
        near.grid(True, alpha=0.3, which="both")
        near.legend(fontsize=7)
    if len(N) <= 20:
        bottom.set_xticks(N)
    r0 = s.results[0]
    k_text = "k_T(1) = 0" if not k_T[1] else f"k_T(1) = {k_T[1]:.4g}"
    ax.set_title(
        f"m1/m2 = {mixture.m1 / mixture.m2:.4g}, x1 = {mixture.x1:g}, T = {r0.T:g} K, "
        f"p = {r0.p:.6g} Pa\nD12(0) = {D12[0]:.4g} m²/s, {k_text}, "
        f"lambda(1) = {lam[1]:.4g} W/(m K)", fontsize=10)
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8, loc="lower right")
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


STAGES = {"matrix": "building the matrix", "solve": "solving every order",
          "check": "checking at twice the precision"}


class _Progress:
    """The stderr progress of a run: the exact engine's stages (in place on a terminal,
    a line per tenth otherwise) and one line per order."""

    def __init__(self, stream: TextIO, N_max: int, precision: int, in_place: bool):
        self.stream, self.N_max, self.in_place = stream, N_max, in_place
        self.bits = {"matrix": precision, "solve": precision, "check": 2 * precision}
        self.start = time.perf_counter()
        self.open_line = False
        self.last: Dict[str, int] = {}

    def end_line(self) -> None:
        if self.open_line:
            self.stream.write("\n")
            self.stream.flush()
            self.open_line = False

    def stage(self, stage: str, done: int, total: int) -> None:
        percent = 100 if total <= 0 else min(100, 100 * done // total)
        text = (f"{STAGES.get(stage, stage)} (order {self.N_max}, {self.bits.get(stage, 0)} "
                f"bits): {percent:3d}%, {time.perf_counter() - self.start:.2f} s")
        if self.in_place:
            self.stream.write(f"\r{text:<78}")
            self.stream.flush()
            self.open_line = True
        elif percent // 10 != self.last.get(stage, -1):
            self.last[stage] = percent // 10
            print(text, file=self.stream, flush=True)

    def order(self, N: int, elapsed: float) -> None:
        self.end_line()
        print(f"order {N}/{self.N_max} done, {elapsed:.3f} s elapsed",
              file=self.stream, flush=True)


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line; returns the exit status (0, 1 on a failed solve or write,
    2 on a bad argument, 130 after Ctrl-C)."""
    try:
        args, mixture, p, n, plot_format = _arguments(argv)
    except UsageError as e:
        print(f"{PROG}: error: {e}", file=sys.stderr)
        return 2
    tty = sys.stderr.isatty()
    report = _Progress(sys.stderr, args.max_order, args.precision, in_place=tty)
    show = args.progress or tty
    try:
        try:
            s = series(mixture, args.max_order, args.temperature, p, n=n, engine=args.engine,
                       precision=args.precision, threads=args.threads,
                       progress=report.order if show else None,
                       work_progress=report.stage if show and args.engine == "exact" else None)
        except SolveError as e:
            report.end_line()
            print(f"{PROG}: error: {e}", file=sys.stderr)
            return 1
        except ValueError as e:  # temperature, pressure, density, both species present
            report.end_line()
            print(f"{PROG}: error: {e}", file=sys.stderr)
            return 2
        # Everything is rendered before anything is written.
        limits = _limits(s)
        outputs = []
        if args.json is not None:
            outputs.append((args.json, _json(s, mixture, args.min_order, args.threads, limits)))
        if args.csv is not None:
            outputs.append((args.csv, _csv(s, args.min_order, limits)))
        if args.plot is not None:
            outputs.append((args.plot, _plot(s, mixture, plot_format, limits)))
        table = format_table(s, mixture, args.min_order, limits)
        try:
            for path, data in outputs:
                write_atomic(path, data)
        except OSError as e:
            print(f"{PROG}: error: cannot write {e.filename}: {e.strerror}", file=sys.stderr)
            return 1
    except KeyboardInterrupt:
        # Each file is written whole or not at all; before the writes, nothing is.
        report.end_line()
        print(f"{PROG}: interrupted", file=sys.stderr)
        return INTERRUPTED
    sys.stdout.write(table)
    return 0
