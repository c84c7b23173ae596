"""Hostile input from Python: every way into ``fluxmere`` ends in a value or in one of
the expected exceptions, never in a crash, another exception or a changed model; and
calls that would run for minutes stop promptly on Ctrl-C.

The arguments come from hypothesis (derandomized, bounded): huge and negative ints,
NaN, infinities, zero masses, empty and ragged sequences, sequences whose length or
item access raises, objects with ``__index__`` or ``__float__``, and wrong types.
Orders of the coefficient and bracket calls stay small enough to be quick, or go
far beyond the factor-list capacity, where the call is refused at once.
"""

import math
import os
import signal
import struct
import subprocess
import sys

import numpy as np
import pytest
from hypothesis import HealthCheck, event, given, settings
from hypothesis import strategies as st

import fluxmere
from hostile_inputs import FailingItem, FloatLike, Index, SequenceError
from interrupt_inside import raise_inside
from mixtures import TEST_MIXTURE

UNDER_SANITIZER = os.environ.get("FLUXMERE_UNDER_SANITIZER") == "1"
CAPACITY = 1000  # entries per factor list


EXPECTED = (TypeError, ValueError, OverflowError, MemoryError, SequenceError)

fuzz = settings(
    max_examples=300,
    derandomize=True,
    deadline=None,
    database=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.filter_too_much],
)


# --- hostile objects ------------------------------------------------------------


class IndexRaises:
    def __index__(self):
        raise SequenceError("__index__")


class FloatRaises:
    def __float__(self):
        raise SequenceError("__float__")


class LyingLength(FailingItem):
    """Claims more items than it has; reading past the real ones raises."""

    def __init__(self, items, extra):
        super().__init__(items, -1)
        self.extra = extra

    def __len__(self):
        return len(self.items) + self.extra

    def __getitem__(self, i):
        if i >= len(self.items):
            raise SequenceError("item %d of a lying sequence" % i)
        return self.items[i]


class LengthRaises(FailingItem):
    def __init__(self, items):
        super().__init__(items, -1)

    def __len__(self):
        raise SequenceError("__len__")


class HugeLength(FailingItem):
    """A length far beyond any memory: the conversion cannot reserve it."""

    def __init__(self):
        super().__init__([], -1)

    def __len__(self):
        return 2**40


class NegativeLength(FailingItem):
    def __init__(self):
        super().__init__([], -1)

    def __len__(self):
        return -1


# --- strategies -----------------------------------------------------------------

EDGE_INTS = [0, 1, -1, 2, 2**31 - 1, -(2**31), 2**31, -(2**31) - 1, 2**63, -(2**63), 2**200,
             CAPACITY - 1, CAPACITY, CAPACITY + 1, CAPACITY + 2, 20, 21]
NOT_INTS = [1.0, 2.5, -0.0, math.nan, math.inf, None, "3", b"3", [3], (3,), 3 + 0j,
            Index(5), Index(-2), Index(2**40), IndexRaises(), FloatLike(3.0), True, False]

# Arguments of the arithmetic: any int is quick (a list beyond the capacity is refused
# before anything is written).
arith_ints = st.one_of(st.integers(-40, 40), st.sampled_from(EDGE_INTS), st.integers())
arith_args = st.one_of(arith_ints, arith_ints, arith_ints, st.sampled_from(NOT_INTS), st.floats())

# Orders of the coefficients and brackets: small, or so far beyond the capacity that
# the first term is refused, or not an int at all.
BEYOND = [600, 5000, 2**31 - 1, -(2**31), 2**31, -600]
bracket_ints = st.one_of(st.integers(-4, 14), st.integers(-4, 14), st.sampled_from(BEYOND))
coefficient_ints = st.one_of(st.integers(-40, 40), st.integers(-3, 12), st.sampled_from(BEYOND))
selector_ints = st.sampled_from([1, 2, 12, 21, 0, -1, 3, 2**31 - 1, -(2**31)])
anything = st.one_of(bracket_ints, st.sampled_from(NOT_INTS))
# Mostly the right number of ints; else any number of anything.
coefficient_args = st.one_of(st.lists(coefficient_ints, min_size=4, max_size=4),
                             st.lists(coefficient_ints, min_size=4, max_size=4),
                             st.lists(anything, min_size=0, max_size=6))
bracket_args = st.one_of(st.tuples(bracket_ints, bracket_ints, selector_ints),
                         st.tuples(bracket_ints, bracket_ints, selector_ints),
                         st.lists(anything, min_size=0, max_size=5))

