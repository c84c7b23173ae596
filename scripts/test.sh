#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs the whole test suite: the C++
# tests through ctest, then the Python tests against the installed package.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

cmake_flags=(-G Ninja -DFLUXMERE_BUILD_TESTS=ON -DFLUXMERE_BUILD_BENCH=ON)
[[ ${CI:-} == true ]] && cmake_flags+=(-DFLUXMERE_WERROR=ON)

cpp_build=${FLUXMERE_CPP_BUILD_DIR:-build/cpp}
log "building the C++ tests"
cmake -S . -B "$cpp_build" "${cmake_flags[@]}" >/dev/null
cmake --build "$cpp_build"
log "running the C++ tests"
ctest --test-dir "$cpp_build" --output-on-failure

install_package
log "running the Python tests"
"$PY" -m pytest "$@"
