#!/usr/bin/env bash
# Warm transport(..., engine="double") calls of this tree against an earlier commit
# (default acb0d30, before the refined solves were sped up), in the same run: the
# commit's package is built into its own environment (build/transport-<commit>), and
# bench/double_transport_calls.py runs alternately in both, ROUNDS times (default 5),
# CALLS calls each (default 300), both on the core CPU (default 0). Prints min and
# median per side and the ratios.
#   bash bench/compare_double_transport.sh [COMMIT [N [ROUNDS [CALLS [CPU]]]]]
# Needs this tree's package installed (scripts/test.sh or install_package).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
commit=${1:-acb0d30}
N=${2:-5}
rounds=${3:-5}
calls=${4:-300}
cpu=${5:-0}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
source bench/commit_package.sh
old_python=$(commit_python "$commit")
new_python=${NEW_PYTHON:-$ROOT/.venv/py3.8/bin/python}

for ((round = 1; round <= rounds; ++round)); do
  for side in old new; do
    py=$([[ $side == old ]] && echo "$old_python" || echo "$new_python")
    # Run from outside the tree, so each side imports its own installed package.
    out=$(cd /tmp && taskset -c "$cpu" "$py" "$ROOT/bench/double_transport_calls.py" "$N" "$calls") || { echo "$side: the timing run failed" >&2; exit 1; }
    printf "%s %s\n" "$side" "$out"
  done
done | "$new_python" -c "$(cat <<'PY'
import collections, json, statistics, sys
runs = collections.defaultdict(list)
for line in sys.stdin:
    side, data = line.split(" ", 1)
    for variant, t in json.loads(data).items():
        runs[(side, variant)].append(t)
variants = sorted({v for _, v in runs})
print("%-14s %6s %22s %22s %16s" % ("variant", "rounds", "old min/median ms", "new min/median ms", "old/new (min)"))
for v in variants:
    new = runs.get(("new", v))
    if not new:
        continue
    old, mark = runs.get(("old", v)), ""
    if old is None and not v.endswith("-novisc"):  # an old package without viscosity
        old, mark = runs.get(("old", v + "-novisc")), " *"
    mn = lambda rs: min(r["min_ms"] for r in rs)
    md = lambda rs: statistics.median(r["median_ms"] for r in rs)
    o = "%9.3f / %9.3f" % (mn(old), md(old)) if old else "%22s" % "-"
    ratio = "%6.2fx /%6.2fx%s" % (mn(old) / mn(new), md(old) / md(new), mark) if old else ""
    print("%-14s %6d %22s %9.3f / %9.3f %16s" % (v, len(new), o, mn(new), md(new), ratio))
print("(min: the least of all calls; median: the median of the rounds' medians; "
      "*: old without viscosity, which it did not compute)")
PY
)"
