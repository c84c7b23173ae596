"""Times of warm transport(..., engine="double") calls at order N, printed as one
line of JSON: {"min_ms": ..., "median_ms": ..., "calls": ...} for each variant.

    python bench/double_transport_calls.py N CALLS

Variants: "same" repeats one mixture (the default); "fresh" takes a new mole fraction
for every call, so nothing a call leaves behind can serve the next; each with the
viscosity where the package computes it, and without ("novisc": the six coefficients
alone, the work of packages that had no viscosity). Runs against whatever
fluxmere_transport the interpreter imports, old or new (``bash bench/compare.sh BASE double``).
"""

import inspect
import json
import statistics
import sys
import time

import fluxmere_transport as ft
from fluxmere_transport import Mixture


def times(call, calls):
    call(0)  # warm: imports, tables
    out = []
    for i in range(calls):
        t0 = time.perf_counter()
        call(i + 1)
        out.append(time.perf_counter() - t0)
    return {"min_ms": min(out) * 1e3, "median_ms": statistics.median(out) * 1e3, "calls": calls}


def main(N, calls):
    base = ft.DEFAULT_MIXTURE
    has_viscosity = "viscosity" in inspect.signature(ft.transport).parameters

    def fresh(i):  # x1 in (0.2, 0.8), a new one each call
        return Mixture(base.masses, base.diameters, 0.2 + 0.6 * (i % 997) / 997.0, base.sigma12)

    variants = {}
    for name, mixture in (("same", lambda i: base), ("fresh", fresh)):
        for viscosity in ((True, False) if has_viscosity else (False,)):
            extra = {"viscosity": viscosity} if has_viscosity else {}
            key = name if viscosity else f"{name}-novisc"
            variants[key] = times(lambda i: ft.transport(mixture(i), N, 300.0, 101325.0,
                                                         engine="double", **extra), calls)
    print(json.dumps(variants))


if __name__ == "__main__":
    main(int(sys.argv[1]), int(sys.argv[2]))
