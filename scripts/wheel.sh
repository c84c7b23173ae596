#!/usr/bin/env bash
# Self-contained wheels.
#   bash scripts/wheel.sh          builds the wheel for the scripts' interpreter (CPython
#                                  3.8 where there is one) and for the newest CPython
#                                  on the machine, with libstdc++ linked in,
#                                  and repairs each with auditwheel: the shared
#                                  libraries the extensions link (GMP, MPFR) are copied
#                                  into the wheel, which gets the manylinux tag of the
#                                  glibc it needs. Repaired wheels in dist/, the wheels
#                                  as built in dist/raw/.
#   bash scripts/wheel.sh check    installs each repaired wheel into a fresh virtual
#                                  environment, checks that none of its modules needs
#                                  libstdc++, and runs the command line with the
#                                  system's GMP and MPFR masked (a private mount
#                                  namespace, /dev/null bound over every libgmp* and
#                                  libmpfr*: needs root); then shows that the same
#                                  masking makes a wheel as built fail to import, with
#                                  an ImportError that names the library.
# FLUXMERE_WHEEL_PYTHONS (interpreter paths, space-separated) replaces the search;
# FLUXMERE_DIST_DIR replaces dist/.
FLUXMERE_NEEDS=wheel
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

dist=${FLUXMERE_DIST_DIR:-$ROOT/dist}
libdir=/usr/lib/x86_64-linux-gnu

# The interpreter the scripts use (CPython 3.8 where there is one) and the newest
# supported CPython on PATH or in pyenv, one path per line.
wheel_pythons() {
  if [[ -n ${FLUXMERE_WHEEL_PYTHONS:-} ]]; then
    printf '%s\n' $FLUXMERE_WHEEL_PYTHONS
    return
  fi
  local newest
  newest=$(newest_python)
  printf '%s\n' "$BASE_PYTHON"
  # One wheel per version: the newest may be the same.
  if [[ -n $newest && ${newest%% *} != "$BASE_VERSION" ]]; then
    printf '%s\n' "${newest#* }"
  fi
}

build_wheels() {
  local py version wheel
  # libstdc++ linked into the modules: only glibc's symbols then bound the manylinux
  # tag, not those of this toolchain's newer libstdc++.
  local settings=(--config-settings=cmake.define.FLUXMERE_STATIC_CXX_RUNTIME=ON)
  [[ ${CI:-} == true ]] && settings+=(--config-settings=cmake.define.FLUXMERE_WERROR=ON)
  # Only this project's earlier wheels go: anything else in the folder stays.
  mkdir -p "$dist/raw"
  rm -f "$dist"/fluxmere-*.whl "$dist"/raw/fluxmere-*.whl
  while read -r py; do
    version=$(describe_python "$py" | cut -d' ' -f1)
    log "building the wheel for CPython $version ($py)"
    # An isolated build: the build requirements come from pyproject.toml, for this
    # interpreter; a build tree of its own, apart from the installed package's.
    "$py" -m pip wheel -q --no-deps -w "$dist/raw" "${settings[@]}" \
      --config-settings=build-dir="build/wheel-{wheel_tag}" .
  done < <(wheel_pythons)
  log "repairing the wheels with auditwheel"
  local plat
  for wheel in "$dist"/raw/fluxmere-*.whl; do
    # The most compatible tag that the glibc symbols the wheel uses allow (what the
    # glibc of this machine gives; an older one would give an older tag).
    plat=$(auditwheel show "$wheel" 2>/dev/null | tr -s ' \n' ' ' |
           grep -Eo 'constrains the platform tag to "[^"]+"' | cut -d'"' -f2)
    [[ -n $plat ]] || { log "auditwheel show found no platform tag for $wheel"; return 1; }
    auditwheel repair -w "$dist" --plat "$plat" "$wheel" 2>&1 | grep -v '^INFO:' >&2 || true
    compgen -G "$dist/$(basename "${wheel%-linux_x86_64.whl}")-*$plat*.whl" >/dev/null ||
      { log "auditwheel did not repair $wheel"; return 1; }
  done
  ls -1 "$dist"/fluxmere-*.whl >&2
}

