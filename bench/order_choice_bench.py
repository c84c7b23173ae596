"""What the order chosen from the convergence costs against fixed orders: He-Ar with
Lennard-Jones potentials over 200-1000 K (temperature_sweep, with eta), and the
default hard-sphere mixture (series), each after one warm-up call that builds the
cross-section tables and the models of every order it uses. Prints, per case, the
orders used, the time (min and median of the rounds, alternating the cases so that
they see the same load) and the largest relative difference of D12 and lambda from
the highest fixed order.

    taskset -c 0 python bench/order_choice_bench.py [--rounds R] [--orders 10 20]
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
    parser.add_argument("--orders", type=int, nargs="+", default=[10, 20],
                        help="the fixed orders of the potentials (default 10 20); rigid spheres "
                             "take the highest")
    args = parser.parse_args()
    if args.rounds < 1 or min(args.orders) < 0:
        parser.error("--rounds must be at least 1 and the orders at least 0")
    m = he_ar()
    top = max(args.orders)
    cases = {f"LJ N={N}": (lambda N=N: temperature_sweep(m, N, TEMPERATURES, 101325.0))
             for N in sorted(set(args.orders))}
    cases.update({
        "LJ auto": lambda: temperature_sweep(m, "auto", TEMPERATURES, 101325.0),
        f"HS N={top}": lambda: series(DEFAULT_MIXTURE, top, 300.0, 101325.0),
        "HS auto": lambda: series(DEFAULT_MIXTURE, "auto", 300.0, 101325.0),
    })
    results = {name: case() for name, case in cases.items()}  # warm-up
    times = {name: [] for name in cases}
    for _ in range(args.rounds):
        for name, case in cases.items():
            start = time.perf_counter()
            case()
            times[name].append(time.perf_counter() - start)
    for name, t in times.items():
        r = results[name]
        reference = results[f"LJ N={top}" if name.startswith("LJ") else f"HS N={top}"]
        if name.startswith("LJ"):
            orders = r.orders_used
            diff = max(float(np.max(np.abs(r.values(k) / reference.values(k) - 1)))
                       for k in ("D12", "lambda"))
        else:
            orders = [r.N_max]
            diff = max(abs(r.values(k)[-1] / reference.values(k)[-1] - 1) for k in ("D12", "lambda"))
        print(f"{name}: orders {orders}; {min(t):.3f} s min, {statistics.median(t):.3f} s "
              f"median of {len(t)}; largest |rel. diff| of D12, lambda from N = {top}: {diff:.1e}")


if __name__ == "__main__":
    main()
