"""The command line's outputs of one series: the readable table, the JSON document and
the CSV file, each carrying the inputs as the user gave them, the engine and the version.
"""

from __future__ import annotations

import csv
import io
import json
from dataclasses import dataclass
from typing import Dict, List, Optional, Sequence, Tuple

from .._version import __version__
from ..extrapolation import MIN_TAIL_ORDERS
from ..order_choice import tolerance_text
from . import series_view as view
from .parse_potentials import FAMILIES, PotentialInputs
from .units import Quantity

#: What the digits are for pair potentials, in every output.
ESTIMATED = ("digits: estimated significant digits (D12/k_T/lambda/eta), estimates, not bounds: "
             "the agreement with a check at 64 more bits and more energy nodes, "
             "capped by the cross-sections' estimated error")
#: The same for a pure gas, whose digits are of D_self/lambda/eta.
ESTIMATED_PURE_GAS = ESTIMATED.replace("D12/k_T/lambda/eta", "/".join(view.PURE_GAS))

PROG = "fluxmere-transport"
#: What the digits columns of the files hold where a value does not exist.
DIGITS_IN_FILES = "digits_*: 0 where the value does not exist (no digit to vouch for)"
#: Version of the layout of the JSON document and the CSV file. 2: the CSV's header
#: holds the plain names (its units in a '# units:' line above it), and the digits of
#: a value that does not exist are 0 rather than null or empty, so that every digits
#: column is an integer column.
SCHEMA_VERSION = 2
#: Columns of the CSV and keys of each order in the JSON.
COLUMNS = (["N", *view.COEFFICIENTS] + [f"rel_change_{k}" for k in view.CHANGED]
           + ["solve_time_s"] + [f"digits_{k}" for k in view.COEFFICIENTS])
#: The same for a pure gas.
PURE_GAS_COLUMNS = (["N", *view.PURE_GAS] + [f"rel_change_{k}" for k in view.PURE_GAS]
                    + ["solve_time_s"] + [f"digits_{k}" for k in view.PURE_GAS])
_OTHER_UNITS = {**{f"rel_change_{k}": "1" for k in (*view.CHANGED, *view.PURE_GAS)},
                "solve_time_s": "s"}
#: The least width of the table's column of each coefficient.
_TABLE_WIDTHS = {"D12": 13, "D_self": 14, "k_T": 13, "alpha_T": 13, "lambda": 16, "eta": 13}
#: The table's headers of the relative changes.
_CHANGE_HEADERS = {"D12": "dD12/D12", "D_self": "dD/D", "k_T": "dk_T/k_T",
                   "lambda": "dlam/lam", "eta": "deta/eta"}


def columns(s) -> List[str]:
    """The CSV columns (and the keys of each order in the JSON) of the series ``s``."""
    return list(PURE_GAS_COLUMNS if view.pure_gas(s) else COLUMNS)


def _table_names(s) -> Tuple[str, ...]:
    # The coefficients of the table's value columns.
    return view.PURE_GAS if view.pure_gas(s) else ("D12", "k_T", "alpha_T", "lambda", "eta")


def _digits_meaning(s, estimated: bool) -> str:
    names = "/".join(view.changed(s))
    if estimated:
        return ESTIMATED_PURE_GAS if view.pure_gas(s) else ESTIMATED
    return f"digits: significant digits certified ({names})"


