#!/usr/bin/env bash
# The exact engine's benchmark against an earlier commit, in the same run: builds the
# engine of BASE (default acb0d30, before the sums were kept unreduced) with today's
# bench/exact_bench.cpp into build/bench-base, today's engine into build/bench-head,
# and runs the two alternately, ROUNDS times (default 2), with the same filter.
#
#   bash bench/compare_exact.sh                     # every case of exact_bench.cpp
#   FILTER='BM_ExactMatrixCold/(100|200)/1' bash bench/compare_exact.sh
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BASE=${BASE:-acb0d30}
FILTER=${FILTER:-BM_ExactMatrixCold}
ROUNDS=${ROUNDS:-2}
JOBS=${JOBS:-4}
cd "$ROOT"

base_src=build/bench-base-src
rm -rf "$base_src"
mkdir -p "$base_src"
git archive "$BASE" | tar -x -C "$base_src"
cp bench/exact_bench.cpp "$base_src/bench/exact_bench.cpp"

for side in base head; do
  src=$([[ $side == base ]] && echo "$base_src" || echo .)
  cmake -S "$src" -B "build/bench-$side" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFLUXMERE_BUILD_BENCH=ON >/dev/null
  cmake --build "build/bench-$side" -j "$JOBS" --target fluxmere_exact_bench >/dev/null
done

for ((round = 1; round <= ROUNDS; ++round)); do
  for side in base head; do
    echo "== $side ($([[ $side == base ]] && echo "$BASE" || git rev-parse --short HEAD)), round $round"
    "build/bench-$side/bench/fluxmere_exact_bench" --benchmark_filter="$FILTER" 2>/dev/null | grep '^BM_'
  done
done
