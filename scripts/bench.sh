#!/usr/bin/env bash
# Sets up what is missing, installs the package and runs the Python benchmarks
# (bench/python, pytest-benchmark; never part of the test suite), printing a table per
# group: min, median, max and interquartile range of each case. Arguments go to pytest:
#
#   bash scripts/bench.sh                                   every case, a few minutes
#   bash scripts/bench.sh -k "first_temperature or cli"     a selection
#   bash scripts/bench.sh bench/python/bench_double.py --benchmark-json=double.json
#
# The C++ benchmarks are in build/cpp/bench after scripts/test.sh (bench/README.md).
FLUXMERE_NEEDS="dev bench" source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

install_package
# every benchmark unless a file, folder or case (path::name) is named
named_path=
for arg in "$@"; do [[ $arg != -* && -e ${arg%%::*} ]] && named_path=1; done
[[ -n $named_path ]] || set -- "$@" bench/python
log "running the benchmarks"
"$PY" -m pytest -c bench/pytest.ini "$@"
