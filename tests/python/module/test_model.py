"""The model class: construction, properties, methods, errors, and the matrix
against the plain-Python model bit for bit."""

import math
import struct

import pytest

import fluxmere
from oracles import python_operator_model, python_reference


def load_reference():
    return python_reference


def bits(x):
    return struct.pack("<d", x)


def test_test_mixture(model):
    A = model.A_matrix
    assert len(A) == 11 and all(len(row) == 11 and all(type(a) is float for a in row) for row in A)
    delta = model.delta_vector
    assert delta == [0.0] * 5 + [1.4111413751886203e-11] + [0.0] * 5
    assert model.A(1, 1, 1, 1) == -13.75
    assert model.A_prime(1, 1, 1, 1) == 2.2997529116935556
    assert model.A_trippleprime(2, 3, 2, 2) == 3.69140625
    assert all(A[i][j] == A[j][i] for i in range(11) for j in range(11))


def test_tuples_give_the_same_model(model, mixture_args):
    masses, sigma, x = mixture_args
    again = fluxmere.cpp_Fluxmere(tuple(masses), tuple(tuple(r) for r in sigma), tuple(x), 5)
    assert again.A_matrix == model.A_matrix
    assert again.delta_vector == model.delta_vector


def test_properties_return_fresh_copies(model):
    first, second = model.A_matrix, model.A_matrix
    assert first == second and first is not second and first[0] is not second[0]
    first[0][0] = 42.0
    assert model.A_matrix == second
    with pytest.raises(AttributeError):
        model.A_matrix = []
    with pytest.raises(AttributeError):
        model.delta_vector = []
    with pytest.raises(AttributeError):
        del model.A_matrix
    with pytest.raises(TypeError):
        model.A_matrix()


@pytest.mark.parametrize(
    "args",
    [
        ("5.5", [[1.5, 2], [2, 2.5]], [0.3, 0.7], 5),
        ([5.5, 10.1], [[1.5, 2], [2, "2.5"]], [0.3, 0.7], 5),
        ([5.5, 10.1], [[1.5, 2], [2, 2.5]], [0.3, 0.7], 5.0),
        ([5.5, 10.1], [[1.5, 2], [2, 2.5]], [0.3, 0.7], 2**31),
        ([5.5, 10.1], [[1.5, 2], [2, 2.5]], [0.3, 0.7]),
    ],
)
def test_unconvertible_arguments_raise_type_error(args):
    with pytest.raises(TypeError):
        fluxmere.cpp_Fluxmere(*args)


def test_methods_take_positional_ints_only(model, mixture_args):
    with pytest.raises(TypeError):
        model.A(1.0, 1, 1, 1)
    with pytest.raises(TypeError):
        model.H_i(p=0, q=0, ij=12)
    with pytest.raises(TypeError):
        fluxmere.cpp_Fluxmere(*mixture_args, N=1)


@pytest.mark.parametrize(
    "masses, sigma, x, message",
    [
        ([1.0, 2.0], [[1, 1]], [0.5, 0.5], "sigma_matrix needs at least 2 rows"),
        ([1.0, 2.0], [], [0.5, 0.5], "sigma_matrix needs at least 2 rows"),
        ([1.0, 2.0], [[1], [1, 1]], [0.5, 0.5], "sigma_matrix row 0 needs at least 2 entries"),
        ([1.0, 2.0], [[1, 1], [1]], [0.5, 0.5], "sigma_matrix row 1 needs at least 2 entries"),
        ([1.0, 2.0], [[1, 1], [1, 1], [1, 1]], [0.5, 0.5], "sigma_matrix row 2 needs at least 3 entries"),
        ([1.0], [[1, 1], [1, 1]], [0.5, 0.5], "masses needs at least 2 entries"),
        ([1.0, 2.0], [[1, 1], [1, 1]], [0.5], "mole_fractions needs at least 2 entries"),
    ],
)
def test_inputs_too_short_raise_value_error(masses, sigma, x, message):
    with pytest.raises(ValueError, match=message):
        fluxmere.cpp_Fluxmere(masses, sigma, x, 1)


