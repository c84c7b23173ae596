"""A pure gas: one species, computed as two mechanically identical halves."""

import csv
import dataclasses
import io
import json
import math
import pickle

import pytest

from fluxmere_transport import (LennardJones, Mixture, kB, series, sweep, temperature_sweep,
                                transport)

AMU = 1.66053906660e-27
M_AR, SIGMA = 39.948, 3.64  # u, angstrom
T, P = 300.0, 101325.0
LJ_AR = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
PURE_NAMES = ["D_self", "lambda", "eta"]


def argon(like=SIGMA):
    if isinstance(like, float):
        return Mixture.pure(M_AR, like, mass_unit="u", length_unit="angstrom")
    return Mixture.pure(M_AR, like, mass_unit="u")


@pytest.mark.parametrize("x1", [0.5, 0.2])
def test_d_self_lambda_eta_are_the_identical_binarys(x1):
    # The pure gas is the binary of two identical halves at any split; its results are
    # that binary's D12, lambda and eta, and the closed forms of identical species.
    gas = series(argon(), 3, T, P)
    binary = series(Mixture((M_AR, M_AR), (SIGMA, SIGMA), x1, mass_unit="u",
                            length_unit="angstrom"), 3, T, P)
    for mine, theirs in (("D_self", "D12"), ("lambda", "lambda"), ("eta", "eta")):
        assert gas.values(mine)[1:] == pytest.approx(binary.values(theirs)[1:], rel=1e-14)
    D, lam, eta = (gas.values(k) for k in PURE_NAMES)
    m, sigma, n = M_AR * AMU, SIGMA * 1e-10, P / (kB * T)
    assert D[0] == pytest.approx(3 / (8 * n * sigma ** 2) * math.sqrt(kB * T / (math.pi * m)),
                                 rel=1e-13)
    assert D[1] / D[0] == pytest.approx(59 / 58, rel=1e-14)
    assert lam[2] / lam[1] == pytest.approx(45 / 44, rel=1e-14)
    assert eta[1] / eta[0] == pytest.approx(205 / 202, rel=1e-14)


@pytest.mark.parametrize("like", [SIGMA, LJ_AR], ids=["rigid", "lennard-jones"])
def test_results_offer_d_self_lambda_eta_only(like):
    s = series(argon(like), 8, T, P)
    r = s.results[-1]
    assert list(r.coefficients()) == PURE_NAMES == list(r.certified_digits)
    assert r.D_self == r.D12 == s.values("D_self")[-1]
    assert (r.k_T, r.alpha_T, r.D_T, r.lambda_prime) == (None,) * 4
    assert "pure gas" in repr(r) and "k_T" not in repr(r) and "D_self" in repr(r)
    for name in ("k_T", "alpha_T", "D_T", "lambda_prime", "D12"):
        with pytest.raises(ValueError, match=f"a pure gas has no {name}"):
            s.values(name)
    assert s.limit("D_self").value == pytest.approx(r.D_self, rel=1e-6)
    assert s.values("lambda_")[-1] == r.lambda_
    d = s.to_dict()
    assert list(d["coefficients"]) == PURE_NAMES and d["mixture"]["pure_gas"] is True
    assert d["units"]["D_self"] == "m^2/s"
    frame = s.to_dataframe()
    assert list(frame.columns) == PURE_NAMES + [f"digits_{k}" for k in PURE_NAMES]


def test_a_binary_has_no_d_self():
    r = transport(Mixture((M_AR, M_AR), (SIGMA, SIGMA), 0.5, mass_unit="u",
                          length_unit="angstrom"), 2, T, P)
    with pytest.raises(AttributeError, match="a binary mixture's diffusion is D12"):
        r.D_self
    assert "D_self" not in r.coefficients() and r.k_T is not None


@pytest.mark.parametrize("masses, like, unlike, identical", [
    ((40.0, 40.0), (3.0, 3.0), None, True),
    ((40.0, 40.0 * (1 + 1e-15)), (3.0, 3.0), None, False),
    ((40.0, 40.0), (3.0, 3.0), 3.1, False),             # sigma12 of its own
    ((40.0, 40.0), (3.0, 3.1), None, False),
    ((40.0, 40.0), (LJ_AR, LJ_AR), None, True),          # Lorentz-Berthelot unlike
    ((40.0, 40.0), (LJ_AR, LennardJones(3.405, eps_over_k=120.0, length_unit="angstrom")),
     None, False),
    ((40.0, 40.0), (LJ_AR, LJ_AR), LennardJones(3.5, eps_over_k=119.8, length_unit="angstrom"),
     False),
])
def test_identical_species(masses, like, unlike, identical):
    if isinstance(like[0], float):
        m = Mixture(masses, like, 0.3, unlike, mass_unit="u", length_unit="angstrom")
    else:
        m = Mixture(masses, like, 0.3, unlike=unlike, mass_unit="u")
    assert m.identical_species is identical and not m.pure_gas


@pytest.mark.parametrize("like", [SIGMA, LJ_AR], ids=["rigid", "lennard-jones"])
def test_a_pure_gas_is_a_value(like):
    gas = argon(like)
    assert gas.pure_gas and gas.identical_species and gas.mole_fractions == (0.5, 0.5)
    assert repr(gas).startswith("Mixture.pure(mass=6.63352146325368e-26, ")
    assert pickle.loads(pickle.dumps(gas)) == gas
    assert dataclasses.replace(gas) == gas and hash(dataclasses.replace(gas)) == hash(gas)
    assert gas.swapped() is gas
    binary = (Mixture(gas.masses, gas.like, 0.5) if gas.potentials is None
              else Mixture(gas.masses, gas.like, 0.5, unlike=gas.potentials[2]))
    assert binary != gas and binary.identical_species  # the same physics, other outputs
    with pytest.raises(ValueError, match="a pure gas has none of its own"):
        gas.with_mole_fractions(0.3)
    with pytest.raises(ValueError, match="mole_fractions: a pure gas has none"):
        dataclasses.replace(gas, mole_fractions=0.3)


