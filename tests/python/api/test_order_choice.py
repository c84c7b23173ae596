"""The order chosen from the convergence: N_max="auto", rtol=, and the command line's
default and --rtol."""

import importlib.util
import json

import numpy as np
import pytest

from fluxmere_transport import (DEFAULT_MIXTURE, LennardJones, Mixture, series,
                                temperature_sweep, transport)
from fluxmere_transport.order_choice import CAP, MIN_ORDER, PRINTED_DIGITS, digit_unit

T, P = 300.0, 101325.0
LJ_AR = LennardJones(3.405, eps_over_k=119.8, length_unit="angstrom")


def met(s, N, rtol):
    """Whether every coefficient of s with digits meets its tolerance at order N, read
    off the series' own changes and digits."""
    for name in s.results[0].coefficients():
        digits = s.certified_digits(name)[N]
        change = s.relative_change(name)[N]
        if not digits or np.isnan(change):
            continue
        tol = (rtol if rtol is not None
               else digit_unit(s.values(name)[N], min(digits, PRINTED_DIGITS)))
        if abs(change) > tol:
            return False
    return True


@pytest.mark.parametrize("mixture, rtol", [
    (DEFAULT_MIXTURE, None),
    (DEFAULT_MIXTURE, 1e-4),
    (Mixture((40.0, 4.0), (3.0, 2.5), 0.9, mass_unit="u", length_unit="angstrom"), 1e-6),
    (Mixture.pure(39.948, 3.64e-10, mass_unit="u"), None),
    # identical species: k_T is zero to rounding (no digits) and claims nothing
    (Mixture((40.0, 40.0), (3.0, 3.0), 0.5, mass_unit="u", length_unit="angstrom"), None),
])
def test_rigid_spheres_stop_at_the_first_order_within_the_tolerance(mixture, rtol):
    s = series(mixture, "auto", T, P, rtol=rtol)
    choice = s.order_choice
    assert choice.converged and choice.N == choice.first == s.N_max and choice.rtol == rtol
    # the same orders as an explicit run that goes further, to the bit
    longer = series(mixture, s.N_max + 6, T, P)
    for mine, theirs in zip(s.results, longer.results):
        assert mine.coefficients() == theirs.coefficients()
        assert mine.certified_digits == theirs.certified_digits
    assert met(longer, s.N_max, rtol)
    assert not any(met(longer, N, rtol) for N in range(MIN_ORDER, s.N_max))
    assert choice.reason in s.notes and f"order N = {s.N_max} chosen" in choice.reason
    assert choice.change <= choice.tolerance
    assert s.to_dict()["order_choice"]["N"] == s.N_max


@pytest.mark.parametrize("value, digits, unit", [
    (1.0, 7, 1e-6), (9.99, 7, 1.001e-7), (-0.1693, 7, 1e-7 / 0.1693), (6.4e-5, 3, 1e-7 / 6.4e-5),
])
def test_digit_unit_is_one_unit_in_the_last_digit(value, digits, unit):
    assert digit_unit(value, digits) == pytest.approx(unit, rel=1e-12)


def test_a_tighter_tolerance_takes_more_orders():
    chosen = [series(DEFAULT_MIXTURE, "auto", T, P, rtol=r).N_max
              for r in (1e-2, 1e-4, 1e-6, 1e-8)]
    assert chosen == sorted(chosen) and chosen[0] < chosen[-1]


def test_the_cap_is_reported_when_the_tolerance_is_not_met():
    s = series(DEFAULT_MIXTURE, 6, T, P, rtol=1e-9)
    choice = s.order_choice
    assert (choice.N, choice.converged, choice.first, choice.cap) == (6, False, None, 6)
    assert s.N_max == 6 and choice.change > 1e-9 == choice.tolerance
    assert "did not converge to rtol = 1e-09" in choice.reason
    assert f"of {choice.slowest} is still" in choice.reason
    # the explicit orders are unchanged without rtol
    assert series(DEFAULT_MIXTURE, 6, T, P).order_choice is None


def test_transport_at_the_chosen_order():
    r = transport(DEFAULT_MIXTURE, "auto", T, P, rtol=1e-5)
    s = series(DEFAULT_MIXTURE, "auto", T, P, rtol=1e-5)
    assert r.N == r.order_choice.N == s.N_max
    assert r.coefficients() == s.results[-1].coefficients()


