"""The K-species systems of every order 0..N at one temperature, solved in decimals
at the working precision and again at the check's (rigid spheres: twice the bits;
pair potentials: the binary engine's check rule), and their coefficients.

The diffusion problem's matrix is singular along the momentum (sqrt(m_i) on every
phi_i^0); the solution wanted has sum_i x_i sqrt(m_i) a_i0 = 0. Adding c mu mu^T with
mu_i0 = x_i sqrt(m_i) (c > 0) makes it positive definite and gives exactly that
solution: with A nu = 0 and nu^T b = 0 for every driving term, nu^T (A + c mu mu^T) a =
c (nu^T mu)(mu^T a) = 0. The choice is the same for every species, so relabelling them
permutes the results.
"""

from __future__ import annotations

from decimal import Decimal, localcontext
from typing import Dict, List, Optional, Tuple

from ..constants import kB
from ..engines.digits import digits_of_precision
from ..engines.si_scaling import decimal_si_factors
from . import pair_models
from .assembly import assemble, like_pairs, scaled
from .flux_laws import coefficients
from ..engines.failures import solve_failure
from .linear_algebra import cholesky, forward, inner
from .pair_blocks import (diffusion_blocks, diffusion_part_blocks, viscosity_blocks,
                          viscosity_part_blocks)
from .mixture import SpeciesMixture

#: Guard digits of the decimal arithmetic beyond those of the binary matrices.
GUARD_DIGITS = 12


def _blocks(mixture: SpeciesMixture, N: int, precision: int, T: float, viscosity: bool,
            check: bool, m: List[Decimal]):
    """The pair blocks of every pair (i, j), i < j, of the diffusion or the viscosity
    problem, and the like-pair blocks by species (None: those of the pair blocks). For
    potentials, each pair's unlike part and, from about K/2 pairs, the like parts: every
    pair's moments once."""
    store = pair_models.model_store((mixture.key(), N, precision))

    def make(i: int, j: int, a, b):
        if viscosity:
            return (viscosity_part_blocks if mixture.has_potentials else viscosity_blocks)(a, b, N)
        M = m[i] + m[j]
        return (diffusion_part_blocks if mixture.has_potentials else diffusion_blocks)(a, b, N, m[i] / M, m[j] / M)

    if not mixture.has_potentials:
        bits = 2 * precision if check else precision
        return {(i, j): make(i, j, *pair_models.rigid_sphere_texts(pair, N, bits, viscosity, store))
                for i, j, pair in mixture.pairs()}, None

    def part(i: int, j: int, which: str):
        return pair_models.potential_part_text(mixture.pair(i, j), N, precision, T, viscosity, check, which, store)

    pairs = {(i, j): make(i, j, part(i, j, "unlike"), None) for i, j, _ in mixture.pairs()}
    likes: Dict[int, list] = {}
    for i, j in like_pairs(mixture.K):
        b = make(i, j, None, part(i, j, "like"))
        likes.setdefault(i, b.like_i)
        likes.setdefault(j, b.like_j)
    return pairs, likes


def _bits(mixture: SpeciesMixture, precision: int, check: bool) -> int:
    if not check:
        return precision
    if mixture.has_potentials:
        from ..engines.potential import CHECK_EXTRA_BITS
        return precision + CHECK_EXTRA_BITS
    return 2 * precision


def solve_orders(mixture: SpeciesMixture, N: int, T: float, n: float, precision: int,
                 check: bool, eta_order: Optional[int]) -> List[Dict[str, object]]:
    """The coefficients of every order 0..N (Decimals, SI units) from the working
    (``check`` False) or the check systems; eta up to ``eta_order`` (None: none)."""
    K = mixture.K
    with localcontext() as ctx:
        ctx.prec = digits_of_precision(_bits(mixture, precision, check)) + GUARD_DIGITS
        x = [Decimal(v) for v in mixture.mole_fractions]
        m = [Decimal(v) for v in mixture.masses]
        s, rho = decimal_si_factors(T)
        to_si = s / rho  # the 100 K model matrices to SI at T
        kT = Decimal(kB) * Decimal(T)
        nD = Decimal(n)
        A = scaled(assemble(K, N, x, *_blocks(mixture, N, precision, T, False, check, m)), to_si)
        m_ref = max(m)
        mu = [xi * (mi / m_ref).sqrt() for xi, mi in zip(x, m)]
        c = sum((A[i][i] for i in range(K)), Decimal(0)) / sum((u * u for u in mu), Decimal(0))
        for i in range(K):
            for j in range(K):
                A[i][j] += c * mu[i] * mu[j]
        with solve_failure(_bits(mixture, precision, check)):
            L = cholesky(A)
        size = K * (N + 1)
        unit = [forward(L, [Decimal(int(k == i)) for k in range(size)]) for i in range(K)]
        y = [xi * mi / sum((a * b for a, b in zip(x, m)), Decimal(0)) for xi, mi in zip(x, m)]
        forces = []
        for h in range(K):
            b = [Decimal(0)] * size
            for i in range(K):
                b[i] = Decimal("1.5") * (Decimal(int(i == h)) - y[i]) * (kT / m[i]).sqrt()
            forces.append(forward(L, b))
        thermal = None
        if N >= 1:
            t = [Decimal(0)] * size
            for i in range(K):
                t[K + i] = Decimal("-3.75") * x[i] * (kT / m[i]).sqrt()
            thermal = forward(L, t)
        eta = (_eta_series(mixture, eta_order, x, m, kT, to_si, precision, T, check)
               if eta_order is not None else [])
        out = []
        for order in range(N + 1):
            k = K * (order + 1)
            a_force = [[inner(unit[i], forces[h], k) for i in range(K)] for h in range(K)]
            a_thermal = tTa = None
            if thermal is not None and order >= 1:
                a_thermal = [inner(unit[i], thermal, k) for i in range(K)]
                tTa = inner(thermal, thermal, k)
            values = coefficients(x, m, nD, kT, Decimal(kB), a_force, a_thermal, tTa)
            values["eta"] = eta[order] if order < len(eta) else None
            out.append(values)
        return out


def _eta_series(mixture: SpeciesMixture, N: int, x: List[Decimal], m: List[Decimal], kT: Decimal,
                to_si: Decimal, precision: int, T: float, check: bool) -> List[Decimal]:
    """eta [Pa s] of every order 0..N: (5/2) w^T M^-1 w, w = sqrt(kT) x on the order-0
    functions."""
    K = mixture.K
    M = scaled(assemble(K, N, x, *_blocks(mixture, N, precision, T, True, check, m)), to_si)
    with solve_failure(_bits(mixture, precision, check), viscosity=True):
        L = cholesky(M)
    w = [kT.sqrt() * xi for xi in x] + [Decimal(0)] * (K * N)
    yw = forward(L, w)
    return [Decimal("2.5") * inner(yw, yw, K * (order + 1)) for order in range(N + 1)]