@pytest.mark.parametrize("args, kwargs, message", [
    ((-1.0, 3e-10), {}, r"mass must be finite and positive; got -1.0"),
    ((6e-26, 0.0), {}, r"diameter must be finite and positive; got 0.0"),
    (((6e-26, 6e-26), 3e-10), {}, r"Mixture.pure takes one mass and one potential"),
    ((6e-26, 3e-10), {"length_unit": "inch"}, r"length_unit must be one of"),
])
def test_pure_refuses_bad_inputs(args, kwargs, message):
    with pytest.raises(ValueError, match=message):
        Mixture.pure(*args, **kwargs)


def test_pure_gas_flag_needs_identical_species():
    with pytest.raises(ValueError, match="a pure gas needs two mechanically identical species"):
        Mixture((4.0, 40.0), (3.0, 3.0), 0.5, pure_gas=True, mass_unit="u",
                length_unit="angstrom")


def test_sweeps_of_a_pure_gas():
    gas = argon()
    sw = temperature_sweep(gas, 4, [200.0, 400.0], P)
    assert list(sw.to_dict()["coefficients"]) == PURE_NAMES
    # rigid spheres: D_self ~ T^(3/2) at fixed p
    assert sw.values("D_self")[1] / sw.values("D_self")[0] == pytest.approx(2 ** 1.5, rel=1e-13)
    results = sweep([gas, argon(LJ_AR)], 4, T, P, executor=_Inline())
    assert [list(r.coefficients()) for r in results] == [PURE_NAMES] * 2


class _Inline:
    """An executor that runs each task at once in this process."""

    def submit(self, fn, *args):
        from concurrent.futures import Future
        f = Future()
        f.set_result(fn(*args))
        return f


def test_command_line_of_a_pure_gas(run_cli, tmp_path):
    out = run_cli("--masses", "39.948", "--diameters", "3.64", "-N", "9", "--json", "r.json",
                  "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    header = next(line for line in out.stdout.splitlines() if line.lstrip().startswith("N "))
    assert header.split()[:5] == ["N", "D_self", "[m^2/s]", "lambda", "[W/(m"]
    assert "k_T" not in out.stdout and "alpha_T" not in out.stdout
    assert "pure gas: mass 39.948 u; diameter 3.64 angstrom" in out.stdout
    expected = series(argon(), 9, T, P)
    doc = json.loads((tmp_path / "r.json").read_text())
    assert doc["mixture"]["pure_gas"] is True and doc["inputs"]["x1"] is None
    assert [row["D_self"] for row in doc["orders"]] == list(expected.values("D_self"))
    assert set(doc["limits"]) == set(PURE_NAMES) and "k_T" not in doc["orders"][3]
    assert {"D_self", "D12", "k_T"} & set(doc["units"]) == {"D_self"}  # its own units only
    rows = list(csv.reader(io.StringIO("".join(
        line for line in (tmp_path / "r.csv").read_text().splitlines(True)
        if not line.startswith("#")))))
    assert rows[0][:4] == ["N", "D_self", "lambda", "eta"]
    assert not any("k_T" in c or "alpha_T" in c for c in rows[0])
    assert float(rows[3][1]) == expected.values("D_self")[2]


@pytest.mark.parametrize("family", [["--potential", "lj"], []], ids=["lj", "lj-by-default"])
def test_command_line_of_a_pure_gas_of_a_potential(run_cli, family):
    # --sigma and --epsilon without --potential mean Lennard-Jones for one species too
    out = run_cli("--masses", "39.948", *family, "--sigma", "3.405", "--epsilon", "119.8",
                  "-T", "200:400:200", "-N", "6", "--csv", "-")
    assert out.returncode == 0, out.stderr
    lines = [line for line in out.stdout.splitlines() if not line.startswith("#")]
    assert lines[0] == "T,D_self,lambda,eta,digits_D_self,digits_lambda,digits_eta"
    expected = temperature_sweep(argon(LJ_AR), 6, [200.0, 400.0], P)
    assert [float(line.split(",")[1]) for line in lines[1:]] == list(expected.values("D_self"))


def test_plots_of_a_pure_gas():
    pytest.importorskip("matplotlib")
    from matplotlib.figure import Figure

    from fluxmere_transport.cli.plot import plot_series, plot_temperature_sweep

    ax = plot_series(series(argon(), 10, T, P), Figure().add_subplot())
    labels = [line.get_label() for line in ax.get_lines() if "fit" not in line.get_label()]
    assert [label.split(":")[0] for label in labels if label.startswith("$")] == [
        r"$D_\mathrm{self}$", r"$\lambda$", r"$\eta$"]
    axes = plot_temperature_sweep(temperature_sweep(argon(), 3, [200.0, 400.0], P))
    assert [a.get_ylabel().split(" ")[0] for a in axes] == [r"$D_\mathrm{self}$", r"$\lambda$",
                                                           r"$\eta$"]
    assert [a.get_xscale() for a in axes] == ["log", "linear", "log"]
