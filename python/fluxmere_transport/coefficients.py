"""Transport coefficients from the Sonine systems: D12, k_T, alpha_T, D_T, lambda', lambda
and the shear viscosity eta.

:func:`transport` and :func:`series` ask an engine (:mod:`fluxmere_transport.engines`)
for the typed solution of every order and its reference, form the coefficients of both
with the one set of formulas (:mod:`fluxmere_transport.formulas`), and certify the
digits where the two agree.

Certified digits (``Transport.certified_digits``), the significant digits a value can
vouch for with respect to the arithmetic, floor(-log10(|x - x_ref| / |x_ref|)), capped
at the digits the working arithmetic holds:

- exact engine: x at the working precision, x_ref the same value solved again at twice
  the precision (matrix elements rebuilt from the same exact sums), capped at the digits
  the working precision holds (77 at 256 bits);
- double engine: x the double engine's value, x_ref the exact engine's at the same order
  (at ``precision`` bits), capped at 15. This measures what the double model's own sums
  lose to cancellation beyond N ~ 8, which comparing refined and unrefined float solves
  of the same matrix cannot see.

eta comes from the exact viscosity engine with either engine (the viscosity problem
has no double-precision model): x at the working precision, x_ref at twice it, capped
at the digits of the engine's arithmetic (77 at 256 bits, 15 for the double engine,
whose eta is the exact value rounded to a float).
For pair potentials eta comes from the energy-node form of the viscosity brackets
(orders up to 40), with estimated digits as below.

For a mixture of pair potentials (``Mixture.potentials``) the digits are estimates, not
bounds: the agreement with a check at 64 more bits and with more energy nodes
(the arithmetic and the energy quadrature), capped by the estimated error of the
cross-sections (see :mod:`fluxmere_transport.potential_engine`).

A value that is zero up to rounding (k_T of identical species) has no significant digits:
it is certified 0 digits. A result that would leave the normal double range (where a
float cannot carry the digits) is refused with a ValueError.
"""

from __future__ import annotations

import math
import time
from dataclasses import dataclass, field
from decimal import MAX_EMAX, MAX_PREC, MIN_EMIN, Context, Decimal, localcontext
from typing import Callable, Dict, List, Optional, Sequence, Tuple

import numpy as np

from ._validate import MIN_NORMAL, callback, flag, representable, state
from .engines import (DEFAULT_ENGINE, DEFAULT_PRECISION, ENGINES, check_mixture, check_options,
                      check_order)
from .formulas import FORMULAS, MAY_VANISH, UNITS, form_coefficients
from .interface import EngineRun, Number, OrderSolution, Request, WorkProgress
from .limits import Limit, extrapolate
from .mixture import Mixture

#: The coefficients of a result by name, in the order of :meth:`Transport.coefficients`
#: (the six of the rigid-sphere problems; a coefficient registered in
#: :data:`~fluxmere_transport.formulas.FORMULAS` later joins them in every result).
COEFFICIENTS = tuple(FORMULAS)
#: Other spellings accepted for a coefficient's name.
ALIASES = {"lambda_": "lambda"}


# Rounds nothing in agreement_digits: the difference of a float and a Decimal, and its
# scaling by a power of ten, are exact at this precision and exponent range.
_EXACT = Context(prec=MAX_PREC, Emax=MAX_EMAX, Emin=MIN_EMIN)


def agreement_digits(value: Optional[object], reference: Optional[object],
                     cap: int) -> Optional[int]:
    """floor(-log10(|value - reference| / |reference|)) in [0, cap]; None if either is
    None; 0 if the reference is zero but the value is not.

    Exact: the largest k with |value - reference| 10^k <= |reference|, from the exact
    difference and two comparisons of Decimals (no logarithm to round)."""
    if value is None or reference is None:
        return None
    x, r = Decimal(value), Decimal(reference)  # exact for floats and Decimals
    if not (x.is_finite() and r.is_finite()):
        return 0
    if x == r:
        return cap
    if r == 0:
        return 0
    diff = _EXACT.subtract(x, r).copy_abs()
    # |diff| in [10^a, 10^(a+1)) and |r| in [10^b, 10^(b+1)): k is b - a or b - a - 1.
    k = r.adjusted() - diff.adjusted()
    if _EXACT.scaleb(diff, k) > r.copy_abs():
        k -= 1
    return max(0, min(cap, k))


