"""The cost of K-species mixtures against K and N, on one core: five Lennard-Jones
noble gases at N = 10 (the first temperature builds the pair models, the further ones
reuse them), three rigid-sphere species at N = 60, and a table of K x N.

    .venv/py3.8/bin/python bench/multicomponent_speed.py
"""

import time

from fluxmere_transport import LennardJones, Mixture, transport

U = {"He": 4.002602, "Ne": 20.1797, "Ar": 39.948, "Kr": 83.798, "Xe": 131.293}
LJ = {"He": (2.576, 10.22), "Ne": (2.789, 35.7), "Ar": (3.405, 119.8), "Kr": (3.61, 190.0),
      "Xe": (4.055, 229.0)}
RIGID = {"He": 2.18, "Ne": 2.6, "Ar": 3.64, "Kr": 4.0, "Xe": 4.9}


def lj_mixture(names):
    pots = [LennardJones(*LJ[s][:1], eps_over_k=LJ[s][1], length_unit="angstrom") for s in names]
    return Mixture([U[s] for s in names], pots, [1 / len(names)] * len(names), mass_unit="u")


def rigid_mixture(names):
    x = [1 / len(names)] * len(names)
    x[-1] = 1 - sum(x[:-1])
    return Mixture([U[s] for s in names], [RIGID[s] for s in names], x, mass_unit="u",
                   length_unit="angstrom")


def timed(f):
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


def main():
    five = lj_mixture(list(U))
    first = timed(lambda: transport(five, 10, 300.0, 101325.0))
    further = [timed(lambda T=T: transport(five, 10, T, 101325.0)) for T in (400.0, 500.0, 600.0)]
    print(f"five Lennard-Jones species, N = 10: first temperature {first:.2f} s, further "
          + ", ".join(f"{t:.2f}" for t in further) + " s")
    three = rigid_mixture(["He", "Ar", "Xe"])
    print(f"three rigid-sphere species, N = 60: {timed(lambda: transport(three, 60, 300.0, 101325.0)):.2f} s")
    print("rigid spheres, seconds by K (rows) and N (columns), models built afresh:")
    Ns = (5, 10, 20, 40)
    print("K   " + "".join(f"{N:>9}" for N in Ns))
    for K in (2, 3, 4, 5):
        names = list(U)[:K]
        row = []
        for N in Ns:
            from fluxmere_transport.multicomponent import pair_models
            pair_models._stores = type(pair_models._stores)(pair_models.CACHED_MIXTURES)
            row.append(timed(lambda: transport(rigid_mixture(names), N, 300.0, 101325.0)))
        print(f"{K:<4}" + "".join(f"{t:9.2f}" for t in row))


if __name__ == "__main__":
    main()
