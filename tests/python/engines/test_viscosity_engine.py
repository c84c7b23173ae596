"""The viscosity engine, fluxmere_transport._core.rigid_sphere.ExactViscosityModel: closed forms of
the simple gas, the structure of the mixture problem, the series at two precisions,
the exact sums, progress, interruption and errors."""

import signal
from decimal import Decimal, localcontext
from fractions import Fraction

import numpy as np
import pytest

from fluxmere_transport import _core

KB, PI_KB = Decimal(1.38064852e-23), Decimal(4.337435247621906e-23)  # the model's constants, exactly
M_AR, SIGMA_AR = 6.63e-26, 3.6e-10
SIMPLE = ([M_AR, M_AR], [[SIGMA_AR, SIGMA_AR], [SIGMA_AR, SIGMA_AR]], [0.25, 0.75])
MIXTURE = ([6.6e-27, 6.63e-26], [[2.2e-10, 2.9e-10], [2.9e-10, 3.6e-10]], [0.4, 0.6])


def etas(args, N, **kwargs):
    series = _core.rigid_sphere.ExactViscosityModel(*args, N).eta_series(**kwargs)
    return [Decimal(s) for s in series.working.eta]


def relative(a, b):
    return abs(a / b - 1)


@pytest.fixture(autouse=True)
def decimal_digits():
    with localcontext() as ctx:
        ctx.prec = 90
        yield


@pytest.mark.parametrize("T", [100.0, 300.0, 1234.5])
def test_simple_gas_first_approximation(T):
    # [eta]_1 = (5/16) sqrt(pi m kT) / (pi sigma^2), with the model's pi = (pi kB) / kB
    eta0 = etas(SIMPLE, 0, T=T)[0]
    pi = PI_KB / KB
    expected = Decimal(5) / 16 * (pi * Decimal(M_AR) * KB * Decimal(T)).sqrt() / (pi * Decimal(SIGMA_AR) ** 2)
    assert relative(eta0, expected) < Decimal("1e-70")


def test_simple_gas_second_approximation_is_205_over_202():
    eta = etas(SIMPLE, 1)
    assert relative(eta[1] / eta[0], Decimal(205) / Decimal(202)) < Decimal("1e-70")


def test_relabelling_the_species_leaves_eta_unchanged():
    (m1, m2), ((s1, s12), (_, s2)), (x1, x2) = MIXTURE
    swapped = ([m2, m1], [[s2, s12], [s12, s1]], [x2, x1])
    for a, b in zip(etas(MIXTURE, 8), etas(swapped, 8)):
        assert relative(a, b) < Decimal("1e-70")


@pytest.mark.parametrize("x1", [0.001, 0.5, 0.999])
def test_identical_species_do_not_depend_on_the_composition(x1):
    reference = etas(SIMPLE, 6)
    for a, b in zip(etas((SIMPLE[0], SIMPLE[1], [x1, 1 - x1]), 6), reference):
        assert relative(a, b) < Decimal("1e-70")


def test_rigid_spheres_go_as_the_square_root_of_T():
    cold, hot = etas(MIXTURE, 5, T=100.0), etas(MIXTURE, 5, T=625.0)
    for a, b in zip(cold, hot):
        assert relative(b / a, Decimal("2.5")) < Decimal("1e-70")


def test_series_never_decreases_and_converges():
    eta = etas(MIXTURE, 24)
    changes = [b / a - 1 for a, b in zip(eta, eta[1:])]
    assert all(c >= 0 for c in changes)
    assert changes[0] > 0
    assert changes[23] < changes[11] < changes[5] < changes[0]


def test_trace_of_one_species_gives_the_pure_other():
    (m1, m2), ((_, s12), (_, s2)), _ = MIXTURE
    pure = ([m2, m2], [[s2, s2], [s2, s2]], [0.5, 0.5])
    for a, b in zip(etas((MIXTURE[0], MIXTURE[1], [1e-40, 1.0]), 6), etas(pure, 6)):
        assert relative(a, b) < Decimal("1e-35")


