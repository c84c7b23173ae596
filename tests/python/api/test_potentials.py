"""Potentials as values, their collision integrals, the refusals, and the matrix of
any potentials through the energy-node engine."""

import math

import numpy as np
import pytest

from fluxmere_transport import _core, kB
from fluxmere_transport.potentials import (Custom, InversePower, LennardJones, Mie, RigidSphere, Tabulated,
                                           collision_integral, lorentz_berthelot, reduced_collision_integral)

AMU = 1.66053906660e-27


@pytest.fixture(scope="module")
def argon():
    return LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")


# Monchick-Mason's 4-digit values as quoted in the design note
@pytest.mark.parametrize("l, s, T_star, value", [
    (1, 1, 1.0, 1.440), (2, 2, 1.0, 1.593), (1, 1, 5.0, 0.8428), (2, 2, 5.0, 0.9268)])
def test_lennard_jones_table_values(argon, l, s, T_star, value):
    omega, error = reduced_collision_integral(argon, l, s, T_star)
    assert omega == pytest.approx(value, abs=0.6 * 10 ** (math.floor(math.log10(value)) - 3))
    # the estimate carries the table's panels next to the critical energy, where the
    # interpolant of Q is off by up to 1e-7
    assert 0 < error < 5e-9


def test_units_and_dimensional_integral(argon):
    si = LennardJones(3.405e-10, 119.8 * kB)
    assert si == argon
    assert argon.eps_over_k == pytest.approx(119.8, rel=1e-15)
    T = 300.0
    omega, _ = reduced_collision_integral(argon, 2, 2, kB * T / argon.eps)
    value, error = collision_integral(argon, 2, 2, T)
    assert value == pytest.approx(math.pi * argon.sigma ** 2 * omega, rel=1e-15)
    assert error < 1e-9


@pytest.mark.parametrize("potential", [RigidSphere(3e-10), RigidSphere(2.5, length_unit="angstrom")])
def test_rigid_spheres_have_reduced_integrals_one(potential):
    for l, s in ((1, 1), (2, 2), (3, 5)):
        value, error = reduced_collision_integral(potential, l, s, 0.7)
        assert value == pytest.approx(1.0, rel=1e-14)
        assert error < 1e-14


@pytest.mark.parametrize("n", [4.0, 7.5, 12.0])
def test_inverse_power_scaling(n):
    p = InversePower(3e-10, eps_over_k=50.0, n=n)
    ref, _ = reduced_collision_integral(p, 2, 2, 1.0)
    for T_star in (0.3, 3.0, 90.0):
        for s in (2, 3):
            value, _ = reduced_collision_integral(p, 2, s, T_star)
            law = math.exp(math.lgamma(s + 2 - 2 / n) - math.lgamma(s + 2) - math.lgamma(4 - 2 / n) + math.lgamma(4))
            assert value == pytest.approx(ref * law * T_star ** (-2 / n), rel=1e-12)


def test_table_of_lennard_jones_matches_the_formula(argon):
    sigma, eps = argon.sigma, argon.eps
    r = [sigma * (0.8 + 4.2 * i / 1500) for i in range(1501)]
    U = [4 * eps * ((sigma / x) ** 12 - (sigma / x) ** 6) for x in r]
    table = Tabulated(r, U)
    assert table.sigma == pytest.approx(sigma, rel=1e-6)
    assert table.eps == pytest.approx(eps, rel=1e-5)
    value, _ = reduced_collision_integral(table, 1, 1, 2.0)
    exact, _ = reduced_collision_integral(argon, 1, 1, 2.0 * table.eps / eps)
    assert value == pytest.approx(exact, rel=1e-4)


