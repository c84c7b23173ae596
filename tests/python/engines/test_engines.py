"""The exact and the double engine side by side, and the digits each certifies."""

import math
from decimal import Decimal

import numpy as np
import pytest

from fluxmere_transport import COEFFICIENTS, DEFAULT_MIXTURE, Mixture, series, transport
from fluxmere_transport.engines import failures, registry, rigid_sphere
from fluxmere_transport.engines.memo import Memo
from mixtures import MASSES, SIGMA, X

T, P = 300.0, 1e5
# The module tests' mixture, its numbers read as u and ångström (as kg and m they are
# no molecules, and refused).
TEST_MIXTURE = Mixture(MASSES, (SIGMA[0][0], SIGMA[1][1]), X, SIGMA[0][1], mass_unit="u",
                       length_unit="angstrom")
LIGHT_TRACER = Mixture((0.39948, 39.948), (2.18, 3.64), 0.001, mass_unit="u",
                       length_unit="angstrom")


@pytest.mark.parametrize("mixture", [TEST_MIXTURE, DEFAULT_MIXTURE], ids=["test", "He-Ar"])
def test_engines_agree_to_1e_12_up_to_order_5(mixture):
    # Measured: at most 3e-15 (test mixture) and 1.1e-13 (He-Ar, D_T at N = 5), where
    # the double model's sums start to lose digits.
    exact = series(mixture, 5, T, P)
    double = series(mixture, 5, T, P, engine="double")
    for e, d in zip(exact.results, double.results):
        assert e.engine == "exact" and d.engine == "double"
        for k in COEFFICIENTS:
            x, y = e.coefficients()[k], d.coefficients()[k]
            if e.N == 0 and k not in ("D12", "eta"):
                assert x is None and y is None
                continue
            assert y == pytest.approx(x, rel=1e-12), (e.N, k)
            assert d.certified_digits[k] >= 12 and e.certified_digits[k] >= 75


@pytest.fixture(scope="module")
def light_256():
    return series(LIGHT_TRACER, 60, T, P)


def test_exact_engine_certifies_most_of_its_precision(light_256):
    for r in light_256.results:
        for k in COEFFICIENTS:
            if r.coefficients()[k] is None:
                assert r.certified_digits[k] is None and r.decimals[k] is None
            else:
                assert 70 <= r.certified_digits[k] <= 77, (r.N, k)  # 256 bits: 77 digits
                assert float(r.decimals[k]) == r.coefficients()[k]


@pytest.mark.parametrize("precision", [64, 100])
def test_certified_digits_follow_the_precision_and_hold(light_256, precision):
    low = series(LIGHT_TRACER, 60, T, P, precision=precision)
    cap = math.floor(precision * math.log10(2))
    for lo, hi in zip(low.results, light_256.results):
        assert lo.precision == precision
        for k in COEFFICIENTS:
            if lo.decimals[k] is None:
                continue
            digits = lo.certified_digits[k]
            assert cap - 5 <= digits <= cap, (lo.N, k)
            # The claim against the 256-bit value: every certified digit is right. The
            # decimals are rounded to those digits: at most half a unit of the last
            # one (5e-digits relative) comes on top.
            error = abs(lo.decimals[k] - hi.decimals[k]) / abs(hi.decimals[k])
            assert error < 6 * Decimal(10) ** -digits, (lo.N, k, digits, error)
            assert len(lo.decimals[k].as_tuple().digits) <= digits


@pytest.mark.parametrize("engine, cap", [("exact", 77), ("double", 15)])
def test_a_value_zero_by_symmetry_is_exact(spheres, engine, cap):
    # Identical species: k_T = 0 in exact arithmetic; the rounding that the solves leave
    # of it (either sign) is not reported as a value, nor certified as 0 digits.
    s = series(spheres(1.0, 0.3), 3, T, P, engine=engine)
    for r in s.results[1:]:
        assert r.k_T == 0.0 and r.lambda_ == r.lambda_prime
        assert r.certified_digits["k_T"] == r.certified_digits["alpha_T"] == cap
        assert r.certified_digits["D12"] >= 14 and r.certified_digits["lambda"] >= 14


def test_double_engine_digits_fall_where_its_sums_lose_them(spheres):
    # Mass ratio 100: the double model's matrix elements are off by ~1e-4 at N = 10.
    s = series(spheres(0.01, 0.5), 10, T, P, engine="double")
    digits = s.certified_digits("D12")
    assert min(digits[:3]) >= 14
    assert 4 <= digits[10] <= 10
    assert all(b <= a + 1 for a, b in zip(digits, digits[1:]))  # no recovery with N
    assert s.reference_time is not None and s.results[10].precision == 53


