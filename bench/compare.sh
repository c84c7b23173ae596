#!/usr/bin/env bash
# This tree against an earlier commit BASE, in one run: BASE's package is installed
# beside the tree (build/compare/base-py, kept for the next run with the same BASE) and
# its engines built with today's C++ benchmark sources (build/compare/base-cpp; with
# its own where today's do not build against it); this tree's package is installed
# into the project's environment and its engines built the same way
# (build/compare/head-cpp). Each timing selection then runs base and head alternately,
# ROUNDS times (default 3), pinned to core CPU (default 0), and prints per case the
# least and the median time of each side and the ratios base / head (above 1: the head
# is faster).
#
#   bash bench/compare.sh BASE [SELECTION ...]      (default: results)
#
# Selections (results and model compare values, the others times):
#   results       bench/results_dump.py under both packages (exact engine,
#                 Lennard-Jones, Mie 9-6, double engine): the dumps must be identical
#   model         bench/model_dump.cpp's bits of the double model (must be identical),
#                 then its construction benchmark at N = 5, 10, 15, 20
#   exact         the exact engine's matrix, Google Benchmark (EXACT_FILTER, default
#                 N = 100 and 200 on one core)
#   viscosity     the exact viscosity matrix (VISCOSITY_FILTER, default N = 10 and 40
#                 on one core)
#   rigid_sphere, potentials, bindings, double, cli
#                 the Python benchmarks bench/python/bench_SELECTION.py (pytest-benchmark)
#                 under each package, each case's median; BENCH_FILTER, a pytest -k
#                 expression, picks cases; a case that fails on one side (an entry point
#                 the other commit lacks) is shown as run on the other side only
#
#   bash bench/compare.sh 3bfda66 results exact potentials cli
#   BENCH_FILTER='first_temperature or further_temperature' bash bench/compare.sh main potentials
#   ROUNDS=5 EXACT_FILTER='BM_ExactMatrixCold/100/4/' bash bench/compare.sh main exact
# Exits 1 if a results selection differs or a run fails.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
PYTHON_SELECTIONS=(rigid_sphere potentials bindings double cli)
usage="usage: bash bench/compare.sh BASE [results|model|exact|viscosity|rigid_sphere|potentials|bindings|double|cli ...]"
[[ $# -ge 1 ]] || { echo "$usage" >&2; exit 2; }
BASE=$(git rev-parse --short "$1^{commit}" 2>/dev/null) || { echo "compare.sh: no commit '$1'" >&2; exit 2; }
shift
selections=("${@:-results}")
for s in "${selections[@]}"; do
  case " results model exact viscosity ${PYTHON_SELECTIONS[*]} " in *" $s "*) ;;
  *) echo "compare.sh: unknown selection '$s'; $usage" >&2; exit 2 ;; esac
done
ROUNDS=${ROUNDS:-3}
CPU=${CPU:-0}
[[ $ROUNDS =~ ^[1-9][0-9]*$ ]] || { echo "compare.sh: ROUNDS must be a whole number above 0, not '$ROUNDS'" >&2; exit 2; }
[[ $CPU =~ ^[0-9]+$ ]] || { echo "compare.sh: CPU must be a core number, not '$CPU'" >&2; exit 2; }
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3}
out=build/compare
mkdir -p "$out"
FLUXMERE_NEEDS="dev bench" source scripts/env.sh >/dev/null  # PY, the project's interpreter, install_package
HEAD_NAME="$(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . || echo '+changes')"
echo "base $BASE, head $HEAD_NAME; $ROUNDS rounds on core $CPU"

