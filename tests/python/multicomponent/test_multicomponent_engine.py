"""Mixtures of K species at any order: the general path against the binary engine
(K = 2), species splitting, relabelling, the sum rules, the classical first
approximations, Maxwell molecules and a trace species."""

import itertools

import numpy as np
import pytest

from fluxmere_transport import InversePower, LennardJones, Mixture, kB, series, transport
from fluxmere_transport.multicomponent import SpeciesMixture
from fluxmere_transport.potentials import lorentz_berthelot
from fluxmere_transport import reduced_collision_integral
from oracles import first_approximations as fa

T, P = 300.0, 101325.0
N_DENSITY = P / (kB * T)
U = 1.66053906660e-27


def lj(sigma, eps_over_k):
    return LennardJones(sigma, eps_over_k=eps_over_k, length_unit="angstrom")


HE, NE, AR, KR = lj(2.576, 10.22), lj(2.789, 35.7), lj(3.405, 119.8), lj(3.61, 190.0)
MASSES = {"He": 4.002602, "Ne": 20.1797, "Ar": 39.948, "Kr": 83.798}
RIGID = {"He": 2.18, "Ne": 2.6, "Ar": 3.64, "Kr": 4.0}
LJ = {"He": HE, "Ne": NE, "Ar": AR, "Kr": KR}


def mixture(names, x, kind="rigid", **kw):
    like = RIGID if kind == "rigid" else LJ
    unit = {"length_unit": "angstrom"} if kind == "rigid" else {}
    return Mixture([MASSES[s] for s in names], [like[s] for s in names], x, mass_unit="u",
                   **unit, **kw)


def binary(names, x1, kind="rigid"):
    like = RIGID if kind == "rigid" else LJ
    unit = {"length_unit": "angstrom"} if kind == "rigid" else {}
    return Mixture([MASSES[s] for s in names], [like[s] for s in names], x1, mass_unit="u", **unit)


def scalars(r):
    return np.array([r.eta, r.lambda_, r.lambda_prime])


@pytest.mark.parametrize("names, x1, kind", [
    (("He", "Ar"), 0.3, "rigid"),
    (("Kr", "He"), 0.9, "rigid"),      # the heavy species first, a light minority
    (("He", "Ar"), 0.5, "lj"),
])
def test_two_species_through_the_general_path_are_the_binary(names, x1, kind):
    general = series(mixture(names, (x1, 1 - x1), kind, unlike={}), 6, T, P)
    assert isinstance(general.mixture, SpeciesMixture)
    b = series(binary(names, x1, kind), 6, T, P)
    rel = 1e-13
    D = general.values("D_ij")
    np.testing.assert_allclose(D[:, 0, 1], b.values("D12"), rtol=rel)
    np.testing.assert_allclose(D[:, 1, 0], b.values("D12"), rtol=rel)
    # for two species the Curtiss-Hirschfelder coefficient is D12 too
    np.testing.assert_allclose(general.values("D_multi")[:, 0, 1], b.values("D12"), rtol=rel)
    k = general.values("k_T_i")
    np.testing.assert_allclose(k[1:, 0], b.values("k_T")[1:], rtol=rel)
    np.testing.assert_allclose(k[1:, 1], -b.values("k_T")[1:], rtol=rel)
    for name in ("lambda", "lambda_prime", "eta"):
        np.testing.assert_allclose(general.values(name), b.values(name), rtol=rel, equal_nan=True)
    # as many digits are vouched for as by the binary engine, to one
    for mine, theirs in zip(general.certified_digits("D_ij"), b.certified_digits("D12")):
        assert abs(mine - theirs) <= 1


