#!/usr/bin/env bash
# Valgrind's memcheck over the self-test and a small model construction (N = 3)
# run from Python, and over the C++ test binaries (arithmetic and double model, run
# time, numerics, the rigid-sphere engine, the energy-node engines of potentials and
# the refined solves' exact residuals).
# Any error fails the run.
# Uses the environment and build directories of scripts/test.sh (FLUXMERE_VENV,
# FLUXMERE_BUILD_DIR, FLUXMERE_CPP_BUILD_DIR) and builds what is missing.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

cmake_flags=(-G Ninja -DFLUXMERE_BUILD_TESTS=ON -DFLUXMERE_BUILD_BENCH=ON)
[[ ${CI:-} == true ]] && cmake_flags+=(-DFLUXMERE_WERROR=ON)
cpp_build=${FLUXMERE_CPP_BUILD_DIR:-build/cpp}
cmake -S . -B "$cpp_build" "${cmake_flags[@]}" >/dev/null
cmake --build "$cpp_build" --target fluxmere_arithmetic_tests fluxmere_model_tests fluxmere_runtime_tests \
  fluxmere_numeric_tests fluxmere_rigid_sphere_tests fluxmere_potentials_tests fluxmere_refine_tests
install_package

memcheck=(valgrind --tool=memcheck --error-exitcode=1 --track-origins=yes --quiet)

# The interpreter's own small-object allocator hands out memory that memcheck
# cannot follow; PYTHONMALLOC=malloc sends every allocation through malloc.
# CPython keeps much of its memory to the end on purpose, so leaks are not
# counted here (the C++ tests below and the sanitizer run count them).
log "memcheck: fluxmere.cpp_tests() and a model at N = 3, from Python"
PYTHONMALLOC=malloc "${memcheck[@]}" --leak-check=no \
  --suppressions=/usr/lib/valgrind/python3.supp \
  "$PY" -c '
import fluxmere
code = fluxmere.cpp_tests()
assert code == 0, "self-test failed with code %d" % code
model = fluxmere.cpp_Fluxmere([5.5, 10.1], [[1.5, 2.0], [2.0, 2.5]], [0.3, 0.7], 3)
assert len(model.A_matrix) == 7 and len(model.delta_vector) == 7
assert model.delta_vector[3] > 0
model.H_i(2, 1, 21), model.H_ij(1, 2, 12), model.H_simple(2, 2, 1)
print("memcheck: self-test and model construction ran clean")
'

# The two bit-for-bit sweeps over every coefficient and whole matrices take seconds
# natively and many minutes under valgrind; they walk the same code as the other
# tests, and run natively and under the sanitizers.
log "memcheck: the C++ tests"
"${memcheck[@]}" --leak-check=full --errors-for-leak-kinds=definite,indirect \
  "$cpp_build/tests/cpp/arithmetic/fluxmere_arithmetic_tests" --gtest_brief=1
"${memcheck[@]}" --leak-check=full --errors-for-leak-kinds=definite,indirect \
  "$cpp_build/tests/cpp/model/fluxmere_model_tests" --gtest_brief=1 \
  --gtest_filter=-Coefficients.MatchTheTermByTermSumsBitForBit:Model.MatricesMatchTheTermByTermSumsBitForBit

# The fork test forks 200 children while another thread builds tables; under
# valgrind's own allocator a child can stop (it runs natively in the test suite).
# The composite energy rule's cases each need a Mie cross-section table, whose build
# takes seconds natively and a quarter of an hour here; they run natively and under
# the sanitizers.
log "memcheck: the exact engines' C++ tests"
# --track-origins would double the time of these GMP-heavy tests; a report names
# the faulty access either way.
exact_memcheck=(valgrind --tool=memcheck --error-exitcode=1 --quiet --leak-check=full
                --errors-for-leak-kinds=definite,indirect)
"${exact_memcheck[@]}" "$cpp_build/tests/cpp/runtime/fluxmere_runtime_tests" --gtest_brief=1
"${exact_memcheck[@]}" "$cpp_build/tests/cpp/numeric/fluxmere_numeric_tests" --gtest_brief=1
"${exact_memcheck[@]}" "$cpp_build/tests/cpp/rigid_sphere/fluxmere_rigid_sphere_tests" --gtest_brief=1 \
  --gtest_filter=-TableCache.AChildForkedAtAnyMomentCanUseTheCache
# Of the potentials, the energy-node engines; the collision integrals' own tests
# build cross-section tables, seconds each natively, and run natively and under the
# sanitizers.
# (the order-40 case of potentials walks the code of the order-20 one, for minutes here)
"${exact_memcheck[@]}" "$cpp_build/tests/cpp/potentials/fluxmere_potentials_tests" --gtest_brief=1 \
  --gtest_filter=Mixtures/RigidSpheres.*:MaxwellMolecules.*:GeneratingTables.*:Views/GeneratingTables.*:NodeViscosityModel.*:Mixtures/RigidSpheresThroughTheNodes.*-Mixtures/RigidSpheresThroughTheNodes.MatchTheExactViscosityEngine/he_ar_N40

log "memcheck: the refined solves' C++ tests"
valgrind --tool=memcheck --error-exitcode=1 --quiet --leak-check=full --errors-for-leak-kinds=definite,indirect \
  "$cpp_build/tests/cpp/refine/fluxmere_refine_tests" --gtest_brief=1
