"""The binary engines' matrices of one pair of species at the two compositions that
:mod:`.pair_blocks` separates, working and check, kept for further temperatures."""

from __future__ import annotations

from typing import List, Tuple

from .._memo import Memo
from ..mixture import Mixture

#: The compositions (x1 of the pair) whose matrices give the pair's brackets apart.
COMPOSITIONS = (0.5, 0.25)
#: Binary models kept (each holds its sums or nodes for every order up to N).
CACHED_MODELS = 64

_models: Memo = Memo(CACHED_MODELS)


def _exact():
    from .. import _exact
    return _exact


def _collision():
    from .. import _collision
    return _collision


def _sigma_matrix(pair: Mixture) -> List[List[float]]:
    return [[pair.sigma1, pair.sigma12], [pair.sigma12, pair.sigma2]]


def _kept(key: tuple, make):
    return _models.get(key, make)[0]


def rigid_sphere_texts(pair: Mixture, N: int, precision: int, viscosity: bool) -> Tuple[list, list]:
    """The rigid-sphere matrices of the pair at 100 K with the extension's constants,
    at the two compositions, as decimal strings: the diffusion matrix of order N (row
    p + N, column q + N) or, with ``viscosity``, the viscosity matrix of order N."""
    masses, sigma = list(pair.masses), _sigma_matrix(pair)
    make = _exact().ExactViscosityModel if viscosity else _exact().ExactModel
    out = []
    for x1 in COMPOSITIONS:
        key = ("rigid", viscosity, tuple(masses), tuple(map(tuple, sigma)), x1, N, precision)
        model = _kept(key, lambda: make(masses, sigma, [x1, 1.0 - x1], N, precision=precision))
        out.append(model.matrix_str() if viscosity else model.A_matrix_str())
    return out[0], out[1]


def potential_texts(pair: Mixture, N: int, precision: int, T: float, viscosity: bool,
                    check: bool) -> Tuple[list, list]:
    """The energy-node matrices of the pair of potentials at T [K] (100 K prefactors, T*
    of each pair at T), at the two compositions, as decimal strings: the diffusion
    matrix of order N or, with ``viscosity``, the viscosity matrix of order N; the
    working rule at ``precision`` bits, or with ``check`` the check rule of the binary
    engine (more bits, more nodes)."""
    from .. import potential_engine as pe
    make = pe._collision().NodeViscosityModel if viscosity else pe._collision().EnergyNodeModel
    nodes = pe.node_count(N + 1 if viscosity else N)
    args: tuple = ()
    if check:
        args = (nodes + pe.CHECK_EXTRA_NODES, pe.CHECK_PANEL_POINTS)
        precision = precision + pe.CHECK_EXTRA_BITS
    cores = [p._core for p in pair.potentials]
    for core in cores:
        pe._collision().prepare_cross_sections(core, pe.cross_section_orders(N))
    t = pe.reduced_temperatures(pair, T)
    m1, m2 = pair.masses
    out = []
    for x1 in COMPOSITIONS:
        key = ("potential", viscosity, m1, m2, pair.sigma1, pair.sigma2, pair.sigma12, x1, N,
               precision, args)
        model = _kept(key, lambda: make(m1, m2, pair.sigma1, pair.sigma2, pair.sigma12, x1, N,
                                        precision, *args))
        out.append(model.matrix_str(*cores, *t))
    return out[0], out[1]
