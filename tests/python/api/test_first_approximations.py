"""The first approximations of K species (tests/python/oracles/first_approximations.py)
against the package's binary and pure-gas results, and against the identities that a
mixture of K species owes to its fewer-species limits.

- K = 2: eta (N = 0), lambda (N = 1) and D12 (N = 0) are the binary engine's, for rigid
  spheres and Lennard-Jones He-Ar; the bordered determinant of lambda is the package's
  lambda (no diffusion), not lambda_prime.
- K = 1: the pure gas's eta, lambda = (15/4)(kB/m) eta and D_self.
- Splitting a species into identical copies, relabelling, and a trace of a third
  species at x = 1e-12 leave eta and lambda.
"""

import itertools

import numpy as np
import pytest

from fluxmere_transport import LennardJones, Mixture, kB, reduced_collision_integral, series
from fluxmere_transport.potentials import lorentz_berthelot
from oracles import first_approximations as fa

T, P = 300.0, 101325.0
N_DENSITY = P / (kB * T)
RIGID = 1e-13   # rigid spheres: the closed forms to a few roundings


def lj(sigma, eps_over_k):
    return LennardJones(sigma, eps_over_k=eps_over_k, length_unit="angstrom")


HE, NE, AR, KR = lj(2.576, 10.22), lj(2.789, 35.7), lj(3.405, 119.8), lj(3.61, 190.0)
M_HE, M_NE, M_AR, M_KR = (m * 1.66053906660e-27 for m in (4.002602, 20.1797, 39.948, 83.798))


def lj_pairs(like):
    """sigma_ij [m], the Omega*(l,s) tables of the K like potentials with their
    Lorentz-Berthelot unlike pairs at T, and the tables' largest estimated error."""
    K = len(like)
    pots = [[like[i] if i == j else lorentz_berthelot(like[i], like[j]) for j in range(K)]
            for i in range(K)]
    sigma = np.array([[p.sigma for p in row] for row in pots])
    omegas, error = {}, 0.0
    for ls in fa.OMEGA_ORDERS:
        values = [[reduced_collision_integral(p, *ls, kB * T / p.eps) for p in row] for row in pots]
        omegas[ls] = np.array([[v for v, _ in row] for row in values])
        error = max([error] + [e for row in values for _, e in row])
    return sigma, omegas, error


def first_approximations(masses, sigma, omegas, x):
    return (fa.viscosity_first(masses, sigma, omegas, x, T),
            fa.conductivity_first(masses, sigma, omegas, x, T))


def taken(index, masses, sigma, omegas):
    """The species of the list ``index`` (repeats are identical copies)."""
    ix = np.ix_(index, index)
    return (np.asarray(masses)[index], np.asarray(sigma)[ix],
            {ls: np.asarray(t)[ix] for ls, t in omegas.items()})


def relative_misses(mine, theirs):
    return [abs(a / b - 1) for a, b in zip(mine, theirs)]


@pytest.mark.parametrize("masses, diameters, x1, sigma12", [
    ((4.0, 40.0), (2.2, 3.6), 0.3, None),
    ((40.0, 4.0), (3.6, 2.2), 0.7, None),
    ((1.0, 100.0), (3.0, 3.0), 0.5, None),       # near the Lorentz gas
    ((100.0, 1.0), (2.0, 5.0), 0.05, None),
    ((20.0, 20.5), (3.0, 3.3), 0.999, None),
    ((4.0, 131.3), (2.2, 4.9), 0.2, 3.1),         # an unlike diameter of its own
    ((20.0, 20.0), (3.0, 3.0), 0.4, None),        # identical species: lambda = lambda'
])
def test_binary_rigid_spheres_are_the_binary_engines(masses, diameters, x1, sigma12):
    mix = Mixture(masses, diameters, x1, sigma12, mass_unit="u", length_unit="angstrom")
    s = series(mix, 1, T, P)
    omegas = fa.rigid_sphere_omegas(2)
    mine = first_approximations(mix.masses, mix.sigma_matrix, omegas, mix.mole_fractions)
    D = fa.diffusion_first(mix.masses, mix.sigma_matrix, omegas, T, N_DENSITY)
    theirs = (s.values("eta")[0], s.values("lambda")[1])
    assert max(relative_misses(mine, theirs)) < RIGID
    assert D[0, 1] == D[1, 0] == pytest.approx(s.values("D12")[0], rel=RIGID)
    # the p = 1 block alone is the conductivity without diffusion: lambda' carries the
    # heat of thermal diffusion on top, apart where the species are alike
    alike = masses[0] == masses[1] and diameters[0] == diameters[1]
    assert (abs(mine[1] / s.values("lambda_prime")[1] - 1) < RIGID) == alike


@pytest.mark.parametrize("x1", [0.2, 0.5, 0.9])
def test_binary_lennard_jones_he_ar_is_the_binary_engines(x1):
    mix = Mixture((4.002602, 39.948), (HE, AR), x1, mass_unit="u")
    sigma, omegas, error = lj_pairs([HE, AR])
    s = series(mix, 1, T, P)
    mine = first_approximations(mix.masses, sigma, omegas, mix.mole_fractions)
    D12 = fa.diffusion_first(mix.masses, sigma, omegas, T, N_DENSITY)[0, 1]
    theirs = (s.values("eta")[0], s.values("lambda")[1])
    # eta uses Omega(2,2) and A* = Omega(2,2)/Omega(1,1); lambda four Omega's: the
    # errors of the tables add up
    tolerance = max(8 * error, RIGID)
    assert max(relative_misses(mine, theirs)) < tolerance
    assert D12 == pytest.approx(s.values("D12")[0], rel=tolerance)


