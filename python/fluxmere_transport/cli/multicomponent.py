"""The command line for mixtures of K >= 3 species (``--masses`` with K values): K
diameters or ``--potential`` with K ``--sigma`` and ``--epsilon``, K
``--mole-fractions``, one temperature or a range (``-T start:stop:step``) and a
pressure (or density), the orders 0..N (``-N``, default 10); the coefficients of order
N on standard output, every order in ``--json``
(:meth:`~fluxmere_transport.multicomponent.SpeciesSeries.to_dict`; for a range,
``{"temperatures_K": [...], "series": [...]}``) and ``--csv`` (one row per temperature
and order, one column per entry), ``--plot`` (:mod:`.multicomponent_plot`), in the ``--units``
chosen, all outputs or none."""

from __future__ import annotations

import csv
import io
import json
import math
import os
from typing import List

from .parse_potentials import like_and_unlike, potential_inputs, species_count, species_values, temperatures
from ..engines.caps import MAX_PRECISION, MIN_PRECISION
from .outputs import STDOUT, OutputError, targets
from .units import (DENSITY, ENERGY, LENGTH, MASS, PRESSURE, TEMPERATURE, UnitError, output_units, positive,
                    quantity)

#: The order of K species when -N is not given.
DEFAULT_ORDER = 10


class SpeciesUsageError(ValueError):
    """A bad argument of a K-species run (one line on stderr, exit status 2)."""


def is_species_run(args) -> bool:
    """Whether the arguments ask for a mixture of three or more species."""
    if not args.masses:
        return False
    try:
        return species_count("--masses", args.masses, MASS, args.mass_unit) >= 3
    except UnitError:
        return False


def _mole_fractions(texts, K: int) -> List[float]:
    if texts is None:
        raise SpeciesUsageError(f"--mole-fractions: {K} species need {K} mole fractions")
    try:
        x = [float(t) for t in texts]
    except ValueError:
        raise SpeciesUsageError(f"--mole-fractions must be numbers; got {' '.join(texts)!r}") from None
    if len(x) != K:
        raise SpeciesUsageError(f"--mole-fractions: one per species, as --masses: {K}; got {len(x)}")
    return x


def _integer(option: str, text, low: int, high) -> int:
    try:
        v = int(str(text))
    except ValueError:
        v = None
    if v is None or v < low or (high is not None and v > high):
        limits = f"from {low} to {high}" if high is not None else f">= {low}"
        raise SpeciesUsageError(f"{option} must be an integer {limits}; got {text!r}")
    return v


def _refuse_binary_options(args) -> None:
    for option, value in (("--x1", args.x1), ("--sigma12", args.sigma12), ("--epsilon12", args.epsilon12),
                          ("--orders", args.orders), ("--min-order", args.min_order), ("--rtol", args.rtol)):
        if value is not None:
            raise SpeciesUsageError(f"{option}: not for a mixture of three or more species")
    if args.engine != "exact":
        raise SpeciesUsageError("--engine: a mixture of three or more species takes the exact engine")


