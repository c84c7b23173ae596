"""Where the linear system comes from: every matrix construction goes through
:func:`build_system` (and every exact model through :func:`exact_model`), so another
engine is one more entry in :data:`ENGINES`.

Two engines:

- ``"exact"`` (the default): the package's own extension ``fluxmere_transport._exact``.
  The bracket sums are exact rationals (GMP), the matrix elements and the solves are in
  MPFR at ``precision`` bits (default 256), and every result is solved a second time at
  twice that precision to certify its digits. Orders up to :data:`MAX_EXACT_ORDER`.
- ``"double"``: the ``fluxmere`` extension's double-precision model, with a refined
  float solve. Its sums lose digits beyond N ~ 8 (see ``Engine.limits``).
"""

from __future__ import annotations

from typing import Callable, Dict, NamedTuple, Optional, Tuple

import numpy as np

from ._validate import callback, integer, order
from .mixture import Mixture

System = Tuple[np.ndarray, np.ndarray]
Progress = Optional[Callable[[int, int], None]]

#: Working precision of the exact engine [bits] unless the caller asks for another.
DEFAULT_PRECISION = 256
#: Accepted working precisions [bits]; the check runs at twice the working one, and the
#: engine takes at most 2**20 bits.
MIN_PRECISION, MAX_PRECISION = 53, 2 ** 19
#: Highest order of the exact engine: order 200 costs about 20 s on one core (the matrix
#: grows as N^3 big-number operations on numbers of ~N^2 bits).
MAX_EXACT_ORDER = 200
#: Threads of the exact engine: the engine's own bounds.
MAX_THREADS = 1024


class Engine(NamedTuple):
    """An engine: ``build(mixture, N, precision, threads, progress)`` returns (A, delta)
    of order N as float arrays of shape (2N+1, 2N+1) and (2N+1,), row and entry p+N for
    p = -N..N, with the model's normalisation (only delta[N] non-zero, delta[N] =
    1.5 sqrt(kB T_ref / m0) for the engine's reference temperature T_ref, which cancels
    in every coefficient). ``exact``: the transport results come from the engine's
    two-precision series (:func:`exact_model`), not from a float solve of A."""

    build: Callable[[Mixture, int, int, int, Progress], System]
    max_order: int
    description: str
    limits: str  #: what goes wrong at high orders, quoted when a solve fails
    exact: bool


def _import_fluxmere():
    try:
        import fluxmere
    except ImportError as e:  # pragma: no cover - depends on the installation
        raise ImportError(
            "the extension module fluxmere is not built or not installed: build it first "
            "(see README: bash scripts/main.sh, or pip install . from a checkout)") from e
    return fluxmere


def _import_exact():
    try:
        from . import _exact
    except ImportError as e:  # pragma: no cover - depends on the installation
        raise ImportError(
            "the exact engine fluxmere_transport._exact is not built or not installed: "
            "build it first (see README: bash scripts/main.sh, or pip install . from a "
            "checkout)") from e
    return _exact


def exact_model(mixture: Mixture, N: int, precision: int = DEFAULT_PRECISION,
                threads: int = 1, progress: Progress = None):
    """The exact engine's model of ``mixture`` at order N (arguments checked by the
    caller): exact sums, the matrix at ``precision`` bits; ``progress(done, total)``
    during its construction."""
    return _import_exact().ExactModel(
        list(mixture.masses), mixture.sigma_matrix, list(mixture.mole_fractions), N,
        precision=precision, threads=threads, progress=progress)


def not_positive_definite():
    """The exception class the exact engine raises for a matrix that is not SPD."""
    return _import_exact().NotPositiveDefinite


def _build_double(mixture: Mixture, N: int, precision: int, threads: int,
                  progress: Progress) -> System:
    model = _import_fluxmere().cpp_Fluxmere(
        list(mixture.masses), mixture.sigma_matrix, list(mixture.mole_fractions), N)
    return (np.array(model.A_matrix, dtype=np.float64),
            np.array(model.delta_vector, dtype=np.float64))


def _build_exact(mixture: Mixture, N: int, precision: int, threads: int,
                 progress: Progress) -> System:
    model = exact_model(mixture, N, precision, threads, progress)
    # The elements rounded once to the nearest double.
    return (np.array(model.A_matrix(), dtype=np.float64),
            np.array(model.delta_vector(), dtype=np.float64))


ENGINES: Dict[str, Engine] = {
    "exact": Engine(_build_exact, MAX_EXACT_ORDER,
                    "exact rational bracket sums, matrix and solves at a chosen precision",
                    "a leading block is not positive definite at the working precision: "
                    "raise the precision", True),
    # The model refuses orders above 82.
    "double": Engine(_build_double, 82, "the fluxmere extension's double-precision sums",
                     "its sums lose digits beyond N ~ 8, the matrix stops being positive "
                     "definite from N ~ 13 for unequal masses and overflows from N ~ 24",
                     False),
}
DEFAULT_ENGINE = "exact"


def engine_named(engine: object) -> Engine:
    """The registered engine called ``engine``; ValueError for any other name."""
    if not isinstance(engine, str) or engine not in ENGINES:
        raise ValueError(f"engine must be one of {', '.join(map(repr, ENGINES))}; got {engine!r}")
    return ENGINES[engine]


def check_options(engine: object, precision: object, threads: object) -> Tuple[Engine, int, int]:
    """The engine, the precision [bits] and the thread count after their checks (the
    same for both engines: the double engine's certified digits come from an exact model
    at this precision, see :class:`~fluxmere_transport.Transport`)."""
    e = engine_named(engine)
    return (e, integer("precision", precision, MIN_PRECISION, MAX_PRECISION),
            integer("threads", threads, 1, MAX_THREADS))


def build_system(mixture: Mixture, N: int, engine: str = DEFAULT_ENGINE, *,
                 precision: int = DEFAULT_PRECISION, threads: int = 1,
                 progress: Progress = None) -> System:
    """(A, delta) of order N for ``mixture``: A [shape (2N+1, 2N+1)] symmetric, delta
    [shape (2N+1,), a speed in m/s at the engine's reference temperature], as floats.
    For the exact engine these are its ``precision``-bit elements rounded to doubles;
    ``progress(done, total)`` is called during its construction (exact engine only)."""
    if not isinstance(mixture, Mixture):
        raise ValueError(f"mixture must be a Mixture; got {type(mixture).__name__}")
    e, precision_, threads_ = check_options(engine, precision, threads)
    N = order("N", N, 0, e.max_order)
    return e.build(mixture, N, precision_, threads_, callback("progress", progress))