python_ready=
python_sides() {  # BASE's package beside the tree, this tree's in the environment
  [[ -n $python_ready ]] && return
  local src=$out/base-src target=$out/base-py
  if [[ ! -d $target/fluxmere_transport || $(cat "$target/.commit" 2>/dev/null) != "$BASE" ]]; then
    # a build directory of another commit would look up to date: git archive dates
    # every file at its commit, older than the objects built from the other commit
    rm -rf "$src" "$target" "$out/base-build"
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
build_engines() {  # SIDE SOURCE: the engines and benchmarks, Release, into $out/SIDE-cpp
  # (those of the four programs that SOURCE's bench/ defines: an older commit may lack one)
  local target targets=()
  for target in fluxmere_bench fluxmere_model_dump fluxmere_exact_bench fluxmere_viscosity_bench; do
    grep -q "add_executable($target " "$2/bench/CMakeLists.txt" && targets+=("$target")
  done
  rm -rf "$out/$1-cpp"
  cmake -S "$2" -B "$out/$1-cpp" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFLUXMERE_BUILD_BENCH=ON \
    >"$out/$1-cpp.log" 2>&1 &&
    cmake --build "$out/$1-cpp" --target "${targets[@]}" >>"$out/$1-cpp.log" 2>&1
}

cpp_program() {  # SIDE NAME: the path of SIDE's benchmark program NAME, or a clear stop
  local program=$out/$1-cpp/bench/$2
  [[ -x $program ]] || { echo "compare.sh: $1 ($([[ $1 == base ]] && echo "$BASE" || echo "$HEAD_NAME")) has no $2" >&2; exit 1; }
  echo "$program"
}

cpp_sides() {  # both engines with today's bench/ (its sources and CMakeLists)
  [[ -n $cpp_ready ]] && return
  local src=$out/base-cpp-src
  rm -rf "$src"
  mkdir -p "$src"
  git archive "$BASE" | tar -x -C "$src"
  mv "$src/bench" "$src/bench-own"
  cp -r bench "$src/bench"
  if ! build_engines base "$src"; then
    # today's benchmark sources name headers or libraries that BASE does not have
    mv "$out/base-cpp.log" "$out/base-cpp-todays-bench.log"
    echo "BASE's engines do not build with today's bench/ (see $out/base-cpp-todays-bench.log); using BASE's own bench/"
    rm -rf "$src/bench"
    mv "$src/bench-own" "$src/bench"
    build_engines base "$src" || { echo "building base's engines failed: see $out/base-cpp.log" >&2; exit 1; }
  fi
  build_engines head . || { echo "building head's engines failed: see $out/head-cpp.log" >&2; exit 1; }
  cpp_ready=1
}

google_benchmark() {  # SIDE BINARY FILTER: "SIDE NAME SECONDS" per case (wall time)
  local program
  program=$(cpp_program "$1" "$2")
  taskset -c "$CPU" "$program" --benchmark_filter="$3" --benchmark_format=csv 2>/dev/null |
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
  for side in base head; do "$(cpp_program "$side" fluxmere_model_dump)" >"$out/model-$side.txt"; done
  identical model
}

# The timing selections: one round of SIDE, lines "SIDE CASE SECONDS".
time_model() { google_benchmark "$1" fluxmere_bench 'BM_Construction/(5|10|15|20)$'; }
time_exact() { google_benchmark "$1" fluxmere_exact_bench "${EXACT_FILTER:-BM_ExactMatrixCold/(100|200)/1/}"; }
time_viscosity() { google_benchmark "$1" fluxmere_viscosity_bench "${VISCOSITY_FILTER:-BM_ViscosityMatrix/(10|40)/1/}"; }
time_python() {  # FILE SIDE: "SIDE CASE SECONDS", each case's median, of bench/python/FILE
  local file=$1 side=$2 status=0 filter=()
  local json=$out/${file%.py}-$side.json log=$out/${file%.py}-$side.log
  [[ -n ${BENCH_FILTER:-} ]] && filter=(-k "$BENCH_FILTER")
  rm -f "$json"
  # from outside the tree, so that no source folder shadows the installed package
  (cd /tmp && side_python "$side" -m pytest -c "$ROOT/bench/pytest.ini" "$ROOT/bench/python/$file" -q \
    "${filter[@]}" --benchmark-json="$ROOT/$json") >"$log" 2>&1 || status=$?
  # exit 1 with a JSON: some cases failed (an entry point this side lacks), the rest ran
  if [[ $status != 0 ]]; then
    [[ $status == 1 && -s $json ]] || { echo "$file on $side: pytest exit $status, see $log" >&2; return 1; }
    echo "$file on $side: $(grep -c -E '^(FAILED|ERROR) ' "$log") cases failed, see $log" >&2
  fi
  "$PY" -c 'import json, sys
for case in json.load(open(sys.argv[2]))["benchmarks"]:
    print(sys.argv[1], case["name"], case["stats"]["median"])' "$side" "$json"
}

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
  timing=("time_$selection")
  [[ " ${PYTHON_SELECTIONS[*]} " == *" $selection "* ]] && timing=(time_python "bench_$selection.py")
  for ((round = 1; round <= ROUNDS; ++round)); do
    for side in base head; do
      "${timing[@]}" "$side" >>"$times" || { echo "$selection: the $side run failed" >&2; failed=1; continue 3; }
    done
  done
  "$PY" bench/ratios.py "$times"
done
exit "$failed"
