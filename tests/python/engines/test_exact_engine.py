"""The binding of the exact engine, fluxmere_transport._core.rigid_sphere: conversions, exact
sums, the series, progress, interruption and errors."""

import itertools
import math
import signal
import time
from decimal import Decimal, localcontext
from fractions import Fraction

import numpy as np
import pytest

import fluxmere
from fluxmere_transport import _core

from mixtures import MASSES, SIGMA, X


@pytest.fixture(scope="module")
def model():
    return _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 5)


def test_matrix_agrees_with_the_double_model_in_its_layout(model):
    doubles = fluxmere.cpp_Fluxmere(MASSES, SIGMA, X, 5).A_matrix
    exact = model.A_matrix()
    assert exact.dtype == np.float64 and exact.shape == (11, 11)
    for i in range(11):
        for j in range(11):
            assert exact[i][j] == pytest.approx(doubles[i][j], rel=1e-12), (i - 5, j - 5)
            assert exact[i][j] == exact[j][i]


def test_matrix_as_text_carries_the_working_precision(model):
    text = model.A_matrix_str()
    assert all(isinstance(s, str) for row in text for s in row)
    assert np.array_equal([[float(s) for s in row] for row in text], model.A_matrix())
    digits = len(text[5][5].split("e")[0].lstrip("-").replace(".", ""))
    assert digits == 79  # enough to tell apart every 256-bit number: 1 + ceil(256 log10 2)
    assert len(model.A_matrix_str(10)[0][0].split("e")[0].lstrip("-").replace(".", "")) == 10
    assert len(model.A_matrix_str(79)[5][5].split("e")[0].lstrip("-").replace(".", "")) == 79
    with pytest.raises(ValueError, match="digits must be between 0 and 79"):
        model.A_matrix_str(80)  # beyond the precision: refused instead of printing noise for minutes
    delta = model.delta_vector()
    assert delta.dtype == np.float64 and delta.shape == (11,) and np.count_nonzero(delta) == 1
    assert delta[5] == pytest.approx(fluxmere.cpp_Fluxmere(MASSES, SIGMA, X, 5).delta_vector[5], rel=1e-15)
    assert model.N == 5 and model.precision == 256 and model.threads == 1


def test_bracket_sums_are_exact_rationals(model):
    M1 = Fraction(MASSES[0]) / (Fraction(MASSES[0]) + Fraction(MASSES[1]))
    # single terms: A(0,0,1,1) W(1,1) = -1, A_prime(0,0,1,1) W(1,1) = M2 (M1 exchanged)
    assert model.bracket_sum("Sx", 0, 0) == (-1, 1)
    assert Fraction(*model.bracket_sum("S_prime", 0, 0)) == 1 - M1
    assert Fraction(*model.bracket_sum("S_prime_exchanged", 0, 0)) == M1
    # E(1,1) has the single term A_trippleprime(1,1,2,2) W(2,2) = 1/2 * 2
    assert model.bracket_sum("Ss", 1, 1) == (1, 1)
    assert model.bracket_sum("Ss", 0, 3) == (0, 1)
    assert model.bracket_sum("Sx", 2, 5) == model.bracket_sum("Sx", 5, 2)
    num, den = model.bracket_sum("S_prime", 5, 5)
    assert den > 2**64 and Fraction(num, den).denominator == den  # lowest terms, far beyond a double


@pytest.mark.parametrize(
    "kind, p, q, message",
    [("Sy", 1, 1, "kind must be"), ("Sx", 6, 1, "between 0 and N = 5"), ("Ss", -1, 0, "between 0 and N = 5")],
)
def test_bracket_sum_refuses_what_it_does_not_have(model, kind, p, q, message):
    with pytest.raises(ValueError, match=message):
        model.bracket_sum(kind, p, q)


