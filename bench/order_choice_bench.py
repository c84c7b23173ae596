"""What the order chosen from the convergence costs against fixed orders: He-Ar with
Lennard-Jones potentials over 200-1000 K (temperature_sweep, with eta), and the
default hard-sphere mixture (series), each after one warm-up call that builds the
cross-section tables and the models of every order it uses. Prints, per case, the
orders used, the time (min and median of the rounds, alternating the cases so that
they see the same load) and the largest relative difference of D12 and lambda from
the highest fixed order.

    taskset -c 0 python bench/order_choice_bench.py [--rounds R]
"""

import argparse
import statistics
import time

import numpy as np

from fluxmere_transport import DEFAULT_MIXTURE, LennardJones, Mixture, series, temperature_sweep

TEMPERATURES = [200.0 + 100.0 * k for k in range(9)]


def he_ar():
    he = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")
    ar = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")
    return Mixture((4.002602, 39.948), (he, ar), 0.5, mass_unit="u")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    m = he_ar()
    cases = {
        "LJ N=10": lambda: temperature_sweep(m, 10, TEMPERATURES, 101325.0),
        "LJ N=20": lambda: temperature_sweep(m, 20, TEMPERATURES, 101325.0),
        "LJ auto": lambda: temperature_sweep(m, "auto", TEMPERATURES, 101325.0),
        "HS N=20": lambda: series(DEFAULT_MIXTURE, 20, 300.0, 101325.0),
        "HS auto": lambda: series(DEFAULT_MIXTURE, "auto", 300.0, 101325.0),
    }
    results = {name: case() for name, case in cases.items()}  # warm-up
    times = {name: [] for name in cases}
    for _ in range(args.rounds):
        for name, case in cases.items():
            start = time.perf_counter()
            case()
            times[name].append(time.perf_counter() - start)
    for name, t in times.items():
        r = results[name]
        reference = results["LJ N=20" if name.startswith("LJ") else "HS N=20"]
        if name.startswith("LJ"):
            orders = r.orders_used
            diff = max(float(np.max(np.abs(r.values(k) / reference.values(k) - 1)))
                       for k in ("D12", "lambda"))
        else:
            orders = [r.N_max]
            diff = max(abs(r.values(k)[-1] / reference.values(k)[-1] - 1) for k in ("D12", "lambda"))
        print(f"{name}: orders {orders}; {min(t):.3f} s min, {statistics.median(t):.3f} s "
              f"median of {len(t)}; largest |rel. diff| of D12, lambda from N = 20: {diff:.1e}")


if __name__ == "__main__":
    main()
