"""The shear viscosity eta of the transport package: the simple gas's closed forms in SI
constants, the symmetries and limits of the mixture, both engines, the orders beyond
the viscosity engine, and eta in the outputs."""

import json
import signal
import math
from decimal import Decimal, localcontext

import numpy as np
import pytest

from fluxmere_transport import AMU, DEFAULT_MIXTURE, Mixture, kB, series, transport
from fluxmere_transport.engines import admission
from fluxmere_transport.engines import viscosity as viscosity_engine
from fluxmere_transport.constants import decimal_pi
from fluxmere_transport.engines.caps import MAX_VISCOSITY_ORDER

T, P = 300.0, 101325.0
ARGON = Mixture((39.948, 39.948), (3.64, 3.64), 0.3, mass_unit="u", length_unit="angstrom")
NE_XE = Mixture((20.18, 131.29), (2.58, 4.85), 0.2, mass_unit="u", length_unit="angstrom")
LIGHT = Mixture((0.39948, 39.948), (2.18, 3.64), 0.001, mass_unit="u", length_unit="angstrom")


def first_approximation(m, sigma, T):
    """[eta]_1 = (5/16) sqrt(pi m kB T) / (pi sigma^2), in Decimals with 80 digits of pi."""
    pi = decimal_pi(80)
    return (Decimal(5) / 16 * (pi * Decimal(m) * Decimal(kB) * Decimal(T)).sqrt()
            / (pi * Decimal(sigma) ** 2))


@pytest.mark.parametrize("T_", [50.0, 300.0, 1234.5])
def test_simple_gas_first_approximation_in_si_constants(T_):
    r = transport(ARGON, 0, T_, P)
    m, sigma = 39.948 * AMU, ARGON.diameters[0]
    assert ARGON.m1 == m and sigma == pytest.approx(3.64e-10, rel=1e-15)
    assert r.eta == pytest.approx(5 / 16 * math.sqrt(math.pi * m * kB * T_) / (math.pi * sigma ** 2),
                                  rel=1e-13, abs=0)
    with localcontext() as ctx:
        ctx.prec = 80
        # every digit certified is right: the rescaling to SI is by exact ratios
        expected = first_approximation(m, sigma, T_)
        assert abs(r.decimals["eta"] / expected - 1) < Decimal(10) ** (1 - r.certified_digits["eta"])
    assert r.certified_digits["eta"] >= 75


def test_simple_gas_second_approximation_is_205_over_202():
    s = series(ARGON, 1, T, P)
    eta = s.values("eta")
    assert eta[1] / eta[0] == pytest.approx(205 / 202, rel=1e-14, abs=0)
    with localcontext() as ctx:
        ctx.prec = 80
        ratio = s.results[1].decimals["eta"] / s.results[0].decimals["eta"]
        assert abs(ratio / (Decimal(205) / 202) - 1) < Decimal("1e-70")


def swapped(m):
    return Mixture(m.masses[::-1], m.diameters[::-1], m.x2, sigma12=m.sigma12)


# mole fractions whose complements are exact in floats, so that the relabelled
# mixture is the same mixture to the last bit
@pytest.mark.parametrize("mixture, x1", [(NE_XE, 0.25), (LIGHT, 2.0 ** -10), (DEFAULT_MIXTURE, 0.5)],
                         ids=["Ne-Xe", "light", "He-Ar"])
def test_relabelling_the_species_leaves_eta_unchanged(mixture, x1):
    mixture = Mixture(mixture.masses, mixture.diameters, x1, sigma12=mixture.sigma12)
    a, b = series(mixture, 12, T, P), series(swapped(mixture), 12, T, P)
    assert swapped(mixture).m1 == mixture.m2 and swapped(mixture).x2 == mixture.x1
    for ra, rb in zip(a.results, b.results):
        assert ra.eta == pytest.approx(rb.eta, rel=1e-15, abs=0)
        assert abs(ra.decimals["eta"] / rb.decimals["eta"] - 1) < Decimal("1e-70")


