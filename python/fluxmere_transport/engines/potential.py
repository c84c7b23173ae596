"""The exact engine's matrix for mixtures given as pair potentials.

Every bracket is a sum over (l, r) of mass-fraction coefficients times the moments
M_l(r) = int e^-x x^(r+1) Q^(l)*(x kT/eps) dx of the pair's cross-sections; the
extension ``fluxmere_transport._core.potentials.EnergyNodeModel`` sums it over energy nodes
(exact rational polynomials evaluated in MPFR, double cross-sections at the nodes), so
that the error of a cross-section is amplified only about tenfold at order 10, not by
the cancellation of the coefficients. Smooth cross-sections (rigid spheres, inverse
powers) are summed by the Gauss rule for e^(-u^2) on [0, inf), exact there. Where Q is
not smooth at the critical orbiting energy (Lennard-Jones, Mie), each pair is summed by a
composite rule at its own u_c = g_crit / sqrt(T*): Gauss-Legendre panels graded towards
u_c from both sides, split where the tables' pieces join, in ln u below (Q ~ E^(-1/3) at
low energy) and in x = u^2 above, with a Gauss-Laguerre tail; its double nodes and
weights make a fixed linear functional evaluated in MPFR. The matrix depends on T
through T* = kT/eps of each pair and is built at every temperature; what does not
depend on T is kept:

- the cross-section tables Q^(l)*(g), one per reduced potential shape and bound on l
  (12, 24, 48, 96, 202; so a table's values never depend on earlier requests), in the
  potentials' cores, shared by every pair and every mixture;
- the models themselves (the polynomials at the nodes, the mass-fraction tables), one
  per (mixture, N, precision), in a small cache of this module.

The shear viscosity comes from ``_core.potentials.NodeViscosityModel`` in the same form: the
viscosity brackets from exact generating-function tables of the mass ratio (built once
per mixture and order, kept like the models) contracted with the energy-node moments of
each pair at T (cross-sections up to l = N + 2), solved at the two precisions and rules.
Its digits are estimated in the same way, with the energy rule's measured error on
Omega^(2,2)* of every pair (against an independent quadrature) in the place of D12's.

The digits are estimates, not bounds. Each order is solved twice: at the working
precision with the default energy rule, and at :data:`CHECK_EXTRA_BITS` more bits with a rule of
:data:`CHECK_EXTRA_NODES` more nodes (smooth cross-sections) or
:data:`CHECK_PANEL_POINTS` points per panel (orbiting), so that their agreement
measures both the arithmetic and the energy quadrature; the digits are further capped
by the larger of the cross-section estimate (the largest relative error that the
tables' own estimates, from three resolutions, bring to the moments of every pair:
:func:`cross_section_error`) and the measured
error of the energy rule on the first approximation of D12 (against its closed form
with Omega^(1,1)* by an independent panel quadrature: two rules can
agree and both be off), amplified by
:func:`amplification`, and never below the rounding of a double cross-section.
:func:`potential_series` hands the exact engine the series of a request with that cap;
:func:`refusal` states the orders it cannot do.
"""

from __future__ import annotations

import math
import time
from types import SimpleNamespace
from typing import Callable, Dict, List, Optional, Sequence, Tuple

from ..constants import kB
from ..interface import Request
from ..mixture import Mixture
from .digits import digits_of_precision
from .extensions import import_core
from .failures import solve_failure
from .memo import Memo
from .si_scaling import FLOAT, si_factors
from .system import Progress