EDGE_FLOATS = [0.0, -0.0, math.nan, -math.nan, math.inf, -math.inf, 5e-324, 1e308, -1.0]
floats = st.one_of(st.floats(0.1, 20.0), st.sampled_from(EDGE_FLOATS), st.floats())
float_items = st.one_of(floats, floats, floats, st.integers(-3, 3),
                        st.sampled_from([2**2000, FloatLike(2.0), FloatLike(math.nan), FloatRaises(),
                                         "1.5", None, [1.0], Index(2)]))


def sequences(items, min_size, max_size):
    """Well-formed sequences of several kinds, and hostile ones."""
    plain = st.lists(items, min_size=min_size, max_size=max_size)
    hostile = st.one_of(
        st.builds(FailingItem, plain, st.integers(0, max_size)),
        st.builds(LyingLength, plain, st.integers(1, 3)),
        st.builds(LengthRaises, plain),
        st.builds(NegativeLength),
        st.sampled_from(["ab", b"ab", 5.5, None, {0: 1.0, 1: 2.0}, iter([1.0, 2.0])]),
    )
    if not UNDER_SANITIZER:
        # Reserving 2**40 doubles fails with bad_alloc natively; AddressSanitizer
        # reports the over-sized request instead of returning, by design.
        hostile = st.one_of(hostile, st.builds(HugeLength))
    arrays = st.lists(floats, min_size=min_size, max_size=max_size).map(np.array)
    return st.one_of(plain, plain.map(tuple), arrays, hostile)


def good_floats(n):
    return st.lists(st.floats(0.5, 20.0), min_size=n, max_size=n)


masses = st.one_of(good_floats(2), sequences(float_items, 0, 3))
mole_fractions = st.one_of(good_floats(2), sequences(float_items, 0, 3))
sigma_matrices = st.one_of(
    st.lists(good_floats(2), min_size=2, max_size=3),
    st.lists(sequences(float_items, 0, 3), min_size=0, max_size=3),  # ragged rows
    sequences(float_items, 0, 3),  # rows that are not sequences
)
orders_N = st.one_of(st.integers(-3, 3), st.sampled_from([-(2**31), 2**31 - 1, 83, 2**31, 2**63]),
                     st.sampled_from(NOT_INTS))
# Half of the cases are well-formed, of any values (zero, NaN, infinite, negative
# masses among them), so that whole models are built often.
any_pair = st.lists(floats, min_size=2, max_size=2)
constructor_args = st.one_of(
    st.tuples(any_pair, st.lists(any_pair, min_size=2, max_size=2), any_pair, st.integers(0, 3)),
    st.tuples(masses, sigma_matrices, mole_fractions, orders_N),
)


# --- helpers --------------------------------------------------------------------


def outcome(call, *args):
    """The value of call(*args), or the expected exception it raised; any other
    exception propagates and fails the test."""
    try:
        value = call(*args)
    except EXPECTED as error:
        if isinstance(error, (ValueError, OverflowError)):
            assert str(error), "an error without a message"
        event(type(error).__name__)  # shown by --hypothesis-show-statistics
        return None, error
    event("value")
    return value, None


def bits(values):
    return struct.pack("%dd" % len(values), *values)


def snapshot(model):
    """Everything the model shows, bit for bit: its matrix and vector, and brackets
    that read the mass fractions in both views (so an exchange left undone shows)."""
    return (
        [bits(row) for row in model.A_matrix],
        bits(model.delta_vector),
        bits([model.H_i(1, 1, 12), model.H_i(1, 1, 21), model.H_ij(1, 2, 21)]),
    )


@pytest.fixture(scope="module")
def model():
    return fluxmere.cpp_Fluxmere(*TEST_MIXTURE, 3)


@pytest.fixture(scope="module")
def model_snapshot(model):
    return snapshot(model)


def plain_int(x):
    return type(x) is int


def in_int32(x):
    return plain_int(x) and -(2**31) <= x < 2**31


# --- the arithmetic -------------------------------------------------------------


@fuzz
@given(base=arith_args, power=arith_args)
def test_ipow_ends_in_a_value_or_an_expected_error(base, power):
    product, error = outcome(fluxmere.ipow, base, power)
    if in_int32(base) and in_int32(power):
        # Only the list capacity can refuse two 32-bit ints: power factors base.
        beyond = power > CAPACITY and base != -1
        assert isinstance(error, OverflowError) if beyond else error is None
    if product is not None:
        assert type(product.eval()) is float


