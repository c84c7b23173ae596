"""The command line as a user runs it: python -m fluxmere_transport in a subprocess."""

import csv
import json
import os
import pty
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from fluxmere_transport import DEFAULT_MIXTURE, series


def table_rows(stdout):
    """{N: [columns]} of the printed table."""
    return {int(line.split()[0]): line.split() for line in stdout.splitlines()
            if line.split() and line.split()[0].isdigit()}


def test_default_run_shows_the_limit(run_cli):
    out = run_cli()
    assert out.returncode == 0, out.stderr
    assert out.stderr == ""  # no terminal, no --progress: no progress lines
    rows = table_rows(out.stdout)
    # the default order is chosen from the convergence (it was 0..20 before)
    expected = series(DEFAULT_MIXTURE, "auto", 300.0, 101325.0)
    assert expected.N_max > 20 and sorted(rows) == list(range(expected.N_max + 1))
    assert expected.order_choice.reason in out.stdout
    for N, row in rows.items():
        assert float(row[1]) == pytest.approx(expected.results[N].D12, rel=1e-6)
        assert float(row[5]) == pytest.approx(expected.results[N].eta, rel=1e-6)
    # thermal quantities and every change need N >= 1; eta has its first approximation
    assert rows[0][2:5] == ["-"] * 3 and rows[0][6:10] == ["-"] * 4
    assert float(rows[5][4]) == pytest.approx(expected.results[5].lambda_, rel=1e-6)
    assert float(rows[5][9]) == pytest.approx(expected.relative_change("eta")[5], rel=1e-2)
    lines = out.stdout.splitlines()
    inf = next(line.split() for line in lines if line.startswith("inf"))
    err = next(line.split() for line in lines if line.startswith(" +-"))
    assert float(inf[1]) == pytest.approx(expected.limit("D12").value, rel=1e-6)
    assert float(inf[5]) == pytest.approx(expected.limit("eta").value, rel=1e-6)
    assert float(err[5]) == pytest.approx(expected.limit("eta").uncertainty, rel=0.1)
    assert "eta [Pa s]" in out.stdout
    # the inputs as the defaults give them, and the state in SI
    assert "masses 4.002602 u, 39.948 u; diameters 2.18 angstrom, 3.64 angstrom" in out.stdout
    assert ("T = 300 K, p = 1 atm; orders 0 to the order chosen from the convergence "
            "(the digits'; at most 100)") in out.stdout
    assert "T = 300 K, p = 101325 Pa" in out.stdout


def test_version_is_the_package_version(run_cli):
    import fluxmere_transport
    out = run_cli("--version")
    assert out.returncode == 0 and out.stderr == ""
    assert out.stdout == f"fluxmere-transport {fluxmere_transport.__version__}\n"
    from importlib.metadata import version
    assert version("fluxmere") == fluxmere_transport.__version__


def read_csv(path):
    """(leading '#' lines, rows as dicts, trailing '#' lines split as CSV)."""
    lines = Path(path).read_text().splitlines()
    body = [line for line in lines if not line.startswith("#")]
    first = next(i for i, line in enumerate(lines) if not line.startswith("#"))
    head = [line for line in lines[:first]]
    tail = [next(csv.reader([line[2:]])) for line in lines[first:] if line.startswith("#")]
    return head, list(csv.DictReader(body)), tail


