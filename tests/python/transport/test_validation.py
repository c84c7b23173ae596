"""Checks at the boundary: each bad input is a ValueError naming the argument and rule."""

import math
import pickle
from fractions import Fraction

import pytest

from fluxmere_transport import (AMU, DEFAULT_MIXTURE, Mixture, build_system, series, sweep,
                                transport)

GOOD = dict(masses=(4.0, 40.0), diameters=(2.2, 3.6), mole_fractions=(0.5, 0.5), mass_unit="u",
            length_unit="angstrom")


def test_units_and_defaults():
    m = Mixture((4.0, 40.0), (2.2, 3.6), 0.25, mass_unit="u", length_unit="angstrom")
    assert m.masses == (4.0 * AMU, 40.0 * AMU)
    assert m.diameters == pytest.approx((2.2e-10, 3.6e-10), rel=1e-15)
    assert m.sigma12 == pytest.approx(2.9e-10, rel=1e-15)  # arithmetic mean by default
    assert m.mole_fractions == (0.25, 0.75)
    nm = Mixture((4.0, 40.0), (0.22, 0.36), (0.25, 0.75), sigma12=0.3,
                 mass_unit="u", length_unit="nm")
    assert nm.sigma12 == pytest.approx(3e-10, rel=1e-15)
    assert nm.diameters == pytest.approx(m.diameters, rel=1e-15)
    # the species relabelled, and pickled by value (the process pool needs it)
    assert m.swapped().masses == m.masses[::-1] and m.swapped().swapped() == m
    assert pickle.loads(pickle.dumps(m)) == m
    with pytest.raises(AttributeError):
        m.x1 = 0.3


@pytest.mark.parametrize("change, message", [
    (dict(masses=(4.0,)), r"masses needs 2 entries .*got 1"),
    (dict(masses=(4.0, 40.0, 1.0)), r"masses needs 2 entries .*got 3"),
    (dict(masses="ab"), r"masses needs 2 entries"),
    (dict(masses=(4.0, -40.0)), r"masses\[1\] must be finite and positive; got -40.0"),
    (dict(masses=(0.0, 40.0)), r"masses\[0\] must be finite and positive"),
    (dict(masses=(math.inf, 40.0)), r"masses\[0\] must be finite and positive"),
    (dict(masses=(4.0, "40")), r"masses\[1\] must be a real number"),
    (dict(masses=(True, 40.0)), r"masses\[0\] must be a real number"),
    (dict(diameters=(2.2, math.nan)), r"diameters\[1\] must be finite and positive; got nan"),
    (dict(diameters=(2.2,)), r"diameters needs 2 entries"),
    (dict(sigma12=-1.0), r"sigma12 must be finite and positive"),
    (dict(mole_fractions=(0.5, 0.6)), r"mole_fractions must sum to 1 \(within 1e-12\)"),
    (dict(mole_fractions=(0.5, 0.5 + 1e-11)), r"mole_fractions must sum to 1"),
    (dict(mole_fractions=(1.5, -0.5)), r"mole_fractions\[0\] must lie in \[0, 1\]"),
    (dict(mole_fractions=1.2), r"mole_fractions \(x1\) must lie in \[0, 1\]"),
    (dict(mole_fractions=math.nan), r"mole_fractions \(x1\) must lie in \[0, 1\]"),
    (dict(mass_unit="lb"), r"mass_unit must be one of 'kg', 'u'.*got 'lb'"),
    (dict(length_unit="ft"), r"length_unit must be one of 'm', 'nm', 'angstrom'"),
    # 1e-300 u is positive, but underflows to 0 kg
    (dict(masses=(1e-300, 40.0), mass_unit="u"), r"masses\[0\] in kg must be finite"),
])
def test_mixture_refuses(change, message):
    kwargs = {**GOOD, **change}
    with pytest.raises(ValueError, match=message):
        Mixture(**kwargs)


def test_mole_fractions_within_tolerance_are_accepted():
    assert Mixture(**{**GOOD, "mole_fractions": (0.3, 0.7 + 5e-13)}).x1 == 0.3


