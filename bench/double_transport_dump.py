"""Every result of the double engine for a table of mixtures, orders and states, one
value a line, floats in hexadecimal (every bit): the coefficients, their certified
digits, the solution vectors d and a, and the series' check precision and notes.

    python bench/double_transport_dump.py > values.txt

Runs against whatever fluxmere_transport the interpreter imports, old or new, so two
builds can be compared line by line (bench/compare_double_results.sh).
"""

import fluxmere_transport as ft
from fluxmere_transport import Mixture, series, transport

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


def hexed(v):
    return "None" if v is None else float(v).hex()


def dump_result(key, r):
    for name, v in r.coefficients().items():
        print(f"{key} {name} {hexed(v)} digits {r.certified_digits[name]}")
    for name, vec in (("d", r.d), ("a", r.a)):
        print(f"{key} {name} " + ("None" if vec is None else " ".join(map(hexed, vec))))
    print(f"{key} precision {r.precision}")


def main():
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


if __name__ == "__main__":
    main()
