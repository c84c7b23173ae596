"""Transport coefficients from the Sonine system: D12, k_T, alpha_T, D_T, lambda', lambda.

The matrix A and delta come at the engine's reference temperature; every rigid-sphere
collision integral and delta scale as sqrt(kB T), so the solutions d = A^-1 delta and
a = A^-1 t do not depend on T, and the real T and p enter only through the prefactors.

With the exact engine only the three numbers that the coefficients need are solved for,
for every order from one factorisation: d_0 (the entry 0 of d), a_0 and t^T a, at the
working precision and again at twice that precision; the coefficients are formed from
them in decimal arithmetic carrying all their digits. With the double engine each order
is a refined float solve of the double model's matrix.

Certified digits (``Transport.certified_digits``), the significant digits a value can
vouch for with respect to the arithmetic, floor(-log10(|x - x_ref| / |x_ref|)):

- exact engine: x at the working precision, x_ref the same value solved again at twice
  the precision (matrix elements rebuilt from the same exact sums), capped at the digits
  the working precision holds (77 at 256 bits);
- double engine: x the double engine's value, x_ref the exact engine's at the same order
  (at ``precision`` bits), capped at 15. This measures what the double model's own sums
  lose to cancellation beyond N ~ 8, which comparing refined and unrefined float solves
  of the same matrix cannot see.

A value that is zero up to rounding (k_T of identical species) has no significant digits:
it is certified 0 digits.
"""

from __future__ import annotations

import math
import time
from dataclasses import dataclass, field
from decimal import ROUND_FLOOR, Decimal, localcontext
from typing import Callable, Dict, List, Optional, Sequence

import numpy as np

from ._validate import callback, kB, order, representable, state
from .engines import (DEFAULT_ENGINE, DEFAULT_PRECISION, check_options, engine_named,
                      exact_model, not_positive_definite)
from .limits import Limit, extrapolate
from .mixture import Mixture
from .solve import SolveError, solve_spd

#: The coefficients of a result by name, in the order of :meth:`Transport.coefficients`.
COEFFICIENTS = ("D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda")
#: Significant digits a double holds: floor(53 log10 2).
DOUBLE_DIGITS = 15

WorkProgress = Optional[Callable[[str, int, int], None]]


def digits_of_precision(bits: int) -> int:
    """Significant decimal digits that ``bits`` binary digits hold: floor(bits log10 2)."""
    return int(bits * math.log10(2.0))


def agreement_digits(value: Optional[object], reference: Optional[object],
                     cap: int) -> Optional[int]:
    """floor(-log10(|value - reference| / |reference|)) in [0, cap]; None if either is
    None; 0 if the reference is zero but the value is not."""
    if value is None or reference is None:
        return None
    x, r = Decimal(value), Decimal(reference)  # exact for floats and Decimals
    if x == r:
        return cap
    if r == 0:
        return 0
    with localcontext() as ctx:
        ctx.prec = 30
        rel = abs(x - r) / abs(r)
        d = int((-rel.log10()).to_integral_value(rounding=ROUND_FLOOR))
    return max(0, min(cap, d))


@dataclass(frozen=True, eq=False)
class Transport:
    """Transport coefficients of one mixture at Sonine order N, temperature T, pressure p.

    D12 [m^2/s] binary diffusion coefficient; k_T thermal diffusion ratio; alpha_T =
    k_T / (x1 x2) thermal diffusion factor; D_T = k_T D12 [m^2/s]; lambda_prime and
    lambda_ [W/(m K)] the thermal conductivities at zero diffusion flux and at zero mass
    flux (lambda_ is the measured one). k_T > 0 sends species 1 to the cold side. The
    thermal quantities need N >= 1 and are None at N = 0.

    d [shape (2N+1,)] solves A d = delta and a [shape (2N+1,), None at N = 0] solves
    A a = t, entry p+N for p = -N..N (positive p species 1, negative p species 2),
    independent of T: double engine only. The exact engine solves for d_0, a_0 and t^T a
    alone, so d and a are None; its values with all their digits are in ``decimals``
    (by coefficient name; None for the double engine), the float fields are those
    rounded to doubles. ``precision`` [bits] is the working precision (53 for the double
    engine); ``certified_digits`` the digits each coefficient can vouch for with respect
    to the arithmetic (None where the coefficient is), see the module docstring.
    """

    mixture: Mixture
    N: int
    T: float  #: temperature [K]
    p: float  #: pressure [Pa]
    n: float  #: number density [1/m^3], p = n kB T
    engine: str
    D12: float
    k_T: Optional[float]
    alpha_T: Optional[float]
    D_T: Optional[float]
    lambda_prime: Optional[float]
    lambda_: Optional[float]
    d: Optional[np.ndarray] = field(repr=False)
    a: Optional[np.ndarray] = field(repr=False)
    precision: int
    certified_digits: Dict[str, Optional[int]] = field(repr=False)
    decimals: Optional[Dict[str, Optional[Decimal]]] = field(repr=False)

    def coefficients(self) -> dict:
        """The scalar results by name (D12, k_T, alpha_T, D_T, lambda_prime, lambda)."""
        return {"D12": self.D12, "k_T": self.k_T, "alpha_T": self.alpha_T, "D_T": self.D_T,
                "lambda_prime": self.lambda_prime, "lambda": self.lambda_}


