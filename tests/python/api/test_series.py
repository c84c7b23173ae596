"""The shape of the results: Series holds its inputs once, floats as numpy arrays with
NaN where undefined, plain-Python and pandas views, short reprs, the alias lambda_,
decimals with only their certified digits, and the frozen Mixture."""

import dataclasses
import json
import math
import sys
from decimal import Decimal, localcontext

import numpy as np
import pytest

from fluxmere_transport import (COEFFICIENTS, DEFAULT_MIXTURE, Mixture, OrderSolution, form_coefficients,
                                series, transport)
from fluxmere_transport.constants import decimal_pi

T, P = 300.0, 101325.0


@pytest.fixture(scope="module")
def he_ar():
    return series(DEFAULT_MIXTURE, 9, T, P)


def test_series_holds_its_inputs_once_and_floats_as_arrays(he_ar):
    assert (he_ar.mixture, he_ar.T, he_ar.p, he_ar.engine, he_ar.N_max) == (DEFAULT_MIXTURE, T, P, "exact", 9)
    for name in COEFFICIENTS:
        v = he_ar.values(name)
        assert isinstance(v, np.ndarray) and v.dtype == np.float64 and v.shape == (10,)
        expected = [r.coefficients()[name] for r in he_ar.results]
        assert [None if math.isnan(x) else x for x in v] == expected
    # Undefined at N = 0 (thermal quantities), and their changes at N = 0 and 1.
    assert np.isnan(he_ar.values("k_T")[0]) and not np.isnan(he_ar.values("k_T")[1:]).any()
    change = he_ar.relative_change("lambda")
    assert np.isnan(change[:2]).all() and not np.isnan(change[2:]).any()


@pytest.mark.parametrize("method", ["values", "relative_change", "certified_digits", "limit"])
def test_lambda_underscore_is_lambda(he_ar, method):
    a, b = getattr(he_ar, method)("lambda_"), getattr(he_ar, method)("lambda")
    assert a == b if method != "values" and method != "relative_change" else np.array_equal(a, b, equal_nan=True)


def test_to_dict_is_plain_json_and_agrees_with_the_results(he_ar):
    d = json.loads(json.dumps(he_ar.to_dict(), allow_nan=False))  # no NaN, no numpy types
    assert d["orders"] == list(range(10)) and d["T_K"] == T and d["p_Pa"] == P
    assert d["mixture"]["mole_fractions"] == [0.5, 0.5] and d["units"]["D12"] == "m^2/s"
    for name in COEFFICIENTS:
        assert d["coefficients"][name] == [r.coefficients()[name] for r in he_ar.results]
        assert d["certified_digits"][name] == he_ar.certified_digits(name)
        for text, r in zip(d["decimals"][name], he_ar.results):
            assert (text is None) == (r.decimals[name] is None)
            if text is not None:
                assert Decimal(text) == r.decimals[name]


def test_to_dataframe(he_ar):
    pd = pytest.importorskip("pandas")
    frame = he_ar.to_dataframe()
    assert list(frame.index) == list(range(10)) and frame.index.name == "N"
    assert list(frame.columns[:len(COEFFICIENTS)]) == list(COEFFICIENTS)
    np.testing.assert_array_equal(frame["k_T"].to_numpy(), he_ar.values("k_T"))
    assert frame["digits_k_T"].isna().tolist() == [True] + [False] * 9
    assert frame["digits_D12"].dtype == pd.Int64Dtype()
    assert frame.attrs["engine"] == "exact" and frame.attrs["T_K"] == T


def test_to_dataframe_without_pandas_says_how_to_install_it(he_ar, monkeypatch):
    monkeypatch.setitem(sys.modules, "pandas", None)  # import pandas now raises ImportError
    with pytest.raises(ImportError, match=r"needs pandas.*pip install pandas"):
        he_ar.to_dataframe()


def test_reprs_fit_on_a_line_or_two(he_ar):
    double = transport(DEFAULT_MIXTURE, 3, T, P, engine="double")
    for obj in (he_ar, he_ar.results[0], he_ar.results[9], double, DEFAULT_MIXTURE, he_ar.limit("D12")):
        text = repr(obj)
        assert len(text) <= 200 and text.count("\n") <= 1, text
    assert "N=0..9" in repr(he_ar) and "D12=" in repr(he_ar.results[9])


def test_decimals_hold_only_the_certified_digits(spheres):
    s = series(spheres(0.2, 0.3, (2.0, 3.0)), 4, T, P, precision=80)
    same = series(spheres(1.0, 0.3), 2, T, P)  # k_T 0 by symmetry: exactly 0
    for r in s.results + same.results:
        for name, value in r.decimals.items():
            digits = r.certified_digits[name]
            if value is None:
                assert not digits
                continue
            assert 0 < len(value.as_tuple().digits) <= digits
            assert float(value) == pytest.approx(r.coefficients()[name], rel=10.0 ** -min(digits, 15))
    assert [r.decimals["k_T"] for r in same.results] == [None, 0, 0]


def test_mixture_is_a_frozen_dataclass_that_keeps_its_checks():
    m = Mixture((4.0, 40.0), (2.2, 3.6), 0.25, mass_unit="u", length_unit="angstrom")
    assert dataclasses.is_dataclass(m)
    with pytest.raises(dataclasses.FrozenInstanceError):
        m.x1 = 0.3
    assert eval(repr(m)) == m and hash(eval(repr(m))) == hash(m)  # the repr rebuilds it
    assert dataclasses.replace(m, mole_fractions=0.5).x2 == 0.5
    with pytest.raises(ValueError, match=r"mole_fractions must sum to 1"):
        dataclasses.replace(m, mole_fractions=(0.5, 0.6))


def gauss_legendre_pi(digits):
    # The arithmetic-geometric mean iteration: an independent route to pi.
    with localcontext() as ctx:
        ctx.prec = digits + 10
        a, b, t, p = Decimal(1), Decimal(1) / Decimal(2).sqrt(), Decimal(1) / 4, Decimal(1)
        for _ in range(int(math.log2(digits)) + 3):
            a, b, t, p = (a + b) / 2, (a * b).sqrt(), t - p * ((a - b) / 2) ** 2, 2 * p
        return +((a + b) ** 2 / (4 * t))


@pytest.mark.parametrize("digits", [16, 77, 170])
def test_pi_at_the_working_precision(digits):
    pi = decimal_pi(digits)
    assert len(pi.as_tuple().digits) == digits
    with localcontext() as ctx:
        ctx.prec = digits
        assert pi == +gauss_legendre_pi(digits)
    assert float(pi) == math.pi


def test_one_formula_for_floats_and_decimals(he_ar):
    # The exact engine's solution of order 5 in Decimals, and the same numbers rounded
    # to floats: the one set of formulas gives the same coefficients to rounding.
    s = he_ar.results[5].solution
    assert isinstance(s.d0, Decimal)
    as_floats = OrderSolution(5, float(s.delta0), float(s.d0), float(s.a0), float(s.tTa), 53, 15,
                              extra={k: float(v) for k, v in s.extra.items()})
    with localcontext() as ctx:
        ctx.prec = 100
        precise = form_coefficients(DEFAULT_MIXTURE, he_ar.n, s)
    rounded = form_coefficients(DEFAULT_MIXTURE, he_ar.n, as_floats)
    for name in COEFFICIENTS:
        assert isinstance(precise[name], Decimal) and isinstance(rounded[name], float)
        assert rounded[name] == pytest.approx(float(precise[name]), rel=1e-14)
        assert float(precise[name]) == he_ar.results[5].coefficients()[name]
