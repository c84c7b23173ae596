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
from .assembly import assemble, scaled
from .flux_laws import coefficients
from .linear_algebra import cholesky, forward, inner
from .pair_blocks import diffusion_blocks, viscosity_blocks
from .species_mixture import SpeciesMixture

#: Guard digits of the decimal arithmetic beyond those of the binary matrices.
GUARD_DIGITS = 12


def _texts(mixture: SpeciesMixture, i: int, j: int, N: int, precision: int, T: float,
           viscosity: bool, check: bool):
    pair = mixture.pair(i, j)
    store = pair_models.model_store((mixture.key(), N, precision))
    if mixture.has_potentials:
        return pair_models.potential_texts(pair, N, precision, T, viscosity, check, store)
    return pair_models.rigid_sphere_texts(pair, N, 2 * precision if check else precision, viscosity,
                                          store)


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
        blocks = {}
        for i, j, _ in mixture.pairs():
            E, F = _texts(mixture, i, j, N, precision, T, False, check)
            blocks[(i, j)] = diffusion_blocks(E, F, N, m[i] / (m[i] + m[j]), m[j] / (m[i] + m[j]))
        A = scaled(assemble(K, N, x, blocks), to_si)
        m_ref = max(m)
        mu = [xi * (mi / m_ref).sqrt() for xi, mi in zip(x, m)]
        c = sum((A[i][i] for i in range(K)), Decimal(0)) / sum((u * u for u in mu), Decimal(0))
        for i in range(K):
            for j in range(K):
                A[i][j] += c * mu[i] * mu[j]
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
        eta = _eta_series(mixture, eta_order, x, kT, to_si, precision, T, check) if eta_order is not None else []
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


def _eta_series(mixture: SpeciesMixture, N: int, x: List[Decimal], kT: Decimal, to_si: Decimal,
                precision: int, T: float, check: bool) -> List[Decimal]:
    """eta [Pa s] of every order 0..N: (5/2) w^T M^-1 w, w = sqrt(kT) x on the order-0
    functions."""
    K = mixture.K
    blocks = {(i, j): viscosity_blocks(*_texts(mixture, i, j, N, precision, T, True, check), N)
              for i, j, _ in mixture.pairs()}
    M = scaled(assemble(K, N, x, blocks), to_si)
    L = cholesky(M)
    w = [kT.sqrt() * xi for xi in x] + [Decimal(0)] * (K * N)
    yw = forward(L, w)
    return [Decimal("2.5") * inner(yw, yw, K * (order + 1)) for order in range(N + 1)]