def _thermal_rhs(mixture: Mixture, delta0: float, N: int) -> np.ndarray:
    # t_{+1} = -(15/4) x1 sqrt(kT/m1), t_{-1} = -(15/4) x2 sqrt(kT/m2), at the engine's
    # reference temperature, read off delta0 = 1.5 sqrt(kT/m0).
    t = np.zeros(2 * N + 1)
    if N >= 1:
        v0 = delta0 / 1.5
        t[N + 1] = -3.75 * mixture.x1 * v0 * math.sqrt(mixture.m0 / mixture.m1)
        t[N - 1] = -3.75 * mixture.x2 * v0 * math.sqrt(mixture.m0 / mixture.m2)
    return t


def _check_both_species(mixture: Mixture) -> None:
    if not 0.0 < mixture.x1 < 1.0:
        # At x1 = 0 or 1 the rows of the absent species vanish and A is singular.
        raise ValueError(
            f"mixture.mole_fractions: transport coefficients need both species present "
            f"(0 < x1 < 1); got x1 = {mixture.x1!r} (for a tracer use a small x1 such as 1e-8)")


def _double_coefficients(mixture: Mixture, A: np.ndarray, delta: np.ndarray, N: int,
                         T: float, n: float, engine: str):
    """Solves the float system of order N (A, delta are exactly that order) and forms
    the coefficients at the real T and n: (coefficients by name, d, a)."""
    try:
        bad = np.argwhere(~np.isfinite(A))
        if len(bad):
            p, q = bad[0] - N
            raise SolveError(f"A_matrix holds {len(bad)} non-finite entries, the first at "
                             f"(p, q) = ({p}, {q})")
        d = solve_spd(A, delta)
        a = solve_spd(A, _thermal_rhs(mixture, delta[N], N)) if N >= 1 else None
    except SolveError as e:
        raise SolveError(f"order N = {N}: {e}; the {engine} engine is limited "
                         f"({engine_named(engine).limits})") from None
    x1, x2 = mixture.mole_fractions
    c = math.sqrt(kB * T / mixture.m0)  # sqrt(kT/m0) at the real temperature
    if not math.isfinite(c):
        raise ValueError(f"T, p, n: sqrt(kB T / m0) is not a finite double at T = {T!r} K")
    D12 = float(x1 * x2 * c * d[N] / n)
    values: Dict[str, Optional[float]] = dict.fromkeys(COEFFICIENTS)
    values["D12"] = D12
    if a is not None:
        scale = c / (delta[N] / 1.5)  # sqrt(T / T_ref): t at the real temperature
        t = _thermal_rhs(mixture, delta[N], N) * scale
        k_T = float(a[N] / d[N])
        lambda_prime = float(2.0 * kB / 3.0 * (t @ a))
        values.update(k_T=k_T, alpha_T=k_T / (x1 * x2), D_T=k_T * D12,
                      lambda_prime=lambda_prime,
                      **{"lambda": float(lambda_prime - 2.0 * kB / 3.0 * (1.5 * c)
                                         * a[N] ** 2 / d[N])})
    return values, d, a