def inputs(args):
    """(mixture, N, temperatures [K] (a list), p [Pa] or None, n [1/m^3] or None) of a
    K-species run, with ``args.units`` parsed; SpeciesUsageError or UnitError for a bad
    argument."""
    from ..mixture import Mixture
    from ..multicomponent.mixture import MAX_SPECIES
    _refuse_binary_options(args)
    K = species_count("--masses", args.masses, MASS, args.mass_unit)
    if K > MAX_SPECIES:
        raise SpeciesUsageError(f"--masses: at most {MAX_SPECIES} species; got {K} values in "
                                f"{' '.join(args.masses)!r}")
    masses = species_values("--masses", args.masses, MASS, args.mass_unit, K)
    for q in masses:
        positive("--masses", q)
    x = _mole_fractions(args.mole_fractions, K)
    for option, texts, table, unit in (("--diameters", args.diameters, LENGTH, args.length_unit),
                                       ("--sigma", args.sigma, LENGTH, args.length_unit),
                                       ("--epsilon", args.epsilon, ENERGY, "K")):
        if texts is not None and species_count(option, texts, table, unit) != K:
            raise SpeciesUsageError(f"{option}: one value per species, as --masses: {K}; got "
                                    f"{species_count(option, texts, table, unit)}")
    if args.potential is None and args.sigma is not None:
        args.potential = "lj"
    potential = potential_inputs(args, K)
    if potential is None:
        if args.diameters is None:
            raise SpeciesUsageError(f"--diameters: {K} species need {K} diameters (or --potential)")
        diameters = species_values("--diameters", args.diameters, LENGTH, args.length_unit, K)
        for q in diameters:
            positive("--diameters", q)
        like = [q.si for q in diameters]
    else:
        like = list(like_and_unlike(potential)[0])
    Ts = temperatures(args.temperature)
    if Ts is None:
        Ts = [quantity("-T", args.temperature, TEMPERATURE, "K")]
        positive("-T", Ts[0])
    p = n = None
    if args.density is not None:
        n = quantity("--density", args.density, DENSITY, "1/m^3")
        positive("--density", n)
    else:
        p = quantity("-p", "1" if args.pressure is None else args.pressure, PRESSURE,
                     args.pressure_unit or "atm")
        positive("-p", p)
    N = _integer("--max-order", DEFAULT_ORDER if args.max_order is None else args.max_order, 0, None)
    args.precision = _integer("--precision", args.precision, MIN_PRECISION, MAX_PRECISION)
    args.units = _units(args.units)
    try:
        mixture = Mixture([q.si for q in masses], like, x)
    except ValueError as e:
        raise SpeciesUsageError(str(e)) from None
    return mixture, N, [T.si for T in Ts], None if p is None else p.si, None if n is None else n.si


#: The kind of output unit (--units) of each K-species coefficient with one; k_T_i has
#: no unit, and D_T_i [kg/(m s)] no choice of one.
_KIND_OF = {"eta": "eta", "lambda": "lambda", "lambda_prime": "lambda", "D_ij": "D12", "D_multi": "D12"}


def _units(texts):
    """{name: (unit, k)} of the coefficients, the value in that unit being the SI value
    times 10^k (SI without --units)."""
    from ..multicomponent.results import UNITS
    chosen = output_units("--units", texts) if texts is not None else {}
    return {name: chosen.get(_KIND_OF.get(name), (unit, 0)) for name, unit in UNITS.items()}


def _scale(value, k: int):
    # A coefficient (None, a number or nested lists of them) times 10^k.
    if value is None or not k:
        return value
    if isinstance(value, list):
        return [_scale(v, k) for v in value]
    return value * 10.0 ** k


def _in_units(d: dict, units) -> dict:
    """An order's ``to_dict`` with its coefficients and units in ``units``."""
    d["coefficients"] = {name: _scale(v, units[name][1]) for name, v in d["coefficients"].items()}
    d["units"] = {name: unit for name, (unit, _) in units.items()}
    return d


def _json(runs, units) -> bytes:
    def one(s):
        d = s.to_dict()
        d["orders"] = [_in_units(o, units) for o in d["orders"]]
        return d
    data = one(runs[0]) if len(runs) == 1 else {"temperatures_K": [s.T for s in runs],
                                                "series": [one(s) for s in runs]}
    return json.dumps(data, indent=1).encode() + b"\n"