@pytest.mark.parametrize("like", ["rigid", "lennard-jones"])
def test_one_species_is_the_pure_gas(like):
    if like == "rigid":
        gas = Mixture.pure(39.948, 3.64, mass_unit="u", length_unit="angstrom")
        sigma, omegas, tolerance = [[gas.sigma1]], fa.rigid_sphere_omegas(1), RIGID
    else:
        gas = Mixture.pure(39.948, AR, mass_unit="u")
        sigma, omegas, error = lj_pairs([AR])
        tolerance = max(8 * error, RIGID)
    m = [gas.m1]
    eta, lam = first_approximations(m, sigma, omegas, [1.0])
    assert lam == pytest.approx(15 / 4 * kB / m[0] * eta, rel=1e-15)  # Eucken
    assert eta == pytest.approx(fa.eta_pairs(m, sigma, omegas, T)[0, 0], rel=1e-15)
    s = series(gas, 1, T, P)
    assert eta == pytest.approx(s.values("eta")[0], rel=tolerance)
    assert lam == pytest.approx(s.values("lambda")[1], rel=tolerance)
    D_self = fa.diffusion_first(m, sigma, omegas, T, N_DENSITY)[0, 0]
    assert D_self == pytest.approx(s.values("D_self")[0], rel=tolerance)


def rigid_three():
    """He-like, Ar-like and Xe-like rigid spheres [kg, m]."""
    masses = np.array([4.0, 40.0, 131.3]) * 1.66053906660e-27
    d = np.array([2.2, 3.6, 4.9]) * 1e-10
    return masses, (d[:, None] + d[None, :]) / 2, fa.rigid_sphere_omegas(3)


def lj_three():
    sigma, omegas, _ = lj_pairs([HE, AR, KR])
    return np.array([M_HE, M_AR, M_KR]), sigma, omegas


@pytest.mark.parametrize("species", [rigid_three, lj_three], ids=["rigid", "lennard-jones"])
@pytest.mark.parametrize("pair, split, x, parts", [
    ((0, 1), 1, (0.25, 0.75), (0.5, 0.25)),       # the heavy species into two copies
    ((0, 1), 0, (0.625, 0.375), (0.125, 0.5)),    # the light one
    ((1, 2), 1, (0.5, 0.5), (0.4375, 0.0625)),
])
def test_a_species_split_into_identical_copies_changes_nothing(species, pair, split, x, parts):
    masses, sigma, omegas = species()
    binary = first_approximations(*taken(list(pair), masses, sigma, omegas), x)
    index = list(pair) + [pair[split]]
    x3 = list(x)
    x3[split] = parts[0]
    x3.append(parts[1])
    assert sum(x3) == 1.0
    three = first_approximations(*taken(index, masses, sigma, omegas), x3)
    assert max(relative_misses(three, binary)) < 1e-14


@pytest.mark.parametrize("species", [rigid_three, lj_three], ids=["rigid", "lennard-jones"])
def test_relabelling_the_species_leaves_eta_lambda_and_permutes_D(species):
    masses, sigma, omegas = species()
    x = np.array([0.2, 0.5, 0.3])
    reference = first_approximations(masses, sigma, omegas, x)
    D = fa.diffusion_first(masses, sigma, omegas, T, N_DENSITY)
    for order in itertools.permutations(range(3)):
        order = list(order)
        m, s, o = taken(order, masses, sigma, omegas)
        assert max(relative_misses(first_approximations(m, s, o, x[order]), reference)) < 1e-15
        np.testing.assert_array_equal(fa.diffusion_first(m, s, o, T, N_DENSITY),
                                      D[np.ix_(order, order)])


def test_four_species_relabelled_in_a_cycle():
    sigma, omegas, _ = lj_pairs([HE, NE, AR, KR])
    masses, x = np.array([M_HE, M_NE, M_AR, M_KR]), np.array([0.1, 0.2, 0.3, 0.4])
    reference = first_approximations(masses, sigma, omegas, x)
    order = [1, 2, 3, 0]
    cycled = first_approximations(*taken(order, masses, sigma, omegas), x[order])
    assert max(relative_misses(cycled, reference)) < 1e-15


@pytest.mark.parametrize("species", [rigid_three, lj_three], ids=["rigid", "lennard-jones"])
@pytest.mark.parametrize("pair, trace", [((1, 2), 0), ((0, 2), 1), ((0, 1), 2)])
def test_a_trace_species_leaves_the_others(species, pair, trace):
    masses, sigma, omegas = species()
    x = (0.3, 0.7)
    binary = first_approximations(*taken(list(pair), masses, sigma, omegas), x)
    with_trace = first_approximations(*taken(list(pair) + [trace], masses, sigma, omegas),
                                      (x[0] * (1 - 1e-12), x[1] * (1 - 1e-12), 1e-12))
    misses = relative_misses(with_trace, binary)
    assert max(misses) < 1e-10
    # and it is felt: the trace is not lost in rounding (the forms are exact rationals)
    assert min(misses) > 0
