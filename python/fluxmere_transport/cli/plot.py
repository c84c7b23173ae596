"""The convergence plot of a series: how far each order is from the limit N -> infinity.

The tail is fitted as X(N) = X_inf + b (N+1)^-c, so |X(N) - X_inf| against N+1 on
log-log axes is a straight line of slope -c where the fit holds. matplotlib (the plot
extra) is imported only when a plot is made, and without pyplot: no global state and
no display needed.
"""

from __future__ import annotations

import math
from typing import Dict, List, Optional, Sequence

from . import series_view as view

#: How each coefficient is written on the plot (matplotlib mathtext).
SYMBOLS = {"D12": r"D_{12}", "k_T": r"k_T", "alpha_T": r"\alpha_T", "D_T": r"D_T",
           "lambda_prime": r"\lambda'", "lambda": r"\lambda", "eta": r"\eta",
           "D_self": r"D_\mathrm{self}"}
#: Plotted by default (k_T is alpha_T x1 x2: the same relative distances).
DEFAULT_NAMES = ("D12", "alpha_T", "lambda", "eta")
#: Plotted by default for a pure gas: all of its coefficients.
PURE_GAS_NAMES = view.PURE_GAS
_MARKERS = {"D12": "o", "k_T": "s", "alpha_T": "s", "D_T": "D", "lambda_prime": "v",
            "lambda": "^", "eta": "x", "D_self": "o"}


def symbol(name: str) -> str:
    """How a coefficient is written (mathtext): :data:`SYMBOLS`, or an entry of a
    K-species array such as "D_ij[0,2]" as its symbol with the species' indices."""
    if name in SYMBOLS:
        return SYMBOLS[name]
    base, _, index = name.partition("[")
    indices = index.rstrip("]").replace(",", "")
    return {"D_ij": r"\mathcal{{D}}_{{{}}}", "D_multi": "D_{{{}}}", "k_T_i": "k_{{T,{}}}",
            "D_T_i": "D^T_{{{}}}"}[base].format(indices)


def _relative_distances(s, name: str, lim):
    x, y = [], []
    for N, v in zip(view.orders(s), view.values(s, name)):
        if v is not None and v != lim.value:
            x.append(N + 1)
            y.append(abs(v - lim.value) / abs(lim.value))
    return x, y