def _table(s, units) -> str:
    r = s.at(s.N_max)
    K = s.mixture.K
    f = {name: 10.0 ** k for name, (_, k) in units.items()}

    def scalar(label: str, name: str, value) -> str:
        shown = "-" if value is None else f"{value * f[name]:.10e} {units[name][0]}"
        return f"{label:<12} = {shown}"
    lines = [f"{K} species at T = {s.T:g} K, p = {s.p:.6g} Pa, order N = {r.N}",
             scalar("eta", "eta", r.eta), scalar("lambda", "lambda", r.lambda_),
             scalar("lambda_prime", "lambda_prime", r.lambda_prime),
             f"D_ij [{units['D_ij'][0]}] (Stefan-Maxwell):"]
    lines += ["  " + " ".join("           -" if i == j else f"{r.D_ij[i, j] * f['D_ij']:12.6e}"
                              for j in range(K))
              for i in range(K)]
    if r.k_T_i is not None:
        lines.append("k_T_i        = " + " ".join(f"{v:.6e}" for v in r.k_T_i))
        lines.append("D_T_i        = " + " ".join(f"{v:.6e}" for v in r.D_T_i) + " kg/(m s)")
    digits = ", ".join(f"{k} {v}" for k, v in r.certified_digits.items() if v is not None)
    lines.append(f"certified digits: {digits}")
    return "\n".join(lines) + "\n"


def _csv(runs, units) -> bytes:
    """One row per temperature and order; a column per scalar and per array entry,
    its unit in brackets where it has one."""
    import numpy as np
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    for row, s in enumerate(runs):
        names, columns = [], []
        for name in ("eta", "lambda", "lambda_prime", "D_ij", "D_multi", "k_T_i", "D_T_i"):
            unit, k = units[name]
            v = s.values(name) * 10.0 ** k
            tag = "" if unit == "1" else f" [{unit}]"
            if v.ndim == 1:
                names.append(name + tag)
                columns.append(v)
            else:
                for index in np.ndindex(*v.shape[1:]):
                    names.append(f"{name}[{','.join(map(str, index))}]{tag}")
                    columns.append(v[(slice(None),) + index])
        if row == 0:
            w.writerow(["T [K]", "N"] + names)
        for N in s.orders:
            w.writerow([repr(s.T), N] + ["" if math.isnan(c[N]) else repr(float(c[N])) for c in columns])
    return out.getvalue().encode()


def _plot(runs, fmt: str, units) -> bytes:
    from . import multicomponent_plot
    s = runs[0]
    state = f"{s.mixture.K} species, x = {', '.join(f'{v:g}' for v in s.mixture.mole_fractions)}"
    if len(runs) == 1:
        return multicomponent_plot.convergence_bytes(s, fmt, f"{state}, T = {s.T:g} K, p = {s.p:.6g} Pa")
    return multicomponent_plot.sweep_bytes(runs, fmt, units, f"{state}, N = {s.N_max}, p = {s.p:.6g} Pa")


def run(args, err, committed, prog: str, bad_argument: int, write_outputs) -> int:
    """A K-species run: ``write_outputs(rendered, outputs, table)`` as the binary's."""
    from ..multicomponent import temperature_sweep
    from .command import UsageError, _plot_format
    try:
        mixture, N, Ts, p, n = inputs(args)
        outputs = targets([("--json", args.json), ("--csv", args.csv), ("--plot", args.plot)])
        plot_format = _plot_format(args.plot) if args.plot is not None else None
        if any(t.option == "--plot" and t.real == STDOUT for t in outputs) and os.isatty(1):
            raise SpeciesUsageError("--plot: standard output is a terminal; redirect it to a file or name one")
        if plot_format is not None and len(Ts) == 1 and N < 1:
            raise SpeciesUsageError("--plot: the convergence plot needs --max-order >= 1")
    except (SpeciesUsageError, UsageError, UnitError, OutputError) as e:
        err.line(f"{prog}: error: {e}")
        return bad_argument
    try:
        runs = temperature_sweep(mixture, N, Ts, p, n=n, precision=args.precision,
                                 viscosity=args.viscosity)
    except ValueError as e:
        err.line(f"{prog}: error: {e}")
        return bad_argument
    units = args.units
    rendered = [(t, _json(runs, units) if t.option == "--json" else
                 _csv(runs, units) if t.option == "--csv" else _plot(runs, plot_format, units))
                for t in outputs]
    return write_outputs(rendered, outputs, lambda: "".join(_table(s, units) for s in runs))