def test_series_of_identical_species_has_the_closed_forms():
    series = _core.rigid_sphere.ExactModel([4.0, 4.0], [[3.0, 3.0], [3.0, 3.0]], [0.35, 0.65], 3).solve_series()
    assert isinstance(series, _core.rigid_sphere.SolvedSeries) and series.orders == [0, 1, 2, 3]
    working, check = series.working, series.check
    assert isinstance(working, _core.rigid_sphere.SeriesAtPrecision)
    assert working.precision == 256 and check.precision == 512
    assert all(len(part) == 4 for part in (working.d0, working.a0, working.tTa, check.d0))
    with localcontext() as ctx:
        ctx.prec = 90
        d0 = [Decimal(s) for s in working.d0]
        tTa = [Decimal(s) for s in working.tTa]
        assert abs(d0[1] / d0[0] / (Decimal(59) / 58) - 1) < Decimal("1e-70")
        assert abs(tTa[2] / tTa[1] / (Decimal(45) / 44) - 1) < Decimal("1e-70")
        checked = Decimal(check.d0[3])
        assert abs(checked / d0[3] - 1) < Decimal("1e-70")
        assert len(check.d0[3].split("e")[0]) > 150  # 512 bits: about 155 digits
        assert Decimal(check.delta0) == Decimal(working.delta0) or abs(
            Decimal(check.delta0) / Decimal(working.delta0) - 1) < Decimal("1e-76")
    assert "orders 0..3 at 256 bits, checked at 512" in repr(series)


def fields(series):
    return [(part.precision, part.delta0, part.d0, part.a0, part.tTa)
            for part in (series.working, series.check)]


def test_working_series_is_the_working_part_of_solve_series():
    model = _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 12, precision=160)
    working, solved = model.working_series(), model.solve_series().working
    assert working.precision == 160 and working.N == 12 and working.delta0 == solved.delta0
    assert [working.order(n) for n in range(13)] == list(zip(solved.d0, solved.a0, solved.tTa))
    stages = []
    model.working_series(progress=lambda stage, done, total: stages.append(stage))
    assert stages and set(stages) == {"solve"}
    for n in (-1, 13):
        with pytest.raises(ValueError, match=f"n must be between 0 and N = 12; got {n}"):
            working.order(n)


def test_results_do_not_depend_on_the_number_of_threads():
    one = _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 12)
    four = _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 12, threads=4)
    assert four.A_matrix_str() == one.A_matrix_str()
    assert fields(four.solve_series(384)) == fields(one.solve_series(384))


def test_solve_series_reports_the_solve_then_the_check_by_name():
    calls = []
    _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 30).solve_series(
        progress=lambda stage, done, total: calls.append((stage, done, total)))
    stages = [c[0] for c in calls]
    assert stages[0] == "solve" and stages[-1] == "check"
    # Each stage in one run, the solve wholly before the check, each reaching its total.
    first_check = stages.index("check")
    assert set(stages[:first_check]) == {"solve"} and set(stages[first_check:]) == {"check"}
    for stage in ("solve", "check"):
        done = [c[1] for c in calls if c[0] == stage]
        assert done == sorted(done) and done[-1] == [c[2] for c in calls if c[0] == stage][-1]


def test_each_order_is_handed_over_before_the_check():
    # order(n, ...) gets the working precision's strings of every order, in turn, as
    # soon as the factorisation reaches it: before any progress of the check.
    events = []
    solved = _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 30).solve_series(
        progress=lambda stage, done, total: events.append(stage),
        order=lambda *values: events.append(values))
    orders = [e for e in events if isinstance(e, tuple)]
    w = solved.working
    assert orders == [(n, w.delta0, w.d0[n], w.a0[n], w.tTa[n]) for n in range(31)]
    assert max(events.index(o) for o in orders) < events.index("check")


def test_an_error_in_the_order_callback_stops_the_solve():
    stages, seen = [], []

    def order(n, *values):
        seen.append(n)
        if n == 3:
            raise RuntimeError("enough")

    model = _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 40)
    with pytest.raises(RuntimeError, match="enough"):
        model.solve_series(progress=lambda stage, done, total: stages.append(stage), order=order)
    assert seen == [0, 1, 2, 3] and "check" not in stages


def test_not_positive_definite_names_the_working_precision_first():
    # x1 = 0: order 0 is singular at every precision; the working precision, solved
    # first, is the one the error names.
    model = _core.rigid_sphere.ExactModel(MASSES, SIGMA, [0.0, 1.0], 2, precision=100)
    with pytest.raises(_core.NotPositiveDefinite, match=r"\b100 bits"):
        model.solve_series(300)


# The engine reports progress at most this often (seconds), between items of work.
REPORT_INTERVAL = 0.020


def report_every_item(calls):
    """A progress callback that records its calls and returns only after the engine's
    interval between reports has passed: the engine then reports after every item of
    work, on a fast machine as on a slow one, not just now and then."""
    def progress(*call):
        calls.append(call)
        end = time.monotonic() + REPORT_INTERVAL * 1.05
        while time.monotonic() < end:
            time.sleep(max(0.0, end - time.monotonic()))
    return progress