def test_identical_species_eta_does_not_depend_on_x1():
    reference = series(ARGON, 10, T, P).values("eta")
    for x1 in (1e-6, 0.5, 0.97):
        gas = Mixture(ARGON.masses, ARGON.diameters, x1)
        np.testing.assert_allclose(series(gas, 10, T, P).values("eta"), reference, rtol=1e-14, atol=0)


def test_eta_does_not_depend_on_the_pressure():
    # up to 50 bar (500 bar would be denser than any fluid of these spheres: refused)
    low = series(NE_XE, 8, T, 1e2).values("eta")
    for other in (series(NE_XE, 8, T, 5e6), series(NE_XE, 8, T, n=1e20)):
        np.testing.assert_array_equal(other.values("eta"), low)
    # while the diffusion coefficient goes as 1/n
    assert series(NE_XE, 8, T, 5e6).values("D12")[3] < 1e-4 * series(NE_XE, 8, T, 1e2).values("D12")[3]


def test_rigid_sphere_eta_goes_as_the_square_root_of_T():
    cold, hot = series(NE_XE, 8, 100.0, P), series(NE_XE, 8, 2500.0, P)
    np.testing.assert_allclose(hot.values("eta") / cold.values("eta"), 5.0, rtol=1e-14, atol=0)


@pytest.mark.parametrize("mixture", [NE_XE, LIGHT, DEFAULT_MIXTURE, ARGON],
                         ids=["Ne-Xe", "light", "He-Ar", "argon"])
def test_eta_never_decreases_with_N(mixture):
    # eta = (5/2) w^T M^-1 w over nested bases: a variational bound from below
    s = series(mixture, 30, T, P)
    changes = s.relative_change("eta")[1:]
    assert np.all(changes > 0) and changes[0] > 1e-3
    assert np.all(np.diff(s.values("eta")) >= 0)


@pytest.mark.parametrize("heavy_trace", [False, True])
def test_a_trace_of_one_species_gives_the_pure_viscosity_of_the_other(heavy_trace):
    m, d = NE_XE.masses, NE_XE.diameters
    if heavy_trace:  # species 1 the trace either way
        m, d = m[::-1], d[::-1]
    trace = Mixture(m, d, 1e-12)
    pure = Mixture((m[1], m[1]), (d[1], d[1]), 0.5)
    got, want = series(trace, 15, T, P).values("eta"), series(pure, 15, T, P).values("eta")
    np.testing.assert_allclose(got, want, rtol=1e-10, atol=0)
    # and the trace's own viscosity is not that of the other gas
    assert abs(series(Mixture(m, d, 0.5), 15, T, P).values("eta")[-1] / want[-1] - 1) > 1e-2


def test_double_engine_takes_eta_from_the_exact_viscosity_engine():
    exact, double = series(NE_XE, 8, T, P), series(NE_XE, 8, T, P, engine="double")
    np.testing.assert_allclose(double.values("eta"), exact.values("eta"), rtol=3e-16, atol=0)
    assert double.certified_digits("eta") == [15] * 9
    assert all(r.decimals is None for r in double.results)
    assert double.viscosity_time > 0 and double.notes == ()


def test_limit_of_a_simple_gas_covers_the_far_order():
    # the limit from orders 0..30 against order 60, computed apart
    short, far = series(ARGON, 30, T, P).limit("eta"), transport(ARGON, 60, T, P).eta
    assert short.orders == (0, 30) and short.last <= far
    assert abs(short.value - far) <= short.uncertainty < 1e-11 * far


def test_stages_of_the_viscosity_follow_the_diffusion_ones():
    stages = []
    series(NE_XE, 6, T, P, work_progress=lambda stage, done, total: stages.append(stage))
    seen = [s for i, s in enumerate(stages) if i == 0 or stages[i - 1] != s]
    assert seen == ["matrix", "solve", "check", "eta_matrix", "eta_solve", "eta_check"]


