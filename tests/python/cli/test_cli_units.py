"""Values with units on the command line: the parser, and runs that type one state in
different units."""

import csv
import io
import json
import os
import re

import pytest

from fluxmere_transport.cli.units import (DENSITY, ENERGY, LENGTH, MASS, OUTPUT_UNITS, PRESSURE,
                                      TEMPERATURE, UnitError, output_units, quantities,
                                      quantity)

AMU = 1.66053906660e-27  # kg, CODATA 2018
ATM = 101325.0  # Pa
NA = 6.02214076e23  # 1/mol


@pytest.mark.parametrize("text, table, default, si, shown", [
    ("2bar", PRESSURE, "atm", 2e5, "2 bar"),
    (" 2  bar ", PRESSURE, "atm", 2e5, "2 bar"),
    ("2", PRESSURE, "atm", 2 * ATM, "2 atm"),
    ("1.5e-3 MPa", PRESSURE, "atm", 1.5e3, "1.5e-3 MPa"),
    ("760 Torr", PRESSURE, "atm", ATM, "760 Torr"),
    ("300K", TEMPERATURE, "K", 300.0, "300 K"),
    ("25 degC", TEMPERATURE, "K", 298.15, "25 degC"),
    ("-273.15°C", TEMPERATURE, "K", 0.0, "-273.15 °C"),
    ("2.4e25 1/m^3", DENSITY, "1/m^3", 2.4e25, "2.4e25 1/m^3"),
    ("2.4e19 cm^-3", DENSITY, "1/m^3", 2.4e25, "2.4e19 cm^-3"),
    ("3.64 angstrom", LENGTH, "m", 3.64e-10, "3.64 angstrom"),
    ("364pm", LENGTH, "m", 3.64e-10, "364 pm"),
    (".5 nm", LENGTH, "angstrom", 5e-10, ".5 nm"),
    ("4.002602 u", MASS, "kg", 4.002602 * AMU, "4.002602 u"),
    ("inf", PRESSURE, "Pa", float("inf"), "inf Pa"),
])
def test_quantity(text, table, default, si, shown):
    q = quantity("-x", text, table, default)
    assert q.si == pytest.approx(si, rel=1e-15, abs=1e-12)
    assert str(q) == shown  # printed back as typed


@pytest.mark.parametrize("texts, default, si", [
    (["4.0026 u", "39.948 u"], "kg", (4.0026 * AMU, 39.948 * AMU)),
    (["4.0026", "39.948", "u"], "kg", (4.0026 * AMU, 39.948 * AMU)),
    (["4.0026 39.948 u"], "kg", (4.0026 * AMU, 39.948 * AMU)),
    (["4.0026u", "1e-26kg"], "u", (4.0026 * AMU, 1e-26)),
    (["4", "40"], "u", (4 * AMU, 40 * AMU)),
])
def test_quantities(texts, default, si):
    values = quantities("--masses", texts, MASS, default, 2)
    assert [q.si for q in values] == pytest.approx(si, rel=1e-15)


@pytest.mark.parametrize("texts, message", [
    (["4 kg", "5"], r"--masses: give a unit with every value, or one after the last"),
    (["4", "5", "6"], r"--masses needs 2 values \(species 1, species 2\); got 3"),
    (["u", "4", "5"], r"--masses must be 2 numbers, each with an optional unit"),
    (["4", "u", "kg"], r"--masses must be 2 numbers"),
    (["4", "5", "stone"], r"--masses: unknown unit 'stone' in '4 5 stone'; use one of kg, u"),
])
def test_quantities_refused(texts, message):
    with pytest.raises(UnitError, match=message):
        quantities("--masses", texts, MASS, "u", 2)


def test_one_quantity_refused():
    # a pure gas's one mass
    with pytest.raises(UnitError, match=r"^--masses must be one number, with an optional "
                                        r"unit; got '39.948 u u'$"):
        quantities("--masses", ["39.948", "u", "u"], MASS, "u", 1)


@pytest.mark.parametrize("text, message", [
    ("bar", r"-p must be a number with an optional unit, such as 2bar; got 'bar'"),
    ("2 bars", r"-p: unknown unit 'bars' in '2 bars'; use one of Pa, hPa, kPa"),
    ("1,5bar", r"-p: unknown unit ',5bar'"),
])
def test_quantity_refused(text, message):
    with pytest.raises(UnitError, match=message):
        quantity("-p", text, PRESSURE, "atm")


def D12_of(run_cli, tmp_path, *args):
    out = run_cli("-N", "2", "--json", "r.json", *args)
    assert out.returncode == 0, out.stderr
    return [o["D12"] for o in json.loads((tmp_path / "r.json").read_text())["orders"]], out


