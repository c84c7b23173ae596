"""The documentation's figures, drawn at every build by the installed package itself
(the same plotting functions as the command line's ``--plot``), into ``_figures/``
beside the pages (not kept in git). Small cases, so that they take a few seconds."""

import os
import time

from sphinx.util import logging

logger = logging.getLogger(__name__)

FOLDER = "_figures"
ATM = 101325.0  # [Pa]


def _tracer():
    from fluxmere_transport import Mixture
    return Mixture((0.39948, 39.948), (3.64, 3.64), 0.001, mass_unit="u",
                   length_unit="angstrom")


def _he_ar_lennard_jones():
    from fluxmere_transport import LennardJones, Mixture
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    return Mixture((4.002602, 39.948), (he, ar), 0.5, mass_unit="u")


def convergence_png() -> bytes:
    """Every order of a light tracer in a heavy gas against its limit N -> infinity."""
    from fluxmere_transport import series
    from fluxmere_transport.cli.plot import figure_bytes
    s = series(_tracer(), 30, T=300.0, p=ATM)
    return figure_bytes(s, "png", title="light tracer (m1/m2 = 0.01, x1 = 0.001) in a "
                                        "heavy gas, rigid spheres, 300 K, 1 atm, N = 0..30")


def temperature_sweep_png() -> bytes:
    """He-Ar with Lennard-Jones potentials, N = 10, 200-1000 K."""
    from fluxmere_transport import temperature_sweep
    from fluxmere_transport.cli.plot import sweep_figure_bytes
    sw = temperature_sweep(_he_ar_lennard_jones(), 10, range(200, 1001, 50), ATM)
    return sweep_figure_bytes(sw, "png", title="He-Ar, Lennard-Jones, x1 = 0.5, 1 atm, N = 10")


FIGURES = {"convergence.png": convergence_png, "temperature-sweep.png": temperature_sweep_png}


def _write_if_changed(path: str, data: bytes) -> None:
    # Replaced whole (a temporary file renamed over it), and only when it differs, so
    # that an unchanged figure does not make Sphinx rewrite the pages that show it.
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    temporary = f"{path}.tmp{os.getpid()}"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def draw(app) -> None:
    import matplotlib
    matplotlib.use("Agg")
    folder = os.path.join(app.srcdir, FOLDER)
    os.makedirs(folder, exist_ok=True)
    for name, make in FIGURES.items():
        start = time.perf_counter()
        _write_if_changed(os.path.join(folder, name), make())
        logger.info("figure %s/%s drawn in %.1f s", FOLDER, name, time.perf_counter() - start)


def setup(app):
    app.connect("builder-inited", draw)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
