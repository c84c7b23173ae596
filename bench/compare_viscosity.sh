#!/usr/bin/env bash
# The exact viscosity matrix against an earlier commit, in the same run: builds the
# engine of BASE (default a611580, the sums reduced to lowest terms) with today's
# bench/viscosity_bench.cpp into build/vbench-base, today's into build/vbench-head,
# and runs the two alternately, ROUNDS times (default 2); each round also times
# today's diffusion matrix of order 100 on one core, the yardstick of the viscosity's.
#
#   bash bench/compare_viscosity.sh
#   FILTER='BM_ViscosityMatrix/100/1' ROUNDS=3 bash bench/compare_viscosity.sh
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BASE=${BASE:-a611580}
FILTER=${FILTER:-BM_ViscosityMatrix}
ROUNDS=${ROUNDS:-2}
JOBS=${JOBS:-4}
cd "$ROOT"

base_src=build/vbench-base-src
rm -rf "$base_src"
mkdir -p "$base_src"
git archive "$BASE" | tar -x -C "$base_src"
cp bench/viscosity_bench.cpp "$base_src/bench/viscosity_bench.cpp"

for side in base head; do
  src=$([[ $side == base ]] && echo "$base_src" || echo .)
  cmake -S "$src" -B "build/vbench-$side" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFLUXMERE_BUILD_BENCH=ON >/dev/null
  targets=(fluxmere_viscosity_bench)
  [[ $side == head ]] && targets+=(fluxmere_exact_bench)
  cmake --build "build/vbench-$side" -j "$JOBS" --target "${targets[@]}" >/dev/null
done

for ((round = 1; round <= ROUNDS; ++round)); do
  for side in base head; do
    echo "== $side ($([[ $side == base ]] && echo "$BASE" || git rev-parse --short HEAD)), round $round"
    "build/vbench-$side/bench/fluxmere_viscosity_bench" --benchmark_filter="$FILTER" 2>/dev/null | grep '^BM_'
  done
  echo "== diffusion matrix ($(git rev-parse --short HEAD)), round $round"
  build/vbench-head/bench/fluxmere_exact_bench --benchmark_filter='BM_ExactMatrixCold/100/1/' 2>/dev/null | grep '^BM_'
done
