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
    # The band reaches back to the last order; one steady power needs no more.
    assert lim.uncertainty == pytest.approx(abs(lim.value - lim.last))


@pytest.mark.parametrize("orders, slow", [(16, 1e-6), (20, 1e-6), (30, 1e-7)])
def test_a_fast_part_over_a_slow_one_keeps_the_limit_in_its_band(orders, slow):
    # 1 - 5 n^-8 - slow n^-2, rising to 1: at these orders the n^-8 part still
    # dominates the changes, the fit sees a steep power, and its correction alone
    # falls short of the n^-2 remainder (by 0.13 widths at 16 orders, 1e-6).
    values = [1.0 - 5.0 * (N + 1) ** -8 - slow * (N + 1) ** -2 for N in range(orders)]
    lim = extrapolate(list(range(orders)), values)
    assert lim.exponent > 2.4
    assert lim.value - lim.uncertainty <= 1.0 <= lim.value + lim.uncertainty


def test_a_converged_series_keeps_a_band_of_its_rounding():
    lim = extrapolate(list(range(12)), [0.1] * 12)
    assert lim.value == 0.1 and lim.spread == 0.0
    assert lim.uncertainty >= math.ulp(0.1) if hasattr(math, "ulp") else lim.uncertainty > 0


@pytest.mark.parametrize("orders, values, digits, message", [
    (range(10), [1.0] * 9, None, r"orders and values must have the same length; got 10 and 9"),
    (range(9), [1.0] * 10, None, r"same length; got 9 and 10"),
    ([-1] + list(range(9)), [1.0] * 10, None, r"orders\[0\] must be an integer >= 0; got -1"),
    ([0, 1, 1] + list(range(2, 9)), [1.0] * 10, None, r"no duplicates\); got orders\[1\] = 1 then orders\[2\] = 1"),
    ([1, 0] + list(range(2, 10)), [1.0] * 10, None, r"orders must increase strictly"),
    ([0.0] + list(range(1, 10)), [1.0] * 10, None, r"orders\[0\] must be an integer"),
    (range(10), [1.0] * 9 + [math.nan], None, r"values\[9\] must be finite; got nan"),
    (range(10), [math.inf] + [1.0] * 9, None, r"values\[0\] must be finite; got inf"),
    (range(10), [Decimal("NaN")] + [1.0] * 9, None, r"values\[0\] must be finite"),
    (range(10), ["1.0"] * 10, None, r"values\[0\] must be a real number or None; got '1.0'"),
    (range(10), [1.0] * 10, -1, r"last_digits must be None or an integer >= 0; got -1"),
    (5, [1.0], None, r"orders must be a sequence"),
])
def test_extrapolate_refuses(orders, values, digits, message):
    with pytest.raises(ValueError, match=message):
        extrapolate(orders, values, digits)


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


TAIL_MIXTURES = [(1e-14, 1e-14), (1e-12, 1e-12), (1e-14, 1e-11)]


@pytest.fixture(scope="module", params=TAIL_MIXTURES, ids=lambda p: "m1/m2=%g,x1=%g" % p)
def two_part_tail(request):
    # A trace of a very light species: the bulk converges fast, the tracer's part
    # slowly (as N^-2), and the fits of low orders see only the first. 64 bits carry
    # the 1e-12 changes with digits to spare; order 120 is the reference.
    mass_ratio, x1 = request.param
    m = Mixture((10.0 * mass_ratio, 10.0), (3.0, 3.0), x1, mass_unit="u", length_unit="angstrom")
    return series(m, 120, 300.0, 1e5, precision=64, threads=4)


@pytest.mark.parametrize("name", ["lambda", "D12"])
def test_bands_of_two_part_tails_reach_what_higher_orders_show(two_part_tail, name):
    # D12 and lambda never decrease with N: the limit lies above order 120, so every
    # honest band from fewer orders reaches at least that high.
    s = two_part_tail
    reference = s.results[120].decimals[name]
    for N_max in range(20, 61):
        head = s.results[:N_max + 1]
        lim = extrapolate([r.N for r in head], [r.decimals[name] for r in head],
                          head[-1].certified_digits[name])
        assert lim.value + lim.uncertainty >= reference, (N_max, lim)
        # And not wider than it must be by much: measured at most 32 times what the
        # orders up to 120 still add (3 for D12, whose tail is one slow power).
        assert lim.uncertainty < 100 * float(reference - head[-1].decimals[name]), (N_max, lim)