@dataclass(frozen=True)
class Inputs:
    """The inputs of a run as the user typed them (numbers and units), with the
    defaults filled in: ``pressure`` or ``density`` is None, ``sigma12`` None for the
    mean of the diameters."""

    masses: Tuple[Quantity, ...]  #: one for a pure gas
    diameters: Tuple[Quantity, ...]
    sigma12: Optional[Quantity]
    x1: Optional[str]  #: None for a pure gas
    T: Quantity
    pressure: Optional[Quantity]
    density: Optional[Quantity]
    engine: str
    precision: int
    threads: int
    min_order: int
    max_order: int
    #: --potential and its options (None: --diameters)
    potential: Optional[PotentialInputs] = None
    #: -T as typed and its temperatures, for a range (None: one temperature)
    T_range: Optional[Tuple[str, List[Quantity]]] = None
    #: whether the order is chosen from the convergence (then max_order is its cap), and
    #: the tolerance given (None: the digits')
    auto: bool = False
    rtol: Optional[float] = None

    @property
    def estimated(self) -> bool:
        """Whether the digits are estimates (pair potentials through energy nodes)."""
        return self.potential is not None and self.potential.family != "hs"

    @property
    def pure_gas(self) -> bool:
        """Whether the run is of a pure gas (one mass given)."""
        return len(self.masses) == 1

    def text(self) -> List[str]:
        """Two lines: the mixture, and the state with the orders."""
        sigma12 = "the mean" if self.sigma12 is None else str(self.sigma12)
        state = (f"p = {self.pressure}" if self.pressure is not None
                 else f"density = {self.density}")
        if self.pure_gas:
            pairs = (f"diameter {self.diameters[0]}" if self.potential is None
                     else self.potential.text())
            species = f"pure gas: mass {self.masses[0]}; {pairs}"
        else:
            if self.potential is None:
                pairs = (f"diameters {self.diameters[0]}, {self.diameters[1]}; "
                         f"sigma12 {sigma12}")
            else:
                pairs = self.potential.text()
            species = f"masses {self.masses[0]}, {self.masses[1]}; {pairs}; x1 = {self.x1}"
        T = (f"T = {self.T}" if self.T_range is None else
             f"T = {self.T_range[0]} ({len(self.T_range[1])} temperatures)")
        if self.auto:
            tolerance = "the digits'" if self.rtol is None else f"rtol {self.rtol:g}"
            chosen = (f"the order chosen from the convergence ({tolerance}; at most "
                      f"{self.max_order})")
            orders = (f"orders {self.min_order} to {chosen}" if self.T_range is None
                      else f"at each T {chosen}")
        else:
            orders = (f"orders {self.min_order} to {self.max_order}" if self.T_range is None
                      else f"order {self.max_order}")
        return [species, f"{T}, {state}; {orders}"]

    def kind(self) -> str:
        """What the mixture is, for a title."""
        if self.pure_gas:
            if self.potential is None or self.potential.family == "hs":
                return "pure gas of rigid spheres"
            return f"pure gas, {FAMILIES[self.potential.family][0]} potential"
        if self.potential is None or self.potential.family == "hs":
            return "binary hard-sphere mixture"
        return f"binary mixture, {FAMILIES[self.potential.family][0]} potentials"

    def as_dict(self) -> Dict[str, object]:
        def q(v: Optional[Quantity]) -> Optional[Dict[str, object]]:
            return None if v is None else {"value": float(v.number), "unit": v.unit,
                                           "si": v.si}
        return {"masses": [q(m) for m in self.masses],
                "diameters": [q(d) for d in self.diameters], "sigma12": q(self.sigma12),
                "x1": None if self.pure_gas else float(self.x1),  # type: ignore[arg-type]
                "T": q(self.T), "p": q(self.pressure),
                "density": q(self.density), "engine": self.engine,
                "precision_bits": self.precision, "threads": self.threads,
                "orders": [self.min_order, self.max_order], "auto_order": self.auto,
                "rtol": self.rtol,
                "potential": None if self.potential is None else self.potential.as_dict(),
                "T_range": None if self.T_range is None else self.T_range[0]}


def _fmt(v: Optional[object], fmt: str) -> str:
    return "-" if v is None else format(v, fmt)


def _arithmetic(s) -> str:
    if view.engine(s) == "exact":
        return (f"exact engine: exact sums, {view.precision(s)}-bit solves checked at "
                f"{s.check_precision} bits")
    return "double engine: digits checked against the exact engine at the same order"


def _headers(units: Dict[str, str], names: Sequence[str]) -> Dict[str, str]:
    """The table's column headers: each coefficient with its unit ("D12 [m^2/s]")."""
    return {k: k if units[k] == "1" else f"{k} [{units[k]}]" for k in names}


def _widths(units: Dict[str, str], names: Sequence[str]) -> Dict[str, int]:
    """The width of each coefficient's column, in the order of ``names``."""
    headers = _headers(units, names)
    return {k: max(_TABLE_WIDTHS[k], len(headers[k])) for k in names}


def _row_text(label: object, values: Dict[str, Optional[float]], fmt: str,
              widths: Dict[str, int]) -> str:
    return f"{label:>3}" + "".join(f" {_fmt(values[k], str(w) + fmt):>{w}}"
                                   for k, w in widths.items())


