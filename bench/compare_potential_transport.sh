#!/usr/bin/env bash
# The potential transport timings (bench/potential_transport_bench.py) of an earlier
# commit and of the working tree, in the same run: installs BASE's package (default
# 664dac1) into build/bench-base-py (kept for the next run with the same BASE), and
# runs today's benchmark script against it and against the installed package
# alternately, ROUNDS times (each run has its own rounds, package and engine alone
# alternating). Extra arguments go to the benchmark.
#
#   bash bench/compare_potential_transport.sh [--rounds 3] [--temperatures 50]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BASE=${BASE:-664dac1}
ROUNDS=${ROUNDS:-2}
export CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-4}
cd "$ROOT"
source scripts/env.sh

source bench/commit_package.sh
base_py=$(commit_target "$BASE")
install_package

for ((round = 1; round <= ROUNDS; ++round)); do
  echo "== base ($BASE), round $round"
  PYTHONPATH="$ROOT/$base_py" "$PY" bench/potential_transport_bench.py "$@"
  echo "== head ($(git rev-parse --short HEAD)$(git diff --quiet HEAD -- python module collision exact || echo ', modified')), round $round"
  "$PY" bench/potential_transport_bench.py "$@"
done
