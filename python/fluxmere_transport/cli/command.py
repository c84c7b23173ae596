"""Command line: the convergence table of one mixture, with certified digits, the limit
N -> infinity, and JSON, CSV and plot output. This module parses and wires; the outputs
are rendered by :mod:`.report` and :mod:`.plot` and written by :mod:`.outputs`.

Only what ``--help`` needs is imported up front; numpy, the engines' extensions,
matplotlib and tqdm load when a run needs them.
"""

from __future__ import annotations

import argparse
import errno
import os
import re
import sys
from typing import List, Optional, Sequence, Tuple

from .._extensions import EXTENSION_ERROR_START
from .._threads import one_blas_thread
from .._version import __version__
from ..engines.caps import (DEFAULT_ENGINE, DEFAULT_PRECISION, MAX_ORDER, MAX_PRECISION,
                            MAX_THREADS, MIN_PRECISION)
from ..mixture import DEFAULT_DIAMETERS_ANGSTROM, DEFAULT_MASSES_U, DEFAULT_X1
from .interrupts import Stopped, exit_status, signal_name, stop_signals_raise
from .outputs import STDOUT, OutputError, Target, is_full, targets, write_all
from .parse_potentials import (FAMILIES, like_and_unlike, potential_inputs, species_values,
                               temperatures)
from .streams import Diagnostics, open_standard_fds, silence_stdout, write_stdout
from .units import (DENSITY, ENERGY, LENGTH, MASS, OUTPUT_UNITS, PRESSURE, TEMPERATURE,
                    UNIT_SYSTEMS, Quantity, UnitError, has_unit, output_units, positive,
                    quantities, quantity)

PROG = "fluxmere-transport"
PLOT_FORMATS = {".png": "png", ".svg": "svg", ".pdf": "pdf"}
PLOT_HINT = ("--plot needs matplotlib, which is not installed: "
             "install the plot extra with  python -m pip install 'fluxmere[plot]'  "
             "(or  pip install '.[plot]'  from a checkout)")
#: The orders of a run with --min-order alone (without --orders, -N or --min-order the
#: order is chosen from the convergence; see --rtol).
DEFAULT_ORDERS = (0, 20)
#: Exit statuses besides 0 and 128 + a signal.
FAILED, BAD_ARGUMENT, BROKEN_PIPE = 1, 2, 128 + 13

EPILOG = f"""\
values with units: -p 2bar (or -p 2 bar), -T 300K, --density "2.4e25 1/m^3", --masses
"4.0026 u" "39.948 u" (or --masses 4.0026 39.948 u), --diameters 2.18 3.64 angstrom. A
bare number is in the unit of --mass-unit, --length-unit or --pressure-unit (defaults u,
angstrom, atm: -p 2 is 2 atm), K for -T, 1/m^3 for --density and K for --epsilon
(eps/kB). Units: pressure {', '.join(PRESSURE)}; temperature {', '.join(TEMPERATURE)};
mass {', '.join(MASS)}; length {', '.join(LENGTH)}; density {', '.join(DENSITY)};
energy {', '.join(ENERGY)}.

refused as no molecule or gas: a heavier mass outside 1e-31 .. 1e-15 kg, a larger
diameter (or sigma, sigma12) outside 1e-12 .. 1e-7 m, and a state denser than
n sigma^3 = 0.94 (where hard spheres freeze; the coefficients are a dilute gas's).

output units (--units): the systems {' or '.join(UNIT_SYSTEMS)} (default si), or units by
kind, a later one overriding an earlier one (--units cgs; --units "cm^2/s, uPa s"):
{chr(10).join(f"  {k} {', '.join(t)}" for k, t in OUTPUT_UNITS.items())}
The table's and the CSV's headers, the JSON's "units" and the plot's axes name them.

outputs: --json -, --csv - or --plot - (a PNG, not to a terminal) writes that output
to standard output instead of the table (as with other tools' "-o -"; progress and
errors stay on stderr). The files are
written all or nothing, only once everything is computed; a device (/dev/null) or a
FIFO is written into, never replaced; a symlink's target is written; a replaced file
keeps its permissions.

exit status: 0 done; 1 a solve failed, the memory ran out or an output could not be
written (one line on stderr, nothing replaced); 2 a bad argument (nothing computed or written); 128 + the
signal after Ctrl-C (130), SIGHUP (129) or SIGTERM (143), writing nothing; 141 when
standard output is a pipe closed by its reader (quietly, as the shell reports a tool
stopped by SIGPIPE)."""


class UsageError(Exception):
    """A bad argument: one line on stderr, exit status 2."""


class _Parser(argparse.ArgumentParser):
    def error(self, message: str):  # type: ignore[override]
        raise UsageError(message)


