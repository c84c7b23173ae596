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
    # three masses make a mixture of three species: then every sequence needs three entries
    (dict(masses=(4.0, 40.0, 1.0)), r"one entry per species; got 3, 2 and 2"),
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


# Values no molecule has: the numbers of one unit passed in another. The huge spheres
# (1e150 m) once reached the engines and gave a subnormal D12; they are refused first.
@pytest.mark.parametrize("change, message", [
    (dict(mass_unit="kg", length_unit="m"),  # the 4 kg and 2.2 m
     r"^masses: the heavier must lie within 1e-31 \.\. 1e-15 kg \(.*\); got 4.0 and 40.0 kg "
     r"\(they look like atomic mass units or g/mol: pass mass_unit='u'\); diameters: the larger "
     r"must lie within 1e-12 \.\. 1e-07 m \(.*\); got 2.2 and 3.6 m \(they look like ångström: "
     r"pass length_unit='angstrom'\)$"),
    (dict(masses=(6.6e-27, 6.6e-26)),
     r"^masses: .*got 6.6e-27 and 6.6e-26 u \(they look like kilograms: pass mass_unit='kg'\)$"),
    (dict(diameters=(2.2e-10, 3.6e-10)),
     r"^diameters: .*got 2.2e-10 and 3.6e-10 angstrom \(they look like metres: pass length_unit='m'\)$"),
    (dict(diameters=(0.22, 0.36), length_unit="m"), r"\(they look like nanometres: pass length_unit='nm'\)$"),
    (dict(sigma12=2.9e-10), r"^sigma12 must lie within .*got 2.9e-10 angstrom \(it looks like metres"),
    (dict(masses=(1e20, 1e20), mass_unit="kg"), r"^masses: .*got 1e\+20 and 1e\+20 kg$"),  # no unit helps
    (dict(diameters=(1e150, 1e150), length_unit="m"), r"^diameters: the larger .*got 1e\+150 and 1e\+150 m$"),
])
def test_mixture_refuses_what_no_molecule_is(change, message):
    with pytest.raises(ValueError, match=message):
        Mixture(**{**GOOD, **change})


def test_potentials_out_of_range_name_their_length_unit():
    from fluxmere_transport import LennardJones
    like = (LennardJones(2.576, eps_over_k=10.22), LennardJones(3.405, eps_over_k=119.8))  # metres
    with pytest.raises(ValueError, match=r"^the like potentials' larger sigma must lie within .*got "
                       r"2.576 and 3.405 m \(they look like ångström: pass length_unit='angstrom' "
                       r"to the potentials\); the unlike potential's sigma"):
        Mixture((4.0, 40.0), like, 0.5, mass_unit="u")


@pytest.mark.parametrize("masses, diameters, mass_unit, length_unit", [
    ((9.1093837e-31, 9.1093837e-31), (1e-12, 1e-12), "kg", "m"),  # electron-like, the edges
    ((1e-29, 10.0), (3.0, 3.0), "u", "angstrom"),    # m1/m2 = 1e-30 (the Lorentz limit tests)
    ((1e7, 10.0), (3.0, 3.0), "u", "angstrom"),      # a heavy tracer
    ((6e11, 6e11), (100.0, 100.0), "u", "nm"),       # micron-ish grains of 100 nm
    ((0.39948, 39.948), (1e-5, 3.64), "u", "angstrom"),  # a point-like light tracer
    ((4.0, 40.0), (2.2, 3.6), "g/mol", "angstrom"),
])
def test_mixture_accepts_every_molecule_and_particle(masses, diameters, mass_unit, length_unit):
    Mixture(masses, diameters, 1e-3, mass_unit=mass_unit, length_unit=length_unit)


def test_molar_masses_are_one_particle_per_avogadro_number():
    m = Mixture((4.002602, 39.948), (2.18, 3.64), 0.5, mass_unit="g/mol", length_unit="angstrom")
    assert m.masses == (4.002602 * (1e-3 / 6.02214076e23), 39.948 * (1e-3 / 6.02214076e23))
    assert m.masses == pytest.approx(DEFAULT_MIXTURE.masses, rel=4e-10)  # 1 g/mol = 1 u to 3.5e-10