# Runs "$@" where the system's GMP and MPFR cannot be loaded.
masked() {
  unshare --mount --propagation private bash -c '
    set -e
    for f in "$0"/libgmp*.so* "$0"/libmpfr*.so*; do mount --bind /dev/null "$f"; done
    exec "$@"' "$libdir" "$@"
}

# A fresh environment of interpreter $1 at $2 with wheel $3 installed.
fresh_install() {
  rm -rf "$2"
  "$1" -m venv "$2"
  "$2/bin/python" -m pip install -q "$3"
}

# The digits of the default mixture at N = 6, from the public API.
readonly digits_probe='
from fluxmere_transport import DEFAULT_MIXTURE, transport
r = transport(DEFAULT_MIXTURE, 6, T=300.0, p=101325.0)
print(sorted(r.decimals.items()))'

check_wheels() {
  local py version tag wheel raw out module
  work=$(mktemp -d)  # global: the trap runs after this function has returned
  trap 'rm -rf "$work"' EXIT
  cd "$work"  # nothing of the checkout on sys.path
  masked "$PY" -c 'import ctypes; ctypes.CDLL("libgmp.so.10")' 2>/dev/null &&
    { log "the masking does not hide the system's libgmp"; return 1; }
  while read -r py; do
    version=$(describe_python "$py" | cut -d' ' -f1)
    tag=cp${version/./}
    wheel=$(ls "$dist"/fluxmere-*-"$tag"-"$tag"-manylinux*.whl)
    log "CPython $version: $(basename "$wheel") in a fresh environment, GMP and MPFR masked"
    fresh_install "$py" "$work/venv-$tag" "$wheel"
    # libstdc++ is inside the modules: they run with an older one, or none
    module=$(find "$work/venv-$tag" -name 'fluxmere*.so' -o -name '_core*.so' |
             while read -r so; do if readelf -d "$so" | grep -q 'NEEDED.*libstdc++'; then echo "$so"; fi; done)
    [[ -z $module ]] || { log "needs the system's libstdc++: $module"; return 1; }
    masked "$work/venv-$tag/bin/fluxmere-transport" -N 8 >"$work/cli.txt"
    grep -q "^ *8 " "$work/cli.txt" || { cat "$work/cli.txt"; log "no row for N = 8"; return 1; }
    out=$(masked "$work/venv-$tag/bin/python" -c "$digits_probe")
    [[ $out == "$("$work/venv-$tag/bin/python" -c "$digits_probe")" ]] ||
      { log "the bundled libraries give other digits than the system's"; return 1; }
  done < <(wheel_pythons)

  py=$BASE_PYTHON
  tag=cp${BASE_VERSION/./}
  raw=$(ls "$dist"/raw/fluxmere-*-"$tag"-"$tag"-linux_*.whl)
  log "CPython $BASE_VERSION: $(basename "$raw") (not repaired), GMP and MPFR masked: must fail"
  fresh_install "$py" "$work/venv-raw" "$raw"
  "$work/venv-raw/bin/fluxmere-transport" -N 2 >/dev/null  # works unmasked
  if masked "$work/venv-raw/bin/fluxmere-transport" -N 2 >/dev/null 2>"$work/err.txt"; then
    log "the unrepaired wheel ran without the system's GMP and MPFR: the check proves nothing"
    return 1
  fi
  grep -Eq "shared library lib(gmp|mpfr)[^ ]*\.so" "$work/err.txt" ||
    { cat "$work/err.txt"; log "the ImportError does not name the library"; return 1; }
  log "as expected: $(grep -Eo "the shared library [^ ]+ \([^)]*\)" "$work/err.txt" | head -n 1)"
}

case ${1:-build} in
  build) build_wheels ;;
  check) check_wheels ;;
  *) log "usage: bash scripts/wheel.sh [build|check]"; exit 2 ;;
esac
