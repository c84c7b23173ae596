"""The closed forms that the coefficients must reproduce, each to the precision it can
reach: exact ones to rounding (kB is the exact SI value, pi the true one), limits to the
size of the small parameter."""

import math
from decimal import Decimal, localcontext
from fractions import Fraction

import pytest

from concurrent.futures import ThreadPoolExecutor

from fluxmere_transport import (AMU, LennardJones, Mixture, kB, series, sweep,
                                temperature_sweep, transport)
from fluxmere_transport.coefficients import SYMMETRY_NOTE

T, P = 300.0, 101325.0
# A few ulps of the exact forms.
ROUNDING = 1e-13
# [D12]_1 from either engine and from the formula in floats: measured within 3.3e-16.
# pi taken as 3.14159265359 would put it 3.3e-14 off, kB of an older CODATA 1.7e-7.
FIRST_APPROXIMATION = 2e-15


def first_approximation_D12(mixture, T, n):
    # [D12]_1 = 3 / (16 n sigma12^2) sqrt(2 kT / (pi mu))
    return 3.0 / (16.0 * n * mixture.sigma12 ** 2) * math.sqrt(
        2.0 * kB * T / (math.pi * mixture.mu))


def test_constants_are_the_si_ones():
    assert kB == 1.380649e-23 and AMU == 1.66053906660e-27


@pytest.mark.parametrize("engine", ["exact", "double"])
@pytest.mark.parametrize("mass_ratio, x1, diameters", [
    (1.0, 0.5, (3.0, 3.0)),
    (0.1, 0.3, (2.2, 3.6)),
    (40.0, 0.9, (4.0, 2.5)),
])
def test_order_zero_is_the_first_approximation(spheres, mass_ratio, x1, diameters, engine):
    m = spheres(mass_ratio, x1, diameters)
    r = transport(m, 0, T, P, engine=engine)
    assert r.D12 == pytest.approx(first_approximation_D12(m, T, r.n), rel=FIRST_APPROXIMATION)
    assert r.k_T is None and r.lambda_ is None  # thermal quantities need N >= 1


@pytest.mark.parametrize("x1", [0.5, 0.1, 0.93])
def test_identical_species(spheres, x1):
    s = series(spheres(1.0, x1), 2, T, P)
    D12, lam = s.values("D12"), s.values("lambda")
    reference = transport(spheres(1.0, 0.5), 0, T, P).D12
    assert D12[0] == pytest.approx(reference, rel=ROUNDING)  # D12 does not depend on x1
    assert D12[1] / D12[0] == pytest.approx(59 / 58, rel=ROUNDING)
    m, sigma = 10.0 * AMU, 3e-10
    assert lam[1] == pytest.approx(
        75 / 64 * kB / sigma ** 2 * math.sqrt(kB * T / (math.pi * m)), rel=ROUNDING)
    assert lam[2] / lam[1] == pytest.approx(45 / 44, rel=ROUNDING)
    # No thermal diffusion between identical species, by symmetry: exactly 0 with all
    # its digits, not the solves' rounding of either sign.
    for r in s.results[1:]:
        assert (r.k_T, r.alpha_T, r.D_T) == (0.0, 0.0, 0.0) and r.lambda_ == r.lambda_prime
        assert r.certified_digits["k_T"] == 77 and r.decimals["k_T"] == 0
    assert SYMMETRY_NOTE in s.notes


LJ_AR = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")


@pytest.mark.parametrize("mixture, identical", [
    (Mixture((40.0, 40.0), (3.0, 3.0), 0.3, mass_unit="u", length_unit="angstrom"), True),
    (Mixture((40.0, 40.0), (3.0, 3.0), 0.3, 3.0, mass_unit="u", length_unit="angstrom"), True),
    (Mixture((40.0, 40.0 * (1 + 1e-12)), (3.0, 3.0), 0.3, mass_unit="u",
             length_unit="angstrom"), False),
    (Mixture((40.0, 40.0), (3.0, 3.0), 0.3, 3.1, mass_unit="u", length_unit="angstrom"), False),
    (Mixture((40.0, 40.0), (3.0, 3.1), 0.3, mass_unit="u", length_unit="angstrom"), False),
    (Mixture((39.948, 39.948), (LJ_AR, LJ_AR), 0.4, mass_unit="u"), True),  # unlike by rule
    (Mixture((39.948, 39.948), (LJ_AR, LJ_AR), 0.4, mass_unit="u", unlike=LJ_AR), True),
    (Mixture((39.948, 39.948), (LJ_AR, LJ_AR), 0.4, mass_unit="u",
             unlike=LennardJones(3.405, eps_over_k=120.0, length_unit="angstrom")), False),
])
def test_thermal_diffusion_vanishes_exactly_for_identical_species_only(mixture, identical):
    assert mixture.identical_species is identical
    engines = ["exact"] + (["double"] if mixture.potentials is None else [])
    for engine in engines:
        s = series(mixture, 3, T, P, engine=engine)
        one = transport(mixture, 3, T, P, engine=engine)
        with ThreadPoolExecutor(1) as pool:
            [swept] = sweep([mixture], 3, T=T, p=P, engine=engine, executor=pool)
        at_T = temperature_sweep(mixture, 3, [T, 2 * T], P, engine=engine)
        k_T = [*s.values("k_T")[1:], one.k_T, swept.k_T, *at_T.values("k_T")]
        if identical:
            assert k_T == [0.0] * 7 and list(s.values("D_T")[1:]) == [0.0] * 3
            assert (SYMMETRY_NOTE in s.notes) and one.certified_digits["alpha_T"] > 0
        else:
            # the same sign at every order: a thermal diffusion, not rounding
            assert all(k != 0.0 for k in k_T) and len({k > 0 for k in k_T}) == 1
            assert SYMMETRY_NOTE not in s.notes