def test_check_precision_agrees_to_the_working_digits():
    series = _core.rigid_sphere.ExactViscosityModel(*MIXTURE, 20, precision=200).eta_series()
    assert series.working.precision == 200 and series.check.precision == 400
    assert series.orders == list(range(21)) and series.T == 100.0
    assert repr(series) == "<EtaSolvedSeries: orders 0..20 at T = 100.000000 K, 200 bits, checked at 400>"
    for a, b in zip(series.working.eta, series.check.eta):
        assert relative(Decimal(a), Decimal(b)) < Decimal("1e-55")


def test_exact_sums_of_identical_species_add_up_to_the_simple_gas():
    model = _core.rigid_sphere.ExactViscosityModel(*SIMPLE, 4)
    for p in range(5):
        for q in range(5):
            def s(kind, a=p, b=q):
                return Fraction(*model.bracket_sum(kind, a, b))
            assert s("simple") == s("self") + s("cross")
            assert s("self") == s("self_exchanged") == s("self", q, p)


def test_exact_sums_follow_the_species():
    a = _core.rigid_sphere.ExactViscosityModel(*MIXTURE, 3)
    (m1, m2), ((s1, s12), (_, s2)), (x1, x2) = MIXTURE
    b = _core.rigid_sphere.ExactViscosityModel([m2, m1], [[s2, s12], [s12, s1]], [x2, x1], 3)
    for p in range(4):
        for q in range(4):
            assert a.bracket_sum("cross", p, q) == b.bracket_sum("cross", q, p)
            assert a.bracket_sum("self", p, q) == b.bracket_sum("self_exchanged", p, q)


def test_matrix_is_symmetric_in_the_nested_order():
    model = _core.rigid_sphere.ExactViscosityModel(*MIXTURE, 3)
    M = model.matrix()
    assert M.dtype == np.float64 and M.shape == (8, 8)
    assert np.array_equal(M, M.T) and (np.diag(M) > 0).all()
    assert np.array_equal([[float(x) for x in row] for row in model.matrix_str()], M)
    with pytest.raises(ValueError, match="digits must be between 0 and 79"):
        model.matrix_str(80)
    # the order-1 model's matrix is the leading block
    small = _core.rigid_sphere.ExactViscosityModel(*MIXTURE, 1).matrix()
    assert np.array_equal(small, M[:4, :4])


def test_threads_change_no_digit():
    one = _core.rigid_sphere.ExactViscosityModel(*MIXTURE, 16)
    four = _core.rigid_sphere.ExactViscosityModel(*MIXTURE, 16, threads=4)
    assert four.threads == 4
    assert one.eta_series().working.eta == four.eta_series().working.eta
    assert all(one.bracket_sum("cross", p, 16 - p) == four.bracket_sum("cross", p, 16 - p) for p in range(17))


def test_progress_is_reported_in_order():
    calls = []
    model = _core.rigid_sphere.ExactViscosityModel(*MIXTURE, 30, progress=lambda done, total: calls.append((done, total)))
    assert calls and all(a[0] <= b[0] and a[1] == b[1] for a, b in zip(calls, calls[1:]))
    assert calls[-1][0] == calls[-1][1]
    stages = []
    model.eta_series(progress=lambda stage, done, total: stages.append((stage, done, total)))
    assert [s for s, _, _ in stages] == sorted(s for s, _, _ in stages)[::-1]  # 'solve' first, then 'check'
    assert {s for s, _, _ in stages} == {"solve", "check"}
    for stage in ("solve", "check"):
        mine = [(d, t) for s, d, t in stages if s == stage]
        assert all(a[0] <= b[0] and a[1] == b[1] for a, b in zip(mine, mine[1:]))


