"""Every result of the engines for a table of cases, one value a line, so that two
builds can be compared line by line (``bash bench/compare.sh BASE results``):

- the exact engine, rigid spheres (the test mixture) at N = 10 and 30: d_0, a_0,
  t^T a and eta of every order as the engine's decimal strings, at the working and
  at the check precision;
- Lennard-Jones He-Ar at N = 10 and 20, 250 and 700 K, and a Mie 9-6 pair at N = 6:
  every order's coefficients (hexadecimal floats, every bit) and certified digits;
- the double engine for a table of mixtures, orders and states: the coefficients,
  their certified digits, the solution vectors d and a, the series' check precision
  and notes.

    python bench/results_dump.py [exact|potentials|double ...] > values.txt

Runs against whatever fluxmere_transport the interpreter imports, old or new.
"""

import sys

import fluxmere_transport as ft
from fluxmere_transport import LennardJones, Mie, Mixture, series, transport

try:
    from fluxmere_transport._core import rigid_sphere as exact_engine
except ImportError:  # a base from before the one compiled core module
    from fluxmere_transport import _exact as exact_engine

U, ANGSTROM = "u", "angstrom"
#: (name, mixture): mass ratios from 1 to 1/1000, tracers, identical species (k_T
#: zero to rounding), an unlike diameter off the mean.
MIXTURES = [
    ("He-Ar", ft.DEFAULT_MIXTURE),
    ("He-Ar tracer", Mixture((4.002602, 39.948), (2.18, 3.64), 0.001, mass_unit=U,
                             length_unit=ANGSTROM)),
    ("Ar-He tracer", Mixture((39.948, 4.002602), (3.64, 2.18), 0.999, mass_unit=U,
                             length_unit=ANGSTROM)),
    ("identical", Mixture((20.0, 20.0), (3.0, 3.0), 0.3, mass_unit=U, length_unit=ANGSTROM)),
    ("isotopes", Mixture((35.0, 37.0), (3.4, 3.4), 0.75, mass_unit=U, length_unit=ANGSTROM)),
    ("ratio 100", Mixture((0.4, 40.0), (2.0, 3.0), 0.5, mass_unit=U, length_unit=ANGSTROM)),
    ("ratio 1000", Mixture((0.2, 200.0), (2.5, 4.5), 0.2, mass_unit=U, length_unit=ANGSTROM)),
    ("H2-Xe sigma12", Mixture((2.016, 131.29), (2.9, 4.0), 0.6, 3.8, mass_unit=U,
                              length_unit=ANGSTROM)),
]
#: (T [K], p [Pa] or None, n [1/m^3] or None)
STATES = [(300.0, 101325.0, None), (1234.5, 3.0e4, None), (77.0, None, 2.5e25)]


#: The test suite's rigid-sphere mixture (tests/python/mixtures.py).
MASSES, SIGMA, X = [5.5, 10.1], [[1.5, 2.0], [2.0, 2.5]], [0.3, 0.7]


def hexed(v):
    return "None" if v is None else float(v).hex()


def dump_result(key, r):
    for name, v in r.coefficients().items():
        print(f"{key} {name} {hexed(v)} digits {r.certified_digits[name]}")
    for name, vec in (("d", getattr(r, "d", None)), ("a", getattr(r, "a", None))):
        print(f"{key} {name} " + ("None" if vec is None else " ".join(map(hexed, vec))))
    print(f"{key} precision {r.precision}")


def dump_exact():
    for N in (10, 30):
        solved = exact_engine.ExactModel(MASSES, SIGMA, X, N).solve_series()
        eta = exact_engine.ExactViscosityModel(MASSES, SIGMA, X, N).eta_series()
        for side in ("working", "check"):
            texts, eta_texts = getattr(solved, side), getattr(eta, side)
            key = f"[exact N={N} {side} {texts.precision} bits]"
            print(f"{key} delta0 {texts.delta0}")
            for name in ("d0", "a0", "tTa"):
                for n, v in enumerate(getattr(texts, name)):
                    print(f"{key} {name}[{n}] {v}")
            for n, v in enumerate(eta_texts.eta):
                print(f"{key} eta[{n}] {v}")


def he_ar_lennard_jones():
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    return Mixture((4.002602, 39.948), (he, ar), 0.5, mass_unit=U)


def mie_9_6():
    a = Mie(3.0, eps_over_k=100.0, n=9.0, m=6.0, length_unit=ANGSTROM)
    b = Mie(3.6, eps_over_k=150.0, n=9.0, m=6.0, length_unit=ANGSTROM)
    return Mixture((20.0, 40.0), (a, b), 0.4, mass_unit=U)


def dump_potentials():
    cases = [("LJ He-Ar", he_ar_lennard_jones(), N, T) for N in (10, 20) for T in (250.0, 700.0)]
    cases.append(("Mie 9-6", mie_9_6(), 6, 300.0))
    for name, m, N, T in cases:
        key = f"[{name} series N={N} T={T}]"
        s = series(m, N, T, 101325.0)
        for r in s.results:
            dump_result(f"{key} N={r.N}", r)


def dump_double():
    for name, m in MIXTURES:
        for T, p, n in STATES:
            state = f"{name} T={T} p={p} n={n}"
            for viscosity in (True, False):
                for N in (0, 1, 2, 5, 8):
                    r = transport(m, N, T, p, n=n, engine="double", viscosity=viscosity)
                    dump_result(f"[{state} transport N={N} visc={viscosity}]", r)
                s = series(m, 10, T, p, n=n, engine="double", viscosity=viscosity)
                key = f"[{state} series visc={viscosity}]"
                for r in s.results:
                    dump_result(f"{key} N={r.N}", r)
                print(f"{key} check_precision {s.check_precision}")
                print(f"{key} notes {list(s.notes)}")
        r = transport(m, 5, 300.0, 101325.0, engine="double", precision=128)
        dump_result(f"[{name} transport N=5 precision=128]", r)


PARTS = {"exact": dump_exact, "potentials": dump_potentials, "double": dump_double}


def main(parts):
    unknown = [p for p in parts if p not in PARTS]
    if unknown:
        sys.exit(f"results_dump.py: unknown part {unknown[0]!r}; choose from {', '.join(PARTS)}")
    for part in parts or PARTS:
        PARTS[part]()


if __name__ == "__main__":
    main(sys.argv[1:])