def plot_series(series, ax=None, *, names: Optional[Sequence[str]] = None,
                limits: Optional[Dict[str, object]] = None, title: Optional[str] = None):
    """Draws the convergence of a series: the relative distance |X(N) - X_inf| / |X_inf|
    of each coefficient from its limit N -> infinity against N + 1 on log-log axes.

    With each coefficient its fitted power law (dotted) and the limit's uncertainty
    band (shaded: an order inside it is within the uncertainty of the limit).
    Coefficients without a limit (fewer than 8 orders) are left out. Needs matplotlib.

    Parameters
    ----------
    series : Series
        The series to draw.
    ax : matplotlib.axes.Axes, optional
        Where to draw; default a new figure's (made without pyplot).
    names : sequence of str
        The coefficients, by name (default :data:`DEFAULT_NAMES`, or
        :data:`PURE_GAS_NAMES` for a pure gas).
    limits : dict of str to Limit, optional
        The limits by name if already computed (default ``series.limit(name)``).
    title : str, optional
        Default the temperature and pressure in SI units.

    Returns
    -------
    matplotlib.axes.Axes
        The Axes drawn on.
    """
    from matplotlib.patches import Patch

    if ax is None:
        from matplotlib.figure import Figure
        ax = Figure(figsize=(8.0, 4.8)).add_subplot()
    if names is None:
        names = PURE_GAS_NAMES if view.pure_gas(series) else DEFAULT_NAMES
    handles, bands = [], []
    for name in names:
        lim = limits[name] if limits is not None and name in limits else series.limit(name)
        if lim is None or lim.value == 0:
            continue
        sym = symbol(name)
        x, y = _relative_distances(series, name, lim)
        line, = ax.loglog(x, y, marker=_MARKERS.get(name, "o"), markersize=4 if len(x) <= 40 else 0,
                          linewidth=1.2, label=rf"${sym}$: $|{sym}(N) - {sym}(\infty)|"
                                               rf" / |{sym}(\infty)|$")
        colour = line.get_color()
        handles.append(line)
        first, last = lim.orders
        gap = abs(lim.last - lim.value)
        if gap > 0:
            # The fitted power law through the highest order, |b| (N+1)^-c, over the
            # last third of the orders: the window of the central fit.
            xs = [n + 1 for n in range(last - (last - first) // 3, last + 1)]
            b = gap * (last + 1) ** lim.exponent
            fit, = ax.loglog(xs, [b * n ** -lim.exponent / abs(lim.value) for n in xs],
                             linestyle=":", color=colour, linewidth=1.0,
                             label=rf"fit $\propto (N+1)^{{-{lim.exponent:.2f}}}$")
            handles.append(fit)
        bands.append((lim.uncertainty / abs(lim.value), colour))
    for band, colour in bands:
        ax.axhline(band, color=colour, linestyle="--", linewidth=0.8)
    if bands:
        # Shade from the bottom of the data up to each band's edge, without letting
        # the shading move the axis limits.
        ax.autoscale_view()
        bottom, top = ax.get_ylim()
        bottom = min(bottom, min(band for band, _ in bands) / 10)  # every band in view
        ax.set_ylim(bottom, top)
        for band, colour in bands:
            ax.axhspan(bottom, band, color=colour, alpha=0.12, linewidth=0)
    if handles:
        handles.append(Patch(color="0.5", alpha=0.3,
                             label=r"band: within the uncertainty of $X(\infty)$"))
    ax.set_xlabel(r"$N + 1$  ($N$: Sonine order)")
    ax.set_ylabel(r"distance from the limit, $|X(N) - X(\infty)|\ /\ |X(\infty)|$")
    if title is None:
        T, p, _ = view.state(series)
        title = f"T = {T:g} K, p = {p:.6g} Pa"
    ax.set_title(title, fontsize=10)
    ax.grid(True, which="both", alpha=0.3)
    if handles:
        # Beside the axes, where it cannot hide a point.
        ax.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.02, 1.0),
                  borderaxespad=0.0, fontsize=8)
    return ax


#: Metadata that leaves out the date, so that equal runs give equal files.
_NO_DATE = {"svg": {"Date": None}, "pdf": {"CreationDate": None}}


def figure_bytes(series, fmt: str, *, limits: Optional[Dict[str, object]] = None,
                 title: Optional[str] = None) -> bytes:
    """The plot of :func:`plot_series` as PNG, SVG or PDF bytes. SVG text stays text, and
    no date is written, so equal runs give equal files."""
    import io

    import matplotlib
    from matplotlib.figure import Figure

    fig = Figure(figsize=(9.0, 4.8))
    plot_series(series, fig.add_subplot(), limits=limits, title=title)
    buf = io.BytesIO()
    with matplotlib.rc_context({"svg.fonttype": "none", "svg.hashsalt": "fluxmere"}):
        fig.savefig(buf, format=fmt, bbox_inches="tight",
                    metadata=_NO_DATE.get(fmt))
    return buf.getvalue()


#: Drawn against T, one panel each, with their units (SI, or the sweep's output units).
SWEEP_PANELS = ("D12", "alpha_T", "lambda", "eta")
#: The same for a pure gas.
PURE_GAS_PANELS = ("D_self", "lambda", "eta")
#: Drawn on log-log axes, where a power of T is a straight line.
_POWERS_OF_T = ("D12", "D_self", "eta")


def _panels(sweep):
    return PURE_GAS_PANELS if view.pure_gas(sweep) else SWEEP_PANELS


