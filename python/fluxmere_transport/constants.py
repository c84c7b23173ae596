"""Physical constants of the transport package, and the extension's own.

The coefficients are formed with the exact SI value of the Boltzmann constant (2019
redefinition of the SI), the CODATA 2018 atomic mass constant and pi at the working
precision of each engine. The extensions build their matrices at T = 100 K with the
constants of the double model ``fluxmere`` (its kB, and pi kB taken from pi =
3.14159265359); the engines' results are rescaled from those by exact ratios (see
:func:`fluxmere_transport.engines.si_scaling.to_si`), so nothing of the model's constants is left in
a coefficient.
"""

from __future__ import annotations

import functools
from decimal import Context, Decimal

#: Boltzmann constant [J/K], exact in the SI since 2019.
kB = 1.380649e-23
#: Atomic mass constant [kg] (CODATA 2018).
AMU = 1.66053906660e-27
#: Avogadro constant [1/mol], exact in the SI since 2019.
AVOGADRO = 6.02214076e23

#: The extensions' Boltzmann constant [J/K] and pi kB [J/K], as the doubles they use;
#: their matrices are built at MODEL_T [K].
MODEL_KB = 1.38064852e-23
MODEL_PI_KB = 4.337435247621906e-23
MODEL_T = 100.0


@functools.lru_cache(maxsize=16)
def decimal_pi(digits: int) -> Decimal:
    """pi to ``digits`` significant digits, from Machin's formula
    pi = 16 atan(1/5) - 4 atan(1/239) in integer fixed point with guard digits (kept
    for the last few precisions asked: every temperature of a sweep asks again)."""
    guard = 10
    unit = 10 ** (digits + guard)

    def atan_inverse(x: int) -> int:
        # atan(1/x) = sum (-1)^k / ((2k+1) x^(2k+1)), in units of `unit`
        total, power, k, x2 = 0, unit // x, 0, x * x
        while power:
            term = power // (2 * k + 1)
            total += -term if k % 2 else term
            power //= x2
            k += 1
        return total

    scaled = 16 * atan_inverse(5) - 4 * atan_inverse(239)
    exact = Decimal(scaled).scaleb(-(digits + guard), Context(prec=digits + guard + 5))
    return Context(prec=digits).create_decimal(exact)
