#!/usr/bin/env bash
# The double model of this tree against the one of an earlier commit (default acb0d30,
# before the terms were evaluated in groups), both built here with the same flags:
# first every bit of bench/model_dump.cpp's values, then the construction benchmark
# of bench/model_bench.cpp, run alternately on one core in REPEATS rounds: the
# speed-up of the best runs (min) and of the median runs of each side.
#   bash bench/compare_with_commit.sh [COMMIT [REPEATS [CPU]]]
# Needs the C++ build of scripts/test.sh (build/cpp); builds the commit under build/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
commit=${1:-acb0d30}
repeats=${2:-5}
cpu=${3:-0}
dir=build/commit-$commit
flags=(-O3 -DNDEBUG -std=c++17 -ffp-contract=off)

rm -rf "$dir/src"
mkdir -p "$dir/src"
git archive "$commit" | tar -x -C "$dir/src"
cmake -S "$dir/src" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir/build" --target fluxmere_model >/dev/null
cmake --build build/cpp --target fluxmere_model >/dev/null

build_tools() {  # $1 source tree, $2 library dir, $3 output prefix
    g++ "${flags[@]}" -I"$1" bench/model_dump.cpp "$2/libfluxmere_model.a" "$2/libfluxmere_arithmetic.a" -o "$3_dump"
    g++ "${flags[@]}" -I"$1" bench/model_bench.cpp "$2/libfluxmere_model.a" "$2/libfluxmere_arithmetic.a" \
        -lbenchmark -lbenchmark_main -lpthread -o "$3_bench"
}
build_tools "$dir/src" "$dir/build" "$dir/old"
build_tools . build/cpp "$dir/new"

"$dir/old_dump" >"$dir/old_values.txt" &
"$dir/new_dump" >"$dir/new_values.txt"
wait
if cmp -s "$dir/old_values.txt" "$dir/new_values.txt"; then
    echo "values: all $(wc -l <"$dir/new_values.txt") identical to the bit ($commit vs this tree)"
else
    echo "values: DIFFER ($commit vs this tree), first difference:"
    cmp "$dir/old_values.txt" "$dir/new_values.txt" | head -1
    exit 1
fi

filter='BM_Construction/(5|10|15|20)$'
for _ in $(seq "$repeats"); do
    for side in old new; do
        taskset -c "$cpu" "$dir/${side}_bench" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null |
            grep '^"BM_' | sed "s/^/$side,/"
    done
done | python3 -c "$(cat <<'PY'
import collections, statistics, sys
times = collections.defaultdict(list)
terms = {}
for line in sys.stdin:
    f = line.strip().split(",")
    side, name, cpu_ms = f[0], f[1].strip('"'), float(f[4])
    times[(name, side)].append(cpu_ms)
    terms[name] = float(f[-1])
print("%3s %9s %9s %9s %12s %12s %9s %9s" % ("N", "terms", "old ms", "new ms", "old ns/term", "new ns/term",
                                           "min", "median"))
for name in sorted(terms, key=lambda s: int(s.split("/")[-1])):
    old, new, t = times[(name, "old")], times[(name, "new")], terms[name]
    o, n = min(old), min(new)
    print("%3s %9.0f %9.2f %9.2f %12.1f %12.1f %8.2fx %8.2fx" % (name.split("/")[-1], t, o, n, o * 1e6 / t, n * 1e6 / t,
                                                              o / n, statistics.median(old) / statistics.median(new)))
PY
)"