def _lj_table(n, r_max=5.0, shift_to_zero=False, first_step=None):
    """Lennard-Jones (sigma 3.4e-10 m, eps/kB 120 K) at n points from 0.8 sigma to r_max
    sigma; cut and shifted to end at U = 0, or with U[1] = U[0] (1 - first_step)."""
    sigma, eps = 3.4e-10, 120.0 * kB
    r = [sigma * (0.8 + (r_max - 0.8) * i / (n - 1)) for i in range(n)]
    U = [4 * eps * ((sigma / x) ** 12 - (sigma / x) ** 6) for x in r]
    if shift_to_zero:
        U = [u - U[-1] for u in U]
        U[-1] = 0.0
    if first_step is not None:
        U[1] = U[0] * (1 - first_step)
    return r, U


# Valid tables that the closest-approach root once failed on ("toms748_solve: Parameters
# a and b do not bracket the root"): a dense table (rounding in its differences puts
# the orbit a little off), one ending at U = 0 (a flat tail), and one whose second
# point is a rounding below the first (its core went on too softly to turn fast pairs,
# a = -nan); each against the same physics from a table that always worked.
@pytest.mark.parametrize("table, reference, rel", [
    (lambda: Tabulated(*_lj_table(1_000_000)), lambda: LennardJones(3.4e-10, eps_over_k=120.0), 1e-8),
    (lambda: Tabulated(*_lj_table(400, 2.5, shift_to_zero=True)),
     lambda: Tabulated(*_lj_table(1600, 2.5, shift_to_zero=True)), 1e-4),
    (lambda: Tabulated(*_lj_table(400, first_step=1e-15)), lambda: Tabulated(*_lj_table(400)), 1e-3),
])
def test_valid_tables_have_collision_integrals(table, reference, rel):
    def omega(p):  # at T = 120 K
        return reduced_collision_integral(p, 1, 1, kB * 120.0 / p.eps)
    value, error = omega(table())
    expected, _ = omega(reference())
    assert value == pytest.approx(expected, rel=rel)
    assert 0 < error < 1e-4


def test_lorentz_berthelot():
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    he_ar = lorentz_berthelot(he, ar)
    assert isinstance(he_ar, LennardJones)
    assert he_ar.sigma == pytest.approx(0.5 * (he.sigma + ar.sigma), rel=1e-15)
    assert he_ar.eps_over_k == pytest.approx(math.sqrt(10.22 * 119.8), rel=1e-14)
    assert lorentz_berthelot(RigidSphere(2e-10), RigidSphere(4e-10)) == RigidSphere(3e-10)
    with pytest.raises(ValueError, match="one family"):
        lorentz_berthelot(he, RigidSphere(3e-10))
    with pytest.raises(ValueError, match="exponents differ"):
        lorentz_berthelot(Mie(3e-10, 1e-21, 12, 6.5), Mie(3e-10, 1e-21, 14, 7))


def _raising_far(r):
    if r > 1.5e-9:
        raise RuntimeError("outside my range")
    return 1e-21 * ((3e-10 / r) ** 12 - (3e-10 / r) ** 6)


def _nan_far(r):
    return float("nan") if r > 1.5e-9 else 1e-21 * (3e-10 / r) ** 12


def _minus_inf_far(r):
    return -math.inf if r > 1.5e-9 else 1e-21 * (3e-10 / r) ** 12


