"""The one place where the extensions' NotPositiveDefinite becomes the package's
SolveError, with its remedy."""

from __future__ import annotations

import contextlib
from typing import Iterator

from ..solve import SolveError
from .extensions import import_core

#: What goes wrong with the exact engine at high orders, quoted when a solve fails.
EXACT_BREAKDOWN = ("a leading block is not positive definite at the working precision: "
                   "raise the precision")


@contextlib.contextmanager
def solve_failure(precision: int, viscosity: bool = False) -> Iterator[None]:
    """Turns the extensions' NotPositiveDefinite (a leading block of an exact or
    energy-node matrix at ``precision`` bits) into a SolveError with its remedy:
    the exact engine's limits, or for the ``viscosity`` a higher precision."""
    try:
        yield
    except import_core().NotPositiveDefinite as e:
        if viscosity:
            raise SolveError(f"viscosity: {e}; raise the precision (now {precision} "
                             f"bits)") from None
        raise SolveError(f"{e}; the exact engine is limited ({EXACT_BREAKDOWN}, "
                         f"now {precision} bits)") from None