@pytest.mark.parametrize("N, error", [(-1, ValueError), (-(2**31), ValueError), (2**30, ValueError), (83, OverflowError)])
def test_orders_out_of_range(N, error, mixture_args):
    with pytest.raises(error):
        fluxmere.cpp_Fluxmere(*mixture_args, N)


def test_bad_sequence_raises_its_own_error():
    class Broken:
        def __len__(self):
            return 2

        def __getitem__(self, i):
            raise KeyError("broken item")

    with pytest.raises(KeyError, match="broken item"):
        fluxmere.cpp_Fluxmere(Broken(), [[1, 2], [2, 1]], [0.5, 0.5], 1)


def test_coefficient_overflow_leaves_the_model_intact(model):
    before = (model.H_i(1, 2, 12), model.H_i(1, 2, 21), model.H_ij(2, 1, 21))
    with pytest.raises(OverflowError):
        model.A_prime(0, 166, 167, 1)
    with pytest.raises(OverflowError):
        model.H_i(0, 3000, 21)
    with pytest.raises(OverflowError):
        model.H_ij(3000, 0, 21)
    with pytest.raises(OverflowError):
        model.A(0, 0, 0, -2000)
    after = (model.H_i(1, 2, 12), model.H_i(1, 2, 21), model.H_ij(2, 1, 21))
    assert [bits(v) for v in after] == [bits(v) for v in before]


def test_self_test_passes_silently(capfd):
    assert fluxmere.cpp_tests() == 0
    assert capfd.readouterr().out == ""


MIXTURES = [
    # (masses, sigma_matrix, mole_fractions, N): none of them appears in the reference tables.
    ([6.64e-27, 6.63e-26], [[2.2e-10, 2.9e-10], [2.9e-10, 3.6e-10]], [0.25, 0.75], 4),
    ([3.0, 1.0], [[1.0, 1.7], [1.7, 2.0]], [0.9, 0.1], 3),
    ([1.0, 100.0], [[1.0, 1.0], [1.0, 1.0]], [0.001, 0.999], 5),
]


@pytest.mark.parametrize("masses, sigma, x, N", MIXTURES)
def test_matrix_matches_the_plain_python_model_bit_for_bit(masses, sigma, x, N):
    reference = load_reference().Model(masses, sigma, x, N)
    model = fluxmere.cpp_Fluxmere(masses, sigma, x, N)
    got = model.A_matrix
    assert [[bits(a) for a in row] for row in got] == [[bits(a) for a in row] for row in reference.A_matrix]
    assert [bits(d) for d in model.delta_vector] == [bits(d) for d in reference.delta_vector]


def test_orders_beyond_11_use_the_true_factorial():
    # A bracket reaching r = 13 (p + q = 12) at equal masses, against the plain-Python
    # model, which takes (r+1)! from exact integers.
    reference = load_reference().Model([1.0, 1.0], [[1.0, 1.0], [1.0, 1.0]], [0.5, 0.5], 0)
    model = fluxmere.cpp_Fluxmere([1.0, 1.0], [[1.0, 1.0], [1.0, 1.0]], [0.5, 0.5], 0)
    for p, q in [(6, 6), (7, 5)]:
        assert bits(model.H_i(p, q, 12)) == bits(reference.H_i(p, q, 12))
        assert bits(model.H_simple(p, q, 1)) == bits(reference.H_simple(p, q, 1))
        assert math.isfinite(model.H_ij(p, q, 21))


def test_operator_chains_give_the_same_bits():
    # The terms built as chains of Product multiplications, the way the arithmetic
    # defines them, against the extension's in-place building.
    masses, sigma, x = [2.0, 7.0], [[1.0, 1.3], [1.3, 1.9]], [0.6, 0.4]
    reference = python_operator_model.Model(masses, sigma, x, 2)
    model = fluxmere.cpp_Fluxmere(masses, sigma, x, 2)
    assert [[bits(a) for a in row] for row in model.A_matrix] == [
        [bits(a) for a in row] for row in reference.A_matrix
    ]
