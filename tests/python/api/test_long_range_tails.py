"""Potentials with long-range tails (inverse powers and Mie attractions as slow as
r^-2.5): their collision integrals against an independent deflection quadrature and
the closed forms of inverse powers, and estimates that cover the error."""

import math

import numpy as np
import pytest

from fluxmere_transport import Custom, InversePower, Mie, Mixture, reduced_collision_integral, transport
from fluxmere_transport.constants import AMU, kB


def _nodes(count):
    """Gauss-Legendre nodes and weights on [0, 1]."""
    x, w = np.polynomial.legendre.leggauss(count)
    return 0.5 * (x + 1), 0.5 * w


def reference_cross_section(terms, l, nodes=160):
    """Q^(l)*(g) for the reduced potential V(y) = U(1/y) / g^2 = sum_k a_k y^n_k,
    terms = [(a_k, n_k)], at an energy without orbiting. Written unlike the package:
    parametrized by the inverse closest distance x = 1/r_c in (0, x_0] (V(x_0) = 1:
    head-on), with b^2 = (1 - V(x)) / x^2, and
      chi = 2 int_0^(pi/2) (1 - sqrt(beta / (beta + alpha))) dtheta,
    beta = 1 - V(x), alpha = (V(x) - V(x sin theta)) / cos^2 theta; x and theta taken
    as squares of the integration variables, which makes the non-integer powers at
    their ends smooth."""
    def V(y):
        return sum(a * y ** k for a, k in terms)

    lo, hi = 0.0, 1.0
    while V(hi) < 1:
        lo, hi = hi, 2 * hi
    for _ in range(200):  # x_0 by bisection (V rises through 1 once, in the core)
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if V(mid) < 1 else (lo, mid)
    x0 = lo
    t, wt = _nodes(nodes)
    theta, w_theta = 0.5 * math.pi * t ** 2, math.pi * t * wt
    x, w_x = x0 * t ** 2, 2 * x0 * t * wt
    X, c = x[:, None], np.cos(theta)[None, :]
    c2 = c * c
    # log u, u = sin theta: from cos theta towards pi/2, where it is accurate
    log_u = np.where(c2 < 0.5, 0.5 * np.log1p(-np.minimum(c2, 0.5)), np.log(np.sin(theta))[None, :])
    # V(x) - V(x u) = -sum_k a_k x^n_k expm1(n_k log u): free of cancellation
    alpha = -sum(a * X ** k * np.expm1(k * log_u) for a, k in terms) / c2
    beta = 1 - V(X)
    root = np.sqrt(beta + alpha)
    chi = 2 * ((alpha / (root * (root + np.sqrt(beta)))) * w_theta).sum(axis=1)
    one_minus_cos = 2 * np.sin(0.5 * chi) ** 2
    cos = 1 - one_minus_cos
    factor = sum(cos ** k for k in range(l))  # 1 - cos^l = (1 - cos)(1 + cos + ...)
    # b db = -(1/2) d(b^2)/dx dx
    dV = sum(a * k * x ** (k - 1) for a, k in terms)
    b_db = (1 - V(x)) / x ** 3 + 0.5 * dV / x ** 2
    raw = (one_minus_cos * factor * b_db * w_x).sum()
    norm = 2 / (1 - (1 + (-1) ** l) / (2 * (1 + l)))
    return norm * raw


def power_law_A(n, l):
    """A_l = Q^(l)*(g = 1) of U = r^-n."""
    return reference_cross_section([(1.0, n)], l)


@pytest.mark.parametrize("n", [2.5, 3.0, 3.5, 4.0])
def test_reference_quadrature_is_converged(n):
    # the reference itself: the node count changes only the last digits
    coarse = reference_cross_section([(1.0, n)], 1, nodes=120)
    assert coarse == pytest.approx(power_law_A(n, 1), rel=1e-12)