@pytest.mark.parametrize("threads", [1, 3])
def test_ctrl_c_raises_keyboard_interrupt(threads, ctrl_c_raises):
    def press_ctrl_c(*progress):
        signal.raise_signal(signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        _core.rigid_sphere.ExactViscosityModel(*MIXTURE, 40, threads=threads, progress=press_ctrl_c)
    model = _core.rigid_sphere.ExactViscosityModel(*MIXTURE, 10, threads=threads)
    with pytest.raises(KeyboardInterrupt):
        model.eta_series(progress=press_ctrl_c)
    assert len(model.eta_series().working.eta) == 11  # the model is still whole


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        (([1.0], SIMPLE[1], SIMPLE[2], 3), {}, "masses needs 2 entries"),
        (([1.0, -1.0], SIMPLE[1], SIMPLE[2], 3), {}, r"masses\[1\] must be finite and positive"),
        ((SIMPLE[0], [[1.0, 1.0]], SIMPLE[2], 3), {}, "sigma_matrix must be 2x2"),
        ((SIMPLE[0], SIMPLE[1], [0.0, 1.0], 3), {}, "mole_fractions must both be > 0"),
        ((SIMPLE[0], SIMPLE[1], SIMPLE[2], -1), {}, "order N must be between 0 and 150"),
        ((SIMPLE[0], SIMPLE[1], SIMPLE[2], 100000), {}, r"order N must be between 0 and 150; got 100000 \(it would take about .* s and .* MB\)"),
        ((SIMPLE[0], SIMPLE[1], SIMPLE[2], 3), {"precision": 16}, "precision must be between 53 and"),
        ((SIMPLE[0], SIMPLE[1], SIMPLE[2], 3), {"threads": 0}, "threads must be between 1 and"),
    ],
)
def test_bad_input_is_refused_saying_what_was_wrong(args, kwargs, message):
    with pytest.raises(ValueError, match=message):
        _core.rigid_sphere.ExactViscosityModel(*args, **kwargs)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda m: m.eta_series(T=0.0), r"T must be finite and > 0"),
        (lambda m: m.eta_series(T=float("nan")), r"T must be finite and > 0"),
        (lambda m: m.eta_series(check_precision=10), "precision must be between 53 and"),
        (lambda m: m.bracket_sum("mixed", 0, 0), "kind must be 'self', 'self_exchanged', 'cross' or 'simple'"),
        (lambda m: m.bracket_sum("self", 0, 3), r"orders p, q must be between 0 and N = 2; got 0, 3"),
    ],
)
def test_bad_calls_are_refused_saying_what_was_wrong(call, message):
    with pytest.raises(ValueError, match=message):
        call(_core.rigid_sphere.ExactViscosityModel(*SIMPLE, 2))


def W(l, r):
    """The reduced rigid-sphere collision integral (r+1)! c_l."""
    from math import factorial

    return factorial(r + 1) * (Fraction(1, 2) if l % 2 else Fraction(l, 2 * (l + 1)))


def test_general_coefficients_give_the_first_approximation():
    masses = [6.6e-27, 6.63e-26]
    M1 = Fraction(masses[0]) / (Fraction(masses[0]) + Fraction(masses[1]))
    M2 = 1 - M1
    coefficients = _core.rigid_sphere.bracket_coefficients("self", 2, 0, 0, masses)
    assert {k: Fraction(*v) for k, v in coefficients.items()} == {(1, 1): Fraction(10, 3) * M1 * M2, (2, 2): M2 * M2}
    cross = _core.rigid_sphere.bracket_coefficients("cross", 2, 0, 0, masses)  # times M1 M2
    assert {k: Fraction(*v) for k, v in cross.items()} == {(1, 1): -Fraction(10, 3) * (M1 * M2) ** 2, (2, 2): (M1 * M2) ** 2}
    assert {k: Fraction(*v) for k, v in _core.rigid_sphere.bracket_coefficients("self", 1, 0, 0, masses).items()} == {(1, 1): M2}


