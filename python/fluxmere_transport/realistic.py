"""The expansion of a binary mixture with realistic potentials, as a series over the
Sonine order: the matrix of the energy-node engine at one temperature, solved for
every order N = 0..N_max at a working precision and again at twice it.

The results are in the normalisation of the exact engine (its matrix is built with
the prefactors of T = 100 K; the temperature enters through T* = kB T / eps of each
pair), the same as :meth:`fluxmere_transport._exact.ExactModel.solve_series`, so the
package's SI rescaling and coefficient formulas apply to them unchanged.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Sequence, Tuple

import numpy as np

from ._validate import order, positive, real
from .constants import kB
from .potentials import Potential, lorentz_berthelot

__all__ = ["PotentialSeries", "series_for_potentials", "MAX_ORDER"]

#: The highest order (the cross-section tables then hold l = 1..N+1).
MAX_ORDER = 80


@dataclass(frozen=True)
class PotentialSeries:
    """d0, a0, t^T a per order N = 0..N_max (float arrays, the exact engine's
    normalisation), k_T = a0/d0 (NaN at N = 0), and the digits on which the working
    and the doubled precision agree for each (an estimate of the arithmetic's
    digits; the cross-sections' own error is not in it)."""

    orders: np.ndarray
    d0: np.ndarray
    a0: np.ndarray
    tTa: np.ndarray
    k_T: np.ndarray
    digits_d0: np.ndarray
    digits_tTa: np.ndarray
    T: float
    potentials: Tuple[Potential, Potential, Potential]

    def __repr__(self) -> str:
        return (f"PotentialSeries(N = 0..{int(self.orders[-1])}, T = {self.T!r} K, "
                f"d0[-1] = {self.d0[-1]!r}, k_T[-1] = {self.k_T[-1]!r})")


def _agreement(a: Sequence[str], b: Sequence[str]) -> np.ndarray:
    from decimal import Decimal
    out = []
    for x, y in zip(a, b):
        X, Y = Decimal(x), Decimal(y)
        if X == Y:
            out.append(77)
        elif Y == 0:
            out.append(0)
        else:
            out.append(max(0, int(math.floor(-float(abs((X - Y) / Y).log10())))))
    return np.array(out)


def series_for_potentials(masses: Sequence[float], potentials: Sequence[Potential], x1: float, N_max: int,
                          T: float, *, precision: int = 256) -> PotentialSeries:
    """The series for masses (m1, m2) [kg], potentials (p11, p22) or (p11, p22, p12)
    (without p12, Lorentz-Berthelot of the like pairs), mole fraction x1, orders
    0..N_max (<= 80), temperature T [K]."""
    try:
        m1, m2 = masses
    except (TypeError, ValueError):
        raise ValueError(f"masses must be two particle masses [kg]; got {masses!r}") from None
    m1_, m2_ = positive("masses[0]", m1), positive("masses[1]", m2)
    pots = tuple(potentials) if isinstance(potentials, (tuple, list)) else None
    if pots is None or len(pots) not in (2, 3) or not all(isinstance(p, Potential) for p in pots):
        raise ValueError(f"potentials must be 2 or 3 Potential values (p11, p22[, p12]); got {potentials!r}")
    p11, p22 = pots[0], pots[1]
    p12 = pots[2] if len(pots) == 3 else lorentz_berthelot(p11, p22)
    x = real("x1", x1)
    if not 0.0 <= x <= 1.0:
        raise ValueError(f"x1 must be between 0 and 1; got {x!r}")
    N = order("N_max", N_max, 0, MAX_ORDER)
    T_ = positive("T", T)
    prec = order("precision", precision, 53, 8192)
    from . import _collision
    runs = []
    for bits in (prec, 2 * prec):
        model = _collision.EnergyNodeModel(m1_, m2_, p11.sigma, p22.sigma, p12.sigma, x, N, bits)
        runs.append(model.series(p11._core, p22._core, p12._core, kB * T_ / p11.eps, kB * T_ / p22.eps,
                                 kB * T_ / p12.eps))
    work, check = runs
    d0 = np.array([float(v) for v in work["d0"]])
    a0 = np.array([float(v) for v in work["a0"]])
    tTa = np.array([float(v) for v in work["tTa"]])
    k_T = np.where(np.arange(N + 1) >= 1, a0 / d0, np.nan)
    return PotentialSeries(np.arange(N + 1), d0, a0, tTa, k_T, _agreement(work["d0"], check["d0"]),
                           _agreement(work["tTa"], check["tTa"]), T_, (p11, p22, p12))
