#!/usr/bin/env bash
# The cross-section table builds (Lennard-Jones and Mie 9-6, l <= ORDER + 1, one core)
# of an earlier commit and of the working tree, alternating in the same run: installs
# BASE's package (default 42375db, the tables before the single-pass deflection rule)
# into build/bench-base-py, then ROUNDS rounds of one fresh process each per build and
# potential, pinned to CPU (taskset). Prints each time and, per potential, the min and
# median of base / head.
#
#   ROUNDS=5 CPU=3 bash bench/compare_tables.sh
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BASE=${BASE:-42375db}
ROUNDS=${ROUNDS:-5}
CPU=${CPU:-3}
ORDER=${ORDER:-10}
export CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-4}
cd "$ROOT"
source scripts/env.sh

source bench/commit_package.sh
base_py=$(commit_target "$BASE")
install_package

# today's benchmark script against each build
times=$(mktemp)
trap 'rm -f "$times"' EXIT
for ((round = 1; round <= ROUNDS; ++round)); do
  for table in lj mie96; do
    base=$(PYTHONPATH="$ROOT/$base_py" taskset -c "$CPU" "$PY" bench/collision_bench.py --table "$table" --order "$ORDER")
    head=$(taskset -c "$CPU" "$PY" bench/collision_bench.py --table "$table" --order "$ORDER")
    echo "round $round  $table  base $base s  head $head s"
    echo "$table $base $head" >>"$times"
  done
done
"$PY" - "$times" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
for table in ("lj", "mie96"):
    base = [float(b) for t, b, h in rows if t == table]
    head = [float(h) for t, b, h in rows if t == table]
    ratios = [b / h for b, h in zip(base, head)]
    print(f"{table}: base min {min(base):.3f} s, median {statistics.median(base):.3f} s; head min {min(head):.3f} s, "
          f"median {statistics.median(head):.3f} s; speed-up min/min {min(base) / min(head):.2f}x, "
          f"median of the rounds' ratios {statistics.median(ratios):.2f}x")
PY
