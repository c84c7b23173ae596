"""Hostile input to the transport package: its Python entry points, its command line
and its native exact engine end in a value or an expected exception, and leave the
objects they were called on unchanged. Same strategy as test_hostile_input.py:
derandomized hypothesis, bounded examples, orders small enough to be quick or
refused at once."""

import concurrent.futures
import contextlib
import io
import math
import os
import struct
import tempfile

import pytest
from hypothesis import HealthCheck, event, given, settings
from hypothesis import strategies as st

import fluxmere_transport as ft
from fluxmere_transport import _core, cli
from hostile_inputs import FailingItem, FloatLike, Index, SequenceError
from mixtures import TEST_MIXTURE



# NotPositiveDefinite: the exact engine's refusal of a matrix; SolveError is a
# ValueError; SweepError: some mixtures of a sweep failed (it carries their exceptions).
EXPECTED = (TypeError, ValueError, OverflowError, MemoryError, _core.NotPositiveDefinite, SequenceError,
            ft.SweepError)

fuzz = settings(max_examples=200, derandomize=True, deadline=None, database=None,
                suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much])


def raising_progress(*args):
    raise SequenceError("progress")


NOT_NUMBERS = [None, "1", b"1", [1.0], Index(3), FloatLike(2.0), True, 1 + 0j]
EDGE_FLOATS = [0.0, -0.0, -1.0, math.nan, math.inf, -math.inf, 5e-324, 1e308, 1e-300]
floats = st.one_of(st.floats(0.5, 50.0), st.floats(0.5, 50.0), st.sampled_from(EDGE_FLOATS), st.floats())
numbers = st.one_of(floats, floats, st.integers(-3, 3), st.sampled_from(NOT_NUMBERS))
pairs = st.one_of(
    st.lists(floats, min_size=2, max_size=2),
    st.lists(floats, min_size=2, max_size=2),
    st.lists(numbers, min_size=0, max_size=3),
    st.builds(FailingItem, st.lists(floats, min_size=2, max_size=2), st.integers(0, 1)),
    st.sampled_from(["ab", 1.0, None]),
)
# Temperatures, pressures and densities: ordinary, refused at the boundary (zero,
# negative, non-finite, not numbers), or finite extremes whose coefficients would leave
# the double range (refused as well; see test_extreme_states_are_refused_or_give_finite_results).
STATE_EDGES = [0.0, -0.0, -1.0, math.nan, math.inf, -math.inf, 5e-324, 1e-300, 1e308]
states = st.one_of(st.floats(1e-3, 1e7), st.floats(1e-3, 1e7), st.sampled_from(STATE_EDGES),
                   st.sampled_from(NOT_NUMBERS), st.integers(-3, 3))
orders = st.one_of(st.integers(-2, 3), st.integers(0, 3),
                   st.sampled_from([83, 2**31 - 1, -(2**31), 2**63, 1.0, None, "2", Index(2), True]))


def outcome(call, *args, **kwargs):
    try:
        value = call(*args, **kwargs)
    except EXPECTED as error:
        event(type(error).__name__)
        return None, error
    event("value")
    return value, None


def good_mixture():
    return ft.Mixture((4.0, 40.0), (2.2, 3.6), 0.5, mass_unit="u", length_unit="angstrom")


# Half of the cases well-formed (of any valid values), half hostile.
positive_pairs = st.lists(st.floats(0.5, 50.0), min_size=2, max_size=2)
mixture_args = st.one_of(
    st.tuples(positive_pairs, positive_pairs, st.floats(0.0, 1.0), st.one_of(st.none(), st.floats(0.5, 50.0)),
              st.sampled_from(["u", "kg"]), st.sampled_from(["angstrom", "m", "nm"])),
    st.tuples(
        st.one_of(st.just((4.0, 40.0)), pairs),
        st.one_of(st.just((2.2, 3.6)), pairs),
        st.one_of(st.floats(0.0, 1.0), numbers, pairs),
        st.one_of(st.none(), numbers),
        st.sampled_from(["u", "kg", "lb", None, 1]),
        st.sampled_from(["angstrom", "m", "nm", "", None]),
    ),
)


