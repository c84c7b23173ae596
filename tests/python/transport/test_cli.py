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
    (["-N", "83"], r"--max-order must be <= 82"),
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
    out = run_cli("-N", "14", "--json", "r.json")
    assert out.returncode == 1 and out.stdout == ""
    assert out.stderr.count("\n") == 1 and "order N = 14" in out.stderr
    assert os.listdir(tmp_path) == []


def test_progress_lines(run_cli):
    out = run_cli("-N", "3", "--progress")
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


def test_console_script():
    script = shutil.which("fluxmere-transport",
                          path=str(Path(sys.executable).parent) + os.pathsep + os.environ["PATH"])
    assert script is not None, "the fluxmere-transport console script is not installed"
    out = subprocess.run([script, "-N", "1", "--x1", "0.2"], capture_output=True, text=True,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    assert sorted(table_rows(out.stdout)) == [0, 1]
