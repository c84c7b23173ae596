"""The binary engines' matrices of one pair of species, working and check, that
:mod:`.pair_blocks` separates: for rigid spheres the whole matrices at two
compositions, for potentials the unlike and the like parts at (1/2, 1/2). Their models
are kept for further temperatures: all the models of the last few mixtures (per pair,
for diffusion and viscosity, working and check, one per composition), so that a
temperature sweep of one mixture builds none again."""

from __future__ import annotations

from typing import Dict, List, Tuple

from ..engines.memo import Memo
from ..mixture import Mixture

#: The compositions (x1 of the pair) whose matrices give the pair's brackets apart.
COMPOSITIONS = (0.5, 0.25)
#: Mixtures whose binary models are kept (each model holds its sums or nodes for every
#: order up to N).
CACHED_MIXTURES = 2

_stores: Memo = Memo(CACHED_MIXTURES)


def model_store(key: tuple) -> Dict[tuple, object]:
    """The models of one mixture, order and precision (``key``), built as asked for."""
    return _stores.get(key, dict)[0]


def _exact():
    from ..engines.extensions import import_exact
    return import_exact()


def _collision():
    from ..engines.extensions import import_core
    return import_core().potentials


def _sigma_matrix(pair: Mixture) -> List[List[float]]:
    return [[pair.sigma1, pair.sigma12], [pair.sigma12, pair.sigma2]]


def _kept(store: Dict[tuple, object], key: tuple, make):
    if key not in store:
        store[key] = make()
    return store[key]


def rigid_sphere_texts(pair: Mixture, N: int, precision: int, viscosity: bool,
                       store: Dict[tuple, object]) -> Tuple[list, list]:
    """The rigid-sphere matrices of the pair at 100 K with the extension's constants,
    at the two compositions, as decimal strings: the diffusion matrix of order N (row
    p + N, column q + N) or, with ``viscosity``, the viscosity matrix of order N. Models
    are kept in ``store`` (:func:`model_store`)."""
    masses, sigma = list(pair.masses), _sigma_matrix(pair)
    make = _exact().ExactViscosityModel if viscosity else _exact().ExactModel
    out = []
    for x1 in COMPOSITIONS:
        key = ("rigid", viscosity, tuple(masses), tuple(map(tuple, sigma)), x1, N, precision)
        model = _kept(store, key, lambda: make(masses, sigma, [x1, 1.0 - x1], N, precision=precision))
        out.append(model.matrix_str() if viscosity else model.A_matrix_str())
    return out[0], out[1]


def _potential_models(pair: Mixture, N: int, precision: int, T: float, viscosity: bool,
                      check: bool, store: Dict[tuple, object], compositions):
    """The energy-node models of the pair at the compositions (x1), working or check
    (see :func:`potential_texts`), its potentials' cores and their T* at T."""
    from ..engines import potential as pe
    make = pe._collision().NodeViscosityModel if viscosity else pe._collision().EnergyNodeModel
    nodes = pe.node_count(N + 1 if viscosity else N)
    args: tuple = ()
    if check:
        args = (nodes + pe.CHECK_EXTRA_NODES, pe.CHECK_PANEL_POINTS)
        precision = precision + pe.CHECK_EXTRA_BITS
    cores = [p._core for p in pair.potentials]
    for core in cores:
        pe._collision().prepare_cross_sections(core, pe.cross_section_orders(N))
    m1, m2 = pair.masses
    models = []
    for x1 in compositions:
        key = ("potential", viscosity, m1, m2, pair.sigma1, pair.sigma2, pair.sigma12, x1, N,
               precision, args)
        models.append(_kept(store, key, lambda: make(m1, m2, pair.sigma1, pair.sigma2, pair.sigma12, x1,
                                                     N, precision, *args)))
    return models, cores, pe.reduced_temperatures(pair, T)


def potential_texts(pair: Mixture, N: int, precision: int, T: float, viscosity: bool,
                    check: bool, store: Dict[tuple, object]) -> Tuple[list, list]:
    """The energy-node matrices of the pair of potentials at T [K] (100 K prefactors, T*
    of each pair at T), at the two compositions, as decimal strings: the diffusion
    matrix of order N or, with ``viscosity``, the viscosity matrix of order N; the
    working rule at ``precision`` bits, or with ``check`` the check rule of the binary
    engine (more bits, more nodes). Models are kept in ``store``."""
    models, cores, t = _potential_models(pair, N, precision, T, viscosity, check, store, COMPOSITIONS)
    E, F = (model.matrix_str(*cores, *t) for model in models)
    return E, F


def potential_part_text(pair: Mixture, N: int, precision: int, T: float, viscosity: bool,
                        check: bool, part: str, store: Dict[tuple, object]) -> list:
    """One part (``part``: "unlike" or "like") of the energy-node matrix of the pair at
    (1/2, 1/2), otherwise as :func:`potential_texts`: only that part's pairs' moments are
    formed."""
    (model,), cores, t = _potential_models(pair, N, precision, T, viscosity, check, store, COMPOSITIONS[:1])
    return model.matrix_str(*cores, *t, part=part)
