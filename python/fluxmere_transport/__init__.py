"""Transport coefficients of a binary hard-sphere mixture from the Sonine-polynomial
expansion: diffusion (D12), thermal diffusion (k_T, alpha_T, D_T) and thermal
conductivity (lambda', lambda) at any order N, temperature and pressure, with the
convergence in N, the digits each value can vouch for, and the limit N -> infinity.
Constants: the exact SI kB = 1.380649e-23 J/K, the CODATA 2018 atomic mass constant
and pi at each engine's working precision (see :mod:`fluxmere_transport.constants`).
The default engine is exact (exact bracket sums, solves at 256 bits, N <= 200); the
``fluxmere`` extension's double-precision model is ``engine="double"``.

>>> from fluxmere_transport import Mixture, transport, series
>>> he_ar = Mixture((4.002602, 39.948), (2.18, 3.64), 0.5, mass_unit="u", length_unit="angstrom")
>>> r = transport(he_ar, 5, T=300.0, p=101325.0)   # r.D12 [m^2/s], r.k_T, r.lambda_ [W/(m K)]
>>> s = series(he_ar, 40, T=300.0, p=101325.0)     # N = 0..40 from one matrix
>>> s.certified_digits("D12")[40], s.limit("D12")   # digits, and D12 at N -> inf
"""

from .coefficients import COEFFICIENTS, Series, Transport, series, transport
from .constants import AMU, kB
from .engines import DEFAULT_ENGINE, DEFAULT_PRECISION, ENGINES, MAX_EXACT_ORDER, build_system
from .formulas import coefficients
from .interface import EngineRun, OrderSolution, Request
from .limits import Limit, extrapolate
from .mixture import ANGSTROM, ATM, DEFAULT_MIXTURE, DEFAULT_P, DEFAULT_T, Mixture
from .solve import SolveError, solve_spd
from .sweep import SweepError, sweep

__version__ = "0.1.0"

__all__ = [
    "Mixture", "DEFAULT_MIXTURE", "DEFAULT_T", "DEFAULT_P",
    "transport", "series", "sweep", "Transport", "Series", "COEFFICIENTS",
    "Limit", "extrapolate", "coefficients", "OrderSolution", "EngineRun", "Request",
    "build_system", "ENGINES", "DEFAULT_ENGINE", "DEFAULT_PRECISION", "MAX_EXACT_ORDER",
    "solve_spd", "SolveError", "SweepError",
    "kB", "AMU", "ANGSTROM", "ATM",
]
