"""The command line's outputs of a temperature sweep (table, JSON and CSV) for a growing
number of temperatures and orders: the time to render them, which should grow linearly
with either. The sweep is computed once per size (rigid spheres, which need one model
per temperature), then each output is rendered three times and the best time kept.

    python bench/sweep_output.py [N_max ...]    (default 4 20)
"""

import sys

from fluxmere_transport import DEFAULT_MIXTURE
from fluxmere_transport import report
from fluxmere_transport.temperatures import temperature_sweep
from fluxmere_transport.cli.units import Quantity
from timing import best_of

COUNTS = (100, 200, 400, 800)


def inputs(N_max, temperatures):
    q = Quantity
    return report.Inputs((q("4.002602", "u", 0.0), q("39.948", "u", 0.0)),
                         (q("2.18", "angstrom", 0.0), q("3.64", "angstrom", 0.0)), None, "0.5",
                         q("300", "K", 300.0), q("1", "atm", 101325.0), None, "exact", 256, 1,
                         0, N_max, None, ("sweep", [q(str(T), "K", T) for T in temperatures]))


def main():
    orders = [int(a) for a in sys.argv[1:]] or [4, 20]
    print(f"{'N_max':>5} {'temperatures':>12} {'table [s]':>10} {'JSON [s]':>10} {'CSV [s]':>10}")
    for N_max in orders:
        for count in COUNTS:
            temperatures = [200.0 + 10.0 * i for i in range(count)]
            sw = temperature_sweep(DEFAULT_MIXTURE, N_max, temperatures, 101325.0,
                                   viscosity=False)
            typed = inputs(N_max, temperatures)
            t_table = best_of(lambda: report.sweep_table(sw, typed, 1.0), 3)
            t_json = best_of(lambda: report.sweep_json_bytes(sw, typed), 3)
            t_csv = best_of(lambda: report.sweep_csv_bytes(sw, typed), 3)
            print(f"{N_max:5d} {count:12d} {t_table:10.4f} {t_json:10.4f} {t_csv:10.4f}",
                  flush=True)


if __name__ == "__main__":
    main()