@pytest.mark.parametrize("call, message", [
    (lambda: transport(DEFAULT_MIXTURE, -1, 300.0, 1e5), r"N must be an integer >= 0; got -1"),
    (lambda: transport(DEFAULT_MIXTURE, 2.0, 300.0, 1e5), r"N must be an integer >= 0; got 2.0"),
    (lambda: transport(DEFAULT_MIXTURE, 83, 300.0, 1e5, engine="double"),
     r"N must be <= 82; got 83"),
    (lambda: transport(DEFAULT_MIXTURE, 201, 300.0, 1e5), r"N must be <= 200; got 201"),
    (lambda: series(DEFAULT_MIXTURE, 201, 300.0, 1e5), r"N_max must be <= 200; got 201"),
    (lambda: series(DEFAULT_MIXTURE, -2, 300.0, 1e5), r"N_max must be an integer >= 0"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 0.0, 1e5), r"T must be finite and positive"),
    (lambda: transport(DEFAULT_MIXTURE, 1, math.inf, 1e5), r"T must be finite and positive"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0, -1.0), r"p must be finite and positive"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0, n=0.0), r"n must be finite and positive"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 5e-324, 1e5), r"T must make kB\*T a positive finite double"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0, 5e-324),
     r"mixture, T, p, n: D12 = inf \(about .*e\+3\d\d\) lies outside the normal double range "
     r".* at T = 300.0 K, p = 5e-324 Pa"),
    # Huge spheres: D12 would be a subnormal double (5e-324), whose few bits cannot
    # carry the digits the exact engine certifies; D_T would underflow to -0.0.
    (lambda: transport(Mixture((4.0, 40.0), (1e150, 1e150), 0.5, mass_unit="u"), 1, 300.0, 1e5),
     r"mixture, T, p, n: D12 = [\d.]+e-3\d\d \(about .*e-3\d\d\) lies outside the normal double range"),
    (lambda: transport(Mixture((4.0, 40.0), (1e150, 1e150), 0.5, mass_unit="u"), 1, 300.0, 1e5,
                       engine="double"), r"D12 = .* lies outside the normal double range"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 1e308, 1e5, engine="double"),
     r"mixture, T, p, n: D12 = inf .*outside the normal double range"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 1e308, 1e5),
     r"mixture, T, p, n: D12 = inf \(about .*e\+4\d\d\) lies outside"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 1e-300, 1e5), r"p must give a positive finite number density"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 1e30, n=1e308), r"n must give a positive finite pressure"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 10 ** 400, 1e5),
     r"T must be a real number within the double range .*got a number of about 10\^400 \(int\)"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0, -10 ** 400),
     r"p must be a real number within the double range"),
    (lambda: series(DEFAULT_MIXTURE, 1, 300.0, n=Fraction(10 ** 401, 3)),
     r"n must be a real number within the double range .*got a number of about 10\^400 \(Fraction\)"),
    (lambda: Mixture((10 ** 400, 40.0), (2.2, 3.6), 0.5),
     r"masses\[0\] must be a real number within the double range"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0), r"p, n: give exactly one"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0, 1e5, n=1e25), r"p, n: give exactly one"),
    (lambda: transport(DEFAULT_MIXTURE.with_mole_fractions(0.0), 1, 300.0, 1e5),
     r"need both species present \(0 < x1 < 1\); got x1 = 0.0"),
    (lambda: transport(DEFAULT_MIXTURE.with_mole_fractions(1.0), 1, 300.0, 1e5),
     r"need both species present"),
    (lambda: transport({"masses": (1, 2)}, 1, 300.0, 1e5), r"mixture must be a Mixture"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0, 1e5, engine="quad"),
     r"engine must be one of 'exact', 'double'; got 'quad'"),
    (lambda: build_system(DEFAULT_MIXTURE, 1, engine=None), r"engine must be one of"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0, 1e5, precision=52),
     r"precision must be an integer between 53 and 524288; got 52"),
    (lambda: series(DEFAULT_MIXTURE, 1, 300.0, 1e5, precision=2 ** 19 + 1),
     r"precision must be an integer between 53 and 524288"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0, 1e5, precision=256.0),
     r"precision must be an integer .*got 256.0"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0, 1e5, engine="double", precision=True),
     r"precision must be an integer"),
    (lambda: series(DEFAULT_MIXTURE, 1, 300.0, 1e5, threads=0),
     r"threads must be an integer between 1 and 1024; got 0"),
    (lambda: build_system(DEFAULT_MIXTURE, 1, threads="2"), r"threads must be an integer"),
    (lambda: sweep([DEFAULT_MIXTURE], 1, 300.0, 1e5, threads=1025), r"threads must be"),
    (lambda: sweep([DEFAULT_MIXTURE], 1, 300.0, 1e5, precision=8), r"precision must be"),
    (lambda: series(DEFAULT_MIXTURE, 1, 300.0, 1e5, progress=5),
     r"progress must be None or a callable; got 5"),
    (lambda: transport(DEFAULT_MIXTURE, 1, 300.0, 1e5, work_progress="x"),
     r"work_progress must be None or a callable"),
    (lambda: series(DEFAULT_MIXTURE, 1, 300.0, 1e5).limit("lambda'"),
     r"name must be one of 'D12', 'k_T', .*got \"lambda'\""),
    (lambda: series(DEFAULT_MIXTURE, 1, 300.0, 1e5).values(None),
     r"name must be one of 'D12', 'k_T', .*got None"),
    (lambda: series(DEFAULT_MIXTURE, 1, 300.0, 1e5).certified_digits(["D12"]),
     r"name must be one of 'D12', 'k_T', .*got \['D12'\]"),
])
def test_computations_refuse(call, message):
    with pytest.raises(ValueError, match=message):
        call()