def test_a_potential_is_read_off_its_last_run():
    # Pair potentials: the orders come from the run that met the tolerance, cut at the
    # first order that met it (their energy rule follows the run's order).
    gas = Mixture.pure(39.948, LJ_AR, mass_unit="u")
    s = series(gas, "auto", T, P)
    choice = s.order_choice
    assert choice.converged and choice.N == choice.first == s.N_max <= choice.runs[-1] <= 10
    # the digits of pair potentials are estimates, and the reason says so
    assert "last estimated digit" in choice.reason and "certified" not in choice.reason
    assert "last certified digit" in series(DEFAULT_MIXTURE, "auto", T, P).order_choice.reason
    run = series(gas, choice.runs[-1], T, P)
    assert met(run, s.N_max, None)
    assert not any(met(run, N, None) for N in range(MIN_ORDER, s.N_max))
    assert ([r.coefficients() for r in s.results]
            == [r.coefficients() for r in run.results[:s.N_max + 1]])


def test_each_temperature_chooses_its_order():
    gas = Mixture.pure(39.948, LJ_AR, mass_unit="u")
    sw = temperature_sweep(gas, "auto", [200.0, 1000.0], P)
    assert sw.orders_used == [s.N_max for s in sw.series] and sw.N_max == max(sw.orders_used)
    assert all(s.order_choice.converged for s in sw.series)
    assert sw.values("D_self")[1] == sw.series[1].values("D_self")[-1]
    if importlib.util.find_spec("pandas") is not None:  # each row says its order
        frame = sw.to_dataframe()
        assert frame["N"].tolist() == sw.orders_used and frame.columns[1] == "D_self"
    with pytest.raises(ValueError, match="the lowest order computed at every temperature"):
        sw.values("D_self", max(sw.orders_used) + 1)


@pytest.mark.parametrize("N, rtol, message", [
    ("autox", None, r"N_max must be an integer >= 0 or 'auto'; got 'autox'"),
    ("auto", 0.0, r"rtol must lie strictly between 0 and 1"),
    ("auto", 1.5, r"rtol must lie strictly between 0 and 1"),
    ("auto", "1e-6", r"rtol must be a real number"),
    (201, 1e-6, r"N_max must be <= 200"),
])
def test_bad_orders_and_tolerances(N, rtol, message):
    with pytest.raises(ValueError, match=message):
        series(DEFAULT_MIXTURE, N, T, P, rtol=rtol)


def test_the_double_engine_chooses_within_its_cap():
    s = series(DEFAULT_MIXTURE, "auto", T, P, engine="double", rtol=1e-3)
    assert s.order_choice.converged and s.N_max <= CAP["double"]


def test_command_line_rtol_and_explicit_orders(run_cli):
    out = run_cli("--rtol", "1e-5", "--json", "-")
    assert out.returncode == 0, out.stderr
    doc = json.loads(out.stdout)
    expected = series(DEFAULT_MIXTURE, "auto", T, P, rtol=1e-5)
    assert doc["order_choice"]["N"] == doc["N_max"] == expected.N_max
    assert doc["order_choice"]["reason"] in doc["notes"]
    assert doc["inputs"]["auto_order"] is True and doc["inputs"]["rtol"] == 1e-5
    assert [row["N"] for row in doc["orders"]] == list(range(expected.N_max + 1))
    # -N alone keeps its orders, with --rtol it is the cap
    explicit = json.loads(run_cli("-N", "3", "--json", "-").stdout)
    assert explicit["order_choice"] is None and explicit["N_max"] == 3
    capped = json.loads(run_cli("-N", "3", "--rtol", "1e-9", "--json", "-").stdout)
    assert capped["order_choice"]["converged"] is False and capped["N_max"] == 3
    # --min-order above the order chosen shows that order
    high = json.loads(run_cli("--rtol", "1e-3", "--min-order", "50", "--json", "-").stdout)
    assert [row["N"] for row in high["orders"]] == [high["N_max"]] and high["N_max"] < 50
    bad = run_cli("--rtol", "0")
    assert bad.returncode == 2 and bad.stdout == ""
    assert bad.stderr.startswith("fluxmere-transport: error: --rtol must lie strictly")


def test_command_line_table_against_t_has_the_orders(run_cli):
    out = run_cli("--masses", "39.948", "--potential", "lj", "--sigma", "3.405",
                  "--epsilon", "119.8", "-T", "200:1000:800", "--csv", "-")
    assert out.returncode == 0, out.stderr
    lines = [line for line in out.stdout.splitlines() if not line.startswith("#")]
    assert lines[0].startswith("T,N,D_self,")
    expected = temperature_sweep(Mixture.pure(39.948, LJ_AR, mass_unit="u"), "auto",
                                 [200.0, 1000.0], P)
    assert [int(line.split(",")[1]) for line in lines[1:]] == expected.orders_used
    assert "chosen at each temperature from the convergence" in out.stdout
    # the default tolerance in the words of each series' own reason (never below 1e-7)
    assert "one unit in its last estimated digit" in out.stdout
    assert all(s.order_choice.tolerance >= 1e-7 for s in expected.series)
