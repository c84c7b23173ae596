"""The K-species interface: Mixture dispatches on K, the series' shapes, limits per
entry and its dict and table forms, and the refusals (each a ValueError that says what
was wrong), before any work."""

import json
import math

import numpy as np
import pytest

from fluxmere_transport import LennardJones, Mixture, series, transport
from fluxmere_transport import multicomponent
from fluxmere_transport.multicomponent import MAX_SPECIES, SpeciesMixture, pair_models

T, P = 300.0, 101325.0
MASSES, DIAMETERS, X = (4.0, 20.0, 40.0), (2.2, 2.6, 3.6), (0.2, 0.3, 0.5)


def three(**kw):
    args = dict(mass_unit="u", length_unit="angstrom")
    args.update(kw)
    return Mixture(args.pop("masses", MASSES), args.pop("diameters", DIAMETERS), args.pop("x", X), **args)


def test_mixture_dispatches_on_the_number_of_species():
    assert isinstance(three(), SpeciesMixture) and three().K == 3
    binary = Mixture((4.0, 40.0), (2.2, 3.6), 0.3, mass_unit="u", length_unit="angstrom")
    assert type(binary) is Mixture   # the binary forms are unchanged
    assert isinstance(Mixture((4.0, 40.0), (2.2, 3.6), (0.3, 0.7), mass_unit="u",
                              length_unit="angstrom", unlike={}), SpeciesMixture)
    # SI masses, as the binary converts them
    assert three().masses[2] == binary.masses[1]


def test_series_shapes_limits_and_outputs():
    s = series(three(), 12, T, P)
    K = 3
    assert s.values("eta").shape == (13,) and s.values("k_T_i").shape == (13, K)
    assert s.values("D_ij").shape == (13, K, K) and math.isnan(s.values("k_T_i")[0, 0])
    lim = s.limit("D_ij")
    assert lim.shape == (K, K) and lim[0, 0] is None
    # N -> infinity lies beyond the last order of a variational D (within its band)
    assert lim[0, 2].value >= s.values("D_ij")[-1, 0, 2] - lim[0, 2].uncertainty
    assert lim[0, 2].value == pytest.approx(s.values("D_ij")[-1, 0, 2], rel=1e-4)
    assert s.limit("eta").value == pytest.approx(s.values("eta")[-1], rel=1e-5)
    r = s.at(12)
    assert r.D_ij[0, 1] == s.values("D_ij")[12, 0, 1] and r.certified_digits["D_ij"] >= 70
    d = json.loads(json.dumps(s.to_dict(), allow_nan=True))
    assert len(d["orders"]) == 13 and d["orders"][12]["coefficients"]["k_T_i"] == r.k_T_i.tolist()
    pd = pytest.importorskip("pandas")
    table = s.to_dataframe()
    assert isinstance(table, pd.DataFrame) and table["D_ij[0,1]"].iloc[12] == r.D_ij[0, 1]
    assert transport(three(), 12, T, P).lambda_ == r.lambda_


HE = LennardJones(2.576, eps_over_k=10.22, length_unit="angstrom")


@pytest.mark.parametrize("make, words", [
    (lambda: three(x=(0.2, 0.8, 0.0)), "mole_fractions[2] must lie in (0, 1]"),
    (lambda: three(x=(0.2, 0.3, 0.4)), "must sum to 1"),
    (lambda: three(x=(0.5, 0.5)), "one entry per species"),
    (lambda: three(masses=(4.0,) * (MAX_SPECIES + 1), diameters=(2.0,) * (MAX_SPECIES + 1),
                   x=(1 / (MAX_SPECIES + 1),) * (MAX_SPECIES + 1)), "2 to 20 species"),
    (lambda: three(unlike={(2, 0): 3.0}), "keys must be pairs (i, j)"),
    (lambda: three(unlike={(0, 3): 3.0}), "keys must be pairs (i, j)"),
    (lambda: three(diameters=(2.2, HE, 3.6)), "not both"),
    (lambda: three(masses=(4.0, -20.0, 40.0)), "species 0 and 1"),
])
def test_bad_mixtures_are_refused(make, words):
    with pytest.raises(ValueError) as e:
        make()
    assert words in str(e.value)


@pytest.mark.parametrize("kwargs, words", [
    (dict(N=-1), "N must be an int >= 0"),
    (dict(N=200), "more than the 600 solved"),
    (dict(N=3, engine="double"), "takes the exact engine"),
    (dict(N="auto"), "takes the exact engine"),
    (dict(N=3, p=None), "give exactly one of"),
    (dict(N=3, p=1e12), "no gas"),
    (dict(N=3, precision=20), "precision must be"),
])
def test_bad_requests_are_refused(kwargs, words):
    args = dict(T=T, p=P)
    args.update(kwargs)
    N = args.pop("N")
    with pytest.raises(ValueError) as e:
        transport(three(), N, **args)
    assert words in str(e.value)


def test_duplicate_species_are_fine():
    r = transport(three(masses=(4.0, 40.0, 40.0), diameters=(2.2, 3.6, 3.6)), 3, T, P)
    assert np.isfinite(r.D_ij[1, 2]) and r.D_ij[1, 2] > 0


def lj_three():
    like = [LennardJones(s, eps_over_k=e, length_unit="angstrom")
            for s, e in ((2.576, 10.22), (2.789, 35.7), (3.405, 119.8))]
    return Mixture(MASSES, like, X, mass_unit="u")


def test_a_temperature_sweep_is_each_temperature_on_its_own():
    # the pair models kept from one temperature serve the next
    m = lj_three()
    swept = multicomponent.temperature_sweep(m, 4, [250.0, 500.0], P)
    pair_models._stores = type(pair_models._stores)(pair_models.CACHED_MIXTURES)  # forget them
    alone = multicomponent.series(m, 4, 500.0, P)
    for name in ("eta", "lambda", "D_ij", "k_T_i"):
        np.testing.assert_array_equal(swept[1].values(name), alone.values(name))
    assert swept[0].values("eta")[4] < alone.values("eta")[4]


def test_a_sweep_over_an_executor_is_the_direct_one():
    from concurrent.futures import ThreadPoolExecutor
    mixtures = [three(x=x) for x in ((0.2, 0.3, 0.5), (0.6, 0.2, 0.2))]
    direct = multicomponent.sweep(mixtures, 3, T, P)
    with ThreadPoolExecutor(2) as pool:
        pooled = multicomponent.sweep(mixtures, 3, T, P, executor=pool)
    for a, b in zip(direct, pooled):
        np.testing.assert_array_equal(a.D_ij, b.D_ij)
        assert a.eta == b.eta
    with pytest.raises(ValueError, match=r"mixtures\[1\]"):
        multicomponent.sweep([mixtures[0], "air"], 3, T, P)