#: Highest order of the energy-node model (cross-section tables up to l = N + 1).
MAX_POTENTIAL_ORDER = 80
#: Highest order of the viscosity of potentials: its models hold O(N^3) numbers of O(N)
#: bits (measured on one core, working precision alone: order 40 builds in 3.5 s and
#: takes 0.45 s per temperature, order 60 12.6 s and 2 s; the check model at twice the
#: precision costs about twice that again).
MAX_POTENTIAL_VISCOSITY_ORDER = 40
#: The most bits the energy-node models and the viscosity models of potentials take.
MAX_MODEL_PRECISION, MAX_VISCOSITY_MODEL_PRECISION = 2 ** 16, 65000
#: Bits the check has beyond the working precision: it rounds the same sums with the
#: same cancellation 2^-64 as coarsely, so the difference of the two is the working
#: arithmetic's error (twice the bits would cost a third of every temperature's time
#: for nothing more).
CHECK_EXTRA_BITS = 64
#: Nodes the check rule has beyond the working one (default 2N + 27), for smooth
#: cross-sections.
CHECK_EXTRA_NODES = 16
#: Gauss-Legendre points per panel of the check rule for cross-sections with orbiting
#: (the working rule has 12; its Gauss-Laguerre tail gets as many nodes).
CHECK_PANEL_POINTS = 16
#: Models kept for further temperatures (each holds O(N^4) numbers at its precision).
CACHED_MODELS = 4
#: Relative rounding of a double cross-section at a node.
DOUBLE_ROUNDING = 2.0 ** -53

_models: Memo = Memo(CACHED_MODELS)
_viscosity_models: Memo = Memo(CACHED_MODELS)


def _collision():
    return import_core().potentials


def node_count(N: int) -> int:
    """The working rule's nodes at order N (the model's default, 2N + 27)."""
    return 2 * N + 27


def models(mixture: Mixture, N: int, precision: int) -> Tuple[object, object]:
    """(working, check) energy-node models of order N: ``precision`` bits with the
    default rule, :data:`CHECK_EXTRA_BITS` more with :data:`CHECK_EXTRA_NODES` more nodes
    (or :data:`CHECK_PANEL_POINTS` points per panel). Kept for the
    next temperatures (the last :data:`CACHED_MODELS`)."""
    return _kept(_models, _collision().EnergyNodeModel, mixture, N, precision, node_count(N),
                 (CHECK_PANEL_POINTS,))


def viscosity_models(mixture: Mixture, N: int, precision: int) -> Tuple[object, object]:
    """(working, check) viscosity models of order N, as :func:`models` (their moments
    are those of an energy-node model of order N + 1, whose default rule has
    ``node_count(N + 1)`` nodes; the check's has :data:`CHECK_EXTRA_NODES` more, or
    :data:`CHECK_PANEL_POINTS` points per panel for cross-sections with orbiting)."""
    return _kept(_viscosity_models, _collision().NodeViscosityModel, mixture, N, precision,
                 node_count(N + 1), (CHECK_PANEL_POINTS,))


def _kept(cache: Memo, make, mixture: Mixture, N: int, precision: int,
          nodes: int, check_shape: tuple = ()) -> Tuple[object, object]:
    m1, m2 = mixture.masses
    s1, s2 = mixture.diameters

    def pair() -> Tuple[object, object]:  # built outside the memo's lock
        return (make(m1, m2, s1, s2, mixture.sigma12, mixture.x1, N, precision),
                make(m1, m2, s1, s2, mixture.sigma12, mixture.x1, N, precision + CHECK_EXTRA_BITS,
                     nodes + CHECK_EXTRA_NODES, *check_shape))
    return cache.get((mixture, N, precision), pair)[0]


def _check_precision(precision: int, most: int, what: str) -> None:
    if precision + CHECK_EXTRA_BITS > most:
        raise ValueError(f"precision must be at most {most - CHECK_EXTRA_BITS} bits for {what} "
                         f"(its check runs at {CHECK_EXTRA_BITS} bits more, and its models take at "
                         f"most {most}); got {precision}")


def check_request(mixture: Mixture, N: int, precision: int) -> None:
    """Raises, before any work, the ValueError that the working or the check model of
    :func:`models` would raise (their arguments, the estimated time and memory of their
    construction and one temperature beyond the extension's limits)."""
    _check_precision(precision, MAX_MODEL_PRECISION, "a mixture of pair potentials")
    make = _collision().EnergyNodeModel
    make.check_request(N, precision, node_count(N))
    make.check_request(N, precision + CHECK_EXTRA_BITS, node_count(N) + CHECK_EXTRA_NODES,
                       CHECK_PANEL_POINTS)