def _header_text(units: Dict[str, str], widths: Dict[str, int]) -> str:
    headers = _headers(units, list(widths))
    return " ".join(f"{headers[k]:>{w}}" for k, w in widths.items())


def table(s, inputs: Inputs, limits: Dict[str, Optional[object]]) -> str:
    """The readable table: the inputs, one line per order, then the limit N -> infinity
    and its uncertainty."""
    T, p, n = view.state(s)
    units = view.units(s)
    widths = _widths(units, _table_names(s))
    timed = view.engine(s) != "exact"
    solve = (f"every order solved at two precisions in {s.solve_time * 1e3:.2f} ms"
             if not timed else f"solved in {s.solve_time * 1e3:.2f} ms")
    eta_time = view.viscosity_time(s)
    if eta_time is not None:
        solve += f"; viscosity matrix and solves in {eta_time * 1e3:.2f} ms"
    lines = [f"{PROG} {__version__}: {inputs.kind()}", *inputs.text(),
             f"in SI: T = {T:g} K, p = {p:.6g} Pa, n = {n:.6e} 1/m^3; matrix of order "
             f"{view.matrix_order(s)} built in {s.build_time * 1e3:.2f} ms, {solve}",
             f"{_arithmetic(s)}; " + _digits_meaning(s, inputs.estimated),
             *view.notes(s),
             f"{'N':>3} {_header_text(units, widths)}"
             + "".join(f" {_CHANGE_HEADERS[k]:>10}" for k in view.changed(s))
             + f" {'digits':>12}" + (f" {'solve [ms]':>10}" if timed else "")]
    for row in view.rows(s, inputs.min_order):
        digits = "/".join(_fmt(row[f"digits_{k}"], "d") for k in view.changed(s))
        line = (_row_text(row["N"], row, ".6e", widths)  # type: ignore[arg-type]
                + "".join(f" {_fmt(row[f'rel_change_{k}'], '+10.2e'):>10}"
                          for k in view.changed(s)) + f" {digits:>12}")
        if timed:
            line += f" {row['solve_time_s'] * 1e3:10.3f}"  # type: ignore[operator]
        lines.append(line)
    known = [v for v in limits.values() if v is not None]
    if known:
        last = known[0].orders[1]  # type: ignore[attr-defined]
        value = {k: None if v is None else v.value  # type: ignore[attr-defined]
                 for k, v in limits.items()}
        error = {k: None if v is None else v.uncertainty  # type: ignore[attr-defined]
                 for k, v in limits.items()}
        lines += [_row_text("inf", value, ".6e", widths)
                  + f"  N -> infinity: a + b (N+1)^-c fitted to the tail of N <= {last}",
                  _row_text("+-", error, ".1e", widths)
                  + f"  (at least the whole correction from order {last})"]
    else:
        lines.append(f"N -> infinity: the extrapolation needs at least {MIN_TAIL_ORDERS} "
                     f"orders with a value (--max-order >= {MIN_TAIL_ORDERS})")
    return "\n".join(lines) + "\n"


def _units(s) -> Dict[str, str]:
    return {"T": "K", "p": "Pa", "n": "1/m^3", "masses": "kg", "diameters": "m",
            "sigma12": "m", "time": "s", **view.units(s)}


def json_bytes(s, inputs: Inputs, limits: Dict[str, Optional[object]]) -> bytes:
    """The JSON document: inputs (as typed, and in SI), units, engine, version, every
    order, the limits and the exact engine's values to their certified digits."""
    T, p, n = view.state(s)
    m = s.results[0].mixture
    doc = {
        "schema_version": SCHEMA_VERSION, "program": PROG, "version": __version__,
        "inputs": inputs.as_dict(), "units": _units(s),
        "mixture": {"masses": list(m.masses), "diameters": list(m.diameters),
                    "sigma12": m.sigma12, "mole_fractions": list(m.mole_fractions),
                    "pure_gas": m.pure_gas},
        "digits_are_estimates": inputs.estimated,
        "digits_meaning": (_digits_meaning(s, True) if inputs.estimated else
                           "certified with respect to the arithmetic") + "; " + DIGITS_IN_FILES,
        "T": T, "p": p, "n": n,
        "engine": {"name": view.engine(s), "precision_bits": view.precision(s),
                   "check_precision_bits": s.check_precision, "threads": inputs.threads},
        "N_max": s.N_max,
        "time_s": {"build": s.build_time, "solve": s.solve_time,
                   "reference": s.reference_time, "viscosity": view.viscosity_time(s)},
        "notes": view.notes(s),
        "order_choice": view.order_choice(s),
        "orders": _file_rows(view.rows(s, inputs.min_order)),
        "limits": {k: view.limit_dict(v) for k, v in limits.items()},
        "decimals": view.decimals(s, inputs.min_order),
    }
    return (json.dumps(doc, indent=2) + "\n").encode()


