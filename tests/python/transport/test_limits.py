"""The limit N -> infinity from the tail of a series: known tails, and the Lorentz limit,
where the converged values are known (D12 / [D12]_1 -> 32/(9 pi), alpha_T -> -1/2)."""

import math
from decimal import Decimal, localcontext

import pytest

from fluxmere_transport import Mixture, extrapolate, series


def test_a_pure_power_tail_gives_its_limit_and_exponent():
    orders = list(range(41))
    lim = extrapolate(orders, [2.5 - 0.7 * (N + 1) ** -2.5 for N in orders])
    assert lim.value == pytest.approx(2.5, rel=1e-10)
    assert lim.exponent == pytest.approx(2.5, rel=1e-6)
    assert lim.spread < 1e-10 and lim.orders == (0, 40) and lim.windows > 3
    # the band reaches back to the last order
    assert lim.uncertainty == pytest.approx(abs(lim.value - lim.last))


def test_the_band_covers_the_limit_of_a_tail_with_corrections():
    with localcontext() as ctx:
        ctx.prec = 50
        values = [Decimal(1) + Decimal(3) / (N + 1) ** 2 - Decimal(5) / (N + 1) ** 3
                  + Decimal(2) / (N + 1) ** 4 for N in range(1, 61)]
    lim = extrapolate(list(range(1, 61)), values)
    assert abs(lim.value - 1.0) <= lim.uncertainty
    assert abs(lim.value - 1.0) < 0.05 * abs(lim.last - 1.0)  # far better than the last order
    assert lim.spread > 0.0


@pytest.mark.parametrize("values", [[1.0] * 7, [None] * 5 + [1.0] * 7, [0.5] * 9 + [0.0]])
def test_no_limit_from_too_few_values_or_a_zero_last_value(values):
    assert extrapolate(list(range(len(values))), values) is None


@pytest.fixture(scope="module")
def lorentz():
    # A light tracer in heavy spheres: m1/m2 = x1 = 1e-8.
    m = Mixture((1e-7, 10.0), (3.0, 3.0), 1e-8, mass_unit="u", length_unit="angstrom")
    return series(m, 80, 300.0, 1e5)


@pytest.mark.parametrize("name, exact, scale", [
    ("D12", 32 / (9 * math.pi), "D12(0)"),
    ("alpha_T", -0.5, None),
])
def test_lorentz_limit_is_covered_and_far_closer_than_the_last_order(lorentz, name, exact,
                                                                       scale):
    ref = lorentz.results[0].D12 if scale else 1.0  # D12(0) = [D12]_1
    lim = lorentz.limit(name)
    value, error, last = lim.value / ref, lim.uncertainty / ref, lim.last / ref
    gap = abs(exact - last)  # ~5e-5 (D12) and ~9e-5 (alpha_T) at N = 80
    assert abs(value - exact) <= error
    # Measured: 3e-7 for both, a hundred and fifty times closer than order 80, and
    # within the window-to-window spread alone.
    assert abs(value - exact) < 0.02 * gap
    assert abs(value - exact) <= lim.spread / abs(ref)
    assert lim.exponent == pytest.approx(2.0, abs=0.1)  # the error falls as N^-2
