"""The test mixture shared by the tests: masses [kg], the 2x2 diameter matrix [m] and
the mole fractions, as the extensions take them (not physical sizes: the algebra does
not care)."""

MASSES = [5.5, 10.1]
SIGMA = [[1.5, 2.0], [2.0, 2.5]]
X = [0.3, 0.7]
TEST_MIXTURE = (MASSES, SIGMA, X)
