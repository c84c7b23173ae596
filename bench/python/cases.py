"""What the benchmarks share: the mixtures they time and the ways to start cold."""

import subprocess
import sys

from fluxmere_transport import LennardJones, Mixture, potentials
from fluxmere_transport.potentials import lorentz_berthelot

#: Atomic mass unit [kg].
AMU = 1.66053906660e-27


def he_ar_potentials():
    """He and Ar Lennard-Jones potentials and their Lorentz-Berthelot unlike pair."""
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    return he, ar, lorentz_berthelot(he, ar)


def he_ar(x1=0.5):
    """He-Ar with Lennard-Jones potentials. A mole fraction of its own gives a mixture
    whose energy-node models no earlier call has kept."""
    he, ar, _ = he_ar_potentials()
    return Mixture((4.002602, 39.948), (he, ar), x1, mass_unit="u")


def forget_cross_section_tables():
    """Potentials made after this compute their cross-section tables anew: the tables
    live in the potentials' cores, which potentials of one reduced shape share."""
    potentials._shared_cores.clear()


def fluxmere_transport_process(*args):
    """Runs ``python -m fluxmere_transport ARGS`` of the package this interpreter
    imports, its output discarded; fails if it fails."""
    subprocess.run([sys.executable, "-m", "fluxmere_transport", *args], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def python_process(code):
    """Runs ``python -c CODE`` in a fresh interpreter; fails if it fails."""
    subprocess.run([sys.executable, "-c", code], check=True)