def plot_temperature_sweep(sweep, axes=None, *, title: Optional[str] = None):
    """Draws D12, alpha_T, lambda and eta (a pure gas: D_self, lambda and eta) at the
    sweep's highest order against T [K], one Axes each; D12 (D_self) and eta on log-log
    axes, where a power of T is a straight line. Needs matplotlib.

    Parameters
    ----------
    sweep : TemperatureSweep
        The result of :func:`~fluxmere_transport.temperature_sweep`.
    axes : sequence of matplotlib.axes.Axes, optional
        Four Axes (three for a pure gas), or None for those of a new figure.
    title : str, optional
        Set on the second Axes.

    Returns
    -------
    sequence of matplotlib.axes.Axes
        The Axes drawn on.
    """
    panels = _panels(sweep)
    if axes is None:
        from matplotlib.figure import Figure
        axes = Figure(figsize=(4.0 * len(panels), 4.0)).subplots(1, len(panels))
    T = sweep.temperatures
    units = view.units(sweep)
    for ax, name in zip(axes, panels):
        unit = "" if units[name] == "1" else units[name].replace("^2", "$^2$")
        ax.plot(T, sweep.values(name), marker=_MARKERS[name], markersize=3)
        ax.set_xlabel("T [K]")
        ax.set_ylabel(f"${SYMBOLS[name]}$" + (f" [{unit}]" if unit else ""))
        ax.grid(True, which="both", alpha=0.3)
    for ax, name in zip(axes, panels):
        if name not in _POWERS_OF_T:
            continue
        ax.set_xscale("log")
        ax.set_yscale("log")
        _plain_temperature_ticks(ax, T)
    if title:
        axes[1].set_title(title, fontsize=9)
    return axes


def _plain_temperature_ticks(ax, T) -> None:
    """Temperatures on a log axis as plain numbers at 1, 2 and 5 per decade where the
    range is narrow (about a decade or less, where the default labels every minor
    tick and they run into each other), at 1..9 per decade or a few even steps where
    fewer than three of those fall in it, at the decades otherwise."""
    from matplotlib.ticker import FixedLocator, FuncFormatter, LogLocator, NullFormatter

    positive = [t for t in T if t > 0]
    if not positive:
        return
    lo, hi = min(positive), max(positive)
    if math.log10(hi / lo) > 1.5:
        ax.xaxis.set_major_locator(LogLocator(subs=(1.0,)))
    else:
        ax.xaxis.set_major_locator(FixedLocator(_narrow_ticks(lo, hi)))
    ax.xaxis.set_major_formatter(FuncFormatter(lambda v, _: f"{v:g}"))
    ax.xaxis.set_minor_formatter(NullFormatter())


def _narrow_ticks(lo: float, hi: float) -> List[float]:
    # At least three round temperatures within [lo, hi] (the ends of a sweep).
    decades = range(math.floor(math.log10(lo)), math.ceil(math.log10(hi)) + 1)
    for subs in ((1, 2, 5), range(1, 10)):
        ticks = [s * 10.0 ** e for e in decades for s in subs
                 if lo * (1 - 1e-12) <= s * 10.0 ** e <= hi * (1 + 1e-12)]
        if len(ticks) >= 3:
            return ticks
    from matplotlib.ticker import MaxNLocator
    return [t for t in MaxNLocator(nbins=3, steps=[1, 2, 2.5, 5, 10]).tick_values(lo, hi)
            if lo * (1 - 1e-12) <= t <= hi * (1 + 1e-12)]


def sweep_figure_bytes(sweep, fmt: str, *, title: Optional[str] = None) -> bytes:
    """The plot of :func:`plot_temperature_sweep` as PNG, SVG or PDF bytes (no date
    written)."""
    import io

    import matplotlib
    from matplotlib.figure import Figure

    panels = _panels(sweep)
    fig = Figure(figsize=(4.0 * len(panels), 4.0))
    plot_temperature_sweep(sweep, fig.subplots(1, len(panels)), title=title)
    fig.tight_layout()
    buf = io.BytesIO()
    with matplotlib.rc_context({"svg.fonttype": "none", "svg.hashsalt": "fluxmere"}):
        fig.savefig(buf, format=fmt, bbox_inches="tight",
                    metadata=_NO_DATE.get(fmt))
    return buf.getvalue()
