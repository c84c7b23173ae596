import signal

import pytest

import fluxmere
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
