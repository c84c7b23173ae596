import os
import subprocess
import sys

import pytest

from fluxmere_transport import Mixture

AMU = 1.66053906660e-27


@pytest.fixture
def spheres():
    """Hard spheres of diameter 3 Å: species 2 of 10 u, species 1 ``mass_ratio`` times
    as heavy, at mole fraction x1; optional diameters (sigma1, sigma2) in Å."""

    def make(mass_ratio, x1, diameters=(3.0, 3.0)):
        return Mixture((10.0 * mass_ratio, 10.0), diameters, x1,
                       mass_unit="u", length_unit="angstrom")

    return make


@pytest.fixture
def run_cli(tmp_path):
    """Runs ``python -m fluxmere_transport ARGS`` in tmp_path with pipes (so stderr is
    not a terminal); returns the CompletedProcess."""

    def run(*args, code=None):
        cmd = [sys.executable, "-m", "fluxmere_transport", *map(str, args)]
        if code is not None:  # run main() after some set-up code instead
            cmd = [sys.executable, "-c", code + "\nfrom fluxmere_transport.cli import main\n"
                   "sys.exit(main(sys.argv[1:]))", *map(str, args)]
        return subprocess.run(cmd, cwd=tmp_path, capture_output=True, text=True,
                              timeout=120)

    return run
