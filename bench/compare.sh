#!/usr/bin/env bash
# This tree against an earlier commit BASE, in one run: BASE's package is installed
# beside the tree (build/compare/base-py, kept for the next run with the same BASE) and
# its engines built with today's benchmark sources (build/compare/base-cpp); this
# tree's package is installed into the project's environment and its engines built the
# same way (build/compare/head-cpp). Each timing selection then runs base and head
# alternately, ROUNDS times (default 3), pinned to core CPU (default 0), and prints
# per case the least and the median time of each side and the ratios base / head
# (above 1: the head is faster).
#
#   bash bench/compare.sh BASE [SELECTION ...]      (default: results)
#
# Selections (results ones compare values, the others times):
#   results    bench/results_dump.py under both packages (exact engine, Lennard-Jones,
#              Mie 9-6, double engine): the dumps must be identical
#   model      bench/model_dump.cpp's bits of the double model (must be identical),
#              then its construction benchmark at N = 5, 10, 15, 20
#   exact      the exact engine's matrix, Google Benchmark (EXACT_FILTER, default
#              N = 100 and 200 on one core)
#   viscosity  the exact viscosity matrix (VISCOSITY_FILTER, default N = 10 and 40 on
#              one core)
#   double     warm transport(..., engine="double") calls (DOUBLE_N, DOUBLE_CALLS)
#   potential  He-Ar Lennard-Jones through series, N = POTENTIAL_N (default 10): the
#              first temperature with its tables, each further one, and a sweep of
#              POTENTIAL_SWEEP temperatures (default 50), CPU time, without eta; and
#              each further temperature of the engine alone (its two models' series)
#   tables     the Lennard-Jones and Mie 9-6 cross-section tables, l <= TABLES_N + 1
#   cli        the command line's start (--help, default run, orders 0-20, import)
#   limits     the six limit fits of a light tracer's series N = 0..LIMITS_N
#
#   bash bench/compare.sh 3bfda66 results exact potential cli
#   ROUNDS=5 EXACT_FILTER='BM_ExactMatrixCold/100/4/' bash bench/compare.sh main exact
# Exits 1 if a results selection differs or a run fails.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
usage="usage: bash bench/compare.sh BASE [results|model|exact|viscosity|double|potential|tables|cli|limits ...]"
[[ $# -ge 1 ]] || { echo "$usage" >&2; exit 2; }
BASE=$(git rev-parse --short "$1^{commit}" 2>/dev/null) || { echo "compare.sh: no commit '$1'" >&2; exit 2; }
shift
selections=("${@:-results}")
for s in "${selections[@]}"; do
  case $s in results | model | exact | viscosity | double | potential | tables | cli | limits) ;;
  *) echo "compare.sh: unknown selection '$s'; $usage" >&2; exit 2 ;; esac
done
ROUNDS=${ROUNDS:-3}
CPU=${CPU:-0}
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || { echo "compare.sh: ROUNDS must be a whole number above 0, not '$ROUNDS'" >&2; exit 2; }
[[ $CPU =~ ^[0-9]+$ ]] || { echo "compare.sh: CPU must be a core number, not '$CPU'" >&2; exit 2; }
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3}
out=build/compare
mkdir -p "$out"
source scripts/env.sh >/dev/null  # PY, the project's interpreter, and install_package
HEAD_NAME="$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . || echo '+changes')"
echo "base $BASE, head $HEAD_NAME; $ROUNDS rounds on core $CPU"

python_ready=
python_sides() {  # BASE's package beside the tree, this tree's in the environment
  [[ -n $python_ready ]] && return
  local src=$out/base-src target=$out/base-py
  if [[ ! -d $target/fluxmere_transport || $(cat "$target/.commit" 2>/dev/null) != "$BASE" ]]; then
    rm -rf "$src" "$target"
    mkdir -p "$src"
    git archive "$BASE" | tar -x -C "$src"
    "$PY" -m pip install -q --no-build-isolation --no-deps --target "$target" \
      --config-settings=build-dir="$ROOT/$out/base-build" "$src" >"$out/base-py.log" 2>&1 ||
      { echo "installing $BASE failed: see $out/base-py.log" >&2; exit 1; }
    echo "$BASE" >"$target/.commit"
  fi
  install_package >"$out/head-py.log" 2>&1 || { echo "installing this tree failed: see $out/head-py.log" >&2; exit 1; }
  python_ready=1
}

side_python() {  # SIDE ARGS...: the interpreter with SIDE's package, pinned
  local side=$1
  shift
  if [[ $side == base ]]; then
    PYTHONPATH="$ROOT/$out/base-py" taskset -c "$CPU" "$PY" "$@"
  else
    taskset -c "$CPU" "$PY" "$@"
  fi
}

cpp_ready=
cpp_sides() {  # both engines, Release, with today's bench/ (its sources and CMakeLists)
  [[ -n $cpp_ready ]] && return
  local src=$out/base-cpp-src side dir
  rm -rf "$src"
  mkdir -p "$src"
  git archive "$BASE" | tar -x -C "$src"
  rm -rf "$src/bench"
  cp -r bench "$src/bench"
  for side in base head; do
    dir=$([[ $side == base ]] && echo "$src" || echo .)
    cmake -S "$dir" -B "$out/$side-cpp" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFLUXMERE_BUILD_BENCH=ON \
      >"$out/$side-cpp.log" 2>&1 &&
      cmake --build "$out/$side-cpp" --target fluxmere_bench fluxmere_model_dump fluxmere_exact_bench \
        fluxmere_viscosity_bench >>"$out/$side-cpp.log" 2>&1 ||
      { echo "building $side's engines failed: see $out/$side-cpp.log" >&2; exit 1; }
  done
  cpp_ready=1
}

