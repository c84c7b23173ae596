"""The command line as a user runs it: python -m fluxmere_transport in a subprocess."""

import csv
import json
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from fluxmere_transport import DEFAULT_MIXTURE, series


def table_rows(stdout):
    """{N: [columns]} of the printed table."""
    return {int(line.split()[0]): line.split() for line in stdout.splitlines()
            if line.split() and line.split()[0].isdigit()}


def test_default_mixture_table(run_cli):
    out = run_cli()
    assert out.returncode == 0, out.stderr
    assert out.stderr == ""  # no terminal, no --progress: no progress lines
    rows = table_rows(out.stdout)
    assert sorted(rows) == [0, 1, 2, 3, 4, 5]
    expected = series(DEFAULT_MIXTURE, 5, 300.0, 101325.0)
    for N, row in rows.items():
        assert float(row[1]) == pytest.approx(expected.results[N].D12, rel=1e-6)
    assert rows[0][2:8] == ["-"] * 6  # thermal quantities and changes need N >= 1
    assert float(rows[5][4]) == pytest.approx(expected.results[5].lambda_, rel=1e-6)
    assert "T = 300 K, p = 101325 Pa" in out.stdout


def test_json_and_csv_round_trip(run_cli, tmp_path):
    out = run_cli("--masses", "20", "2", "--diameters", "3", "2.5", "--x1", "0.3",
                  "-T", "450", "-p", "2", "--pressure-unit", "bar", "-N", "4",
                  "--min-order", "1", "--json", "r.json", "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    doc = json.loads((tmp_path / "r.json").read_text())
    with open(tmp_path / "r.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert doc["T_K"] == 450.0 and doc["p_Pa"] == 2e5 and doc["N_max"] == 4
    assert doc["mixture"]["mole_fractions"] == [0.3, 0.7]
    assert [o["N"] for o in doc["orders"]] == [1, 2, 3, 4] == [int(r["N"]) for r in rows]
    for o, r in zip(doc["orders"], rows):
        assert list(r) == list(o)
        for key, text in r.items():
            # both exact (shortest round-trip decimals); missing values empty and null
            assert (None if text == "" else float(text)) == o[key]
    assert doc["orders"][0]["rel_change_k_T"] is None  # k_T(N=0) does not exist
    assert doc["orders"][1]["rel_change_k_T"] == pytest.approx(
        doc["orders"][1]["k_T"] / doc["orders"][0]["k_T"] - 1, rel=1e-12)
    # heavy species 1 goes to the cold side: k_T > 0
    assert all(o["k_T"] > 0 for o in doc["orders"])
    assert not [p for p in os.listdir(tmp_path) if p.endswith(".tmp")]


@pytest.mark.parametrize("name", ["conv.png", "conv.SVG"])
def test_plot_files(run_cli, tmp_path, name):
    out = run_cli("-N", "3", "--plot", name)
    assert out.returncode == 0, out.stderr
    data = (tmp_path / name).read_bytes()
    if name.endswith(".png"):
        assert data.startswith(b"\x89PNG\r\n\x1a\n") and data[12:16] == b"IHDR"
    else:
        root = ET.fromstring(data)
        assert root.tag == "{http://www.w3.org/2000/svg}svg"
        # matplotlib writes the spaces of SVG text as no-break spaces
        text = "".join(root.itertext()).replace("\xa0", " ")
        assert "Sonine order N" in text and "m²/s" in text and "W/(m K)" in text


@pytest.mark.parametrize("args, message", [
    (["--x1", "1.5"], r"mole_fractions \(x1\) must lie in \[0, 1\]"),
    (["--x1", "0"], r"need both species present"),
    (["--masses", "4", "-1"], r"masses\[1\] must be finite and positive"),
    (["--masses", "4"], r"--masses: expected 2 arguments"),
    (["--diameters", "2", "nan"], r"diameters\[1\] must be finite and positive"),
    (["--mass-unit", "lb"], r"--mass-unit: invalid choice"),
    (["-T", "-5"], r"T must be finite and positive"),
    (["-p", "0"], r"p must be finite and positive"),
    (["-p", "1", "--density", "1e25"], r"not allowed with argument"),
    (["--pressure-unit", "bar"], r"--pressure-unit: needs --pressure"),
    (["-N", "-1"], r"--max-order must be an integer >= 0"),
    (["-N", "x"], r"argument -N/--max-order: invalid int value"),
    (["-N", "83", "--engine", "double"], r"--max-order must be <= 82 for the double engine"),
    (["-N", "201"], r"--max-order must be <= 200 for the exact engine"),
    (["--orders", "5-3"], r"--orders must be A-B with integers 0 <= A <= B; got '5-3'"),
    (["--orders", "0-x"], r"--orders must be A-B"),
    (["--orders", "0-3", "-N", "4"], r"--orders: not allowed with --max-order or --min-order"),
    (["--precision", "52"], r"--precision must be between 53 and 524288 bits; got 52"),
    (["--threads", "0"], r"--threads must be between 1 and 1024; got 0"),
    (["--engine", "quad"], r"--engine: invalid choice: 'quad'"),
    (["-N", "3", "--min-order", "4"], r"--min-order must lie in \[0, --max-order = 3\]"),
    (["--plot", "conv.pdf"], r"--plot: the file name must end in .png or .svg"),
    (["-N", "0", "--plot", "conv.png"], r"--plot: the convergence plot needs --max-order >= 1"),
    (["--csv", "missing/r.csv"], r"--csv: the directory 'missing' does not exist"),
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
                  code="import sys; sys.modules['matplotlib'] = None")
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


def test_progress_when_stderr_is_a_terminal(tmp_path):
    main_fd, tty_fd = pty.openpty()
    try:
        out = subprocess.run([sys.executable, "-m", "fluxmere_transport", "-N", "2"],
                             cwd=tmp_path, stdout=subprocess.PIPE, stderr=tty_fd, timeout=120)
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
    assert out.returncode == 0
    assert seen.decode().count("done,") == 3
    assert len(table_rows(out.stdout.decode())) == 3
    # the exact engine's stages, updated in place on one line
    assert "\rbuilding the matrix (order 2, 256 bits): 100%" in seen.decode()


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
    assert f"({engine} engine)" in out.stdout
    expected = series(DEFAULT_MIXTURE, 5, 300.0, 101325.0, engine=engine)
    for N, row in table_rows(out.stdout).items():
        assert float(row[1]) == pytest.approx(expected.results[N].D12, rel=1e-6)
        shown = row[8].split("/")  # digits of D12/k_T/lambda
        assert int(shown[0]) == expected.results[N].certified_digits["D12"] >= digits
        assert shown[1:] == (["-", "-"] if N == 0 else [
            str(expected.results[N].certified_digits[k]) for k in ("k_T", "lambda")])
    assert "extrapolation needs at least 8 orders" in out.stdout  # N = 0..5 is too short


def test_light_tracer_limits_in_table_json_and_csv(run_cli, tmp_path):
    out = run_cli("--masses", "0.39948", "39.948", "--x1", "0.001", "--orders", "20-60",
                  "--json", "r.json", "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    doc = json.loads((tmp_path / "r.json").read_text())
    assert doc["engine"] == "exact" and doc["precision_bits"] == 256
    assert doc["check_precision_bits"] == 512
    assert [o["N"] for o in doc["orders"]] == list(range(20, 61))
    last = doc["orders"][-1]
    lines = out.stdout.splitlines()
    inf = next(line.split() for line in lines if line.startswith("inf"))
    err = next(line.split() for line in lines if line.startswith(" +-"))
    for column, name in enumerate(["D12", "k_T", "alpha_T", "lambda"], start=1):
        lim = doc["limits"][name]
        assert lim["last"] == last[name] and lim["orders"] == [0 if name == "D12" else 1, 60]
        assert abs(lim["value"] - last[name]) <= lim["uncertainty"] < 1e-4 * abs(last[name])
        assert float(inf[column]) == pytest.approx(lim["value"], rel=1e-6)
        assert float(err[column]) == pytest.approx(lim["uncertainty"], rel=0.06)
    # The digits: 76 or 77 of 77 for every value, and the values to those digits.
    assert min(o[f"digits_{k}"] for o in doc["orders"] for k in ("D12", "k_T", "lambda")) >= 70
    text = doc["decimals"]["D12"][-1]
    assert len(text.split("e")[0].replace(".", "")) == last["digits_D12"]
    assert float(text) == last["D12"]
    with open(tmp_path / "r.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert [r["N"] for r in rows[-2:]] == ["inf", "inf_uncertainty"]
    assert float(rows[-2]["D12"]) == doc["limits"]["D12"]["value"]
    assert float(rows[-1]["lambda"]) == doc["limits"]["lambda"]["uncertainty"]
    assert rows[-2]["D_T"] == "" and int(rows[-3]["N"]) == 60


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
    assert len(stages) == sum(1 for line in stages if line.startswith(
        ("building", "solving", "checking")))
    # one line per order once every order is solved
    assert lines[len(stages):] == [line for line in lines if line.startswith("order ")]
    assert len(lines) - len(stages) == 31


def test_ctrl_c_exits_130_and_writes_nothing(tmp_path):
    # Order 200 takes ~20 s; Ctrl-C once the matrix is under way.
    proc = subprocess.Popen(
        [sys.executable, "-m", "fluxmere_transport", "--orders", "0-200", "--progress",
         "--json", "r.json", "--csv", "r.csv"],
        cwd=tmp_path, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        first = proc.stderr.readline()
        assert first.startswith("building the matrix (order 200, 256 bits)"), first
        pressed = time.perf_counter()
        proc.send_signal(signal.SIGINT)
        stdout, stderr = proc.communicate(timeout=60)
        waited = time.perf_counter() - pressed
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    assert proc.returncode == 130 and stdout == ""
    assert stderr.splitlines()[-1] == "fluxmere-transport: interrupted"
    assert all(line.startswith("building the matrix") for line in stderr.splitlines()[:-1])
    assert waited < 5.0  # stopped, not finished
    assert os.listdir(tmp_path) == []