def test_orders_beyond_the_viscosity_engine_have_no_eta(monkeypatch):
    # The engine's own bound is the package's.
    with pytest.raises(ValueError, match=f"between 0 and {MAX_VISCOSITY_ORDER}"):
        viscosity_engine.viscosity_model(NE_XE, MAX_VISCOSITY_ORDER + 1)
    # A lower bound shows what a series past it does, at a fraction of the cost.
    for module in (viscosity_engine, admission):
        monkeypatch.setattr(module, "MAX_VISCOSITY_ORDER", 9)
    s = series(NE_XE, 13, T, P)
    eta = s.values("eta")
    assert np.all(np.isfinite(eta[:10])) and np.all(np.isnan(eta[10:]))
    assert s.certified_digits("eta")[10:] == [None] * 4 and s.results[12].eta is None
    assert np.all(np.isfinite(s.values("D12")))
    assert len(s.notes) == 1 and "N = 9" in s.notes[0] and "4 orders" in s.notes[0]
    assert s.limit("eta").orders == (0, 9)
    doc = s.to_dict()
    assert doc["coefficients"]["eta"][10:] == [None] * 4 and doc["notes"] == list(s.notes)
    assert transport(NE_XE, 11, T, P).eta is None


def test_eta_in_results_dict_and_dataframe():
    s = series(NE_XE, 9, T, P)
    assert [r.eta for r in s.results] == list(s.values("eta"))
    assert "eta=" in repr(s.results[4])
    doc = s.to_dict()
    assert doc["units"]["eta"] == "Pa s" and doc["coefficients"]["eta"] == list(s.values("eta"))
    assert doc["certified_digits"]["eta"] == s.certified_digits("eta")
    assert float(doc["decimals"]["eta"][9]) == s.results[9].eta
    pd = pytest.importorskip("pandas")
    frame = s.to_dataframe()
    np.testing.assert_array_equal(frame["eta"].to_numpy(), s.values("eta"))
    assert frame.attrs["units"]["eta"] == "Pa s" and frame["digits_eta"].min() >= 70
    assert frame["digits_eta"].dtype == pd.Int64Dtype()


def test_cli_json_and_csv_carry_eta_and_its_limit(run_cli, tmp_path):
    out = run_cli("--masses", "20.18", "131.29", "--diameters", "2.58", "4.85", "--x1", "0.2",
                  "-N", "12", "--json", "r.json", "--csv", "r.csv")
    assert out.returncode == 0, out.stderr
    expected = series(NE_XE, 12, T, P)
    doc = json.loads((tmp_path / "r.json").read_text())
    assert doc["units"]["eta"] == "Pa s" and doc["notes"] == []
    assert [o["eta"] for o in doc["orders"]] == list(expected.values("eta"))
    assert doc["limits"]["eta"]["value"] == expected.limit("eta").value
    assert doc["time_s"]["viscosity"] > 0
    lines = (tmp_path / "r.csv").read_text().splitlines()
    header = next(line for line in lines if not line.startswith("#")).split(",")
    assert {"eta", "digits_eta", "rel_change_eta"} <= set(header)
    inf = next(line for line in lines if line.startswith("# inf,"))[2:].split(",")
    assert float(inf[header.index("eta")]) == expected.limit("eta").value


