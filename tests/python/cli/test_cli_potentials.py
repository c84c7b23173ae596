"""The command line's pair potentials and temperature ranges."""

import csv
import json
import os
import re

import pytest

from fluxmere_transport import LennardJones, Mixture, temperature_sweep
from fluxmere_transport.cli.parse_potentials import temperatures
from fluxmere_transport.cli.units import UnitError

LJ = ("--potential", "lj", "--sigma", "2.576", "3.405", "--epsilon", "10.22", "119.8")


@pytest.mark.parametrize("text, expected", [
    ("200:2000:50", [200.0 + 50.0 * k for k in range(37)]),   # lands on the stop
    ("200:1000:300", [200.0, 500.0, 800.0]),                  # does not
    ("0.1:0.3:0.1", [0.1, 0.1 + 0.1, 0.1 + 2 * 0.1]),         # lands within rounding
    ("20:40:10 degC", [293.15, 303.15, 313.15]),
    ("25:125:50degC", [298.15, 348.15, 398.15]),              # unit right after the step
    ("200:1000:400K", [200.0, 600.0, 1000.0]),
    (" 200 : 1000 : 400 K ", [200.0, 600.0, 1000.0]),
    ("1:1e9:1e8", [1.0] + [1.0 + 1e8 * k for k in range(1, 10)]),  # exponent in the step
    ("2E2:1.0e3:4.E2", [200.0, 600.0, 1000.0]),
    ("+.5e3:1e+3:.25E+3", [500.0, 750.0, 1000.0]),
    ("1e2:1e2:1e-9", [100.0]),                                # start == stop: one
    ("300", None),
])
def test_temperature_ranges(text, expected):
    got = temperatures(text)
    if expected is None:
        assert got is None
    else:
        assert [q.si for q in got] == pytest.approx(expected, rel=1e-15)


@pytest.mark.parametrize("text, message", [
    ("200:100:50", "start <= stop"), ("200:300:0", "step > 0"), ("200:300", "start:stop:step"),
    ("200:300:x", "must be numbers"), ("200:300:10 furlong", "unknown unit"),
    ("1:1e9:1", "at most 10000"), ("-100:100:50", "-T must be finite and positive"),
    ("1:1e9:1e-9", r"at most 10000 .* has \d{18}$"), ("1:2:5e-324", "has too many to count"),
    ("-1e308:1e308:1", "-T must be finite and positive|too many"),
    ("200:300:-10", "step > 0"), ("200:300:-0.0", "step > 0"), ("200:300:1e-400", "step > 0"),
    ("200:inf:10", "must be finite numbers"), ("nan:300:10", "must be finite numbers"),
    ("200:300:Infinity", "must be finite numbers"), ("200:300:1e999", "must be finite numbers"),
    ("200K:300K:10K", "must be numbers"), ("200:300:10:5", "start:stop:step"),
    ("200:300:1e", "unknown unit 'e'"), ("200:300:10 K K", "unknown unit"),
    ("1e17:1.0000000000000002e17:1", "below the rounding")])
def test_bad_temperature_ranges(text, message):
    with pytest.raises(UnitError, match=message):
        temperatures(text)


