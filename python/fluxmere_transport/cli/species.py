"""The command line for mixtures of K >= 3 species (``--masses`` with K values): K
diameters or ``--potential`` with K ``--sigma`` and ``--epsilon``, K
``--mole-fractions``, one temperature and pressure (or density), the orders 0..N
(``-N``, default 10); the coefficients of order N on standard output, every order in
``--json`` (:meth:`~fluxmere_transport.multicomponent.SpeciesSeries.to_dict`) and
``--csv`` (one row per order, one column per entry), all outputs or none."""

from __future__ import annotations

import csv
import io
import json
import math
from typing import List

from .parse_potentials import like_and_unlike, potential_inputs, species_count, species_values, temperatures
from ..engines.caps import MAX_PRECISION, MIN_PRECISION
from .outputs import OutputError, targets
from .units import DENSITY, ENERGY, LENGTH, MASS, PRESSURE, TEMPERATURE, UnitError, positive, quantity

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
                          ("--orders", args.orders), ("--min-order", args.min_order), ("--rtol", args.rtol),
                          ("--plot", args.plot), ("--units", args.units)):
        if value is not None:
            raise SpeciesUsageError(f"{option}: not for a mixture of three or more species")
    if args.engine != "exact":
        raise SpeciesUsageError("--engine: a mixture of three or more species takes the exact engine")


def inputs(args):
    """(mixture, N, T [K], p [Pa] or None, n [1/m^3] or None) of a K-species run;
    SpeciesUsageError or UnitError for a bad argument."""
    from ..mixture import Mixture
    from ..multicomponent.species_mixture import MAX_SPECIES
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
    if temperatures(args.temperature) is not None:
        raise SpeciesUsageError("-T: one temperature for a mixture of three or more species")
    T = quantity("-T", args.temperature, TEMPERATURE, "K")
    positive("-T", T)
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
    try:
        mixture = Mixture([q.si for q in masses], like, x)
    except ValueError as e:
        raise SpeciesUsageError(str(e)) from None
    return mixture, N, T.si, None if p is None else p.si, None if n is None else n.si


def _table(s) -> str:
    r = s.at(s.N_max)
    K = s.mixture.K
    lines = [f"{K} species at T = {s.T:g} K, p = {s.p:.6g} Pa, order N = {r.N}",
             f"eta          = {r.eta:.10e} Pa s" if r.eta is not None else "eta          = -",
             f"lambda       = {r.lambda_:.10e} W/(m K)" if r.lambda_ is not None else "lambda       = -",
             f"lambda_prime = {r.lambda_prime:.10e} W/(m K)" if r.lambda_prime is not None else
             "lambda_prime = -",
             "D_ij [m^2/s] (Stefan-Maxwell):"]
    lines += ["  " + " ".join("           -" if i == j else f"{r.D_ij[i, j]:12.6e}" for j in range(K))
              for i in range(K)]
    if r.k_T_i is not None:
        lines.append("k_T_i        = " + " ".join(f"{v:.6e}" for v in r.k_T_i))
        lines.append("D_T_i        = " + " ".join(f"{v:.6e}" for v in r.D_T_i) + " kg/(m s)")
    digits = ", ".join(f"{k} {v}" for k, v in r.certified_digits.items() if v is not None)
    lines.append(f"certified digits: {digits}")
    return "\n".join(lines) + "\n"


def _csv(s) -> bytes:
    names, columns = [], []
    for name in ("eta", "lambda", "lambda_prime", "D_ij", "D_multi", "k_T_i", "D_T_i"):
        v = s.values(name)
        if v.ndim == 1:
            names.append(name)
            columns.append(v)
        else:
            for index in __import__("numpy").ndindex(*v.shape[1:]):
                names.append(f"{name}[{','.join(map(str, index))}]")
                columns.append(v[(slice(None),) + index])
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["N"] + names)
    for N in s.orders:
        w.writerow([N] + ["" if math.isnan(c[N]) else repr(float(c[N])) for c in columns])
    return out.getvalue().encode()


def run(args, err, committed, prog: str, bad_argument: int, write_outputs) -> int:
    """A K-species run: ``write_outputs(rendered, outputs, table)`` as the binary's."""
    from ..multicomponent import series
    try:
        mixture, N, T, p, n = inputs(args)
        outputs = targets([("--json", args.json), ("--csv", args.csv)])
    except (SpeciesUsageError, UnitError, OutputError) as e:
        err.line(f"{prog}: error: {e}")
        return bad_argument
    try:
        s = series(mixture, N, T, p, n=n, precision=args.precision, viscosity=args.viscosity)
    except ValueError as e:
        err.line(f"{prog}: error: {e}")
        return bad_argument
    rendered = []
    for t in outputs:
        data = (json.dumps(s.to_dict(), indent=1).encode() + b"\n" if t.option == "--json" else _csv(s))
        rendered.append((t, data))
    return write_outputs(rendered, outputs, lambda: _table(s))
