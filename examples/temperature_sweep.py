"""Helium-argon from 200 K to 2000 K at 1 atm: D12, k_T and the thermal conductivity
at Sonine order N, as a table on stdout and, with --plot, a figure.

    python examples/temperature_sweep.py [--order N] [--plot temperature_sweep.png]
"""

import argparse

import numpy as np

from fluxmere_transport import Mixture, transport

HE_AR = Mixture((4.002602, 39.948), (2.18, 3.64), 0.5, mass_unit="u", length_unit="angstrom")
ATM = 101325.0  # [Pa]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--order", type=int, default=8, help="Sonine order N (default 8)")
    parser.add_argument("--points", type=int, default=10, help="temperatures (default 10)")
    parser.add_argument("--plot", help="write the figure to this file (.png, .svg)")
    args = parser.parse_args()

    temperatures = np.geomspace(200.0, 2000.0, args.points)
    results = [transport(HE_AR, args.order, T=T, p=ATM) for T in temperatures]
    print(f"# He-Ar, x1 = 0.5, p = {ATM:g} Pa, Sonine order N = {args.order}")
    print("T [K]\tD12 [m^2/s]\tk_T\tlambda [W/(m K)]")
    for T, r in zip(temperatures, results):  # repr of a float: every digit, also under numpy 2
        print(f"{float(T)!r}\t{r.D12!r}\t{r.k_T!r}\t{r.lambda_!r}")

    if args.plot:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt

        fig, (ax_d, ax_l) = plt.subplots(1, 2, figsize=(9, 3.6), constrained_layout=True)
        ax_d.loglog(temperatures, [r.D12 for r in results], "o-")
        ax_d.set(xlabel="T [K]", ylabel="D12 [m²/s]", title=r"diffusion ($\propto T^{3/2}$ at fixed p)")
        ax_l.loglog(temperatures, [r.lambda_ for r in results], "s-", color="C1")
        ax_l.set(xlabel="T [K]", ylabel="λ [W/(m·K)]", title=r"thermal conductivity ($\propto T^{1/2}$)")
        fig.suptitle(f"He–Ar hard spheres, x1 = 0.5, 1 atm, N = {args.order}; "
                     f"k_T = {results[0].k_T:.4f} at every T")
        fig.savefig(args.plot)
        print(f"# figure: {args.plot}")


if __name__ == "__main__":
    main()