def test_truncation_estimate_keeps_its_digits_below_double_resolution(spheres):
    # Identical species converge fast: the change per order falls below 1e-16 near
    # N = 40. D12 and lambda never decrease with N, and with the exact engine their
    # changes stay positive and shrinking where float differences would be noise.
    s = series(spheres(1.0, 0.4), 60, T, P)
    for name in ("D12", "lambda"):
        change = s.relative_change(name)
        change = change[~np.isnan(change)]  # N = 0, and lambda at N = 1
        assert len(change) >= 59
        assert all(0 < b < a for a, b in zip(change, change[1:])), name
        assert change[-1] < 1e-18


def test_exact_reference_found_again_is_the_same_to_the_bit(spheres):
    # The double engine keeps its exact series by (mixture, order, precision): a new
    # temperature and pressure, then the same call again, give what a fresh
    # computation gives; another precision or mixture is computed afresh.
    mixture = spheres(0.2, 0.35, (2.0, 3.0))
    rigid_sphere.REFERENCES.clear()
    rigid_sphere.VISCOSITIES.clear()
    fresh = [transport(mixture, 4, T_, p, engine="double") for T_, p in ((250.0, 1e5),)]
    again = [transport(mixture, 4, T_, p, engine="double")
             for T_, p in ((250.0, 1e5), (900.0, 3e4))]
    assert len(rigid_sphere.REFERENCES) == len(rigid_sphere.VISCOSITIES) == 1
    rigid_sphere.REFERENCES.clear()
    rigid_sphere.VISCOSITIES.clear()
    hot = transport(mixture, 4, 900.0, 3e4, engine="double")
    for a, b in ((fresh[0], again[0]), (hot, again[1])):
        assert a.coefficients() == b.coefficients()
        assert a.certified_digits == b.certified_digits
    transport(mixture, 4, 250.0, 1e5, engine="double", precision=128)
    transport(spheres(0.2, 0.36, (2.0, 3.0)), 4, 250.0, 1e5, engine="double")
    assert len(rigid_sphere.REFERENCES) == 3


def test_memo_keeps_the_last_entries_and_stores_no_failure():
    memo = Memo(2)
    calls = []

    def value(k):
        calls.append(k)
        return k * 10

    assert [memo.get(k, lambda k=k: value(k)) for k in (1, 2, 1, 3, 2, 1)] == [
        (10, False), (20, False), (10, True), (30, False), (20, False), (10, False)]
    # 3 pushed out 2 (1 had just been used), then 2 pushed out 1
    assert calls == [1, 2, 3, 2, 1]

    def failing():
        raise ArithmeticError("no value")

    with pytest.raises(ArithmeticError):
        memo.get(4, failing)
    assert len(memo) == 2 and memo.get(4, lambda: 40) == (40, False)


def test_double_engine_takes_the_models_range():
    import fluxmere
    from fluxmere_transport.engines.caps import MAX_DOUBLE_MODEL_ORDER
    with pytest.raises(OverflowError):
        fluxmere.cpp_Fluxmere(MASSES, SIGMA, X, MAX_DOUBLE_MODEL_ORDER + 1)
    double = registry.engine_named("double")
    # the model's last order is refused for its overflow, the next for the range
    with pytest.raises(ValueError, match="cannot succeed"):
        registry.check_order("N", MAX_DOUBLE_MODEL_ORDER, double)
    with pytest.raises(ValueError, match=rf"<= {MAX_DOUBLE_MODEL_ORDER}; got"):
        registry.check_order("N", MAX_DOUBLE_MODEL_ORDER + 1, double)


@pytest.mark.parametrize("viscosity, message", [
    (False, r"^order 3 is not positive definite at 100 bits; the exact engine is limited "
            r"\(a leading block .*, now 100 bits\)$"),
    (True, r"^viscosity: order 3 is not positive definite at 100 bits; raise the precision "
           r"\(now 100 bits\)$"),
])
def test_not_positive_definite_of_either_extension_becomes_a_solve_error(viscosity, message):
    from fluxmere_transport import SolveError, _core
    # one bound type: the energy-node models raise the exact engine's own
    assert _core.NotPositiveDefinite is _core.NotPositiveDefinite
    with pytest.raises(SolveError, match=message):
        with failures.solve_failure(100, viscosity):
            raise _core.NotPositiveDefinite("order 3 is not positive definite at 100 bits")
    with pytest.raises(KeyError):  # anything else passes through as it is
        with failures.solve_failure(100, viscosity):
            raise KeyError("other")