def csv_units(columns: List[str], units: Dict[str, str]) -> str:
    """The comment line of a CSV's units, "units: D12 [m^2/s], ...", for the columns
    that have one (N and the digits are plain integers); ``units``: the coefficients'."""
    table = {"T": "K", **units, **_OTHER_UNITS}
    return "units: " + ", ".join(f"{k} [{table[k]}]" for k in columns if k in table)


def _file_rows(rows: List[Dict[str, object]]) -> List[Dict[str, object]]:
    # In the files every digits column is an integer column: a value that does not
    # exist vouches for no digit, 0 (the table shows "-").
    return [{k: 0 if v is None and k.startswith("digits_") else v for k, v in row.items()}
            for row in rows]


def csv_bytes(s, inputs: Inputs, limits: Dict[str, Optional[object]]) -> bytes:
    """The CSV file: leading '#' lines (version, inputs, engine, units), a header of names,
    one row per order with a numeric N, and the limit N -> infinity and its uncertainty
    as the labelled comment lines '# inf,...' and '# inf_uncertainty,...' in the same
    columns (so that pandas.read_csv(..., comment='#') reads the orders alone)."""
    T, p, n = view.state(s)
    buf = io.StringIO()
    comments = [f"{PROG} {__version__}, CSV layout {SCHEMA_VERSION}", *inputs.text(),
                f"in SI: T = {T!r} K, p = {p!r} Pa, n = {n!r} 1/m^3",
                _arithmetic(s), *([_digits_meaning(s, True)] if inputs.estimated else []),
                "the limit N -> infinity and its uncertainty: the lines '# inf,' and "
                "'# inf_uncertainty,' at the end, in the columns of the header",
                *view.notes(s), DIGITS_IN_FILES, csv_units(columns(s), view.units(s))]
    for c in comments:
        buf.write(f"# {c}\n")
    w = csv.writer(buf, lineterminator="\n")
    names = columns(s)
    w.writerow(names)
    for row in _file_rows(view.rows(s, inputs.min_order)):
        w.writerow(["" if row[k] is None else repr(row[k]) for k in names])
    if any(v is not None for v in limits.values()):
        for label, attr in (("inf", "value"), ("inf_uncertainty", "uncertainty")):
            fields = ["" if limits.get(k) is None else repr(getattr(limits[k], attr))
                      for k in names[1:]]
            buf.write("# ")
            w.writerow([label, *fields])
    return buf.getvalue().encode()


def sweep_columns(sw) -> List[str]:
    """The columns of a table against T of the sweep ``sw`` (a pure gas: its three)."""
    names = view.PURE_GAS if view.pure_gas(sw) else view.COEFFICIENTS
    chosen = ["N"] if _orders_chosen(sw) else []
    return ["T", *chosen, *names] + [f"digits_{k}" for k in names]


def _sweep_notes(sw) -> List[str]:
    """The notes of the run (those of its first temperature), with the orders chosen at
    every temperature in one sentence in place of each series' own."""
    if not _orders_chosen(sw):
        return list(sw.series[0].notes)
    reasons = {s.order_choice.reason for s in sw.series}
    notes = [n for n in sw.series[0].notes if n not in reasons]
    missed = [f"{float(T):g} K" for T, s in zip(sw.temperatures, sw.series)
              if not s.order_choice.converged]
    met = len(sw.series) - len(missed)
    first = sw.series[0].order_choice
    tolerance = tolerance_text(first.rtol, sw.mixture.potentials is not None)
    notes.append(f"orders (column N) chosen at each temperature from the convergence: the "
                 f"relative change per order of every coefficient within {tolerance} at "
                 f"{met} of {len(sw.series)} temperatures"
                 + (f"; not by the cap N = {first.cap} at {', '.join(missed)}" if missed else ""))
    return notes


