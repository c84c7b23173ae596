"""The coefficients of a K-species mixture at every order up to N_max, with the
digits they can vouch for, and at one order.

Conventions (SI units; d_i = grad x_i + (x_i - y_i) grad ln p, sum_i d_i = 0; V_i the
diffusion velocities, sum_i rho_i V_i = 0):

- ``D_ij`` [m^2/s], Stefan-Maxwell, symmetric, NaN on the diagonal:
  sum_{j != i} (x_i x_j / D_ij) (V_j - V_i) = d_i + k_T_i grad ln T;
- ``k_T_i`` [1], sum 0; k_T_i > 0 sends species i to the cold side;
- ``D_multi`` [m^2/s], Curtiss-Hirschfelder (Cantera's multi_diff_coeffs), D_ii = 0,
  and ``D_T_i`` [kg/(m s)], sum 0 (Cantera's thermal_diff_coeffs):
  rho_i V_i = (n^2 m_i / rho) sum_j m_j D_multi_ij d_j - D_T_i grad ln T;
- ``lambda_prime`` [W/(m K)], the heat flux per -grad T at d = 0; ``lambda`` the
  same in the steady state without diffusion (every V_i = 0); lambda <= lambda_prime;
- ``eta`` [Pa s], the shear viscosity.

For K = 2: D_ij[0, 1] = D_multi[0, 1] = D12 and k_T_i[0] = k_T of the binary.
"""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from decimal import Decimal
from typing import Dict, List, Optional

import numpy as np

from ..extrapolation import Limit, extrapolate
from .mixture import SpeciesMixture

#: The coefficients, by name, and their shape: () scalar, (K,) vector, (K, K) matrix.
SHAPES = {"eta": 0, "lambda": 0, "lambda_prime": 0, "D_ij": 2, "D_multi": 2, "k_T_i": 1, "D_T_i": 1}
#: Units of the coefficients.
UNITS = {"eta": "Pa s", "lambda": "W/(m K)", "lambda_prime": "W/(m K)", "D_ij": "m^2/s",
         "D_multi": "m^2/s", "k_T_i": "1", "D_T_i": "kg/(m s)"}
_SOURCE = {"lambda": "lambda_"}  # the solver's key of a name


def _key(name: str) -> str:
    return _SOURCE.get(name, name)


def _array(value: object, K: int, rank: int) -> np.ndarray:
    """A coefficient of one order as floats: NaN where undefined."""
    if rank == 0:
        return np.array(math.nan if value is None else float(value))  # type: ignore[arg-type]
    if value is None:
        return np.full((K,) * rank, math.nan)
    if rank == 1:
        return np.array([float(v) for v in value])  # type: ignore[union-attr]
    return np.array([[math.nan if v is None else float(v) for v in row] for row in value])  # type: ignore[union-attr]


def _digits(value: Optional[Decimal], reference: Optional[Decimal], cap: int) -> Optional[int]:
    from ..coefficients import agreement_digits
    return agreement_digits(value, reference, cap)


@dataclass(frozen=True)
class SpeciesTransport:
    """The coefficients of a K-species mixture at one order N (see the module for the
    conventions): ``eta``, ``lambda_``, ``lambda_prime`` (float or None), ``D_ij``,
    ``D_multi`` (K x K numpy arrays), ``k_T_i``, ``D_T_i`` (K numpy arrays, or None at
    N = 0); ``certified_digits`` by name (for the arrays, the least over their entries;
    None where undefined); T [K], p [Pa], n [1/m^3]."""

    mixture: SpeciesMixture
    N: int
    T: float
    p: float
    n: float
    eta: Optional[float]
    lambda_: Optional[float]
    lambda_prime: Optional[float]
    D_ij: np.ndarray
    D_multi: np.ndarray
    k_T_i: Optional[np.ndarray]
    D_T_i: Optional[np.ndarray]
    certified_digits: Dict[str, Optional[int]] = field(default_factory=dict)

    def coefficients(self) -> dict:
        """The coefficients by name ("lambda" for ``lambda_``), arrays as nested lists."""
        out = {}
        for name in SHAPES:
            v = getattr(self, _key(name))
            out[name] = v.tolist() if isinstance(v, np.ndarray) else v
        return out

    def to_dict(self) -> dict:
        """The state, the order, the coefficients and their digits as plain Python
        values (NaN where undefined), for JSON."""
        return {"K": self.mixture.K, "masses": list(self.mixture.masses),
                "mole_fractions": list(self.mixture.mole_fractions), "N": self.N, "T": self.T,
                "p": self.p, "n": self.n, "coefficients": self.coefficients(),
                "certified_digits": dict(self.certified_digits), "units": dict(UNITS)}


