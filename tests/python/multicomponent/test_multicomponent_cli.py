"""The command line with three or more species: the coefficients of order N on
stdout, every order in --json and --csv (the library's values), a temperature range,
the output units and the plots, and bad arguments refused with one line on stderr,
exit status 2, nothing written."""

import csv
import json
import subprocess
import sys

import pytest

from fluxmere_transport import Mixture, series

MAIN = "import sys\nfrom fluxmere_transport.cli import main\nsys.exit(main(sys.argv[1:]))\n"
THREE = ["--masses", "4", "20", "40", "--diameters", "2.2", "2.6", "3.6"]


def run(tmp_path, *args):
    return subprocess.run([sys.executable, "-c", MAIN, *args], cwd=tmp_path, capture_output=True,
                          text=True, timeout=120)


def test_three_species_on_stdout_and_in_every_output(tmp_path):
    r = run(tmp_path, *THREE, "--mole-fractions", "0.2", "0.3", "0.5", "-N", "4", "-T", "400",
            "--json", "out.json", "--csv", "out.csv")
    assert r.returncode == 0, r.stderr
    s = series(Mixture((4.0, 20.0, 40.0), (2.2, 2.6, 3.6), (0.2, 0.3, 0.5), mass_unit="u",
                       length_unit="angstrom"), 4, 400.0, 101325.0)
    eta = float(next(line for line in r.stdout.splitlines() if line.startswith("eta")).split()[2])
    assert eta == pytest.approx(s.values("eta")[4], rel=1e-10)
    orders = json.loads((tmp_path / "out.json").read_text())["orders"]
    assert len(orders) == 5 and orders[4]["coefficients"]["D_ij"][0][1] == s.values("D_ij")[4, 0, 1]
    with (tmp_path / "out.csv").open() as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == 5 and float(rows[4]["k_T_i[2]"]) == s.values("k_T_i")[4, 2]
    assert rows[0]["k_T_i[2]"] == ""   # undefined at N = 0


def test_a_temperature_range_in_the_units_asked_for(tmp_path):
    r = run(tmp_path, *THREE, "--mole-fractions", "0.2", "0.3", "0.5", "-N", "2", "-T", "300:500:100",
            "--units", "cgs", "mW/(m K)", "--json", "out.json", "--csv", "out.csv")
    assert r.returncode == 0, r.stderr
    mixture = Mixture((4.0, 20.0, 40.0), (2.2, 2.6, 3.6), (0.2, 0.3, 0.5), mass_unit="u",
                      length_unit="angstrom")
    runs = [series(mixture, 2, T, 101325.0) for T in (300.0, 400.0, 500.0)]
    # one block per temperature on stdout, eta in poise
    etas = [float(line.split()[2]) for line in r.stdout.splitlines() if line.startswith("eta")]
    assert etas == pytest.approx([s.values("eta")[2] * 10 for s in runs], rel=1e-10)
    assert "eta          = " in r.stdout and " P\n" in r.stdout
    data = json.loads((tmp_path / "out.json").read_text())
    assert data["temperatures_K"] == [300.0, 400.0, 500.0] and len(data["series"]) == 3
    last = data["series"][2]["orders"][2]
    assert last["units"]["D_ij"] == "cm^2/s" and last["units"]["lambda"] == "mW/(m K)"
    assert last["units"]["D_T_i"] == "kg/(m s)"
    assert last["coefficients"]["D_ij"][0][2] == pytest.approx(runs[2].values("D_ij")[2, 0, 2] * 1e4,
                                                                rel=1e-15)
    assert last["coefficients"]["k_T_i"] == runs[2].values("k_T_i")[2].tolist()
    with (tmp_path / "out.csv").open() as f:
        rows = list(csv.DictReader(f))
    assert [(float(row["T [K]"]), int(row["N"])) for row in rows] == [
        (T, N) for T in (300.0, 400.0, 500.0) for N in range(3)]
    assert float(rows[4]["lambda [mW/(m K)]"]) == pytest.approx(runs[1].values("lambda")[1] * 1e3, rel=1e-15)
    assert float(rows[8]["D_T_i[1] [kg/(m s)]"]) == runs[2].values("D_T_i")[2, 1]


@pytest.mark.parametrize("temperature, name, start", [
    ("300", "convergence.png", b"\x89PNG"),      # eta, lambda and each D_ij against N
    ("300:500:100", "sweep.svg", b"<?xml"),      # the highest order against T
])
def test_a_plot_with_the_other_outputs(tmp_path, temperature, name, start):
    pytest.importorskip("matplotlib")
    r = run(tmp_path, *THREE, "--mole-fractions", "0.2", "0.3", "0.5", "-N", "9", "-T", temperature,
            "--plot", name, "--json", "out.json")
    assert r.returncode == 0, r.stderr
    assert (tmp_path / name).read_bytes().startswith(start) and (tmp_path / "out.json").exists()


@pytest.mark.parametrize("args, words", [
    (THREE + ["--mole-fractions", "0.2", "0.3", "0.6"], "must sum to 1"),
    (THREE, "3 species need 3 mole fractions"),
    (THREE[:-1] + ["--mole-fractions", "0.2", "0.3", "0.5"], "--diameters: one value per species, as --masses: 3; got 2"),
    (THREE + ["--mole-fractions", "0.2", "0.3", "0.5", "--x1", "0.3"], "--x1: not for"),
    (THREE + ["--mole-fractions", "0.2", "0.3", "0.5", "-T", "400:300:50"], "start <= stop"),
    (THREE + ["--mole-fractions", "0.2", "0.3", "0.5", "-T", "0:400:100"], "-T"),
    (THREE + ["--mole-fractions", "0.2", "0.3", "0.5", "--units", "furlong"], "unknown unit system or unit 'furlong'"),
    (THREE + ["--mole-fractions", "0.2", "0.3", "0.5", "-N", "0", "--plot", "p.png"], "needs --max-order >= 1"),
    (THREE + ["--mole-fractions", "0.2", "0.3", "0.5", "--plot", "p.txt"], "--plot: the file name must end in"),
    (THREE + ["--mole-fractions", "0.2", "0.3", "0.5", "-N", "500"], "N must be at most 200"),
    (THREE + ["--mole-fractions", "0", "0.5", "0.5"], "mole fraction 0"),
])
def test_bad_arguments_are_one_line_and_exit_2(tmp_path, args, words):
    r = run(tmp_path, *args, "--json", "out.json")
    assert r.returncode == 2 and r.stdout == ""
    assert len(r.stderr.splitlines()) == 1 and words in r.stderr
    assert not (tmp_path / "out.json").exists()