def check_viscosity_request(N: int, precision: int) -> None:
    """:func:`check_request` for the viscosity models of :func:`viscosity_models` of
    order N."""
    _check_precision(precision, MAX_VISCOSITY_MODEL_PRECISION,
                     "the viscosity of pair potentials (or leave the viscosity out)")
    make = _collision().NodeViscosityModel
    make.check_request(N, precision, node_count(N + 1))
    make.check_request(N, precision + CHECK_EXTRA_BITS, node_count(N + 1) + CHECK_EXTRA_NODES,
                       CHECK_PANEL_POINTS)


def viscosity_order(N: int) -> int:
    """The highest order of a series of order N that has a viscosity."""
    return min(N, MAX_POTENTIAL_VISCOSITY_ORDER)


def cross_section_orders(N: int) -> int:
    """The highest l of the cross-sections a series of order N needs: N + 1 for
    diffusion and conduction, N + 2 for the viscosity (up to its highest order). One
    table serves both when it is built to this l first."""
    return max(N + 1, viscosity_order(N) + 2)


def reduced_temperatures(mixture: Mixture, T: float) -> Tuple[float, float, float]:
    """T* = kB T / eps of the pairs 11, 22, 12."""
    return tuple(kB * T / p.eps for p in mixture.potentials)  # type: ignore[union-attr,return-value]


def amplification(N: int) -> float:
    """How much the energy-node sums of order N amplify a relative error of the
    cross-sections: Sum_l int e^-x |P_l Q| / |sum|, measured about 4 at N = 3, 6 at 5,
    10 at 8 and 13 at 10 for rigid spheres; taken as max(4, 1.5 N), a little above."""
    return max(4.0, 1.5 * N)


#: Reduced speeds u = g / sqrt(T*) at which the cross-sections' error is sampled: the
#: range where e^(-u^2) u^(2r+3) carries the moments up to r = 2N+1 for N <= 80.
SAMPLE_U = (0.05, 0.1, 0.2, 0.35, 0.5, 0.75, 1.0, 1.4, 2.0, 2.8, 4.0, 5.5, 7.5, 10.0, 13.0)


def pair_moment_errors(mixture: Mixture, N: int, T: float,
                       known: Optional[Dict[tuple, float]] = None) -> List[float]:
    """The moments' view of the cross-sections' error estimate of the pairs 11, 22, 12
    at order N and T [K] (l = 1, 2, N+1, by the working energy rule; NaN without
    orbiting). With ``known``, each is taken from and kept in it by potential and T*,
    so that a potential shared by several binaries (a species of a K-species mixture)
    is summed once; the potentials must outlive ``known``."""
    ls = sorted({1, 2, N + 1})
    out = []
    for p, t in zip(mixture.potentials, reduced_temperatures(mixture, T)):  # type: ignore[arg-type]
        key = (id(p._core), t, N)  # type: ignore[union-attr]
        if known is not None and key in known:
            out.append(known[key])
            continue
        e = _collision().moment_cross_section_error(p._core, ls, t, N)  # type: ignore[union-attr]
        if known is not None:
            known[key] = e
        out.append(e)
    return out


