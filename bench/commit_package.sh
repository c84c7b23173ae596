# Sourced by the bench scripts that run an earlier commit's package beside this tree's:
#   commit_python COMMIT   builds COMMIT's package into build/transport-<COMMIT>/venv
#                          (once) and prints its interpreter.
# Needs ROOT (this tree) and the current directory at ROOT.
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
