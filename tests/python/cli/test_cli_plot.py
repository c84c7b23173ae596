"""plot_series: the distance from the limit on log-log axes, read back from the Axes."""

import math

import numpy as np
import pytest

from fluxmere_transport import DEFAULT_MIXTURE, plot_series, series

pytest.importorskip("matplotlib")
from matplotlib.backends.backend_agg import FigureCanvasAgg  # noqa: E402
from matplotlib.figure import Figure  # noqa: E402


@pytest.fixture(scope="module")
def he_ar():
    return series(DEFAULT_MIXTURE, 14, 300.0, 101325.0)


def lines_by_label(ax):
    return {line.get_label(): line for line in ax.get_lines()}


def test_distances_from_the_limit_on_log_log_axes(he_ar):
    ax = plot_series(he_ar, Figure().add_subplot())
    assert ax.get_xscale() == "log" and ax.get_yscale() == "log"
    lines = lines_by_label(ax)
    for name, symbol in [("D12", "D_{12}"), ("alpha_T", r"\alpha_T"), ("lambda", r"\lambda"),
                         ("eta", r"\eta")]:
        lim = he_ar.limit(name)
        label = next(k for k in lines if k.startswith(f"${symbol}$: "))
        assert r"\infty" in label
        x, y = (np.asarray(v, dtype=float) for v in lines[label].get_data())
        values = np.array([np.nan if v is None else float(v) for v in he_ar.values(name)])
        known = ~np.isnan(values)
        assert list(x) == [N + 1 for N in np.arange(15)[known]]
        assert y == pytest.approx(np.abs(values[known] - lim.value) / abs(lim.value),
                                  rel=1e-12)
        # the band's edge: the limit's relative uncertainty, dashed
        edges = [line for line in ax.get_lines() if line.get_linestyle() == "--"
                 and line.get_ydata()[0] == pytest.approx(lim.uncertainty / abs(lim.value))]
        assert len(edges) == 1


def test_fitted_power_law_is_a_straight_line(he_ar):
    ax = plot_series(he_ar, Figure().add_subplot(), names=["lambda"])
    lim = he_ar.limit("lambda")
    fits = [line for line in ax.get_lines() if line.get_label().startswith("fit")]
    assert len(fits) == 1
    x, y = (np.asarray(v, dtype=float) for v in fits[0].get_data())
    slopes = np.diff(np.log(y)) / np.diff(np.log(x))
    assert slopes == pytest.approx(-lim.exponent, rel=1e-9)
    # through the highest order's distance
    assert y[-1] == pytest.approx(abs(lim.last - lim.value) / abs(lim.value), rel=1e-12)
    assert x[-1] == lim.orders[1] + 1


def test_legend_clear_of_the_data(he_ar):
    fig = Figure(figsize=(9, 4.8))
    ax = plot_series(he_ar, fig.add_subplot(), title="T = 300 K, p = 1 atm")
    renderer = FigureCanvasAgg(fig).get_renderer()
    legend = ax.get_legend().get_window_extent(renderer)
    axes = ax.get_window_extent(renderer)
    assert legend.x0 >= axes.x1  # beside the axes, not over them
    assert ax.get_title() == "T = 300 K, p = 1 atm"


def test_new_figure_without_pyplot_and_a_short_series():
    short = series(DEFAULT_MIXTURE, 5, 300.0, 101325.0)  # too few orders for a limit
    ax = plot_series(short)
    assert ax.figure is not None and ax.get_lines() == [] and ax.get_legend() is None
    assert math.isclose(float(ax.get_title().split()[2]), 300.0)


@pytest.mark.parametrize("temperatures, expected", [
    ((200.0, 400.0, 600.0, 800.0, 1000.0), ["200", "500", "1000"]),
    ((100.0, 1000.0, 10000.0), ["100", "1000", "10000"]),
    ((200.0, 300.0, 400.0), ["200", "300", "400"]),  # a factor 2: each hundred
    ((250.0, 300.0, 350.0), ["250", "300", "350"]),  # narrower: a few even steps
])
def test_temperature_axes_read_as_plain_numbers(temperatures, expected):
    # on log axes a range of about a decade had every minor tick labelled, and the labels
    # ran into each other: now 1, 2 and 5 per decade there (the decades over a wider
    # range), as plain numbers, and no minor labels
    from fluxmere_transport import temperature_sweep
    from fluxmere_transport.cli.plot import plot_temperature_sweep
    sweep = temperature_sweep(DEFAULT_MIXTURE, 1, temperatures, 101325.0)
    fig = Figure()
    FigureCanvasAgg(fig)
    axes = plot_temperature_sweep(sweep, fig.subplots(1, 4))
    fig.canvas.draw()
    for ax in (axes[0], axes[3]):
        lo, hi = ax.get_xlim()
        shown = [t.get_text() for t in ax.xaxis.get_majorticklabels() if lo <= t.get_position()[0] <= hi]
        assert shown == expected
        assert not any(t.get_text() for t in ax.xaxis.get_minorticklabels())