@fuzz
@given(n=arith_args)
def test_fac_and_products_of_it_end_in_a_value_or_an_expected_error(n):
    fac, error = outcome(fluxmere.Fac, n)
    if in_int32(n):
        assert error is None
        value, error = outcome(fac.eval)
        if n > 20:  # n! beyond the signed 64-bit range
            assert isinstance(error, OverflowError)
        else:
            assert value == math.factorial(max(n, 0))
        product, error = outcome(fluxmere.Product, fac)
        # n! holds the n - 1 factors 2..n
        assert isinstance(error, OverflowError) if n - 1 > CAPACITY else type(product.eval()) is float
    elif fac is not None:  # an object with __index__
        outcome(fac.eval)


@fuzz
@given(x=st.one_of(arith_args, st.sampled_from([fluxmere.Fac(3), fluxmere.Fac(-5), fluxmere.Fac(5000)])))
def test_product_constructors_end_in_a_value_or_an_expected_error(x):
    product, _ = outcome(fluxmere.Product, x)
    if product is not None:
        value = product.eval()
        assert type(value) is float
        if plain_int(x):  # an int factor, or beyond 32 bits a float factor
            assert value == float(x)
        if type(x) is float:  # one float factor, times 1.0
            assert math.isnan(value) if math.isnan(x) else struct.pack("d", value) == struct.pack("d", x)


@pytest.mark.parametrize(
    "call, args",
    [
        (fluxmere.cpp_tests, (1,)),
        (fluxmere.ipow, (2,)),
        (fluxmere.ipow, (2, 3, 4)),
        (fluxmere.Product, ()),
        (fluxmere.Product, (1, 2)),
        (fluxmere.Fac, ()),
        (lambda: fluxmere.Product(2).eval(1), ()),
        (lambda: fluxmere.Fac(2).eval(None), ()),
    ],
)
def test_wrong_argument_counts_are_type_errors(call, args):
    with pytest.raises(TypeError):
        call(*args)


def test_self_test_passes_after_hostile_arithmetic():
    # The arithmetic keeps no state that a refused call could have damaged.
    for call in (lambda: fluxmere.ipow(3, 5000), lambda: fluxmere.Product(fluxmere.Fac(2**31 - 1)),
                 lambda: fluxmere.Fac(21).eval()):
        with pytest.raises(OverflowError):
            call()
    assert fluxmere.cpp_tests() == 0


# --- the model ------------------------------------------------------------------


