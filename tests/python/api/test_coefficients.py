"""Temperature and pressure dependence, the growth with N, and the series built from one
matrix against systems built order by order."""

import math

import numpy as np
import pytest

from fluxmere_transport import DEFAULT_MIXTURE, build_system, kB, series, transport
from fluxmere_transport.engines.digits import agreement_digits
from fluxmere_transport.constants import MODEL_KB, MODEL_PI_KB, MODEL_T


@pytest.fixture(params=["default", "lopsided"])
def mixture(request, spheres):
    if request.param == "default":
        return DEFAULT_MIXTURE
    return spheres(0.01, 0.1, (2.0, 4.0))


def test_temperature_and_pressure_scaling(mixture):
    T, p, N = 300.0, 1e5, 3
    base = transport(mixture, N, T, p)
    hot = transport(mixture, N, 2.5 * T, p)
    dense = transport(mixture, N, T, 3.0 * p)
    assert hot.D12 / base.D12 == pytest.approx(2.5 ** 1.5, rel=1e-13)  # T^(3/2) / p
    assert dense.D12 / base.D12 == pytest.approx(1 / 3, rel=1e-13)
    assert hot.lambda_ / base.lambda_ == pytest.approx(2.5 ** 0.5, rel=1e-13)  # T^(1/2)
    assert dense.lambda_ == pytest.approx(base.lambda_, rel=1e-13)
    assert hot.k_T == pytest.approx(base.k_T, rel=1e-13)  # independent of T and p
    assert dense.k_T == pytest.approx(base.k_T, rel=1e-13)
    # A number density in place of the pressure: n = p / (kB T).
    by_n = transport(mixture, N, T, n=p / (kB * T))
    assert by_n.D12 == pytest.approx(base.D12, rel=1e-14) and by_n.p == pytest.approx(p)


def test_derived_coefficients(mixture):
    r = transport(mixture, 2, 300.0, 1e5)
    assert r.alpha_T == pytest.approx(r.k_T / (mixture.x1 * mixture.x2), rel=1e-15)
    assert r.D_T == pytest.approx(r.k_T * r.D12, rel=1e-15)
    # lambda is lambda' less the heat carried back by the thermal diffusion it drives.
    assert 0 < r.lambda_ < r.lambda_prime
    # Equivalently lambda = (2 kB / 3) t_B^T B^-1 t_B, B = A without row and column 0
    # (zero diffusion velocity). The extension's matrix is at T = 100 K with its own kB
    # and pi kB: t_B^T B^-1 t_B goes as kB T / sqrt(pi kB T), so it is carried to 300 K
    # and the SI constants by that ratio.
    A, _ = build_system(mixture, 2)
    B = np.delete(np.delete(A, 2, 0), 2, 1)
    t_B = np.zeros(4)
    t_B[1] = -3.75 * mixture.x2 * (MODEL_KB * MODEL_T / mixture.m2) ** 0.5  # p = -1
    t_B[2] = -3.75 * mixture.x1 * (MODEL_KB * MODEL_T / mixture.m1) ** 0.5  # p = +1
    to_si = (kB * 300.0 / (MODEL_KB * MODEL_T)) / math.sqrt(
        math.pi * kB * 300.0 / (MODEL_PI_KB * MODEL_T))
    lambda_B = 2 * kB / 3 * (t_B @ np.linalg.solve(B, t_B)) * to_si
    assert r.lambda_ == pytest.approx(lambda_B, rel=1e-12)


def test_D12_and_lambda_grow_with_N(mixture):
    s = series(mixture, 8, 300.0, 1e5)
    D12, lam = s.values("D12"), s.values("lambda")[1:]
    assert all(b > a for a, b in zip(D12, D12[1:]))
    assert all(b > a for a, b in zip(lam, lam[1:]))
    # and converge: the relative change falls order by order
    change = s.relative_change("D12")[1:]
    assert all(0 < b < a for a, b in zip(change, change[1:]))


@pytest.mark.parametrize("engine", ["exact", "double"])
def test_series_orders_are_the_systems_of_those_orders(mixture, engine):
    s = series(mixture, 5, 300.0, 1e5, engine=engine)
    A5, delta5 = build_system(mixture, 5, engine)
    for N in (0, 1, 3):
        A, delta = build_system(mixture, N, engine)
        # The elements do not depend on N: the system of order N is the middle block.
        np.testing.assert_array_equal(A, A5[5 - N:6 + N, 5 - N:6 + N])
        np.testing.assert_array_equal(delta, delta5[5 - N:6 + N])
        r = transport(mixture, N, 300.0, 1e5, engine=engine)
        if engine == "double":
            np.testing.assert_array_equal(s.results[N].d, r.d)
        else:  # the exact engine solves for d_0, a_0, t^T a alone
            assert s.results[N].d is None and r.d is None and s.results[N].a is None
        assert s.results[N].coefficients() == r.coefficients()
        assert s.results[N].certified_digits == r.certified_digits
    assert s.orders == list(range(6)) and len(s.solve_times) == 6 and s.build_time > 0


def test_solution_vectors_solve_their_systems(mixture):
    r = transport(mixture, 4, 300.0, 1e5, engine="double")
    A, delta = build_system(mixture, 4, "double")
    np.testing.assert_allclose(A @ r.d, delta, rtol=1e-13, atol=1e-13 * abs(delta[4]))
    # The thermal right-hand side lives on the order-1 entries alone: t_{+1} =
    # -(15/4) x1 sqrt(kT/m1), t_{-1} = -(15/4) x2 sqrt(kT/m2) at the model's T = 100 K
    # and kB.
    t = A @ r.a
    kT = MODEL_KB * MODEL_T
    assert np.abs(np.delete(t, [3, 5])).max() <= 1e-13 * np.abs(t).max()
    assert t[5] == pytest.approx(-3.75 * mixture.x1 * (kT / mixture.m1) ** 0.5, rel=1e-13)
    assert t[3] == pytest.approx(-3.75 * mixture.x2 * (kT / mixture.m2) ** 0.5, rel=1e-13)


@pytest.mark.parametrize("value, reference, cap, digits", [
    ("1.1", "1", 77, 1),                     # |x - r| / |r| = 0.1 exactly: one digit
    ("1.10000000000000000000000001", "1", 77, 0),  # just above 0.1
    ("1.01", "1", 77, 2), ("1.0099", "1", 77, 2), ("1.0101", "1", 77, 1),
    ("-2.000000000000003", "-2", 77, 14), ("123456789", "123456788", 77, 8),
    ("1e-300", "1.00000000001e-300", 77, 11), (1.5, 1.0, 77, 0), ("-1", "1", 77, 0),
    ("1.000001", "1", 3, 3), ("2", "2", 15, 15), ("1", "0", 77, 0), ("inf", "1", 77, 0),
    (None, "1", 77, None),
    # 10^-3 (1 + 1e-34): a relative difference rounded to 30 digits would be 10^-3
    ("1.0010000000000000000000000000000000001", "1", 77, 2),
    ("1.0009999999999999999999999999999999999", "1", 77, 3),
    (0.1, "0.1", 77, 16), (0.1, "0.1", 15, 15),  # the double 0.1 is 0.10000000000000000555...
])
def test_agreement_digits(value, reference, cap, digits):
    # floor(-log10(|x - r| / |r|)), exact at the powers of ten
    assert agreement_digits(value, reference, cap) == digits
