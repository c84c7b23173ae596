"""The three scripts in examples/, run as a user runs them, their outputs checked
against the physics (scaling with T, the Lorentz limit) and against the API."""

import csv
import math
import subprocess
import sys
from pathlib import Path

import pytest

from fluxmere_transport import Mixture, transport

EXAMPLES = Path(__file__).resolve().parents[3] / "examples"
PNG = b"\x89PNG\r\n\x1a\n"


def run(script, *args):
    out = subprocess.run([sys.executable, str(EXAMPLES / script), *map(str, args)],
                         capture_output=True, text=True, timeout=300)
    assert out.returncode == 0, out.stderr
    return out.stdout


def table(text):
    """The rows of a CSV after its leading '#' lines, as dicts."""
    lines = [line for line in text.splitlines() if not line.startswith("#")]
    return list(csv.DictReader(lines))


def test_temperature_sweep_scales_as_hard_spheres_do(tmp_path):
    plot = tmp_path / "sweep.png"
    rows = table(run("temperature_sweep.py", "--order", 5, "--points", 4, "--plot", plot)
                 .replace("\t", ","))
    assert len(rows) == 4
    T = [float(r["T [K]"]) for r in rows]
    assert T[0] == 200.0 and T[-1] == pytest.approx(2000.0, rel=1e-14)
    # At fixed pressure D12 ~ T^(3/2) and lambda ~ T^(1/2); k_T does not depend on T.
    d_scaled = [float(r["D12 [m^2/s]"]) / t ** 1.5 for r, t in zip(rows, T)]
    l_scaled = [float(r["lambda [W/(m K)]"]) / t ** 0.5 for r, t in zip(rows, T)]
    assert max(d_scaled) / min(d_scaled) - 1 < 1e-12
    assert max(l_scaled) / min(l_scaled) - 1 < 1e-12
    assert len({r["k_T"] for r in rows}) == 1
    assert plot.read_bytes().startswith(PNG)


def test_composition_table_reads_back_to_the_api_values(tmp_path):
    path = tmp_path / "ne-xe.csv"
    run("composition_table.py", "--order", 3, "--points", 3, path)
    text = path.read_text()
    assert text.startswith("# Ne-Xe hard spheres, T = 500 K, p = 200000 Pa")
    rows = table(text)
    assert [float(r["x1 [1]"]) for r in rows] == [0.25, 0.5, 0.75]
    ne_xe = Mixture((20.1797, 131.293), (2.58, 4.85), 0.5, mass_unit="u",
                    length_unit="angstrom")
    for row in rows:
        r = transport(ne_xe.with_mole_fractions(float(row["x1 [1]"])), 3, T=500.0, p=2e5)
        # Every float at full precision: the file gives back the very same doubles.
        assert float(row["D12 [m^2/s]"]) == r.D12 and float(row["k_T [1]"]) == r.k_T
        assert float(row["lambda [W/(m K)]"]) == r.lambda_
        assert int(row["digits_D12 [1]"]) == r.certified_digits["D12"]


def test_convergence_study_reaches_the_lorentz_limit(tmp_path):
    # A light tracer at vanishing concentration: D12 / [D12]_1 -> 32/(9 pi) and
    # alpha_T -> -1/2 as N -> infinity, while the first orders are far from both.
    plot = tmp_path / "convergence.png"
    rows = {r["coefficient"]: r for r in table(run(
        "convergence_study.py", "--mass-ratio", 1e-8, "--x1", 1e-8, "--orders", 60,
        "--plot", plot))}
    d12, alpha = rows["D12"], rows["alpha_T"]
    ratio = float(d12["limit"]) / float(d12["first approximation"])
    assert ratio == pytest.approx(32 / (9 * math.pi), rel=2e-5)
    assert float(d12["N_max value"]) / float(d12["first approximation"]) < ratio
    assert float(alpha["limit"]) == pytest.approx(-0.5, rel=1e-4)
    assert float(alpha["first approximation"]) == pytest.approx(-5 / 13, rel=1e-6)
    # The error falls roughly as N^-2.
    assert 1.5 < float(d12["exponent"]) < 2.5
    assert plot.read_bytes().startswith(PNG)