@pytest.mark.parametrize("args", [
    ["-p", "2"], ["-p", "2atm"], ["-p", "202650 Pa"], ["-p", "2", "--pressure-unit", "atm"],
    ["-p", "202.65", "--pressure-unit", "kPa"],
])
def test_bare_pressure_is_in_atm(run_cli, tmp_path, args):
    D12, _ = D12_of(run_cli, tmp_path, *args)
    reference, _ = D12_of(run_cli, tmp_path, "-p", "2.02650 bar")
    assert D12 == pytest.approx(reference, rel=1e-14)


def test_one_state_in_two_unit_systems(run_cli, tmp_path):
    typed, out = D12_of(run_cli, tmp_path, "-p", "2bar", "-T", "25degC", "--masses", "4.0026",
                        "39.948", "u", "--diameters", "2.18 angstrom", "0.364 nm",
                        "--sigma12", "290pm", "--x1", "0.25")
    si, _ = D12_of(run_cli, tmp_path, "-p", "200000", "--pressure-unit", "Pa", "-T", "298.15",
                   "--masses", f"{4.0026 * AMU!r}", f"{39.948 * AMU!r}", "--mass-unit", "kg",
                   "--diameters", "2.18e-10", "3.64e-10", "--sigma12", "2.9e-10",
                   "--length-unit", "m", "--x1", "0.25")
    assert typed == pytest.approx(si, rel=1e-13)
    doc = json.loads((tmp_path / "r.json").read_text())
    assert doc["inputs"]["T"]["unit"] == "K" and doc["inputs"]["p"]["unit"] == "Pa"
    # every input printed back as typed
    assert ("masses 4.0026 u, 39.948 u; diameters 2.18 angstrom, 0.364 nm; sigma12 290 pm; "
            "x1 = 0.25") in out.stdout
    assert "T = 25 degC, p = 2 bar; orders 0 to 2" in out.stdout


def test_help_names_every_unit(run_cli):
    out = run_cli("--help")
    assert out.returncode == 0
    text = " ".join(out.stdout.split())
    for table in (PRESSURE, TEMPERATURE, MASS, LENGTH, DENSITY, ENERGY, *OUTPUT_UNITS.values()):
        assert ", ".join(table) in text
    assert "outside 1e-31 .. 1e-15 kg" in text and "n sigma^3 = 0.94" in text
    assert "default 1 atm; a bare number is in --pressure-unit" in text
    assert "unit of a bare -p number (default atm)" in text


@pytest.mark.parametrize("typed, plain", [
    (["-p", "2", "bar"], ["-p", "2bar"]),
    (["-T", "25", "degC"], ["-T", "298.15"]),
    (["--density", "2.4e19", "cm^-3"], ["--density", "2.4e25"]),
    (["--sigma12", "290", "pm"], ["--sigma12", "2.9"]),
    (["--masses", "4.002602", "39.948", "g/mol"],
     ["--masses", repr(4.002602e-3 / NA), repr(39.948e-3 / NA), "--mass-unit", "kg"]),
])
def test_values_typed_as_words(run_cli, tmp_path, typed, plain):
    assert D12_of(run_cli, tmp_path, *typed)[0] == D12_of(run_cli, tmp_path, *plain)[0]


def test_sigma_and_epsilon_alone_mean_lennard_jones(run_cli, tmp_path):
    lj = ["--sigma", "2.576", "3.405", "--epsilon", "10.22", "119.8"]
    implied, out = D12_of(run_cli, tmp_path, *lj)
    assert "potential lj 12-6: sigma 2.576 angstrom" in out.stdout
    assert implied == D12_of(run_cli, tmp_path, "--potential", "lj", *lj)[0]
    # eps in meV, as the library takes it: one table of energy units
    from fluxmere_transport import LennardJones, Mixture, series
    in_meV, _ = D12_of(run_cli, tmp_path, "--sigma", "2.576", "3.405", "--epsilon", "0.88", "10.3 meV")
    he = LennardJones(2.576, eps=0.88, energy_unit="meV", length_unit="angstrom")
    ar = LennardJones(3.405, eps=10.3, energy_unit="meV", length_unit="angstrom")
    python = series(Mixture((4.002602, 39.948), (he, ar), 0.5, mass_unit="u"), 2, 300.0, ATM)
    assert in_meV == pytest.approx(list(python.values("D12")), rel=1e-13)