def _decimal_coefficients(mixture: Mixture, T: float, n: float, delta0: Decimal,
                          d0: Decimal, a0: Decimal, tTa: Decimal,
                          thermal: bool) -> Dict[str, Optional[Decimal]]:
    """The coefficients at the real T and n from d_0, a_0 and t^T a of one order (at the
    engine's reference temperature), in the current decimal context; the inputs taken
    at their exact binary values."""
    x1, x2 = Decimal(mixture.x1), Decimal(mixture.x2)
    kB_ = Decimal(kB)
    m0 = Decimal(mixture.m1) + Decimal(mixture.m2)
    c = (kB_ * Decimal(T) / m0).sqrt()  # sqrt(kT/m0) at the real temperature
    D12 = x1 * x2 * c * d0 / Decimal(n)
    values: Dict[str, Optional[Decimal]] = dict.fromkeys(COEFFICIENTS)
    values["D12"] = D12
    if thermal:
        k_T = a0 / d0
        lambda_prime = 2 * kB_ / 3 * tTa * (3 * c / (2 * delta0))  # t scales as sqrt(T)
        values.update(k_T=k_T, alpha_T=k_T / (x1 * x2), D_T=k_T * D12,
                      lambda_prime=lambda_prime,
                      **{"lambda": lambda_prime - kB_ * c * a0 * a0 / d0})
    return values


def _exact_phases(work_progress: WorkProgress) -> Optional[Callable[[int, int], None]]:
    # solve_series reports its working-precision solve, then the check (a different
    # total, counted from zero again).
    if work_progress is None:
        return None
    seen = {"stage": "solve", "total": None, "done": 0}

    def report(done: int, total: int) -> None:
        if seen["stage"] == "solve" and seen["total"] is not None and (
                total != seen["total"] or done < seen["done"]):
            seen["stage"] = "check"
        seen["total"], seen["done"] = total, done
        work_progress(seen["stage"], done, total)  # type: ignore[misc]

    return report


@dataclass(frozen=True)
class _ExactRun:
    """The exact engine's coefficients of some orders at two precisions."""

    working: Dict[int, Dict[str, Optional[Decimal]]]
    check: Dict[int, Dict[str, Optional[Decimal]]]
    precision: int
    check_precision: int
    build_time: float
    solve_time: float


def _exact_run(mixture: Mixture, N_max: int, orders: Sequence[int], T: float, n: float,
               precision: int, threads: int, work_progress: WorkProgress) -> _ExactRun:
    """One exact model of order N_max, its series at two precisions, and the coefficients
    of ``orders`` from it."""
    start = time.perf_counter()
    build_report = None
    if work_progress is not None:
        def build_report(done: int, total: int) -> None:
            work_progress("matrix", done, total)  # type: ignore[misc]
    model = exact_model(mixture, N_max, precision, threads, build_report)
    built = time.perf_counter()
    try:
        raw = model.solve_series(0, progress=_exact_phases(work_progress))
    except not_positive_definite() as e:
        raise SolveError(f"{e}; the exact engine is limited (a leading block is not "
                         f"positive definite at the working precision: raise the "
                         f"precision, now {precision} bits)") from None
    solved = time.perf_counter()
    check_precision = int(raw["check_precision"])
    runs = []
    with localcontext() as ctx:
        # Enough digits for the check precision and the few operations that follow.
        ctx.prec = digits_of_precision(check_precision) + 12
        for suffix in ("", "_check"):
            delta0 = Decimal(raw["delta0" + suffix])
            runs.append({N: _decimal_coefficients(
                mixture, T, n, delta0, Decimal(raw["d0" + suffix][N]),
                Decimal(raw["a0" + suffix][N]), Decimal(raw["tTa" + suffix][N]), N >= 1)
                for N in orders})
    return _ExactRun(runs[0], runs[1], int(raw["precision"]), check_precision,
                     built - start, solved - built)


def _exact_transport(mixture: Mixture, N: int, T: float, p: float, n: float,
                     run: _ExactRun) -> Transport:
    working, check = run.working[N], run.check[N]
    cap = digits_of_precision(run.precision)
    digits = {k: agreement_digits(working[k], check[k], cap) for k in COEFFICIENTS}
    f = {k: None if v is None else float(v) for k, v in working.items()}
    representable(f, T, p, n)
    return Transport(mixture, N, T, p, n, "exact", float(working["D12"]),  # type: ignore[arg-type]
                     f["k_T"], f["alpha_T"], f["D_T"], f["lambda_prime"], f["lambda"],
                     None, None, run.precision, digits, working)


