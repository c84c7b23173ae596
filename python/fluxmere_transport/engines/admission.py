"""Requests refused before any work: each engine's ``admit`` raises the ValueError
that its extensions would raise for the request (their estimates of time and memory
beyond their limits), at the working precision and at the check's, and the viscosity's
when it is asked for."""

from __future__ import annotations

from typing import Callable

from ..mixture import Mixture
from . import potential
from .caps import MAX_VISCOSITY_ORDER
from .extensions import import_exact


def rigid_sphere_arguments(mixture: Mixture) -> tuple:
    return list(mixture.masses), mixture.sigma_matrix, list(mixture.mole_fractions)


def admit_exact(mixture: Mixture, N: int, precision: int) -> None:
    """The exact engine's model of order N, solved at the working precision and at
    twice it (pair potentials: the energy-node models of :mod:`.potential`)."""
    if mixture.potentials is not None:
        potential.check_request(mixture, N, precision)
        return
    import_exact().ExactModel.check_request(*rigid_sphere_arguments(mixture), N, precision,
                                             2 * precision)


def admit_double(mixture: Mixture, N: int, precision: int) -> None:
    """The exact reference of the double engine: its model solved at the working
    precision alone."""
    if mixture.potentials is None:
        import_exact().ExactModel.check_request(*rigid_sphere_arguments(mixture), N, precision,
                                                 precision)


def admit_viscosity(mixture: Mixture, N: int, precision: int) -> None:
    """Raises the ValueError that the viscosity engine of ``mixture`` would raise for a
    series of order N at ``precision`` bits (its orders up to its own bound), before any
    work."""
    if mixture.potentials is not None:
        potential.check_viscosity_request(potential.viscosity_order(N), precision)
        return
    import_exact().ExactViscosityModel.check_request(
        *rigid_sphere_arguments(mixture), min(N, MAX_VISCOSITY_ORDER), precision, 2 * precision)


def check_request(name: str, mixture: Mixture, N: int, admit: Callable[[Mixture, int, int], None],
                  precision: int, viscosity: bool) -> None:
    """Raises, before any work, the ValueError that a run of order N at ``precision``
    bits would raise at some stage: every estimate of time and memory (the engine's
    models at both precisions by its ``admit``, the viscosity's when asked for) against
    the extensions' limits. ``name`` (may be empty) prefixes the message."""
    try:
        admit(mixture, N, precision)
        if viscosity:
            admit_viscosity(mixture, N, precision)
    except ValueError as error:
        if not name:
            raise
        raise ValueError(f"{name}: {error}") from None
