#!/usr/bin/env bash
# Every result of the double engine in this tree against an earlier commit's (default
# main), bit for bit: bench/double_transport_dump.py runs in both packages (the
# commit's built into build/transport-<hash>), and the two dumps must be identical.
# Prints the number of values compared and the first differing lines, if any.
#   bash bench/compare_double_results.sh [COMMIT]
# Needs this tree's package installed (scripts/test.sh or install_package).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
commit=$(git rev-parse --short "${1:-main}")
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
source bench/commit_package.sh
old_python=$(commit_python "$commit")
new_python=${NEW_PYTHON:-$ROOT/.venv/py3.8/bin/python}
out=build/double-results
mkdir -p "$out"
# From outside the tree, so each side imports its own installed package.
(cd /tmp && "$old_python" "$ROOT/bench/double_transport_dump.py") >"$out/old.txt"
(cd /tmp && "$new_python" "$ROOT/bench/double_transport_dump.py") >"$out/new.txt"
# the values of a line: the words after its key and name, less the word "digits"
values=$(awk '{ v = $0; sub(/^\[[^]]*\] [^ ]+ /, "", v); n += gsub(/[^ ]+/, "&", v) - gsub(/ digits /, "&", v) }
              END { print n }' "$out/new.txt")
if cmp -s "$out/old.txt" "$out/new.txt"; then
  echo "identical: $values values in $(wc -l <"$out/new.txt") lines against $commit"
else
  echo "DIFFERENT from $commit: $(diff "$out/old.txt" "$out/new.txt" | grep -c '^>') lines; the first:"
  diff "$out/old.txt" "$out/new.txt" | head -20
  exit 1
fi