def _double_transport(mixture: Mixture, N: int, T: float, p: float, n: float,
                      solved, reference: Dict[str, Optional[Decimal]]) -> Transport:
    # solved: (values, d, a) of _double_coefficients; reference: the exact values
    values, d, a = solved
    representable({k: values[k] for k in COEFFICIENTS}, T, p, n)
    digits = {k: agreement_digits(values[k], reference[k], DOUBLE_DIGITS) for k in COEFFICIENTS}
    return Transport(mixture, N, T, p, n, "double", values["D12"], values["k_T"],
                     values["alpha_T"], values["D_T"], values["lambda_prime"],
                     values["lambda"], d, a, 53, digits, None)


def _check_inputs(mixture: object, T: object, p: object, n: object):
    if not isinstance(mixture, Mixture):
        raise ValueError(f"mixture must be a Mixture; got {type(mixture).__name__}")
    _check_both_species(mixture)
    return state(T, p, n)


def transport(mixture: Mixture, N: int, T: float, p: Optional[float] = None, *,
              n: Optional[float] = None, engine: str = DEFAULT_ENGINE,
              precision: int = DEFAULT_PRECISION, threads: int = 1,
              work_progress: WorkProgress = None) -> Transport:
    """Transport coefficients of ``mixture`` at Sonine order N (N >= 0; the thermal ones
    need N >= 1), temperature T [K] and pressure p [Pa] or number density n [1/m^3].

    ``engine``: "exact" (default; N <= 200) or "double" (N <= 82). ``precision`` [bits,
    >= 53] and ``threads`` (>= 1) go to the exact engine, which for the double engine
    supplies the reference of the certified digits. ``work_progress(stage, done, total)``
    reports the exact computation: stage "matrix", then "solve" and "check" (the two
    precisions).
    """
    T_, p_, n_ = _check_inputs(mixture, T, p, n)
    e, precision_, threads_ = check_options(engine, precision, threads)
    N_ = order("N", N, 0, e.max_order)
    callback("work_progress", work_progress)
    return _compute(mixture, N_, [N_], T_, p_, n_, e, engine, precision_, threads_, None,
                    work_progress).results[0]


def _compute(mixture: Mixture, N_max: int, orders: List[int], T: float, p: float, n: float,
             e, engine: str, precision: int, threads: int,
             progress: Optional[Callable[[int, float], None]],
             work_progress: WorkProgress) -> "Series":
    """The results of ``orders`` (all <= N_max) from one system of order N_max, whose
    order-N system is its middle block (arguments already checked)."""
    start = time.perf_counter()
    if e.exact:
        run = _exact_run(mixture, N_max, orders, T, n, precision, threads, work_progress)
        results = []
        for N in orders:
            results.append(_exact_transport(mixture, N, T, p, n, run))
            if progress is not None:
                progress(N, time.perf_counter() - start)
        return Series(results, run.build_time, [None] * len(orders), run.solve_time, None,
                      run.check_precision)
    A, delta = e.build(mixture, N_max, precision, threads, None)
    build_time = time.perf_counter() - start
    # The float solves first: their failures are the double engine's to report.
    solved, solve_times = [], []
    for N in orders:
        t0 = time.perf_counter()
        block = slice(N_max - N, N_max + N + 1)
        solved.append(_double_coefficients(mixture, A[block, block], delta[block], N,
                                           T, n, engine))
        solve_times.append(time.perf_counter() - t0)
        if progress is not None:
            progress(N, time.perf_counter() - start)
    t0 = time.perf_counter()
    run = _exact_run(mixture, N_max, orders, T, n, precision, threads, work_progress)
    reference_time = time.perf_counter() - t0
    results = [_double_transport(mixture, N, T, p, n, s, run.working[N])
               for N, s in zip(orders, solved)]
    return Series(results, build_time, solve_times, sum(solve_times),  # type: ignore[arg-type]
                  reference_time, run.check_precision)


def _relative_change(values: Sequence[Optional[object]]) -> List[Optional[float]]:
    # X_N / X_{N-1} - 1; None where either is missing or the previous one is zero.
    # Decimals: the difference of two such is exact before it is rounded, so even a
    # change far below the context's precision keeps its digits.
    out: List[Optional[float]] = [None]
    for prev, cur in zip(values, values[1:]):
        if prev is None or cur is None or prev == 0:
            out.append(None)
        elif isinstance(cur, Decimal):
            out.append(float((cur - prev) / prev))  # type: ignore[operator]
        else:
            out.append(cur / prev - 1.0)  # type: ignore[operator]
    return out


