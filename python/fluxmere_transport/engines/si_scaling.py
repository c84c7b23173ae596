"""The rescaling of a rigid-sphere solution built at the extension's reference
temperature and constants (:data:`~fluxmere_transport.constants.MODEL_T`,
``MODEL_KB``, ``MODEL_PI_KB``) to the requested temperature and the SI constants, by
exact ratios in the engine's arithmetic (floats, or Decimals at a chosen precision)."""

from __future__ import annotations

import functools
import math
from decimal import Decimal, getcontext, localcontext
from typing import Callable, NamedTuple, Tuple

from ..constants import MODEL_KB, MODEL_PI_KB, MODEL_T, decimal_pi, kB
from ..interface import Number, OrderSolution


class Arithmetic(NamedTuple):
    """How an engine's numbers are made: ``number`` converts a float or a decimal
    string exactly, ``sqrt`` and ``pi`` at the arithmetic's precision."""

    number: Callable[[object], Number]
    sqrt: Callable[[Number], Number]
    pi: Number


FLOAT = Arithmetic(float, math.sqrt, math.pi)


def decimal_arithmetic(digits: int) -> Arithmetic:
    """Decimals; their square roots in the decimal context current at the call."""
    return Arithmetic(Decimal, lambda x: x.sqrt(), decimal_pi(digits))  # type: ignore[union-attr]


def si_factors(T: float, arithmetic: Arithmetic) -> Tuple[Number, Number]:
    """(s, rho) that carry a rigid-sphere system built at MODEL_T with MODEL_KB and
    MODEL_PI_KB to temperature T [K] and the SI constants: s = sqrt(kB T / (MODEL_KB
    MODEL_T)), rho = sqrt(MODEL_PI_KB / (pi MODEL_KB)), in the arithmetic's precision."""
    q = arithmetic.number
    return (arithmetic.sqrt(q(kB) * q(T) / (q(MODEL_KB) * q(MODEL_T))),
            arithmetic.sqrt(q(MODEL_PI_KB) / (arithmetic.pi * q(MODEL_KB))))


def decimal_si_factors(T: float) -> Tuple[Number, Number]:
    """:func:`si_factors` of T [K] in Decimals at the current context's precision and
    rounding, kept for the last few (T, precision, rounding): they do not depend on the
    mixture, and a call asks for them again for its reference and its eta, a
    composition sweep at every mixture."""
    ctx = getcontext()
    return _decimal_si_factors(T, ctx.prec, ctx.rounding)


@functools.lru_cache(maxsize=32)
def _decimal_si_factors(T: float, digits: int, rounding: str) -> Tuple[Number, Number]:
    with localcontext() as ctx:
        ctx.prec, ctx.rounding = digits, rounding
        return si_factors(T, decimal_arithmetic(digits))


def to_si(N: int, delta0: object, d0: object, a0: object, tTa: object,
          factors: Tuple[Number, Number], arithmetic: Arithmetic, precision: int,
          digits: int, **vectors) -> OrderSolution:
    """The solution of order N at temperature T [K] in SI constants, from the values of
    a rigid-sphere system built at MODEL_T with MODEL_KB and MODEL_PI_KB, and the
    factors (s, rho) = :func:`si_factors` (T).

    Every element of A is proportional to sqrt(pi kB T) and delta, t to sqrt(kB T), so
    delta0 -> s delta0, d0 -> rho d0, a0 -> rho a0, t^T a -> s rho t^T a."""
    q = arithmetic.number
    s, rho = factors
    return OrderSolution(N, s * q(delta0), rho * q(d0),
                         None if a0 is None else rho * q(a0),
                         None if tTa is None else s * rho * q(tTa), precision, digits,
                         **vectors)