def _certified_part(value: Optional[Number], digits: Optional[int]) -> Optional[Decimal]:
    # The value rounded to its certified digits; None where it has none.
    if value is None or not digits:
        return None
    return Context(prec=digits).create_decimal(value)


@dataclass(frozen=True, eq=False)
class Transport:
    """Transport coefficients of one mixture at Sonine order N, temperature T, pressure p.

    D12 [m^2/s] binary diffusion coefficient; k_T thermal diffusion ratio; alpha_T =
    k_T / (x1 x2) thermal diffusion factor; D_T = k_T D12 [m^2/s]; lambda_prime and
    lambda_ [W/(m K)] the thermal conductivities at zero diffusion flux and at zero mass
    flux (lambda_ is the measured one). k_T > 0 sends species 1 to the cold side. The
    thermal quantities need N >= 1 and are None at N = 0. eta [Pa s] the shear
    viscosity, from the exact viscosity engine whichever the engine (None above its
    order N = 150; for pair potentials, from their energy-node form, None above N = 40).

    ``solution`` is the engine's :class:`~fluxmere_transport.interface.OrderSolution`
    of this order. ``d`` [shape (2N+1,)] solves A d = delta and ``a`` [shape (2N+1,),
    None at N = 0] solves A a = t for the engine's own system (:func:`build_system`),
    entry p+N for p = -N..N: double engine only (the exact engine solves for d_0, a_0
    and t^T a alone). ``decimals``: the exact engine's values rounded to their
    certified digits (None where a value has none, and for the double engine); the
    float fields are the values rounded to doubles. ``precision`` [bits] the working
    precision (53 for the double engine); ``certified_digits`` the digits each
    coefficient can vouch for with respect to the arithmetic (None where the
    coefficient is), see the module docstring.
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
    eta: Optional[float]
    d: Optional[np.ndarray] = field(repr=False)
    a: Optional[np.ndarray] = field(repr=False)
    precision: int
    certified_digits: Dict[str, Optional[int]] = field(repr=False)
    decimals: Optional[Dict[str, Optional[Decimal]]] = field(repr=False)
    solution: OrderSolution = field(repr=False)
    #: every coefficient as a float, and with all the digits of its arithmetic (for
    #: differences and limits), by name
    _floats: Dict[str, Optional[float]] = field(repr=False)
    _precise: Dict[str, Optional[Number]] = field(repr=False)

    def coefficients(self) -> dict:
        """The scalar results by name (D12, k_T, alpha_T, D_T, lambda_prime, lambda, eta,
        and any coefficient registered beside them)."""
        return dict(self._floats)

    def __repr__(self) -> str:
        def show(v: Optional[float]) -> str:
            return "-" if v is None else f"{v:.6g}"
        digits = [d for d in self.certified_digits.values() if d is not None]
        return (f"Transport(N={self.N}, D12={show(self.D12)} m^2/s, k_T={show(self.k_T)}, "
                f"alpha_T={show(self.alpha_T)}, lambda={show(self.lambda_)} W/(m K), "
                f"eta={show(self.eta)} Pa s; "
                f"{self.engine} engine, {self.precision} bits, digits {min(digits)}-"
                f"{max(digits)}; T={self.T:g} K, p={self.p:g} Pa)")


def _transport(mixture: Mixture, N: int, T: float, p: float, n: float, engine: str,
               working: OrderSolution, reference: OrderSolution) -> Transport:
    """The result of one order from its solution and the reference solution."""
    with localcontext() as ctx:
        # Decimals: every digit of either solution and a few for the operations.
        ctx.prec = max(working.digits, reference.digits) + 12
        values = form_coefficients(mixture, n, working)
        references = form_coefficients(mixture, n, reference)
    digits = {k: agreement_digits(values[k], references[k], min(working.digits,
                                                                  working.caps.get(k, working.digits)))
              for k in values}
    representable(values, digits, MAY_VANISH, T, p, n, mixture.x1 * mixture.x2, ("k_T", "D_T"))
    f = {k: None if v is None else float(v) for k, v in values.items()}
    decimals = None
    if isinstance(working.d0, Decimal):
        decimals = {k: _certified_part(v, digits[k]) for k, v in values.items()}
    return Transport(mixture, N, T, p, n, engine, f["D12"], f["k_T"],  # type: ignore[arg-type]
                     f["alpha_T"], f["D_T"], f["lambda_prime"], f["lambda"], f["eta"], working.d,
                     working.a, working.precision, digits, decimals, working, f, values)


def _relative_change(values: Sequence[Optional[Number]]) -> np.ndarray:
    # X_N / X_{N-1} - 1; NaN where either is missing or the previous one is zero.
    # Decimals: the difference of two such is exact before it is rounded, so even a
    # change far below double resolution keeps its digits.
    out = [math.nan]
    for prev, cur in zip(values, values[1:]):
        if prev is None or cur is None or prev == 0:
            out.append(math.nan)
        else:
            out.append(float((cur - prev) / prev))  # type: ignore[operator]
    return np.array(out, dtype=np.float64)


def _name(name: object) -> str:
    key = ALIASES.get(name, name) if isinstance(name, str) else None
    if key not in FORMULAS:
        raise ValueError(f"name must be one of {', '.join(map(repr, FORMULAS))} (or "
                         f"'lambda_'); got {name!r}")
    return key  # type: ignore[return-value]


@dataclass(frozen=True, eq=False)
class Series:
    """Transport coefficients for N = 0..N_max from one matrix of order N_max.

    ``mixture``, ``T`` [K], ``p`` [Pa], ``n`` [1/m^3] and ``engine``: the inputs, once.
    ``results[N]`` is the :class:`Transport` at order N. ``values(name)`` [shape
    (N_max+1,)] one coefficient against N as floats (NaN where undefined);
    ``relative_change``, ``certified_digits`` and ``limit`` as documented below.
    ``build_time`` [s] the time to build the engine's matrix of order N_max;
    ``solve_time`` [s] the time of all the engine's solves (the exact engine: every
    order at both precisions); ``solve_times[N]`` [s] the time of the refined solves of
    order N (double engine; None for the exact engine, whose orders all come from one
    factorisation); ``reference_time`` [s] the time of the exact reference of the
    double engine's certified digits (None for the exact engine); ``check_precision``
    [bits] the precision of the check solves behind the certified digits (the double
    engine: eta's, at twice ``precision``; its other digits are certified against the
    exact engine at ``precision`` itself);
    ``viscosity_time`` [s] the viscosity engine's part (its matrix and solves, within
    neither of the times before); ``notes`` what the run left out (orders above the
    viscosity engine's N = 150, or N = 40 for pair potentials, have no eta), as sentences.
    """

    mixture: Mixture
    T: float
    p: float
    n: float
    engine: str
    results: List[Transport] = field(repr=False)
    build_time: float = field(repr=False)
    solve_times: List[Optional[float]] = field(repr=False)
    solve_time: float = field(repr=False)
    reference_time: Optional[float] = field(repr=False)
    check_precision: int = field(repr=False)
    viscosity_time: Optional[float] = field(default=None, repr=False)
    notes: Tuple[str, ...] = field(default=(), repr=False)

    @property
    def N_max(self) -> int:
        return self.results[-1].N

    @property
    def orders(self) -> List[int]:
        return [r.N for r in self.results]

    @property
    def precision(self) -> int:
        """The working precision [bits] (53 for the double engine)."""
        return self.results[0].precision

    def values(self, name: str) -> np.ndarray:
        """One coefficient ("D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda",
        "lambda_" or "eta") against N, as floats [shape (N_max+1,)]; NaN where it is not
        defined (thermal ones at N = 0, eta above N = 150, or above N = 40 for pair
        potentials)."""
        key = _name(name)
        return np.array([math.nan if v is None else v
                         for v in (r.coefficients()[key] for r in self.results)],
                        dtype=np.float64)

    def relative_change(self, name: str) -> np.ndarray:
        """X(N) / X(N-1) - 1 for the coefficient ``name`` [shape (N_max+1,)]: the
        truncation estimate of order N (from all the engine's digits). NaN at N = 0
        and wherever X(N-1) is missing or zero."""
        return _relative_change(self._precise(_name(name)))

    def _precise(self, key: str) -> List[Optional[Number]]:
        return [r._precise[key] for r in self.results]

    def certified_digits(self, name: str) -> List[Optional[int]]:
        """The certified digits of the coefficient ``name`` against N (see
        :class:`Transport`); None where it is not defined."""
        key = _name(name)
        return [r.certified_digits[key] for r in self.results]

    def limit(self, name: str) -> Optional[Limit]:
        """The estimate of the coefficient ``name`` at N -> infinity from the tail of the
        series, with its uncertainty (see :mod:`fluxmere_transport.limits`); None when
        fewer than 8 orders have a value. The tail ends at the highest order with a
        value (eta: N = 150 at most)."""
        key = _name(name)
        digits = [r.certified_digits[key] for r in self.results
                  if r._precise[key] is not None]
        return extrapolate(self.orders, self._precise(key), digits[-1] if digits else None)

    def to_dict(self) -> dict:
        """The series as plain Python values (JSON-ready): the inputs in SI units, the
        engine, whether the digits are estimates (pair potentials) rather than
        certified with respect to the arithmetic, the orders, each coefficient and its certified digits against N (None
        where undefined), the exact engine's certified decimals as strings, the units."""
        return {
            "mixture": mixture_dict(self.mixture),
            "digits_are_estimates": self.mixture.potentials is not None,
            "T_K": self.T, "p_Pa": self.p, "n_per_m3": self.n, "engine": self.engine,
            "precision_bits": self.precision, "check_precision_bits": self.check_precision,
            "orders": self.orders,
            "coefficients": {k: [r.coefficients()[k] for r in self.results]
                             for k in self._names()},
            "certified_digits": {k: self.certified_digits(k) for k in self._names()},
            "decimals": None if self.results[0].decimals is None else {
                k: [None if r.decimals[k] is None else str(r.decimals[k])  # type: ignore[index]
                    for r in self.results] for k in self._names()},
            "units": {k: UNITS.get(k) for k in self._names()},
            "notes": list(self.notes),
        }

    def to_dataframe(self):
        """A pandas DataFrame indexed by N: one float column per coefficient (NaN where
        undefined) and its certified digits as ``digits_<name>`` (nullable ints); the
        inputs and units in ``DataFrame.attrs``. Needs pandas."""
        try:
            import pandas as pd
        except ImportError:
            raise ImportError("Series.to_dataframe needs pandas, which is not installed: "
                              "python -m pip install pandas") from None
        columns = {k: self.values(k) for k in self._names()}
        for k in self._names():
            columns[f"digits_{k}"] = pd.array(self.certified_digits(k), dtype="Int64")
        frame = pd.DataFrame(columns, index=pd.Index(self.orders, name="N"))
        frame.attrs.update({"T_K": self.T, "p_Pa": self.p, "n_per_m3": self.n,
                            "engine": self.engine, "precision_bits": self.precision,
                            "units": {k: UNITS.get(k) for k in self._names()}})
        return frame

    def _names(self) -> List[str]:
        return list(self.results[0].coefficients())

    def __repr__(self) -> str:
        m = self.mixture
        return (f"Series(N=0..{self.N_max}, engine={self.engine!r}, {self.precision} bits, "
                f"T={self.T:g} K, p={self.p:g} Pa; m1/m2={m.m1 / m.m2:.6g}, x1={m.x1:g}; "
                f"D12[{self.N_max}]={self.results[-1].D12:.6g} m^2/s)")


def mixture_dict(mixture: Mixture) -> dict:
    """The mixture as plain values in SI: masses, length scales, mole fractions, and the
    potentials (their reprs, None for rigid spheres of the diameters)."""
    out = {"masses_kg": list(mixture.masses), "diameters_m": list(mixture.diameters),
           "sigma12_m": mixture.sigma12, "mole_fractions": list(mixture.mole_fractions),
           "potentials": None, "unlike_rule": mixture.unlike_rule}
    if mixture.potentials is not None:
        out["potentials"] = dict(zip(("11", "22", "12"), map(repr, mixture.potentials)))
    return out


def _check_both_species(mixture: Mixture) -> None:
    if not 0.0 < mixture.x1 < 1.0:
        # At x1 = 0 or 1 the rows of the absent species vanish and A is singular.
        raise ValueError(
            f"mixture.mole_fractions: transport coefficients need both species present "
            f"(0 < x1 < 1); got x1 = {mixture.x1!r} (for a tracer use a small x1 such as 1e-8)")
    if not min(mixture.x1, mixture.x2) >= MIN_NORMAL:
        # k_T and D_T scale with x1 x2: a subnormal x1 leaves them no digits
        raise ValueError(
            f"mole_fractions: x1 and x2 must be normal doubles (>= {MIN_NORMAL:.4g}); got "
            f"x1 = {mixture.x1!r} (for a tracer use a small x1 such as 1e-8)")


def check_temperature(mixture: Mixture, T: float) -> None:
    """For pair potentials, refuses a T [K] that puts a pair outside the reduced
    temperatures of its collision integrals
    (:func:`~fluxmere_transport.potentials.check_temperature`)."""
    if mixture.potentials is not None:
        from .potentials import check_temperature as check
        check(mixture.potentials, T)


def _check_inputs(mixture: object, T: object, p: object, n: object):
    if not isinstance(mixture, Mixture):
        raise ValueError(f"mixture must be a Mixture; got {type(mixture).__name__}")
    _check_both_species(mixture)
    checked = state(T, p, n)
    check_temperature(mixture, checked[0])
    return checked


def _compute(mixture: Mixture, N_max: int, orders: List[int], T: float, p: float, n: float,
             engine: str, precision: int, threads: int,
             progress: Optional[Callable[[int, float], None]],
             work_progress: WorkProgress, viscosity: bool) -> Series:
    """The results of ``orders`` (all <= N_max) from one engine run of order N_max
    (arguments already checked)."""
    start = time.perf_counter()
    order_done = None
    if progress is not None:
        def order_done(solution: OrderSolution) -> None:
            progress(solution.N, time.perf_counter() - start)  # type: ignore[misc]
    run: EngineRun = ENGINES[engine].solve(
        Request(mixture, N_max, orders, T, precision, threads, work_progress, viscosity,
                order_done))
    results = [_transport(mixture, N, T, p, n, engine, run.solutions[N], run.references[N])
               for N in orders]
    return Series(mixture, T, p, n, engine, results, run.build_time,
                  [run.solve_times[N] for N in orders], run.solve_time, run.reference_time,
                  run.check_precision, run.viscosity_time, tuple(run.notes))


def transport(mixture: Mixture, N: int, T: float, p: Optional[float] = None, *,
              n: Optional[float] = None, engine: str = DEFAULT_ENGINE,
              precision: int = DEFAULT_PRECISION, threads: int = 1,
              work_progress: WorkProgress = None, viscosity: bool = True) -> Transport:
    """Transport coefficients of ``mixture`` at Sonine order N (N >= 0; the thermal ones
    need N >= 1), temperature T [K] and pressure p [Pa] or number density n [1/m^3].
    A mixture of pair potentials needs the exact engine and N <= 80, and a T within
    every pair's :func:`~fluxmere_transport.potentials.temperature_range` (T* = kB T /
    eps in 1e-3 .. 1e4 for tabulated cross-sections; ValueError otherwise); its matrix
    is built at T, and its certified digits are estimates, not bounds.

    ``engine``: "exact" (default; N <= 200) or "double" (N <= 23: from 24 its sums
    overflow). ``precision`` [bits, >= 53] and ``threads`` (>= 1) go to the exact
    engine, which for the double engine supplies the reference of the certified
    digits, and to the exact viscosity engine, which gives eta with either engine (for
    N <= 150; above, eta is None). ``work_progress(stage, done, total)`` reports the
    exact computation: stage "matrix", then "solve" and "check" (the two precisions),
    then the viscosity's "eta_matrix", "eta_solve" and "eta_check" (the double engine's
    exact reference has "matrix" and "solve" only: 15 digits need no check of it).
    ``viscosity=False`` skips the viscosity problem (its matrix is not built and its
    engine not called): eta is None, every other coefficient is the same to the bit.
    """
    T_, p_, n_ = _check_inputs(mixture, T, p, n)
    e, precision_, threads_ = check_options(engine, precision, threads)
    N_ = check_order("N", N, e)
    check_mixture("mixture", mixture, N_, e)
    callback("work_progress", work_progress)
    viscosity_ = flag("viscosity", viscosity)
    return _compute(mixture, N_, [N_], T_, p_, n_, engine, precision_, threads_, None,
                    work_progress, viscosity_).results[0]


def series(mixture: Mixture, N_max: int, T: float, p: Optional[float] = None, *,
           n: Optional[float] = None, engine: str = DEFAULT_ENGINE,
           precision: int = DEFAULT_PRECISION, threads: int = 1,
           progress: Optional[Callable[[int, float], None]] = None,
           work_progress: WorkProgress = None, viscosity: bool = True) -> Series:
    """Transport coefficients for N = 0..N_max at T [K] and p [Pa] (or n [1/m^3]).

    One matrix of order N_max is built; the system of order N is its middle block
    (rows and columns N_max-N .. N_max+N), since the elements do not depend on the order.
    ``engine``, ``precision``, ``threads`` and ``work_progress(stage, done, total)`` as
    for :func:`transport`. ``progress(N, elapsed_seconds)`` is called for each order as
    soon as the engine has solved it at its working precision, while the higher orders
    are still being worked on (the exact engine: once its factorisation has reached
    order N); the reference solves behind the certified digits (the exact engine's
    "check" stage, the double engine's exact reference) come after the last order.
    The viscosity engine builds its own matrix of order min(N_max, 150), at about the
    cost of the diffusion one; the orders above 150 have no eta (NaN in ``values``),
    and ``Series.notes`` says so. With ``viscosity=False`` (as for :func:`transport`)
    no viscosity matrix is built: eta is NaN in ``values`` at every order.
    """
    T_, p_, n_ = _check_inputs(mixture, T, p, n)
    e, precision_, threads_ = check_options(engine, precision, threads)
    N_max_ = check_order("N_max", N_max, e)
    check_mixture("mixture", mixture, N_max_, e)
    callback("progress", progress)
    callback("work_progress", work_progress)
    viscosity_ = flag("viscosity", viscosity)
    return _compute(mixture, N_max_, list(range(N_max_ + 1)), T_, p_, n_, engine,
                    precision_, threads_, progress, work_progress, viscosity_)