@pytest.mark.parametrize("x1, eps, tol", [
    # At x1 = 1/2 the ratio is even in eps (relabelling), so the error is O(eps^2).
    (0.5, 1e-5, 1e-9),
    (0.2, 1e-6, 1e-6),
])
def test_isotopes_thermal_diffusion_ratio(x1, eps, tol):
    m = Mixture((10.0 * (1 + eps), 10.0 * (1 - eps)), (3.0, 3.0), x1,
                mass_unit="u", length_unit="angstrom")
    r = transport(m, 1, T, P)
    ratio = r.k_T / (m.x1 * m.x2 * (m.m1 - m.m2) / (m.m1 + m.m2))
    assert ratio == pytest.approx(105 / 118, rel=tol)


@pytest.mark.parametrize("mass_ratio, x1, diameters", [
    (0.1, 0.3, (2.2, 3.6)),
    (25.0, 0.8, (4.0, 2.5)),
    (1.0, 0.4, (2.0, 3.0)),
])
def test_relabelling_keeps_D12_and_lambda_and_flips_k_T(spheres, mass_ratio, x1, diameters):
    m = spheres(mass_ratio, x1, diameters)
    a, b = series(m, 4, T, P), series(m.swapped(), 4, T, P)
    assert b.values("D12") == pytest.approx(a.values("D12"), rel=ROUNDING)
    for ra, rb in zip(a.results[1:], b.results[1:]):
        assert rb.lambda_ == pytest.approx(ra.lambda_, rel=ROUNDING)
        assert rb.lambda_prime == pytest.approx(ra.lambda_prime, rel=ROUNDING)
        assert rb.k_T == pytest.approx(-ra.k_T, rel=1e-10)
        assert abs(ra.k_T) > 1e-3  # a real effect, not two zeros


LORENTZ = [(1, 13 / 12, -5 / 13), (2, 425 / 384, -38 / 85), (3, 1715 / 1536, -23 / 49)]
LORENTZ_EXACT = [(1, Fraction(13, 12), Fraction(-5, 13)),
                 (2, Fraction(425, 384), Fraction(-38, 85)),
                 (3, Fraction(1715, 1536), Fraction(-23, 49))]


def test_lorentz_limit_first_orders_are_rational(spheres):
    # A light tracer (m1/m2 = x1 = 1e-8) in heavy spheres: corrections are O(1e-8).
    s = series(spheres(1e-8, 1e-8), 3, T, P)
    for N, D_ratio, alpha_T in LORENTZ:
        assert s.results[N].D12 / s.results[0].D12 == pytest.approx(D_ratio, rel=1e-8)
        assert s.results[N].alpha_T == pytest.approx(alpha_T, rel=1e-8)


def test_lorentz_limit_first_orders_to_many_digits(spheres):
    # m1/m2 = x1 = 1e-30: the corrections are O(1e-30), and the exact engine carries
    # 77 digits, so the rational values hold to 29 digits.
    s = series(spheres(1e-30, 1e-30), 3, T, P)
    with localcontext() as ctx:
        ctx.prec = 50
        D = [r.decimals["D12"] for r in s.results]
        for N, D_ratio, alpha_T in LORENTZ_EXACT:
            D_exact = Decimal(D_ratio.numerator) / D_ratio.denominator
            alpha_exact = Decimal(alpha_T.numerator) / alpha_T.denominator
            assert abs(D[N] / D[0] / D_exact - 1) < Decimal("1e-29")
            assert abs(s.results[N].decimals["alpha_T"] / alpha_exact - 1) < Decimal("1e-29")
            assert s.results[N].certified_digits["alpha_T"] >= 70


def test_lorentz_limit_approaches_32_over_9pi_slowly(spheres):
    s = series(spheres(1e-8, 1e-8), 8, T, P)
    D_ratio = [v / s.results[0].D12 for v in s.values("D12")]
    alpha_T = s.values("alpha_T")[1:]
    D_gap = [32 / (9 * math.pi) - v for v in D_ratio]
    alpha_gap = [v + 0.5 for v in alpha_T]
    # D12 from below and alpha_T from above, monotonically, the gap falling like a power
    # of N: doubling N from 4 to 8 cuts it about three-fold (N^-1.6 at these orders).
    assert all(g > 0 for g in D_gap) and all(g > 0 for g in alpha_gap)
    assert all(b < a for a, b in zip(D_gap, D_gap[1:]))
    assert all(b < a for a, b in zip(alpha_gap, alpha_gap[1:]))
    assert D_gap[8] < 0.4 * D_gap[4] and D_gap[8] < 0.004
    assert alpha_gap[7] < 0.4 * alpha_gap[3] and alpha_gap[7] < 0.007


def test_heavy_tracer_first_approximation_is_exact(spheres):
    s = series(spheres(1e6, 1e-8), 3, T, P)
    for r in s.results[1:]:
        assert r.D12 / s.results[0].D12 == pytest.approx(1.0, rel=1e-8)
