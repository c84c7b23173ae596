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
cross-sections (see :mod:`fluxmere_transport.engines.potential`).

Mechanically identical species (:attr:`Mixture.identical_species`) have no thermal
diffusion, by symmetry, at every order: k_T, alpha_T and D_T are exactly 0 (with every
digit certified) and lambda = lambda', whatever rounding the solves leave of a_0, and
``Series.notes`` says so. Any other value that is zero up to rounding has no significant
digits: it is certified 0 digits. A result that would leave the normal double range (where a
float cannot carry the digits) is refused with a ValueError.
"""

from __future__ import annotations

import dataclasses
import math
import time
from dataclasses import dataclass, field, replace
from decimal import Context, Decimal, localcontext
from typing import Callable, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np

from ._validate import MIN_NORMAL, callback, flag, representable, state
from .engines.admission import check_request
from .engines.caps import DEFAULT_ENGINE, DEFAULT_PRECISION
from .engines.digits import agreement_digits
from .engines.registry import ENGINES, check_mixture, check_options, check_order
from .formulas import FORMULAS, MAY_VANISH, PURE_GAS, UNITS, form_coefficients, named
from .interface import EngineRun, Number, OrderSolution, Request, WorkProgress
from .extrapolation import Limit, extrapolate
from . import order_choice as _order_choice
from .mixture import Mixture, check_dilute_state
from .order_choice import OrderChoice

#: The order argument that asks for the order to be chosen from the convergence.
AUTO = "auto"

#: The coefficients of a result by name, in the order of :meth:`Transport.coefficients`
#: (the six of the rigid-sphere problems; a coefficient registered in
#: :data:`~fluxmere_transport.formulas.FORMULAS` later joins them in every result).
COEFFICIENTS = tuple(FORMULAS)
#: Other spellings accepted for a coefficient's name.
ALIASES = {"lambda_": "lambda"}


def coefficient_frame(caller: str, table, index: Sequence, index_name: str):
    """A pandas DataFrame of every coefficient of ``table`` (a Series or a
    TemperatureSweep): its ``values(k)`` as float columns and its
    ``certified_digits(k)`` as nullable-int ``digits_<k>`` columns, one row per entry
    of ``index``; ImportError naming ``caller`` without pandas."""
    try:
        import pandas as pd
    except ImportError:
        raise ImportError(f"{caller} needs pandas, which is not installed: "
                          "python -m pip install pandas") from None
    columns = {k: table.values(k) for k in table._names()}
    for k in table._names():
        columns[f"digits_{k}"] = pd.array(table.certified_digits(k), dtype="Int64")
    return pd.DataFrame(columns, index=pd.Index(index, name=index_name))


def _certified_part(value: Optional[Number], digits: Optional[int]) -> Optional[Decimal]:
    # The value rounded to its certified digits; None where it has none.
    if value is None or not digits:
        return None
    return Context(prec=digits).create_decimal(value)


@dataclass(frozen=True, eq=False)
class Transport:
    """Transport coefficients of one mixture at Sonine order N, temperature T, pressure p.

    Made by :func:`transport` (and, one per order, by :func:`series`). k_T > 0 sends
    species 1 to the cold side. The thermal quantities need N >= 1 and are None at
    N = 0.

    Attributes
    ----------
    mixture : Mixture
        The mixture the coefficients are of.
    N : int
        The Sonine order.
    T : float
        Temperature [K].
    p : float
        Pressure [Pa].
    n : float
        Number density [1/m^3], p = n kB T.
    engine : str
        "exact" or "double".
    D12 : float
        Binary diffusion coefficient [m^2/s].
    k_T : float or None
        Thermal diffusion ratio [1].
    alpha_T : float or None
        Thermal diffusion factor k_T / (x1 x2) [1].
    D_T : float or None
        Thermal diffusion coefficient k_T D12 [m^2/s].
    lambda_prime : float or None
        Thermal conductivity at zero diffusion flux [W/(m K)].
    lambda_ : float or None
        Thermal conductivity at zero mass flux, the measured one [W/(m K)].
    eta : float or None
        Shear viscosity [Pa s], from the exact viscosity engine whichever the engine;
        None above N = 150 (pair potentials: above N = 40) or with ``viscosity=False``.
    d : numpy.ndarray or None
        Shape (2N+1,): the solution of A d = delta of the engine's own system
        (:func:`~fluxmere_transport.engines.registry.build_system`), entry p+N for
        p = -N..N. Double engine only (the exact engine solves for d_0, a_0 and t^T a
        alone).
    a : numpy.ndarray or None
        Shape (2N+1,): the solution of A a = t, as ``d``; None at N = 0.
    precision : int
        The working precision [bits] (53 for the double engine).
    certified_digits : dict of str to int or None
        By coefficient name: the significant digits the value can vouch for with
        respect to the arithmetic (None where the coefficient is). For pair potentials
        these are estimates, not bounds. See :doc:`physics`.
    decimals : dict of str to decimal.Decimal or None, or None
        The exact engine's values rounded to their certified digits (None where a value
        has none); None for the double engine. The float fields round these.
    solution : OrderSolution
        The engine's solution of this order.
    order_choice : OrderChoice or None
        How the order was chosen when it was (``N="auto"`` or ``rtol=``), else None.

    Notes
    -----
    A pure gas (:meth:`Mixture.pure`) has the coefficients D_self (:attr:`D_self`, also
    in ``D12``: the D12 of its two identical halves), lambda and eta; k_T, alpha_T, D_T
    and lambda_prime are None (thermal diffusion vanishes by symmetry), and its
    ``coefficients()``, ``certified_digits`` and ``decimals`` hold its three only.

    The arrays of a mixture of K species are there for the two: :attr:`D_ij`,
    :attr:`D_multi`, :attr:`k_T_i` and :attr:`D_T_i` (numpy arrays formed from D12, k_T
    and D_T; not in ``coefficients()`` or ``to_dict``).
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
    order_choice: Optional["OrderChoice"] = field(default=None, repr=False)

    @property
    def D_self(self) -> float:
        """The self-diffusion coefficient [m^2/s] of a pure gas (:meth:`Mixture.pure`);
        AttributeError for a binary mixture, whose diffusion is D12."""
        if not self.mixture.pure_gas:
            raise AttributeError("D_self is the self-diffusion coefficient of a pure gas "
                                 "(Mixture.pure); a binary mixture's diffusion is D12")
        return self.D12

    def _species_arrays(self, name: str) -> Optional[np.ndarray]:
        # The K-species arrays of the two species, from D12, k_T and D_T in the
        # arithmetic they were formed in (Decimals: all their digits), then as floats.
        if self.mixture.pure_gas:
            raise AttributeError(f"{name} is a mixture's; a pure gas (Mixture.pure) has D_self, "
                                 f"lambda and eta")
        from .multicomponent.flux_laws import two_species
        from .multicomponent.results import SHAPES, _array
        v = self._precise
        as_number = Decimal if isinstance(v["D12"], Decimal) else float
        m, x = self.mixture.masses, self.mixture.mole_fractions
        with localcontext() as ctx:
            ctx.prec = 40
            value = two_species(as_number(x[0]), as_number(x[1]), as_number(m[0]), as_number(m[1]),
                                as_number(self.n), v["D12"], v["k_T"], v["D_T"])[name]
        return None if value is None else _array(value, 2, SHAPES[name])

    @property
    def D_ij(self) -> np.ndarray:
        """The Stefan-Maxwell diffusivities as for K species [m^2/s]: shape (2, 2), NaN
        on the diagonal, ``D_ij[0, 1] == D_ij[1, 0] == D12`` (see
        :mod:`fluxmere_transport.multicomponent.results` for the conventions);
        AttributeError for a pure gas."""
        return self._species_arrays("D_ij")  # type: ignore[return-value]

    @property
    def D_multi(self) -> np.ndarray:
        """The Curtiss-Hirschfelder multicomponent diffusion coefficients [m^2/s]:
        shape (2, 2), zero diagonal; for two species ``D_multi[0, 1] == D12``;
        AttributeError for a pure gas."""
        return self._species_arrays("D_multi")  # type: ignore[return-value]

    @property
    def k_T_i(self) -> Optional[np.ndarray]:
        """The thermal diffusion ratios of the two species [1]: shape (2,),
        ``(k_T, -k_T)``; None at N = 0; AttributeError for a pure gas."""
        return self._species_arrays("k_T_i")

    @property
    def D_T_i(self) -> Optional[np.ndarray]:
        """The thermal diffusion coefficients [kg/(m s)] in the convention
        rho_i V_i = ... - D_T_i grad ln T (Cantera's thermal_diff_coeffs): shape (2,),
        sum 0, ``D_T_i[0] = n m1 m2 D_T / (x1 m1 + x2 m2)``; None at N = 0;
        AttributeError for a pure gas."""
        return self._species_arrays("D_T_i")

    def coefficients(self) -> dict:
        """The scalar results by name.

        Returns
        -------
        dict of str to float or None
            D12, k_T, alpha_T, D_T, lambda_prime, lambda and eta (and any coefficient
            registered beside them) in SI units, None where undefined; for a pure gas
            D_self, lambda and eta.
        """
        return dict(self._floats)

    def __repr__(self) -> str:
        def show(v: Optional[float]) -> str:
            return "-" if v is None else f"{v:.6g}"
        digits = [d for d in self.certified_digits.values() if d is not None]
        if self.mixture.pure_gas:
            values = f"pure gas, N={self.N}, D_self={show(self.D12)} m^2/s"
        else:
            values = (f"N={self.N}, D12={show(self.D12)} m^2/s, k_T={show(self.k_T)}, "
                      f"alpha_T={show(self.alpha_T)}")
        return (f"Transport({values}, lambda={show(self.lambda_)} W/(m K), "
                f"eta={show(self.eta)} Pa s; "
                f"{self.engine} engine, {self.precision} bits, digits {min(digits)}-"
                f"{max(digits)}; T={self.T:g} K, p={self.p:g} Pa)")