@pytest.mark.parametrize("make, match", [
    (lambda: Mie(3e-10, 1e-21, 6, 6), "n > m"),
    (lambda: Mie(3e-10, 1e-21, 6, 12), "n > m"),
    (lambda: InversePower(3e-10, 1e-21, 2.0), "n must be > 2"),
    (lambda: InversePower(3e-10, 1e-21, 1.5), "n must be > 2"),
    (lambda: Mie(3e-10, 1e-21, 12, 2.0), r"m must be > 2 \(a potential falling off as r\^-2 or slower"),
    (lambda: Mie(3e-10, 1e-21, 12, 1.0), "m must be > 2"),
    (lambda: LennardJones(-3e-10, 1e-21), "sigma must be finite and positive"),
    (lambda: LennardJones(float("nan"), 1e-21), "sigma must be finite and positive"),
    (lambda: LennardJones(3e-10, float("inf")), "eps must be finite and positive"),
    (lambda: LennardJones(3e-10, eps_over_k=-5), "eps_over_k must be finite and positive"),
    (lambda: LennardJones(3e-10, 1e-21, eps_over_k=5), "not both"),
    (lambda: LennardJones(3e-10), "energy scale"),
    (lambda: LennardJones(3.4, eps_over_k=100, length_unit="furlong"), "length_unit"),
    (lambda: Tabulated([1e-10, 3e-10, 2e-10], [1e-20, 0, -1e-21]), "strictly increasing"),
    (lambda: Tabulated([1e-10, 2e-10, 3e-10], [-1e-21, -2e-21, 0]), "no repulsive core"),
    (lambda: Tabulated([1e-10, 2e-10, 3e-10], [1e-21, 2e-21, 0]), "no repulsive core"),
    (lambda: Tabulated([1e-10, 2e-10], [1e-21, 0]), "at least 3"),
    (lambda: Tabulated([1e-10, 2e-10, 3e-10], [1e-20, 1e-21, float("nan")]), r"U\[2\] must be a finite"),
    (lambda: Custom(lambda r: -1e-21, sigma=3e-10, eps=1e-21), "no repulsive core"),
    (lambda: Custom(lambda r: 1 / 0, sigma=3e-10, eps=1e-21), "U raised at r = "),
    (lambda: Custom(lambda r: float("nan"), sigma=3e-10, eps=1e-21), "NaN"),
    (lambda: Custom("not callable", sigma=3e-10, eps=1e-21), "callable"),
    (lambda: Custom(lambda r: -math.inf, sigma=3e-10, eps=1e-21), "not NaN or -inf"),
    # energy scales that are not normal doubles in J and K (5e-324 K became eps = 0.0 J)
    (lambda: LennardJones(3e-10, eps_over_k=5e-324), r"eps_over_k must give eps \[J\] and eps/kB \[K\] within"),
    (lambda: LennardJones(3e-10, eps_over_k=1e-290), r"eps_over_k must give eps \[J\] and eps/kB \[K\] within"),
    (lambda: LennardJones(3e-10, 1e-320), r"eps must give eps \[J\] and eps/kB \[K\] within"),
    (lambda: LennardJones(3e-10, 1e300), r"eps must give eps \[J\] and eps/kB \[K\] within"),
    (lambda: Mie(3e-10, eps_over_k=5e-324), "eps_over_k must give"),
    # sigma^2, pi sigma^2 Omega* beyond the doubles (an OverflowError before)
    (lambda: collision_integral(LennardJones(1e300, eps_over_k=100.0), 1, 1, 300.0),
     r"sigma must lie between 1\.492e-154 m and 1\.341e\+154 m \(sigma\^2 a normal double\); got 1e\+300 m"),
    (lambda: collision_integral(LennardJones(1e154, eps_over_k=100.0), 1, 1, 300.0), r"sigma: pi sigma\^2"),
    (lambda: LennardJones(1e-170, eps_over_k=100.0), r"sigma must lie between 1\.492e-154 m and 1\.341e\+154 m"),
    (lambda: RigidSphere(1e165, length_unit="nm"), r"sigma must lie between .* got 1e\+156 m"),
    # T outside the tables' reduced temperatures, named in kelvin
    (lambda: collision_integral(LennardJones(3e-10, eps_over_k=100.0), 1, 1, 2e6),
     r"T must lie between 0\.1 K and 1e\+06 K for this potential .* got 2000000\.0 K"),
])
def test_refusals_name_the_argument_and_the_rule(make, match):
    with pytest.raises(ValueError, match=match):
        make()


@pytest.mark.parametrize("U, match", [(_raising_far, "U raised at r = "), (_nan_far, "U returned NaN at r = "),
                                      (_minus_inf_far, "U returned -inf J at r = ")])