google_benchmark() {  # SIDE BINARY FILTER: "SIDE NAME SECONDS" per case (wall time)
  taskset -c "$CPU" "$out/$1-cpp/bench/$2" --benchmark_filter="$3" --benchmark_format=csv 2>/dev/null |
    awk -F, -v side="$1" '/^"BM_/ { gsub(/"/, "", $1); u = $5; gsub(/"/, "", u)
      print side, $1, $3 * (u == "ns" ? 1e-9 : u == "us" ? 1e-6 : u == "ms" ? 1e-3 : 1) }'
}

identical() {  # NAME: whether $out/NAME-base.txt and $out/NAME-head.txt are the same
  local name=$1 base=$out/$1-base.txt head=$out/$1-head.txt
  if cmp -s "$base" "$head"; then
    echo "$name: identical, $(wc -l <"$head") lines ($head)"
  else
    echo "$name: DIFFERENT in $(diff "$base" "$head" | grep -c '^>') of $(wc -l <"$head") lines; the first (< base, > head):"
    diff "$base" "$head" | head -${DIFF_LINES:-20}
    return 1
  fi
}

results() {
  python_sides
  local side
  for side in base head; do
    # from outside the tree, so that no source folder shadows the installed package
    (cd /tmp && if [[ $side == base ]]; then PYTHONPATH="$ROOT/$out/base-py" "$PY" "$ROOT/bench/results_dump.py"
                else "$PY" "$ROOT/bench/results_dump.py"; fi) >"$out/results-$side.txt"
  done
  identical results
}

model_dump() {
  cpp_sides
  local side
  for side in base head; do "$out/$side-cpp/bench/fluxmere_model_dump" >"$out/model-$side.txt"; done
  identical model
}

# The timing selections: one round of SIDE, lines "SIDE CASE SECONDS".
time_model() { google_benchmark "$1" fluxmere_bench 'BM_Construction/(5|10|15|20)$'; }
time_exact() { google_benchmark "$1" fluxmere_exact_bench "${EXACT_FILTER:-BM_ExactMatrixCold/(100|200)/1/}"; }
time_viscosity() { google_benchmark "$1" fluxmere_viscosity_bench "${VISCOSITY_FILTER:-BM_ViscosityMatrix/(10|40)/1/}"; }
time_double() {
  side_python "$1" bench/double_transport_calls.py "${DOUBLE_N:-5}" "${DOUBLE_CALLS:-300}" |
    "$PY" -c 'import json, sys
for variant, t in json.load(sys.stdin).items():
    print(sys.argv[1], "double N=%s %s (median of %d calls)" % (sys.argv[2], variant, t["calls"]), t["median_ms"] / 1e3)' \
      "$1" "${DOUBLE_N:-5}"
}
time_potential() {
  local N=${POTENTIAL_N:-10} count=${POTENTIAL_SWEEP:-50} cold warm sweep
  cold=$(side_python "$1" bench/potential_transport_bench.py --order "$N" --measure package cold) || return 1
  warm=$(side_python "$1" bench/potential_transport_bench.py --order "$N" --measure package warm) || return 1
  sweep=$(side_python "$1" bench/potential_transport_bench.py --order "$N" --temperatures "$count" \
    --measure package sweep) || return 1
  engine=$(side_python "$1" bench/potential_transport_bench.py --order "$N" --measure engine warm) || return 1
  echo "$1 LJ N=$N first temperature with its tables, CPU ${cold%% *}"
  echo "$1 LJ N=$N each further temperature, CPU ${warm%% *}"
  echo "$1 LJ N=$N sweep of $count temperatures from cold, CPU ${sweep%% *}"
  echo "$1 LJ N=$N each further temperature, engine alone, CPU ${engine%% *}"
}
time_tables() {
  local table t
  for table in lj mie96; do
    t=$(side_python "$1" bench/collision_bench.py --table "$table" --order "${TABLES_N:-10}") || return 1
    echo "$1 tables $table l<=$((${TABLES_N:-10} + 1)), CPU $t"
  done
}
time_cli() { side_python "$1" bench/cli_startup.py --repeat 1 | sed "s/^/$1 /"; }
time_limits() { side_python "$1" bench/limits_speed.py "${LIMITS_N:-100}" | sed "s/^/$1 /"; }

failed=0
for selection in "${selections[@]}"; do
  echo "== $selection"
  case $selection in
    results) results || failed=1; continue ;;
    model) model_dump || failed=1; cpp_sides ;;
    exact | viscosity) cpp_sides ;;
    *) python_sides ;;
  esac
  times=$out/times-$selection.txt
  : >"$times"
  for ((round = 1; round <= ROUNDS; ++round)); do
    for side in base head; do
      "time_$selection" "$side" >>"$times" || { echo "$selection: the $side run failed" >&2; failed=1; continue 3; }
    done
  done
  "$PY" bench/ratios.py "$times"
done
exit "$failed"