@fuzz
@given(args=constructor_args)
def test_constructor_ends_in_a_model_or_an_expected_error(args):
    built, error = outcome(fluxmere.cpp_Fluxmere, *args)
    N = args[3]
    if built is not None:
        size = 2 * N.__index__() + 1
        A, delta = built.A_matrix, built.delta_vector
        assert len(A) == size and all(len(row) == size and all(type(a) is float for a in row) for row in A)
        assert len(delta) == size and all(d == 0.0 for i, d in enumerate(delta) if i != size // 2)
    if type(N) is int and N < 0 and error is None:
        pytest.fail("a negative order was accepted")


@pytest.mark.parametrize(
    "args, error",
    [
        (([0.0, 0.0], *TEST_MIXTURE[1:], 2), None),  # zero masses: NaN, not a crash
        (([5.5, 10.1], [[1.5, 2.0]], [0.3, 0.7], 2), ValueError),  # one row
        (([5.5, 10.1], [[1.5], [2.0, 2.5]], [0.3, 0.7], 2), ValueError),  # ragged
        (([5.5, 10.1], [[1.5, 2.0], [2.0]], [0.3, 0.7], 2), ValueError),  # no [1][1]
        (([5.5], *TEST_MIXTURE[1:], 2), ValueError),
        (([5.5, 10.1], TEST_MIXTURE[1], [0.3], 2), ValueError),
        (([], [], [], 0), ValueError),
        ((*TEST_MIXTURE, -1), ValueError),
        ((*TEST_MIXTURE, 83), OverflowError),  # factor lists beyond their capacity
        ((*TEST_MIXTURE, 2**31 - 1), ValueError),  # 2N+1 beyond 32 bits
        ((FailingItem([5.5, 10.1], 1), *TEST_MIXTURE[1:], 2), SequenceError),
        ((TEST_MIXTURE[0], [[1.5, 2.0], LengthRaises([2.0, 2.5])], TEST_MIXTURE[2], 2), SequenceError),
        ((TEST_MIXTURE[0], TEST_MIXTURE[1], LyingLength([0.3, 0.7], 2), 2), SequenceError),
    ],
)
def test_constructor_cases(args, error):
    """Named cases of the table above, each with the one outcome it must have."""
    if error is None:
        built = fluxmere.cpp_Fluxmere(*args)
        assert all(math.isnan(a) for a in built.A_matrix[0])
    else:
        with pytest.raises(error):
            fluxmere.cpp_Fluxmere(*args)


# The model's methods by the kind of their arguments, and the arguments of each kind.
METHODS = {
    "coefficient": (["A", "A_prime", "A_trippleprime"], coefficient_args),
    "bracket": (["H_ij", "H_i", "H_simple"], bracket_args),
}


@pytest.mark.parametrize("kind", sorted(METHODS))
@fuzz
@given(data=st.data())
def test_methods_end_in_a_value_or_an_expected_error(model, model_snapshot, kind, data):
    names, arguments = METHODS[kind]
    name, args = data.draw(st.sampled_from(names), label="name"), data.draw(arguments, label="args")
    value, _ = outcome(getattr(model, name), *args)
    assert value is None or type(value) is float
    assert snapshot(model) == model_snapshot


@pytest.mark.parametrize("ij", [12, 21])
@pytest.mark.parametrize("name", ["H_ij", "H_i"])
def test_mass_fractions_restored_after_a_refused_bracket(model, model_snapshot, name, ij):
    # The first term of order 600 overflows the factor lists while the mass
    # fractions are exchanged (ij = 21); the exchange must be undone.
    with pytest.raises(OverflowError):
        getattr(model, name)(600, 600, ij)
    assert snapshot(model) == model_snapshot


# --- calls that would run for minutes -------------------------------------------

# Each a setup and a work() that makes the one call, minutes long.
LONG_CALLS = {
    "construction": ("", "fluxmere.cpp_Fluxmere(%r, %r, %r, 40)" % TEST_MIXTURE),
    "bracket": ("model = fluxmere.cpp_Fluxmere(%r, %r, %r, 1)" % TEST_MIXTURE, "model.H_i(80, 80, 21)"),
}


def send_until_it_ends(child, sig, limit=60.0):
    """Sends ``sig`` every 10 ms until the child ends; fails after ``limit`` seconds."""
    for _ in range(int(limit / 0.01)):
        child.send_signal(sig)
        try:
            return child.wait(timeout=0.01)
        except subprocess.TimeoutExpired:
            pass
    pytest.fail(f"the call went on {limit:g} s under SIGINT")


@pytest.mark.parametrize("call", sorted(LONG_CALLS))
def test_ctrl_c_stops_a_long_call(call):
    # SIGINT comes again and again; only those reaching the handler from inside work()
    # raise (interrupt_inside), so the stop is the call's own, on any machine.
    setup, work = LONG_CALLS[call]
    code = ("import signal, sys\nsys.path.insert(0, %r)\nfrom interrupt_inside import raise_inside\n"
            "import fluxmere\n%s\ndef work():\n    return %s\n"
            "signal.signal(signal.SIGINT, raise_inside(work.__code__))\n"
            "print('ready', flush=True)\nwork()\nprint('finished', flush=True)\n"
            % (os.path.dirname(os.path.dirname(__file__)), setup, work))
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    try:
        assert child.stdout.readline() == "ready\n"
        send_until_it_ends(child, signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
    assert "finished" not in out, "the call ended before the interruption stopped it"
    assert child.returncode == -signal.SIGINT and "KeyboardInterrupt" in err, err


class Interrupted(Exception):
    pass


CALLS = {
    "bracket-12": lambda model: model.H_i(80, 80, 12),
    "bracket-21": lambda model: model.H_i(80, 80, 21),  # with the mass fractions exchanged
    "construction": lambda model: fluxmere.cpp_Fluxmere(*TEST_MIXTURE, 40),
}


@pytest.fixture
def alarm_inside(call):
    """SIGALRM every 5 ms, raising Interrupted only from inside the call (interrupt_inside)."""
    previous = signal.signal(signal.SIGALRM, raise_inside(CALLS[call].__code__, Interrupted))
    signal.setitimer(signal.ITIMER_REAL, 0.005, 0.005)
    yield
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, previous)


@pytest.mark.parametrize("call", list(CALLS))
def test_signal_handler_exception_stops_a_long_call_and_leaves_the_model(model, model_snapshot,
                                                                          call, alarm_inside):
    with pytest.raises(Interrupted):
        CALLS[call](model)
    assert snapshot(model) == model_snapshot
    # the module works on afterwards
    assert fluxmere.cpp_Fluxmere(*TEST_MIXTURE, 1).delta_vector[1] > 0