def test_callable_failing_during_the_computation_names_r(U, match):
    p = Custom(U, sigma=3e-10, eps=1e-21)
    with pytest.raises(ValueError, match=match) as info:
        reduced_collision_integral(p, 1, 1, 1.0)
    r = float(str(info.value).split("r = ")[1].split(" m")[0])
    assert r > 1.5e-9


def _escaping(exception):
    def U(r):
        if r > 1.5e-9:
            raise exception
        return 1e-21 * ((3e-10 / r) ** 12 - (3e-10 / r) ** 6)
    return U


# Every way into a Custom potential's table build: the collision integrals, the table
# alone, the moments' view of its error, the energy-node matrix, and transport.
PATHS = {
    "reduced_collision_integral": lambda p: reduced_collision_integral(p, 1, 1, 1.0),
    "prepare_cross_sections": lambda p: _core.potentials.prepare_cross_sections(p._core, 4),
    "moment_cross_section_error": lambda p: _core.potentials.moment_cross_section_error(p._core, [1, 2], 1.0, 2),
    "EnergyNodeModel.series": lambda p: _core.potentials.EnergyNodeModel(4 * AMU, 40 * AMU, 3e-10, 3e-10, 3e-10, 0.5, 2)
    .series(p._core, p._core, p._core, 1.0, 1.0, 1.0),
    "transport": lambda p: __import__("fluxmere_transport").transport(
        __import__("fluxmere_transport").Mixture((4.0, 40.0), (p, p), 0.5, unlike=p, mass_unit="u"), 2, 300.0,
        101325.0),
}


@pytest.mark.parametrize("path", sorted(PATHS))
def test_a_failing_callable_is_a_value_error_on_every_path(path):
    p = Custom(_raising_far, sigma=3e-10, eps=1e-21)
    with pytest.raises(ValueError, match=r"U raised at r = .* m: RuntimeError\('outside my range'\)"):
        PATHS[path](p)


@pytest.mark.parametrize("exception", [KeyboardInterrupt, SystemExit(3)])
@pytest.mark.parametrize("path", sorted(PATHS))
def test_ctrl_c_and_exit_inside_U_leave_as_themselves(path, exception):
    # Ctrl-C while U runs became RuntimeError: U raised at r = ...: KeyboardInterrupt
    p = Custom(_escaping(exception), sigma=3e-10, eps=1e-21)
    kind = exception if isinstance(exception, type) else type(exception)
    with pytest.raises(kind) as info:
        PATHS[path](p)
    assert "U raised" not in str(info.value)
    assert p._core.table_l_max == 0  # nothing half-built was kept


@pytest.mark.parametrize("args, match", [((1, 1, 0.0), "T_star"), ((0, 1, 1.0), "l must"), ((1, 1.5, 1.0), "s must"),
                                         ((1, 1, 1e9), "T_star must be between")])
def test_bad_integral_arguments(argon, args, match):
    with pytest.raises(ValueError, match=match):
        reduced_collision_integral(argon, *args)


# One rule for reduced_collision_integral and transport: the tables' 1e-3 .. 1e4 where
# Q is a table; rigid spheres and inverse powers are exact power laws at every T*.
@pytest.mark.parametrize("potential, T_star, expected", [
    (LennardJones(3e-10, eps_over_k=100.0), 1e-3, None),
    (LennardJones(3e-10, eps_over_k=100.0), 1e4, None),
    (InversePower(3e-10, eps_over_k=100.0, n=8.0), 1e7, 1e7 ** -0.25),
    (InversePower(3e-10, eps_over_k=100.0, n=8.0), 1e-7, 1e-7 ** -0.25),
    (RigidSphere(3e-10), 1e8, 1.0),
])
def test_reduced_temperatures_that_are_served(potential, T_star, expected):
    value, error = reduced_collision_integral(potential, 1, 1, T_star)
    assert math.isfinite(value) and value > 0 and error < 1e-4  # 2e-5 at T* = 1e-3, beyond the table
    if expected is not None:  # relative to T* = 1
        assert value == pytest.approx(expected * reduced_collision_integral(potential, 1, 1, 1.0)[0], rel=1e-12)


