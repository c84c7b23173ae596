"""Transport coefficients of mixtures given as pair potentials: closed forms (Maxwell
molecules, rigid spheres), symmetries, scaling and the variational order in N."""

import dataclasses
import math
import pickle
import subprocess
import sys
from decimal import Decimal

import numpy as np
import pytest

from fluxmere_transport import (InversePower, LennardJones, Mie, Mixture, RigidSphere,
                                reduced_collision_integral, series, sweep, temperature_sweep, transport)
from fluxmere_transport.constants import kB
from fluxmere_transport.potentials import lorentz_berthelot

ATM = 101325.0


@pytest.fixture(scope="module")
def he_ar():
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    return Mixture((4.002602, 39.948), (he, ar), 0.3, mass_unit="u")


@pytest.fixture(scope="module")
def maxwell():
    # unequal masses, sizes and strengths, and an unlike pair of its own
    p1 = InversePower(2.6, eps_over_k=10.0, n=4, length_unit="angstrom")
    p2 = InversePower(4.0, eps_over_k=200.0, n=4, length_unit="angstrom")
    p12 = InversePower(3.1, eps_over_k=30.0, n=4, length_unit="angstrom")
    return Mixture((4.0, 131.3), (p1, p2), 0.2, unlike=p12, mass_unit="u")


def test_maxwell_molecules_have_exact_first_approximations(maxwell):
    s = series(maxwell, 20, 300.0, ATM)
    D12, k_T, lam = s.values("D12"), s.values("k_T"), s.values("lambda")
    assert np.max(np.abs(D12 / D12[0] - 1)) < 1e-12
    assert np.max(np.abs(k_T[1:])) < 1e-12
    assert np.max(np.abs(lam[1:] / lam[1] - 1)) < 1e-12


def test_rigid_spheres_as_potentials_equal_diameters():
    masses, sigmas = (4.0, 40.0), (2.2, 3.6)
    by_diameters = Mixture(masses, sigmas, 0.4, 3.1, mass_unit="u", length_unit="angstrom")
    spheres = [RigidSphere(s, length_unit="angstrom") for s in sigmas]
    by_potentials = Mixture(masses, spheres, 0.4, unlike=RigidSphere(3.1, length_unit="angstrom"),
                            mass_unit="u")
    a, b = series(by_potentials, 12, 450.0, 2 * ATM), series(by_diameters, 12, 450.0, 2 * ATM)
    for name in ("D12", "k_T", "alpha_T", "lambda_prime", "lambda", "eta"):
        x, y = a.values(name)[1:], b.values(name)[1:]
        assert np.max(np.abs(x / y - 1)) < 1e-14, name


def test_lorentz_berthelot_by_default_and_in_the_repr(he_ar):
    p11, p22, p12 = he_ar.potentials
    assert p12 == lorentz_berthelot(p11, p22)
    assert he_ar.unlike_rule == "Lorentz-Berthelot" and "Lorentz-Berthelot" in repr(he_ar)
    explicit = Mixture(he_ar.masses, (p11, p22), 0.3, unlike=p12)
    assert explicit.unlike_rule is None and "Lorentz-Berthelot" not in repr(explicit)
    assert he_ar.sigma12 == p12.sigma and he_ar.diameters == (p11.sigma, p22.sigma)


def test_mixture_stays_a_frozen_hashable_picklable_value(he_ar):
    again = pickle.loads(pickle.dumps(he_ar))
    assert again == he_ar and hash(again) == hash(he_ar)
    assert again.unlike_rule == he_ar.unlike_rule
    with pytest.raises(dataclasses.FrozenInstanceError):
        he_ar.x1 = 0.5
    other = dataclasses.replace(he_ar, mole_fractions=0.6)
    assert other.potentials == he_ar.potentials and other.x1 == 0.6
    assert he_ar.swapped().swapped() == he_ar