@pytest.mark.parametrize("args, message", [
    # 101325 meant as pascals
    (["-p", "101325"], r"^-p: 101325 atm at T = 300 K is a number density of 2.479e\+30 1/m\^3, a "
     r"reduced density n sigma\^3 = 66.8 .*; a bare -p number is in atm \(--pressure-unit\): for "
     r"pascals write -p 101325Pa$"),
    (["-p", "1e4 bar"], r"^-p: 1e4 bar at T = 300 K .*; lower the pressure"),
    (["-p", "200", "-T", "30:300:30"], r"^-p: 200 atm at T = 30 K .* n sigma\^3 = 1.3"),  # the coldest
    (["--density", "1e29"], r"^--density: 1e29 1/m\^3 at T = 300 K .*; lower the density$"),
    (["--masses", "4", "40", "kg"], r"^--masses: the heavier mass must lie within 1e-31 \.\. 1e-15 kg "
     r"\(.*\); got 4 kg, 40 kg \(they look like atomic mass units or g/mol: write --masses 4 40 u\)$"),
    (["--masses", "6.6e-27", "6.6e-26"], r"^--masses: .*got 6.6e-27 u, 6.6e-26 u \(a bare --masses "
     r"number is in u, the --mass-unit; they look like kilograms: write --masses 6.6e-27 6.6e-26 kg\)$"),
    (["--diameters", "2.2", "3.6", "--length-unit", "m"], r"^--diameters: the larger of the two must "
     r"lie within 1e-12 \.\. 1e-07 m .*\(a bare --diameters number is in m, the --length-unit; they "
     r"look like ångström: write --diameters 2.2 3.6 angstrom\)$"),
    (["--sigma12", "2.9e-10"], r"^--sigma12: must lie within .*got 2.9e-10 angstrom .*write --sigma12 "
     r"2.9e-10 m\)$"),
    (["--sigma", "2.5e-10", "3.4e-10", "--epsilon", "10", "100"], r"^--sigma: the larger of the two "),
    (["-T", "-5K"], r"^-T must be finite and positive; got -5 K$"),
    (["-T", "-5", "K"], r"^-T must be finite and positive; got -5 K$"),
    (["-T", "300", "400"], r"^-T: unknown unit '400'"),
    (["-p", "-1e3", "Pa"], r"^-p must be finite and positive; got -1e3 Pa$"),
    (["--units", "furlong"], r"^--units: unknown unit system or unit 'furlong' in 'furlong'; use si, "
     r"cgs, or units of diffusivity m\^2/s, cm\^2/s"),
    (["--sigma", "2.5", "3.4", "--diameters", "2", "3"], r"^--sigma: not with --diameters"),
    (["--sigma", "2.5", "3.4", "--epsilon", "10", "100", "--exponents", "12", "6"],
     r"^--exponents: needs --potential mie or ipl"),
])
def test_values_no_gas_has_are_refused(run_cli, tmp_path, args, message):
    out = run_cli(*args, "--json", "r.json")
    assert out.returncode == 2 and out.stdout == ""
    lines = out.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("fluxmere-transport: error: ")
    assert re.search(message, lines[0][len("fluxmere-transport: error: "):]), lines[0]
    assert os.listdir(tmp_path) == []


def test_a_file_name_may_look_like_a_negative_number(run_cli, tmp_path):
    out = run_cli("-N", "1", "--json", "-1.json", "-T", "-5 degC")
    assert out.returncode == 0, out.stderr
    assert json.loads((tmp_path / "-1.json").read_text())["inputs"]["T"]["si"] == 268.15


@pytest.mark.parametrize("texts, chosen", [
    (["cgs"], {"D12": "cm^2/s", "lambda": "erg/(s cm K)", "eta": "P"}),
    (["cm^2/s,", "uPa", "s"], {"D12": "cm^2/s", "lambda": "W/(m K)", "eta": "uPa s"}),
    (["cgs mW/(m*K)", "si"], {"D12": "m^2/s", "lambda": "W/(m K)", "eta": "Pa s"}),  # later wins
    (["CGS", "µPa·s"], {"D12": "cm^2/s", "lambda": "erg/(s cm K)", "eta": "µPa s"}),
])
def test_output_units_are_read_as_typed(texts, chosen):
    units = output_units("--units", texts)
    assert {k: units[k][0] for k in chosen} == chosen
    assert units["D_T"] == units["D12"] and units["lambda_prime"] == units["lambda"]