def test_states_denser_than_any_fluid_are_refused():
    from fluxmere_transport import temperature_sweep
    from fluxmere_transport.mixture import reduced_density

    n_max = 0.94 / reduced_density(DEFAULT_MIXTURE, 1.0)
    assert reduced_density(DEFAULT_MIXTURE, 101325.0 / (1.380649e-23 * 300.0)) == pytest.approx(
        6.6e-4, rel=0.01)  # He-Ar at 1 atm and 300 K
    assert transport(DEFAULT_MIXTURE, 1, 300.0, n=0.99 * n_max).D12 > 0
    with pytest.raises(ValueError, match=r"^n: n = .* 1/m\^3 at T = 300 K is a number density of "
                       r".*, a reduced density n sigma\^3 = 0.959 .*above 0.94 .*; n is in 1/m\^3$"):
        transport(DEFAULT_MIXTURE, 1, 300.0, n=1.02 * n_max)
    with pytest.raises(ValueError, match=r"^p: p = 10266755625.0 Pa at T = 300 K .* n sigma\^3 = 66.8 "
                       r".*; p is in Pa \(1 atm = 101325 Pa\)$"):  # 101325 atm
        series(DEFAULT_MIXTURE, 1, 300.0, 101325.0 ** 2)
    grains = Mixture((6e11, 6e11), (100.0, 100.0), 0.5, mass_unit="u", length_unit="nm")
    with pytest.raises(ValueError, match=r"^mixtures\[1\]: p: p = 101325.0 Pa"):
        sweep([DEFAULT_MIXTURE, grains], 1, 300.0, 101325.0)
    # at a fixed pressure the coldest temperature is the densest
    with pytest.raises(ValueError, match=r"^temperatures\[1\]: p: p = 5000000.0 Pa at T = 10 K"):
        temperature_sweep(DEFAULT_MIXTURE, 1, [300.0, 10.0], 5e6)


def test_potentials_take_eps_in_an_energy_unit():
    from fluxmere_transport import LennardJones, Mie, Tabulated
    from fluxmere_transport.mixture import ENERGY_UNITS
    from fluxmere_transport.cli.units import ENERGY

    meV = LennardJones(3.405, eps=10.3, energy_unit="meV", length_unit="angstrom")
    assert meV.eps == 10.3 * 1.602176634e-22 and meV.sigma == pytest.approx(3.405e-10, rel=1e-15)
    assert LennardJones(3.405e-10, eps=119.8, energy_unit="K") == LennardJones(3.405e-10, eps_over_k=119.8)
    assert Mie(3e-10, 2.0, 14.0, 6.0, energy_unit="kJ/mol").eps == 2e3 / 6.02214076e23
    # the command line's --epsilon reads the same table (eps/kB in K per unit)
    assert set(ENERGY) == set(ENERGY_UNITS)
    assert ENERGY["meV"][0] * 1.380649e-23 == pytest.approx(ENERGY_UNITS["meV"], rel=1e-15)
    # a table's U is in the same unit as its eps
    r = [2.5, 3.0, 3.5, 4.0, 5.0]
    U_meV = [30.0, -2.0, -8.0, -5.0, -1.0]
    in_meV = Tabulated(r, U_meV, energy_unit="meV", length_unit="angstrom")
    in_J = Tabulated(r, [u * 1.602176634e-22 for u in U_meV], length_unit="angstrom")
    assert in_meV == in_J and in_meV.eps == pytest.approx(8.0 * 1.602176634e-22, rel=1e-15)
    with pytest.raises(ValueError, match=r"energy_unit must be one of \['J', 'eV', 'meV', 'K'.*got 'erg'"):
        LennardJones(3.4e-10, eps=1.0, energy_unit="erg")
    with pytest.raises(ValueError, match=r"^energy_unit: it is the unit of eps; eps_over_k is always "
                       r"eps/kB in K"):
        LennardJones(3.4e-10, eps_over_k=120.0, energy_unit="meV")