@pytest.mark.parametrize("p, q", [(0, 3), (2, 2), (4, 1)])
def test_general_coefficients_summed_with_rigid_spheres_are_the_engine_sums(p, q):
    masses = MIXTURE[0]
    model = _core.rigid_sphere.ExactViscosityModel(*MIXTURE, 4)
    M1 = Fraction(masses[0]) / (Fraction(masses[0]) + Fraction(masses[1]))
    for kind, scale in [("self", 1), ("cross", M1 * (1 - M1))]:
        coefficients = _core.rigid_sphere.bracket_coefficients(kind, 2, p, q, masses)
        total = sum(Fraction(*c) * W(l, r) for (l, r), c in coefficients.items()) / scale
        assert total == Fraction(*model.bracket_sum(kind, p, q))


@pytest.mark.parametrize(
    "args, message",
    [
        (("both", 2, 0, 0, [1.0, 2.0]), "kind must be 'self' or 'cross'"),
        (("self", 3, 0, 0, [1.0, 2.0]), "rank must be 1 or 2; got 3"),
        (("self", 2, 9, 8, [1.0, 2.0]), r"p \+ q <= 16; got 9, 8"),
        (("self", 2, 0, 0, [1.0]), "masses needs 2 entries"),
        (("self", 2, 0, 0, [1.0, 0.0]), "masses must be finite and positive"),
    ],
)
def test_general_coefficients_refuse_bad_arguments(args, message):
    with pytest.raises(ValueError, match=message):
        _core.rigid_sphere.bracket_coefficients(*args)


@pytest.mark.parametrize("x1", [0.1, 0.4, 0.85])
def test_mixture_first_approximation_is_the_classical_formula(x1):
    # eta = -det[[H11, H12, x1], [H12, H22, x2], [x1, x2, 0]] / det[[H11, H12], [H12, H22]] with
    # H11 = x1^2/eta1 + 2 x1 x2/eta12 M1 M2 (5/(3A*) + m2/m1), H12 = -2 x1 x2/eta12 M1 M2 (5/(3A*) - 1),
    # A* = 1 for rigid spheres, eta_i = (5/16) sqrt(pi m_i kT)/(pi sigma_i^2),
    # eta12 = (5/16) sqrt(2 m1 m2 kT/(pi (m1 + m2)))/sigma12^2
    (m1, m2), ((s1, s12), (_, s2)), _ = MIXTURE
    x2 = 1 - x1
    T = Decimal(300)
    pi, kT = PI_KB / KB, KB * T
    m1, m2, s1, s2, s12, x1d, x2d = (Decimal(v) for v in (m1, m2, s1, s2, s12, x1, x2))
    eta1 = Decimal(5) / 16 * (pi * m1 * kT).sqrt() / (pi * s1**2)
    eta2 = Decimal(5) / 16 * (pi * m2 * kT).sqrt() / (pi * s2**2)
    eta12 = Decimal(5) / 16 * (2 * m1 * m2 * kT / (pi * (m1 + m2))).sqrt() / s12**2
    M1M2 = m1 * m2 / (m1 + m2) ** 2
    H11 = x1d**2 / eta1 + 2 * x1d * x2d / eta12 * M1M2 * (Decimal(5) / 3 + m2 / m1)
    H22 = x2d**2 / eta2 + 2 * x1d * x2d / eta12 * M1M2 * (Decimal(5) / 3 + m1 / m2)
    H12 = -2 * x1d * x2d / eta12 * M1M2 * (Decimal(5) / 3 - 1)
    expected = (x1d**2 * H22 - 2 * x1d * x2d * H12 + x2d**2 * H11) / (H11 * H22 - H12**2)
    eta0 = etas((MIXTURE[0], MIXTURE[1], [x1, x2]), 0, T=300.0)[0]
    assert relative(eta0, expected) < Decimal("1e-60")