@fuzz
@given(args=mixture_args)
def test_mixture_ends_in_a_mixture_or_an_expected_error(args):
    masses, diameters, x, sigma12, mass_unit, length_unit = args
    mixture, _ = outcome(ft.Mixture, masses, diameters, x, sigma12, mass_unit=mass_unit, length_unit=length_unit)
    if mixture is not None:
        assert all(math.isfinite(v) and v > 0 for v in (*mixture.masses, *mixture.diameters, mixture.sigma12))
        assert math.isclose(sum(mixture.mole_fractions), 1.0, abs_tol=1e-9)
        for derived in (mixture.swapped, lambda: mixture.with_mole_fractions(x)):
            outcome(derived)


@fuzz
@given(
    name=st.sampled_from(["transport", "series", "build_system"]),
    args=st.one_of(
        st.tuples(st.integers(0, 3), st.floats(10.0, 1e4), st.floats(1.0, 1e7), st.none(), st.just("double"),
                  st.sampled_from([None, lambda N, t: None])),
        st.tuples(orders, st.one_of(st.just(300.0), states), st.one_of(st.just(101325.0), st.none(), states),
                  st.one_of(st.none(), states), st.sampled_from(["double", "exact", "", None, 1]),
                  st.sampled_from([None, raising_progress, 5])),
    ),
)
def test_coefficient_functions_end_in_a_value_or_an_expected_error(name, args):
    N, T, p, n, engine, progress = args
    mixture = good_mixture()
    if name == "build_system":
        outcome(ft.build_system, mixture, N, engine)
    elif name == "transport":
        outcome(ft.transport, mixture, N, T, p, n=n, engine=engine)
    else:
        outcome(ft.series, mixture, N, T, p, n=n, engine=engine, progress=progress)


@fuzz
@given(A=st.one_of(st.lists(st.lists(floats, min_size=0, max_size=3), min_size=0, max_size=3),
                   st.sampled_from([[[1.0]], [[2.0, 1.0], [1.0, 2.0]], [[1.0, 2.0], [2.0, 1.0]], "x", None])),
       b=st.one_of(st.lists(floats, min_size=0, max_size=3), st.sampled_from([[1.0], [1.0, 1.0], "x", None])))
def test_solve_spd_ends_in_a_solution_or_an_expected_error(A, b):
    x, _ = outcome(ft.solve_spd, A, b)
    if x is not None:
        assert len(x) == len(b) and all(math.isfinite(v) for v in x)


TOKENS = ["-N", "--max-order", "--min-order", "-T", "-p", "--density", "--x1", "--masses", "--diameters",
          "--sigma12", "--mass-unit", "--length-unit", "--pressure-unit", "--engine", "--json", "--csv",
          "--plot", "0", "1", "2", "3", "83", "-1", "nan", "inf", "-inf", "1e400", "0.5", "abc", "", "kg",
          "out.json", "out.txt", ".", "/nonexistent/out.csv"]


WELL_FORMED = [["-T", "300"], ["-T", "1000"], ["--x1", "0.25"], ["-p", "1e5"], ["--density", "1e25"],
               ["--json", "out.json"], ["--csv", "out.csv"], ["--min-order", "1"], ["--masses", "4", "40"],
               ["--diameters", "2.2", "3.6"], ["--sigma12", "3"], ["--length-unit", "nm"]]


@fuzz
@given(argv=st.one_of(st.lists(st.sampled_from(WELL_FORMED), max_size=3).map(lambda parts: sum(parts, [])),
                      st.lists(st.sampled_from(TOKENS), min_size=0, max_size=8)))
def test_command_line_ends_in_an_exit_status(argv):
    if "-N" not in argv and "--max-order" not in argv:
        argv = argv + ["-N", "2"]  # the default order 5 is slower than needed here
    cwd = os.getcwd()
    with tempfile.TemporaryDirectory() as scratch:  # output files land here
        os.chdir(scratch)
        try:
            with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
                status = cli.main(argv)
        finally:
            os.chdir(cwd)
    event("exit %d" % status)
    assert status in (0, 1, 2)


# --- the native exact engine ----------------------------------------------------


def exact_snapshot(model):
    bits = lambda values: struct.pack("%dd" % len(values), *values)  # noqa: E731
    return ([bits(row) for row in model.A_matrix()], bits(model.delta_vector()), model.N, model.precision,
            model.bracket_sum("S_prime_exchanged", 1, 1))


@pytest.fixture(scope="module")
def exact_model():
    return _core.rigid_sphere.ExactModel(*TEST_MIXTURE, 2)