def cross_section_error(mixture: Mixture, N: int, T: float,
                        moment_errors: Optional[Sequence[float]] = None) -> float:
    """The largest estimated relative error that the cross-sections Q^(l)* (l = 1, 2,
    N+1) of the three pairs bring to the moments of order N at T [K] (0 where a
    cross-section is exact, inf where an estimate is NaN). With orbiting (Lennard-Jones,
    Mie, tabulated with a well), the moments' own integrals of the tables' estimate
    (two resolutions against a third) over those of Q, by the working energy rule: the
    estimate is largest in narrow ranges next to the orbiting energy, which the moments
    weigh by their width; ``moment_errors`` are those integrals of the pairs 11, 22, 12
    where the working model has formed them with its moments (NaN without orbiting).
    Without, the largest estimate sampled over the energies the moments weigh
    (:data:`SAMPLE_U`)."""
    ls = sorted({1, 2, N + 1})
    if moment_errors is None:
        moment_errors = pair_moment_errors(mixture, N, T)
    worst = 0.0
    for e, p, t in zip(moment_errors, mixture.potentials, reduced_temperatures(mixture, T)):  # type: ignore[arg-type]
        if math.isnan(e):
            e = p._core.largest_relative_error(ls, [u * math.sqrt(t) for u in SAMPLE_U])  # type: ignore[union-attr]
        worst = max(worst, e)
    return worst


#: Panels per decade of x = E/kT (8-point Gauss-Legendre each, on x in [1e-4, 60] and
#: one panel from 0) of the independent check of Omega^(1,1)*; its error is measured
#: against half as many.
PANELS_PER_DECADE = 12


def first_approximation_error(mixture: Mixture, T: float, D12_0_times_n: float) -> float:
    """|D12 n of order 0 / its closed form - 1|, the closed form
    [D12]_1 n = (3/16) sqrt(2 pi kT / mu) / (pi sigma12^2 Omega^(1,1)*_12), with
    Omega^(1,1)* by an independent quadrature (Gauss-Legendre panels geometric in E/kT,
    narrow where Q changes fastest): the energy rule's error on a moment it uses,
    measured (the larger of it and that quadrature's own change from half the panels)."""
    p12 = mixture.potentials[2]  # type: ignore[index]
    omega, change = p12._core.panel_collision_integral(1, 1, kB * T / p12.eps, PANELS_PER_DECADE)
    closed = (3.0 / 16.0) * math.sqrt(2 * math.pi * kB * T / mixture.mu) / (math.pi * p12.sigma ** 2 * omega)
    return max(abs(D12_0_times_n / closed - 1.0), change)


def viscosity_rule_error(mixture: Mixture, T: float, omega22: Tuple[float, float, float]) -> float:
    """The energy rule's error on a moment the viscosity uses: the largest
    |Omega^(2,2)* by the rule (``omega22`` of the pairs 11, 22, 12, as the working
    viscosity model gives them) / by an independent quadrature - 1| over the three pairs
    (and that quadrature's own change from half the panels)."""
    worst = 0.0
    for p, t, nodes in zip(mixture.potentials, reduced_temperatures(mixture, T), omega22):  # type: ignore[arg-type]
        omega, change = p._core.panel_collision_integral(2, 2, t, PANELS_PER_DECADE)
        worst = max(worst, abs(nodes / omega - 1.0), change)
    return worst


def estimated_digits(mixture: Mixture, N: int, T: float, working_digits: int,
                     measured: float = 0.0, moment_errors: Optional[Sequence[float]] = None) -> int:
    """The digits the cross-sections can carry at order N and T, at most
    ``working_digits``: the larger of their error estimate (:func:`cross_section_error`,
    with the working model's ``moment_errors`` where given) and a ``measured`` error of
    the energy rule, amplified by :func:`amplification`, and never below the rounding
    of a double cross-section unless they are exact."""
    error = max(cross_section_error(mixture, N, T, moment_errors), measured)
    if math.isnan(measured):
        return 0
    if error == 0.0:
        return working_digits
    error = amplification(N) * max(error, DOUBLE_ROUNDING)
    if not error < 1.0:  # also NaN and inf
        return 0
    return min(working_digits, int(math.floor(-math.log10(error))))


