"""Convergence in N of an equimolar He-Ne-Ar-Kr quaternary of Lennard-Jones molecules
at 300 K and 1 atm: eta, lambda and the Stefan-Maxwell D_ij of every order, with the
digits the estimates vouch for (the least over the entries) and the limit N -> infinity.

    .venv/py3.8/bin/python bench/multicomponent_convergence.py [N_max]
"""

import sys

from fluxmere_transport import LennardJones, Mixture, series

NAMES = ("He", "Ne", "Ar", "Kr")
MASSES = (4.002602, 20.1797, 39.948, 83.798)
LJ = ((2.576, 10.22), (2.789, 35.7), (3.405, 119.8), (3.61, 190.0))


def main(N_max: int) -> None:
    like = [LennardJones(s, eps_over_k=e, length_unit="angstrom") for s, e in LJ]
    m = Mixture(MASSES, like, (0.25, 0.25, 0.25, 0.25), mass_unit="u")
    s = series(m, N_max, 300.0, 101325.0)
    eta, lam, D = s.values("eta"), s.values("lambda"), s.values("D_ij")
    digits = {name: s.certified_digits(name) for name in ("eta", "lambda", "D_ij")}
    pairs = [(0, 1), (0, 3), (2, 3)]
    head = " ".join(f"D_{NAMES[i]}-{NAMES[j]} [m^2/s]".rjust(22) for i, j in pairs)
    print(f"{'N':>3} {'eta [Pa s]':>20} {'lambda [W/(m K)]':>20} {head}  digits eta/lambda/D")
    for N in s.orders:
        cols = " ".join(f"{D[N, i, j]:22.14e}" for i, j in pairs)
        print(f"{N:>3} {eta[N]:20.14e} {lam[N]:20.14e} {cols}  "
              f"{digits['eta'][N]}/{digits['lambda'][N]}/{digits['D_ij'][N]}")
    for name in ("eta", "lambda"):
        lim = s.limit(name)
        print(f"limit {name}: {lim.value:.14e} +- {lim.uncertainty:.1e}")
    lim = s.limit("D_ij")
    for i, j in pairs:
        print(f"limit D_{NAMES[i]}-{NAMES[j]}: {lim[i, j].value:.14e} +- {lim[i, j].uncertainty:.1e}")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 16)