# A sample of speeds across the tables' panels, the orbiting kink and both power-law ends.
SAMPLE_G = [1e-3, 0.03, 0.2, 0.7, 0.95, 1.3, 3.0, 40.0, 2e3]


@pytest.mark.parametrize("potential, ls", [
    (LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom"), [1, 2, 11]),
    (Mie(3.0, eps_over_k=80.0, n=20, m=6, length_unit="angstrom"), [2, 5]),
    (InversePower(3e-10, eps_over_k=50.0, n=9), [1, 3]),
    (RigidSphere(3e-10), [1, 2]),
])
def test_sampled_cross_section_error_is_the_largest_pointwise(potential, ls):
    core = potential._core
    pointwise = max(abs(e / q) for l in ls for g in SAMPLE_G for q, e in [core.cross_section(l, g)])
    assert core.largest_relative_error(ls, SAMPLE_G) == pointwise
    assert core.largest_relative_error([], SAMPLE_G) == 0.0


@pytest.mark.parametrize("call, args, match", [
    ("panel_collision_integral", (0, 1, 1.0, 12), "l must be between 1 and 200"),
    ("panel_collision_integral", (1, 4, 1.0, 12), "s must be between 1 and 3"),
    ("panel_collision_integral", (1, 1, 0.0, 12), "T_star must be finite and positive"),
    ("panel_collision_integral", (1, 1, math.inf, 12), "T_star must be finite and positive"),
    ("panel_collision_integral", (1, 1, 1.0, 1), "panels_per_decade must be between 2 and 1000"),
    ("largest_relative_error", ([0], [1.0]), "ls: every l must be between 1 and 200"),
    ("largest_relative_error", ([1], [0.0]), "gs: every g must be finite and positive"),
    ("largest_relative_error", ([1], [math.nan]), "gs: every g must be finite and positive"),
])
def test_bad_sampling_arguments(argon, call, args, match):
    with pytest.raises(ValueError, match=match):
        getattr(argon._core, call)(*args)


def _series_floats(series):
    return {key: [float(x) for x in series[key]] for key in ("d0", "a0", "tTa")}


def test_rigid_spheres_through_energy_nodes_match_the_exact_engine():
    m1, m2, s1, s2, s12, x1, N = 4 * AMU, 40 * AMU, 2.2e-10, 3.6e-10, 2.9e-10, 0.4, 12
    exact_model = _core.rigid_sphere.ExactModel([m1, m2], [[s1, s12], [s12, s2]], [x1, 1 - x1], N)
    exact = exact_model.solve_series().working
    model = _core.potentials.EnergyNodeModel(m1, m2, s1, s2, s12, x1, N)
    hs = RigidSphere(1.0)._core
    nodes = model.series(hs, hs, hs, 1.0, 1.0, 1.0)
    for key in ("d0", "a0", "tTa"):
        for a, b in zip(nodes[key], getattr(exact, key)):
            assert float(a) == pytest.approx(float(b), rel=1e-14)
    # the matrix, in the exact engine's layout
    A = model.matrix(hs, hs, hs, 1.0, 1.0, 1.0)
    assert A.dtype == np.float64 and A.shape == (2 * N + 1, 2 * N + 1)
    np.testing.assert_allclose(A, exact_model.A_matrix(), rtol=1e-14, atol=0)


def test_maxwell_molecules_have_exact_first_approximations():
    m1, m2, x1, N = 4 * AMU, 131 * AMU, 0.2, 12
    p1, p2, p12 = (InversePower(s, eps_over_k=e, n=4) for s, e in ((2.6e-10, 10.0), (4.0e-10, 200.0),
                                                                   (3.3e-10, 45.0)))
    model = _core.potentials.EnergyNodeModel(m1, m2, p1.sigma, p2.sigma, p12.sigma, x1, N)
    T = 300.0
    s = _series_floats(model.series(p1._core, p2._core, p12._core, kB * T / p1.eps, kB * T / p2.eps,
                                    kB * T / p12.eps))
    d0, tTa1 = s["d0"][0], s["tTa"][1]
    for n in range(1, N + 1):
        assert s["d0"][n] == pytest.approx(d0, rel=1e-12)
        assert abs(s["a0"][n] / d0) < 1e-12
        assert s["tTa"][n] == pytest.approx(tTa1, rel=1e-12)


def test_energy_node_model_refuses_beyond_reason():
    with pytest.raises(ValueError, match="N must be between 0 and 80"):
        _core.potentials.EnergyNodeModel(AMU, AMU, 1e-10, 1e-10, 1e-10, 0.5, 500)
    with pytest.raises(ValueError, match="x1"):
        _core.potentials.EnergyNodeModel(AMU, AMU, 1e-10, 1e-10, 1e-10, 1.5, 5)


@pytest.mark.parametrize("model", ["EnergyNodeModel", "NodeViscosityModel"])
@pytest.mark.parametrize("points", [-1, 1, 6, 61, 2 ** 31 - 1])
def test_energy_rule_shape_is_refused_by_its_own_name(model, points):
    # a tail of points - 6 nodes must stay a rule: the message names what was typed
    message = r"panel_points must be 0 \(the default\) or between 7 and 60; got %d" % points
    with pytest.raises(ValueError, match=message):
        getattr(_core.potentials, model)(4 * AMU, 40 * AMU, 2.6e-10, 3.4e-10, 3.0e-10, 0.5, 4, 256, 0, points)


def _build_table(core):
    return core.reduced_collision_integral(1, 1, 1.0)


def test_ctrl_c_during_a_table_build_stops_it(ctrl_c_raises):
    import signal
    import threading

    from interrupt_inside import raise_inside

    # SIGINT every millisecond; only those reaching the handler from inside the
    # build raise, so the stop comes from the build's own check, on any machine.
    fresh = Mie(3e-10, 1e-21, 13.25, 6.5)  # a shape no other test has built
    signal.signal(signal.SIGINT, raise_inside(_build_table.__code__))
    stop = threading.Event()

    def press_ctrl_c():
        while not stop.wait(0.001):
            signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    presser = threading.Thread(target=press_ctrl_c)
    presser.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            _build_table(fresh._core)
    finally:
        stop.set()
        presser.join()
    assert fresh._core.table_l_max == 0  # nothing half-built was kept


@pytest.mark.parametrize("call", [
    lambda m, v, q, t: m.matrix(q, q, q, *t),
    lambda m, v, q, t: m.matrix_str(q, q, q, *t),
    lambda m, v, q, t: m.series(q, q, q, *t),
    lambda m, v, q, t: v.matrix_str(q, q, q, *t),
    lambda m, v, q, t: v.eta_series(q, q, q, *t),
], ids=["matrix", "matrix_str", "series", "viscosity matrix_str", "eta_series"])
@pytest.mark.parametrize("t", [(1.0, 1.0, float("nan")), (0.0, 1.0, 1.0), (1.0, -2.0, 1.0),
                               (1.0, float("inf"), 1.0)])
def test_every_energy_node_call_refuses_a_bad_reduced_temperature(call, t):
    args = (4 * AMU, 40 * AMU, 3e-10, 3e-10, 3e-10, 0.5, 2)
    model, viscosity = _core.potentials.EnergyNodeModel(*args), _core.potentials.NodeViscosityModel(*args)
    q = LennardJones(3e-10, eps_over_k=100.0)._core
    with pytest.raises(ValueError, match="T_star must be finite and positive for every pair"):
        call(model, viscosity, q, t)
