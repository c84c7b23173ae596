"""The engine interface is open: an engine that builds its matrix at each temperature,
and a coefficient formed from a projection of its own, plug in beside the others
without a change to the orchestration."""

import dataclasses

import numpy as np
import pytest

from fluxmere_transport import Mixture, Request, series, transport
from fluxmere_transport.engines import ENGINES, Engine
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