def cost_units(factor, cost):
    """The engine's units of an item: its cost times a factor that makes a unit about a
    microsecond, rounded, at least 1."""
    units = factor * cost
    return 1 if units < 1.5 else int(units + 0.5)


def test_progress_counts_each_item_by_its_cost():
    # N = 3: 7 rows and columns in the nested basis. The solve stage factorises and
    # solves column by column, column j costing j (n - j + 2) + n multiply-adds; the
    # check stage first builds the matrix at the check precision, row i (i + 1
    # elements) at a time, the longest row first, then solves it. The units each item
    # counts follow those costs, so the fraction done follows the time.
    n = 7
    columns = [cost_units(0.1, j * (n - j + 2) + n) for j in range(n)]
    rows = [cost_units(1.45, i + 1) for i in reversed(range(n))]
    calls = []
    _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 3).solve_series(progress=report_every_item(calls))
    for stage, items in (("solve", columns), ("check", rows + columns)):
        done = [d for s, d, _ in calls if s == stage]
        assert {total for s, _, total in calls if s == stage} == {sum(items)}, stage
        assert done == sorted(done) and done[-1] == sum(items), stage
        assert sorted(set(done)) == [0] + list(itertools.accumulate(items)), stage


def test_progress_reaches_the_total_and_its_errors_propagate():
    calls = []
    _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 20, progress=lambda done, total: calls.append((done, total)))
    assert calls and calls[-1][0] == calls[-1][1]
    assert all(a[0] <= b[0] and a[1] == b[1] for a, b in zip(calls, calls[1:]))

    def fail(done, total):
        raise RuntimeError("stop from the callback")

    with pytest.raises(RuntimeError, match="stop from the callback"):
        _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 20, progress=fail)


@pytest.mark.parametrize("threads", [1, 3])
def test_ctrl_c_raises_keyboard_interrupt(threads, ctrl_c_raises):
    def press_ctrl_c(*progress):  # (done, total) while building, (stage, done, total) solving
        signal.raise_signal(signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 40, threads=threads, progress=press_ctrl_c)
    model = _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 10, threads=threads)
    with pytest.raises(KeyboardInterrupt):
        model.solve_series(progress=press_ctrl_c)
    assert len(model.solve_series().working.d0) == 11  # the model is still whole


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        (([5.5], SIGMA, X, 3), {}, "masses needs 2 entries"),
        (([5.5, 0.0], SIGMA, X, 3), {}, r"masses\[1\] must be finite and positive"),
        ((MASSES, [[1.5, 2.0]], X, 3), {}, "sigma_matrix must be 2x2"),
        ((MASSES, SIGMA, [0.3, -0.7], 3), {}, r"mole_fractions\[1\] must be finite and >= 0"),
        ((MASSES, SIGMA, X, -1), {}, "order N must be between 0 and"),
        ((MASSES, SIGMA, X, 3), {"precision": 16}, "precision must be between 53 and"),
        ((MASSES, SIGMA, X, 3), {"threads": 0}, "threads must be between 1 and"),
    ],
)
def test_bad_input_is_refused_saying_what_was_wrong(args, kwargs, message):
    with pytest.raises(ValueError, match=message):
        _core.rigid_sphere.ExactModel(*args, **kwargs)


def test_singular_matrix_raises_not_positive_definite():
    model = _core.rigid_sphere.ExactModel(MASSES, SIGMA, [0.0, 1.0], 2)
    with pytest.raises(_core.NotPositiveDefinite, match="order 0 is not positive definite"):
        model.solve_series()
    assert issubclass(_core.NotPositiveDefinite, ArithmeticError)


def test_bracket_sums_beyond_the_decimal_conversion_limit():
    # Python refuses decimal conversions of more than 4300 digits; the sums of
    # order 150 have about 5000, and reach Python whole, in lowest terms.
    big = _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 150)
    num, den = big.bracket_sum("S_prime", 150, 150)
    assert den.bit_length() > 4300 * 3.33 and math.gcd(num, den) == 1
    for kind in ("Sx", "Ss", "S_prime", "S_prime_exchanged"):
        assert big.bracket_sum(kind, 4, 5) == _core.rigid_sphere.ExactModel(MASSES, SIGMA, X, 5).bracket_sum(kind, 4, 5)
