"""The series over the Sonine order for realistic potentials."""

import numpy as np
import pytest

from fluxmere_transport import _exact
from fluxmere_transport.potentials import InversePower, LennardJones, RigidSphere
from fluxmere_transport.realistic import series_for_potentials

AMU = 1.66053906660e-27
HE, AR = 4.002602 * AMU, 39.948 * AMU


def test_maxwell_molecules_through_the_series():
    pots = (InversePower(2.6e-10, eps_over_k=10.0, n=4), InversePower(3.4e-10, eps_over_k=120.0, n=4))
    s = series_for_potentials((HE, AR), pots, 0.3, 15, 500.0)
    assert np.allclose(s.d0, s.d0[0], rtol=1e-12, atol=0)
    assert np.all(np.abs(s.k_T[1:]) < 1e-12)
    assert np.allclose(s.tTa[1:], s.tTa[1], rtol=1e-12, atol=0)
    assert np.all(s.digits_d0 >= 60)
    assert s.potentials[2].sigma == pytest.approx(3.0e-10, rel=1e-15)  # Lorentz-Berthelot


def test_rigid_spheres_through_the_series_are_the_exact_engine():
    s = series_for_potentials((HE, AR), (RigidSphere(2.2e-10), RigidSphere(3.6e-10), RigidSphere(2.9e-10)), 0.5, 8,
                              300.0)
    exact = _exact.ExactModel([HE, AR], [[2.2e-10, 2.9e-10], [2.9e-10, 3.6e-10]], [0.5, 0.5], 8).solve_series()
    assert np.allclose(s.d0, [float(x) for x in exact.working.d0], rtol=1e-14, atol=0)
    assert np.allclose(s.tTa, [float(x) for x in exact.working.tTa], rtol=1e-14, atol=0)


def test_lennard_jones_thermal_diffusion_is_weaker_than_rigid_spheres():
    # the softer repulsion of a realistic potential at T* ~ 9 (He-Ar at 300 K)
    lj = series_for_potentials((HE, AR), (LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom"),
                                          LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")), 0.5, 6,
                               300.0)
    hs = series_for_potentials((HE, AR), (RigidSphere(2.576e-10), RigidSphere(3.405e-10)), 0.5, 6, 300.0)
    ratio = lj.k_T[1:] / hs.k_T[1:]
    assert np.all((ratio > 0) & (ratio < 1))
    assert np.all(lj.digits_d0 >= 60)


@pytest.mark.parametrize("kwargs, match", [
    (dict(masses=(HE,)), "masses"),
    (dict(masses=(HE, -AR)), r"masses\[1\]"),
    (dict(potentials=(RigidSphere(2e-10),)), "potentials"),
    (dict(potentials=(RigidSphere(2e-10), "argon")), "potentials"),
    (dict(x1=1.5), "x1"),
    (dict(N_max=81), "N_max"),
    (dict(T=-1.0), "T"),
])
def test_refusals(kwargs, match):
    args = dict(masses=(HE, AR), potentials=(RigidSphere(2e-10), RigidSphere(3e-10)), x1=0.5, N_max=3, T=300.0)
    args.update(kwargs)
    with pytest.raises(ValueError, match=match):
        series_for_potentials(**args)
