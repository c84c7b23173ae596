import signal
import subprocess
import sys

import pytest

import fluxmere
from fluxmere_transport import Mixture
from mixtures import TEST_MIXTURE


@pytest.fixture(scope="session")
def mixture_args():
    """Masses, diameter matrix and mole fractions of the test mixture."""
    return TEST_MIXTURE


@pytest.fixture(scope="session")
def model():
    """The test mixture at order N = 5."""
    return fluxmere.cpp_Fluxmere(*TEST_MIXTURE, 5)


@pytest.fixture
def ctrl_c_raises():
    """Python's own SIGINT handler for the test, also where the suite runs with SIGINT
    ignored (under nohup or "&")."""
    saved = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, saved)


@pytest.fixture
def spheres():
    """Hard spheres of diameter 3 Å: species 2 of 10 u, species 1 ``mass_ratio`` times
    as heavy, at mole fraction x1; optional diameters (sigma1, sigma2) in Å."""

    def make(mass_ratio, x1, diameters=(3.0, 3.0)):
        return Mixture((10.0 * mass_ratio, 10.0), diameters, x1,
                       mass_unit="u", length_unit="angstrom")

    return make


# The command line as the console script runs it, with SIGINT, SIGTERM and SIGHUP
# reset in the child itself: under nohup or "&" the suite inherits them ignored, and
# the interruption tests would then test nothing.
CLI_PRELUDE = ("import signal, sys\n"
               "signal.signal(signal.SIGINT, signal.default_int_handler)\n"
               "signal.signal(signal.SIGTERM, signal.SIG_DFL)\n"
               "signal.signal(signal.SIGHUP, signal.SIG_DFL)\n")
CLI_MAIN = "from fluxmere_transport.cli import main\nsys.exit(main(sys.argv[1:]))\n"


def cli_argv(*args, code=""):
    """The argv of a command-line run with ARGS, after the set-up ``code``."""
    return [sys.executable, "-c", CLI_PRELUDE + code + "\n" + CLI_MAIN, *map(str, args)]


@pytest.fixture
def cli():
    """:func:`cli_argv`, for tests that start the process themselves."""
    return cli_argv


@pytest.fixture
def run_cli(tmp_path):
    """Runs the command line with ARGS in tmp_path with pipes (so stderr is not a
    terminal), after the optional set-up ``code``; returns the CompletedProcess."""

    def run(*args, code="", text=True, **kwargs):
        return subprocess.run(cli_argv(*args, code=code), cwd=tmp_path, capture_output=True,
                              text=text, timeout=120, **kwargs)

    return run