@pytest.mark.parametrize("kind, rel", [("rigid", 1e-12), ("lj", None)])
@pytest.mark.parametrize("split, x, parts", [
    (1, (0.3, 0.7), (0.3, 0.4)),     # the heavy species into two copies
    (0, (0.6, 0.4), (0.15, 0.45)),   # the light one
])
def test_a_species_split_into_identical_copies(kind, rel, split, x, parts):
    names = ("He", "Ar")
    N = 6
    b = transport(binary(names, x[0], kind), N, T, P)
    x3 = list(x)
    x3[split] = parts[0]
    x3.append(parts[1])
    r = transport(mixture(list(names) + [names[split]], x3, kind), N, T, P)
    if rel is None:  # pair potentials: at the digits the estimates give
        rel = 10.0 ** -min(b.certified_digits["D12"], r.certified_digits["D_ij"])
    other, copies = 1 - split, (split, 2)
    np.testing.assert_allclose(scalars(r), [b.eta, b.lambda_, b.lambda_prime], rtol=rel)
    for c in copies:
        assert r.D_ij[other, c] == pytest.approx(b.D12, rel=rel)
    k_binary = b.k_T if other == 0 else -b.k_T
    assert r.k_T_i[other] == pytest.approx(k_binary, rel=rel)
    # the copies share the split species' k_T in proportion to their mole fractions
    for c, part in zip(copies, parts):
        assert r.k_T_i[c] == pytest.approx(-k_binary * part / x[split], rel=rel)


def relabelled_cases():
    return [("rigid", ("He", "Ne", "Ar"), (0.2, 0.5, 0.3)),
            ("lj", ("He", "Ne", "Ar", "Kr"), (0.1, 0.2, 0.3, 0.4))]


@pytest.mark.parametrize("kind, names, x", relabelled_cases())
def test_relabelling_the_species_permutes_every_result(kind, names, x):
    N = 4
    reference = transport(mixture(names, x, kind), N, T, P)
    K = len(names)
    orders = list(itertools.permutations(range(K)))
    for order in orders[1:] if K == 3 else [orders[7], orders[-1]]:
        order = list(order)
        r = transport(mixture([names[i] for i in order], [x[i] for i in order], kind), N, T, P)
        np.testing.assert_allclose(scalars(r), scalars(reference), rtol=1e-14)
        ix = np.ix_(order, order)
        np.testing.assert_allclose(r.D_ij, reference.D_ij[ix], rtol=1e-14)
        np.testing.assert_allclose(r.D_multi, reference.D_multi[ix], rtol=1e-14, atol=0)
        for name in ("k_T_i", "D_T_i"):
            np.testing.assert_allclose(getattr(r, name), getattr(reference, name)[order], rtol=1e-13)


@pytest.mark.parametrize("kind, names, x", relabelled_cases())
def test_sum_rules(kind, names, x):
    s = series(mixture(names, x, kind), 5, T, P)
    for N in (1, 5):
        r = s.at(N)
        D = r.D_ij
        off = ~np.eye(len(names), dtype=bool)
        assert np.isnan(np.diag(D)).all() and (D[off] > 0).all()
        np.testing.assert_allclose(D[off], D.T[off], rtol=1e-14)
        assert (np.diag(r.D_multi) == 0).all()
        assert abs(r.k_T_i.sum()) < 1e-14 * abs(r.k_T_i).max()
        assert abs(r.D_T_i.sum()) < 1e-14 * abs(r.D_T_i).max()
        assert r.lambda_ < r.lambda_prime
        # the heavier species goes to the cold side (k_T > 0) for these gases
        heaviest = int(np.argmax([MASSES[n] for n in names]))
        assert r.k_T_i[heaviest] > 0 > r.k_T_i[int(np.argmin([MASSES[n] for n in names]))]
    # variational: eta, lambda and the diffusion quadratic form -sum_i d_i V_i of any
    # forces d never decrease with N (for K >= 3 a single Stefan-Maxwell D_ij may)
    for name in ("eta", "lambda"):
        v = s.values(name)[1:]
        assert (np.diff(v) >= -1e-15 * v.max()).all(), name
    m = np.array([MASSES[n] for n in names])
    x = np.array(x)
    rho_over_n = (x * m).sum()
    rng = np.random.default_rng(5)
    for d in rng.normal(size=(4, len(names))):
        d -= d.mean()
        form = [-(d / x * (D @ (m * d))).sum() / rho_over_n for D in s.values("D_multi")]
        assert min(form) > 0 and (np.diff(form) >= -1e-15 * max(form)).all()