def test_json_and_csv_round_trip(run_cli, tmp_path):
    import fluxmere_transport
    out = run_cli("--masses", "20", "2", "--diameters", "3", "2.5", "--x1", "0.3",
                  "-T", "450", "-p", "2", "--pressure-unit", "bar", "-N", "4",
                  "--min-order", "1", "--json", "r.json", "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    doc = json.loads((tmp_path / "r.json").read_text())
    head, rows, tail = read_csv(tmp_path / "r.csv")
    assert doc["T"] == 450.0 and doc["p"] == 2e5 and doc["N_max"] == 4
    assert doc["units"]["T"] == "K" and doc["units"]["p"] == "Pa"
    assert doc["version"] == fluxmere_transport.__version__ and doc["schema_version"] == 2
    assert doc["engine"]["name"] == "exact" and doc["engine"]["precision_bits"] == 256
    assert doc["inputs"]["p"] == {"value": 2.0, "unit": "bar", "si": 2e5}
    assert doc["inputs"]["masses"][0] == {"value": 20.0, "unit": "u",
                                          "si": 20 * 1.66053906660e-27}
    assert doc["mixture"]["mole_fractions"] == [0.3, 0.7]
    # the CSV says what it is in its leading lines
    assert head[0] == f"# fluxmere-transport {fluxmere_transport.__version__}, CSV layout 2"
    assert any("T = 450 K, p = 2 bar" in line for line in head)
    assert any("exact engine" in line for line in head)
    assert tail == []  # N = 1..4: too few orders for a limit
    assert [o["N"] for o in doc["orders"]] == [1, 2, 3, 4] == [int(r["N"]) for r in rows]
    # the units in a comment line above the header of plain names
    units = next(line for line in head if line.startswith("# units: "))
    assert all(f"{k} [{u}]" in units for k, u in doc["units"].items() if k in rows[0])
    for o, r in zip(doc["orders"], rows):
        assert list(r) == list(o)
        for name, text in r.items():
            # both exact (shortest round-trip decimals); missing values empty and null
            assert (None if text == "" else float(text)) == o[name]
    assert doc["orders"][0]["rel_change_k_T"] is None  # k_T(N=0) does not exist
    assert doc["orders"][1]["rel_change_k_T"] == pytest.approx(
        doc["orders"][1]["k_T"] / doc["orders"][0]["k_T"] - 1, rel=1e-12)
    # heavy species 1 goes to the cold side: k_T > 0
    assert all(o["k_T"] > 0 for o in doc["orders"])
    assert not [p for p in os.listdir(tmp_path) if p.endswith(".tmp")]


@pytest.mark.parametrize("viscosity", [[], ["--no-viscosity"]])
def test_csv_and_json_read_back_with_pandas(run_cli, tmp_path, viscosity):
    # The one-line loads of the README; the thermal values at N = 0 (and eta with
    # --no-viscosity) do not exist, and their digits columns stay integer columns.
    pd = pytest.importorskip("pandas")
    out = run_cli("--orders", "0-12", "--csv", "r.csv", "--json", "r.json", *viscosity)
    assert out.returncode == 0, out.stderr
    # round_trip: pandas' default float parser may be an ulp off the shortest decimals
    frame = pd.read_csv(tmp_path / "r.csv", comment="#", float_precision="round_trip")
    doc = json.loads((tmp_path / "r.json").read_text())
    orders = pd.DataFrame(json.loads(Path(tmp_path / "r.json").read_text())["orders"])
    assert list(frame.columns) == list(orders.columns) == list(doc["orders"][0])
    assert list(frame["N"]) == list(orders["N"]) == list(range(13))
    digits = [k for k in frame.columns if k.startswith("digits_")]
    for f in (frame, orders):
        assert all(f[k].dtype.kind == "i" for k in ["N", *digits])
        assert f["D12"].tolist() == [o["D12"] for o in doc["orders"]]
        assert f["k_T"].isna().tolist() == [True] + [False] * 12
        assert f["digits_k_T"].tolist()[0] == 0 and min(f["digits_k_T"][1:]) > 70
        assert f["eta"].isna().all() == bool(viscosity)
    assert (frame[digits] == orders[digits]).all().all()
    _, _, tail = read_csv(tmp_path / "r.csv")
    assert [t[0] for t in tail] == ["inf", "inf_uncertainty"]


def test_temperature_range_reads_back_with_pandas_as_the_library_gives_it(run_cli, tmp_path):
    from fluxmere_transport import COEFFICIENTS, temperature_sweep
    pd = pytest.importorskip("pandas")
    out = run_cli("-T", "200:400:100", "-N", "3", "--csv", "r.csv", "--json", "r.json")
    assert out.returncode == 0, out.stderr
    frame = pd.read_csv(tmp_path / "r.csv", comment="#", float_precision="round_trip")
    rows = pd.DataFrame(json.loads(Path(tmp_path / "r.json").read_text())["temperatures"])
    assert list(frame.columns) == list(rows.columns) == ["T", *COEFFICIENTS] + [
        f"digits_{k}" for k in COEFFICIENTS]
    sw = temperature_sweep(DEFAULT_MIXTURE, 3, [200.0, 300.0, 400.0], 101325.0)
    for f in (frame, rows):
        assert f["T"].tolist() == [200.0, 300.0, 400.0]
        for k in COEFFICIENTS:
            assert f[k].tolist() == sw.values(k).tolist()
            assert f[f"digits_{k}"].dtype.kind == "i"
            assert f[f"digits_{k}"].tolist() == sw.certified_digits(k)


@pytest.mark.parametrize("T", [[], ["-T", "200:400:100"]], ids=["orders", "T range"])
def test_identical_species_print_zero_thermal_diffusion_everywhere(run_cli, tmp_path, T):
    from fluxmere_transport.coefficients import SYMMETRY_NOTE
    out = run_cli("--masses", "39.948", "39.948", "--diameters", "3.64", "3.64", "-N", "9",
                  *T, "--json", "r.json", "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    doc = json.loads((tmp_path / "r.json").read_text())
    rows = doc["temperatures" if T else "orders"][0 if T else 1:]
    assert SYMMETRY_NOTE in doc["notes"] and SYMMETRY_NOTE in out.stdout
    assert f"# {SYMMETRY_NOTE}" in (tmp_path / "r.csv").read_text().splitlines()
    _, csv_rows, _ = read_csv(tmp_path / "r.csv")
    for k in ("k_T", "alpha_T", "D_T"):
        assert [r[k] for r in rows] == [0.0] * len(rows)
        assert [r[k] for r in csv_rows[0 if T else 1:]] == ["0.0"] * len(rows)
    assert [line.split()[2] for line in out.stdout.splitlines()
            if re.match(r" *\d", line)][0 if T else 1:] == ["0.000000e+00"] * len(rows)
    if not T:
        assert doc["decimals"]["k_T"][1:] == ["0"] * 9


@pytest.mark.parametrize("name", ["conv.png", "conv.SVG"])
def test_plot_files(run_cli, tmp_path, name):
    out = run_cli("--orders", "0-12", "-p", "2bar", "-T", "25degC", "--plot", name)
    assert out.returncode == 0, out.stderr
    data = (tmp_path / name).read_bytes()
    if name.endswith(".png"):
        assert data.startswith(b"\x89PNG\r\n\x1a\n") and data[12:16] == b"IHDR"
    else:
        root = ET.fromstring(data)
        assert root.tag == "{http://www.w3.org/2000/svg}svg"
        # matplotlib writes the spaces of SVG text as no-break spaces
        text = "".join(root.itertext()).replace("\xa0", " ")
        assert "T = 25 degC, p = 2 bar" in text  # the state in the user's units


@pytest.mark.parametrize("args, message", [
    (["--x1", "1.5"], r"--x1 must lie strictly between 0 and 1 .*; got 1.5$"),
    (["--x1", "0"], r"--x1 must lie strictly between 0 and 1 \(both species present"),
    (["--x1", "half"], r"--x1 must be a number strictly between 0 and 1; got 'half'"),
    (["--masses", "4", "-1"], r"--masses must be finite and positive; got -1 u"),
    # one mass is a pure gas, which needs its own diameter
    (["--masses", "4"], r"--diameters: a pure gas \(one mass in --masses\) needs its diameter"),
    (["--masses", "4", "--diameters", "3", "3"],
     r"--diameters: one value per species, as --masses: 1 \(a pure gas\); got 2$"),
    (["--masses", "4", "--diameters", "3", "--x1", "0.3"],
     r"--x1: a pure gas \(one mass in --masses\) has no mole fraction"),
    (["--masses", "4", "--potential", "lj", "--sigma", "3", "--epsilon", "100", "--sigma12", "3"],
     r"--sigma12: a pure gas \(one mass in --masses\) has no unlike pair"),
    (["--masses", "4", "5", "--diameters", "3"],
     r"--diameters: one value per species, as --masses: 2 \(two species\); got 1$"),
    (["--masses", "4", "--potential", "lj", "--sigma", "3", "--epsilon", "100", "90"],
     r"--epsilon: one value per species, as --masses: 1 \(a pure gas\); got 2$"),
    # three masses are three species, which need their mole fractions
    (["--masses", "4", "5", "6"], r"--mole-fractions: 3 species need 3 mole fractions"),
    (["--masses", "4 kg", "5"], r"--masses: give a unit with every value, or one after"),
    (["--masses", "4", "5", "lb"], r"--masses: unknown unit 'lb'"),
    (["--diameters", "2", "nan"], r"--diameters must be finite and positive; got nan angstrom"),
    (["--sigma12", "0 nm"], r"--sigma12 must be finite and positive; got 0 nm"),
    (["--mass-unit", "lb"], r"--mass-unit: invalid choice"),
    (["-T", "-5"], r"-T must be finite and positive; got -5 K"),
    (["-T", "300 F"], r"-T: unknown unit 'F' in '300 F'; use one of K, degC"),
    (["-T", "warm"], r"-T must be a number with an optional unit, such as 300K; got 'warm'"),
    (["-p", "0"], r"-p must be finite and positive; got 0 atm"),
    (["-p", "2 parsec"], r"-p: unknown unit 'parsec' in '2 parsec'; use one of Pa, "),
    (["--density=-1e25"], r"--density must be finite and positive; got -1e25 1/m\^3"),
    (["-p", "1", "--density", "1e25"], r"not allowed with argument"),
    (["--pressure-unit", "bar"], r"--pressure-unit: needs --pressure"),
    (["-T", "1e300", "--density", "1e300"], r"error: --density must give a positive finite"),
    (["-T", "1e300", "--density", "1e-300"],
     r"error: --masses, --diameters, -T, --density: D12 = inf .* lies outside the normal "),
    (["-N", "-1"], r"--max-order must be an integer >= 0"),
    (["-N", "x"], r"--max-order must be an integer >= 0; got 'x'$"),
    (["--min-order", "1.5"], r"--min-order must be an integer >= 0; got '1.5'$"),
    (["-N", "24", "--engine", "double"],
     r"--max-order must be <= 23 for the double engine \(its double-precision sums overflow "
     r"from N = 24; the exact engine goes to N = 200\); got 24$"),
    (["-N", "201"], r"--max-order must be <= 200 for the exact engine"),
    (["--orders", "5-3"], r"--orders must be A-B with integers 0 <= A <= B; got '5-3'"),
    (["--orders", "0-x"], r"--orders must be A-B"),
    (["--orders", "0-3", "-N", "4"], r"--orders: not allowed with --max-order or --min-order"),
    (["--min-order", "21"], r"--min-order must lie in \[0, --max-order = 20\]"),
    (["--precision", "52"], r"--precision must be an integer between 53 and 524288; got 52$"),
    (["--precision", "lots"], r"--precision must be an integer between 53 and 524288; "
                              r"got 'lots'$"),
    (["--threads", "0"], r"--threads must be an integer between 1 and 1024; got 0$"),
    (["--engine", "quad"], r"--engine: invalid choice: 'quad'"),
    (["-N", "3", "--min-order", "4"], r"--min-order must lie in \[0, --max-order = 3\]"),
    (["--plot", "conv.eps"], r"--plot: the file name must end in .png, .svg, .pdf"),
    (["-N", "0", "--plot", "conv.png"], r"--plot: the convergence plot needs --max-order >= 1"),
    (["--csv", "missing/r.csv"], r"--csv: the directory 'missing' does not exist"),
    (["--csv", "r.json"], r"--csv and --json name the same file"),
    (["--csv", "out/"], r"--csv needs a file name, not a directory; got 'out/'"),
    (["--csv", "-", "--plot", "-"], r"--plot and --csv name the same file"),
    (["--bogus"], r"unrecognized arguments: --bogus"),
])
def test_bad_argument(run_cli, tmp_path, args, message):
    out = run_cli(*args, "--json", "r.json")
    assert out.returncode == 2
    assert out.stdout == ""
    lines = out.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("fluxmere-transport: error: ")
    assert re.search(message, lines[0]), lines[0]
    assert os.listdir(tmp_path) == []  # nothing written, not even the JSON


def test_without_matplotlib_plot_says_how_to_install(run_cli, tmp_path):
    # A None entry in sys.modules makes "import matplotlib" raise ImportError.
    out = run_cli("--plot", "conv.png", "--json", "r.json",
                  code="sys.modules['matplotlib'] = None")
    assert out.returncode == 2 and out.stdout == ""
    assert out.stderr.count("\n") == 1
    assert "pip install 'fluxmere[plot]'" in out.stderr
    assert os.listdir(tmp_path) == []


def test_failed_solve_exits_1_and_writes_nothing(run_cli, tmp_path):
    out = run_cli("-N", "14", "--engine", "double", "--json", "r.json")
    assert out.returncode == 1 and out.stdout == ""
    assert out.stderr.count("\n") == 1 and "order N = 14" in out.stderr
    assert os.listdir(tmp_path) == []


def test_progress_lines(run_cli):
    out = run_cli("-N", "3", "--progress", "--engine", "double")
    lines = out.stderr.splitlines()
    assert out.returncode == 0 and len(lines) == 4
    assert [line.split()[1] for line in lines] == ["0/3", "1/3", "2/3", "3/3"]
    assert all("s elapsed" in line for line in lines)


def read_terminal(argv, cwd):
    """Runs argv with stderr on a pseudo-terminal; (CompletedProcess, what the terminal
    received)."""
    main_fd, tty_fd = pty.openpty()
    try:
        out = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=tty_fd, timeout=120)
        os.close(tty_fd)
        tty_fd = -1
        seen = b""
        while True:
            try:
                chunk = os.read(main_fd, 4096)
            except OSError:  # EIO once the terminal's other side is closed
                break
            if not chunk:
                break
            seen += chunk
    finally:
        os.close(main_fd)
        if tty_fd >= 0:
            os.close(tty_fd)
    return out, seen.decode()


def test_progress_when_stderr_is_a_terminal(cli, tmp_path):
    out, seen = read_terminal(cli("-N", "2"), tmp_path)
    assert out.returncode == 0
    assert seen.count("done,") == 3
    assert len(table_rows(out.stdout.decode())) == 3
    # the exact engine's stages as bars updated in place, with the time left
    bar = re.search(r"\rbuilding the matrix \(order 2, 256 bits\): 100%\|[^|]*\| "
                    r"\d\d:\d\d<\d\d:\d\d", seen)
    assert bar, seen


def test_terminal_without_tqdm_gets_plain_lines(cli, tmp_path):
    out, seen = read_terminal(cli("-N", "2", code="sys.modules['tqdm'] = None"), tmp_path)
    assert out.returncode == 0
    assert "building the matrix (order 2, 256 bits): 100%, " in seen and "|" not in seen


def test_plot_is_not_sent_to_a_terminal(cli, tmp_path):
    main_fd, tty_fd = pty.openpty()
    try:
        out = subprocess.run(cli("-N", "9", "--plot", "-"), cwd=tmp_path, stdout=tty_fd,
                             stderr=subprocess.PIPE, text=True, timeout=120)
    finally:
        os.close(main_fd)
        os.close(tty_fd)
    assert out.returncode == 2
    assert out.stderr == ("fluxmere-transport: error: --plot: standard output is a "
                          "terminal; redirect it to a file or name one\n")


def test_plot_to_stdout(run_cli):
    out = run_cli("-N", "9", "--plot", "-", "--csv", "r.csv", text=False)
    assert out.returncode == 0 and out.stdout.startswith(b"\x89PNG\r\n\x1a\n")


def test_quiet_silences_progress_on_a_terminal(cli, tmp_path):
    out, seen = read_terminal(cli("-N", "2", "--quiet"), tmp_path)
    assert out.returncode == 0 and seen == ""
    assert len(table_rows(out.stdout.decode())) == 3


def test_console_script():
    script = shutil.which("fluxmere-transport",
                          path=str(Path(sys.executable).parent) + os.pathsep + os.environ["PATH"])
    assert script is not None, "the fluxmere-transport console script is not installed"
    out = subprocess.run([script, "-N", "1", "--x1", "0.2"], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    assert sorted(table_rows(out.stdout)) == [0, 1]


@pytest.mark.parametrize("engine, digits", [("exact", 70), ("double", 13)])
def test_engines_and_their_certified_digits(run_cli, engine, digits):
    out = run_cli("-N", "5", "--engine", engine)
    assert out.returncode == 0, out.stderr
    assert any(line.startswith(f"{engine} engine: ") for line in out.stdout.splitlines())
    expected = series(DEFAULT_MIXTURE, 5, 300.0, 101325.0, engine=engine)
    for N, row in table_rows(out.stdout).items():
        assert float(row[1]) == pytest.approx(expected.results[N].D12, rel=1e-6)
        shown = row[10].split("/")  # digits of D12/k_T/lambda/eta
        assert int(shown[0]) == expected.results[N].certified_digits["D12"] >= digits
        assert int(shown[3]) == expected.results[N].certified_digits["eta"] >= digits
        assert shown[1:3] == (["-", "-"] if N == 0 else [
            str(expected.results[N].certified_digits[k]) for k in ("k_T", "lambda")])
    assert "extrapolation needs at least 8 orders" in out.stdout  # N = 0..5 is too short


def test_light_tracer_limits_in_table_json_and_csv(run_cli, tmp_path):
    out = run_cli("--masses", "0.39948", "39.948", "--x1", "0.001", "--orders", "20-60",
                  "--json", "r.json", "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    doc = json.loads((tmp_path / "r.json").read_text())
    assert doc["engine"]["name"] == "exact" and doc["engine"]["precision_bits"] == 256
    assert doc["engine"]["check_precision_bits"] == 512
    assert [o["N"] for o in doc["orders"]] == list(range(20, 61))
    last = doc["orders"][-1]
    lines = out.stdout.splitlines()
    inf = next(line.split() for line in lines if line.startswith("inf"))
    err = next(line.split() for line in lines if line.startswith(" +-"))
    for column, name in enumerate(["D12", "k_T", "alpha_T", "lambda", "eta"], start=1):
        lim = doc["limits"][name]
        assert lim["last"] == last[name]
        assert lim["orders"] == [0 if name in ("D12", "eta") else 1, 60]
        assert abs(lim["value"] - last[name]) <= lim["uncertainty"] < 1e-4 * abs(last[name])
        assert float(inf[column]) == pytest.approx(lim["value"], rel=1e-6)
        assert float(err[column]) == pytest.approx(lim["uncertainty"], rel=0.06)
    # The digits: 76 or 77 of 77 for every value, and the values to those digits.
    assert min(o[f"digits_{k}"] for o in doc["orders"] for k in ("D12", "k_T", "lambda")) >= 70
    text = doc["decimals"]["D12"][-1]
    assert len(text.split("e")[0].replace(".", "")) == last["digits_D12"]
    assert float(text) == last["D12"]
    head, rows, tail = read_csv(tmp_path / "r.csv")
    assert int(rows[-1]["N"]) == 60
    header = list(rows[0])
    limit, uncertainty = (dict(zip(header, t)) for t in tail)
    assert limit["N"] == "inf" and uncertainty["N"] == "inf_uncertainty"
    assert float(limit["D12"]) == doc["limits"]["D12"]["value"]
    assert float(uncertainty["lambda"]) == doc["limits"]["lambda"]["uncertainty"]
    assert float(limit["eta"]) == doc["limits"]["eta"]["value"]
    assert doc["units"]["eta"] == "Pa s" and float(rows[-1]["eta"]) == last["eta"]
    assert limit["D_T"] == ""  # no limit of D_T is extrapolated


def test_exact_engine_stages_on_stderr(run_cli):
    out = run_cli("--orders", "0-30", "--progress", "--precision", "128")
    assert out.returncode == 0, out.stderr
    lines = out.stderr.splitlines()
    stages = [line for line in lines if not line.startswith("order ")]
    for prefix in ("building the matrix (order 30, 128 bits)",
                   "solving every order (order 30, 128 bits)",
                   "checking at twice the precision (order 30, 256 bits)"):
        mine = [line for line in stages if line.startswith(prefix)]
        assert mine and "100%" in mine[-1], prefix
        percents = [int(re.search(r": +(\d+)%", line).group(1)) for line in mine]
        assert percents == sorted(set(percents))  # each tenth once, in order
        # until the end, each line says how long the stage has left
        assert all(re.search(r", about \d+\.\d s left$", line)
                   for line, pc in zip(mine, percents) if 0 < pc < 100)
    assert len(stages) == sum(1 for line in stages if line.startswith(
        ("building", "solving", "checking")))
    # one line per order, in order, while the orders are solved: after the matrix,
    # before the check of any order (and before the viscosity's stages)
    orders = [i for i, line in enumerate(lines) if line.startswith("order ")]
    assert [lines[i].split()[1] for i in orders] == [f"{N}/30" for N in range(31)]
    last_build = max(i for i, line in enumerate(lines) if line.startswith("building the matrix"))
    first_check = min(i for i, line in enumerate(lines)
                      if line.startswith(("checking at twice", "building the viscosity")))
    assert last_build < orders[0] and orders[-1] < first_check


def test_blas_runs_on_one_thread(run_cli):
    # After a run, the process holds no BLAS worker threads (numpy loaded inside main).
    out = run_cli("-N", "3", code="import atexit, os\n"
                  "atexit.register(lambda: print('threads', len(os.listdir('/proc/self/task'))))")
    assert out.returncode == 0, out.stderr
    assert out.stdout.splitlines()[-1] == "threads 1"


def test_a_library_that_cannot_load_is_named_in_the_one_line_error():
    # The package's message (the extension and the library, and what to install) wins
    # over the loader's; a third-party library's advice falls back to the innermost line.
    from fluxmere_transport._extensions import _library_error
    from fluxmere_transport.cli.command import _first_reason

    loader = ImportError("/lib/x86_64-linux-gnu/libmpfr.so.6: file too short")
    ours = _library_error("fluxmere_transport._core", loader)
    ours.__cause__ = loader
    assert _first_reason(ours).startswith("the extension module fluxmere_transport._core is "
                                          "installed, but the shared library libmpfr.so.6 (MPFR")
    advice = ImportError("IMPORTANT: PLEASE READ THIS FOR ADVICE\n...")
    advice.__cause__ = ImportError("libopenblas.so.0: failed to map segment from shared object")
    assert _first_reason(advice) == "libopenblas.so.0: failed to map segment from shared object"
