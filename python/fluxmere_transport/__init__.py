"""Transport coefficients of a binary hard-sphere mixture from the Sonine-polynomial
expansion built by the ``fluxmere`` extension: diffusion (D12), thermal diffusion (k_T,
alpha_T, D_T) and thermal conductivity (lambda', lambda) at any order N, temperature
and pressure, with the convergence in N.

>>> from fluxmere_transport import Mixture, transport, series
>>> he_ar = Mixture((4.002602, 39.948), (2.18, 3.64), 0.5, mass_unit="u", length_unit="angstrom")
>>> r = transport(he_ar, 5, T=300.0, p=101325.0)   # r.D12 [m^2/s], r.k_T, r.lambda_ [W/(m K)]
>>> s = series(he_ar, 5, T=300.0, p=101325.0)      # N = 0..5 from one matrix
"""

from ._validate import kB
from .coefficients import Series, Transport, series, transport
from .engines import DEFAULT_ENGINE, ENGINES, build_system
from .mixture import AMU, ANGSTROM, ATM, DEFAULT_MIXTURE, DEFAULT_P, DEFAULT_T, Mixture
from .solve import SolveError, solve_spd
from .sweep import SweepError, sweep

__version__ = "0.1.0"

__all__ = [
    "Mixture", "DEFAULT_MIXTURE", "DEFAULT_T", "DEFAULT_P",
    "transport", "series", "sweep", "Transport", "Series",
    "build_system", "ENGINES", "DEFAULT_ENGINE",
    "solve_spd", "SolveError", "SweepError",
    "kB", "AMU", "ANGSTROM", "ATM",
]