class SpeciesSeries:
    """The coefficients of every order 0..N_max of a K-species mixture (see the module
    for the conventions), with their certified digits and limits N -> infinity."""

    def __init__(self, mixture: SpeciesMixture, T: float, p: float, n: float,
                 working: List[dict], check: List[dict], caps: Dict[str, int]) -> None:
        self.mixture, self.T, self.p, self.n = mixture, T, p, n
        self._working, self._check, self._caps = working, check, caps

    @property
    def N_max(self) -> int:
        """The highest order."""
        return len(self._working) - 1

    @property
    def orders(self) -> List[int]:
        """The orders 0..N_max."""
        return list(range(self.N_max + 1))

    def _name(self, name: str) -> str:
        if name not in SHAPES:
            raise ValueError(f"name must be one of {', '.join(SHAPES)}; got {name!r}")
        return name

    def values(self, name: str) -> np.ndarray:
        """The coefficient at every order: shape (N_max+1,), (N_max+1, K) or
        (N_max+1, K, K), NaN where undefined (the thermal ones at N = 0)."""
        rank = SHAPES[self._name(name)]
        return np.stack([_array(w[_key(name)], self.mixture.K, rank) for w in self._working])

    def entry_digits(self, name: str, N: int) -> np.ndarray:
        """The certified digits of each entry of the coefficient at order N (-1 where
        undefined), the agreement of the working solve with the check, capped for pair
        potentials by the estimate of the pairs' cross-sections."""
        rank = SHAPES[self._name(name)]
        w, c = self._working[N][_key(name)], self._check[N][_key(name)]
        cap = self._caps[name][N] if isinstance(self._caps[name], list) else self._caps[name]
        K = self.mixture.K
        if w is None:
            return np.full((K,) * rank, -1, dtype=int)

        def one(a, b):
            d = _digits(a, b, cap)
            return -1 if d is None else d
        if rank == 0:
            return np.array(one(w, c))
        if rank == 1:
            return np.array([one(a, b) for a, b in zip(w, c)])
        return np.array([[one(a, b) for a, b in zip(ra, rb)] for ra, rb in zip(w, c)])

    def certified_digits(self, name: str) -> List[Optional[int]]:
        """The least certified digits over the entries at every order (None where
        undefined)."""
        return [self._least_digits(name, N) for N in self.orders]

    def _least_digits(self, name: str, N: int) -> Optional[int]:
        d = self.entry_digits(name, N)
        defined = d[d >= 0]
        return int(defined.min()) if defined.size else None

    def relative_change(self, name: str) -> np.ndarray:
        """|value(N) / value(N-1) - 1| at every order and entry (NaN at N = 0 and where
        undefined): the truncation estimate."""
        v = self.values(name)
        out = np.full(v.shape, math.nan)
        with np.errstate(divide="ignore", invalid="ignore"):
            out[1:] = np.abs(v[1:] / v[:-1] - 1.0)
        return out

    def limit(self, name: str):
        """The limit N -> infinity (:class:`~fluxmere_transport.Limit`) of a scalar
        coefficient, or an object array of them (None where there is none) of the
        shape of an array coefficient, entry by entry."""
        v = self.values(name)
        digits = [self.entry_digits(name, N) for N in self.orders]
        if v.ndim == 1:
            return self._fit(v, [int(d) for d in digits])
        out = np.empty(v.shape[1:], dtype=object)
        for index in np.ndindex(*v.shape[1:]):
            out[index] = self._fit(v[(slice(None),) + index], [int(d[index]) for d in digits])
        return out

    def _fit(self, values: np.ndarray, digits: List[int]) -> Optional[Limit]:
        keep = [(N, float(x), d) for N, x, d in zip(self.orders, values, digits) if math.isfinite(x)]
        if not keep or keep[-1][1] == 0.0:
            return None
        last = keep[-1][2]
        return extrapolate([k[0] for k in keep], [k[1] for k in keep], last if last >= 0 else None)

    def at(self, N: int) -> SpeciesTransport:
        """The coefficients of order N (0 <= N <= N_max)."""
        if not (isinstance(N, int) and 0 <= N <= self.N_max):
            raise ValueError(f"N must be an order between 0 and {self.N_max}; got {N!r}")
        K = self.mixture.K
        w = self._working[N]
        digits = {name: self._least_digits(name, N) for name in SHAPES}
        vec = {name: (None if w[_key(name)] is None else _array(w[_key(name)], K, 1))
               for name in ("k_T_i", "D_T_i")}
        scal = {name: (None if w[_key(name)] is None else float(w[_key(name)]))
                for name in ("eta", "lambda", "lambda_prime")}
        return SpeciesTransport(self.mixture, N, self.T, self.p, self.n, scal["eta"], scal["lambda"],
                                scal["lambda_prime"], _array(w["D_ij"], K, 2),
                                _array(w["D_multi"], K, 2), vec["k_T_i"], vec["D_T_i"], digits)

    def to_dict(self) -> dict:
        """Every order's coefficients and digits as plain Python values, for JSON."""
        return {"K": self.mixture.K, "masses": list(self.mixture.masses),
                "mole_fractions": list(self.mixture.mole_fractions), "T": self.T, "p": self.p,
                "n": self.n, "orders": [self.at(N).to_dict() for N in self.orders]}

    def to_dataframe(self):
        """One row per order, one column per scalar coefficient and per entry of an
        array one ("D_ij[0,1]", "k_T_i[2]", ...); pandas needed."""
        import pandas as pd
        columns: Dict[str, np.ndarray] = {}
        for name, rank in SHAPES.items():
            v = self.values(name)
            if rank == 0:
                columns[name] = v
            else:
                for index in np.ndindex(*v.shape[1:]):
                    columns[f"{name}[{','.join(map(str, index))}]"] = v[(slice(None),) + index]
        return pd.DataFrame(columns, index=pd.Index(self.orders, name="N"))
