"""Transport coefficients of a binary mixture (rigid spheres, or any spherically
symmetric pair potentials) from the Sonine-polynomial expansion: diffusion (D12),
thermal diffusion (k_T, alpha_T, D_T), thermal conductivity (lambda', lambda) and
shear viscosity (eta, from its own matrix: N <= 150 for rigid spheres, N <= 40 for pair
potentials) at any order N, temperature and pressure, with the convergence in N, the
digits each value can vouch for, and the limit N -> infinity.
Constants: the exact SI kB = 1.380649e-23 J/K, the CODATA 2018 atomic mass constant
and pi at each engine's working precision (see :mod:`fluxmere_transport.constants`).
The default engine is exact (exact bracket sums, solves at 256 bits, N <= 200); the
``fluxmere`` extension's double-precision model is ``engine="double"``.

>>> from fluxmere_transport import Mixture, transport, series
>>> he_ar = Mixture((4.002602, 39.948), (2.18, 3.64), 0.5, mass_unit="u", length_unit="angstrom")
>>> r = transport(he_ar, 5, T=300.0, p=101325.0)   # r.D12 [m^2/s], r.k_T, r.lambda_ [W/(m K)]
>>> s = series(he_ar, 40, T=300.0, p=101325.0)     # N = 0..40 from one matrix
>>> s.certified_digits("D12")[40], s.limit("D12")   # digits, and D12 at N -> inf

The names below are imported on first use, so that ``import fluxmere_transport`` (and
the command line's ``--help``) does not pay for numpy until a computation needs it.
``__all__`` holds what a user calls; the engines' plumbing lives in its modules
(:mod:`~fluxmere_transport.interface`, :mod:`~fluxmere_transport.engines.registry`,
:mod:`~fluxmere_transport.formulas`, :mod:`~fluxmere_transport.solve`), and its
names that were once exported here still import from here.
"""

import sys
from importlib import import_module
from types import ModuleType
from typing import TYPE_CHECKING

from ._version import __version__

# Public name -> the submodule that defines it (with the plumbing of _PLUMBING).
_EXPORTS = {
    "Mixture": "mixture", "DEFAULT_MIXTURE": "mixture", "DEFAULT_T": "mixture",
    "DEFAULT_P": "mixture", "ANGSTROM": "mixture", "ATM": "mixture",
    "AMU": "constants", "kB": "constants",
    "transport": "coefficients", "series": "coefficients", "Transport": "coefficients",
    "Series": "coefficients", "COEFFICIENTS": "coefficients",
    "form_coefficients": "formulas",
    "OrderSolution": "interface", "EngineRun": "interface", "Request": "interface",
    "sweep": "sweep", "SweepError": "sweep",
    "temperature_sweep": "temperatures", "TemperatureSweep": "temperatures",
    "Limit": "extrapolation", "extrapolate": "extrapolation",
    "build_system": "engines.registry", "ENGINES": "engines.registry",
    "DEFAULT_ENGINE": "engines.caps", "DEFAULT_PRECISION": "engines.caps",
    "MAX_EXACT_ORDER": "engines.caps",
    "solve_spd": "solve", "SolveError": "solve",
    "plot_series": "cli.plot", "plot_temperature_sweep": "cli.plot",
    "Potential": "potentials", "RigidSphere": "potentials", "InversePower": "potentials",
    "LennardJones": "potentials", "Mie": "potentials", "Tabulated": "potentials",
    "Custom": "potentials", "lorentz_berthelot": "potentials",
    "reduced_collision_integral": "potentials", "collision_integral": "potentials",
}

# The engines' plumbing: importable from here (they were exported once), not in
# __all__, not in a star import.
_PLUMBING = ("form_coefficients", "OrderSolution", "EngineRun", "Request", "build_system",
             "ENGINES", "solve_spd")

__all__ = [
    "Mixture", "DEFAULT_MIXTURE", "DEFAULT_T", "DEFAULT_P",
    "transport", "series", "sweep", "Transport", "Series", "COEFFICIENTS",
    "Limit", "extrapolate", "DEFAULT_ENGINE", "DEFAULT_PRECISION", "MAX_EXACT_ORDER",
    "SolveError", "SweepError", "plot_series", "plot_temperature_sweep",
    "temperature_sweep", "TemperatureSweep",
    "kB", "AMU", "ANGSTROM", "ATM", "__version__",
    "Potential", "RigidSphere", "InversePower", "LennardJones", "Mie", "Tabulated", "Custom",
    "lorentz_berthelot", "reduced_collision_integral", "collision_integral",
]


def __getattr__(name: str):
    module = _EXPORTS.get(name)
    if module is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    value = getattr(import_module(f".{module}", __name__), name)
    globals()[name] = value  # later look-ups skip this function
    return value


def __dir__():
    return sorted(set(globals()) | set(__all__))


class _Package(ModuleType):
    """Keeps an exported name from being shadowed by a submodule of the same name
    (the function ``sweep``): importing a submodule sets it as an attribute of the
    package. The submodules stay in sys.modules."""

    def __setattr__(self, name: str, value: object) -> None:
        if isinstance(value, ModuleType) and name in _EXPORTS:
            return
        super().__setattr__(name, value)


sys.modules[__name__].__class__ = _Package


if TYPE_CHECKING:  # what static checkers and IDEs see
    from .coefficients import COEFFICIENTS, Series, Transport, series, transport
    from .constants import AMU, kB
    from .cli.plot import plot_series, plot_temperature_sweep
    from .engines.caps import DEFAULT_ENGINE, DEFAULT_PRECISION, MAX_EXACT_ORDER
    from .engines.registry import ENGINES, build_system
    from .extrapolation import Limit, extrapolate
    from .formulas import form_coefficients
    from .interface import EngineRun, OrderSolution, Request
    from .mixture import ANGSTROM, ATM, DEFAULT_MIXTURE, DEFAULT_P, DEFAULT_T, Mixture
    from .potentials import (Custom, InversePower, LennardJones, Mie, Potential, RigidSphere, Tabulated,
                             collision_integral, lorentz_berthelot, reduced_collision_integral)
    from .solve import SolveError, solve_spd
    from .sweep import SweepError, sweep
    from .temperatures import TemperatureSweep, temperature_sweep
