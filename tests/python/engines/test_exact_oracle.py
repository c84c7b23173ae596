"""The exact engine's bracket sums against exact rationals summed term by term in plain
Python (tests/python/oracles/exact_sums.py): every sum, every kind, equal as
fractions."""

from fractions import Fraction

import pytest

from fluxmere_transport import _core
from mixtures import SIGMA, X
from oracles.exact_sums import bracket_sums


@pytest.mark.parametrize("masses", [[5.5, 10.1], [1.0, 100.0], [4.0, 4.0]])
def test_bracket_sums_are_the_term_by_term_rationals(masses):
    N = 5
    model = _core.rigid_sphere.ExactModel(masses, SIGMA, X, N)
    oracle = bracket_sums(masses[0], masses[1], N)
    assert len(oracle) == 4 * (N + 1) * (N + 2) // 2  # p <= q, four kinds
    for key, value in oracle.items():
        assert Fraction(*model.bracket_sum(*key)) == value, key