def solve_series(mixture: Mixture, N: int, T: float, precision: int):
    """The working and the check series of orders 0..N at T [K] (d0, a0, t^T a as
    decimal strings, delta0, the precision), as the exact model's solve_series gives
    them: .working and .check with .precision, .delta0, .d0[N], .a0[N], .tTa[N]; and
    .moment_errors, the moments' view of the cross-sections' error of the pairs 11,
    22, 12 that the working model forms with its moments (for :func:`cross_section_error`).
    Raises ``_core.NotPositiveDefinite`` where a leading block is not positive definite."""
    working, check = models(mixture, N, precision)
    cores = [p._core for p in mixture.potentials]  # type: ignore[union-attr]
    t = reduced_temperatures(mixture, T)
    for core in cores:  # the viscosity's l too, so that one table serves both
        _collision().prepare_cross_sections(core, cross_section_orders(N))
    parts, moment_errors = [], None
    for model in (working, check):
        raw = model.series(*cores, *t, cross_section_errors=model is working)
        if model is working:
            moment_errors = tuple(raw["moment_cross_section_errors"])
        parts.append(SimpleNamespace(precision=raw["precision"], delta0=raw["delta0"],
                                     d0=raw["d0"], a0=raw["a0"], tTa=raw["tTa"]))
    return SimpleNamespace(working=parts[0], check=parts[1], moment_errors=moment_errors)


def eta_series(mixture: Mixture, N: int, T: float, precision: int):
    """The working and the check viscosity of orders 0..N at T [K], at the 100 K
    prefactors with the extension's constants (as the rigid-sphere viscosity engine's
    eta_series at 100 K): .working and .check with .precision, .eta[N] (decimal
    strings) and .omega22 (Omega^(2,2)* of the pairs 11, 22, 12 by its energy rule);
    and .moment_errors, the moments' view of the cross-sections' error of the pairs
    that the working model forms with its moments (those of order N + 1, for
    :func:`cross_section_error`). N <= MAX_POTENTIAL_VISCOSITY_ORDER. Raises
    ``_core.NotPositiveDefinite`` as :func:`solve_series` does."""
    working, check = viscosity_models(mixture, N, precision)
    cores = [p._core for p in mixture.potentials]  # type: ignore[union-attr]
    t = reduced_temperatures(mixture, T)
    parts, moment_errors = [], None
    for model in (working, check):
        raw = model.eta_series(*cores, *t, cross_section_errors=model is working)
        if model is working:
            moment_errors = tuple(raw["moment_cross_section_errors"])
        parts.append(SimpleNamespace(precision=raw["precision"], eta=raw["eta"], omega22=raw["omega22"]))
    return SimpleNamespace(working=parts[0], check=parts[1], moment_errors=moment_errors)


def potential_series(request: Request, build_report: Progress, order: Callable):
    """The energy-node series at T, checked at 64 more bits with more nodes;
    the digits capped by the cross-sections' estimate. Its orders are handed over by
    the caller once solved (``order`` is not called)."""
    with solve_failure(request.precision):
        raw = solve_series(request.mixture, request.N_max, request.T, request.precision)
    # The matrix and the solves run together: the whole is counted as the build.
    built = time.perf_counter()
    m = request.mixture
    s, rho = si_factors(request.T, FLOAT)
    D12_0_n = 2 * m.x1 * m.x2 * (s * float(raw.working.delta0)) * (rho * float(raw.working.d0[0])) / 3
    measured = first_approximation_error(m, request.T, D12_0_n)
    cap = estimated_digits(m, request.N_max, request.T, digits_of_precision(request.precision),
                           measured, raw.moment_errors)
    return built, raw, cap


def refusal(mixture: Mixture, N: int) -> Optional[str]:
    """Why the exact engine cannot do ``mixture`` at order N; None if it can."""
    if mixture.potentials is None:
        return None
    if N > MAX_POTENTIAL_ORDER:
        return (f"a mixture of pair potentials goes to N = {MAX_POTENTIAL_ORDER} (its "
                f"cross-section tables reach l = N + 1; the work per temperature grows "
                f"like N^4)")
    return None
