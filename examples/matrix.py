"""Builds the model of a test mixture at order N = 5 and prints its linear system."""

import fluxmere

masses = [5.5, 10.1]
sigma_matrix = [[1.5, 2.0], [2.0, 2.5]]
mole_fractions = [0.3, 0.7]
N = 5

model = fluxmere.cpp_Fluxmere(masses, sigma_matrix, mole_fractions, N)
print(f"masses {masses}, sigma_matrix {sigma_matrix}, mole_fractions {mole_fractions}, N = {N}")
print(f"A_matrix ({2 * N + 1}x{2 * N + 1}), rows and columns p = -{N} .. {N}:")
for p, row in zip(range(-N, N + 1), model.A_matrix):
    print(f"{p:+3d} " + " ".join(f"{a:11.4e}" for a in row))
print("delta_vector:")
print("    " + " ".join(f"{d:11.4e}" for d in model.delta_vector))
print(f"self-test: cpp_tests() = {fluxmere.cpp_tests()}")
