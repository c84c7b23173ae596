"""The shear viscosity of mixtures given as pair potentials: closed forms (Maxwell
molecules, the first approximation of a simple gas), the symmetries of the problem,
the trace limit, and the orders it refuses."""

import math

import numpy as np
import pytest

import fluxmere_transport.engines.potential as potential_engine
from fluxmere_transport import (InversePower, LennardJones, Mixture, reduced_collision_integral,
                                series, temperature_sweep, transport)
from fluxmere_transport.constants import kB

ATM = 101325.0
U = 1.66053906660e-27  # kg
HE = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
AR = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
HE_AR = Mixture((4.002602, 39.948), (HE, AR), 0.3, mass_unit="u")
ARGON = Mixture((39.948, 39.948), (AR, AR), 0.5, mass_unit="u")


def maxwell_mixture():
    p1 = InversePower(2.6, eps_over_k=10.0, n=4, length_unit="angstrom")
    p2 = InversePower(4.0, eps_over_k=200.0, n=4, length_unit="angstrom")
    p12 = InversePower(3.1, eps_over_k=30.0, n=4, length_unit="angstrom")
    return Mixture((4.0, 131.3), (p1, p2), 0.2, unlike=p12, mass_unit="u")


def maxwell_gas():
    p = InversePower(3.0, eps_over_k=50.0, n=4, length_unit="angstrom")
    return Mixture((28.0, 28.0), (p, p), 0.4, mass_unit="u")


@pytest.mark.parametrize("make", [maxwell_mixture, maxwell_gas], ids=["mixture", "simple_gas"])
def test_maxwell_molecules_have_an_exact_first_approximation(make):
    eta = series(make(), 20, 300.0, ATM).values("eta")
    assert np.all(np.isfinite(eta))
    assert np.max(np.abs(eta / eta[0] - 1)) < 1e-12


@pytest.mark.parametrize("T", [150.0, 300.0, 1000.0])
def test_simple_gas_first_approximation_is_the_closed_form(T):
    # [eta]_1 = (5/16) sqrt(pi m kT) / (pi sigma^2 Omega^(2,2)*)
    r = transport(ARGON, 0, T, ATM)
    omega, error = reduced_collision_integral(AR, 2, 2, kB * T / AR.eps)
    closed = 5 / 16 * math.sqrt(math.pi * 39.948 * U * kB * T) / (math.pi * AR.sigma ** 2 * omega)
    miss = abs(r.eta / closed - 1)
    # within the digits it claims, and to 10 digits: the energy rule closes in on the
    # orbiting energy (T* = 1.25 at 150 K) as the closed form's quadrature does
    assert miss < 10.0 ** -r.certified_digits["eta"]
    assert miss < 1e-10


def test_relabelling_the_species_leaves_eta_unchanged():
    a, b = series(HE_AR, 6, 500.0, ATM), series(HE_AR.swapped(), 6, 500.0, ATM)
    np.testing.assert_allclose(b.values("eta"), a.values("eta"), rtol=1e-13, atol=0)


def test_identical_species_give_eta_independent_of_x1():
    etas = [transport(ARGON.with_mole_fractions(x1), 6, 400.0, ATM).eta for x1 in (0.1, 0.5, 0.85)]
    assert etas == pytest.approx([etas[1]] * 3, rel=1e-13)


def test_eta_does_not_depend_on_the_pressure():
    a, b = transport(HE_AR, 5, 400.0, ATM), transport(HE_AR, 5, 400.0, 7 * ATM)
    assert b.eta == pytest.approx(a.eta, rel=1e-14)


def test_a_trace_of_helium_leaves_the_viscosity_of_argon():
    trace = transport(HE_AR.with_mole_fractions(1e-12), 5, 400.0, ATM)
    pure = transport(ARGON, 5, 400.0, ATM)
    assert trace.eta == pytest.approx(pure.eta, rel=1e-10)


def test_orders_above_the_highest_have_no_eta_and_a_note(monkeypatch):
    monkeypatch.setattr(potential_engine, "MAX_POTENTIAL_VISCOSITY_ORDER", 3)
    s = series(HE_AR, 5, 300.0, ATM)
    eta = s.values("eta")
    assert np.all(np.isfinite(eta[:4])) and np.all(np.isnan(eta[4:]))
    assert any("stops at N = 3" in n and "2 orders" in n for n in s.notes)
    assert np.all(np.isfinite(s.values("D12")))


def test_a_temperature_sweep_without_viscosity_has_the_same_other_coefficients():
    temps = [300.0, 700.0]
    full = temperature_sweep(HE_AR, 4, temps, ATM)
    bare = temperature_sweep(HE_AR, 4, temps, ATM, viscosity=False)
    assert np.all(np.isfinite(full.values("eta"))) and np.all(np.isnan(bare.values("eta")))
    for name in ("D12", "alpha_T", "lambda"):
        assert list(bare.values(name)) == list(full.values(name)), name
    with pytest.raises(TypeError, match="viscosity must be True or False"):
        temperature_sweep(HE_AR, 4, temps, ATM, viscosity="no")