#: What the results of mechanically identical species say of their thermal diffusion.
SYMMETRY_NOTE = ("k_T, alpha_T and D_T are 0 by symmetry: the two species are mechanically "
                 "identical (equal masses and pair potentials), so there is no thermal "
                 "diffusion at any order, nor a limit to extrapolate")


def _symmetric(mixture: Mixture, s: OrderSolution) -> OrderSolution:
    # For mechanically identical species the thermal problem's a_0 (the relative velocity
    # that a temperature gradient drives) vanishes by symmetry; the solves leave rounding
    # of either sign (about 1e-79 at 256 bits) that would read as a thermal diffusion.
    if s.a0 is None or not mixture.identical_species:
        return s
    return replace(s, a0=type(s.a0)(0))


def _transport(mixture: Mixture, N: int, T: float, p: float, n: float, engine: str,
               working: OrderSolution, reference: OrderSolution) -> Transport:
    """The result of one order from its solution and the reference solution."""
    working, reference = _symmetric(mixture, working), _symmetric(mixture, reference)
    with localcontext() as ctx:
        # Decimals: every digit of either solution and a few for the operations.
        ctx.prec = max(working.digits, reference.digits) + 12
        values = named(mixture, form_coefficients(mixture, n, working))
        references = named(mixture, form_coefficients(mixture, n, reference))
    digits = {k: agreement_digits(values[k], references[k], min(working.digits,
                                                                  working.caps.get(k, working.digits)))
              for k in values}
    representable(values, digits, MAY_VANISH, T, p, n, mixture.x1 * mixture.x2, ("k_T", "D_T"))
    f = {k: None if v is None else float(v) for k, v in values.items()}
    decimals = None
    if isinstance(working.d0, Decimal):
        decimals = {k: _certified_part(v, digits[k]) for k, v in values.items()}
    D12 = f["D_self"] if mixture.pure_gas else f["D12"]
    return Transport(mixture, N, T, p, n, engine, D12, f.get("k_T"),  # type: ignore[arg-type]
                     f.get("alpha_T"), f.get("D_T"), f.get("lambda_prime"), f["lambda"],
                     f["eta"], working.d, working.a, working.precision, digits, decimals,
                     working, f, values)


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


