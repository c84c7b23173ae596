"""The plots of a K-species run: at one temperature the convergence of eta, lambda and
every Stefan-Maxwell D_ij (i < j) towards N -> infinity, drawn as for a binary
(:func:`.plot.plot_series`); over a temperature range eta, lambda, the D_ij and the
k_T,i of the highest order against T, in the output units."""

from __future__ import annotations

import io
from typing import Dict, List, Sequence, Tuple

import numpy as np

from .plot import _NO_DATE, _plain_temperature_ticks, plot_series, symbol


def _entry(name: str) -> Tuple[str, tuple]:
    # "D_ij[0,2]" -> ("D_ij", (0, 2)); "eta" -> ("eta", ())
    base, _, index = name.partition("[")
    return base, tuple(int(i) for i in index.rstrip("]").split(",")) if index else ()


class _Entries:
    """A series of K species as one of scalar coefficients: its own scalars and each
    entry of an array by the name "D_ij[i,j]"."""

    def __init__(self, s) -> None:
        self._s, self.mixture, self.orders = s, s.mixture, s.orders
        self.T, self.p, self.n = s.T, s.p, s.n
        self._limits: Dict[str, object] = {}

    def values(self, name: str) -> np.ndarray:
        base, index = _entry(name)
        return self._s.values(base)[(slice(None),) + index]

    def limit(self, name: str):
        base, index = _entry(name)
        if base not in self._limits:
            self._limits[base] = self._s.limit(base)
        lim = self._limits[base]
        return lim[index] if index else lim


def _pairs(K: int) -> List[str]:
    return [f"D_ij[{i},{j}]" for i in range(K) for j in range(i + 1, K)]


def _save(fig, fmt: str) -> bytes:
    import matplotlib
    buf = io.BytesIO()
    with matplotlib.rc_context({"svg.fonttype": "none", "svg.hashsalt": "fluxmere"}):
        fig.savefig(buf, format=fmt, bbox_inches="tight", metadata=_NO_DATE.get(fmt))
    return buf.getvalue()


def convergence_bytes(s, fmt: str, title: str) -> bytes:
    """The convergence plot of one SpeciesSeries (eta, lambda, each D_ij with i < j) as
    PNG, SVG or PDF bytes, no date written."""
    from matplotlib.figure import Figure
    fig = Figure(figsize=(9.0, 4.8))
    plot_series(_Entries(s), fig.add_subplot(), names=["eta", "lambda"] + _pairs(s.mixture.K),
                title=title)
    return _save(fig, fmt)


#: The panels against T: (the coefficients' base name, on log-log axes).
PANELS = (("eta", True), ("lambda", False), ("D_ij", True), ("k_T_i", False))


def sweep_bytes(runs: Sequence, fmt: str, units: Dict[str, Tuple[str, int]], title: str) -> bytes:
    """eta, lambda, the D_ij (i < j) and the k_T,i of the highest order of each
    SpeciesSeries against its T, in ``units`` ({name: (unit, k)}), as PNG, SVG or PDF
    bytes, no date written."""
    from matplotlib.figure import Figure
    K = runs[0].mixture.K
    T = [s.T for s in runs]
    fig = Figure(figsize=(16.0, 4.0))
    axes = fig.subplots(1, len(PANELS))
    for ax, (base, log) in zip(axes, PANELS):
        unit, k = units[base]
        names = {"eta": ["eta"], "lambda": ["lambda"], "D_ij": _pairs(K),
                 "k_T_i": [f"k_T_i[{i}]" for i in range(K)]}[base]
        for name in names:
            _, index = _entry(name)
            y = [s.values(base)[(-1,) + index] * 10.0 ** k for s in runs]
            ax.plot(T, y, marker="o", markersize=3, label=f"${symbol(name)}$")
        shown = "" if unit == "1" else " [" + unit.replace("^2", "$^2$") + "]"
        ax.set_xlabel("T [K]")
        label = {"D_ij": symbol("D_ij[ij]"), "k_T_i": symbol("k_T_i[i]")}.get(base) or symbol(base)
        ax.set_ylabel(f"${label}$" + shown)
        if len(names) > 1:
            ax.legend(fontsize=7)
        ax.grid(True, which="both", alpha=0.3)
        if log:
            ax.set_xscale("log")
            ax.set_yscale("log")
            _plain_temperature_ticks(ax, T)
    axes[1].set_title(title, fontsize=9)
    fig.tight_layout()
    return _save(fig, fmt)
