#!/usr/bin/env bash
# The whole test suite a second time, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run.
#   1. the C++ tests (the "sanitize" CMake preset), with leak detection;
#   2. the extension module built the same way into a virtual environment of its
#      own, and the Python tests that reach native code under CPython with the sanitizer runtimes
#      preloaded (leak detection off: the interpreter keeps its own allocations
#      to the end on purpose).
# Directories: FLUXMERE_SANITIZE_VENV (.venv/sanitize), FLUXMERE_SANITIZE_CPP_BUILD_DIR
# (build/sanitize-cpp), FLUXMERE_SANITIZE_BUILD_DIR (build/sanitize-wheel).
# Arguments go to pytest.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export FLUXMERE_VENV=${FLUXMERE_SANITIZE_VENV:-$root/.venv/sanitize}
source "$root/scripts/env.sh"

cpp_build=${FLUXMERE_SANITIZE_CPP_BUILD_DIR:-build/sanitize-cpp}
wheel_build=${FLUXMERE_SANITIZE_BUILD_DIR:-build/sanitize-wheel}
werror=()
[[ ${CI:-} == true ]] && werror=(-DFLUXMERE_WERROR=ON)

# Shared by both halves; abort_on_error makes a report end the process at once.
common_asan=abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

log "building the C++ tests with the sanitizers"
cmake --preset sanitize -B "$cpp_build" "${werror[@]}" >/dev/null
cmake --build "$cpp_build"
# Each test is a process of its own: several at a time, on half the cores (at most six),
# since the sanitizers make them slow one by one.
jobs=$(( $(nproc) / 2 )); (( jobs < 1 )) && jobs=1; (( jobs > 6 )) && jobs=6
log "running the C++ tests with the sanitizers (leak detection on), $jobs at a time"
ASAN_OPTIONS=$common_asan:detect_leaks=1 ctest --test-dir "$cpp_build" --output-on-failure -j "$jobs"

log "building and installing fluxmere with the sanitizers into $VENV"
settings=(--config-settings=build-dir="$wheel_build"
          --config-settings=cmake.build-type=RelWithDebInfo
          --config-settings=cmake.define.FLUXMERE_SANITIZE=ON)
[[ ${CI:-} == true ]] && settings+=(--config-settings=cmake.define.FLUXMERE_WERROR=ON)
"$PY" -m pip install -q --no-build-isolation --no-deps "${settings[@]}" .

# The module links the compiler's shared sanitizer runtimes, which must be loaded
# before anything else in the interpreter.
asan_runtime=$(g++ -print-file-name=libasan.so)
ubsan_runtime=$(g++ -print-file-name=libubsan.so)
for lib in "$asan_runtime" "$ubsan_runtime"; do
  [[ -e $lib ]] || { log "sanitizer runtime $lib not found"; exit 1; }
done
# The tests that reach native code: the extensions' own, and the package's whose calls
# take the engines' paths (sweeps in worker processes, potentials, viscosity). The
# command line's, the outputs', the limits' and the docs' tests add no native path.
python_tests=(
  tests/python/module/test_*.py
  tests/python/engines/test_{exact_engine,exact_hardening,exact_oracle,viscosity_engine,engines}.py
  tests/python/api/test_{potentials,long_range_tails,first_approximations,hostile_input_transport}.py
  tests/python/api/test_{closed_forms,potential_mixtures,viscosity,sweep}.py
)
log "running the Python tests with the sanitizers preloaded"
LD_PRELOAD="$asan_runtime $ubsan_runtime" \
  ASAN_OPTIONS=$common_asan:detect_leaks=0 \
  FLUXMERE_UNDER_SANITIZER=1 \
  "$PY" -m pytest -p no:cacheprovider "${python_tests[@]}" "$@"
