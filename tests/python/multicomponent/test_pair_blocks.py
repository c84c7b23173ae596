"""The pair brackets taken apart from the binary engines' matrices at two compositions,
or from the energy-node models' unlike and like parts at one, reassemble the binary
matrix at a third composition, to the last digits of the working precision: the binary
matrix is x1^2 L1 + x2^2 L2 + x1 x2 U with the order-0 function b_0 acting as
sqrt(M1) phi_1^0 on the pair's brackets."""

from decimal import Decimal, localcontext

import pytest

from fluxmere_transport import LennardJones, Mixture
from fluxmere_transport._core import potentials as _collision
from fluxmere_transport._core import rigid_sphere as _exact
from fluxmere_transport.engines import potential as pe
from fluxmere_transport.multicomponent import pair_models
from fluxmere_transport.multicomponent.pair_blocks import (diffusion_blocks, diffusion_part_blocks,
                                                           viscosity_blocks, viscosity_part_blocks)

N, X1, T = 5, 0.3, 300.0


def rigid():
    return Mixture((4.0, 40.0), (2.2, 3.6), 0.5, mass_unit="u", length_unit="angstrom")


def lennard_jones():
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    return Mixture((4.002602, 39.948), (he, ar), 0.5, mass_unit="u")


def binary_at_x1(pair, viscosity):
    masses, sigma = list(pair.masses), [[pair.sigma1, pair.sigma12], [pair.sigma12, pair.sigma2]]
    if pair.potentials is None:
        if viscosity:
            return _exact.ExactViscosityModel(masses, sigma, [X1, 1 - X1], N).matrix_str()
        return _exact.ExactModel(masses, sigma, [X1, 1 - X1], N).A_matrix_str()
    make = _collision.NodeViscosityModel if viscosity else _collision.EnergyNodeModel
    model = make(*masses, pair.sigma1, pair.sigma2, pair.sigma12, X1, N, 256)
    return model.matrix_str(*[p._core for p in pair.potentials], *pe.reduced_temperatures(pair, T))


def blocks(pair, viscosity, by_parts):
    """The pair blocks from two compositions, or (``by_parts``) from the two parts."""
    if by_parts:
        unlike, like = (pair_models.potential_part_text(pair, N, 256, T, viscosity, False, part, {})
                        for part in ("unlike", "like"))
        make_viscosity, make_diffusion = viscosity_part_blocks, diffusion_part_blocks
    elif pair.potentials is None:
        unlike, like = pair_models.rigid_sphere_texts(pair, N, 256, viscosity, {})
        make_viscosity, make_diffusion = viscosity_blocks, diffusion_blocks
    else:
        unlike, like = pair_models.potential_texts(pair, N, 256, T, viscosity, False, {})
        make_viscosity, make_diffusion = viscosity_blocks, diffusion_blocks
    if viscosity:
        return make_viscosity(unlike, like, N)
    m1, m2 = (Decimal(m) for m in pair.masses)
    return make_diffusion(unlike, like, N, m1 / (m1 + m2), m2 / (m1 + m2))


def reassembled_diffusion(b, M1):
    x1, x2 = Decimal(X1), Decimal(1 - X1)  # the doubles the binary engines take
    w, r1 = x1 * x2, M1.sqrt()
    A = {}
    for p in range(1, N + 1):
        for q in range(1, N + 1):
            A[p, q] = x1 * x1 * b.like_i[p][q] + w * b.self_i[p][q]
            A[-p, -q] = x2 * x2 * b.like_j[p][q] + w * b.self_j[p][q]
            A[p, -q] = A[-q, p] = w * b.cross[p][q]
        A[0, p] = A[p, 0] = w * r1 * b.self_i[0][p]
        A[0, -p] = A[-p, 0] = w * r1 * b.cross[0][p]
    A[0, 0] = w * M1 * b.self_i[0][0]
    return [[A[p, q] for q in range(-N, N + 1)] for p in range(-N, N + 1)]


def reassembled_viscosity(b):
    x1, x2 = Decimal(X1), Decimal(1 - X1)  # the doubles the binary engines take
    w = x1 * x2
    M = [[Decimal(0)] * (2 * N + 2) for _ in range(2 * N + 2)]
    for p in range(N + 1):
        for q in range(N + 1):
            M[2 * p][2 * q] = x1 * x1 * b.like_i[p][q] + w * b.self_i[p][q]
            M[2 * p + 1][2 * q + 1] = x2 * x2 * b.like_j[p][q] + w * b.self_j[p][q]
            M[2 * p][2 * q + 1] = M[2 * q + 1][2 * p] = w * b.cross[p][q]
    return M


@pytest.mark.parametrize("make_pair, by_parts", [(rigid, False), (lennard_jones, False), (lennard_jones, True)],
                         ids=["rigid", "lennard-jones", "lennard-jones-parts"])
@pytest.mark.parametrize("viscosity", [False, True], ids=["diffusion", "viscosity"])
def test_the_pair_blocks_reassemble_the_binary_matrix(make_pair, by_parts, viscosity):
    pair = make_pair()
    with localcontext() as ctx:
        ctx.prec = 90
        b = blocks(pair, viscosity, by_parts)
        if viscosity:
            mine = reassembled_viscosity(b)
        else:
            m1, m2 = (Decimal(m) for m in pair.masses)
            mine = reassembled_diffusion(b, m1 / (m1 + m2))
        theirs = [[Decimal(v) for v in row] for row in binary_at_x1(pair, viscosity)]
        scale = max(abs(v) for row in theirs for v in row)
        worst = max(abs(a - b) for ra, rb in zip(mine, theirs) for a, b in zip(ra, rb))
        # 256 bits hold 77 digits; the separation costs a few
        assert worst < Decimal("1e-72") * scale


@pytest.mark.parametrize("make", [_collision.EnergyNodeModel, _collision.NodeViscosityModel])
def test_a_matrix_part_of_another_name_is_refused(make):
    pair = lennard_jones()
    model = make(*pair.masses, pair.sigma1, pair.sigma2, pair.sigma12, 0.5, 2, 256)
    with pytest.raises(ValueError, match="part must be 'whole', 'unlike' or 'like'; got 'both'"):
        model.matrix_str(*[p._core for p in pair.potentials], *pe.reduced_temperatures(pair, T), part="both")
