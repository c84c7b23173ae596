"""Where the linear system comes from: every matrix construction goes through
:func:`build_system`, so another engine is one more entry in :data:`ENGINES` (and a
change of :data:`DEFAULT_ENGINE`)."""

from __future__ import annotations

from typing import Callable, Dict, NamedTuple, Tuple

import numpy as np

from ._validate import order
from .mixture import Mixture

System = Tuple[np.ndarray, np.ndarray]


class Engine(NamedTuple):
    """An engine: ``build(mixture, N)`` returns (A, delta) of order N as float arrays of
    shape (2N+1, 2N+1) and (2N+1,), row and entry p+N for p = -N..N, with the model's
    normalisation (only delta[N] non-zero, delta[N] = 1.5 sqrt(kB T_ref / m0) for the
    engine's own reference temperature T_ref, which cancels in every coefficient)."""

    build: Callable[[Mixture, int], System]
    max_order: int
    description: str
    limits: str  #: what goes wrong at high orders, quoted when a solve fails


def _import_fluxmere():
    try:
        import fluxmere
    except ImportError as e:  # pragma: no cover - depends on the installation
        raise ImportError(
            "the extension module fluxmere is not built or not installed: build it first "
            "(see README: bash scripts/main.sh, or pip install . from a checkout)") from e
    return fluxmere


def _build_double(mixture: Mixture, N: int) -> System:
    model = _import_fluxmere().cpp_Fluxmere(
        list(mixture.masses), mixture.sigma_matrix, list(mixture.mole_fractions), N)
    return (np.array(model.A_matrix, dtype=np.float64),
            np.array(model.delta_vector, dtype=np.float64))


ENGINES: Dict[str, Engine] = {
    # The model refuses orders above 82.
    "double": Engine(_build_double, 82, "the fluxmere extension's double-precision sums",
                     "its sums lose digits beyond N ~ 8, the matrix stops being positive "
                     "definite from N ~ 13 for unequal masses and overflows from N ~ 24"),
}
DEFAULT_ENGINE = "double"


def engine_named(engine: object) -> Engine:
    """The registered engine called ``engine``; ValueError for any other name."""
    if not isinstance(engine, str) or engine not in ENGINES:
        raise ValueError(f"engine must be one of {', '.join(map(repr, ENGINES))}; got {engine!r}")
    return ENGINES[engine]


def build_system(mixture: Mixture, N: int, engine: str = DEFAULT_ENGINE) -> System:
    """(A, delta) of order N for ``mixture``: A [shape (2N+1, 2N+1)] symmetric, delta
    [shape (2N+1,), a speed in m/s at the engine's reference temperature]."""
    if not isinstance(mixture, Mixture):
        raise ValueError(f"mixture must be a Mixture; got {type(mixture).__name__}")
    e = engine_named(engine)
    N = order("N", N, 0, e.max_order)
    return e.build(mixture, N)