@pytest.mark.parametrize("args, message", [
    (["--sigma", "2.5", "3.4"], r"^--epsilon: --sigma without --potential means Lennard-Jones"),
    (["--epsilon", "10", "100"], r"^--sigma: --epsilon without --potential means Lennard-Jones"),
    (["--potential", "lj", "--sigma", "2.5", "3.4"], r"^--epsilon: --potential lj needs .*eV, .*kcal/mol"),
    (["--potential", "lj", "--epsilon", "10", "100"], r"^--sigma: --potential lj needs"),
    ([*LJ, "--diameters", "2", "3"], r"^--diameters: not with --potential"),
    ([*LJ, "--exponents", "12", "6"], r"^--exponents: --potential lj has fixed exponents"),
    (["--potential", "mie", "--sigma", "2.5", "3.4", "--epsilon", "10", "100"],
     r"^--exponents: --potential mie needs n m"),
    (["--potential", "mie", "--sigma", "2.5", "3.4", "--epsilon", "10", "100", "--exponents", "6", "12"],
     r"^--exponents: a Mie potential needs n > m"),
    (["--potential", "ipl", "--sigma", "2.5", "3.4", "--epsilon", "10", "100", "--exponents", "2"],
     r"^--exponents: an inverse power needs n > 2"),
    (["--potential", "mie", "--sigma", "2.5", "3.4", "--epsilon", "10", "100", "--exponents", "12 1"],
     r"^--exponents: a Mie potential needs m > 2 .*; got 1$"),
    (["--potential", "mie", "--sigma", "2.5", "3.4", "--epsilon", "10", "100", "--exponents", "12", "2"],
     r"^--exponents: a Mie potential needs m > 2"),
    (["--potential", "ipl", "--sigma", "2.5", "3.4", "--epsilon", "10", "100", "--exponents", "4", "2"],
     r"^--exponents: --potential ipl needs 1 finite"),
    (["--potential", "lj", "--sigma", "2.5", "-3.4", "--epsilon", "10", "100"], r"^--sigma must be finite and positive"),
    (["--potential", "lj", "--sigma", "2.5", "3.4", "--epsilon", "10", "nan"], r"^--epsilon must be finite and positive"),
    (["--potential", "lj", "--sigma", "2.5", "3.4", "--epsilon", "10", "100 erg"], r"^--epsilon: unknown unit"),
    ([*LJ, "--epsilon12", "0"], r"^--epsilon12 must be finite and positive"),
    (["--potential", "hs", "--sigma", "2.5", "3.4", "--epsilon", "10", "100"], r"^--epsilon: rigid spheres"),
    (["--potential", "xx"], r"--potential: invalid choice"),
    ([*LJ, "--engine", "double", "-N", "5"], r"^--engine: the double engine is the rigid-sphere model only"),
    ([*LJ, "-N", "81"], r"^--max-order must be <= 80 with --potential lj"),
    ([*LJ, "-T", "200:100:10"], r"^-T: a range needs"),
    ([*LJ, "-T", "1:1e9:1e-9"], r"^-T: at most 10000 temperatures"),
    ([*LJ, "-T", "200:300:0K"], r"^-T: a range needs step > 0"),
    ([*LJ, "-T", "200:nan:10"], r"^-T: start, stop and step must be finite"),
    # degenerate values, refused by the option at fault before any work
    (["--potential", "lj", "--sigma", "1e-170", "3e-10", "--length-unit", "m", "--epsilon", "10", "100"],
     r"^--sigma: the length scale must lie between 1\.492e-154 m and 1\.341e\+154 m"),
    ([*LJ, "--sigma12", "1e165"], r"^--sigma12: the length scale must lie between"),
    ([*LJ, "--epsilon12", "5e-324"], r"^--epsilon12: the well depth must be a normal double"),
    ([*LJ, "--epsilon12", "1e-300"], r"^--epsilon12: the well depth must be a normal double"),
    ([*LJ, "--epsilon12", "1e-280"], r"^--epsilon, --epsilon12: no temperature puts every pair"),
    (["--potential", "lj", "--sigma", "2.5", "3.4", "--epsilon", "1e-6", "100"], r"^--epsilon: no temperature"),
    ([*LJ, "-T", "1e6"], r"^-T must lie between 0\.1198 K and 102200 K with these potentials .* got T = 1000000\.0 K, "
                         r"T\* = 9\.785e\+04 for the pair 11$"),
    ([*LJ, "-T", "1e5:2e5:5e4"], r"^temperatures\[1\]: T must lie between 0\.1198 K and 102200 K"),
    ([*LJ, "--x1", "1e-320"], r"^--x1: x1 and x2 must be normal doubles"),
    (["--x1", "1e-320"], r"^--x1: x1 and x2 must be normal doubles"),
    # k_T, D_T below the double range by x1 x2 alone, on both paths (whatever the estimated digits)
    (["--x1", "1e-306", "-N", "3"], r"^--x1: D_T = -2\.4\d*e-311 \(proportional to x1 x2 = 1e-306\)"),
    ([*LJ, "--x1", "1e-306", "-N", "3"], r"^--x1: D_T = -2\.\d*e-311 \(proportional to x1 x2 = 1e-306\)"),
])
def test_bad_potential_options(run_cli, tmp_path, args, message):
    out = run_cli(*args, "--json", "r.json")
    assert out.returncode == 2
    assert out.stdout == ""
    lines = out.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("fluxmere-transport: error: ")
    assert re.search(message, lines[0][len("fluxmere-transport: error: "):]), lines[0]
    assert os.listdir(tmp_path) == []


def test_temperature_range_outputs_agree_with_the_library(run_cli, tmp_path):
    out = run_cli(*LJ, "--masses", "4.002602", "39.948", "--x1", "0.3", "-T", "200:1000:400", "-N", "4",
                  "--json", "r.json", "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    assert "estimates, not bounds" in out.stdout
    doc = json.loads((tmp_path / "r.json").read_text())
    assert doc["kind"] == "temperature_sweep" and doc["digits_are_estimates"] is True
    assert doc["inputs"]["potential"]["unlike_rule"] == "Lorentz-Berthelot"
    rows = doc["temperatures"]
    assert [r["T"] for r in rows] == [200.0, 600.0, 1000.0]
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    mixture = Mixture((4.002602, 39.948), (he, ar), 0.3, mass_unit="u")
    sw = temperature_sweep(mixture, 4, [200.0, 600.0, 1000.0], 101325.0)
    # the same computation, to the bit: a table's values depend on its shape only
    for name in ("D12", "alpha_T", "lambda", "eta"):
        assert [r[name] for r in rows] == list(sw.values(name))
    with open(tmp_path / "r.csv") as f:
        table = [r for r in csv.reader(f) if not r[0].startswith("#")]
    assert table[0][:2] == ["T", "D12"] and len(table) == 4
    assert [float(r[1]) for r in table[1:]] == [r["D12"] for r in rows]  # the same run
    eta_column = table[0].index("eta")
    assert [float(r[eta_column]) for r in table[1:]] == [r["eta"] for r in rows]


def test_hard_spheres_as_a_potential_are_the_diameters(run_cli, tmp_path):
    a = run_cli("--potential", "hs", "--sigma", "2.2", "3.6", "-N", "3", "--json", "a.json")
    b = run_cli("--diameters", "2.2", "3.6", "-N", "3", "--json", "b.json")
    assert a.returncode == 0 and b.returncode == 0, a.stderr + b.stderr
    da, db = (json.loads((tmp_path / f).read_text()) for f in ("a.json", "b.json"))
    assert da["orders"] == db["orders"] and da["digits_are_estimates"] is False