@pytest.mark.parametrize("make, match", [
    (lambda p: Mixture((4.0, 40.0), (p, 3.0), 0.5, mass_unit="u"), r"diameters\[1\]: give both"),
    (lambda p: Mixture((4.0, 40.0), (p, p), 0.5, 3e-10, mass_unit="u"), "sigma12: with potentials"),
    (lambda p: Mixture((4.0, 40.0), (2e-10, 3e-10), 0.5, unlike=p, mass_unit="u"), "unlike: an unlike"),
    (lambda p: Mixture((4.0, 40.0), (p, RigidSphere(3e-10)), 0.5, mass_unit="u"), "unlike: .*one family"),
    (lambda p: Mixture((4.0, 40.0), (p, p), 0.5, unlike=3e-10, mass_unit="u"), "unlike must be a Potential"),
    (lambda p: series(Mixture((4.0, 40.0), (p, p), 0.5, mass_unit="u"), 5, 300.0, ATM, engine="double"),
     "rigid-sphere model only"),
    (lambda p: series(Mixture((4.0, 40.0), (p, p), 0.5, mass_unit="u"), 81, 300.0, ATM),
     "goes to N = 80"),
    # T* = kB T / eps outside the tables' 1e-3 .. 1e4: the range in kelvin (eps/kB = 100 K)
    (lambda p: transport(Mixture((4.0, 40.0), (p, p), 0.5, mass_unit="u"), 3, 2e6, ATM),
     r"^T must lie between 0\.1 K and 1e\+06 K with these potentials .* got T = 2000000\.0 K, T\* = 2e\+04"),
    (lambda p: series(Mixture((4.0, 40.0), (p, p), 0.5, mass_unit="u"), 3, 0.05, ATM),
     r"^T must lie between 0\.1 K and 1e\+06 K"),
    (lambda p: transport(Mixture((4.0, 40.0), (p, p), 0.5, unlike=LennardJones(3e-10, eps_over_k=1e-280),
                                 mass_unit="u"), 3, 300.0, ATM),
     r"^potentials: no temperature puts every pair .* 12: 1e-280 K"),
    # subnormal mole fractions: k_T = -2.9e-311 at x1 = 1e-310 came back before
    (lambda p: transport(Mixture((4.0, 40.0), (p, p), 1e-310, mass_unit="u"), 3, 300.0, ATM),
     r"^mole_fractions: x1 and x2 must be normal doubles"),
    (lambda p: transport(Mixture((4.0, 40.0), (p, p), 5e-324, mass_unit="u"), 3, 300.0, ATM),
     r"^mole_fractions: x1 and x2 must be normal doubles"),
])
def test_refusals(make, match):
    with pytest.raises(ValueError, match=match):
        make(LennardJones(3e-10, eps_over_k=100.0))


def test_relabelling_the_species(he_ar):
    a, b = transport(he_ar, 6, 500.0, ATM), transport(he_ar.swapped(), 6, 500.0, ATM)
    assert b.D12 == pytest.approx(a.D12, rel=1e-13)
    assert b.k_T == pytest.approx(-a.k_T, rel=1e-13)
    assert b.lambda_ == pytest.approx(a.lambda_, rel=1e-13)


def test_diffusion_goes_as_one_over_pressure_at_fixed_T(he_ar):
    a, b = transport(he_ar, 4, 400.0, ATM), transport(he_ar, 4, 400.0, 3 * ATM)
    assert b.D12 * 3 == pytest.approx(a.D12, rel=1e-14)
    assert b.lambda_ == pytest.approx(a.lambda_, rel=1e-14)


def test_D12_lambda_and_eta_never_decrease_with_N(he_ar):
    s = series(he_ar, 12, 250.0, ATM)
    for name in ("D12", "lambda", "eta"):
        v = s.values(name)[1:] if name == "lambda" else s.values(name)
        # the variational order holds to the digits the values carry
        steps = np.diff(v) / v[:-1]
        assert np.all(steps > -10.0 ** -min(d for d in s.certified_digits(name) if d is not None)), name


