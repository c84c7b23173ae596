"""Values with units on the command line: the parser, and runs that type one state in
different units."""

import json

import pytest

from fluxmere_transport.units import (DENSITY, LENGTH, MASS, PRESSURE, TEMPERATURE,
                                      UnitError, quantities, quantity)

AMU = 1.66053906660e-27  # kg, CODATA 2018
ATM = 101325.0  # Pa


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
    for table in (PRESSURE, TEMPERATURE, MASS, LENGTH, DENSITY):
        assert ", ".join(table) in text
    assert "default 1 atm; a bare number is in --pressure-unit" in text
    assert "unit of a bare -p number (default atm)" in text