def _parser() -> argparse.ArgumentParser:
    p = _Parser(
        prog=PROG, epilog=EPILOG, formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Transport coefficients of a binary mixture (rigid spheres, or "
                    "Lennard-Jones, Mie or inverse-power potentials) against the "
                    "Sonine order N, or against T at the highest order (-T "
                    "start:stop:step): D12, k_T, alpha_T, lambda and the viscosity eta "
                    "(N <= 150, rigid spheres) with their relative change per order, the "
                    "digits each value can vouch for, and their limit N -> infinity "
                    "extrapolated from the tail. The default is a helium-argon-like pair "
                    "at 300 K and 1 atm, orders 0 to the one chosen from the convergence "
                    "(see --rtol), with the exact engine.")
    p.add_argument("--version", action="version", version=f"{PROG} {__version__}")
    g = p.add_argument_group("mixture")
    g.add_argument("--masses", nargs="+", metavar="M",
                   help="the two particle masses, each with an optional unit (default "
                        f"{DEFAULT_MASSES_U[0]} {DEFAULT_MASSES_U[1]} u, helium and argon); "
                        "one mass for a pure gas (then one diameter, or one --sigma and "
                        "--epsilon), whose results are D_self, lambda and eta")
    g.add_argument("--mass-unit", choices=list(MASS), default="u",
                   help="unit of bare numbers in --masses (default u)")
    g.add_argument("--diameters", nargs="+", metavar="SIGMA",
                   help="the two like-pair hard-sphere diameters (default "
                        f"{DEFAULT_DIAMETERS_ANGSTROM[0]} {DEFAULT_DIAMETERS_ANGSTROM[1]} "
                        "angstrom)")
    g.add_argument("--sigma12", default=None, nargs="+", metavar="SIGMA",
                   help="unlike-pair diameter, or with --potential the unlike length scale "
                        "(default the mean of the two)")
    g.add_argument("--length-unit", choices=list(LENGTH), default="angstrom",
                   help="unit of bare numbers in --diameters, --sigma and --sigma12 (default "
                        "angstrom)")
    g.add_argument("--potential", choices=list(FAMILIES), default=None,
                   help="pair potentials instead of --diameters (--sigma and --epsilon alone: "
                        "lj): lj (Lennard-Jones 12-6), mie "
                        "(n-m, --exponents n m), ipl (eps (sigma/r)^n, --exponents n; 4: "
                        "Maxwell molecules) or hs (rigid spheres of diameter --sigma); their "
                        "digits are estimates, not bounds")
    g.add_argument("--sigma", nargs="+", metavar="SIGMA",
                   help="the two like-pair length scales of --potential (--sigma12: the "
                        "unlike one, default the mean)")
    g.add_argument("--epsilon", nargs="+", metavar="EPS",
                   help="the two like-pair well depths eps/kB of --potential, in K (or with "
                        f"an energy unit: {', '.join(u for u in ENERGY if u != 'K')})")
    g.add_argument("--epsilon12", default=None, nargs="+", metavar="EPS",
                   help="the unlike well depth eps12/kB (default the geometric mean)")
    g.add_argument("--exponents", nargs="+", metavar="X",
                   help="the exponents: n m for mie, n for ipl")
    g.add_argument("--mole-fractions", nargs="+", metavar="X", default=None,
                   help="the K mole fractions of three or more species (given with K --masses, "
                        "K --diameters or K --sigma and --epsilon; -N the order, default 10)")
    g.add_argument("--x1", default=None,
                   help="mole fraction of species 1, strictly between 0 and 1 "
                        f"(default {DEFAULT_X1}; not for a pure gas)")
    g = p.add_argument_group("state")
    g.add_argument("-T", "--temperature", default=["300 K"], nargs="+", metavar="T",
                   help="temperature (default 300 K; a bare number is in K), or a range "
                        "start:stop:step (200:2000:50, 1e2:1e3:5e1 or 25:125:25degC: numbers in any "
                        "float notation, one optional unit after the step; stop included when it "
                        "lands on it) "
                        "for a table against T at the highest order")
    s = g.add_mutually_exclusive_group()
    s.add_argument("-p", "--pressure", default=None, nargs="+", metavar="P",
                   help="pressure (default 1 atm; a bare number is in --pressure-unit)")
    s.add_argument("--density", default=None, nargs="+", metavar="N",
                   help="number density instead of a pressure (a bare number is in 1/m^3)")
    g.add_argument("--pressure-unit", choices=list(PRESSURE), default=None,
                   help="unit of a bare -p number (default atm)")
    g = p.add_argument_group("orders and arithmetic")
    g.add_argument("-N", "--max-order", default=None,
                   help="highest Sonine order N (default: chosen from the convergence, see "
                        "--rtol; with --rtol, the highest order it may choose)")
    g.add_argument("--min-order", default=None,
                   help=f"lowest order shown in the table and files (default "
                        f"{DEFAULT_ORDERS[0]})")
    g.add_argument("--orders", metavar="A-B", default=None,
                   help="the orders A to B: the same as --min-order A --max-order B")
    g.add_argument("--rtol", default=None, metavar="RTOL",
                   help="choose the order from the convergence: the lowest N >= 2 at which "
                        "the relative change per order of every coefficient is within RTOL "
                        "(the default without -N, --orders or --min-order, with the tolerance "
                        "each value's digits support: one unit in the last of at most 7 "
                        "digits, never below 1e-7); up to -N or "
                        "the end of --orders, by default 100 for rigid spheres, 40 for "
                        "potentials, 12 for the double engine. The header says which order "
                        "and why")
    g.add_argument("--engine", choices=sorted(MAX_ORDER), default=DEFAULT_ENGINE,
                   help=f"how the matrix is built and solved (default {DEFAULT_ENGINE}: "
                        f"exact sums, solves at --precision bits, N <= "
                        f"{MAX_ORDER['exact']}; double: the double-precision "
                        f"model, N <= {MAX_ORDER['double']})")
    g.add_argument("--precision", default=str(DEFAULT_PRECISION), metavar="BITS",
                   help=f"working precision of the exact engine (default {DEFAULT_PRECISION}; "
                        f"certified against twice as many bits)")
    g.add_argument("--threads", default="1", metavar="N",
                   help="threads of the exact engine (default 1; the results do not "
                        "depend on it)")
    g.add_argument("--no-viscosity", dest="viscosity", action="store_false",
                   help="leave out the viscosity eta (its matrix is not built; at high "
                        "orders it costs more than the other coefficients together); "
                        "D12, k_T, alpha_T and lambda are unchanged")
    g = p.add_argument_group("output")
    g.add_argument("--json", metavar="FILE", help="write the results as JSON ('-': stdout)")
    g.add_argument("--csv", metavar="FILE", help="write the table as CSV ('-': stdout)")
    g.add_argument("--plot", metavar="FILE",
                   help="write a convergence plot, PNG, SVG or PDF by the suffix ('-': PNG on "
                        "stdout; plot extra)")
    g.add_argument("--units", nargs="+", metavar="UNIT", default=None,
                   help="units of the coefficients in the table, CSV, JSON and plot: si "
                        "(default), cgs, or units such as cm^2/s, uPa s, mW/(m K) (see below)")
    g.add_argument("--progress", action="store_true",
                   help="progress on stderr: the exact engine's stages and one line per "
                        "order (default only when stderr is a terminal)")
    g.add_argument("--quiet", action="store_true", help="no progress, even on a terminal")
    return p


def _orders(args) -> None:
    """Sets args.min_order, args.max_order (None: the cap of the chosen order, set with
    the mixture), args.rtol (a float or None) and args.auto (whether the order is chosen
    from the convergence) from --orders, -N, --min-order and --rtol."""
    args.auto = args.rtol is not None or (args.orders is None and args.max_order is None
                                          and args.min_order is None)
    if args.rtol is not None:
        args.rtol = _rtol(args.rtol)
    if args.orders is not None:
        if args.max_order is not None or args.min_order is not None:
            raise UsageError("--orders: not allowed with --max-order or --min-order")
        m = re.fullmatch(r"\s*(\d+)\s*-\s*(\d+)\s*", args.orders)
        if m is None or int(m.group(1)) > int(m.group(2)):
            raise UsageError(f"--orders must be A-B with integers 0 <= A <= B; "
                             f"got {args.orders!r}")
        args.min_order, args.max_order = int(m.group(1)), int(m.group(2))
    else:
        if args.max_order is not None:
            args.max_order = _integer("--max-order", args.max_order, 0)
        elif not args.auto:
            args.max_order = DEFAULT_ORDERS[1]
        args.min_order = (DEFAULT_ORDERS[0] if args.min_order is None
                          else _integer("--min-order", args.min_order, 0))
    if args.max_order is None:
        return
    if not 0 <= args.min_order <= args.max_order:
        raise UsageError(f"--min-order must lie in [0, --max-order = {args.max_order}]; "
                         f"got {args.min_order}")
    max_order = MAX_ORDER[args.engine]
    if args.max_order > max_order:
        why = (f" (its double-precision sums overflow from N = {max_order + 1}; the exact "
               f"engine goes to N = {MAX_ORDER['exact']})" if args.engine == "double" else "")
        raise UsageError(f"--max-order must be <= {max_order} for the {args.engine} engine"
                         f"{why}; got {args.max_order}")


def _rtol(text: str) -> float:
    from ..order_choice import check_rtol

    try:
        value = float(text)
    except ValueError:
        raise UsageError(f"--rtol must be a number strictly between 0 and 1; "
                         f"got {text!r}") from None
    try:
        return check_rtol(value)  # type: ignore[return-value]
    except ValueError as e:
        raise UsageError(f"--{e}") from None


def _auto_cap(args, mixture) -> None:
    """The highest order the chosen order may take, where --max-order did not set it."""
    from ..order_choice import CAP, kind

    if args.max_order is None:
        args.max_order = CAP[kind(mixture, args.engine)]
        if args.min_order > args.max_order:
            raise UsageError(f"--min-order must lie in [0, {args.max_order}] (the highest "
                             f"order chosen from the convergence); got {args.min_order}")


def _integer(option: str, text: str, low: int, high: Optional[int] = None) -> int:
    """An integer option in [low, high], refused with one wording for every option."""
    rule = f"an integer >= {low}" if high is None else f"an integer between {low} and {high}"
    try:
        value = int(text.strip())
    except ValueError:
        raise UsageError(f"{option} must be {rule}; got {text!r}") from None
    if value < low or (high is not None and value > high):
        raise UsageError(f"{option} must be {rule}; got {value}")
    return value


def _x1(text: str) -> str:
    text = text.strip()
    try:
        x1 = float(text)
    except ValueError:
        raise UsageError(f"--x1 must be a number strictly between 0 and 1; got {text!r}") from None
    if not 0.0 < x1 < 1.0:
        raise UsageError(f"--x1 must lie strictly between 0 and 1 (both species present; "
                         f"for a tracer use a small x1 such as 1e-8); got {text}")
    return text.strip()


def _pair(option: str, texts: Optional[List[str]], default: Tuple[float, float],
          table, unit: str, count: Optional[int] = None) -> Tuple[Quantity, ...]:
    """The values of ``option``, one per species: ``count`` of them (None: the one or
    two given, one for a pure gas)."""
    if texts is None:
        texts = [str(default[0]), str(default[1])]
    values = species_values(option, texts, table, unit, count)
    for q in values:
        positive(option, q)
    return values


#: Options whose value is a number with a unit, typed as one word or two ("-p 2 bar").
_WORDS_OPTIONS = ("temperature", "pressure", "density", "sigma12", "epsilon12")
#: Options that take a file name, which may start with "-" and a digit.
_FILE_OPTIONS = ("--json", "--csv", "--plot")
_NEGATIVE_NUMBER = re.compile(r"-\.?\d")


def _as_values(argv: Sequence[str]) -> List[str]:
    """``argv`` with a word such as "-5K" or "-1e3" kept as a value: argparse would take
    it for an option (and say "expected one argument"), as it takes only plain negative
    numbers for values. A leading space keeps it a value (the parsers strip it); a file
    name such as "-1.json" is joined to its option ("--json=-1.json"), unchanged."""
    out: List[str] = []
    for word in argv:
        if _NEGATIVE_NUMBER.match(word):
            if out and out[-1] in _FILE_OPTIONS:
                out[-1] += "=" + word
                continue
            word = " " + word
        out.append(word)
    return out


def _join_words(args) -> None:
    """The options of _WORDS_OPTIONS as one string each ("2 bar")."""
    for name in _WORDS_OPTIONS:
        words = getattr(args, name)
        if words is not None:
            setattr(args, name, " ".join(w.strip() for w in words))


def _check_range(option: str, qs: Sequence[Quantity], kind: str, bare: bool,
                 unit_option: str) -> None:
    """Refuses the largest of ``qs`` outside the range of molecules (see
    mixture.MASS_RANGE and LENGTH_RANGE), with the unit the numbers look like."""
    from ..mixture import in_range, likely_unit, range_text, unit_name

    largest = max(qs, key=lambda q: q.si)
    if in_range(kind, largest.si):
        return
    subject = ("" if len(qs) == 1 else
               "the heavier mass " if kind == "mass" else "the larger of the two ")
    got = ", ".join(str(q) for q in qs)
    message = f"{option}: {subject}must lie within {range_text(kind)}; got {got}"
    hint = likely_unit(kind, float(largest.number), largest.unit)
    notes = []
    if bare:
        notes.append(f"a bare {option} number is in {largest.unit}, the {unit_option}")
    if hint is not None:
        numbers = " ".join(q.number for q in qs)
        notes.append(f"{'they look' if len(qs) > 1 else 'it looks'} like "
                     f"{unit_name(kind, hint)}: write {option} {numbers} {hint}")
    raise UsageError(message + (f" ({'; '.join(notes)})" if notes else ""))


def _check_dilute(mixture, inputs, args) -> None:
    """Refuses a state (at any temperature of a range) denser than a gas, with the
    unit of a bare -p."""
    from .._validate import state
    from ..mixture import check_dilute

    q = inputs.pressure if inputs.pressure is not None else inputs.density
    if inputs.pressure is None:
        subject, hint = f"--density: {q}", "lower the density"
    elif args.pressure is not None and args.pressure_unit is None and not has_unit([args.pressure]):
        subject = f"-p: {q}"
        hint = (f"a bare -p number is in {q.unit} (--pressure-unit): for pascals write "
                f"-p {q.number}Pa")
    else:
        subject = f"-p: {q}"
        hint = "lower the pressure (-p; default 1 atm) or raise -T"
    p = None if inputs.pressure is None else inputs.pressure.si
    n = None if inputs.density is None else inputs.density.si
    for T in ([inputs.T] if inputs.T_range is None else inputs.T_range[1]):
        try:
            T_, _, n_ = state(T.si, p, n)
        except ValueError:
            return  # the computation refuses it with its own message
        try:
            check_dilute(mixture, T_, n_, subject, hint)
        except ValueError as e:
            raise UsageError(str(e)) from None


def _lennard_jones_by_default(args) -> None:
    """--sigma and --epsilon without --potential mean Lennard-Jones potentials."""
    given = [o for o, v in (("--sigma", args.sigma), ("--epsilon", args.epsilon)) if v is not None]
    if args.potential is not None or not given:
        return
    if args.diameters is not None:
        raise UsageError(f"{given[0]}: not with --diameters (--sigma and --epsilon give "
                         f"Lennard-Jones potentials, --diameters rigid spheres)")
    if args.exponents is not None:
        raise UsageError("--exponents: needs --potential mie or ipl (--sigma and --epsilon "
                         "alone mean Lennard-Jones)")
    if len(given) == 1:
        missing = ("--epsilon", "well depths eps/kB (in K, or with an energy unit)") \
            if given[0] == "--sigma" else ("--sigma", "length scales")
        raise UsageError(f"{missing[0]}: {given[0]} without --potential means Lennard-Jones "
                         f"potentials, which need the like-pair {missing[1]} as "
                         f"{missing[0]}")
    args.potential = "lj"


def _inputs(args):
    """The run's inputs as typed (report.Inputs) and the Mixture, T, p, n in SI."""
    from ..mixture import Mixture
    from .report import Inputs

    if args.pressure_unit is not None and args.pressure is None:
        raise UsageError("--pressure-unit: needs --pressure")
    masses = _pair("--masses", args.masses, DEFAULT_MASSES_U, MASS, args.mass_unit)
    _check_range("--masses", masses, "mass", not has_unit(args.masses or ["u"]), "--mass-unit")
    pure = len(masses) == 1
    _lennard_jones_by_default(args)
    if pure:
        _one_species(args)
    potential = potential_inputs(args, len(masses))
    if potential is None:
        diameters = _pair("--diameters", args.diameters, DEFAULT_DIAMETERS_ANGSTROM, LENGTH,
                          args.length_unit, len(masses))
        _check_range("--diameters", diameters, "length",
                     not has_unit(args.diameters or ["m"]), "--length-unit")
        sigma12 = None
        if args.sigma12 is not None:
            sigma12 = quantity("--sigma12", args.sigma12, LENGTH, args.length_unit)
            positive("--sigma12", sigma12)
    else:
        diameters, sigma12 = potential.sigma, potential.sigma12
        _check_range("--sigma", diameters, "length", not has_unit(args.sigma), "--length-unit")
    if sigma12 is not None:
        _check_range("--sigma12", [sigma12], "length", not has_unit([args.sigma12]),
                     "--length-unit")
    x1 = None if pure else _x1(str(DEFAULT_X1) if args.x1 is None else args.x1)
    T_range = temperatures(args.temperature)
    if T_range is None:
        T = quantity("-T", args.temperature, TEMPERATURE, "K")
        positive("-T", T)
    else:
        T = T_range[0]
    pressure = density = None
    if args.density is not None:
        density = quantity("--density", args.density, DENSITY, "1/m^3")
        positive("--density", density)
    else:
        pressure = quantity("-p", "1" if args.pressure is None else args.pressure,
                            PRESSURE, args.pressure_unit or "atm")
        positive("-p", pressure)
    _orders(args)
    args.precision = _integer("--precision", args.precision, MIN_PRECISION, MAX_PRECISION)
    args.threads = _integer("--threads", args.threads, 1, MAX_THREADS)
    if args.units is not None:
        args.units = output_units("--units", args.units)
    if potential is not None and potential.family != "hs" and args.engine != "exact":
        raise UsageError(f"--engine: the {args.engine} engine is the rigid-sphere model only; "
                         f"--potential {potential.family} needs --engine exact")
    try:
        if pure:
            like = diameters[0].si if potential is None else like_and_unlike(potential)[0][0]
            mixture = Mixture.pure(masses[0].si, like)
        elif potential is None:
            mixture = Mixture((masses[0].si, masses[1].si), (diameters[0].si, diameters[1].si),
                              float(x1), None if sigma12 is None else sigma12.si)
        else:
            like, unlike = like_and_unlike(potential)
            if potential.family == "hs":
                mixture = Mixture((masses[0].si, masses[1].si), like, float(x1), unlike)
            else:
                mixture = Mixture((masses[0].si, masses[1].si), like, float(x1), unlike=unlike)
    except ValueError as e:
        if potential is not None and potential.family != "hs":
            raise UsageError(f"--potential {potential.family}: {e}") from None
        raise UsageError(_option_names(str(e), args)) from None
    if args.auto:
        _auto_cap(args, mixture)
    if potential is not None and potential.family != "hs":
        from ..engines.potential import MAX_POTENTIAL_ORDER
        if args.max_order > MAX_POTENTIAL_ORDER:
            raise UsageError(f"--max-order must be <= {MAX_POTENTIAL_ORDER} with --potential "
                             f"{potential.family}; got {args.max_order}")
    inputs = Inputs(masses, diameters, sigma12, x1, T, pressure, density, args.engine,
                    args.precision, args.threads, args.min_order, args.max_order,
                    potential, None if T_range is None else (args.temperature.strip(), T_range),
                    args.auto, args.rtol)
    _check_dilute(mixture, inputs, args)
    return inputs, mixture


def _one_species(args) -> None:
    """Refuses, for a pure gas (one mass), the options of a second species."""
    for option, value in (("--x1", args.x1), ("--sigma12", args.sigma12),
                          ("--epsilon12", args.epsilon12)):
        if value is not None:
            raise UsageError(f"{option}: a pure gas (one mass in --masses) has no "
                             f"{'mole fraction' if option == '--x1' else 'unlike pair'}; "
                             f"give two masses for a binary mixture")
    if args.diameters is None and args.potential is None:
        raise UsageError("--diameters: a pure gas (one mass in --masses) needs its diameter "
                         "(--diameters SIGMA), or one --sigma and --epsilon (Lennard-Jones, "
                         "or the family of --potential)")


def _plot_format(path: str) -> str:
    fmt = "png" if path == STDOUT else PLOT_FORMATS.get(os.path.splitext(path)[1].lower())
    if fmt is None:
        raise UsageError(f"--plot: the file name must end in {', '.join(PLOT_FORMATS)}; "
                         f"got {path!r}")
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        raise UsageError(PLOT_HINT) from None
    return fmt


# The library's argument names, as the command line spells them.
_OPTION_OF = {"T": "-T", "p": "-p", "n": "--density", "N_max": "--max-order",
              "mole_fractions": "--x1", "masses": "--masses", "diameters": "--diameters",
              "sigma12": "--sigma12", "precision": "--precision", "threads": "--threads",
              "mixture": "--masses, --diameters"}


def _option_names(message: str, args) -> str:
    """``message`` with the names of its subject (the text before " must ", ": " or
    " (") replaced by the options the user typed; p and n both stand for the one given,
    and an index (masses[1]) or a unit suffix (masses[1] in kg) is dropped."""
    m = re.match(r"([\w\[\], =.+-]+?)( must |: | \()", message)
    if m is None:
        return message
    state = "--density" if getattr(args, "density", None) is not None else "-p"
    # with --potential the pairs are given by --sigma and --epsilon (and the unlike ones)
    option_of = dict(_OPTION_OF)
    if getattr(args, "potential", None) not in (None, "hs"):
        unlike = [o for o, v in (("--sigma12", args.sigma12), ("--epsilon12", args.epsilon12)) if v is not None]
        exponents = ["--exponents"] if args.exponents is not None else []
        option_of["mixture"] = ", ".join(["--masses", "--sigma", "--epsilon"] + exponents + unlike)
        option_of["potentials"] = "--epsilon, --epsilon12" if args.epsilon12 is not None else "--epsilon"
    names: List[str] = []
    for word in m.group(1).split(","):
        word = word.strip()
        base = re.match(r"\w+", word)
        if base is None or base.group(0) not in option_of and base.group(0) not in "pn":
            option = word
        else:
            rest = word[base.end():]
            option = state if base.group(0) in ("p", "n") else option_of[base.group(0)]
            option += "" if rest.startswith(("[", " in ")) else rest
        for o in option.split(", "):
            if o not in names:
                names.append(o)
    return ", ".join(names) + message[m.end(1):]


def _cannot_write(err: Diagnostics, e: OSError) -> int:
    if isinstance(e, BrokenPipeError):
        silence_stdout()
        return BROKEN_PIPE
    where = e.filename if e.filename is not None else "standard output"
    reason = e.strerror or os.strerror(e.errno or errno.EIO)
    err.line(f"{PROG}: error: cannot write {where}: {reason}")
    if where == "standard output" or is_full(e):
        silence_stdout()
    return FAILED


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command line; returns the exit status (see the epilog of ``--help``)."""
    stdout_closed = open_standard_fds()
    err = Diagnostics(sys.stderr)
    one_blas_thread()  # before numpy loads: the CLI's matrices are small
    if stdout_closed:
        err.line(f"{PROG}: error: cannot write standard output: it is closed")
        return FAILED
    committed: List[bool] = []
    try:
        with stop_signals_raise():
            return _run(argv, err, committed)
    except (KeyboardInterrupt, Stopped) as e:
        err.write("\n" if err.isatty() else "")
        what = "every output was already written" if committed else "nothing was written"
        err.line(f"{PROG}: interrupted ({signal_name(e)}): {what}")
        return exit_status(e)
    except OSError as e:  # stdout of --help or --version
        return _cannot_write(err, e)
    except ImportError as e:  # a library that cannot be mapped (no address space left)
        err.line(f"{PROG}: error: cannot load what the computation needs: {_first_reason(e)}")
        return FAILED
    except MemoryError as e:
        # the engines' own refusals name the request; the interpreter's say nothing
        what = f": {e}" if str(e) else ""
        written = "every output was already written" if committed else "nothing was written"
        err.line(f"{PROG}: error: out of memory{what}; {written} (lower the order or the "
                 f"precision, or give the process more memory)")
        return FAILED


def _first_reason(e: BaseException) -> str:
    """The first line of the message that says what to do: the package's own, which
    names the extension and the library that could not be loaded, where the chain of
    an exception and those it arose from has one; else the innermost message's (the
    loader's, under a third-party library's advice)."""
    reason, inner = type(e).__name__, e
    while inner is not None:
        text = str(inner).strip()
        if text.startswith(EXTENSION_ERROR_START):
            return text.splitlines()[0]
        if text:
            reason = text.splitlines()[0]
        inner = inner.__cause__ or inner.__context__
    return reason


def _run(argv: Optional[Sequence[str]], err: Diagnostics, committed: List[bool]) -> int:
    try:
        args = _parser().parse_args(_as_values(sys.argv[1:] if argv is None else argv))
        _join_words(args)
    except UsageError as e:
        err.line(f"{PROG}: error: {e}")
        return BAD_ARGUMENT
    except SystemExit as e:  # --help, --version: argparse printed to stdout
        sys.stdout.flush()
        return int(e.code or 0)
    from . import multicomponent
    if multicomponent.is_species_run(args):
        return multicomponent.run(args, err, committed, PROG, BAD_ARGUMENT,
                                  lambda r, o, t: _write_outputs(r, o, t, err, committed))
    try:
        inputs, mixture = _inputs(args)
        outputs = targets([("--json", args.json), ("--csv", args.csv), ("--plot", args.plot)])
        plot_format = _plot_format(args.plot) if args.plot is not None else None
        if any(t.option == "--plot" and t.real == STDOUT for t in outputs) and os.isatty(1):
            raise UsageError("--plot: standard output is a terminal; redirect it to a file "
                             "or name one")
        if plot_format is not None and args.max_order < 1:
            raise UsageError("--plot: the convergence plot needs --max-order >= 1 "
                             "(the thermal quantities need N >= 1)")
    except (UsageError, UnitError, OutputError) as e:
        err.line(f"{PROG}: error: {e}")
        return BAD_ARGUMENT
    return _compute_and_write(args, inputs, mixture, outputs, plot_format, err, committed)


def _compute_and_write(args, inputs, mixture, outputs: List[Target],
                       plot_format: Optional[str], err: Diagnostics,
                       committed: List[bool]) -> int:
    from . import series_view as view
    from . import report
    from .in_units import in_units
    from ..coefficients import series
    from .progress import Progress
    from ..solve import SolveError

    show = not args.quiet and (args.progress or err.isatty())
    if inputs.T_range is not None:
        return _sweep_and_write(args, inputs, mixture, outputs, plot_format, err, committed,
                                show)
    progress = Progress(err, args.max_order, args.precision,  # type: ignore[arg-type]
                        bars=err.isatty())
    p = None if inputs.pressure is None else inputs.pressure.si
    n = None if inputs.density is None else inputs.density.si
    try:
        s = series(mixture, _order_argument(args), inputs.T.si, p, n=n, engine=args.engine,
                   rtol=args.rtol,
                   precision=args.precision, threads=args.threads,
                   viscosity=args.viscosity, progress=progress.order if show else None,
                   work_progress=progress.stage if show and args.engine == "exact" else None)
    except SolveError as e:
        progress.close()
        err.line(f"{PROG}: error: {e}")
        return FAILED
    except ValueError as e:  # a state whose coefficients leave the double range
        progress.close()
        err.line(f"{PROG}: error: {_option_names(str(e), args)}")
        return BAD_ARGUMENT
    finally:
        progress.close()
    if args.units is not None:
        s = in_units(s, args.units)
    if inputs.min_order > s.N_max:
        # --min-order above the order chosen: its last order is shown
        import dataclasses
        inputs = dataclasses.replace(inputs, min_order=s.N_max)
    # Everything is rendered before anything is written.
    limits = view.limits(s)
    rendered = []
    for t in outputs:
        if t.option == "--json":
            rendered.append((t, report.json_bytes(s, inputs, limits)))
        elif t.option == "--csv":
            rendered.append((t, report.csv_bytes(s, inputs, limits)))
        else:
            from .plot import figure_bytes
            rendered.append((t, figure_bytes(s, plot_format, limits=limits,
                                             title=_plot_title(inputs, mixture))))
    return _write_outputs(rendered, outputs, lambda: report.table(s, inputs, limits), err, committed)


def _sweep_and_write(args, inputs, mixture, outputs: List[Target],
                     plot_format: Optional[str], err: Diagnostics, committed: List[bool],
                     show: bool) -> int:
    """The table against T at the highest order, and its JSON, CSV and plot."""
    import time

    from . import report
    from .in_units import in_units
    from ..solve import SolveError
    from ..temperatures import temperature_sweep

    def each(done: int, total: int, elapsed: float) -> None:
        err.line(f"{PROG}: {done}/{total} temperatures, {elapsed:.2f} s")

    p = None if inputs.pressure is None else inputs.pressure.si
    n = None if inputs.density is None else inputs.density.si
    start = time.perf_counter()
    try:
        sw = temperature_sweep(mixture, _order_argument(args), [T.si for T in inputs.T_range[1]], p,
                               rtol=args.rtol,
                               n=n, engine=args.engine, precision=args.precision,
                               threads=args.threads, progress=each if show else None,
                               viscosity=args.viscosity)
    except SolveError as e:
        err.line(f"{PROG}: error: {e}")
        return FAILED
    except ValueError as e:
        err.line(f"{PROG}: error: {_option_names(str(e), args)}")
        return BAD_ARGUMENT
    elapsed = time.perf_counter() - start
    if args.units is not None:
        sw = in_units(sw, args.units)
    rendered = []
    for t in outputs:
        if t.option == "--json":
            rendered.append((t, report.sweep_json_bytes(sw, inputs)))
        elif t.option == "--csv":
            rendered.append((t, report.sweep_csv_bytes(sw, inputs)))
        else:
            from .plot import sweep_figure_bytes
            rendered.append((t, sweep_figure_bytes(sw, plot_format,
                                                   title=_plot_title(inputs, mixture))))
    return _write_outputs(rendered, outputs, lambda: report.sweep_table(sw, inputs, elapsed), err,
                          committed)


def _order_argument(args):
    # "auto" for the default tolerance up to the default cap, else the (highest) order.
    return "auto" if args.auto and args.rtol is None else args.max_order


def _write_outputs(rendered, outputs: List[Target], table, err: Diagnostics,
                   committed: List[bool]) -> int:
    """Every rendered output all or nothing, then the table on stdout unless an
    output already went there."""
    text = None if any(t.real == STDOUT for t in outputs) else table()
    try:
        write_all(rendered, on_committed=lambda: committed.append(True))
    except OSError as e:
        return _cannot_write(err, e)
    if text is not None:
        try:
            write_stdout(text)
        except OSError as e:
            return _cannot_write(err, e)
    return 0


def _plot_title(inputs, mixture) -> str:
    state = (f"p = {inputs.pressure}" if inputs.pressure is not None
             else f"density = {inputs.density}")
    ratio = mixture.m1 / mixture.m2
    order = "N chosen at each T" if inputs.auto else f"N = {inputs.max_order}"
    T = inputs.T if inputs.T_range is None else f"{inputs.T_range[0]}, {order}"
    kind = "" if inputs.potential is None else f"{inputs.potential.family}, "
    species = (f"pure gas, m = {inputs.masses[0]}" if mixture.pure_gas
               else f"m1/m2 = {ratio:.4g}, x1 = {inputs.x1}")
    return f"{kind}{species}, T = {T}, {state}, {inputs.engine} engine"


if __name__ == "__main__":  # pragma: no cover
    sys.exit(main())