def test_lennard_jones_thermal_diffusion_is_weaker_than_rigid_spheres():
    # the softer repulsion of a realistic potential at T* ~ 9 (He-Ar at 300 K)
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    spheres = [RigidSphere(p.sigma) for p in (he, ar)]
    lj = series(Mixture((4.002602, 39.948), (he, ar), 0.5, mass_unit="u"), 6, 300.0, ATM)
    hs = series(Mixture((4.002602, 39.948), spheres, 0.5, mass_unit="u"), 6, 300.0, ATM)
    ratio = lj.values("k_T")[1:] / hs.values("k_T")[1:]
    assert np.all((ratio > 0) & (ratio < 1))


@pytest.mark.parametrize("make", [
    lambda: (InversePower(2.6, eps_over_k=10.0, n=4, length_unit="angstrom"),
             InversePower(3.4, eps_over_k=120.0, n=4, length_unit="angstrom")),
    lambda: (LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom"),
             LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")),
], ids=["Maxwell", "Lennard-Jones"])
def test_energy_node_sums_keep_the_arithmetic_digits(make):
    # The same energy rule at the working precision and at 64 more bits: the sums lose
    # no more than a few of the 77 digits to cancellation, at every order.
    from fluxmere_transport import _core
    from fluxmere_transport.engines import potential as potential_engine
    from fluxmere_transport.engines.digits import agreement_digits
    m = Mixture((4.002602, 39.948), make(), 0.5, mass_unit="u")
    N, t = 15, potential_engine.reduced_temperatures(m, 500.0)
    cores = [p._core for p in m.potentials]
    runs = []
    for bits in (256, 256 + potential_engine.CHECK_EXTRA_BITS):
        model = _core.potentials.EnergyNodeModel(*m.masses, *m.diameters, m.sigma12, m.x1, N, bits)
        runs.append(model.series(*cores, *t))
    for name in ("d0", "tTa"):
        digits = [agreement_digits(Decimal(a), Decimal(b), 77) for a, b in zip(runs[0][name], runs[1][name])]
        assert min(digits[1:] if name == "tTa" else digits) >= 60, (name, digits)


def test_lennard_jones_D12_grows_faster_than_T_to_the_1_5(he_ar):
    temps = [200.0, 400.0, 700.0, 1000.0]
    sweep = temperature_sweep(he_ar, 6, temps, ATM)
    D = sweep.values("D12")
    # at fixed pressure rigid spheres give D12 ~ T^1.5 exactly
    slopes = np.diff(np.log(D)) / np.diff(np.log(temps))
    assert np.all(slopes > 1.6), slopes
    hs = Mixture((4.002602, 39.948), (2.576, 3.405), 0.3, mass_unit="u", length_unit="angstrom")
    hs_slopes = np.diff(np.log(temperature_sweep(hs, 6, temps, ATM).values("D12"))) / np.diff(np.log(temps))
    assert hs_slopes == pytest.approx(1.5, rel=1e-12)


def test_temperature_sweep_equals_one_series_per_temperature(he_ar):
    temps = [300.0, 650.0]
    sweep = temperature_sweep(he_ar, 5, temps, ATM)
    for i, T in enumerate(temps):
        one = series(he_ar, 5, T, ATM)
        for name in ("D12", "alpha_T", "lambda"):
            assert sweep.values(name)[i] == one.values(name)[-1]
            assert sweep.values(name, N=2)[i] == one.values(name)[2]
    doc = sweep.to_dict()
    assert doc["digits_are_estimates"] is True and doc["T_K"] == temps
    assert doc["coefficients"]["D12"] == list(sweep.values("D12"))


@pytest.mark.parametrize("temperatures, match", [
    ([], "1 to"), (300.0, "sequence"), ([300.0, -5.0], r"temperatures\[1\]: T must be"),
    ([300.0, float("nan")], r"temperatures\[1\]"),
    ([300.0, 2e6], r"temperatures\[1\]: T must lie between 0\.1198 K and 102200 K")])
def test_temperature_sweep_refusals(he_ar, temperatures, match):
    with pytest.raises(ValueError, match=match):
        temperature_sweep(he_ar, 3, temperatures, ATM)


def test_digits_of_potentials_are_estimates_below_the_working_precision(he_ar):
    s = series(he_ar, 8, 300.0, ATM)
    assert s.to_dict()["digits_are_estimates"] is True
    digits = [d for d in s.certified_digits("D12") if d is not None]
    # double cross-sections: never the 77 digits of the working precision
    assert max(digits) <= 16 and min(digits) >= 1
    eta_digits = s.certified_digits("eta")
    assert max(eta_digits) <= 16 and min(eta_digits) >= 1
    assert np.all(np.isfinite(s.values("eta"))) and not s.notes


def test_sweep_carries_potential_mixtures_to_worker_processes(he_ar):
    mixtures = [he_ar, he_ar.with_mole_fractions(0.7)]
    results = sweep(mixtures, 3, 350.0, ATM, max_workers=2)
    for m, r in zip(mixtures, results):
        here = transport(m, 3, 350.0, ATM)
        assert r.mixture == m
        assert r.D12 == pytest.approx(here.D12, rel=1e-13)
        assert r.lambda_ == pytest.approx(here.lambda_, rel=1e-13)


@pytest.mark.parametrize("measured, expected", [
    (0.0, "tables"), (1e-6, "tables or measured"), (0.5, 0), (1.0, 0), (math.inf, 0), (math.nan, 0)])
def test_estimated_digits_never_exceed_what_the_errors_allow(he_ar, measured, expected):
    from fluxmere_transport.engines.potential import amplification, cross_section_error, estimated_digits
    N, T = 10, 300.0
    digits = estimated_digits(he_ar, N, T, 77, measured)
    if expected == 0:
        assert digits == 0
        return
    error = amplification(N) * max(cross_section_error(he_ar, N, T), measured, 2.0 ** -53)
    assert 0 < digits == math.floor(-math.log10(error))


def test_the_cross_sections_error_is_the_moments_view_of_the_tables_estimate(he_ar, maxwell):
    # a weighted mean of the tables' pointwise estimates over the energies the moments
    # weigh: above none of them, and zero or NaN (sampled instead) where it has no rule
    from fluxmere_transport import _core
    lj = he_ar.potentials[1]
    for t in (0.3, 1.0, 10.0):
        for ls in ([1], [2], [11]):
            moments = _core.potentials.moment_cross_section_error(lj._core, ls, t, 10)
            dense = lj._core.largest_relative_error(ls, list(np.geomspace(1e-4, 12.0, 4000) * math.sqrt(t)))
            assert 0 < moments <= dense, (t, ls)
    assert math.isnan(_core.potentials.moment_cross_section_error(maxwell.potentials[0]._core, [1, 2], 1.0, 3))
    for bad in (dict(ls=[0]), dict(ls=[13]), dict(T_star=0.0), dict(N=-1)):
        args = {**dict(potential=lj._core, ls=[1], T_star=1.0, N=10), **bad}
        with pytest.raises(ValueError):
            _core.potentials.moment_cross_section_error(**args)
    # the estimated digits change smoothly with T (a pointwise sample that fell into one
    # of the narrow pieces next to the orbiting energy once cut one temperature to 4)
    digits = temperature_sweep(he_ar, 10, range(200, 1001, 50), ATM, viscosity=False).certified_digits("D12")
    assert min(digits) >= 4 and max(abs(a - b) for a, b in zip(digits, digits[1:])) <= 1, digits


@pytest.mark.parametrize("N", [0, 1, 10])
def test_the_working_model_forms_the_same_moments_view_of_the_error(he_ar, maxwell, N):
    # formed with the moments from their own rule and cross-sections, it must be the
    # separate estimate to the bit, pair by pair (NaN where a pair has no orbiting)
    from fluxmere_transport.engines import potential as pe
    for m in (he_ar, maxwell):
        for T in (150.0, 700.0):
            own = pe.solve_series(m, N, T, 128).moment_errors
            ls = sorted({1, 2, N + 1})
            separate = [pe._collision().moment_cross_section_error(p._core, ls, t, N)
                        for p, t in zip(m.potentials, pe.reduced_temperatures(m, T))]
            assert [repr(e) for e in own] == [repr(e) for e in separate]
            assert pe.cross_section_error(m, N, T, own) == pe.cross_section_error(m, N, T)
            # the viscosity's, from its moments of order N + 1
            own = pe.eta_series(m, N, T, 128).moment_errors
            separate = [pe._collision().moment_cross_section_error(p._core, sorted({1, 2, N + 2}), t, N + 1)
                        for p, t in zip(m.potentials, pe.reduced_temperatures(m, T))]
            assert [repr(e) for e in own] == [repr(e) for e in separate]


def test_exact_cross_sections_keep_the_working_digits():
    from fluxmere_transport.engines.potential import estimated_digits
    spheres = Mixture((4.0, 40.0), (RigidSphere(2.2e-10), RigidSphere(3.6e-10)), 0.4, mass_unit="u")
    assert estimated_digits(spheres, 10, 300.0, 77, 0.0) == 77
    assert estimated_digits(spheres, 10, 300.0, 77, math.nan) == 0


@pytest.mark.parametrize("family", ["lj", "mie9-6"])
@pytest.mark.parametrize("T_star", [0.3, 1.0, 3.0, 10.0, 100.0])
def test_D12_of_order_0_is_its_closed_form(family, T_star):
    # [D12]_1 n = (3/16) sqrt(2 pi kT/mu) / (pi sigma12^2 Omega^(1,1)*): the energy rule
    # on the orbiting cross-sections against the adaptive quadrature of the same table
    make = (lambda s, e: LennardJones(s, eps_over_k=e, length_unit="angstrom")) if family == "lj" else (
        lambda s, e: Mie(s, n=9, m=6, eps_over_k=e, length_unit="angstrom"))
    m = Mixture((4.002602, 39.948), (make(2.576, 10.22), make(3.405, 119.8)), 0.4, mass_unit="u")
    p12 = m.potentials[2]
    T = T_star * p12.eps / kB
    D0 = series(m, 2, T, ATM).values("D12")[0]
    omega = reduced_collision_integral(p12, 1, 1, T_star)[0]
    n = ATM / (kB * T)
    closed = (3 / 16) * math.sqrt(2 * math.pi * kB * T / m.mu) / (math.pi * p12.sigma ** 2 * omega) / n
    assert D0 / closed == pytest.approx(1.0, abs=1e-10)


_AFTER_OTHER_REQUESTS = """
import sys
from fluxmere_transport import LennardJones, Mixture, series, reduced_collision_integral
he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
m = Mixture((4.002602, 39.948), (he, ar), 0.3, mass_unit="u")
if sys.argv[1] == "warm":
    # tables of the same shape for other l first
    reduced_collision_integral(ar, 30, 2, 1.5)
    series(m, 12, 450.0, 101325.0)
    reduced_collision_integral(he, 1, 1, 0.7)
s = series(m, 4, 300.0, 101325.0)
print(repr([list(s.values(k)) for k in ("D12", "alpha_T", "lambda")]))
"""


def test_results_do_not_depend_on_what_was_computed_before():
    def run(mode):
        return subprocess.run([sys.executable, "-c", _AFTER_OTHER_REQUESTS, mode], check=True,
                              capture_output=True, text=True).stdout
    assert run("cold") == run("warm")


def test_energy_node_models_are_kept_for_the_next_temperatures(he_ar):
    from fluxmere_transport.engines import potential as potential_engine
    first = potential_engine.models(he_ar, 2, 128)
    assert potential_engine.models(he_ar, 2, 128) is first  # found again, not rebuilt
    for N in range(3, 3 + potential_engine.CACHED_MODELS):  # the oldest is dropped
        potential_engine.models(he_ar, N, 128)
    again = potential_engine.models(he_ar, 2, 128)
    assert again is not first and again[1] is not first[1]