@pytest.fixture
def si_and_cgs(run_cli, tmp_path):
    """The JSON and CSV of -N 8 in SI and with --units cgs, and the cgs table."""
    def run(*units):
        out = run_cli("-N", "8", "--json", "r.json", "--csv", "r.csv", *units)
        assert out.returncode == 0, out.stderr
        return (json.loads((tmp_path / "r.json").read_text()), (tmp_path / "r.csv").read_text(),
                out.stdout)
    return run(), run("--units", "cgs")


POWERS = {"D12": 4, "D_T": 4, "lambda_prime": 5, "lambda": 5, "eta": 1, "k_T": 0, "alpha_T": 0}


def test_units_cgs_scale_every_output_by_its_power_of_ten(si_and_cgs):
    (si, si_csv, _), (cgs, cgs_csv, table) = si_and_cgs
    assert cgs["units"]["D12"] == "cm^2/s" and cgs["units"]["eta"] == "P"
    assert cgs["units"]["lambda"] == "erg/(s cm K)" and cgs["units"]["T"] == "K"
    for a, b in zip(si["orders"], cgs["orders"]):
        for k, power in POWERS.items():
            assert b[k] == (None if a[k] is None else a[k] * 10.0 ** power), (a["N"], k)
            assert b[f"digits_{k}"] == a[f"digits_{k}"]
    for k in ("D12", "lambda", "eta"):
        f = 10.0 ** POWERS[k]
        for field in ("value", "uncertainty", "spread", "last"):
            assert cgs["limits"][k][field] == si["limits"][k][field] * f
        assert [a is None for a in si["decimals"][k]] == [b is None for b in cgs["decimals"][k]]
        for a, b in zip(si["decimals"][k][1:], cgs["decimals"][k][1:]):  # every digit, shifted
            (digits_a, exp_a), (digits_b, exp_b) = a.split("e"), b.split("e")
            assert digits_b == digits_a and int(exp_b) == int(exp_a) + POWERS[k]
    rows = list(csv.reader(io.StringIO(cgs_csv), delimiter=","))
    units_line = next(line for line in cgs_csv.splitlines() if line.startswith("# units: "))
    assert ("D12 [cm^2/s]" in units_line and "lambda [erg/(s cm K)]" in units_line
            and "eta [P]" in units_line)
    si_units = next(line for line in si_csv.splitlines() if line.startswith("# units: "))
    assert "D12 [m^2/s]" in si_units and "eta [Pa s]" in si_units
    # the table's columns stay aligned under their wider headers
    lines = table.splitlines()
    head = next(line for line in lines if line.lstrip().startswith("N "))
    row = next(line for line in lines if line.lstrip().startswith("1 "))
    for name, value in (("lambda [erg/(s cm K)]", 4), ("eta [P]", 5), ("D12 [cm^2/s]", 1)):
        assert head.index(name) + len(name) == row.index(row.split()[value]) + len(row.split()[value])


def test_units_of_a_temperature_range_in_the_table_and_plot(run_cli, tmp_path):
    out = run_cli("-T", "200:400:100", "-N", "2", "--units", "cm^2/s", "uPa s", "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    text = (tmp_path / "r.csv").read_text()
    rows = [r for r in csv.reader(io.StringIO(text)) if r and r[0][0] != "#"]
    units_line = next(line for line in text.splitlines() if line.startswith("# units: "))
    assert rows[0][:2] == ["T", "D12"] and "D12 [cm^2/s]" in units_line and "eta [uPa s]" in units_line
    from fluxmere_transport import DEFAULT_MIXTURE, temperature_sweep
    from fluxmere_transport.cli.in_units import in_units
    from fluxmere_transport.cli.plot import plot_temperature_sweep
    sw = temperature_sweep(DEFAULT_MIXTURE, 2, [200.0, 300.0, 400.0], ATM)
    assert [float(r[1]) for r in rows[1:]] == list(sw.values("D12") * 1e4)
    axes = plot_temperature_sweep(in_units(sw, output_units("--units", ["cgs"])))
    assert [ax.get_ylabel() for ax in axes] == [r"$D_{12}$ [cm$^2$/s]", r"$\alpha_T$",
                                                r"$\lambda$ [erg/(s cm K)]", r"$\eta$ [P]"]
    assert list(axes[0].lines[0].get_ydata()) == list(sw.values("D12") * 1e4)


def test_plot_as_pdf(run_cli, tmp_path):
    first = run_cli("-N", "8", "--plot", "a.pdf")
    second = run_cli("-N", "8", "--plot", "b.pdf")
    assert first.returncode == 0 and second.returncode == 0, first.stderr
    data = (tmp_path / "a.pdf").read_bytes()
    assert data.startswith(b"%PDF") and data == (tmp_path / "b.pdf").read_bytes()  # no date