@pytest.mark.parametrize("stage", ["eta_matrix", "eta_solve", "eta_check"])
def test_ctrl_c_in_the_viscosity_stops_the_series(ctrl_c_raises, stage):
    def press_ctrl_c_in(name, done, total):
        if name == stage:
            signal.raise_signal(signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        series(NE_XE, 20, T, P, work_progress=press_ctrl_c_in)
    assert np.all(np.isfinite(series(NE_XE, 20, T, P).values("eta")))


# --- Leaving the viscosity out -------------------------------------------------------

OTHERS = ("D12", "k_T", "alpha_T", "D_T", "lambda_prime", "lambda")


@pytest.fixture
def no_viscosity_engine(monkeypatch):
    """The viscosity engine, made to fail loudly if anything still calls it."""
    def called(*args, **kwargs):
        raise AssertionError("the viscosity engine was called")

    monkeypatch.setattr(viscosity_engine, "viscosity_model", called)


def _sweep_one(mixture, N, **kwargs):
    from concurrent.futures import ThreadPoolExecutor

    from fluxmere_transport import sweep
    with ThreadPoolExecutor(max_workers=1) as pool:
        return sweep([mixture], N, T, P, executor=pool, as_series=True, **kwargs)[0]


@pytest.mark.parametrize("engine", ["exact", "double"])
@pytest.mark.parametrize("run", [
    lambda N, **kw: series(NE_XE, N, T, P, **kw),
    lambda N, **kw: _sweep_one(NE_XE, N, **kw),
], ids=["series", "sweep"])
def test_without_viscosity_eta_is_absent_and_the_rest_is_bit_identical(engine, run):
    N = 7
    full = run(N, engine=engine)
    with pytest.MonkeyPatch.context() as m:
        m.setattr(viscosity_engine, "viscosity_model",
                  lambda *a, **k: pytest.fail("the viscosity engine was called"))
        bare = run(N, engine=engine, viscosity=False)
    assert all(r.eta is None for r in bare.results)
    assert np.all(np.isnan(bare.values("eta"))) and bare.limit("eta") is None
    assert bare.viscosity_time is None and "viscosity off" in " ".join(bare.notes)
    for name in OTHERS:
        np.testing.assert_array_equal(bare.values(name), full.values(name))
        assert bare.certified_digits(name) == full.certified_digits(name)
    if engine == "exact":
        assert [r.decimals["D12"] for r in bare.results] == \
            [r.decimals["D12"] for r in full.results]


def test_transport_without_viscosity_calls_no_viscosity_engine(no_viscosity_engine):
    stages = []
    r = transport(NE_XE, 5, T, P, viscosity=False,
                  work_progress=lambda stage, done, total: stages.append(stage))
    assert r.eta is None and r.D12 is not None and r.lambda_ is not None
    assert set(stages) == {"matrix", "solve", "check"}


@pytest.mark.parametrize("bad", [0, 1, "no", None])
def test_viscosity_must_be_a_bool(bad):
    from fluxmere_transport import sweep
    for call in (lambda: transport(NE_XE, 2, T, P, viscosity=bad),
                 lambda: series(NE_XE, 2, T, P, viscosity=bad),
                 lambda: sweep([NE_XE], 2, T, P, viscosity=bad)):
        with pytest.raises(TypeError, match="viscosity must be True or False"):
            call()


def test_cli_no_viscosity(run_cli, tmp_path):
    # The engine replaced in the child process: the run fails if it is called.
    code = ("from fluxmere_transport.engines import viscosity\n"
            "def called(*a, **k):\n    raise AssertionError('viscosity engine called')\n"
            "viscosity.viscosity_model = called\n")
    out = run_cli("--masses", "20.18", "131.29", "--diameters", "2.58", "4.85", "--x1", "0.2",
                  "-N", "12", "--no-viscosity", "--json", "r.json", code=code)
    assert out.returncode == 0, out.stderr
    expected = series(NE_XE, 12, T, P)
    doc = json.loads((tmp_path / "r.json").read_text())
    assert [o["eta"] for o in doc["orders"]] == [None] * 13
    assert doc["limits"]["eta"] is None and doc["time_s"]["viscosity"] is None
    assert any("viscosity off" in note for note in doc["notes"])
    assert [o["D12"] for o in doc["orders"]] == list(expected.values("D12"))
    assert [o["lambda"] for o in doc["orders"][1:]] == list(expected.values("lambda")[1:])
    table = run_cli("-N", "4", "--no-viscosity", code=code)
    assert table.returncode == 0, table.stderr
    assert "viscosity off" in table.stdout and "viscosity matrix" not in table.stdout