def oracle_inputs(kind, names):
    masses = np.array([MASSES[s] for s in names]) * U
    K = len(names)
    if kind == "rigid":
        d = np.array([RIGID[s] for s in names]) * 1e-10
        return masses, (d[:, None] + d[None, :]) / 2, fa.rigid_sphere_omegas(K), 1e-13
    pots = [[LJ[a] if a == b else lorentz_berthelot(LJ[a], LJ[b]) for b in names] for a in names]
    sigma = np.array([[p.sigma for p in row] for row in pots])
    omegas, error = {}, 0.0
    for ls in fa.OMEGA_ORDERS:
        values = [[reduced_collision_integral(p, *ls, kB * T / p.eps) for p in row] for row in pots]
        omegas[ls] = np.array([[v for v, _ in row] for row in values])
        error = max([error] + [e for row in values for _, e in row])
    return masses, sigma, omegas, max(8 * error, 1e-13)


@pytest.mark.parametrize("kind, names", [("rigid", ("He", "Ar", "Kr")), ("lj", ("He", "Ne", "Ar", "Kr"))])
def test_first_approximations(kind, names):
    masses, sigma, omegas, tol = oracle_inputs(kind, names)
    D0 = fa.diffusion_first(masses, sigma, omegas, T, N_DENSITY)
    off = ~np.eye(len(names), dtype=bool)
    for x in ([0.1, 0.2, 0.3, 0.4][:len(names)], [0.7, 0.1, 0.1, 0.1][:len(names)]):
        x = list(np.array(x) / sum(x))
        s = series(mixture(names, x, kind), 1, T, P)
        assert s.values("eta")[0] == pytest.approx(fa.viscosity_first(masses, sigma, omegas, x, T), rel=tol)
        assert s.values("lambda")[1] == pytest.approx(fa.conductivity_first(masses, sigma, omegas, x, T),
                                                      rel=tol)
        # D_ij at N = 0: each pair's binary first approximation, whatever the composition
        np.testing.assert_allclose(s.values("D_ij")[0][off], D0[off], rtol=tol)


def test_an_unlike_pair_given_is_used_and_the_others_follow_the_mean():
    d = {"He": 2.18, "Ar": 3.64, "Kr": 4.0}
    m = Mixture([MASSES[s] for s in d], list(d.values()), (0.2, 0.3, 0.5), mass_unit="u",
                length_unit="angstrom", unlike={(0, 2): 2.5})
    masses = np.array([MASSES[s] for s in d]) * U
    dd = np.array(list(d.values())) * 1e-10
    sigma = (dd[:, None] + dd[None, :]) / 2
    sigma[0, 2] = sigma[2, 0] = 2.5e-10
    D0 = fa.diffusion_first(masses, sigma, fa.rigid_sphere_omegas(3), T, N_DENSITY)
    r = transport(m, 0, T, P)
    off = ~np.eye(3, dtype=bool)
    np.testing.assert_allclose(r.D_ij[off], D0[off], rtol=1e-13)


