"""The transport coefficients of one order from an engine's :class:`OrderSolution`.

With d = A^-1 delta and a = A^-1 t of the order-N system (A in SI constants at the
temperature T, delta0 = 1.5 sqrt(kB T / m0) the one entry of delta):

    D12     = (2 x1 x2 / 3n) delta0 d_0                   [m^2/s]
    k_T     = a_0 / d_0,   alpha_T = k_T / (x1 x2),   D_T = k_T D12
    lambda' = (2 kB / 3) t^T a                             [W/(m K)]
    lambda  = lambda' - (2 kB / 3) delta0 a_0^2 / d_0

and with b = M^-1 w of the order-N viscosity system (M its matrix, w = sqrt(kB T)
(x1, x2) on the two functions of order 0; see
:data:`~fluxmere_transport.interface.VISCOSITY_PROJECTION`):

    eta     = (5/2) w^T b                                  [Pa s]

from the pressure tensor, eta = (kT/2) sum_i n_i b_i0 with M b = (5/n) (x1, x2).

Each formula exists once and works in the arithmetic of the solution it is given:
floats, or Decimals in the current decimal context (the inputs' floats enter at their
exact binary values). The formulas run in :data:`FORMULAS` order, so that each may use
the ones before it; a coefficient whose inputs the solution lacks is None.
"""

from __future__ import annotations

from decimal import Decimal
from typing import Callable, Dict, NamedTuple, Optional

from .constants import kB
from .interface import VISCOSITY_PROJECTION, Number, OrderSolution
from .mixture import Mixture


class Inputs(NamedTuple):
    """What a formula reads: the solution, the state in its arithmetic (x1, x2, the
    number density n [1/m^3], kB [J/K]) and the coefficients formed before it."""

    s: OrderSolution
    x1: Number
    x2: Number
    n: Number
    kB: Number
    done: Dict[str, Optional[Number]]


def _D12(c: Inputs) -> Optional[Number]:
    return 2 * c.x1 * c.x2 * c.s.delta0 * c.s.d0 / (3 * c.n)


def _k_T(c: Inputs) -> Optional[Number]:
    return None if c.s.a0 is None else c.s.a0 / c.s.d0


def _alpha_T(c: Inputs) -> Optional[Number]:
    k_T = c.done["k_T"]
    return None if k_T is None else k_T / (c.x1 * c.x2)


def _D_T(c: Inputs) -> Optional[Number]:
    k_T, D12 = c.done["k_T"], c.done["D12"]
    return None if k_T is None or D12 is None else k_T * D12


def _lambda_prime(c: Inputs) -> Optional[Number]:
    return None if c.s.tTa is None else 2 * c.kB * c.s.tTa / 3


def _lambda(c: Inputs) -> Optional[Number]:
    lambda_prime = c.done["lambda_prime"]
    if lambda_prime is None or c.s.a0 is None:
        return None
    return lambda_prime - 2 * c.kB * c.s.delta0 * c.s.a0 * c.s.a0 / (3 * c.s.d0)


def _eta(c: Inputs) -> Optional[Number]:
    wTb = c.s.extra.get(VISCOSITY_PROJECTION)
    return None if wTb is None else 5 * wTb / 2


#: The formula of every coefficient by name, in the order they are formed.
FORMULAS: Dict[str, Callable[[Inputs], Optional[Number]]] = {
    "D12": _D12, "k_T": _k_T, "alpha_T": _alpha_T, "D_T": _D_T,
    "lambda_prime": _lambda_prime, "lambda": _lambda, "eta": _eta,
}
#: The coefficients that vanish in exact arithmetic for some mixtures (identical species).
MAY_VANISH = frozenset({"k_T", "alpha_T", "D_T"})
#: The results of a pure gas (:meth:`Mixture.pure`) by name, and the coefficient of its
#: two mechanically identical halves that each is: their D12 is the self-diffusion
#: coefficient; k_T, alpha_T and D_T vanish by symmetry and lambda' equals lambda, so
#: a pure gas does not offer them.
PURE_GAS = {"D_self": "D12", "lambda": "lambda", "eta": "eta"}
#: Units of the coefficients.
UNITS = {"D12": "m^2/s", "k_T": "1", "alpha_T": "1", "D_T": "m^2/s",
         "lambda_prime": "W/(m K)", "lambda": "W/(m K)", "eta": "Pa s", "D_self": "m^2/s"}


def named(mixture: Mixture, values: Dict[str, Optional[Number]]) -> Dict[str, Optional[Number]]:
    """The coefficients of :func:`form_coefficients` under the names of ``mixture``'s
    results: those of :data:`FORMULAS`, or for a pure gas those of :data:`PURE_GAS`."""
    if not mixture.pure_gas:
        return values
    return {name: values[source] for name, source in PURE_GAS.items()}


def form_coefficients(mixture: Mixture, n: float, s: OrderSolution) -> Dict[str, Optional[Number]]:
    """Every coefficient from an engine's solution of one order.

    Parameters
    ----------
    mixture : Mixture
        The mixture solved.
    n : float
        Number density [1/m^3].
    s : OrderSolution
        The solution, at the requested temperature.

    Returns
    -------
    dict of str to float or decimal.Decimal or None
        Each coefficient of :data:`FORMULAS` by name, in SI units and in the solution's
        arithmetic (Decimals for the exact engine); None where undefined (the thermal
        ones at N = 0).
    """
    as_number = Decimal if isinstance(s.d0, Decimal) else float
    done: Dict[str, Optional[Number]] = {}
    inputs = Inputs(s, as_number(mixture.x1), as_number(mixture.x2), as_number(n),
                    as_number(kB), done)
    for name, formula in FORMULAS.items():
        done[name] = formula(inputs)
    return done