@dataclass(frozen=True, eq=False)
class Series:
    """Transport coefficients for N = 0..N_max from one matrix of order N_max.

    ``results[N]`` is the :class:`Transport` at order N; ``build_time`` [s] the time to
    build the engine's matrix of order N_max; ``solve_time`` [s] the time of all the
    engine's solves (the exact engine: every order at both precisions);
    ``solve_times[N]`` [s] the time of the refined solves of order N (double engine;
    None for the exact engine, whose orders all come from one factorisation);
    ``reference_time`` [s] the time of the exact reference of the double engine's
    certified digits (None for the exact engine); ``check_precision`` [bits] the
    precision of the exact engine's check solve (of the reference's check for the double
    engine).
    """

    results: List[Transport]
    build_time: float
    solve_times: List[Optional[float]]
    solve_time: float
    reference_time: Optional[float]
    check_precision: int

    @property
    def N_max(self) -> int:
        return len(self.results) - 1

    @property
    def orders(self) -> List[int]:
        return [r.N for r in self.results]

    @property
    def engine(self) -> str:
        return self.results[0].engine

    def values(self, name: str) -> List[Optional[float]]:
        """One coefficient ("D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda")
        against N; None where it is not defined (thermal ones at N = 0)."""
        return [r.coefficients()[_name(name)] for r in self.results]

    def relative_change(self, name: str) -> List[Optional[float]]:
        """X(N) / X(N-1) - 1 for the coefficient ``name``: the truncation estimate of
        order N (from all the exact engine's digits). None at N = 0 and wherever X(N-1)
        is missing or zero."""
        return _relative_change(self._precise(_name(name)))

    def _precise(self, name: str) -> List[Optional[object]]:
        # The exact engine's decimals, or the double engine's floats.
        if self.results[0].decimals is None:
            return self.values(name)  # type: ignore[return-value]
        return [r.decimals[name] for r in self.results]  # type: ignore[index]

    def certified_digits(self, name: str) -> List[Optional[int]]:
        """The certified digits of the coefficient ``name`` against N (see
        :class:`Transport`)."""
        return [r.certified_digits[_name(name)] for r in self.results]

    def limit(self, name: str) -> Optional[Limit]:
        """The estimate of the coefficient ``name`` at N -> infinity from the tail of the
        series, with its uncertainty (see :mod:`fluxmere_transport.limits`); None when
        fewer than 8 orders have a value."""
        key = _name(name)
        return extrapolate(self.orders, self._precise(key),  # type: ignore[arg-type]
                           self.results[-1].certified_digits[key])


def _name(name: str) -> str:
    if name not in COEFFICIENTS:
        raise ValueError(f"name must be one of {', '.join(map(repr, COEFFICIENTS))}; "
                         f"got {name!r}")
    return name


def series(mixture: Mixture, N_max: int, T: float, p: Optional[float] = None, *,
           n: Optional[float] = None, engine: str = DEFAULT_ENGINE,
           precision: int = DEFAULT_PRECISION, threads: int = 1,
           progress: Optional[Callable[[int, float], None]] = None,
           work_progress: WorkProgress = None) -> Series:
    """Transport coefficients for N = 0..N_max at T [K] and p [Pa] (or n [1/m^3]).

    One matrix of order N_max is built; the system of order N is its middle block
    (rows and columns N_max-N .. N_max+N), since the elements do not depend on the order.
    ``engine``, ``precision``, ``threads`` and ``work_progress(stage, done, total)`` as
    for :func:`transport`. ``progress(N, elapsed_seconds)`` is called after each order.
    """
    T_, p_, n_ = _check_inputs(mixture, T, p, n)
    e, precision_, threads_ = check_options(engine, precision, threads)
    N_max_ = order("N_max", N_max, 0, e.max_order)
    callback("progress", progress)
    callback("work_progress", work_progress)
    return _compute(mixture, N_max_, list(range(N_max_ + 1)), T_, p_, n_, e, engine,
                    precision_, threads_, progress, work_progress)