precisions = st.one_of(st.sampled_from([53, 64, 256]), st.sampled_from([52, 0, -1, 1048577, 2**31, 2**64, 1.0, None]))
threads = st.one_of(st.sampled_from([1, 2]), st.sampled_from([0, -1, 1025, 2**31, 1.0, None]))
progresses = st.sampled_from([None, None, raising_progress, lambda: None, 5, "x"])


@fuzz
@given(args=st.one_of(
    st.tuples(positive_pairs, st.just(TEST_MIXTURE[1]), st.just(TEST_MIXTURE[2]), st.integers(0, 3),
              st.sampled_from([53, 64, 256]), st.sampled_from([1, 2]), st.sampled_from([None, lambda done, total: None])),
    st.tuples(pairs, st.one_of(st.just(TEST_MIXTURE[1]), st.lists(pairs, min_size=0, max_size=3), pairs),
              pairs, orders, precisions, threads, progresses),
))
def test_exact_model_ends_in_a_model_or_an_expected_error(args):
    masses, sigma, x, N, precision, n_threads, progress = args
    model, _ = outcome(_core.rigid_sphere.ExactModel, masses, sigma, x, N, precision, n_threads, progress)
    if model is not None:
        size = 2 * model.N + 1
        assert len(model.A_matrix()) == size and len(model.delta_vector()) == size
        outcome(model.solve_series, 0, progress)


@fuzz
@given(
    call=st.sampled_from(["bracket_sum", "A_matrix_str", "solve_series", "working_series"]),
    kind=st.sampled_from(["Sx", "Ss", "S_prime", "S_prime_exchanged", "", "sx", None, 3]),
    p=st.one_of(st.integers(-1, 3), st.sampled_from([2**31, -(2**31), 1.0, None])),
    q=st.one_of(st.integers(-1, 3), st.sampled_from([2**31, -(2**31), 1.0, None])),
    # Positive digits stay small: A_matrix_str prints every element to that many
    # digits without a bound or a Ctrl-C check (10**7 digits runs for minutes).
    digits=st.one_of(st.integers(-1, 40), st.sampled_from([-(2**31), 2**64, 1.0, None])),
    check_precision=st.one_of(precisions, st.just(0)),
    progress=progresses,
)
def test_exact_model_methods_leave_the_model_unchanged(exact_model, call, kind, p, q, digits, check_precision,
                                                       progress):
    before = exact_snapshot(exact_model)
    if call == "bracket_sum":
        outcome(exact_model.bracket_sum, kind, p, q)
    elif call == "A_matrix_str":
        outcome(exact_model.A_matrix_str, digits)
    elif call == "solve_series":
        outcome(exact_model.solve_series, check_precision, progress)
    else:
        outcome(exact_model.working_series, progress)
    assert exact_snapshot(exact_model) == before


@pytest.fixture(scope="module")
def thread_pool():
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        yield pool


@fuzz
@given(
    mixtures=st.one_of(st.lists(st.just(TEST_MIXTURE), max_size=0),
                       st.lists(st.sampled_from(["mixture", "mixture", None, 5, "x"]), min_size=0, max_size=3)),
    N=orders,
    T=st.one_of(st.just(300.0), states),
    as_series=st.booleans(),
    progress=st.sampled_from([None, False, True, raising_progress, 5, "x"]),
)
def test_sweep_ends_in_results_or_an_expected_error(thread_pool, mixtures, N, T, as_series, progress):
    mixtures = [good_mixture() if m == "mixture" else m for m in mixtures]
    with contextlib.redirect_stderr(io.StringIO()):
        results, _ = outcome(ft.sweep, mixtures, N, T, 101325.0, as_series=as_series, executor=thread_pool,
                             progress=progress)
    if results is not None:
        assert len(results) == len(mixtures)


@pytest.mark.parametrize("T, p, n", [(5e-324, 101325.0, None), (1e-300, 101325.0, None), (1e308, 101325.0, None),
                                     (300.0, 5e-324, None), (300.0, 1e308, None), (300.0, None, 5e-324),
                                     (300.0, None, 1e308)])
def test_extreme_states_are_refused_or_give_finite_results(T, p, n):
    try:
        result = ft.transport(good_mixture(), 1, T, p, n=n)
    except ValueError:
        return
    assert all(v is None or math.isfinite(v) for v in result.coefficients().values())
