"""The engine interface is open: an engine that builds its matrix at each temperature,
and a coefficient formed from a projection of its own, plug in beside the others
without a change to the orchestration."""

import dataclasses

import numpy as np
import pytest

from fluxmere_transport import Mixture, Request, series, transport
from fluxmere_transport.engines.registry import ENGINES, Engine
from fluxmere_transport.formulas import FORMULAS


def softening_engine():
    # Spheres whose diameters shrink as T^-1/4 (a softer repulsion at higher T),
    # built at the requested T by the exact engine; d0 doubled as a projection of
    # its own ("probe").
    exact = ENGINES["exact"]

    def solve(request):
        scale = (request.T / 300.0) ** -0.25
        m = request.mixture
        built = Mixture(m.masses, tuple(s * scale for s in m.diameters), m.mole_fractions,
                        m.sigma12 * scale)
        run = exact.solve(dataclasses.replace(request, mixture=built))
        probe = {N: dataclasses.replace(s, extra={"probe": 2 * s.d0}) for N, s in run.solutions.items()}
        reference = {N: dataclasses.replace(s, extra={"probe": 2 * s.d0}) for N, s in run.references.items()}
        return dataclasses.replace(run, solutions=probe, references=reference)

    return Engine(exact.build, solve, 40, "rigid spheres softening with T", "", lambda N: None)


@pytest.fixture
def plugged(monkeypatch):
    monkeypatch.setitem(ENGINES, "softening", softening_engine())
    monkeypatch.setitem(FORMULAS, "probe", lambda c: c.s.extra.get("probe"))


def test_a_temperature_dependent_engine_and_its_coefficient_plug_in(plugged, spheres):
    m = spheres(0.1, 0.3, (2.2, 3.6))
    cold, hot = (series(m, 3, T, 1e5, engine="softening") for T in (300.0, 600.0))
    # D12 ~ T^(3/2) / (p sigma^2) and sigma^2 ~ T^-1/2: four times at twice the T.
    np.testing.assert_allclose(hot.values("D12") / cold.values("D12"), 4.0, rtol=1e-13)
    rigid = series(m, 3, 300.0, 1e5)
    np.testing.assert_array_equal(cold.values("D12"), rigid.values("D12"))
    # The new coefficient is everywhere the six are: values, digits, plain dicts.
    d0 = np.array([float(r.solution.d0) for r in cold.results])
    np.testing.assert_array_equal(cold.values("probe"), 2 * d0)
    assert min(cold.certified_digits("probe")) >= 70
    assert cold.to_dict()["coefficients"]["probe"] == list(2 * d0)
    assert transport(m, 2, 300.0, 1e5, engine="softening").coefficients()["probe"] == 2 * d0[2]


def test_the_rigid_sphere_engines_have_no_such_projection(plugged, spheres):
    # A coefficient whose input an engine does not form is undefined there.
    assert np.isnan(series(spheres(0.1, 0.3), 2, 300.0, 1e5, engine="double").values("probe")).all()


@pytest.mark.parametrize("engine", ["exact", "double"])
def test_orders_are_handed_over_as_solved_before_any_reference(engine, spheres):
    # order_done gets the solutions of the run (before any further projection joins
    # them), in order, before the stage that solves the references (the exact check;
    # the double engine's exact reference reports its matrix first).
    events = []
    request = Request(spheres(0.2, 0.4), 8, list(range(9)), 300.0, 128, 1,
                      work_progress=lambda stage, done, total: events.append(stage),
                      order_done=events.append)
    run = ENGINES[engine].solve(request)
    handed = [e for e in events if not isinstance(e, str)]
    assert [s.N for s in handed] == list(range(9))
    assert all(dataclasses.replace(s, extra=run.solutions[s.N].extra) == run.solutions[s.N]
               for s in handed)
    reference_stage = "check" if engine == "exact" else "matrix"
    assert max(events.index(s) for s in handed) < events.index(reference_stage)


def test_series_progress_comes_per_order_while_the_work_goes_on(spheres):
    events = []
    s = series(spheres(0.2, 0.4), 12, 300.0, 1e5,
               progress=lambda N, elapsed: events.append(("order", N, elapsed)),
               work_progress=lambda stage, done, total: events.append((stage,)))
    orders = [e for e in events if e[0] == "order"]
    assert [e[1] for e in orders] == s.orders
    assert [e[2] for e in orders] == sorted(e[2] for e in orders)
    assert events.index(orders[-1]) < events.index(("check",))