def test_maxwell_molecules_are_exact_at_the_first_order():
    # inverse power 4: the matrices separate by Sonine degree
    like = [InversePower(s, eps_over_k=e, n=4, length_unit="angstrom")
            for s, e in ((2.6, 10.0), (3.4, 120.0), (3.6, 190.0))]
    m = Mixture([MASSES[s] for s in ("He", "Ar", "Kr")], like, (0.2, 0.3, 0.5), mass_unit="u")
    s = series(m, 5, T, P)
    eta, D = s.values("eta"), s.values("D_ij")
    np.testing.assert_allclose(eta, eta[0], rtol=1e-13)
    for N in range(1, 6):
        np.testing.assert_allclose(D[N], D[0], rtol=1e-13)
    k = s.values("k_T_i")[1:]
    # thermal diffusion vanishes: against what rigid spheres of these masses give
    rigid = transport(mixture(("He", "Ar", "Kr"), (0.2, 0.3, 0.5)), 5, T, P).k_T_i
    assert np.abs(k).max() < 1e-13 * np.abs(rigid).max()


@pytest.mark.parametrize("kind", ["rigid", "lj"])
def test_a_trace_species_leaves_the_others(kind):
    trace = 1e-10
    N = 4
    b = transport(binary(("He", "Ar"), 0.4, kind), N, T, P)
    r = transport(mixture(("He", "Ar", "Kr"), (0.4 * (1 - trace), 0.6 * (1 - trace), trace), kind), N, T, P)
    misses = np.abs(np.array([r.eta / b.eta, r.lambda_ / b.lambda_, r.D_ij[0, 1] / b.D12]) - 1)
    assert misses.max() < 1e-8
    assert misses.min() > 0   # the trace is felt, not lost in rounding


@pytest.mark.parametrize("names, x1, kind, engine", [
    (("He", "Ar"), 0.3, "rigid", "exact"),
    (("Kr", "He"), 0.9, "rigid", "exact"),
    (("He", "Ar"), 0.3, "rigid", "double"),
    (("Ne", "Kr"), 0.6, "lj", "exact"),
])
def test_a_binary_result_has_the_arrays_of_two_species(names, x1, kind, engine):
    b = series(binary(names, x1, kind), 4, T, P, engine=engine)
    general = series(mixture(names, (x1, 1 - x1), kind, unlike={}), 4, T, P)
    for N in (0, 1, 4):
        r, g = b.results[N], general.at(N)
        assert r.D_ij[0, 1] == r.D12 and np.isnan(np.diag(r.D_ij)).all()
        for name in ("D_ij", "D_multi"):
            np.testing.assert_allclose(getattr(r, name), getattr(g, name), rtol=1e-13, atol=0)
        if N == 0:
            assert r.k_T_i is None and r.D_T_i is None
            continue
        assert r.k_T_i[0] == r.k_T and r.k_T_i.sum() == 0 and r.D_T_i.sum() == 0
        for name in ("k_T_i", "D_T_i"):
            np.testing.assert_allclose(getattr(r, name), getattr(g, name), rtol=1e-13, atol=0)


def test_a_pure_gas_has_no_species_arrays():
    r = transport(Mixture.pure(MASSES["Ar"], RIGID["Ar"], mass_unit="u", length_unit="angstrom"), 2, T, P)
    with pytest.raises(AttributeError, match="pure gas"):
        r.D_ij


def test_a_system_not_positive_definite_is_the_engines_solve_error(monkeypatch):
    # the Decimal factorisation raises the engines' one NotPositiveDefinite, and the
    # K-species solve reports it as the binary does: a SolveError naming the remedy
    from decimal import Decimal

    from fluxmere_transport import SolveError, _core
    from fluxmere_transport.multicomponent import assembly, engine, linear_algebra
    with pytest.raises(_core.NotPositiveDefinite, match="row 1"):
        linear_algebra.cholesky([[Decimal(1), Decimal(2)], [Decimal(2), Decimal(1)]])
    flipped = lambda *args: [[-v for v in row] for row in assembly.scaled(*args)]
    monkeypatch.setattr(engine, "scaled", flipped)
    with pytest.raises(SolveError, match="not positive definite at row 0.*raise the precision"):
        transport(mixture(("He", "Ar", "Kr"), (0.2, 0.3, 0.5)), 2, T, P)
