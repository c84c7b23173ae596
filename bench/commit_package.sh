# Sourced by the bench scripts that run an earlier commit's package beside this tree's:
#   commit_python COMMIT   builds COMMIT's package into build/transport-<COMMIT>/venv
#                          (once) and prints its interpreter.
#   commit_target COMMIT   installs COMMIT's package with this tree's interpreter into
#                          build/bench-base-py (unless it holds COMMIT already), for
#                          PYTHONPATH, and prints that folder (relative to ROOT).
# Needs ROOT (this tree) and the current directory at ROOT; commit_target also PY (scripts/env.sh).
commit_python() {
  local commit=$1 dir=build/transport-$1
  if [[ ! -x $dir/venv/bin/python ]] || ! "$dir/venv/bin/python" -c 'import fluxmere_transport' 2>/dev/null; then
    rm -rf "$dir/src"
    mkdir -p "$dir/src"
    git archive "$commit" | tar -x -C "$dir/src"
    (cd "$dir/src" && FLUXMERE_NEEDS=main FLUXMERE_VENV="$ROOT/$dir/venv" bash -c \
      'source scripts/env.sh && install_package') >"$dir/build.log" 2>&1 ||
      { echo "building $commit failed: see $dir/build.log" >&2; return 1; }
  fi
  printf '%s\n' "$ROOT/$dir/venv/bin/python"
}

commit_target() {
  local commit=$1 src=build/bench-base-src target=build/bench-base-py
  if [[ ! -d $target/fluxmere_transport || $(cat "$target/.commit" 2>/dev/null) != "$commit" ]]; then
    rm -rf "$src" "$target"
    mkdir -p "$src"
    git archive "$commit" | tar -x -C "$src" || return 1
    "$PY" -m pip install -q --no-build-isolation --no-deps --target "$target" \
      --config-settings=build-dir="$ROOT/build/bench-base-build" "$src" >&2 ||
      { echo "installing $commit failed" >&2; return 1; }
    echo "$commit" >"$target/.commit"
  fi
  printf '%s\n' "$target"
}