def _name(name: object, mixture: Optional[Mixture] = None) -> str:
    """The coefficient's name, checked against those of ``mixture``'s results (a pure
    gas has its own three; default a binary's)."""
    key = ALIASES.get(name, name) if isinstance(name, str) else None
    pure = mixture is not None and mixture.pure_gas
    names = PURE_GAS if pure else FORMULAS
    if key not in names:
        if pure and key in FORMULAS:
            raise ValueError(f"name: a pure gas has no {key} (its coefficients are "
                             f"{', '.join(map(repr, PURE_GAS))}: thermal diffusion vanishes "
                             f"by symmetry, and D12 of its identical halves is D_self)")
        if key in PURE_GAS:
            raise ValueError(f"name: {key} is a pure gas's (Mixture.pure); a binary "
                             f"mixture's diffusion is 'D12'")
        raise ValueError(f"name must be one of {', '.join(map(repr, names))} (or "
                         f"'lambda_'); got {name!r}")
    return key  # type: ignore[return-value]


@dataclass(frozen=True, eq=False)
class Series:
    """Transport coefficients for N = 0..N_max from one matrix of order N_max.

    Made by :func:`series`. Names of coefficients: "D12", "k_T", "alpha_T", "D_T",
    "lambda_prime", "lambda" (or "lambda_") and "eta"; for a pure gas
    (:meth:`Mixture.pure`) "D_self", "lambda" and "eta".

    Attributes
    ----------
    mixture : Mixture
        The mixture.
    T : float
        Temperature [K].
    p : float
        Pressure [Pa].
    n : float
        Number density [1/m^3].
    engine : str
        "exact" or "double".
    results : list of Transport
        Length N_max+1: ``results[N]`` is the result of order N.
    build_time : float
        The time to build the engine's matrix of order N_max [s].
    solve_times : list of float or None
        Length N_max+1: the time of the refined solves of order N [s] (double engine;
        None for the exact engine, whose orders all come from one factorisation).
    solve_time : float
        The time of all the engine's solves [s] (the exact engine: every order at both
        precisions).
    reference_time : float or None
        The time of the exact reference behind the double engine's certified digits
        [s]; None for the exact engine.
    check_precision : int
        The precision of the check solves behind the certified digits [bits] (the
        double engine: eta's, at twice ``precision``; its other digits are certified
        against the exact engine at ``precision`` itself).
    viscosity_time : float or None
        The viscosity engine's part [s] (its matrix and solves, within neither of the
        times before).
    notes : tuple of str
        What the run left out (such as the orders without eta), and how the order was
        chosen, as sentences.
    order_choice : OrderChoice or None
        The :class:`~fluxmere_transport.order_choice.OrderChoice` of a series whose order
        was chosen from the convergence (``N_max="auto"`` or ``rtol=``), else None (its
        times are those of the run of the order it was read from).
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
    order_choice: Optional[OrderChoice] = field(default=None, repr=False)

    @property
    def N_max(self) -> int:
        """The highest order computed."""
        return self.results[-1].N

    @property
    def orders(self) -> List[int]:
        """The orders 0..N_max, a list of length N_max+1."""
        return [r.N for r in self.results]

    @property
    def precision(self) -> int:
        """The working precision [bits] (53 for the double engine)."""
        return self.results[0].precision

    def values(self, name: str) -> np.ndarray:
        """One coefficient against N.

        Parameters
        ----------
        name : str
            "D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda", "lambda_" or "eta";
            for a pure gas "D_self", "lambda" or "eta".

        Returns
        -------
        numpy.ndarray
            Shape (N_max+1,), float64, in SI units; NaN where the coefficient is not
            defined (the thermal ones at N = 0, eta above N = 150, or above N = 40 for
            pair potentials, or left out).

        Raises
        ------
        ValueError
            For an unknown name.
        """
        key = _name(name, self.mixture)
        return np.array([math.nan if v is None else v
                         for v in (r.coefficients()[key] for r in self.results)],
                        dtype=np.float64)

    def relative_change(self, name: str) -> np.ndarray:
        """The change of a coefficient from the previous order, X(N) / X(N-1) - 1: the
        estimate of the truncation error of order N.

        Parameters
        ----------
        name : str
            A coefficient's name, as for :meth:`values`.

        Returns
        -------
        numpy.ndarray
            Shape (N_max+1,), float64 [1], formed from all the engine's digits; NaN at
            N = 0 and wherever X(N-1) is missing or zero.

        Raises
        ------
        ValueError
            For an unknown name.
        """
        return _relative_change(self._precise(_name(name, self.mixture)))

    def _precise(self, key: str) -> List[Optional[Number]]:
        return [r._precise[key] for r in self.results]

    def certified_digits(self, name: str) -> List[Optional[int]]:
        """The certified digits of a coefficient against N (see :class:`Transport`).

        Parameters
        ----------
        name : str
            A coefficient's name, as for :meth:`values`.

        Returns
        -------
        list of int or None
            Length N_max+1; None where the coefficient is not defined. Estimates, not
            bounds, for pair potentials.

        Raises
        ------
        ValueError
            For an unknown name.
        """
        key = _name(name, self.mixture)
        return [r.certified_digits[key] for r in self.results]

    def limit(self, name: str) -> Optional[Limit]:
        """The coefficient at N -> infinity, extrapolated from the tail of the series.

        Parameters
        ----------
        name : str
            A coefficient's name, as for :meth:`values`.

        Returns
        -------
        Limit or None
            The limit and its uncertainty, in the coefficient's SI unit (see
            :func:`extrapolate`); None when fewer than 8 orders have a value. The tail
            ends at the highest order with a value (eta: N = 150 at most).

        Raises
        ------
        ValueError
            For an unknown name.
        """
        key = _name(name, self.mixture)
        digits = [r.certified_digits[key] for r in self.results
                  if r._precise[key] is not None]
        return extrapolate(self.orders, self._precise(key), digits[-1] if digits else None)

    def to_dict(self) -> dict:
        """The series as plain Python values, ready for ``json.dump``.

        Returns
        -------
        dict
            The inputs in SI units, the engine, whether the digits are estimates (pair
            potentials) rather than certified with respect to the arithmetic, the
            orders, each coefficient and its certified digits against N (lists of
            length N_max+1, None where undefined), the exact engine's certified decimals
            as strings, the units and the notes.
        """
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
            "order_choice": None if self.order_choice is None else self.order_choice.as_dict(),
        }

    def to_dataframe(self):
        """The series as a table.

        Returns
        -------
        pandas.DataFrame
            N_max+1 rows indexed by N: one float column per coefficient in SI units (NaN
            where undefined) and its certified digits as ``digits_<name>`` (nullable
            ints); the inputs and the units in ``DataFrame.attrs``.

        Raises
        ------
        ImportError
            Without pandas (``pip install pandas``).
        """
        frame = coefficient_frame("Series.to_dataframe", self, self.orders, "N")
        frame.attrs.update({"T_K": self.T, "p_Pa": self.p, "n_per_m3": self.n,
                            "engine": self.engine, "precision_bits": self.precision,
                            "units": {k: UNITS.get(k) for k in self._names()},
                            "order_choice": None if self.order_choice is None
                            else self.order_choice.as_dict()})
        return frame

    def _names(self) -> List[str]:
        return list(self.results[0].coefficients())

    def __repr__(self) -> str:
        m = self.mixture
        if m.pure_gas:
            what = f"pure gas; D_self[{self.N_max}]"
        else:
            what = f"m1/m2={m.m1 / m.m2:.6g}, x1={m.x1:g}; D12[{self.N_max}]"
        return (f"Series(N=0..{self.N_max}, engine={self.engine!r}, {self.precision} bits, "
                f"T={self.T:g} K, p={self.p:g} Pa; {what}={self.results[-1].D12:.6g} m^2/s)")


def mixture_dict(mixture: Mixture) -> dict:
    """The mixture as plain values in SI: masses, length scales, mole fractions, and the
    potentials (their reprs, None for rigid spheres of the diameters), and whether it
    is a pure gas (then the two entries of each are its one species twice)."""
    out = {"pure_gas": mixture.pure_gas,
           "masses_kg": list(mixture.masses), "diameters_m": list(mixture.diameters),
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
    T_, p_, n_ = state(T, p, n)
    check_temperature(mixture, T_)
    check_dilute_state(mixture, T_, p_, n_, p is not None)
    return T_, p_, n_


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
    # A pure gas offers no thermal diffusion at all; two identical species say why it is 0.
    symmetric = mixture.identical_species and not mixture.pure_gas
    notes = tuple(run.notes) + ((SYMMETRY_NOTE,) if symmetric else ())
    return Series(mixture, T, p, n, engine, results, run.build_time,
                  [run.solve_times[N] for N in orders], run.solve_time, run.reference_time,
                  run.check_precision, run.viscosity_time, notes)


def order_plan(name: str, N: object, rtol: object, e, engine: str,
               mixture: Optional[Mixture]) -> Tuple[int, Optional[float], bool]:
    """(N, rtol, auto) from the order argument ``name`` and ``rtol``, checked: an int N
    (with rtol None: exactly that order; with rtol: the cap of the chosen order), or
    "auto" (the order chosen, up to the cap of :data:`order_choice.CAP` for the
    mixture and engine; without a mixture, the engine's highest order)."""
    rtol_ = _order_choice.check_rtol(rtol)
    if isinstance(N, str):
        if N != AUTO:
            raise ValueError(f"{name} must be an integer >= 0 or {AUTO!r}; got {N!r}")
        cap = min(_order_choice.CAP[_order_choice.kind(mixture, engine)], e.max_order)
        return check_order(name, cap, e), rtol_, True
    return check_order(name, N, e), rtol_, rtol_ is not None


def _cut(s: Series, N: int) -> Series:
    # The orders 0..N of a series whose orders do not depend on its matrix's order.
    return dataclasses.replace(s, results=s.results[:N + 1], solve_times=s.solve_times[:N + 1])


def auto_series(mixture: Mixture, cap: int, rtol: Optional[float], T: float, p: float,
                n: float, engine: str, precision: int, threads: int,
                progress: Optional[Callable[[int, float], None]],
                work_progress: WorkProgress, viscosity: bool,
                start: Optional[int] = None) -> Series:
    """The series up to the order chosen from the convergence (arguments checked; see
    :mod:`fluxmere_transport.order_choice`), the first run at order ``start``
    (default that module's START for the mixture and engine)."""
    def compute(N: int) -> Series:
        if work_progress is not None:
            work_progress("run", N, cap)
        return _compute(mixture, N, list(range(N + 1)), T, p, n, engine, precision, threads,
                        progress, work_progress, viscosity)
    # The search may run up to the cap: its estimates are refused before the first run.
    check_request("", mixture, cap, ENGINES[engine].admit, precision, viscosity)
    kind = _order_choice.kind(mixture, engine)
    return _order_choice.choose(compute, _order_choice.START[kind] if start is None else start,
                                cap, rtol, mixture.potentials is None, _cut)


def _species(mixture: object) -> bool:
    from .multicomponent import SpeciesMixture
    return isinstance(mixture, SpeciesMixture)


def _species_call(name: str, mixture, N, T, p, n, engine, precision, rtol, viscosity):
    """``transport`` or ``series`` of a mixture of K species (:mod:`.multicomponent`):
    the exact engine at a given order."""
    from . import multicomponent
    if engine != "exact" or rtol is not None or isinstance(N, str):
        raise ValueError(f"{name}: a mixture of {mixture.K} species takes the exact engine at a given "
                         f"order N (no engine={engine!r}, rtol or 'auto')")
    return getattr(multicomponent, name)(mixture, N, T, p, n=n, precision=precision,
                                          viscosity=viscosity)


def transport(mixture: Mixture, N: Union[int, str], T: float, p: Optional[float] = None, *,
              n: Optional[float] = None, engine: str = DEFAULT_ENGINE,
              precision: int = DEFAULT_PRECISION, threads: int = 1,
              work_progress: WorkProgress = None, viscosity: bool = True,
              rtol: Optional[float] = None) -> Transport:
    """Transport coefficients of a mixture at one Sonine order.

    Parameters
    ----------
    mixture : Mixture
        The mixture; one of pair potentials needs the exact engine and N <= 80, and a T
        within every pair's :func:`~fluxmere_transport.potentials.temperature_range`
        (T* = kB T / eps in 1e-3 .. 1e4 for tabulated cross-sections); its matrix is
        built at T, and its certified digits are estimates, not bounds.
    N : int or "auto"
        The Sonine order, >= 0 (the thermal coefficients need N >= 1); "auto", or an
        int with ``rtol``, chooses it from the convergence as :func:`series` does (the
        int is then the highest order allowed), and ``order_choice`` says which and why.
    T : float
        Temperature [K].
    p : float, optional
        Pressure [Pa]; give either p or n.
    n : float, optional
        Number density [1/m^3], in place of p.
    engine : {"exact", "double"}
        "exact" (default; N <= 200) or the double-precision model "double" (N <= 23:
        from 24 its sums overflow).
    precision : int
        Working precision of the exact engine [bits, >= 53], which for the double
        engine supplies the reference of the certified digits, and of the exact
        viscosity engine, which gives eta with either engine (N <= 150).
    threads : int
        Threads of the exact engines (>= 1); the results do not depend on it.
    work_progress : callable, optional
        ``work_progress(stage, done, total)`` reports the exact computation: stage
        "matrix", then "solve" and "check" (the two precisions), then the viscosity's
        "eta_matrix", "eta_solve" and "eta_check" (the double engine's exact reference
        has "matrix" and "solve" only: 15 digits need no check of it).
    viscosity : bool
        False skips the viscosity problem (its matrix is not built and its engine not
        called): eta is None, every other coefficient is the same to the bit.
    rtol : float, optional
        The relative change per order at which an automatic order stops (default: one
        unit in each coefficient's last certified or estimated digit, at most 7 digits).

    Returns
    -------
    Transport
        The coefficients in SI units, their certified digits and the engine's solution.

    Raises
    ------
    ValueError
        For a bad argument (the message names it), an order beyond what the engine or
        the mixture allows, or a state whose coefficients would leave the normal double
        range.
    TypeError
        When ``viscosity`` is not a bool.
    SolveError
        When the double engine's matrix is not positive definite (from about N = 13 for
        unequal masses).
    """
    if _species(mixture):
        return _species_call("transport", mixture, N, T, p, n, engine, precision, rtol, viscosity)
    T_, p_, n_ = _check_inputs(mixture, T, p, n)
    e, precision_, threads_ = check_options(engine, precision, threads)
    N_, rtol_, auto = order_plan("N", N, rtol, e, engine, mixture)
    check_mixture("mixture", mixture, N_, e)
    callback("work_progress", work_progress)
    viscosity_ = flag("viscosity", viscosity)
    if auto:
        s = auto_series(mixture, N_, rtol_, T_, p_, n_, engine, precision_, threads_, None,
                        work_progress, viscosity_)
        return dataclasses.replace(s.results[-1], order_choice=s.order_choice)
    return _compute(mixture, N_, [N_], T_, p_, n_, engine, precision_, threads_, None,
                    work_progress, viscosity_).results[0]


def series(mixture: Mixture, N_max: Union[int, str], T: float, p: Optional[float] = None, *,
           n: Optional[float] = None, engine: str = DEFAULT_ENGINE,
           precision: int = DEFAULT_PRECISION, threads: int = 1,
           progress: Optional[Callable[[int, float], None]] = None,
           work_progress: WorkProgress = None, viscosity: bool = True,
           rtol: Optional[float] = None) -> Series:
    """Transport coefficients for every order N = 0..N_max, from one matrix.

    ``N_max="auto"`` chooses the order from the convergence: N grows until the relative
    change per order of every coefficient is within what its digits support (one unit in
    the last of its d certified or estimated digits, d at most 7: between 10^-d and
    10^(1-d), never below 1e-7), or within ``rtol`` when given,
    up to a cap (100 for rigid spheres, 40 for pair potentials, 12 for the double
    engine); ``rtol`` with an integer N_max takes N_max as the cap. The series then
    ends at the order chosen, and ``Series.order_choice`` (also in ``notes``) says which
    order, why, and whether the tolerance was met (see
    :mod:`fluxmere_transport.order_choice`).

    One matrix of order N_max is built; the system of order N is its middle block
    (rows and columns N_max-N .. N_max+N), since the elements do not depend on the
    order. The viscosity engine builds its own matrix of order min(N_max, 150) (pair
    potentials: 40); the orders above have no eta, and ``Series.notes`` says so.

    Parameters
    ----------
    mixture : Mixture
        The mixture, as for :func:`transport`.
    N_max : int or "auto"
        The highest Sonine order, >= 0; "auto", or an int with ``rtol``, grows the
        order until every coefficient's relative change per order is within its
        tolerance (the int is then the cap; the default caps are 100 for rigid spheres,
        40 for potentials, 12 for the double engine), and ``order_choice`` says which
        order was used and why.
    T : float
        Temperature [K].
    p : float, optional
        Pressure [Pa]; give either p or n.
    n : float, optional
        Number density [1/m^3], in place of p.
    engine, precision, threads, work_progress, viscosity, rtol
        As for :func:`transport`.
    progress : callable, optional
        ``progress(N, elapsed_seconds)``, called for each order as soon as the engine
        has solved it at its working precision, while the higher orders are still being
        worked on (the exact engine: once its factorisation has reached order N); the
        reference solves behind the certified digits come after the last order.

    Returns
    -------
    Series
        The results of the orders 0..N_max.

    Raises
    ------
    ValueError
        For a bad argument (the message names it), an order beyond what the engine or
        the mixture allows, or a state whose coefficients would leave the normal double
        range.
    TypeError
        When ``viscosity`` is not a bool.
    SolveError
        When the double engine's matrix of some order is not positive definite (the
        message names the order).
    """
    if _species(mixture):
        return _species_call("series", mixture, N_max, T, p, n, engine, precision, rtol, viscosity)
    T_, p_, n_ = _check_inputs(mixture, T, p, n)
    e, precision_, threads_ = check_options(engine, precision, threads)
    N_max_, rtol_, auto = order_plan("N_max", N_max, rtol, e, engine, mixture)
    check_mixture("mixture", mixture, N_max_, e)
    callback("progress", progress)
    callback("work_progress", work_progress)
    viscosity_ = flag("viscosity", viscosity)
    if auto:
        return auto_series(mixture, N_max_, rtol_, T_, p_, n_, engine, precision_, threads_,
                           progress, work_progress, viscosity_)
    return _compute(mixture, N_max_, list(range(N_max_ + 1)), T_, p_, n_, engine,
                    precision_, threads_, progress, work_progress, viscosity_)