def _orders_chosen(sw) -> bool:
    # Whether each temperature's order was chosen from the convergence.
    return any(s.order_choice is not None for s in sw.series)


def _sweep_rows(sw) -> List[Dict[str, object]]:
    # Each column once, then the rows from them: linear in the temperatures.
    names = list(view.coefficients(sw))
    values = {k: sw.values(k) for k in names}
    digits = {k: sw.certified_digits(k) for k in names}
    rows = []
    for i, T in enumerate(sw.temperatures):
        row: Dict[str, object] = {"T": float(T), "N": int(sw.series[i].N_max)}
        for k in names:
            v = values[k][i]
            row[k] = None if v != v else float(v)
        for k in names:
            row[f"digits_{k}"] = digits[k][i]
        rows.append(row)
    return rows


def sweep_table(sw, inputs: Inputs, elapsed: float) -> str:
    """The readable table against T: the inputs, one line per temperature at the
    highest order with its digits."""
    state = (f"p = {sw.p:.6g} Pa" if sw.p is not None else f"n = {sw.n:.6e} 1/m^3")
    units = view.units(sw)
    widths = _widths(units, _table_names(sw))
    chosen = _orders_chosen(sw)
    lines = [f"{PROG} {__version__}: {inputs.kind()}", *inputs.text(),
             f"in SI: {state}; {len(sw.temperatures)} temperatures at "
             f"{'the orders in column N' if chosen else f'order {sw.N_max}'} "
             f"in {elapsed:.3f} s",
             f"{_arithmetic(sw.series[0])}; " + _digits_meaning(sw, inputs.estimated),
             *_sweep_notes(sw),
             f"{'T [K]':>9}" + (f" {'N':>3}" if chosen else "")
             + f" {_header_text(units, widths)} {'digits':>12}"]
    for row in _sweep_rows(sw):
        digits = "/".join(_fmt(row[f"digits_{k}"], "d") for k in view.changed(sw))
        order = f" {row['N']:>3}" if chosen else ""
        lines.append(f"{row['T']:9.6g}{order} " + _row_text("", row, ".6e", widths)[4:]
                     + f" {digits:>12}")
    return "\n".join(lines) + "\n"


def sweep_json_bytes(sw, inputs: Inputs) -> bytes:
    """The JSON document of a temperature range: inputs, units, engine, version, and
    each coefficient with its digits at the highest order against T."""
    doc = {
        "schema_version": SCHEMA_VERSION, "program": PROG, "version": __version__,
        "kind": "temperature_sweep", "inputs": inputs.as_dict(), "units": _units(sw),
        "pure_gas": sw.mixture.pure_gas,
        "digits_are_estimates": inputs.estimated,
        "digits_meaning": (_digits_meaning(sw, True) if inputs.estimated else
                           "certified with respect to the arithmetic") + "; " + DIGITS_IN_FILES,
        "engine": {"name": sw.engine, "precision_bits": sw.series[0].precision,
                   "check_precision_bits": sw.series[0].check_precision, "threads": inputs.threads},
        "N": sw.N_max, "p": sw.p, "n": sw.n, "notes": _sweep_notes(sw),
        "temperatures": [{k: row[k] for k in sweep_columns(sw)}
                         for row in _file_rows(_sweep_rows(sw))],
    }
    return (json.dumps(doc, indent=2) + "\n").encode()


def sweep_csv_bytes(sw, inputs: Inputs) -> bytes:
    """The CSV of a temperature range: '#' lines (with the units), a header of names,
    one row per T."""
    buf = io.StringIO()
    comments = [f"{PROG} {__version__}, CSV layout {SCHEMA_VERSION}", *inputs.text(),
                _arithmetic(sw.series[0]),
                *([_digits_meaning(sw, True)] if inputs.estimated else []), *_sweep_notes(sw),
                DIGITS_IN_FILES, csv_units(sweep_columns(sw), view.units(sw))]
    for c in comments:
        buf.write(f"# {c}\n")
    w = csv.writer(buf, lineterminator="\n")
    names = sweep_columns(sw)
    w.writerow(names)
    for row in _file_rows(_sweep_rows(sw)):
        w.writerow(["" if row[k] is None else repr(row[k]) for k in names])
    return buf.getvalue().encode()