@pytest.mark.parametrize("n", [2.5, 3.0, 3.5, 4.0])
def test_inverse_power_integrals_are_their_closed_forms(n):
    # Omega^(l,s)* = A_l Gamma(s + 2 - 2/n) / Gamma(s + 2) T*^(-2/n), A_l = Q^(l)*(1)
    p = InversePower(3e-10, eps_over_k=80.0, n=n)
    for l in (1, 2, 3):
        A = power_law_A(n, l)
        for s, T_star in ((1, 1.0), (2, 0.3), (l, 20.0)):
            value, estimate = reduced_collision_integral(p, l, s, T_star)
            law = A * math.exp(math.lgamma(s + 2 - 2 / n) - math.lgamma(s + 2)) * T_star ** (-2 / n)
            error = abs(value / law - 1)
            assert error < 1e-10, (l, s, T_star)
            assert estimate < 1e-9, (l, s, T_star)
            assert error < estimate, (l, s, T_star, error, estimate)


def test_the_slow_inverse_power_of_the_report_has_its_diffusion_coefficient():
    # n = 3: the b integral was capped and D12 came out 5e4 times too small
    p = InversePower(3.4, eps_over_k=120.0, n=3, length_unit="angstrom")
    mixture = Mixture((39.948, 39.948), (p, p), 0.5, mass_unit="u")
    T, P = 300.0, 101325.0
    r = transport(mixture, 0, T, P)
    omega11 = power_law_A(3.0, 1) * math.exp(math.lgamma(3 - 2 / 3) - math.lgamma(3)) * (T / 120.0) ** (-2 / 3)
    mu = 0.5 * 39.948 * AMU
    # [D12]_1 = 3 / (16 n sigma^2 Omega11*) sqrt(2 kT / (pi mu))
    expected = 3 / (16 * r.n * p.sigma ** 2 * omega11) * math.sqrt(2 * kB * T / (math.pi * mu))
    assert r.D12 == pytest.approx(expected, rel=1e-9)
    assert r.D12 == pytest.approx(4.4676e-5, rel=1e-4)


@pytest.mark.parametrize("n, m", [(12, 2.5), (12, 3.0), (9, 3.0), (12, 3.5)])
def test_slow_mie_attractions_match_the_reference_above_orbiting(n, m):
    # far above the critical energy (no orbiting, no rainbow split), where the
    # reference quadrature applies; the table's value, with its estimate
    C = n / (n - m) * (n / m) ** (m / (n - m))
    p = Mie(3e-10, eps_over_k=100.0, n=n, m=m)
    for g in (10.0, 40.0):
        terms = [(C / g ** 2, n), (-C / g ** 2, m)]
        for l in (1, 2):
            Q, Q_error = p._core.cross_section(l, g)
            reference = reference_cross_section(terms, l)
            assert abs(Q - reference) < 1e-9 * reference, (g, l)
            assert abs(Q - reference) < Q_error, (g, l, Q - reference, Q_error)


@pytest.mark.parametrize("n, m", [(12, 2.5), (12, 3.5), (9, 3.0)])
def test_slow_mie_attractions_give_integrals_with_small_honest_estimates(n, m):
    # these raised the energy quadrature's internal error; the independent panel rule
    # agrees within the estimate
    p = Mie(3e-10, eps_over_k=100.0, n=n, m=m)
    for l, s, T_star in ((1, 1, 0.5), (2, 2, 1.0), (1, 1, 10.0)):
        value, estimate = reduced_collision_integral(p, l, s, T_star)
        panel, _ = p._core.panel_collision_integral(l, s, T_star, 40)
        assert 0.1 < value < 10 and estimate < 1e-6
        assert abs(value / panel - 1) < 10 * estimate + 1e-12, (l, s, T_star)


def test_a_custom_potential_whose_b_integral_never_falls_quiet_is_refused():
    # U = eps (sigma/r)^1.2: nothing says how its tail goes on, and the b integral has
    # not fallen quiet by b = e^40 sigma
    sigma, eps = 3e-10, 1e-21
    p = Custom(lambda r: eps * (sigma / r) ** 1.2, sigma=sigma, eps=eps)
    with pytest.raises(ValueError, match="has not converged by b = .*faster than r\\^-2"):
        reduced_collision_integral(p, 1, 1, 1.0)
